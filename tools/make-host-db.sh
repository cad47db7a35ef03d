#!/usr/bin/env bash
# Creates a host program database (DATA.FDB layout) for development and tests.
#
#   tools/make-host-db.sh PATH [--version N] [--million] [--no-demo-data]
#
#   PATH            database file to create; must not exist yet
#   --version N     value of the generator DBVERSIYON (default 15000)
#   --million       fill the stock up to 1,000,000 products (benchmarks)
#   --no-demo-data  schema only, no products
#
# Uses the embedded engine through isql-fb with a plain file path, so no
# server is needed; the file belongs to the calling user.
set -euo pipefail

usage() {
    echo "usage: $0 PATH [--version N] [--million] [--no-demo-data]" >&2
    exit 2
}

tools_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
path=""
version=15000
million=0
demo=1

while [ $# -gt 0 ]; do
    case "$1" in
        --version)
            [ $# -ge 2 ] || usage
            version=$2
            shift 2
            ;;
        --million) million=1; shift ;;
        --no-demo-data) demo=0; shift ;;
        -h|--help) usage ;;
        -*) echo "$0: unknown option $1" >&2; usage ;;
        *)
            [ -z "$path" ] || usage
            path=$1
            shift
            ;;
    esac
done
[ -n "$path" ] || usage

if ! [[ "$version" =~ ^-?[0-9]{1,10}$ ]]; then
    echo "$0: --version needs an integer, got '$version'" >&2
    exit 2
fi
if [ -e "$path" ]; then
    echo "$0: $path already exists; refusing to overwrite it" >&2
    exit 1
fi
dir=$(dirname "$path")
if [ ! -d "$dir" ]; then
    echo "$0: directory $dir does not exist" >&2
    exit 1
fi
if [ "$million" = 1 ] && [ "$demo" = 0 ]; then
    echo "$0: --million builds on the demo data; drop --no-demo-data" >&2
    exit 2
fi

abs_path="$(cd "$dir" && pwd)/$(basename "$path")"
# The path goes into a quoted SQL literal: double any single quote.
sql_path=${abs_path//\'/\'\'}

scripts=("$tools_dir/host_schema.sql")
[ "$demo" = 1 ] && scripts+=("$tools_dir/host_demo_data.sql")
[ "$million" = 1 ] && scripts+=("$tools_dir/host_million.sql")

# -bail stops at the first failing statement and makes isql exit non-zero.
if ! {
    echo "CREATE DATABASE '$sql_path' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;"
    cat "${scripts[@]}"
    echo "SET GENERATOR DBVERSIYON TO $version;"
    echo "COMMIT;"
} | isql-fb -q -bail -ch UTF8 >/dev/null; then
    echo "$0: creating $abs_path failed" >&2
    rm -f "$abs_path"
    exit 1
fi
