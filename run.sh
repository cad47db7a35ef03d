#!/usr/bin/env bash
# Installs what is missing, builds, makes a demo program directory with an
# embedded host database (once; KOVRIN_DEMO_DIR, else ./demo) and starts the
# program on it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target kovrin-robot
demo="${KOVRIN_DEMO_DIR:-$PWD/demo}"
[ -d "$demo" ] || KOVRIN_ROBOT="$PWD/build/kovrin-robot" tools/make-demo-dir.sh "$demo"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a build/kovrin-robot --dir "$demo" "$@"
fi
exec build/kovrin-robot --dir "$demo" "$@"
