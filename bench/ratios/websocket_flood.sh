#!/usr/bin/env bash
# The running program's web server under a WebSocket ping flood on loopback,
# next to its idle figures of the same run: two peers without a password
# upgrade, shrink their receive buffer to 4 KB, send masked pings of 100
# bytes as fast as they can and never read, and connect again whenever the
# server ends a connection; a page-like client follows live channels.
# Printed (bench/ratios/network_flood.py's monitor): the main thread's
# longest stall, its share of a core, resident memory and descriptors
# (peaks), a normal GET of the start page every 25 ms (target: each
# answered within 50 ms, throughout), the log's growth per second; then the
# resident memory before the flood, at its peak and 3 s after it (target:
# under the idle figure + 100 MB throughout).
#
#   bench/ratios/websocket_flood.sh [build folder]   (default: $ZEL_BUILD_DIR, else build/release)
# Environment: IDLE_SECONDS (10), FLOOD_SECONDS (30).
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/ratios/flood_common.sh
# start_monitor runs the monitor of $peers.
peers="$PWD/bench/ratios/network_flood.py"
ws_peers="$PWD/bench/ratios/websocket_flood.py"

mkdir -p "$home/site" "$home/root/mirevo standard/Configuration" "$home/runtime"
chmod 700 "$home/runtime"
echo '<!DOCTYPE html><html><body>show</body></html>' >"$home/site/index.html"
cat >"$home/root/mirevo standard/Configuration/mirevo_zuzezuvo.INI" <<INI
[HTTP Server]
Enabled=1
Interface=127.0.0.1
Port=$web_port
Page=$home/site/index.html
INI

start_program "Creating forms...OK"
rss_before=$(python3 "$ws_peers" rss "$pid")
start_monitor
log_start=$(stat -c %s "$home/log")
sleep "$idle_seconds"
log_idle=$(stat -c %s "$home/log")
setsid python3 "$ws_peers" flood "$web_port" "$flood_seconds" >"$home/flood.txt" 2>&1 &
flooder=$!
pids+=("$flooder")
wait "$monitor"
log_flood=$(stat -c %s "$home/log")
wait "$flooder" || true
sleep 3
alive=yes
kill -0 "$pid" 2>/dev/null || alive=no
rss_after=$([[ $alive == yes ]] && python3 "$ws_peers" rss "$pid" || echo 0)

cat "$home/flood.txt"
python3 bench/ratios/network_flood.py figures "$home/figures.json" "$alive" "$log_start" "$log_idle" "$log_flood" \
    "$idle_seconds" "$flood_seconds"
python3 - "$home/figures.json" "$rss_before" "$rss_after" <<'PY'
import json, sys
f = json.load(open(sys.argv[1]))
before, after = float(sys.argv[2]), float(sys.argv[3])
idle = f["idle"].get("rss_mb", before)
peak = max(f["idle"].get("rss_mb", 0), f["flood"].get("rss_mb", 0), after)
ok = peak < idle + 100
print(f"{'resident memory before / peak / 3 s after':<34} {before:>6.0f} {peak:>6.0f} {after:>6.0f}  MB    "
      f"target < idle + 100 MB throughout: {'ok' if ok else 'OVER'}")
PY
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
