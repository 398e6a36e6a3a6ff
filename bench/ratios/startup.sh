#!/usr/bin/env bash
# Start-up of the program until it logs "Creating forms...OK", against a bare
# Qt program that shows a window and creates a Vulkan instance and device on
# the same driver (bench/startup_baseline.cpp), measured in turns in the same
# run (target <= 1.5x). Each figure is the median of the runs, on a data root
# used before (its filter cache is read); bench/program_startup.py prints the
# details. The second line is the start-up without the splash
# (".SILENT_START"): the splash's making and first showing (its fade-in's 26
# steps of 10 ms run beside the start-up, on a timer and with its messages).
#
#   bench/ratios/startup.sh [runs]   (default 5; build folder: $ZEL_BUILD_DIR, else build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${ZEL_BUILD_DIR:-build/release}"
runs="${1:-5}"
program="$build/src/mirevo_zuzezuvo"
[[ -x "$program" ]] || { echo "missing $program: build the release preset first" >&2; exit 1; }
cmake --build "$build" --target startup_baseline >/dev/null
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
out="$(python3 bench/program_startup.py "$program" "$build/bench/startup_baseline" --runs "$runs" --silent)"
python3 - "$out" <<'PY'
import re, sys
out = sys.argv[1]
medians = [float(m) for m in re.findall(r"used data root: median\s+(\d+) ms", out)]
program, base, silent = medians[0], medians[1], medians[2]
for name, value in (("start-up to forms created", program), ("  the same without the splash", silent)):
    ratio = value / base if base > 0 else float("inf")
    verdict = "ok" if ratio <= 1.5 else "OVER"
    print(f"{name:31s} {value/1000:8.3f} s  / {'window+Vulkan':17s} {base/1000:8.3f} s  = {ratio:5.2f}x  (target <= 1.5x) {verdict}")
PY
