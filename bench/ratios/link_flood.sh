#!/usr/bin/env bash
# The running program as instance-link server, with a network I/O adapter
# and a PJLink projector, under hostile and faulty peers on loopback, next
# to its idle figures of the same run:
#   - link server (with a link password): two peers sending 800 kB pings
#     that never read, a peer flooding messages before identifying, a thousand
#     connections from one address, a guesser of the link password (a
#     connection per guess), a stray byte;
#   - an adapter that floods lines (".START", ".SHUTDOWN_PROGRAM", garbage);
#   - a projector that floods answers and garbage.
# Printed (bench/ratios/network_flood.py's monitor): the main thread's
# longest stall, its share of a core, resident memory and descriptors
# (peaks), a normal GET of the web server's start page every 25 ms (target:
# each answered within 50 ms, throughout), and the log's growth per second.
#
#   bench/ratios/link_flood.sh [build folder]   (default: $ZEL_BUILD_DIR, else build/release)
# Environment: IDLE_SECONDS (10), FLOOD_SECONDS (30).
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/ratios/flood_common.sh
peers="$PWD/bench/ratios/link_flood.py"
adapter_port="$(free_port)"
pjlink_port="$(free_port)"

mkdir -p "$home/site" "$home/root/mirevo standard/Configuration" "$home/runtime"
chmod 700 "$home/runtime"
echo '<!DOCTYPE html><html><body>show</body></html>' >"$home/site/index.html"
cat >"$home/root/mirevo standard/Configuration/mirevo_zuzezuvo.INI" <<INI
[HTTP Server]
Enabled=1
Interface=127.0.0.1
Port=$web_port
Page=$home/site/index.html
[ZEL_LAN_SERVER_Settings]
Enabled=1
ListenAddress=127.0.0.1
Port=$link_port
LinkPassword=the show's own link password
[ZEL_LAN_Adapter_Settings]
AdapterCount=1
[ZEL_LAN_Adapter_Settings0]
AdapterHostIP=127.0.0.1
AdapterPort=$adapter_port
Active=1
[Frame_ZEL_PJLinkClient_Settings]
Host=127.0.0.1
Port=$pjlink_port
Enabled=1
INI

total=$(awk -v a="$idle_seconds" -v b="$flood_seconds" 'BEGIN { print a + b + 60 }')
python3 "$peers" devices "$adapter_port" "$pjlink_port" "$home/go" "$total" >/dev/null 2>&1 &
pids+=($!)

start_program "Server listening on 127.0.0.1"
start_monitor
log_start=$(stat -c %s "$home/log")
sleep "$idle_seconds"
log_idle=$(stat -c %s "$home/log")
touch "$home/go"
setsid python3 "$peers" attack "$link_port" "$flood_seconds" >"$home/attack.txt" 2>&1 &
attacker=$!
pids+=("$attacker")
wait "$monitor"
log_flood=$(stat -c %s "$home/log")
wait "$attacker" || true
alive=yes
kill -0 "$pid" 2>/dev/null || alive=no

cat "$home/attack.txt"
python3 bench/ratios/network_flood.py figures "$home/figures.json" "$alive" "$log_start" "$log_idle" "$log_flood" \
    "$idle_seconds" "$flood_seconds"
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
