#!/usr/bin/env bash
# Redraws the pictures in docs/: the real windows, drawn offscreen with the demo
# host database (see tools/screenshots.cpp for what each shows).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target kovrin_screenshots
mkdir -p docs
QT_QPA_PLATFORM=offscreen build/tools/kovrin_screenshots docs
