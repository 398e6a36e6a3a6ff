#!/usr/bin/env bash
# Opening a project in the running program (main window, progress window and
# all) against Python's json.load of the same records, measured in the same
# run, for 10,000, 50,000 and 200,000 control commands:
#   open as the user waits for it  vs  json.load of those records        (target <= 1.0x)
#   the program's own open figure  vs  json.load of those records        (target <= 0.5x, 200k)
#   open of 200k per 1,000         vs  open of 10k per 1,000 (linear:     target <= 1.2x)
# The waited-for open ends at the main thread's first idle pass behind the
# open, when the windows have drawn the project: the program's "Opening
# project ready [...] (in ...)" line. "Opening project OK [...] (in ...)" is
# the open itself, from the command that opens the file to the project shown.
# Each figure is the best of three starts; the program runs offscreen with
# its own data root, after a first start that fills the media filter cache
# (it waits for the filter scan to end).
#
#   bench/ratios/program_open.sh [build folder]   (default: $ZEL_BUILD_DIR, else build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-${ZEL_BUILD_DIR:-build/release}}"
program="$build/src/mirevo_zuzezuvo"
[[ -x "$program" ]] || { echo "missing $program: build the release preset first" >&2; exit 1; }
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null

work="$(mktemp -d)"
pid=""
cleanup() {
    [[ -n "$pid" ]] && kill -TERM "$pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
home="$work/home"
mkdir -p "$home/root" "$home/runtime" && chmod 700 "$home/runtime"

# Writes the projects and prints the json.load baseline of the large one.
# Writes the projects and prints the json.load baseline of each: "n seconds" lines.
bases="$(python3 - "$work" <<'PY'
import importlib.util, json, os, sys, time
folder = sys.argv[1]
spec = importlib.util.spec_from_file_location("rp", os.path.join("bench", "ratios", "runtime_projects.py"))
rp = importlib.util.module_from_spec(spec)
spec.loader.exec_module(rp)
channels, second = 100, rp.SECOND
for n in (10_000, 50_000, 200_000):
    rp.commands50k(os.path.join(folder, f"c{n}.ZEL_Project_mirevo_zuzezuvo"), count=n)
    records = {"Tracks": [{"Type": "TControlSpurControl", "Address": 0}],
               "Commands": [{"Type": 9, "CommandGUID": k + 1, "Address": 0, "ChannelNr": k % channels,
                             "StartTime": (k // channels) * 5 * second, "Duration": second, "ID": f"C{k}"}
                            for k in range(n)]}
    path = os.path.join(folder, "records.json")
    with open(path, "w") as f:
        json.dump(records, f)
    best = float("inf")
    for _ in range(3):
        t = time.perf_counter()
        with open(path) as f:
            json.load(f)
        best = min(best, time.perf_counter() - t)
    print(f"{n} {best:.4f}")
PY
)"

# Starts the program with the arguments after the first and ends it with
# SIGTERM once its log holds one of the fixed strings in $1 (one a line), it
# ends on its own, or 120 s have passed.
run_until() {
    local wanted="$1"
    shift
    env MIREVO_DATA_ROOT="$home/root" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/config" \
        XDG_DATA_HOME="$home/data" "$program" "$@" 2>"$home/log" &
    pid=$!
    for _ in $(seq 1200); do
        grep -qF -e "$wanted" "$home/log" 2>/dev/null && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
}

# Seconds of the program's open of $1 and of the open as waited for, as
# "<open> <ready>" (its own figures: "(in 049)" is in milliseconds,
# "(in 1.130)" in seconds).
open_once() {
    local project="$1"
    run_until "Opening project ready [$project] (in " "$project"
    grep -qF "Opening project ready [$project] (in " "$home/log" ||
        { echo "the program did not open $project; its log:" >&2; tail -20 "$home/log" >&2; exit 1; }
    grep -F -e "Opening project OK [$project] (in " -e "Opening project ready [$project] (in " "$home/log" |
        sed -n 's/.*(in \([0-9.]*\)).*/\1/p' | awk '{ if (index($0, ".")) print $0; else print $0 / 1000 }' |
        paste -sd' '
}
# The best of three of each figure: "<open> <ready>".
best_open() {
    for _ in 1 2 3; do open_once "$1"; done |
        awk 'NR == 1 || $1 < o { o = $1 } NR == 1 || $2 < r { r = $2 } END { print o, r }'
}

# The first start fills the media filter cache: it runs until the scan of
# the filters is done (an open ends long before it, and a start ended then
# leaves no cache: every measured start would scan again beside its open).
fill_filter_cache() { run_until "Scanning filters OK
Loading filters OK"; }
fill_filter_cache
figures=""
for n in 10000 50000 200000; do
    figures+="$n $(best_open "$work/c$n.ZEL_Project_mirevo_zuzezuvo")"$'\n'
done
python3 - "$bases" "$figures" <<'PY'
import sys
base = {int(n): float(b) for n, b in (l.split() for l in sys.argv[1].splitlines() if l.strip())}
opened, ready = {}, {}
for l in sys.argv[2].splitlines():
    if l.strip():
        n, o, r = l.split()
        opened[int(n)], ready[int(n)] = float(o), float(r)
rows = [(f"program open {n // 1000}k, until idle", ready[n], f"json.load {n // 1000}k", base[n], 1.0)
        for n in (10_000, 50_000, 200_000)]
rows += [
    ("program open 200k (own figure)", opened[200_000], "json.load 200k", base[200_000], 0.5),
    ("until idle, 200k per 1,000", ready[200_000] / 200, "10k per 1,000", ready[10_000] / 10, 1.2),
    ("own figure, 200k per 1,000", opened[200_000] / 200, "10k per 1,000", opened[10_000] / 10, 1.2),
]
for name, value, base_name, b, target in rows:
    ratio = value / b if b > 0 else float("inf")
    verdict = "ok" if ratio <= target else "OVER"
    print(f"{name:31s} {value:8.3f} s  / {base_name:17s} {b:8.3f} s  = {ratio:5.2f}x  (target <= {target}x) {verdict}")
PY
# The figures hold for a quiet machine: the load beside them tells how quiet
# it was (the 1-, 5- and 15-minute averages, and the cores).
echo "machine load $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
