#!/usr/bin/env bash
# Ray tracing on the GPU layer's device (lavapipe here): a 1920x1080 frame of
# 10,000 triangles traced (one ray a pixel) next to the same triangles
# rasterised into a 1920x1080 target in the same run: rays per second,
# raster frames per second and their ratio (a traced frame takes seconds on
# the CPU driver).
#
#   bench/ratios/raytrace.sh [build folder] [frames]
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-${ZEL_BUILD_DIR:-build/release}}"
program="$build/bench/raytrace_bench"
[[ -x "$program" ]] || { echo "missing $program: build the release preset first" >&2; exit 1; }
"$program" "${2:-1}"
