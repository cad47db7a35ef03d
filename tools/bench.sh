#!/usr/bin/env bash
# Builds the benchmarks and runs them one after another, then prints their goals.
#
#   tools/bench.sh [--quick]
#
# --quick runs small sizes (a check that everything works, not a measurement).
# The first run builds the 1,000,000-product host database (about a minute)
# and keeps it under build/bench-data/. The synchronisation benchmark starts
# its own Firebird server on 127.0.0.1, on a free port (or KOVRIN_FIREBIRD_PORT
# when set), so it runs beside the tests and any other server.
set -euo pipefail
cd "$(dirname "$0")/.."

scans=2000
sync_rows=(100 1000 10000)
startup_runs=5
case "${1:-}" in
    "") ;;
    --quick) scans=200; sync_rows=(100 1000); startup_runs=3 ;;
    *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

cmake --preset default >/dev/null
cmake --build --preset default --target kovrin-robot bench_scan_latency bench_sync_throughput \
    bench_bare_window bench_robot_window

export QT_QPA_PLATFORM=offscreen
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

run() {
    local name=$1
    shift
    echo
    echo "== $name"
    "$@" | tee "$out/$name.txt"
}
run scan build/bench/bench_scan_latency "$scans"
run sync build/bench/bench_sync_throughput "${sync_rows[@]}"
run startup tools/bench-startup.sh "$startup_runs"

echo
echo "== goals"
for name in scan sync startup; do
    sed -n "s/^goal \(.*\): \([A-Za-z]*\)\$/\2|$name|\1/p" "$out/$name.txt"
done | awk -F'|' '{ printf "%-7s  %-8s  %s\n", $1, $2, $3 }'
