#!/usr/bin/env bash
# Build time on a small machine: a cold build (empty compiler cache) plus the
# tests, then a second run in a fresh clone in another folder that starts
# from the cache the first one filled (as CI does after a local build). Both
# run pinned to a few cores and are measured twice: with the build set-up of
# this tree and with a baseline set-up, in the same run and the same
# conditions. Prints wall time and CPU time (user + sys) of every step.
#
#   bash bench/build_time.sh
# Environment:
#   ZEL_BT_CORES     cores to pin to (default 0,1); jobs = number of cores
#   ZEL_BT_FLAGS     extra cmake -D flags for this tree's set-up
#   ZEL_BT_BASELINE  cmake -D flags of the baseline (default: optimised test
#                    code, unity batches of 8); "none" skips the baseline
#   ZEL_BT_TESTS     0 skips the tests
#   ZEL_BT_DIR       work folder (default: a new one below /tmp, removed after)
# Measures the committed tree plus uncommitted changes to tracked files.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
cores=${ZEL_BT_CORES:-0,1}
jobs=$(taskset -c "$cores" nproc)
flags=${ZEL_BT_FLAGS:-}
baseline=${ZEL_BT_BASELINE:--DZEL_OPTIMIZE_TEST_CODE=ON -DZEL_UNITY_BATCH_SIZE=8}
run_tests=${ZEL_BT_TESTS:-1}
if [ -n "${ZEL_BT_DIR:-}" ]; then
    work=$ZEL_BT_DIR
    mkdir -p "$work"
else
    work=$(mktemp -d /tmp/zel-build-time.XXXXXX)
    trap 'rm -rf "$work"' EXIT
fi
rev=$(git stash create)
rev=${rev:-HEAD}

# A copy of the tree in <folder>.
checkout() {
    rm -rf "$1"
    mkdir -p "$1"
    git -C "$repo" archive "$rev" | tar -x -C "$1"
}

# measure <label> <command...>: runs it pinned, prints wall and CPU seconds.
# A failed build ends the run; failed tests are listed and the run goes on
# (their time is what the run cost), the script then ends with status 1.
tests_failed=0
measure() {
    local label=$1
    shift
    local out
    out=$(mktemp)
    if ! taskset -c "$cores" /usr/bin/time -f '%e %U %S' -o "$out" "$@" >"$work/$label.log" 2>&1; then
        if [[ $label != *-tests ]]; then
            echo "$label failed; see $work/$label.log (kept)" >&2
            tail -20 "$work/$label.log" >&2
            trap - EXIT
            exit 1
        fi
        tests_failed=1
        cp "$work/$label.log" "/tmp/zel-build-time-$label.log"
        echo "  $label: tests failed (log in /tmp/zel-build-time-$label.log):"
        sed -n '/^The following tests FAILED:/,/^Errors while running/p' "$work/$label.log" | sed -n 's/^\t/    /p'
    fi
    read -r wall user sys < <(tail -1 "$out")
    rm -f "$out"
    printf '  %-28s %7.1f s wall %8.1f s CPU\n' "$label" "$wall" "$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')"
    echo "$wall" >"$work/$label.wall"
}

# One set-up: cold build and tests in one clone, then build and tests in a
# fresh clone in another folder with the cache the first filled.
setup() {
    local name=$1
    shift
    local cache="$work/ccache-$name"
    rm -rf "$cache"
    mkdir -p "$cache"
    export CCACHE_DIR="$cache"
    echo "== $name ($*)"
    local first="$work/$name-first" second="$work/$name-second-clone"
    checkout "$first"
    (cd "$first" && cmake --preset release "$@" >"$work/$name-configure.log")
    measure "$name-cold-build" cmake --build "$first/build/release" -j"$jobs"
    if [ "$run_tests" != 0 ]; then
        measure "$name-cold-tests" ctest --test-dir "$first/build/release" -j"$((2 * jobs))" --output-on-failure
    fi
    checkout "$second"
    (cd "$second" && cmake --preset release "$@" >"$work/$name-configure2.log")
    ccache -z >/dev/null
    measure "$name-warm-build" cmake --build "$second/build/release" -j"$jobs"
    printf '  %-28s %s\n' "$name-warm-cache-hits" "$(ccache --print-stats | awk -F'\t' '
        $1 == "direct_cache_hit" { d = $2 } $1 == "preprocessed_cache_hit" { p = $2 }
        $1 == "cache_miss" { m = $2 }
        END { printf "%d direct + %d preprocessed of %d", d, p, d + p + m }')"
    if [ "$run_tests" != 0 ]; then
        measure "$name-warm-tests" ctest --test-dir "$second/build/release" -j"$((2 * jobs))" --output-on-failure
    fi
    rm -rf "$first" "$second"
}

echo "cores $cores ($jobs jobs), $(clang++ --version | head -1), load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc --all) cores"
# shellcheck disable=SC2086
setup current $flags
if [ "$baseline" != none ]; then
    # shellcheck disable=SC2086
    setup baseline $baseline
fi

echo "== totals (build + tests, minutes)"
for name in current baseline; do
    [ -f "$work/$name-cold-build.wall" ] || continue
    for phase in cold warm; do
        total=0
        for step in build tests; do
            f="$work/$name-$phase-$step.wall"
            [ -f "$f" ] && total=$(awk -v a="$total" -v b="$(cat "$f")" 'BEGIN { print a + b }')
        done
        printf '  %-28s %7.2f (build %.2f)\n' "$name-$phase" "$(awk -v t="$total" 'BEGIN { print t / 60 }')" \
            "$(awk -v t="$(cat "$work/$name-$phase-build.wall")" 'BEGIN { print t / 60 }')"
    done
done
if [ -f "$work/baseline-cold-build.wall" ]; then
    printf '  cold build, current / baseline: %.2f\n' \
        "$(awk -v a="$(cat "$work/current-cold-build.wall")" -v b="$(cat "$work/baseline-cold-build.wall")" 'BEGIN { print a / b }')"
fi
echo "load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$tests_failed"
