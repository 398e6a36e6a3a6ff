#!/usr/bin/env bash
# Builds the release preset and prints every speed ratio of the program next
# to the baseline it was measured against in the same run.
#   bash bench/ratios.sh            all groups
#   bash bench/ratios.sh runtime    one group (bench/ratios/<group>.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh release >/dev/null
export ZEL_BUILD_DIR="$PWD/build/release"
if [ $# -gt 0 ]; then
  groups=("$@")
else
  groups=()
  for f in bench/ratios/*.sh; do groups+=("$(basename "$f" .sh)"); done
fi
for g in "${groups[@]}"; do
  echo "== $g"
  bash "bench/ratios/$g.sh"
done
