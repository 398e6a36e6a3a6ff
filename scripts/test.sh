#!/usr/bin/env bash
# Sets up this machine, builds everything and runs all tests, two at a time
# per core: most tests spend half their time waiting (on timers, sockets,
# other processes), so one per core leaves the cores half idle.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/timing.sh
timed install bash scripts/install-deps.sh
timed format bash scripts/check-format.sh
bash scripts/build.sh release
timed tests ctest --preset release -j"$((2 * $(nproc)))"
