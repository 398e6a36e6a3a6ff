# What the video show benches share (sourced by bench/ratios/video_show.sh
# and bench/ratios/video_show_several.sh): a process's CPU ticks, resident
# memory and its kinds, the counts and the device memory the counting layer
# (bench/vk_count_layer) wrote, and one measured stretch.
# shellcheck shell=bash

tck=$(getconf CLK_TCK)

# Stops unless the program ($program), the counting layer ($layer),
# gst-launch, Xvfb and the GStreamer elements named ($@) are there; then
# makes the work folder ($work) and ends the processes started ($pids) and
# removes it on exit.
show_bench_prepare() {
    for f in "$program" "$layer/VkLayer_zel_count.json"; do
        [[ -e "$f" ]] || { echo "missing $f: build the release preset first" >&2; exit 1; }
    done
    for t in gst-launch-1.0 Xvfb; do
        command -v "$t" >/dev/null || { echo "$t missing (scripts/install-deps.sh)" >&2; exit 1; }
    done
    for e in "$@"; do
        gst-inspect-1.0 "$e" >/dev/null 2>&1 || { echo "$e missing (gstreamer1.0-plugins-bad/-base)" >&2; exit 1; }
    done
    work="$(mktemp -d)"
    pids=()
    trap show_bench_cleanup EXIT
}
show_bench_cleanup() {
    for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
# Starts an X server of screen size $1 (WxH) on a free display and points the
# program's clients at it, with the counting layer and a silent sound driver.
show_bench_screen() {
    mkfifo "$work/displayfd"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$work/displayfd" >/dev/null 2>&1 &
    pids+=("$!")
    read -r display <"$work/displayfd"
    export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
    if [[ -z "${SDL_AUDIODRIVER:-}" ]]; then
        export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
    fi
    export VK_LAYER_PATH="$layer" VK_INSTANCE_LAYERS=VK_LAYER_ZEL_count
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss_mb() { awk '/^VmRSS/ { printf "%.0f", $2 / 1024 }' "/proc/$1/status"; }
# Resident memory of process $1 by kind (MB): the driver's device memory,
# images shared with the X server, heap and anonymous memory (malloc arenas,
# thread stacks, the driver's JIT code and bins), code and data of files.
rss_kinds() {
    awk '/^[0-9a-f]+-[0-9a-f]+ / { name = $6; for (i = 7; i <= NF; i++) name = name " " $i
                                   k = "files"
                                   if (name == "" || name ~ /^\[(heap|stack)/) k = "heap+anon"
                                   else if (name ~ /memfd:xorg|SYSV|shm/) k = "shared with X"
                                   else if (name ~ /memfd:/) k = "device memory"
                                   else if (name ~ /^\[/) k = "other" }
         /^Rss:/ { s[k] += $2 }
         END { printf "device memory %.0f, shared with X %.0f, heap+anon %.0f, files %.0f MB", s["device memory"] / 1024,
                      s["shared with X"] / 1024, s["heap+anon"] / 1024, (s["files"] + s["other"]) / 1024 }' "/proc/$1/smaps" 2>/dev/null
}
# The files of process $1 with the most resident memory (MB, at most $2 of
# them, default 6): "name MB, ...", the name without its folder.
rss_files() {
    awk '/^[0-9a-f]+-[0-9a-f]+ / { name = $6; for (i = 7; i <= NF; i++) name = name " " $i }
         /^Rss:/ { if (name ~ /^\// && name !~ /^\/(memfd:|SYSV|dev\/shm)/) s[name] += $2 }
         END { for (n in s) printf "%d %s\n", s[n], n }' "/proc/$1/smaps" 2>/dev/null |
        sort -rn | head -"${2:-6}" | awk '{ n = substr($0, index($0, " ") + 1); sub(/.*\//, "", n); printf "%s%s %.1f", (NR > 1 ? ", " : ""), n, $1 / 1024 }'
}
# The counts the layer wrote into $1 between the seconds $2 and $3 of the
# process: "presents passes draws draw_mpix" over the window (none when no
# line of the layer falls into it: the layer writes only after a present,
# so the last line before the window holds the presents before it).
counts_between() {
    awk -v from="$2" -v to="$3" '
        /^present/ { for (i = 2; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
                     if (v["t"] >= from && !a) { a = 1; p0 = v["presents"]; s0 = v["passes"]; d0 = v["draws"]; m0 = v["draw_mpix"]; t0 = v["t"] }
                     if (a && v["t"] <= to) { p1 = v["presents"]; s1 = v["passes"]; d1 = v["draws"]; m1 = v["draw_mpix"]; t1 = v["t"] } }
        END { n = p1 - p0; if (n <= 0) n = 0
              printf "%d %.3f %.1f %.1f %.2f\n", n, t1 - t0, n ? (s1 - s0) / n : 0, n ? (d1 - d0) / n : 0, n ? (m1 - m0) / n : 0 }' "$1"
}
# The pipelines the draws in the layer file $1 went through between the
# seconds $2 and $3 of the process: name, draws and Mpix per present,
# largest first (the layer writes its table of running totals a second).
pipelines_between() {
    awk -v from="$2" -v to="$3" '
        function field(k,   r) { r = $0; sub(".* " k "=", "", r); sub(/ .*/, "", r); return r }
        /^present/ { t = field("t"); n = field("presents")
                     if (t >= from && !a) { a = 1; t0 = t; n0 = n }
                     if (a && t <= to) { t1 = t; n1 = n } }
        /^pipeline/ { t = field("t"); id = field("id")
                      name = $0; sub(/.*name="/, "", name); sub(/"$/, "", name)
                      if (match(name, /Technique\[[^]]*\]/)) name = substr(name, RSTART + 10, RLENGTH - 11)
                      names[id] = name
                      if (a && t == t0) { d0[id] = field("draws"); m0[id] = field("mpix") }
                      if (a && t == t1) { d1[id] = field("draws"); m1[id] = field("mpix") } }
        END { p = n1 - n0; if (p <= 0) exit
              for (id in d1) { d = d1[id] - d0[id]; if (d > 0) printf "%8.2f %6.2f %s\n", (m1[id] - m0[id]) / p, d / p, names[id] } }' "$1" |
        sort -rn | head -16 | awk '{ m = $1; d = $2; $1 = $2 = ""; sub(/^ +/, ""); printf "    %-28s %5.2f draws %5.2f Mpix per present\n", $0, d, m }'
}
# The device memory the layer file $1 last saw held: its total and the
# allocations by size, largest first.
device_memory() {
    awk '/^memory/ { line = $0 } END { if (line == "") exit
                     sub(/^memory t=[^ ]* /, "", line); gsub(/allocations=/, "", line); gsub(/mb=/, "", line)
                     split(line, f, " "); sub(/^sizes=/, "", f[3]); gsub(/x/, " MB x", f[3]); gsub(/,/, ", ", f[3])
                     printf "%s MB in %s allocations (%s)", f[2], f[1], f[3] }' "$1" 2>/dev/null
}
# Measures process $1 (started at $2, seconds since the epoch) whose layer
# file is $3 over $seconds: prints "cpu_s wall presents seconds passes draws mpix rss"
# (and writes the kinds of its memory to $3.kinds, the device memory the
# layer saw held to $3.device). A process that ends before the stretch does
# is named on standard error with the end of its log $4 (if given), and
# nothing is printed.
measure() {
    local pid="$1" started="$2" file="$3" log="${4:-}" c0 c1 w0 w1 rss
    ended() {
        echo "the measured process $pid ended within the measured seconds${log:+; the end of its log $log:}" >&2
        [[ -n "$log" ]] && tail -5 "$log" >&2
        return 1
    }
    c0=$(cpu_ticks "$pid" 2>/dev/null) || { ended; return 1; }
    w0=$(date +%s.%N)
    sleep "$seconds"
    c1=$(cpu_ticks "$pid" 2>/dev/null) || { ended; return 1; }
    w1=$(date +%s.%N)
    rss=$(rss_mb "$pid")
    rss_kinds "$pid" >"$file.kinds"
    rss_files "$pid" >"$file.files"
    sleep 1.2  # the layer writes its line a second
    device_memory "$file" >"$file.device"
    local from to
    from=$(awk -v a="$w0" -v s="$started" 'BEGIN { print a - s }')
    to=$(awk -v a="$w1" -v s="$started" 'BEGIN { print a - s }')
    read -r n span passes draws mpix < <(counts_between "$file" "$from" "$to")
    echo "$from $to" >"$file.window"
    awk -v c0="$c0" -v c1="$c1" -v t="$tck" -v w0="$w0" -v w1="$w1" \
        'BEGIN { printf "%.2f %.2f ", (c1 - c0) / t, w1 - w0 }'
    # The layer writes a line only with a present: presents far apart (a
    # picture that stands) are counted over the whole stretch.
    span=$(awk -v s="$span" -v w0="$w0" -v w1="$w1" 'BEGIN { w = w1 - w0; printf "%.3f", s < w / 2 ? w : s }')
    echo "$n $span $passes $draws $mpix $rss"
}

# Video frames shown in $2 seconds with $1 presents: at most the video's 25 a second.
shown() { awk -v n="$1" -v s="$2" 'BEGIN { m = 25 * s; printf "%.1f", n < m ? n : m }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print 0 }'; }
per() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "n/a"; else printf "%.3f", a / b }'; }
