#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test
# (the Firebird network server is started and stopped by the tests themselves).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake --preset ci >/dev/null
cmake --build --preset ci
ctest --test-dir build-ci --output-on-failure --timeout 300 -j2
