# The set-up both flood benches share, sourced by them from the tree's top:
# the build folder ($1, else $ZEL_BUILD_DIR, else build/release), the idle
# and flood lengths, a data folder removed at the end (unless KEEP_HOME is
# set) together with every process listed in pids, and free loopback ports
# for the link and the web server.
build="${1:-${ZEL_BUILD_DIR:-build/release}}"
idle_seconds="${IDLE_SECONDS:-10}"
flood_seconds="${FLOOD_SECONDS:-30}"
program="$build/src/mirevo_zuzezuvo"
[[ -x "$program" ]] || { echo "missing $program: build the release preset first" >&2; exit 1; }

home="$(mktemp -d)"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [[ -n "${KEEP_HOME:-}" ]] || rm -rf "$home"
}
trap cleanup EXIT

free_port() { python3 bench/ratios/network_flood.py port; }
link_port="$(python3 bench/ratios/network_flood.py portpair)"
web_port="$(free_port)"

# Starts the program on the data folder, as a session of its own with at
# most $2 descriptors (default 1024), and waits until it logged $1, its web
# server answers on $web_port and the start-up settled; sets pid.
start_program() {
    local ready="$1" nofile="${2:-1024}"
    (
        ulimit -n "$nofile"
        exec setsid env MIREVO_DATA_ROOT="$home/root" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/config" \
            XDG_DATA_HOME="$home/data" QT_QPA_PLATFORM=offscreen "$program" 2>"$home/log"
    ) &
    pid=$!
    pids+=("$pid")
    echo "program pid $pid, data in $home" >&2
    for _ in $(seq 300); do
        grep -q "$ready" "$home/log" 2>/dev/null && break
        sleep 0.1
    done
    # The web server starts on the first idle passes.
    for _ in $(seq 100); do
        python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $web_port), 0.2)" 2>/dev/null && break
        sleep 0.1
    done
    sleep 5  # the start-up settles, the peers connect
}

# Starts the monitor ($peers monitor) on the program and waits until it
# measures; sets monitor. It runs ahead of other processes on a busy
# machine, so that its own wait for the processor does not count as the
# program's (as root only).
start_monitor() {
    local nice_probe=()
    if [[ $(id -u) == 0 ]]; then nice_probe=(nice -n -10); fi
    "${nice_probe[@]}" python3 "$peers" monitor "$pid" "$web_port" "$idle_seconds" "$flood_seconds" \
        "$home/figures.json" &
    monitor=$!
    pids+=("$monitor")
    for _ in $(seq 100); do [[ -e "$home/figures.json.started" ]] && break; sleep 0.05; done
}
