#!/usr/bin/env bash
# One bad file of each kind beside good media: a show with them and the same
# show without them, played in this run on one virtual X server; printed per
# show whether the program is alive (a handed-over pause is logged, SIGTERM
# ends it), the good video's frames a second and whether the good picture is
# shown, and the log's growth; then the video rate of the show with bad files
# against the one without (goal at least 0.80) and its log growth against the
# bound (the baseline's growth plus 64 kB a minute). See bad_files.py.
#
#   bench/ratios/bad_files.sh [build folder]   (default: $ZEL_BUILD_DIR, else build/release)
#
# MEASURE_SECONDS (default 20) and WARMUP_SECONDS (default 15) set the
# length of each show's measurement and the wait before it.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-${ZEL_BUILD_DIR:-build/release}}"
exec python3 bench/ratios/bad_files.py "$build"
