#!/usr/bin/env bash
# Builds every fuzz target with clang's libFuzzer and runs each for a while.
#   scripts/fuzz.sh [seconds-per-target]   (default 60)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
seconds=${1:-60}
build="$top/build/fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DORVENDALE_LIBFUZZER=ON -DORVENDALE_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
find "$build/tests" -type f -executable -name 'fuzz_*' | while read -r target; do
  name=$(basename "$target"); corpus="${name#fuzz_}"
  seeds=$(find "$top/tests" -type d -path "*/corpus/$corpus" | head -n 1)
  work="$build/corpus/$corpus"; mkdir -p "$work"
  echo "== $name ($seconds s)"
  "$target" -max_total_time="$seconds" "$work" ${seeds:+"$seeds"}
done
