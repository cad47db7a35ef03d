#!/usr/bin/env bash
# Saves docs/main-window.png: the real main window, drawn offscreen, with a
# shelf scanned and two products counted.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target main_window_test
mkdir -p docs
KOVRIN_SCREENSHOT_DIR="$PWD/docs" QT_QPA_PLATFORM=offscreen \
    build/tests/main_window_test --gtest_filter='MainWindow.Screenshot'
echo "saved docs/main-window.png"
