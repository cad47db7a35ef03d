#!/usr/bin/env bash
# Installs what is missing, builds, makes a demo program directory with an
# embedded host database (once) and starts the program from it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target kovrin-robot
demo="${KOVRIN_DEMO_DIR:-$PWD/demo}"
[ -d "$demo" ] || KOVRIN_ROBOT="$PWD/build/kovrin-robot" tools/make-demo-dir.sh "$demo"
# The program finds its settings and local store beside its own file.
cp build/kovrin-robot "$demo/kovrin-robot"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$demo/kovrin-robot" "$@"
fi
exec "$demo/kovrin-robot" "$@"
