#!/usr/bin/env bash
# tools/soak-scan-kill.sh with every kill a power cut: the test support gives
# the window's SQLite files a VFS that keeps only what was synced, so that a
# SIGKILL leaves on the disk what a flat battery would. Each restart must show
# the shelf and RX as the screen showed them before the cut, no Karekod box
# counted twice; at the end the store must hold every count.
#
#   tools/soak-power-cut.sh [TRIALS]     (default 300)
KOVRIN_KILL_POWER_CUT=1 exec "$(dirname "$0")/soak-scan-kill.sh" "$@"
