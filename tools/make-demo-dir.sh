#!/usr/bin/env bash
# Makes a ready program directory for trying the client on this machine.
#
#   [KOVRIN_ROBOT=path/to/kovrin-robot] tools/make-demo-dir.sh DIR
#
# DIR/config.ini            the client's settings: host program in DIR/host/,
#                           shelf codes start with "@"
# DIR/host/Config.ini       the host program's settings: local database
#                           (ServerTip 1) in DIR/host/
# DIR/host/DATA.FDB         host database with the demo stock
# DIR/VEvevDB.s3db          the local store, made by `kovrin-robot
#                           --init-store` when KOVRIN_ROBOT names the program
#
# Each file is made only when it is missing; existing files are left alone.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: [KOVRIN_ROBOT=path/to/kovrin-robot] $0 DIR" >&2
    exit 2
fi

tools_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mkdir -p "$1/host"
dir=$(cd "$1" && pwd)
host="$dir/host/"

if [ -e "$dir/config.ini" ]; then
    echo "kept    $dir/config.ini"
else
    cat > "$dir/config.ini" <<EOF
[config]
prgyol=$host
bayrac=@
EOF
    echo "created $dir/config.ini"
fi

if [ -e "${host}Config.ini" ]; then
    echo "kept    ${host}Config.ini"
else
    cat > "${host}Config.ini" <<EOF
[CONFIG]
PrgDir=$host
DataDir=$host
DataWinDir=C:\\ZEPA\\DATA\\
LocalDir=${host}local/
ServerTip=1
ServerName=localhost
ServerIp=
EOF
    echo "created ${host}Config.ini"
fi

if [ -e "${host}DATA.FDB" ]; then
    echo "kept    ${host}DATA.FDB"
else
    "$tools_dir/make-host-db.sh" "${host}DATA.FDB"
    echo "created ${host}DATA.FDB"
fi

store="$dir/VEvevDB.s3db"
if [ -e "$store" ]; then
    echo "kept    $store"
elif [ -n "${KOVRIN_ROBOT:-}" ]; then
    "$KOVRIN_ROBOT" --init-store "$store"
    if [ ! -e "$store" ]; then
        echo "$0: $KOVRIN_ROBOT --init-store did not create $store" >&2
        exit 1
    fi
    echo "created $store"
else
    echo "skipped $store (set KOVRIN_ROBOT to the kovrin-robot program to make it)"
fi
