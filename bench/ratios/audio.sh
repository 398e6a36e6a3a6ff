#!/usr/bin/env bash
# Audio stream readers:
#   - 16 readers of 48 kHz stereo files mixed on waveplayer A: the mixer's
#     real-time factor and the decoding CPU per stream;
#   - a 10-minute show of references of other rates, channel counts and
#     sample formats mixed at 48 kHz on a test clock, next to a plain
#     GStreamer resample-and-sum loop over the same files: CPU share of
#     each, their ratio, the worst block time and the drift of the heard
#     content against the transport at the show's end;
#   - building the waveform cache (".agd") of a 10-minute Ogg/Vorbis file
#     against decoding the same file to nowhere with gst-launch-1.0 in the
#     same run (ratio = build time / decode time).
#
#   bench/ratios/audio.sh [build folder]   (default: $ZEL_BUILD_DIR, else build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-${ZEL_BUILD_DIR:-build/release}}"
bench="$build/bench/audio_stream_reader_bench"
[[ -x "$bench" ]] || { echo "missing $bench: build the release preset first" >&2; exit 1; }
command -v gst-launch-1.0 >/dev/null || { echo "gst-launch-1.0 missing (gstreamer1.0-tools)" >&2; exit 1; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "n/a"; else printf "%.2f", a / b }'; }

SDL_AUDIODRIVER=dummy "$bench" mix "${MIX_SECONDS:-20}" 2>/dev/null | sed 's/^/mix: /'
SDL_AUDIODRIVER=dummy "$bench" show "${SHOW_MINUTES:-10}" 2>/dev/null | grep -v '^\['

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
src="$work/ten_minutes.ogg"
# 10 minutes of a 48 kHz stereo tone: 28125 buffers of 1024 frames.
gst-launch-1.0 -q audiotestsrc num-buffers=28125 samplesperbuffer=1024 wave=sine freq=440 \
    ! audio/x-raw,rate=48000,channels=2 ! audioconvert ! vorbisenc ! oggmux ! filesink location="$src"

t0=$(date +%s.%N)
gst-launch-1.0 -q filesrc location="$src" ! decodebin ! fakesink
t1=$(date +%s.%N)
decode=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
agd=$(SDL_AUDIODRIVER=dummy "$bench" agd "$src" 2>/dev/null | sed -n 's/^agd build seconds: \([0-9.]*\).*/\1/p')
printf "%-44s %8s s   gst-launch decode to fakesink %s s   ratio %s\n" "waveform cache of 10 min Ogg/Vorbis" \
    "$agd" "$decode" "$(ratio "$agd" "$decode")"
