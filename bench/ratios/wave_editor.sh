#!/usr/bin/env bash
# Wave documents, on a one-hour 48 kHz stereo 16-bit WAV made by sox:
#   - the peaks of the whole file for 1,920 columns through
#     ReadGraphicSamples against a plain loop that reads every frame (ratio =
#     ReadGraphicSamples time / loop time);
#   - building its peak side file (".WIF") and levels against
#     `sox <file> -n stat` reading the same file (ratio = build / sox),
#     both with the file in the page cache.
#
#   bench/ratios/wave_editor.sh [build folder]   (default: $ZEL_BUILD_DIR, else build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-${ZEL_BUILD_DIR:-build/release}}"
bench="$build/bench/wave_editor_bench"
[[ -x "$bench" ]] || { echo "missing $bench: build the release preset first" >&2; exit 1; }
command -v sox >/dev/null || { echo "sox missing (scripts/install-deps.sh)" >&2; exit 1; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "n/a"; else printf "%.4f", a / b }'; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
wav="$work/one_hour.wav"
seconds="${WAVE_SECONDS:-3600}"
sox -n -r 48000 -c 2 -b 16 "$wav" synth "$seconds" sine 440 vol 0.5
cat "$wav" >/dev/null  # both sides read it from the page cache

t0=$(date +%s.%N)
sox "$wav" -n stat 2>/dev/null
t1=$(date +%s.%N)
soxs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')

out=$("$bench" "$wav" 1920 2>/dev/null)
build=$(sed -n 's/^side file build seconds: \([0-9.]*\).*/\1/p' <<<"$out")
graphic=$(sed -n 's/^peaks read graphic ms: \([0-9.]*\).*/\1/p' <<<"$out")
plain=$(sed -n 's/^peaks plain loop ms: \([0-9.]*\).*/\1/p' <<<"$out")
printf "%-44s %10s ms   plain loop over every frame %s ms   ratio %s\n" \
    "peaks of ${seconds} s for 1920 columns" "$graphic" "$plain" "$(ratio "$graphic" "$plain")"
printf "%-44s %10s s    sox stat %s s   ratio %s\n" "side file and levels of ${seconds} s" "$build" "$soxs" \
    "$(ratio "$build" "$soxs")"
