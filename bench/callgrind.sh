#!/usr/bin/env bash
# Counts the instructions of one bench program under callgrind (repeatable on
# a busy machine, unlike seconds) and prints the functions by inclusive cost.
# Valgrind of this machine gives up on the release build's debug sections, so
# the program runs from a copy without them (function names stay, lines go).
#
#   bench/callgrind.sh <output file> <bench program> [arguments...]
#   e.g. bench/callgrind.sh /tmp/eval.cg fade_values_bench count 3000
#        bench/callgrind.sh /tmp/save.cg project_bench 200 50000
# Further valgrind options go in CALLGRIND_OPTIONS (e.g.
# "--toggle-collect=TMehrSpurProjekt::SaveProjekt*").
set -euo pipefail
cd "$(dirname "$0")/.."
out="$1"
shift
build="${ZEL_BUILD_DIR:-build/release}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sections=()
for s in info abbrev rnglists str_offsets addr aranges loclists; do sections+=(--remove-section=".debug_$s"); done
objcopy "${sections[@]}" "$build/bench/zel_bench" "$work/zel_bench"
# shellcheck disable=SC2086
valgrind --tool=callgrind ${CALLGRIND_OPTIONS:-} --callgrind-out-file="$out" "$work/zel_bench" "$@" 2>&1 |
    grep -E "refs|rror" || true
callgrind_annotate --inclusive=yes "$out" 2>/dev/null | sed -n '/^Ir/,$p' | sed -n '3,40p' | cut -c1-160
