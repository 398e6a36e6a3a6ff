#!/usr/bin/env bash
# The playing show: one 1080p25 VP8 video (made here) over one 1920x1080
# picture on object tracks, played on a virtual X server (1920x1080), against
# gst-launch-1.0 playing the same file through vulkanupload,
# vulkancolorconvert and vulkansink in the same run on the same driver.
#   - CPU-seconds per video frame shown by the show with its output window
#     over the whole screen (1920x1080, the size of vulkansink's window: the
#     video's) against gst-launch's (ratio; goal at most 1.0): the show's
#     frames shown are its presents, at most the video's 25 a second (a
#     frame that changes nothing is not presented; the shifted blend shows
#     a blended picture between two video frames), gst-launch's its
#     presents; also CPU-seconds per present and the cores both use;
#   - presents per second of the show (goal: at least the video's 25 fps on
#     a quiet machine), also with the output window of the standard layout;
#   - the still picture: the picture alone played full screen against the
#     same project open and standing (the idle program), in cores (goal at
#     most 1.5);
#   - passes, draws and pixels per present (a layer of our own counts them,
#     bench/vk_count_layer);
#   - resident memory of the playing show next to gst-launch's (ratio; goal
#     at most 2.0), and of the last round by kind (device memory, shared with
#     the X server, heap and anonymous memory, files) and its largest files;
#   - the pipelines the show's draws went through in the measured seconds
#     of the last round (both window sizes: draws and Mpix per present, from
#     the layer's table);
#   - with perf installed (and allowed: kernel.perf_event_paranoid <= 2), one
#     more full-screen round under `perf record`: the show's CPU time by
#     thread (the driver's shader threads, its queue thread, the decoder,
#     the program's own) and by shared object (JIT-compiled shaders, driver,
#     decoder, program), and the hottest pages of the JIT-compiled code (a
#     page far above the others is one shader's loop: attach gdb to the
#     running show and disassemble it to see which). PERF=0 leaves it out;
#   - THREADS=1: the threads of the still picture and the idle program, each
#     with its share of a core and its wake-ups (5 s more a round).
# Each figure is taken over SHOW_SECONDS (default 10) after 3 s of play;
# ROUNDS (default 3) rounds take turns between the show and gst-launch, every
# round is printed and the ratio of the medians. The machine's load average
# is printed with them: on a busy machine the figures mean little alone.
#
#   bench/ratios/video_show.sh [build folder]   (default: $ZEL_BUILD_DIR, else build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-${ZEL_BUILD_DIR:-build/release}}"
build="$(cd "$build" && pwd)"
program="$build/src/mirevo_zuzezuvo"
layer="$build/bench/vk_count_layer"
seconds="${SHOW_SECONDS:-10}"
rounds="${ROUNDS:-3}"
. bench/ratios/video_show_common.sh
show_bench_prepare vulkansink

video="$work/1080p25.webm"
picture="$work/picture.png"
gst-launch-1.0 -q videotestsrc num-buffers=1500 pattern=ball \
    ! video/x-raw,width=1920,height=1080,framerate=25/1 ! vp8enc deadline=1 threads=4 \
    ! webmmux ! filesink location="$video"
gst-launch-1.0 -q videotestsrc num-buffers=1 pattern=smpte ! video/x-raw,width=1920,height=1080 \
    ! pngenc ! filesink location="$picture"
python3 bench/ratios/video_show_project.py "$work" "$video" "$picture"
project="$work/videoshow.ZEL_Project_mirevo_zuzezuvo"
python3 bench/ratios/video_show_project.py "$work" - "$picture" 60 pictureshow
picture_project="$work/pictureshow.ZEL_Project_mirevo_zuzezuvo"

# The X server picks a free display (and keeps running between clients).
show_bench_screen 1920x1080

# One run of the show: $1 = "full" (the output window over the screen),
# "window" (the standard layout's), "picture" (the picture alone, full
# screen) or "idle" (as "picture", the transport standing); prints
# measure's line.
show_round() {
    # One data root per mode for all rounds: the first start's filter scan
    # fills its cache, later starts read it.
    local mode="$1" home="$work/show.$1" args=("$project")
    [[ "$mode" == picture || "$mode" == idle ]] && args=("$picture_project")
    mkdir -p "$home/root" "$home/runtime" && chmod 700 "$home/runtime"
    rm -f "$home/count.txt"
    local started
    started=$(date +%s.%N)
    env MIREVO_DATA_ROOT="$home/root" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/config" \
        XDG_DATA_HOME="$home/data" ZEL_VK_COUNT_FILE="$home/count.txt" "$program" "${args[@]}" 2>"$home/log" &
    local pid=$!
    pids+=("$pid")
    local ends='Loading filters OK|Scanning filters OK|Scanning filters stopped|The media library could not be initialised'
    for _ in $(seq 1200); do
        grep -qF "Opening project OK" "$home/log" 2>/dev/null && grep -qE "$ends" "$home/log" && break
        kill -0 "$pid" 2>/dev/null || { echo "the program ended; its log:" >&2; tail -20 "$home/log" >&2; exit 1; }
        sleep 0.1
    done
    hand_over() {
        env MIREVO_DATA_ROOT="$home/root" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/config" \
            XDG_DATA_HOME="$home/data" VK_INSTANCE_LAYERS= "$program" "$@" 2>/dev/null
    }
    if [[ "$mode" != window ]]; then
        # The output window over the whole screen (no window manager here
        # to maximise it).
        hand_over .SCREEN_SETPOSITION=0,0
        hand_over .SCREEN_SETSIZE=1920x1080
        for _ in $(seq 200); do
            grep -qF "Head[0]: Full[0, 0, 1920, 1080]" "$home/log" && break
            sleep 0.1
        done
        # Over the other windows too: a start that restores the last round's
        # layout maps the main window above it (no window manager raises it).
        xdotool search --name '^Screen$' windowraise >/dev/null 2>&1 || true
    fi
    [[ "$mode" == idle ]] || hand_over .START_0
    # The standing picture is measured once it stands: the back buffer's
    # outline of the last initialisation (3 s) gone and the picture prepared
    # (seconds on a busy machine).
    if [[ "$mode" == picture || "$mode" == idle ]]; then sleep 12; else sleep 3; fi
    # The head's size, written before the measured line: the caller reads
    # it as soon as that line arrives, while this round still ends.
    sed -n 's/.*ViewportSize(s) Head\[0\]: Full\[0, 0, \([0-9]*\), \([0-9]*\)\].*/\1x\2/p' "$home/log" | tail -1 >"$home/size.$2"
    if [[ -n "${3:-}" ]]; then
        # The profile round: perf over all the show's threads.
        perf record -q -F 199 -p "$pid" -o "$3" -- sleep "$seconds" >"$3.log" 2>&1 || true
    else
        # THREADS=1: the still picture's threads, each with its share of a
        # core and its wake-ups, over 5 seconds before the measured ones
        # (the caller goes on once the measured line has come).
        if [[ "${THREADS:-0}" == 1 && ( "$mode" == picture || "$mode" == idle ) ]]; then
            python3 bench/ratios/runtime_sample.py 5 "program=$pid" |
                awk '/^program thread/ { sub(/^program thread /, ""); if ($0 !~ /cpu_pct=0\.0[0-4]/) print }' |
                sort -t= -k4 -gr >"$home/threads.$2"
        fi
        measure "$pid" "$started" "$home/count.txt" "$home/log"
    fi
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
    # The player's own count, logged as it unloads at the end.
    { grep -a " frames shown, " "$home/log" || true; } | sed 's/.*\]: //' | tail -1 >"$home/frames.$2"
}

gst_round() {
    local home="$work/gst.$1"
    mkdir -p "$home"
    local started
    started=$(date +%s.%N)
    ZEL_VK_COUNT_FILE="$home/count.txt" gst-launch-1.0 -q filesrc location="$video" ! decodebin ! videoconvert \
        ! video/x-raw,format=NV12 ! vulkanupload ! vulkancolorconvert ! vulkansink >"$home/log" 2>&1 &
    local pid=$!
    pids+=("$pid")
    sleep 3
    measure "$pid" "$started" "$home/count.txt" "$home/log"
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
}

printf "load average before: %s\n" "$(cut -d' ' -f1-3 /proc/loadavg)"
: >"$work/show_cpf" && : >"$work/gst_cpf" && : >"$work/show_fps" && : >"$work/window_fps" && : >"$work/gst_fps"
: >"$work/show_rss" && : >"$work/gst_rss"
: >"$work/show_cvf" && : >"$work/gst_cvf" && : >"$work/picture_cores" && : >"$work/idle_cores"
for r in $(seq "$rounds"); do
    read -r sc sw sn ss spass sdraw smpix srss < <(show_round full "$r")
    read -r gc gw gn gs _ _ _ grss < <(gst_round "$r")
    read -r wc ww wn ws wpass wdraw wmpix wrss < <(show_round window "$r")
    read -r pc pw pn ps _ _ _ prss < <(show_round picture "$r")
    read -r ic iw _ _ _ _ _ irss < <(show_round idle "$r")
    echo "$(per "$sc" "$(shown "$sn" "$ss")")" >>"$work/show_cvf"
    echo "$(per "$gc" "$gn")" >>"$work/gst_cvf"
    echo "$(per "$pc" "$pw")" >>"$work/picture_cores"
    echo "$(per "$ic" "$iw")" >>"$work/idle_cores"
    size=$(cat "$work/show.full/size.$r"); wsize=$(cat "$work/show.window/size.$r")
    echo "$(per "$sc" "$sn")" >>"$work/show_cpf"
    echo "$(per "$gc" "$gn")" >>"$work/gst_cpf"
    echo "$(per "$sn" "$ss")" >>"$work/show_fps"
    echo "$(per "$wn" "$ws")" >>"$work/window_fps"
    echo "$(per "$gn" "$gs")" >>"$work/gst_fps"
    echo "$srss" >>"$work/show_rss" && echo "$grss" >>"$work/gst_rss"
    # The first round's starts are first starts (each mode's data root is
    # new): the filter scan runs beside them.
    printf "round %d (load %s)%s\n" "$r" "$(cut -d' ' -f1 /proc/loadavg)" \
        "$([[ "$r" == 1 ]] && echo "; the show's first starts: a full filter scan")"
    printf "  show %-10s %6.1f presents/s  %s CPU-s/present  %5.2f cores  %s passes %s draws %s Mpix per present  RSS %s MB\n" \
        "$size" "$(per "$sn" "$ss")" "$(per "$sc" "$sn")" "$(per "$sc" "$sw")" "$spass" "$sdraw" "$smpix" "$srss"
    printf "  show %-10s %6.1f presents/s  %s CPU-s/present  %5.2f cores  %s passes %s draws %s Mpix per present  RSS %s MB\n" \
        "$wsize" "$(per "$wn" "$ws")" "$(per "$wc" "$wn")" "$(per "$wc" "$ww")" "$wpass" "$wdraw" "$wmpix" "$wrss"
    printf "  gst-launch vulkansink 1920x1080  %6.1f presents/s  %s CPU-s/present  %5.2f cores  RSS %s MB\n" \
        "$(per "$gn" "$gs")" "$(per "$gc" "$gn")" "$(per "$gc" "$gw")" "$grss"
    printf "  video of the full-screen show: %s\n" "$(cat "$work/show.full/frames.$r")"
    printf "  picture alone, playing %6.1f presents/s  %5.2f cores  RSS %s MB;  standing %5.2f cores  RSS %s MB\n" \
        "$(per "$pn" "$ps")" "$(per "$pc" "$pw")" "$prss" "$(per "$ic" "$iw")" "$irss"
    for m in picture idle; do
        [[ -s "$work/show.$m/threads.$r" ]] || continue
        echo "    threads of the $m round (% of a core, wake-ups a second):"
        sed 's/^/      /' "$work/show.$m/threads.$r"
    done
done
for m in full window; do
    echo "  pipelines of the show ($(cat "$work/show.$m/size.$rounds"), last round):"
    pipelines_between "$work/show.$m/count.txt" $(cat "$work/show.$m/count.txt.window")
done
s=$(median <"$work/show_cvf"); g=$(median <"$work/gst_cvf")
printf "%-44s %8s CPU-s   gst-launch vulkansink %s CPU-s   ratio %s (<= 1.0)\n" \
    "video show CPU per video frame shown" "$s" "$g" "$(per "$s" "$g")"
s=$(median <"$work/picture_cores"); g=$(median <"$work/idle_cores")
printf "%-44s %8s cores   the idle program %s cores   ratio %s (<= 1.5)\n" \
    "still picture show CPU (1920x1080)" "$s" "$g" "$(per "$s" "$g")"
s=$(median <"$work/show_cpf"); g=$(median <"$work/gst_cpf")
printf "%-44s %8s CPU-s   gst-launch vulkansink %s CPU-s   ratio %s\n" \
    "video show CPU per present (1920x1080)" "$s" "$g" "$(per "$s" "$g")"
printf "%-44s %8s fps     video 25 fps   ratio %s (>= 1.0)   (gst-launch %s fps)\n" \
    "video show presents per second (1920x1080)" "$(median <"$work/show_fps")" \
    "$(per "$(median <"$work/show_fps")" 25)" "$(median <"$work/gst_fps")"
printf "%-44s %8s fps     video 25 fps   ratio %s\n" "video show presents per second (window)" \
    "$(median <"$work/window_fps")" "$(per "$(median <"$work/window_fps")" 25)"
s=$(median <"$work/show_rss"); g=$(median <"$work/gst_rss")
printf "%-44s %8s MB      gst-launch vulkansink %s MB   ratio %s (<= 2.0)\n" "video show resident memory (1920x1080)" \
    "$s" "$g" "$(per "$s" "$g")"
echo "  by kind, last round: show $(cat "$work/show.full/count.txt.kinds" 2>/dev/null)"
echo "                 gst-launch $(cat "$work/gst.$rounds/count.txt.kinds" 2>/dev/null)"
echo "  largest files (MB), show: $(cat "$work/show.full/count.txt.files" 2>/dev/null)"
echo "                 gst-launch: $(cat "$work/gst.$rounds/count.txt.files" 2>/dev/null)"
echo "  device memory allocated: show $(cat "$work/show.full/count.txt.device" 2>/dev/null)"
echo "                     gst-launch $(cat "$work/gst.$rounds/count.txt.device" 2>/dev/null)"
if [[ "${PERF:-1}" != 0 ]] && command -v perf >/dev/null &&
    [[ "$(cat /proc/sys/kernel/perf_event_paranoid 2>/dev/null || echo 3)" -le 2 ]]; then
    show_round full profile "$work/perf.data" >/dev/null
    if [[ -s "$work/perf.data" ]]; then
        echo "where the show's CPU time goes (perf, 1920x1080):"
        # Threads numbered alike (llvmpipe-0 .. -N) count as one.
        perf report -i "$work/perf.data" --no-children --sort comm --stdio -g none 2>/dev/null |
            awk '/^ *[0-9.]+%/ { c = $2; for (i = 3; i <= NF; i++) c = c " " $i; sub(/-?[0-9]+$/, "-N", c); s[c] += $1 }
                 END { for (c in s) if (s[c] >= 0.5) printf "  %5.1f%%  thread %s\n", s[c], c }' | sort -rn
        perf report -i "$work/perf.data" --no-children --sort dso --stdio -g none 2>/dev/null |
            awk '/^ *[0-9.]+%/ { d = $2; for (i = 3; i <= NF; i++) d = d " " $i; sub(/ tid [0-9]+/, "", d); s[d] += $1 }
                 END { for (d in s) if (s[d] >= 0.5) printf "  %5.1f%%  in %s\n", s[d], d }' | sort -rn
        # The JIT-compiled code by 4 KiB page: one hot page is one shader
        # (or one sampling loop of it) that costs the most.
        perf report -i "$work/perf.data" --no-children --sort dso,sym --stdio -g none 2>/dev/null |
            awk '/\[JIT\]/ { a = $NF; sub(/^0x/, "", a); p = substr(a, 1, length(a) - 3); s[p] += $1 }
                 END { for (p in s) if (s[p] >= 2) printf "  %5.1f%%  in JIT code page 0x%s000\n", s[p], p }' |
            sort -rn | head -4 || true
    else
        echo "no profile (perf record: $(tail -1 "$work/perf.data.log" 2>/dev/null))"
    fi
fi
printf "load average after: %s\n" "$(cut -d' ' -f1-3 /proc/loadavg)"
