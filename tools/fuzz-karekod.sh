#!/usr/bin/env bash
# Builds the Karekod fuzz target (clang, libFuzzer, ASan, UBSan) and runs it for
# SECONDS seconds (default 60). Exits non-zero when an input crashes the parser
# or breaks one of its invariants; that input is left in build-fuzz/artifacts/.
set -euo pipefail

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
    echo "usage: $0 [SECONDS]" >&2
    exit 2
fi

cd "$(dirname "$0")/.."
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_karekod -j 2

# New inputs go to the corpus in the build tree; the seeds in the source tree stay as they are.
corpus=build-fuzz/corpus/karekod
artifacts=build-fuzz/artifacts/
mkdir -p "$corpus" "$artifacts"

build-fuzz/fuzz/fuzz_karekod "$corpus" fuzz/corpus/karekod \
    -dict=fuzz/karekod.dict -max_total_time="$seconds" -timeout=10 \
    -artifact_prefix="$artifacts" -print_final_stats=1
