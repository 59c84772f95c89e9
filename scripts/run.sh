#!/usr/bin/env bash
# Builds the program (optimised) and starts it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
build="$top/build/release"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVENDALE_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target orvendale
exec "$build/orvendale" "$@"
