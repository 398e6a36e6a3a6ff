#!/usr/bin/env bash
# Value evaluation and the wave mixer, each next to its plain loop measured in
# the same run:
#   - value evaluation by three threads at once against a binary search and
#     linear interpolation over the same values in flat arrays (goals: the
#     hot callers' evaluators at most 2x the plain loop, the general entry at
#     most 3x, with curves at most 5x);
#   - the wave mixer's block fill against a plain loop that sums the same
#     buffers (goal: at least 200x real time on one core, at most 1.2x the
#     plain loop).
#
#   bench/ratios/evaluation.sh [build folder]   (default: $ZEL_BUILD_DIR, else build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-${ZEL_BUILD_DIR:-build/release}}"
for f in "$build/bench/fade_values_bench" "$build/bench/audio_mixer_bench"; do
    [[ -x "$f" ]] || { echo "missing $f: build the release preset first" >&2; exit 1; }
done
"$build/bench/fade_values_bench" "${EVAL_SECONDS:-3}" | sed 's/^/values: /'
SDL_AUDIODRIVER=dummy "$build/bench/audio_mixer_bench" 2>/dev/null |
    sed -n '/players x/,$p' | sed 's/^/mixer: /'
