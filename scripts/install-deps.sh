#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# Idempotent: when all packages are present it returns at once.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev
  qt6-base-dev libqt6sql6-ibase libqt6sql6-sqlite
  firebird3.0-server firebird3.0-server-core firebird3.0-utils libfbclient2 firebird-dev
  libsimpleini-dev sqlite3
  fonts-dejavu-core xvfb xauth time
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

# The server package asks for the SYSDBA password; the client's default account
# password is preset so that a fresh machine works with the default settings.
$SUDO debconf-set-selections <<'SEL'
firebird3.0-server shared/firebird/enabled boolean true
firebird3.0-server shared/firebird/sysdba_password/first_install password quillbank
firebird3.0-server shared/firebird/sysdba_password/new_password password quillbank
SEL

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
