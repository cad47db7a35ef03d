#!/usr/bin/env bash
# Installs every Debian package that building, running, testing and packaging
# need. Idempotent: when all packages are present it returns at once.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev
  qt6-base-dev libqt6sql6-ibase libqt6sql6-sqlite
  firebird3.0-server firebird3.0-server-core firebird3.0-utils libfbclient2 firebird-dev
  libsimpleini-dev sqlite3 libsqlite3-dev
  fonts-dejavu-core xvfb xauth time
  dpkg-dev file desktop-file-utils lintian libsystemd-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

# The Firebird server package is here for its server program alone: the tests
# start servers of their own (own port, own security database) and the demo
# opens its database with the embedded engine. The system server that the
# package starts is stopped and kept from starting again; its SYSDBA password
# is the random one the package makes when none is given.
for p in "${missing[@]}"; do
  [ "$p" = firebird3.0-server ] || continue
  # A machine without a service manager may refuse: nothing here depends on it.
  if [ -d /run/systemd/system ]; then
    $SUDO systemctl disable --now firebird3.0.service || true
  else
    $SUDO invoke-rc.d firebird3.0 stop || true
    $SUDO update-rc.d firebird3.0 disable >/dev/null || true
  fi
done
