#!/usr/bin/env bash
# Kills `kovrin-robot --sync-once` TRIALS times (default 200) at random moments
# while it carries 2,000 rows to the Firebird network server on 127.0.0.1, then
# lets it finish; exits non-zero when a row went missing or arrived twice.
# Each round of ten kills ends with a complete check of the server table.
set -euo pipefail

trials="${1:-200}"
if ! [[ "$trials" =~ ^[0-9]+$ ]] || [ "$trials" -eq 0 ]; then
    echo "usage: $0 [TRIALS]" >&2
    exit 2
fi

cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build build --target sync_fault_test kovrin-robot -j 2

KOVRIN_KILL_TRIALS="$trials" QT_QPA_PLATFORM=offscreen build/tests/sync_fault_test \
    --gtest_filter='SyncFault.KilledAtAnyMomentTheProgramLosesAndDuplicatesNothing'
