#!/usr/bin/env bash
# Project save and open against a baseline measured in the same run:
#   save of the 50,000-command project (200 tracks)  vs  Python json.dump of the same records
#   save of that project                             vs  a plain write with fsync of the same bytes
#   open of that project                             vs  Python json.load of that file
#   open of 200,000 commands                         vs  open of 50,000 commands
# Targets: save <= 1.0x json, save <= 1.2x plain write, open <= 1.0x, 200k/50k open <= 4.5x. Each figure is
# the best of five runs (the Python baseline takes the best of three itself); the save against the plain
# write is also shown for each of the five runs (each run's own best save and best plain write: a run saves
# five times, each save followed by the plain write of its bytes, so that both meet the same moments of a
# busy machine), and its worst has the same target: the save has to stay within it in every run, not only
# in the best one.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${ZEL_BUILD_DIR:-$PWD/build/release}"
bench="$build/bench/project_bench"
if [ ! -x "$bench" ]; then
  echo "project_bench not built: cmake --build $build --target project_bench" >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The best of five runs of each, so that a busy machine disturbs the ratios less.
runs=5
field() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p" <<<"$2" | sort -g | head -1; }

small=""
large=""
for _ in $(seq $runs); do
  small+="$(cd "$work" && "$bench" 200 50000 | grep '^result')"$'\n'
  large+="$(cd "$work" && "$bench" 200 200000 | grep '^result')"$'\n'
done
base="$(python3 bench/ratios/project_io_baseline.py 200 50000 "$work/records.json")"

save50="$(field save_s "$small")"
open50="$(field open_s "$small")"
open200="$(field open_s "$large")"
plain50="$(field plain_write_s "$small")"
jwrite="$(field json_write_s "$base")"
jread="$(field json_read_s "$base")"

python3 - "$save50" "$jwrite" "$open50" "$jread" "$open200" "$plain50" "$small" <<'PY'
import re, sys
save50, jwrite, open50, jread, open200, plain50 = map(float, sys.argv[1:7])
each = [float(re.search(r"save_s=([0-9.]+)", l).group(1)) / float(re.search(r"plain_write_s=([0-9.]+)", l).group(1))
        for l in sys.argv[7].splitlines() if l.startswith("result")]
rows = [
    ("project save 50k commands", save50, "python json write", jwrite, 1.0),
    ("project save 50k commands", save50, "write+fsync, same", plain50, 1.2),
    ("project open 50k commands", open50, "python json read", jread, 1.0),
    ("project open 200k commands", open200, "project open 50k", open50, 4.5),
]
for name, value, base_name, base, target in rows:
    ratio = value / base if base > 0 else float("inf")
    verdict = "ok" if ratio <= target else "OVER"
    print(f"{name:28s} {value:8.3f} s  / {base_name:18s} {base:8.3f} s  = {ratio:5.2f}x  (target <= {target}x) {verdict}")
worst = max(each)
print(f"{'project save 50k, each run':28s} " + " ".join(f"{r:.2f}x" for r in each) +
      f"  worst {worst:.2f}x  (target <= 1.2x) {'ok' if worst <= 1.2 else 'OVER'}")
PY
