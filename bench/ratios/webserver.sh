#!/usr/bin/env bash
# The web server against nginx, measured in the same run:
#   requests per second for the start page  vs  nginx serving the same file (target >= 1.0x),
#   the two in turn for three rounds, the best round of each; and the CPU time
#   each server spent per request over its rounds
#   time for a state change to reach 100 WebSocket clients, ten from each of ten
#   loopback addresses (median and p95; target p95 < 10 ms)
# nginx is installed with apt-get when it is missing and runs on a free
# loopback port with a configuration of its own; it is stopped afterwards.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${ZEL_BUILD_DIR:-$PWD/build/release}"
bench="$build/bench/webserver_bench"
if [ ! -x "$bench" ]; then
  echo "webserver_bench not built: cmake --build $build --target webserver_bench" >&2
  exit 1
fi
if ! command -v nginx >/dev/null && [ ! -x /usr/sbin/nginx ]; then
  if [ "$(id -u)" = 0 ]; then apt-get install -y --no-install-recommends nginx-light >/dev/null || apt-get install -y --no-install-recommends nginx >/dev/null
  else sudo apt-get install -y --no-install-recommends nginx-light >/dev/null; fi
fi
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
work="$(mktemp -d)"
nginx_pid=""
cleanup() {
  if [ -n "$nginx_pid" ] && kill -0 "$nginx_pid" 2>/dev/null; then kill "$nginx_pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A start page of about 8 KB, like a small control page with its script inline.
python3 - "$work/site/index.html" <<'PY'
import os, sys
os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)
body = "".join(f"<button onclick=\"send('.GOTO_NUMBER={i}')\">Cue {i}</button>\n" for i in range(150))
open(sys.argv[1], "w").write(f"<!DOCTYPE html><html><head><title>Show</title></head><body>\n{body}</body></html>\n")
PY
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
mkdir -p "$work/tmp"
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 256; }
http {
  access_log off;
  client_body_temp_path $work/tmp; proxy_temp_path $work/tmp; fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp; scgi_temp_path $work/tmp;
  server { listen 127.0.0.1:$port; root $work/site; index index.html; }
}
CONF
"$nginx_bin" -c "$work/nginx.conf" -p "$work" &
nginx_pid=$!
sleep 0.5

# The CPU time each server spends per request (the bench's main thread
# serves in its rounds and sleeps in nginx's): a figure that a load that
# other programs put on the machine changes far less than requests per second.
ticks() { awk '{print $14+$15}' "$1" 2>/dev/null || echo 0; }
worker="$(pgrep -P "$nginx_pid" | head -1 || true)"
nginx_ticks0="$(ticks "/proc/${worker:-none}/stat")"
ZEL_NGINX_PORT=$port "$bench" page "$work/site/index.html" 6 8 >"$work/page.txt" &
bench_pid=$!
ours_ticks=0
while kill -0 "$bench_pid" 2>/dev/null; do
  # The times only grow; an ended thread reads as none.
  t="$(ticks "/proc/$bench_pid/task/$bench_pid/stat")"
  if [ -n "$t" ] && [ "$t" -gt "$ours_ticks" ]; then ours_ticks=$t; fi
  sleep 0.05
done
wait "$bench_pid"
nginx_ticks=$(($(ticks "/proc/${worker:-none}/stat") - nginx_ticks0))
page="$(grep '^result' "$work/page.txt")"
state="$(QT_QPA_PLATFORM=offscreen "$bench" state 100 200 | grep '^result')"
echo "$page"
echo "$state"
python3 - "$page" "$state" "$work/page.txt" "$ours_ticks" "$nginx_ticks" "$(getconf CLK_TCK)" <<'PY'
import re, sys
page, state = sys.argv[1], sys.argv[2]
f = lambda k, s: float(re.search(rf"\b{k}=([0-9.]+)", s).group(1))
rps, nginx = f("page_rps", page), f("nginx_rps", page)
ratio = rps / nginx if nginx else 0.0
print(f"start page requests/s   {rps:10.0f}  / nginx (1 worker) {nginx:10.0f}  = {ratio:5.2f}x  (target >= 1.0x) {'ok' if ratio >= 1.0 else 'UNDER'}")
# Each round lasts a third of the 6 s.
rounds = re.findall(r"page_rps=(\d+) nginx_rps=(\d+)", open(sys.argv[3]).read())[:3]
ours_n, nginx_n = (sum(int(r[i]) for r in rounds) * 2 for i in (0, 1))
ours_us, nginx_us = (int(t) * 1e6 / int(sys.argv[6]) / n if n else 0.0
                     for t, n in ((sys.argv[4], ours_n), (sys.argv[5], nginx_n)))
print(f"CPU time per request    {ours_us:8.2f} us / nginx (1 worker) {nginx_us:8.2f} us = "
      f"{nginx_us / ours_us if ours_us and nginx_us else 0:5.2f}x  (nginx's time over ours)")
med, p95 = f("median_ms", state), f("p95_ms", state)
print(f"state change to 100 clients  median {med:.2f} ms  p95 {p95:.2f} ms  (target p95 < 10 ms) {'ok' if p95 < 10 else 'OVER'}")
PY
