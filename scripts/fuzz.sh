#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (preset "fuzz") and gives
# each a short bounded run over its seed corpus. New inputs go to a scratch
# folder, crashes to build/fuzz/crash-*.
#   scripts/fuzz.sh [runs per target] [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/timing.sh
runs="${1:-2000}"
seconds="${2:-10}"

timed fuzz-configure cmake --preset fuzz >/dev/null
timed fuzz-build cmake --build --preset fuzz

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

run_all() {
    local src name log
    for src in fuzz/*_fuzz.cpp; do
        name=$(basename "$src" _fuzz.cpp)
        mkdir -p "$scratch/$name"
        log="$scratch/$name.log"
        if ! build/fuzz/fuzz/fuzz_"$name" -seed=1 -runs="$runs" -max_total_time="$seconds" \
            -artifact_prefix=build/fuzz/ "$scratch/$name" "fuzz/corpus/$name" >"$log" 2>&1; then
            tail -n 60 "$log"
            echo "fuzz_$name failed; the input is in build/fuzz/" >&2
            return 1
        fi
        echo "fuzz_$name: $(grep -E '^Done [0-9]+ runs' "$log" || tail -n 1 "$log")"
    done
}
timed fuzz-run run_all
