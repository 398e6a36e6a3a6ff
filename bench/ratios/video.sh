#!/usr/bin/env bash
# Video engine: a test-made 1080p VP8 file played unthrottled through the
# own video renderer into a destination texture (video_bench), once through
# a graph, once through the source reader and once through a graph into a
# colour texture (the video shader's conversion), against decoding the same file
# to nowhere with gst-launch-1.0 in the same run (ratio = the program's frame
# rate / gst-launch's; goal at least 0.90 for the graph and the reader); the
# colour way, which also converts every frame on the GPU, is also set against
# gst-launch converting the frames to BGRA. gst-launch's times include its
# own start, printed for context as its time for a 10-frame file. Then the
# same 720p clip in every common codec the machine can encode (VP8, H.264,
# HEVC, MPEG-2, VP9, MPEG-4 Part 2, MS-MPEG4v3, WMV2, FLV), its frames per
# second through the graph next to gst-launch decoding it.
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
# Every common codec: the same 720p clip encoded by the media library's
# encoders (a codec whose encoder, parser or muxer is missing is left out),
# played through the graph and decoded by gst-launch.
codec_frames="${VIDEO_CODEC_FRAMES:-250}"
have() { for e in "$@"; do gst-inspect-1.0 "$e" >/dev/null 2>&1 || return 1; done; }
codec_clip() {  # name file encoder-with-properties... ! [parser !] muxer
  local file="$work/$1"
  shift
  gst-launch-1.0 -q videotestsrc num-buffers="$codec_frames" pattern=ball \
      ! video/x-raw,format=I420,width=1280,height=720,framerate=25/1 ! "$@" ! filesink location="$file" \
      && echo "$file"
}
codec_row() {  # label file
  local label="$1" file="$2" line fps gst_fps
  line=$("$bench" "$file" 3 2>/dev/null | grep '^result') || { printf "%-44s failed in the program\n" "$label"; return; }
  fps=$(sed -n 's/.* fps=\([0-9.]*\).*/\1/p' <<<"$line")
  gst_fps=$(awk -v n="$codec_frames" -v s="$(gst_seconds "$file" video/x-raw)" 'BEGIN { printf "%.1f", n / s }')
  printf "%-44s %8s fps   gst-launch to fakesink %s fps   ratio %s\n" "$label" "$fps" "$gst_fps" \
      "$(awk -v a="$fps" -v b="$gst_fps" 'BEGIN { printf "%.2f", a / b }')"
}
declare -a codecs=(
  "VP8/WebM|vp8.webm|vp8enc webmmux|vp8enc deadline=1 threads=4 ! webmmux"
  "H.264/MP4|h264.mp4|x264enc mp4mux|x264enc speed-preset=faster ! mp4mux"
  "HEVC/MP4|hevc.mp4|x265enc h265parse mp4mux|x265enc speed-preset=ultrafast ! h265parse ! mp4mux"
  "MPEG-2/MPG|mpeg2.mpg|mpeg2enc mpegvideoparse mpegpsmux|mpeg2enc ! mpegvideoparse ! mpegpsmux"
  "VP9/MKV|vp9.mkv|vp9enc matroskamux|vp9enc deadline=1 threads=4 ! matroskamux"
  "MPEG-4 Part 2/AVI|mpeg4.avi|avenc_mpeg4 avimux|avenc_mpeg4 bitrate=2000000 ! avimux"
  "MS-MPEG4v3/AVI|msmpeg4.avi|avenc_msmpeg4 avimux|avenc_msmpeg4 bitrate=2000000 ! avimux"
  "WMV2/ASF|wmv2.wmv|avenc_wmv2 asfmux|avenc_wmv2 bitrate=2000000 ! asfmux"
  "FLV/FLV|flv.flv|avenc_flv flvmux|avenc_flv bitrate=2000000 ! flvmux"
)
for c in "${codecs[@]}"; do
  IFS='|' read -r label file elements chain <<<"$c"
  # shellcheck disable=SC2086
  have $elements || { printf "%-44s (not installed: %s)\n" "720p $label" "$elements"; continue; }
  # shellcheck disable=SC2086
  clip=$(codec_clip "$file" $chain) || { printf "%-44s (could not be encoded)\n" "720p $label"; continue; }
  codec_row "720p $label through the graph" "$clip"
done
printf "%-44s %8s s    (within gst-launch's times above)\n" "gst-launch's start and 10 frames" \
    "$(gst_seconds "$short" video/x-raw)"
# The video shader's pass alone: a blended 1080p pair against one frame.
"$build/bench/video_pass_bench"
