# The Debian package: cmake --build --preset default --target package.
#
# /usr/bin/kovrin-robot        the program
# /usr/bin/kovrin-robot-home   runs it on ~/.local/share/kovrin-robot, making
#                              that directory with an empty local store first
# the desktop entry and the icon, which run and show the latter.
include(GNUInstallDirs)

install(TARGETS kovrin-robot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS packaging/kovrin-robot-home DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/kovrin-robot.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES assets/app.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps RENAME kovrin-robot.png)
install(FILES assets/src/mark.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME kovrin-robot.svg)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kovrin-robot)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "kovrin-robot developers <kovrin-robot@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stock counting with a handheld barcode scanner")
set(CPACK_PACKAGE_DESCRIPTION "The operator scans a shelf code, then the packages on \
that shelf; the products are looked up in the host stock program's Firebird database and \
the counts carried into its table ROBOT.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the program links, as dpkg-shlibdeps finds them; then what Qt
# loads at run time as plugins, which no linker sees: the SQLite driver of the
# local store and the display platforms.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins")
# A host database named by a plain path is opened by Firebird's embedded engine.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "firebird3.0-server-core")
include(CPack)
