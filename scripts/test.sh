#!/usr/bin/env bash
# Sets up this machine, builds everything and runs all tests, as many at a
# time as the machine has cores.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/timing.sh
timed install bash scripts/install-deps.sh
timed format bash scripts/check-format.sh
bash scripts/build.sh release
timed tests ctest --preset release -j"$(nproc)"
