#!/usr/bin/env bash
# Builds the audio, media, network and project tests with ThreadSanitizer (preset
# "tsan", only the targets those tests need) and runs them, two at a time per
# core. Any race ends its test with a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/timing.sh
timed tsan-configure cmake --preset tsan >/dev/null
timed tsan-build cmake --build --preset tsan-threads
timed tsan-tests ctest --preset tsan-threads -j"$((2 * $(nproc)))"
