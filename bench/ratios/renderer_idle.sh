#!/usr/bin/env bash
# A stopped renderer without a device next to the same process without a
# renderer, measured in the same run: wake-ups a second and CPU share (the
# renderer's threads sleep on their events; its initialisation is retried
# from the idle pass every 2 s).
#
#   bench/ratios/renderer_idle.sh [build folder] [seconds per phase]
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-${ZEL_BUILD_DIR:-build/release}}"
program="$build/bench/renderer_idle_bench"
[[ -x "$program" ]] || { echo "missing $program: build the release preset first" >&2; exit 1; }
"$program" "${2:-10}"
