# One folder, one library. A layer sees its own folder and, through the layers
# it links, the folders below it; nothing above. Each layer's include directory
# holds a link to its folder alone, so an include of a higher layer's header
# fails to build instead of quietly turning the dependencies around.
#
#   kovrin_layer(NAME SOURCES ... [LINK target ...])
#   makes the static library kovrin_NAME from NAME/'s SOURCES; LINK lists the
#   layers below (and other libraries) it uses.
function(kovrin_layer name)
    cmake_parse_arguments(L "" "" "SOURCES;LINK" ${ARGN})
    set(view ${PROJECT_BINARY_DIR}/layers/${name})
    file(MAKE_DIRECTORY ${view})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${view}/${name} SYMBOLIC)
    add_library(kovrin_${name} STATIC ${L_SOURCES})
    target_include_directories(kovrin_${name} PUBLIC ${view})
    target_link_libraries(kovrin_${name} PUBLIC ${L_LINK})
endfunction()
