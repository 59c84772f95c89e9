#!/usr/bin/env bash
# settle_times.sh BUILD_DIR: dates now every file of the checkout (but its
# build/ and .git/ folders) and of BUILD_DIR whose time is ahead of this
# machine's clock. A checkout copied from another machine, or made before the
# clock was set back, can carry such times; Ninja then finds CMake's inputs
# newer than the build.ninja CMake has just written, and regenerates it
# without end ("still dirty after 100 tries").
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$1
mkdir -p "$build"
ahead() { find "$top" \( -path "$top/build" -o -path "$top/.git" \) -prune -o -newermt now "$@"; find "$build" -newermt now "$@"; }
count=$(ahead -print | wc -l)
if [ "$count" -gt 0 ]; then
  echo "settle_times: $count files were dated ahead of the clock; dated now" >&2
  ahead -print0 | xargs -0r touch -c
fi
