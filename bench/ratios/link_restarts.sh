#!/usr/bin/env bash
# Two programs on one machine, one the instance-link server of the other:
# the server is ended (".SHUTDOWN_PROGRAM" while its show plays) and started
# again ten times in a row, and the client has to follow each time (it
# notices the new session, closes the old tabs, fetches and opens the
# server's project, and at the end follows the server's play position).
# Printed: how long the client took to follow in each session, and whether
# it followed every time without ending.
#
#   bench/ratios/link_restarts.sh [build folder]   (default: $ZEL_BUILD_DIR, else build/release)
# Environment: RESTARTS (10).
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-${ZEL_BUILD_DIR:-build/release}}"
restarts="${RESTARTS:-10}"
tests="$build/tests/test_app"
[[ -x "$tests" ]] || { echo "missing $tests: build the release preset first" >&2; exit 1; }

out="$(mktemp)"
trap 'rm -f "$out"' EXIT
status=0
ZEL_LINK_RESTARTS="$restarts" QT_QPA_PLATFORM=offscreen \
    "$tests" --gtest_filter='NETServerProgram.TheClientFollowsItsServerThroughRestarts' >"$out" 2>&1 || status=$?
grep -E '^session [0-9]+:' "$out" || true
followed=$(grep -cE '^session [0-9]+:' "$out" || true)
if [[ $status -eq 0 ]]; then
    echo "restarts in a row: $restarts, client followed every session ($followed of $((restarts + 1))): PASS"
else
    echo "restarts in a row: $restarts, client followed $followed of $((restarts + 1)) sessions: FAIL"
    grep -E 'Failure|Expected|Which is|session [0-9]+$' "$out" | head -20
fi
exit "$status"
