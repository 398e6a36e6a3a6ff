#!/usr/bin/env bash
# Several videos: four 1080p25 VP8 files (made here) on four objects across
# two 16:9 heads side by side (multi-head output in the window, the output
# window over a 3840x1080 virtual X server, two videos a head), against
# gst-launch-1.0 decoding the same four files into a compositor (the same
# places: a quarter of the screen each) and vulkansink on the same driver, in
# the same run:
#   - every video's frames shown over the measured seconds against the
#     frames it had in them (the player's own count, logged when it unloads;
#     goal: no frame dropped), and the frames the players dropped;
#   - CPU-seconds per output frame (presents; gst-launch's at 25 a second)
#     against gst-launch's (ratio; goal at most 1.5) and the cores both use;
#   - resident memory of both, by kind, and the device memory the show held.
# The figures are taken over SHOW_SECONDS (default 60) after 3 s of play.
#
#   bench/ratios/video_show_several.sh [build folder]   (default: $ZEL_BUILD_DIR, else build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-${ZEL_BUILD_DIR:-build/release}}"
build="$(cd "$build" && pwd)"
program="$build/src/mirevo_zuzezuvo"
layer="$build/bench/vk_count_layer"
seconds="${SHOW_SECONDS:-60}"
. bench/ratios/video_show_common.sh
show_bench_prepare vulkansink compositor

# One encoding, four files: each player and each of gst-launch's branches
# decodes a file of its own.
frames=$(((seconds + 15) * 25))
gst-launch-1.0 -q videotestsrc num-buffers="$frames" pattern=ball \
    ! video/x-raw,width=1920,height=1080,framerate=25/1 ! vp8enc deadline=1 threads=4 \
    ! webmmux ! filesink location="$work/video1.webm"
videos=("$work/video1.webm")
for i in 2 3 4; do
    cp "$work/video1.webm" "$work/video$i.webm"
    videos+=("$work/video$i.webm")
done
python3 bench/ratios/video_show_project.py --several "$work" "$((seconds + 10))" "${videos[@]}"
project="$work/several.ZEL_Project_mirevo_zuzezuvo"

# The data root: multi-head output in the window, no borders, and the
# current preset of two 16:9 heads side by side sharing the scene.
home="$work/show"
root="$home/root/mirevo standard"
mkdir -p "$root/Configuration" "$root/Presets/Multihead" "$home/runtime" && chmod 700 "$home/runtime"
printf '[Global Settings]\nSoftware-Version=600\n[Mirevo_Manager]\nKeepAspectRatioInWindowMode=0\nDoDrawBackBufferRect_UntilTime=0\nUseMultihead=1\nWindowedMultihead=1\nShowMultiheadBordersInWindowedMode=0\n' \
    >"$root/Configuration/mirevo_zuzezuvo.INI"
printf '[MAPCP_GlobalSettings]\nName=Two heads\nAdaptersCount=2\nNumHeads_Y=1\nMode=0\nAspectratio_Screen=3.55555558204651\nAspectratio_Head=1.77777779102325\nAspectratio_CorrectionFactor=1\nExpandView=1\nExpandView_From_Project=0\n[AdapterSettings0]\nHeadDescription=Left\nOffset_ViewPlanePositionX=-0.5\n[AdapterSettings1]\nHeadDescription=Right\nOffset_ViewPlanePositionX=0.5\n' \
    >"$root/Presets/Multihead/Current.ZEL_MultiHeadPreset"

show_bench_screen 3840x1080

show_env=(env MIREVO_DATA_ROOT="$home/root" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/config"
    XDG_DATA_HOME="$home/data")
hand_over() { "${show_env[@]}" VK_INSTANCE_LAYERS= "$program" "$@" 2>/dev/null; }

printf "load average before: %s\n" "$(cut -d' ' -f1-3 /proc/loadavg)"
# The show.
started=$(date +%s.%N)
"${show_env[@]}" ZEL_VK_COUNT_FILE="$home/count.txt" "$program" "$project" 2>"$home/log" &
pid=$!
pids+=("$pid")
ends='Loading filters OK|Scanning filters OK|Scanning filters stopped|The media library could not be initialised'
for _ in $(seq 1200); do
    grep -qF "Opening project OK" "$home/log" 2>/dev/null && grep -qE "$ends" "$home/log" && break
    kill -0 "$pid" 2>/dev/null || { echo "the program ended; its log:" >&2; tail -20 "$home/log" >&2; exit 1; }
    sleep 0.1
done
hand_over .SCREEN_SETPOSITION=0,0
hand_over .SCREEN_SETSIZE=3840x1080
for _ in $(seq 200); do
    grep -qE "Head\[1\]: Full\[1920, 0, 1920, 1080\]" "$home/log" && break
    sleep 0.1
done
heads=$(grep -oE "Head\[[0-9]\]: Full\[[0-9, ]*\]" "$home/log" | tail -2 | tr '\n' ' ')
# The videos' textures were fitted to the smaller screen of the start: the
# larger one has them loaded again once the display has settled (about a
# second after the resize). The show starts after that, as a show started
# a while after its output went full screen does; otherwise the reload would
# fall into the first second of play and be measured with it.
for _ in $(seq 150); do
    [[ $(grep -ac "BuildRenderGraph(V) Videoplayer\[" "$home/log") -ge 8 ]] && break
    sleep 0.1
done
sleep 1
hand_over .START_0
play_from=$(date +%s.%N)
sleep 3
read -r sc sw sn ss _ sdraw smpix srss < <(measure "$pid" "$started" "$home/count.txt" "$home/log")
played=$(awk -v a="$play_from" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
kill -TERM "$pid"
wait "$pid" 2>/dev/null || true

# gst-launch: the four files into the compositor, a quarter of the screen
# each, and vulkansink.
gst="$work/gst"
mkdir -p "$gst"
branches=()
places=("0 0" "0 540" "1920 0" "1920 540")
compositor="compositor name=mix"
for i in 0 1 2 3; do
    read -r x y <<<"${places[$i]}"
    compositor+=" sink_$i::xpos=$x sink_$i::ypos=$y sink_$i::width=1920 sink_$i::height=540"
    branches+=(filesrc location="${videos[$i]}" ! decodebin ! videoconvert ! mix.sink_$i)
done
started=$(date +%s.%N)
# shellcheck disable=SC2086
ZEL_VK_COUNT_FILE="$gst/count.txt" gst-launch-1.0 -q $compositor ! video/x-raw,width=3840,height=1080,framerate=25/1 \
    ! videoconvert ! video/x-raw,format=NV12 ! vulkanupload ! vulkancolorconvert ! vulkansink \
    "${branches[@]}" >"$gst/log" 2>&1 &
gpid=$!
pids+=("$gpid")
sleep 3
read -r gc gw gn gs _ _ _ grss < <(measure "$gpid" "$started" "$gst/count.txt" "$gst/log")
kill -TERM "$gpid"
wait "$gpid" 2>/dev/null || true

echo "show heads: $heads"
printf "  show       %6.1f presents/s  %s CPU-s/present  %5.2f cores  %s draws %s Mpix per present  RSS %s MB\n" \
    "$(per "$sn" "$ss")" "$(per "$sc" "$sn")" "$(per "$sc" "$sw")" "$sdraw" "$smpix" "$srss"
printf "  gst-launch %6.1f presents/s  %s CPU-s/present  %5.2f cores  RSS %s MB\n" \
    "$(per "$gn" "$gs")" "$(per "$gc" "$gn")" "$(per "$gc" "$gw")" "$grss"
echo "  pipelines of the show:"
pipelines_between "$home/count.txt" $(cat "$home/count.txt.window")
# Each player's count over its whole play (from the start to the end of the
# program; the start itself takes a moment): the frames its time held.
echo "  frames of each video over its play of about $played s ($(awk -v s="$played" 'BEGIN { printf "%d", s * 25 }') frames at 25 a second):"
{ grep -a " frames shown, " "$home/log" || true; } | sed 's/.*\[Video-engine\]: //' | while read -r line; do
    shown_frames=$(sed -n 's/.*: \([0-9]*\) frames shown.*/\1/p' <<<"$line")
    dropped=$(sed -n 's/.* \([0-9]*\) dropped.*/\1/p' <<<"$line")
    file=$(sed -n 's/.*; Unload(\([^ ]*\).*/\1/p' <<<"$line")
    printf "    %-28s %-16s shown %5s  dropped %s\n" "${line%%: *}" "$file" "$shown_frames" "$dropped"
done
s=$(per "$sc" "$sn"); g=$(per "$gc" "$gn")
printf "%-44s %8s CPU-s   gst-launch compositor %s CPU-s   ratio %s (<= 1.5)\n" \
    "four videos CPU per output frame" "$s" "$g" "$(per "$s" "$g")"
printf "%-44s %8s MB      gst-launch compositor %s MB   ratio %s\n" "four videos resident memory" \
    "$srss" "$grss" "$(per "$srss" "$grss")"
echo "  by kind: show $(cat "$home/count.txt.kinds" 2>/dev/null)"
echo "     gst-launch $(cat "$gst/count.txt.kinds" 2>/dev/null)"
echo "  device memory allocated: show $(cat "$home/count.txt.device" 2>/dev/null)"
echo "                     gst-launch $(cat "$gst/count.txt.device" 2>/dev/null)"
printf "load average after: %s\n" "$(cut -d' ' -f1-3 /proc/loadavg)"
