#!/usr/bin/env bash
# Cold build on a small machine against the build as it was before the
# build-time work (one test program per test file, no unity batches): both
# trees are built from scratch with no compiler cache, each pinned to its own
# pair of cores, at the same time, so that both see the same machine. Prints
# wall and CPU seconds of each and the ratio current / baseline of the wall
# time. With ZEL_CB_ROUNDS=2 (or more) the pairs swap cores between rounds.
#
#   bash bench/cold_build_ratio.sh
# Environment:
#   ZEL_CB_BASELINE  baseline revision (default 8cf463d, the last commit
#                    before the build-time work)
#   ZEL_CB_CORES     cores of the current tree (default 0,1)
#   ZEL_CB_BASE_CORES cores of the baseline (default 2,3)
#   ZEL_CB_ROUNDS    rounds (default 1)
# Measures the committed tree plus uncommitted changes to tracked files.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
base_rev=${ZEL_CB_BASELINE:-8cf463d}
cores=${ZEL_CB_CORES:-0,1}
base_cores=${ZEL_CB_BASE_CORES:-2,3}
rounds=${ZEL_CB_ROUNDS:-1}
git -C "$repo" cat-file -e "$base_rev^{commit}" 2>/dev/null || {
    echo "baseline revision $base_rev is not in this clone (a shallow clone? git fetch --unshallow)" >&2
    exit 1
}
work=$(mktemp -d /tmp/zel-cold-build.XXXXXX)
trap 'rm -rf "$work"' EXIT
rev=$(git stash create)
rev=${rev:-HEAD}

# prepare <name> <revision>: a configured copy of the tree in $work/<name>.
prepare() {
    rm -rf "${work:?}/$1"
    mkdir -p "$work/$1"
    git -C "$repo" archive "$2" | tar -x -C "$work/$1"
    (cd "$work/$1" && cmake --preset release >"$work/$1-configure.log" 2>&1) || {
        echo "configuring $1 failed:" >&2
        tail -20 "$work/$1-configure.log" >&2
        exit 1
    }
}

# build <name> <cores>: a cold build pinned to <cores>, one job per core;
# writes "<wall> <cpu>" to $work/<name>.time.
build() {
    local jobs
    jobs=$(taskset -c "$2" nproc)
    CCACHE_DISABLE=1 taskset -c "$2" /usr/bin/time -f '%e %U %S' -o "$work/$1.raw" \
        cmake --build "$work/$1/build/release" -j"$jobs" >"$work/$1-build.log" 2>&1 || {
        echo "building $1 failed:" >&2
        tail -20 "$work/$1-build.log" >&2
        return 1
    }
    awk '{ print $1, $2 + $3 }' "$work/$1.raw" >"$work/$1.time"
}

echo "current: $(git -C "$repo" describe --always --dirty), baseline: $base_rev"
for ((round = 1; round <= rounds; round++)); do
    prepare current "$rev"
    prepare baseline "$base_rev"
    build current "$cores" &
    current_pid=$!
    build baseline "$base_cores" &
    baseline_pid=$!
    wait "$current_pid"
    wait "$baseline_pid"
    read -r cw cc <"$work/current.time"
    read -r bw bc <"$work/baseline.time"
    printf 'round %d: current %6.1f s wall %6.1f CPU-s (cores %s), baseline %6.1f s wall %6.1f CPU-s (cores %s), ratio %.2f\n' \
        "$round" "$cw" "$cc" "$cores" "$bw" "$bc" "$base_cores" "$(awk -v a="$cw" -v b="$bw" 'BEGIN { print a / b }')"
    tmp=$cores
    cores=$base_cores
    base_cores=$tmp
done
