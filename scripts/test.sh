#!/usr/bin/env bash
# Builds the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test through CTest (extra arguments go to that ctest), then
# runs every test program once more in a plain optimised build, then the
# threaded test programs under ThreadSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# Wall time of each stage, printed at the end: CI's budget is 90 minutes on
# a machine that may have only two cores.
stages=()
stage_start=$SECONDS
stage_done() {
  stages+=("$(printf '%-28s %4d s' "$1" $((SECONDS - stage_start)))")
  stage_start=$SECONDS
}
bash "$top/scripts/setup.sh"
ccache -z >/dev/null 2>&1 || true
stage_done "set-up"
# ORVENDALE_JOBS bounds build and test parallelism on a shared machine.
jobs=${ORVENDALE_JOBS:-$(nproc)}
# One test more than there are jobs: many tests spend much of their time
# waiting on timers, sockets and child programs (one keeps a stream for three
# minutes), and the extra one takes the processor time they leave.
test_jobs=$((jobs + 1))
# Paths under the source tree enter ccache's hashes relative to it, and the
# build folder's name not at all, so a fresh clone in another folder reuses
# what the last build on this machine compiled.
export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
# build_tree DIR TARGET... -- CMAKE-OPTION...: configures and builds with
# sources compiled in groups (far faster from nothing); when a grouped unit
# does not compile (two files of a folder define the same file-local name),
# says which and builds the tree again with each file on its own.
build_tree() {
  local dir=$1; shift
  local targets=()
  while [ "$1" != "--" ]; do targets+=(--target "$1"); shift; done
  shift
  bash "$top/scripts/settle_times.sh" "$dir"
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVENDALE_TESTS=ON \
        -DORVENDALE_UNITY=ON "$@" >/dev/null
  if cmake --build "$dir" -j "$jobs" "${targets[@]}" >"$dir/grouped-build.log" 2>&1; then
    return 0
  fi
  echo "== The grouped build failed; each file is built on its own. Add the clashing file to cmake/OrvendaleUnity.cmake:"
  grep -E 'error:' "$dir/grouped-build.log" | head -n 20 || true
  cmake -S "$top" -B "$dir" -DORVENDALE_UNITY=OFF >/dev/null
  cmake --build "$dir" -j "$jobs" "${targets[@]}"
}

build="$top/build/test"
mkdir -p "$build"
build_tree "$build" all -- -DORVENDALE_SANITIZE=ON
stage_done "build (ASan+UBSan)"

# Two more trees build while the ASan tests run, one after the other, at
# the lowest priority: many tests spend their time waiting on sockets,
# timers and child programs, and the builds take only the processor time
# they leave.
#
# The plain build (no sanitizer, optimised, as the program ships) runs every
# test program once more: there freed memory is reused at once and a
# library's own writes land where they land, which the sanitizers' runtimes
# hide. It builds first: its tests wait on the network and the clock far
# more than they compute, and the ThreadSanitizer tree's build takes that
# time while they run.
#
# The threaded test programs run again under ThreadSanitizer, from a tree of
# their own (TSan cannot be combined with ASan), last: those tests keep the
# processors busy to the end.
tsan_build="$top/build/tsan"
tsan_log="$tsan_build/ctest-tsan.log"
plain_build="$top/build/plain"
plain_log="$plain_build/ctest-plain.log"
mkdir -p "$tsan_build" "$plain_build"
(
  renice -n 19 "$BASHPID" >/dev/null
  build_tree "$plain_build" all -- -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVENDALE_TEST_LINK=ON
) >"$plain_build/build.log" 2>&1 &
plain_builder=$!
(
  renice -n 19 "$BASHPID" >/dev/null
  # One builder at a time: the plain tree is wanted first.
  wait_for() { while kill -0 "$1" 2>/dev/null; do sleep 2; done; }
  wait_for "$plain_builder"
  build_tree "$tsan_build" test_core test_platform test_devicehost test_net test_account test_player \
             -- -DORVENDALE_TSAN=ON
) >"$tsan_build/build.log" 2>&1 &
tsan_builder=$!
trap 'kill "$tsan_builder" "$plain_builder" 2>/dev/null || true' EXIT
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Tests draw off-screen and play sound into nothing.
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
cd "$build"
set +e
# A test that fails is run once more before it fails the run, so one run
# cut short by a starved machine (CI may have two busy cores) does not sink
# the whole run; a broken test fails both times. Every test that needed its
# second run is named in the summary: a flaky test is a fault to mend.
retry=(--repeat until-pass:2)
ctest --output-on-failure -j "$test_jobs" --timeout 600 "${retry[@]}" "$@" 2>&1 | tee "$build/ctest.log"
asan=${PIPESTATUS[0]}
set -e
stage_done "tests (ASan+UBSan)"

# What the plain build still needs once the ASan tests are done, then its
# tests. Their output, and the TSan stage's, is shown only on failure, so
# the summary of the full run stays the last thing printed.
set +e
wait "$plain_builder"
plain=$?
stage_done "build (plain), remainder"
if [ "$plain" -eq 0 ]; then
  ctest --test-dir "$plain_build" --output-on-failure -j "$test_jobs" --timeout 600 "${retry[@]}" -E 'NOT_BUILT' >"$plain_log" 2>&1
  plain=$?
else
  cat "$plain_build/build.log" >"$plain_log"
fi
set -e
stage_done "tests (plain)"

# The TSan build's remainder, then its tests.
set +e
wait "$tsan_builder"
tsan=$?
stage_done "build (TSan), remainder"
if [ "$tsan" -eq 0 ]; then
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    ctest --test-dir "$tsan_build" --output-on-failure -j "$test_jobs" --timeout 600 "${retry[@]}" \
          -E 'NOT_BUILT|^fuzz_' >"$tsan_log" 2>&1
  tsan=$?
else
  cat "$tsan_build/build.log" >"$tsan_log"
fi
set -e
stage_done "tests (TSan)"

if [ "$tsan" -ne 0 ]; then
  echo "== ThreadSanitizer run failed (full log: $tsan_log)"
  grep -E -A40 'WARNING: ThreadSanitizer|\*\*\*Failed|error:' "$tsan_log" | head -n 200 || true
else
  echo "== ThreadSanitizer: $(grep -E 'tests passed' "$tsan_log" || echo 'no summary')"
fi
if [ "$plain" -ne 0 ]; then
  echo "== Plain optimised run failed (full log: $plain_log)"
  grep -E -B5 -A40 '\*\*\*Failed|\*\*\*Exception|error:' "$plain_log" | head -n 200 || true
else
  echo "== Plain optimised build: $(grep -E 'tests passed' "$plain_log" || echo 'no summary')"
fi
# Tests that failed once and then passed, per stage.
for log in "$build/ctest.log" "$tsan_log" "$plain_log"; do
  [ -f "$log" ] || continue
  flaky=$(grep -oE 'Test +#[0-9]+: [^ ]+ \.+\*\*\*(Failed|Exception|Timeout)' "$log" \
          | sed -E 's/Test +#[0-9]+: ([^ ]+).*/\1/' | sort -u | while read -r name; do
              grep -E 'Test +#[0-9]+: .* Passed' "$log" | grep -qF -- ": $name " && echo "$name"; done || true)
  [ -z "$flaky" ] || echo "== Passed only on a second run ($(basename "$log")): $(echo $flaky)"
done
echo "== Stage times (ccache: $(ccache -s 2>/dev/null | grep -m1 -E 'Hits|cache hit \(rate\)' | tr -s ' ' || echo 'not in use'))"
for line in "${stages[@]}"; do echo "   $line"; done
echo "   $(printf '%-28s %4d s' total "$SECONDS")"
# The summary of the full run, last.
sed -n '/tests passed, /,$p' "$build/ctest.log"
if [ "$tsan" -ne 0 ]; then
  sed -n '/tests passed, /,$p' "$tsan_log"
fi
if [ "$plain" -ne 0 ]; then
  sed -n '/tests passed, /,$p' "$plain_log"
fi
if [ "$tsan" -ne 0 ] || [ "$plain" -ne 0 ]; then exit 1; fi
exit "$asan"
