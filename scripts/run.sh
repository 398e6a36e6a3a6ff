#!/usr/bin/env bash
# Sets up this machine, builds the program and starts it. Without a display
# the program runs under a virtual X server, so it starts everywhere.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh release
exe=build/release/src/mirevo_zuzezuvo
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$exe" "$@"
fi
exec "$exe" "$@"
