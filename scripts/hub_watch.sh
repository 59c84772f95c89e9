#!/usr/bin/env bash
# A hub's memory over a long run, outside CI: builds the benchmarks
# (optimised) and runs the hub benchmark (sixteen 1080p cameras relayed and
# recorded) for an hour, or the minutes given, printing the process's memory
# once a minute. Run it in the background; it takes as long as it watches.
#   scripts/hub_watch.sh [minutes] > watch.log 2>&1 &
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-60}
bash "$top/scripts/setup.sh"
build="$top/build/bench"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DORVENDALE_TESTS=OFF -DORVENDALE_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target bench_hub
ORVENDALE_HUB_WATCH_MINUTES=$minutes "$build/bench/bench_hub"
