#!/usr/bin/env bash
# Video engine: a test-made 1080p VP8 file played unthrottled through the
# own video renderer into a destination texture (video_bench), once through
# a graph, once through the source reader and once through a graph into a
# colour texture (the video shader's conversion), against decoding the same file
# to nowhere with gst-launch-1.0 in the same run (ratio = the program's frame
# rate / gst-launch's; goal at least 0.90 for the graph and the reader); the
# colour way, which also converts every frame on the GPU, is also set against
# gst-launch converting the frames to BGRA. gst-launch's times include its
# own start, printed for context as its time for a 10-frame file.
#
#   bench/ratios/video.sh [build folder]   (default: $ZEL_BUILD_DIR, else build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-${ZEL_BUILD_DIR:-build/release}}"
bench="$build/bench/video_bench"
[[ -x "$bench" ]] || { echo "missing $bench: build the release preset first" >&2; exit 1; }
command -v gst-launch-1.0 >/dev/null || { echo "gst-launch-1.0 missing (gstreamer1.0-tools)" >&2; exit 1; }
frames="${VIDEO_FRAMES:-250}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
src="$work/1080p.webm"
gst-launch-1.0 -q videotestsrc num-buffers="$frames" pattern=ball \
    ! video/x-raw,width=1920,height=1080,framerate=25/1 ! vp8enc deadline=1 threads=4 \
    ! webmmux ! filesink location="$src"
short="$work/10.webm"
gst-launch-1.0 -q videotestsrc num-buffers=10 pattern=ball \
    ! video/x-raw,width=1920,height=1080,framerate=25/1 ! vp8enc deadline=1 threads=4 \
    ! webmmux ! filesink location="$short"

# Seconds of gst-launch decoding a file into the caps given (best of three).
gst_seconds() {
  local file="$1" best="" t0 t1 s
  shift
  for _ in 1 2 3; do
    t0=$(date +%s.%N)
    gst-launch-1.0 -q filesrc location="$file" ! decodebin ! videoconvert ! "$@" ! fakesink sync=false
    t1=$(date +%s.%N)
    s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
    if [[ -z "$best" ]] || awk -v a="$s" -v b="$best" 'BEGIN { exit !(a < b) }'; then best="$s"; fi
  done
  echo "$best"
}
# Frames per second of gst-launch decoding the file into the caps given.
gst_rate() {
  awk -v n="$frames" -v s="$(gst_seconds "$src" "$@")" 'BEGIN { printf "%.1f", n / s }'
}
gst_fps=$(gst_rate video/x-raw)
# The colour way also against the same frames converted to BGRA by
# gst-launch (the work the colour way does beyond decoding, on the CPU).
gst_bgra_fps=$(gst_rate video/x-raw,format=BGRA)
# The colour way: into a colour render target through the video shader, as
# a scene object's video texture.
for way in graph reader colour; do
  args=("$src" 3)
  [[ "$way" == reader ]] && args=(--reader "$src" 3)
  [[ "$way" == colour ]] && args=(--colour "$src" 3)
  line=$("$bench" "${args[@]}" 2>/dev/null | grep '^result')
  fps=$(sed -n 's/.* fps=\([0-9.]*\).*/\1/p' <<<"$line")
  printf "%-44s %8s fps   gst-launch to fakesink %s fps   ratio %s   (%s)\n" \
      "1080p VP8 into destination textures ($way)" \
      "$fps" "$gst_fps" "$(awk -v a="$fps" -v b="$gst_fps" 'BEGIN { printf "%.2f", a / b }')" "$line"
  [[ "$way" == colour ]] && printf "%-44s %8s fps   gst-launch converting to BGRA %s fps   ratio %s\n" \
      "  the colour way against converting to BGRA" "$fps" "$gst_bgra_fps" \
      "$(awk -v a="$fps" -v b="$gst_bgra_fps" 'BEGIN { printf "%.2f", a / b }')"
done
printf "%-44s %8s s    (within gst-launch's times above)\n" "gst-launch's start and 10 frames" \
    "$(gst_seconds "$short" video/x-raw)"
# The video shader's pass alone: a blended 1080p pair against one frame.
"$build/bench/video_pass_bench"
