#!/usr/bin/env bash
# settle_times.sh DIR [SKIP]...: dates now every file under DIR (but the
# folders SKIP, relative to DIR) whose time is ahead of this machine's clock.
# A checkout copied from another machine, or made before the clock was set
# back, can carry such times; Ninja then finds CMake's inputs newer than the
# build.ninja CMake has just written, and regenerates it without end ("still
# dirty after 100 tries").
set -euo pipefail
dir=$1; shift
prune=()
for skip in "$@"; do prune+=(-path "$dir/$skip" -prune -o); done
ahead=$(find "$dir" "${prune[@]}" -newermt now -print | wc -l)
if [ "$ahead" -gt 0 ]; then
  echo "settle_times: $ahead files under $dir were dated ahead of the clock; dated now" >&2
  find "$dir" "${prune[@]}" -newermt now -print0 | xargs -0r touch -c
fi
