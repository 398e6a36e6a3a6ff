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
