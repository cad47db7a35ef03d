#!/usr/bin/env bash
# The Debian package, made from this build tree with CPack into a temporary
# directory: lintian's verdict, its control fields (every library the program
# links is a dependency), its files, the hardening of the program, the manual
# pages, and the program and its starter run from the package unpacked into a
# temporary root.
#
# It packages the tree it is given (the CI tree) rather than building the
# package preset's tree of its own: that would compile every layer a second
# time, minutes on two cores, for the same sources. Every build tree is hardened
# alike (cmake/Hardening.cmake), so the package made here is the one shipped.
#
#   tests/cli/package_test.sh BUILD_DIR VERSION
set -euo pipefail

build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; exit 1; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "expected one package, got: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}

# lintian: no error and no warning (informational notes are allowed).
lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1 ||
    fail "lintian: $(cat "$work/lintian.txt")"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kovrin-robot ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version-1" ] || fail "Version: $(field Version), not $version-1"
depends=$(field Depends)
# Each dependency by its package name, one a line.
dependency_names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
has_dependency() { grep -qx "$1" <<<"$dependency_names"; }
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

# Files, with their modes.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $6 }' | sort >"$work/files.txt"
sort >"$work/expected.txt" <<'LIST'
-rwxr-xr-x ./usr/bin/kovrin-robot
-rwxr-xr-x ./usr/bin/kovrin-robot-home
-rw-r--r-- ./usr/share/applications/kovrin-robot.desktop
-rw-r--r-- ./usr/share/icons/hicolor/64x64/apps/kovrin-robot.png
-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/kovrin-robot.svg
-rw-r--r-- ./usr/share/doc/kovrin-robot/changelog.Debian.gz
-rw-r--r-- ./usr/share/doc/kovrin-robot/copyright
-rw-r--r-- ./usr/share/man/man1/kovrin-robot.1.gz
-rw-r--r-- ./usr/share/man/man1/kovrin-robot-home.1.gz
LIST
diff -u "$work/expected.txt" "$work/files.txt" || fail "the package's files differ (above)"

root=$work/root
dpkg-deb -x "$deb" "$root"
program=$root/usr/bin/kovrin-robot

# Every library the program names comes from a package it depends on, and
# every one of them is found on this machine.
for lib in $(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'); do
    owner=$(dpkg -S "*/$multiarch/$lib" 2>/dev/null | head -n1 | cut -d: -f1) ||
        true
    if [ -z "$owner" ]; then
        fail "no installed package holds $lib"
    elif ! has_dependency "$owner"; then
        fail "$lib comes from $owner, which is not in Depends: $depends"
    fi
done
if ldd "$program" | grep -q 'not found'; then
    fail "unresolved libraries: $(ldd "$program" | grep 'not found')"
fi
# Loaded by Qt at run time, so no linker names them.
for plugin in libqt6sql6-sqlite qt6-qpa-plugins; do
    has_dependency "$plugin" || fail "$plugin is not in Depends: $depends"
done

# Hardened: a position-independent executable, relocations read-only and bound
# at start, the stack protector and fortified libc calls.
[ "$(readelf -h "$program" | awk '$1 == "Type:" { print $2 }')" = DYN ] || fail "not a PIE"
readelf -lW "$program" | grep -q GNU_RELRO || fail "no RELRO segment"
readelf -dW "$program" | grep -Eq 'BIND_NOW|FLAGS.*NOW' || fail "relocations not bound at start"
symbols=$(readelf --dyn-syms -W "$program")
grep -q __stack_chk_fail <<<"$symbols" || fail "no stack protector"
grep -Eq '__[a-z]+_chk' <<<"$symbols" || fail "no fortified libc calls"

# The manual pages: each program has one, and man reads it without a complaint.
for page in kovrin-robot kovrin-robot-home; do
    file=$root/usr/share/man/man1/$page.1.gz
    [ -f "$file" ] || { fail "no manual page $page(1)"; continue; }
    # What apropos and whatis show of it.
    name=$(lexgrog "$file" 2>&1) || fail "$page(1) has no NAME line: $name"
    [[ "$name" == *"\"$page - "* ]] || fail "$page(1) names: $name"
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" >/dev/null 2>"$work/man.err"
    [ ! -s "$work/man.err" ] || fail "$page(1): $(cat "$work/man.err")"
done
zcat "$root/usr/share/man/man1/kovrin-robot.1.gz" | grep -q 'kovrin-robot.log' ||
    fail "kovrin-robot(1) does not mention the log"

# The desktop entry starts the starter with the package's icon.
desktop=$root/usr/share/applications/kovrin-robot.desktop
grep -qx 'Exec=kovrin-robot-home' "$desktop" || fail "desktop entry: $(grep '^Exec=' "$desktop")"
grep -qx 'Icon=kovrin-robot' "$desktop" || fail "desktop entry: $(grep '^Icon=' "$desktop")"
for key in 'Name\[tr\]' 'Comment\[tr\]' Keywords; do
    grep -q "^$key=." "$desktop" || fail "desktop entry: no $key"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the desktop entry"
fi

# The program from the unpacked root, without a display.
out=$("$program" --version) || fail "--version exits $?"
[ "$out" = "kovrin-robot $version" ] || fail "--version prints '$out', not '$version'"

"$program" --help >"$work/help.txt" || fail "--help exits $?"
head -n1 "$work/help.txt" | grep -q '^Usage: kovrin-robot' || fail "--help: $(head -n1 "$work/help.txt")"

"$program" --init-store "$work/store.s3db" || fail "--init-store exits $?"
columns=$(sqlite3 "$work/store.s3db" 'SELECT group_concat(name) FROM pragma_table_info("ROBOT")')
[ "$columns" = "BARKOD1,SKOD,RAF,MIKTAR,DURUM" ] || fail "--init-store made ROBOT($columns)"

# The starter: the first start makes the program directory with an empty
# local store and nothing else, for the user alone; a later start keeps it.
home=$work/home
mkdir "$home"
out=$(HOME=$home "$root/usr/bin/kovrin-robot-home" --version) || fail "the starter exits $?"
[ "$out" = "kovrin-robot $version" ] || fail "the starter with --version prints '$out'"
dir=$home/.local/share/kovrin-robot
[ "$(ls -A "$dir")" = VEvevDB.s3db ] || fail "the first start made: $(ls -A "$dir")"
[ "$(stat -c %a "$dir")" = 700 ] || fail "the program directory has mode $(stat -c %a "$dir")"
[ -z "$(ls -A "$home/.local/share" | grep -v '^kovrin-robot$')" ] ||
    fail "left beside the program directory: $(ls -A "$home/.local/share")"
sqlite3 "$dir/VEvevDB.s3db" "INSERT INTO ROBOT VALUES ('8699514012375', 1, 'A-01', 2, 0)"
# --sync-once reads the program directory: without config.ini it names the one
# the starter gave.
err=$(HOME=$home "$root/usr/bin/kovrin-robot-home" --sync-once 2>&1) && fail "--sync-once succeeded"
[[ "$err" == *"config.ini is missing at $dir/config.ini"* ]] || fail "the starter's --sync-once: $err"
[ "$(sqlite3 "$dir/VEvevDB.s3db" 'SELECT count(*) FROM ROBOT')" = 1 ] || fail "a later start changed the store"

# XDG_DATA_HOME, when it is an absolute path, holds the program directory; a
# relative one is ignored, as the base directory rules say.
HOME=$home XDG_DATA_HOME=$work/data "$root/usr/bin/kovrin-robot-home" --version >/dev/null ||
    fail "the starter with XDG_DATA_HOME exits $?"
[ -f "$work/data/kovrin-robot/VEvevDB.s3db" ] || fail "XDG_DATA_HOME: no store in $work/data/kovrin-robot"
err=$(cd "$work" && HOME=$home XDG_DATA_HOME=relative "$root/usr/bin/kovrin-robot-home" --sync-once 2>&1) &&
    fail "--sync-once succeeded"
[[ "$err" == *"config.ini is missing at $dir/config.ini"* ]] || fail "a relative XDG_DATA_HOME: $err"
[ ! -e "$work/relative" ] || fail "a relative XDG_DATA_HOME was used"

# FILES names every file the program keeps in its directory; the page says how
# to back up and which rights the database account needs.
LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$root/usr/share/man/man1/kovrin-robot.1.gz" 2>/dev/null |
    sed 's/\x1b\[[0-9;]*m//g; s/.\x08//g' >"$work/kovrin-robot.txt"
for name in config.ini VEvevDB.s3db VEvevDB.s3db-wal VEvevDB.s3db-shm VEvevDB.s3db.sync \
    VEvevDB.rx.s3db VEvevDB.rx.s3db.lock VEvevDB.serials.s3db VEvevDB.bad katalog.s3db \
    kovrin-robot.log Config.ini 'sqlite3 VEvevDB.s3db ".backup' 'GRANT SELECT, INSERT, UPDATE ON ROBOT'; do
    grep -qF -- "$name" "$work/kovrin-robot.txt" || fail "kovrin-robot(1) does not name $name"
done

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "package $(basename "$deb") ok"
