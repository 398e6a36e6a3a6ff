#!/usr/bin/env bash
# Runtime targets, each printed as a ratio against its bound or against a
# baseline measured in the same run (a ratio of at most 1.00 meets it):
#   - the idle program (stopped, no project): CPU share of one core against
#     0.2 %, main-thread wake-ups a second against 25, over 20 s;
#   - read enter/leave of the access lock against std::shared_mutex (<= 1.5);
#   - the transport clock's median tick against cyclictest's median tick at
#     the same priority (<= 1.05).
#
#   bench/ratios/runtime.sh [build folder]   (default: $ZEL_BUILD_DIR, else build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-${ZEL_BUILD_DIR:-build/release}}"
idle_seconds="${IDLE_SECONDS:-20}"
program="$build/src/mirevo_zuzezuvo"
for f in "$program" "$build/bench/Global_SyncThreadAccessManager_bench" "$build/bench/transport_clock_bench"; do
    [[ -x "$f" ]] || { echo "missing $f: build the release preset first" >&2; exit 1; }
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "n/a"; else printf "%.2f", a / b }'; }

# ---- idle program ----------------------------------------------------------
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/root" "$home/runtime" && chmod 700 "$home/runtime"
MIREVO_DATA_ROOT="$home/root" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/config" \
    XDG_DATA_HOME="$home/data" QT_QPA_PLATFORM=offscreen "$program" 2>"$home/log" &
pid=$!
for _ in $(seq 300); do
    grep -q "Creating forms...OK" "$home/log" 2>/dev/null && break
    sleep 0.1
done
sleep 2  # let the start-up settle
# Same-run reference: a bare process that wakes 20 times a second and does
# nothing else, so the machine's own cost of a wake-up shows next to ours.
perl -e 'select(undef, undef, undef, 0.05) while 1' &
ref=$!
# CPU time in ns of all threads of a process (scheduler statistics, exact),
# and the main thread's context switches.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%.0f", s }'; }
switches() { awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { s += $2 } END { print s }' "/proc/$pid/task/$pid/status"; }
c0=$(cpu_ns "$pid"); r0=$(cpu_ns "$ref"); w0=$(switches); t0=$(date +%s.%N)
sleep "$idle_seconds"
c1=$(cpu_ns "$pid"); r1=$(cpu_ns "$ref"); w1=$(switches); t1=$(date +%s.%N)
for t in /proc/"$pid"/task/*; do printf "  thread %-20s %8.3f ms CPU since start\n" "$(tr ' ' _ < "$t/comm")" "$(awk '{ print $1 / 1e6 }' "$t/schedstat")"; done
kill -TERM "$pid"; wait "$pid" || true
kill "$ref"; wait "$ref" 2>/dev/null || true
elapsed=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
pct() { awk -v c="$1" -v s="$elapsed" 'BEGIN { printf "%.3f", 100 * c / 1e9 / s }'; }
cpu_pct=$(pct $((c1 - c0)))
ref_pct=$(pct $((r1 - r0)))
wakeups=$(awk -v w=$((w1 - w0)) -v s="$elapsed" 'BEGIN { printf "%.1f", w / s }')
printf "%-44s %8s %% of a core   bound 0.2 %%   ratio %s\n" "idle program CPU (${idle_seconds} s)" "$cpu_pct" "$(ratio "$cpu_pct" 0.2)"
printf "%-44s %8s %% of a core   (bare process waking 20/s, same run; ratio %s)\n" "  reference" "$ref_pct" "$(ratio "$cpu_pct" "$ref_pct")"
printf "%-44s %8s per second    bound 25       ratio %s\n" "idle program main-thread wake-ups" "$wakeups" "$(ratio "$wakeups" 25)"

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
    # cyclictest here. Its n-th tick comes at n x 1 ms + latency n.
    cyclic_ms=$(nice -n -1 cyclictest -t1 -i1000 -l10000 -q -v 2>/dev/null |
        awk -F: 'NF == 3 { lat = $3 + 0; if (have) print 1 + (lat - prev) / 1000; prev = lat; have = 1 }' |
        sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", v[int(NR / 2) + 1] }')
    printf "%-44s %8s ms        cyclictest %s ms   ratio %s\n" "clock tick median" "$tick" "$cyclic_ms" \
        "$(ratio "$tick" "$cyclic_ms")"
else
    printf "%-44s %8s ms        (cyclictest missing: install rt-tests for the ratio)\n" "clock tick median" "$tick"
fi
