#!/usr/bin/env bash
# The running program under a flood of faulty and hostile peers on loopback,
# next to its idle figures of the same run:
#   - slow clients: request heads a byte a second, idle connections by the
#     thousand, readers of a large file at 4 KB/s, bodies of 1 GiB;
#   - a WebSocket peer that subscribes to every channel and never reads, one
#     far over the message rate, four password guessers;
#   - a hostile instance-link server that the program's link client connects
#     to (a stray byte, a message without its end, megabytes without an end tag).
# Printed: the main thread's longest stall (longest stretch on the processor
# without a break, sampled every 2 ms; a wait off the processor shows in the
# normal GET), its share of a core, its longest wait for a processor (time
# it was ready to run while others ran: the load of the machine, not the
# program's work), the resident memory and the descriptors in use (peaks),
# and a normal GET of the start page from 127.0.0.1 every 25 ms (target: each
# answered within 50 ms, throughout).
# The program and the flooders each run in a session of their own, as on
# separate machines: the scheduler then shares the processors between them
# as between programs rather than counting the flooders against the program.
#
#   bench/ratios/network_flood.sh [build folder]   (default: $ZEL_BUILD_DIR, else build/release)
# Environment: IDLE_SECONDS (10), FLOOD_SECONDS (30), BIG_FILE_MB (200),
# LINK_FLOOD_MB (16), PROGRAM_NOFILE (1024, the program's descriptor limit),
# FLOOD_ADDRESSES (8, loopback addresses the slow clients come from).
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/ratios/flood_common.sh
big_mb="${BIG_FILE_MB:-200}"
link_mb="${LINK_FLOOD_MB:-16}"
nofile="${PROGRAM_NOFILE:-1024}"
addresses="${FLOOD_ADDRESSES:-8}"
peers="$PWD/bench/ratios/network_flood.py"

# The site: a start page and a large file.
mkdir -p "$home/site" "$home/root/mirevo standard/Configuration" "$home/runtime" "$home/root/Downloads"
chmod 700 "$home/runtime"
echo '<!DOCTYPE html><html><body>show</body></html>' >"$home/site/index.html"
head -c "$((big_mb * 1024 * 1024))" /dev/zero >"$home/site/large.mp4"
hash="$(python3 "$peers" hash "the real one")"
cat >"$home/root/mirevo standard/Configuration/mirevo_zuzezuvo.INI" <<INI
[Global Settings]
Path_ClientProjects=$home/root/Downloads/
[HTTP Server]
Enabled=1
Interface=127.0.0.1
Port=$web_port
Page=$home/site/index.html
PasswordHash=$hash
[ZEL_LAN_CLIENT_Settings]
Host=127.0.0.1
Port=$link_port
Enabled=1
INI

total=$(awk -v a="$idle_seconds" -v b="$flood_seconds" 'BEGIN { print a + b + 120 }')
python3 "$peers" linkserver "$link_port" "$home/go" "$total" "$link_mb" &
pids+=($!)

start_program "Creating forms...OK" "$nofile"
start_monitor
sleep "$idle_seconds"
touch "$home/go"
setsid python3 "$peers" flood "$web_port" "$flood_seconds" large.mp4 "$addresses" >"$home/flood.txt" 2>&1 &
flooder=$!
pids+=("$flooder")
wait "$monitor"
wait "$flooder" || true
alive=yes
kill -0 "$pid" 2>/dev/null || alive=no

cat "$home/flood.txt"
python3 bench/ratios/network_flood.py figures "$home/figures.json" "$alive"
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
