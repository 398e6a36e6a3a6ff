#!/usr/bin/env bash
# Runtime targets, each printed as a ratio against its bound or against a
# baseline measured in the same run (a ratio of at most 1.00 meets it):
#   - the idle program (main window shown, a 50,000-command project open,
#     transport stopped) next to a bare Qt Widgets program that shows one
#     window and wakes 20 times a second (bench/bare_window_baseline.cpp,
#     built here): CPU share of one core against the bare program's (<= 1.5),
#     main-thread wake-ups a second against 25, wake-ups a second of all
#     threads together against 60;
#   - the same figures while a project with two sounds plays, with the wave
#     mixer's and the transport clock's own wake-ups named: main-thread
#     wake-ups a second against 250, all threads together against 600. The
#     clock thread wakes for the main pass it queues once a screen refresh
#     and when a playback rule is due, and rests between them (every 5 ms
#     while a rule waits or another clock leads); the rest of the threads
#     are printed without the clock beside them. The playing
#     program, too, is measured on its second start, and only once its
#     start's picture has settled (the freeze screen's fade of a second and
#     the frames drawn while it ends);
#   - the instructions of one standing main pass of the shown main window
#     with a project open, counted by callgrind in the test that guards them
#     (tests/app_wiring/IdlePassWork_test.cpp), against that test's budget
#     (twice the count when the budget was set; needs valgrind);
#   - read enter/leave of the access lock against std::shared_mutex (<= 1.5);
#   - the transport clock's median tick against cyclictest's median tick at
#     the same priority and period (<= 1.05).
# A wake-up is a voluntary context switch: the thread slept and was woken.
# Each measurement starts only after start-up work has ended: the program has
# opened its project and the media filter scan has logged its end line. The
# idle program is measured on its second start in its data root, as a show
# machine runs it: the first start's full filter scan creates every media
# filter once, and some plug-ins leave threads behind that poll the hardware
# for as long as the program runs (two of them wake about nine times a
# second on this machine); later starts read the scan's cache and load none.
#
#   bench/ratios/runtime.sh [build folder]   (default: $ZEL_BUILD_DIR, else build/release)
#
# IDLE_SECONDS (default 20) sets the length of each measurement. The programs
# run on the Qt platform QT_QPA_PLATFORM names (default offscreen; with
# QT_QPA_PLATFORM=xcb and DISPLAY they run under that X server). Sound goes
# to SDL_AUDIODRIVER (default: SDL's disk driver, into /dev/null).
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-${ZEL_BUILD_DIR:-build/release}}"
idle_seconds="${IDLE_SECONDS:-20}"
program="$build/src/mirevo_zuzezuvo"
baseline="$build/bench/bare_window_baseline"
cmake --build "$build" --target bare_window_baseline >/dev/null
for f in "$program" "$baseline" "$build/bench/Global_SyncThreadAccessManager_bench" "$build/bench/transport_clock_bench"; do
    [[ -x "$f" ]] || { echo "missing $f: build the release preset first" >&2; exit 1; }
done
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
if [[ -z "${SDL_AUDIODRIVER:-}" ]]; then
    export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "n/a"; else printf "%.2f", a / b }'; }

work="$(mktemp -d)"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
python3 bench/ratios/runtime_projects.py "$work"

# Starts the program with its own data root (each run is a first instance)
# and the given arguments; sets $pid and $home.
start_program() {
    home="$work/$1"
    shift
    mkdir -p "$home/root" "$home/runtime" && chmod 700 "$home/runtime"
    env MIREVO_DATA_ROOT="$home/root" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/config" \
        XDG_DATA_HOME="$home/data" "$program" "$@" 2>"$home/log" &
    pid=$!
    pids+=("$pid")
}
# A second instance in the environment of $home: it hands its arguments over.
hand_over() {
    env MIREVO_DATA_ROOT="$home/root" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/config" \
        XDG_DATA_HOME="$home/data" "$program" "$@" 2>/dev/null
}
wait_for_log() {
    for _ in $(seq 1200); do
        grep -qF "$1" "$home/log" 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "the program did not log \"$1\"; its log:" >&2
    tail -20 "$home/log" >&2
    exit 1
}
# Waits until the media filter scan has ended (read from its cache, scanned,
# stopped, or no media library at all).
wait_for_filter_scan() {
    local ends='Loading filters OK|Scanning filters OK|Scanning filters stopped|The media library could not be initialised'
    for _ in $(seq 1200); do
        grep -qE "$ends" "$home/log" 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "the program did not log the end of its filter scan; its log:" >&2
    tail -20 "$home/log" >&2
    exit 1
}
stop_program() {
    kill -TERM "$pid"
    wait "$pid" || true
}
field() { sed -n "s/^$1 .*\b$2=\([0-9.]*\).*/\1/p" <<<"$3" | head -1; }
thread_line() {
    local line
    line=$(grep -F "$1 thread \"$2\"" <<<"$3" || true)
    [[ -n "$line" ]] || { echo "not running"; return; }
    printf "%s/s, %s %% CPU" "$(sed -n 's/.*wakeups=\([0-9.]*\).*/\1/p' <<<"$line")" \
        "$(sed -n 's/.*cpu_pct=\([0-9.]*\).*/\1/p' <<<"$line")"
}
# Measures the program ($pid) and a bare window program started next to it
# over the same window; prints the figures as "<label>: ..." lines.
measure() {
    local label="$1" bounded="$2" ref samples
    "$baseline" &
    ref=$!
    pids+=("$ref")
    sleep 2  # both settle
    samples=$(python3 bench/ratios/runtime_sample.py "$idle_seconds" "program=$pid" "bare=$ref")
    kill -TERM "$ref"
    wait "$ref" 2>/dev/null || true
    local cpu ref_cpu main all ref_main ref_all
    cpu=$(field program cpu_pct "$samples")
    ref_cpu=$(field bare cpu_pct "$samples")
    main=$(field program main_wakeups "$samples")
    all=$(field program all_wakeups "$samples")
    ref_main=$(field bare main_wakeups "$samples")
    ref_all=$(field bare all_wakeups "$samples")
    if [[ "$bounded" == yes ]]; then
        printf "%-40s %8s %% of a core  bare program %s %%   ratio %s (<= 1.5)\n" "$label CPU (${idle_seconds} s)" \
            "$cpu" "$ref_cpu" "$(ratio "$cpu" "$ref_cpu")"
        printf "%-40s %8s per second   bound 25   ratio %s   (bare program %s)\n" "$label main-thread wake-ups" \
            "$main" "$(ratio "$main" 25)" "$ref_main"
        printf "%-40s %8s per second   bound 60   ratio %s   (bare program %s)\n" "$label wake-ups, all threads" \
            "$all" "$(ratio "$all" 60)" "$ref_all"
    else
        printf "%-40s %8s %% of a core  bare program %s %%   ratio %s\n" "$label CPU (${idle_seconds} s)" \
            "$cpu" "$ref_cpu" "$(ratio "$cpu" "$ref_cpu")"
        printf "%-40s %8s per second   bound 250   ratio %s   (bare program %s)\n" "$label main-thread wake-ups" \
            "$main" "$(ratio "$main" 250)" "$ref_main"
        printf "%-40s %8s per second   bound 600   ratio %s   (bare program %s)\n" "$label wake-ups, all threads" \
            "$all" "$(ratio "$all" 600)" "$ref_all"
        printf "%-40s %s\n" "  of them the wave mixer" "$(thread_line program "ZEL WaveMixer" "$samples")"
        printf "%-40s %s\n" "  of them the transport clock" "$(thread_line program "ZEL GlobalMedia" "$samples")"
        # Qt's global pool wakes only for painting that Qt splits over it
        # (fills and image conversions of large areas, e.g. a track that
        # grew to its tab's height): a playing show should leave it asleep.
        printf "%-40s %s\n" "  of them Qt's thread pool" "$(thread_line program "Thread (pooled)" "$samples")"
        local clock
        clock=$(grep -F 'program thread "ZEL GlobalMedia"' <<<"$samples" | sed -n 's/.*wakeups=\([0-9.]*\).*/\1/p')
        printf "%-40s %8s per second\n" "  all threads but the transport clock" \
            "$(awk -v a="$all" -v c="${clock:-0}" 'BEGIN { printf "%.1f", a - c }')"
    fi
    grep '^program thread' <<<"$samples" | sed 's/^program thread /    thread /'
}

# ---- idle program ----------------------------------------------------------
project="$work/commands50k.ZEL_Project_mirevo_zuzezuvo"
# First start: scans the filters and fills the caches of the data root.
start_program idle "$project"
wait_for_log "Opening project OK [$project"
wait_for_filter_scan
stop_program
# Second start, measured.
start_program idle "$project"
wait_for_log "Opening project OK [$project"
grep -qF "reading 50000 commands...OK" "$home/log" || { echo "the 50,000 commands were not all read" >&2; exit 1; }
wait_for_filter_scan
# The renderer draws at the display's rate for 5 s after the last status
# change (opening the project pauses the transport), then three more frames
# at its stopped-mode rate (1 a second) while the picture settles; after that
# an unchanged picture is drawn again every 10 s only; ten seconds after the
# last thing from outside (here: the window shown, the project opened) the
# standing transport dozes, its passes one a second. The idle
# figures are those of the show waiting after that.
sleep 12
measure "idle program" yes
stop_program

# ---- playing program ---------------------------------------------------------
project="$work/twosounds.ZEL_Project_mirevo_zuzezuvo"
# First start: the filter scan and the caches, as for the idle program.
start_program playing "$project"
wait_for_log "Opening project OK [$project"
wait_for_filter_scan
stop_program
# Second start, measured.
start_program playing "$project"
wait_for_log "Opening project OK [$project"
wait_for_filter_scan
hand_over .START_0
wait_for_log "Set playback status[Playing]...done"
playing_from=$(wc -l <"$home/log")
# The start fades the freeze screen out over a second, and the picture is
# drawn while it changes; the figures are those of the show playing on.
sleep 3
measure "playing program" no
if tail -n +"$playing_from" "$home/log" | grep -qE "Set playback status\[(Paused|Stopped)\]"; then
    echo "  (playback stopped inside the window: the figures do not hold)"
fi
stop_program

# ---- counted standing pass --------------------------------------------------
if command -v valgrind >/dev/null && cmake --build "$build" --target test_app_wiring >/dev/null 2>&1; then
    counted=$("$build/tests/test_app_wiring" --gtest_filter='IdlePassWork.*' 2>/dev/null |
        sed -n 's/^standing pass: \([0-9]*\) instructions.*/\1/p')
    budget=$(sed -n 's/^constexpr double kStandingPassInstructionBudget = \([0-9]*\);/\1/p' \
        tests/app_wiring/IdlePassWork_test.cpp)
    printf "%-40s %8s instructions   budget %s   ratio %s\n" "standing main pass (counted)" "${counted:-n/a}" \
        "$budget" "$(ratio "${counted:-0}" "$budget")"
else
    echo "standing main pass (counted): valgrind or the test program is missing"
fi

# ---- access lock ----------------------------------------------------------
"$build/bench/Global_SyncThreadAccessManager_bench" | sed 's/^/access lock: /'

# ---- clock tick -----------------------------------------------------------
tick=$("$build/bench/transport_clock_bench" 10 | sed -n 's/^clock thread pass interval.*median= *\([0-9.]*\).*/\1/p')
if ! command -v cyclictest >/dev/null; then
    if [[ $(id -u) == 0 ]] && command -v apt-get >/dev/null; then
        apt-get install -y rt-tests >/dev/null 2>&1 || true
    fi
fi
if command -v cyclictest >/dev/null; then
    # The clock thread runs at nice -1 under the normal policy; so does
    # cyclictest here, for 10 s at the clock's period (its median tick,
    # rounded to the microsecond). Its n-th tick comes at n x the period +
    # latency n.
    period_us=$(awk -v t="${tick:-1}" 'BEGIN { p = int(t * 1000 + 0.5); print (p > 0 ? p : 1000) }')
    cyclic_ms=$(nice -n -1 cyclictest -t1 -i"$period_us" -l$((10000000 / period_us)) -q -v 2>/dev/null |
        awk -F: -v p="$period_us" 'NF == 3 { lat = $3 + 0; if (have) print (p + lat - prev) / 1000; prev = lat; have = 1 }' |
        sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", v[int(NR / 2) + 1] }')
    printf "%-44s %8s ms        cyclictest %s ms   ratio %s\n" "clock tick median" "$tick" "$cyclic_ms" \
        "$(ratio "$tick" "$cyclic_ms")"
else
    printf "%-44s %8s ms        (cyclictest missing: install rt-tests for the ratio)\n" "clock tick median" "$tick"
fi
