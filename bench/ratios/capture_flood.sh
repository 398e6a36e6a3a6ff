#!/usr/bin/env bash
# The running program as instance-link server with its capture inputs on,
# and as link client of a hostile server, under one flood after the other on
# loopback, each next to the idle figures of the same run:
#   - motion-capture datagrams: 300-byte garbage as fast as the system takes it;
#   - the capture port: 500 connections from one address, held;
#   - a hostile link server that the program's client follows: a file in place
#     named 2000 folders deep, 400 KB messages the client quotes, floods of
#     status, position and ping messages, a 12 MB message without an end;
#   - twenty identified link clients flooding pings, complete-status and name
#     requests.
# Printed for each (bench/ratios/capture_flood.py run): the main thread's
# longest stall, its share of a core, resident memory before, at the peak and
# after some quiet seconds, descriptors, the log's growth and the longest
# normal GET of the web server's start page.
#
#   bench/ratios/capture_flood.sh [build folder]   (default: $ZEL_BUILD_DIR, else build/release)
# Environment: IDLE_SECONDS (10), FLOOD_SECONDS (10), SETTLE_SECONDS (3).
set -euo pipefail
cd "$(dirname "$0")/../.."
FLOOD_SECONDS="${FLOOD_SECONDS:-10}"
source bench/ratios/flood_common.sh
settle_seconds="${SETTLE_SECONDS:-3}"
peers="$PWD/bench/ratios/capture_flood.py"
read -r hostile_port capture_port udp_port < <(python3 "$peers" ports)
flag="$home/hostile"

mkdir -p "$home/site" "$home/root/mirevo standard/Configuration" "$home/runtime" "$home/root/Downloads"
chmod 700 "$home/runtime"
echo '<!DOCTYPE html><html><body>show</body></html>' >"$home/site/index.html"
cat >"$home/root/mirevo standard/Configuration/mirevo_zuzezuvo.INI" <<INI
[Global Settings]
Path_ClientProjects=$home/root/Downloads/
[HTTP Server]
Enabled=1
Interface=127.0.0.1
Port=$web_port
Page=$home/site/index.html
[ZEL_LAN_SERVER_Settings]
Enabled=1
ListenAddress=127.0.0.1
Port=$link_port
CaptureServerEnabled=1
CaptureServerPort=$capture_port
MotionCapturePort=$udp_port
[ZEL_LAN_CLIENT_Settings]
Host=127.0.0.1
Port=$hostile_port
Enabled=1
INI

total=$(awk -v a="$idle_seconds" -v b="$flood_seconds" -v s="$settle_seconds" 'BEGIN { print a + 4 * (b + s) + 120 }')
python3 "$peers" linkserver "$hostile_port" "$flag" "$total" >/dev/null 2>&1 &
pids+=($!)

start_program "Motion-capture socket bound to"
python3 "$peers" run "$pid" "$web_port" "$home/log" "$flag" "$capture_port" "$udp_port" "$link_port" \
    "$idle_seconds" "$flood_seconds" "$settle_seconds"
alive=yes
kill -0 "$pid" 2>/dev/null || alive=no
echo "program still running: $alive"
deepest=$(find "$home/root/Downloads" -type d 2>/dev/null | awk -F/ '{ print NF }' | sort -n | tail -1)
base=$(echo "$home/root/Downloads" | awk -F/ '{ print NF }')
echo "folders below the download folder, deepest: $(( ${deepest:-$base} - base ))"
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
