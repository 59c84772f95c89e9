#!/usr/bin/env bash
# Builds every fuzz target with clang's libFuzzer and runs each until its
# run count or its time is used up, then prints each target's runs, exec/s
# and coverage.
#   scripts/fuzz.sh [seconds-per-target] [runs-per-target] [name-filter]
#   scripts/fuzz.sh                  a minute each
#   scripts/fuzz.sh 0 10000000       ten million inputs each, however long
#   scripts/fuzz.sh 30 0 p2p         30 s of the targets whose name holds "p2p"
# ORVENDALE_FUZZ_PARALLEL=N runs N targets at a time (default 1).
# A time or a run count of 0 sets no bound of that kind.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
seconds=${1:-60}
runs=${2:-0}
filter=${3:-}
jobs=${ORVENDALE_JOBS:-$(nproc)}
build="$top/build/fuzz"
# -O1 runs 2-7 times as many inputs a second as -O0 and keeps the stacks
# readable.
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DORVENDALE_LIBFUZZER=ON -DORVENDALE_TESTS=ON >/dev/null
targets=$(cmake --build "$build" --target help | grep -o 'fuzz_[a-z0-9_]*' | sort -u | grep -- "$filter" || true)
[ -n "$targets" ] || { echo "no fuzz target matches '$filter'"; exit 1; }
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" --target $targets
# Allocation stacks and the quarantine would make the long runs die of
# "out-of-memory" at a live heap of a few dozen MB.
export ASAN_OPTIONS="malloc_context_size=0:quarantine_size_mb=0:thread_local_quarantine_size_kb=0"
# Inputs up to the largest legal gateway frame (4 MiB body and 7 bytes around it).
frame_targets=" fuzz_gateway_frame fuzz_link_frames "
results="$build/results"; rm -rf "$results"; mkdir -p "$results"
# One target's run; its figures line goes to $results/<name>.
run_target() {
  local name=$1 target corpus seeds work log args
  target=$(find "$build/tests" -type f -executable -name "$name" | head -n 1)
  corpus="${name#fuzz_}"
  seeds=$(find "$top/tests" -type d -path "*/corpus/$corpus" | head -n 1)
  work="$build/corpus/$corpus"; mkdir -p "$work"
  log="$build/$name.log"
  args=(-max_total_time="$seconds" -runs="$runs" -print_final_stats=1)
  [ "$runs" = 0 ] && args[1]=-runs=-1
  case "$frame_targets" in *" $name "*) args+=(-max_len=4194311) ;; esac
  echo "== $name (time ${seconds} s, runs ${runs}; 0: no bound)"
  local verdict=clean
  if ! "$target" "${args[@]}" "$work" ${seeds:+"$seeds"} >"$log" 2>&1; then
    verdict=FAILED
    tail -n 40 "$log"
  fi
  local done_runs per_second memory coverage
  done_runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  per_second=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  memory=$(grep -o 'stat::peak_rss_mb: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || echo "?")
  printf '%-28s %12s runs %8s exec/s %8s edges %6s MB %s\n' "$name" "$done_runs" "$per_second" "$coverage" \
         "$memory" "$verdict" >"$results/$name"
}
# Targets are single-threaded: ORVENDALE_FUZZ_PARALLEL of them run side by
# side, so a ten-million-run campaign fits in hours rather than a day.
parallel=${ORVENDALE_FUZZ_PARALLEL:-1}
for name in $targets; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run_target "$name" &
done
wait
echo "== summary"
cat "$results"/*
! grep -q 'FAILED$' "$results"/*
