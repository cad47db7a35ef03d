#!/usr/bin/env bash
# Cuts the power of the real window TRIALS times (default 300) at random
# moments while it counts (product scans, Karekod boxes, plus and minus, shelf
# codes): a SIGKILL under the power-cut model of the tests, so that only what
# SQLite synced is on the disk. Starts it again each time and checks that the
# shelf and RX are what the screen showed before the cut and that no box is
# counted twice; at the end it closes the window and checks that the store
# holds every count. Exits non-zero at the first difference.
set -euo pipefail

trials="${1:-300}"
if ! [[ "$trials" =~ ^[0-9]+$ ]] || [ "$trials" -eq 0 ]; then
    echo "usage: $0 [TRIALS]" >&2
    exit 2
fi

cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build build --target durable_count_test kovrin_scan_driver -j 2

KOVRIN_KILL_POWER_CUT=1 KOVRIN_KILL_TRIALS="$trials" QT_QPA_PLATFORM=offscreen \
    build/tests/durable_count_test --gtest_filter='KilledWindow.AtAnyMomentRestartsAsTheScreenShowed'
