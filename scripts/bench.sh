#!/usr/bin/env bash
# Builds the benchmarks (optimised) and runs every one of them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
build="$top/build/bench"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DORVENDALE_TESTS=OFF -DORVENDALE_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
status=0
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@" || status=1
done
exit $status
