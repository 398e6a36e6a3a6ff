# Sourced by the other scripts. `timed <label> <command...>` runs the command,
# prints how long it took and, when ZEL_TIMES names a file, appends
# "<label>\t<seconds>" to it (.ci/run prints those as a summary).
timed() {
    local label=$1
    shift
    local start rc=0
    start=$(date +%s.%N)
    "$@" || rc=$?
    local secs
    secs=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
    echo "[time] $label: $secs s" >&2
    if [ -n "${ZEL_TIMES:-}" ]; then printf '%s\t%s\n' "$label" "$secs" >>"$ZEL_TIMES"; fi
    return $rc
}
