#!/usr/bin/env bash
# Configures and builds one preset (default: release).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/timing.sh
preset="${1:-release}"
timed configure cmake --preset "$preset" >/dev/null
timed build cmake --build --preset "$preset"
