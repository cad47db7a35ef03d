#!/usr/bin/env bash
# Builds the benchmarks and runs them one after another, then prints their goals.
#
#   tools/bench.sh [--quick]
#
# --quick runs small sizes (a check that everything works, not a measurement);
# the catalogue benchmarks still use the million-product database.
# The first run builds the 1,000,000-product host database and its catalogue
# (a few minutes) and keeps them under build/bench-data/. The benchmarks that
# need the Firebird network server start their own on 127.0.0.1, on a free
# port (or KOVRIN_FIREBIRD_PORT when set), so they run beside the tests and
# any other server. A benchmark that breaks off is reported at the end and
# makes the exit code 1; a missed goal does not.
set -euo pipefail
cd "$(dirname "$0")/.."

scans=2000
stall=(1000 20)
shelf_runs=300
sync=(1000 5)
handhelds=(30 300)
refresh_runs=3
wire_thousands=1000
catalogue_scans=2000
box_scans=1000
startup_runs=5
case "${1:-}" in
    "") ;;
    --quick)
        scans=200
        stall=(200 5)
        shelf_runs=30
        sync=(200 1)
        handhelds=(4 60)
        refresh_runs=1
        wire_thousands=100
        catalogue_scans=200
        box_scans=100
        startup_runs=3
        ;;
    *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

cmake --preset default >/dev/null
cmake --build --preset default --target kovrin-robot bench_scan_latency bench_window_stall \
    bench_shelf_write bench_sync_throughput bench_handhelds bench_stock_read \
    bench_catalogue_refresh bench_catalogue_wire bench_catalogue_scan bench_bare_window \
    bench_robot_window bench_box_check bench_book_scan

export QT_QPA_PLATFORM=offscreen
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

names=()
broken=()
run() {
    local name=$1
    shift
    names+=("$name")
    echo
    echo "== $name"
    if ! "$@" | tee "$out/$name.txt"; then
        broken+=("$name")
    fi
}
run scan build/bench/bench_scan_latency "$scans"
run stall build/bench/bench_window_stall "${stall[@]}"
run shelf build/bench/bench_shelf_write "$shelf_runs"
run boxes build/bench/bench_box_check "$box_scans"
run book build/bench/bench_book_scan
run sync build/bench/bench_sync_throughput "${sync[@]}"
run handhelds build/bench/bench_handhelds "${handhelds[@]}"
run refresh build/bench/bench_catalogue_refresh "$refresh_runs"
run wire build/bench/bench_catalogue_wire "$wire_thousands"
run catalogue build/bench/bench_catalogue_scan "$catalogue_scans"
run startup tools/bench-startup.sh "$startup_runs"

echo
echo "== goals"
for name in "${names[@]}"; do
    sed -n "s/^goal \(.*\): \([A-Za-z]*\)\$/\2|$name|\1/p" "$out/$name.txt"
done | awk -F'|' '{ printf "%-7s  %-9s  %s\n", $1, $2, $3 }'
for name in "${broken[@]}"; do
    printf "%-7s  %-9s  %s\n" "broken" "$name" "the benchmark broke off (see its output)"
done
[ ${#broken[@]} -eq 0 ]
