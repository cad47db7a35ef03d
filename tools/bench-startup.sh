#!/usr/bin/env bash
# Start-up time and memory of kovrin-robot against the smallest program of the
# same kind (bench_bare_window: the same application class, an empty 240 x 270
# window), both under the offscreen platform.
#
#   tools/bench-startup.sh [RUNS]     (default 5; needs a build, tools/bench.sh makes one)
#
# kovrin-robot's window starts through bench_robot_window (the program's own
# application object and RunMainWindow, without the command-line tools) from a
# demo program directory (tools/make-demo-dir.sh) with its embedded host
# database. Both benchmark programs close their window a given idle time after
# it was shown, so every run ends by itself. The time reported is the wall time of the run less that idle time:
# start-up to the shown window plus closing. Memory is the peak resident set
# size from /usr/bin/time -v. Each figure is the median of RUNS runs, after one
# unreported run of each program that warms the file cache.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
idle_ms=1000
build=${KOVRIN_BUILD_DIR:-build}
robot=$build/kovrin-robot
robot_window=$build/bench/bench_robot_window
bare=$build/bench/bench_bare_window
for program in "$robot" "$robot_window" "$bare"; do
    if [ ! -x "$program" ]; then
        echo "$0: $program is missing; build first (tools/bench.sh builds it)" >&2
        exit 1
    fi
done
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [RUNS]" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
KOVRIN_ROBOT="$robot" tools/make-demo-dir.sh "$work/demo" >/dev/null

export QT_QPA_PLATFORM=offscreen

# One run: prints "startup_ms peak_kb".
measure() {
    local start end
    start=$(date +%s%N)
    if ! /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/out.txt" 2>&1; then
        echo "$0: $* failed:" >&2
        cat "$work/out.txt" "$work/time.txt" >&2
        exit 1
    fi
    end=$(date +%s%N)
    local kb
    kb=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/time.txt")
    echo "$(( (end - start) / 1000000 - idle_ms )) $kb"
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

measure "$robot_window" "$idle_ms" "$work/demo" >/dev/null
measure "$bare" "$idle_ms" >/dev/null
: >"$work/robot.txt"
: >"$work/bare.txt"
for _ in $(seq "$runs"); do
    measure "$robot_window" "$idle_ms" "$work/demo" >>"$work/robot.txt"
    measure "$bare" "$idle_ms" >>"$work/bare.txt"
done

robot_ms=$(cut -d' ' -f1 "$work/robot.txt" | median)
robot_kb=$(cut -d' ' -f2 "$work/robot.txt" | median)
bare_ms=$(cut -d' ' -f1 "$work/bare.txt" | median)
bare_kb=$(cut -d' ' -f2 "$work/bare.txt" | median)

echo "start-up: wall time less ${idle_ms} ms idle (start-up to the shown window + closing)"
echo "  and peak RSS (/usr/bin/time -v), median of $runs runs, QT_QPA_PLATFORM=offscreen"
echo "  runs (ms kB): kovrin-robot $(paste -sd, "$work/robot.txt"); bare $(paste -sd, "$work/bare.txt")"
awk -v rm="$robot_ms" -v rk="$robot_kb" -v bm="$bare_ms" -v bk="$bare_kb" 'BEGIN {
    printf "%-14s  %10s  %12s\n", "program", "start-up ms", "peak RSS MB"
    printf "%-14s  %10.0f  %12.1f\n", "kovrin-robot", rm, rk / 1024
    printf "%-14s  %10.0f  %12.1f\n", "bare window", bm, bk / 1024
    printf "%-14s  %10.2f  %12.2f\n", "ratio", rm / bm, rk / bk
    printf "goal start-up <= 1.5x the bare window: %s\n", (rm / bm <= 1.5) ? "ok" : "MISSED"
    printf "goal memory <= 1.3x the bare window: %s\n", (rk / bk <= 1.3) ? "ok" : "MISSED"
}'
