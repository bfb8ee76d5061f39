#!/usr/bin/env bash
# Runs every test, the quickest first, and exits non-zero when one fails.
#
# 1. native, in the foreground: the build; the unit tests (the core's and
#    the tools' programs, meterctl's outputs); the dial page's modules under
#    node and its linter. A failure here ends the run.
# 2. three lanes side by side, each logged to build/test-logs/LANE.log
#    (shown when it fails; screenshots of the page in build/browser/):
#    - browser: the page in headless Chromium, a ctest test per file;
#    - windows: the win32 and win64 builds side by side, then their checks
#      (the shipping files, the exact 32-bit DLL in an emulated Windows
#      process; the 64-bit DLL and meterctl.exe under wine64), then dist/
#      from those builds (make-dist.sh);
#    - sanitizers: the reload test under ThreadSanitizer (the tsan preset
#      builds only its program), the native tests under AddressSanitizer
#      and UndefinedBehaviorSanitizer, then the fuzzers, each run for
#      FUZZ_SECONDS (30) side by side; at a lower priority, so that the
#      cores go to the other lanes first. A lane's tests run while it builds
#      its next preset; the wine tests and the sanitizer steps share no wine
#      prefix.
# Each step's time is printed as it ends. Nothing waits against a clock that
# assumes an idle machine: the only limits are guards against a hang.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh

jobs=$(nproc)
logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
start=$(date +%s)
exec 3>&1  # the terminal, for the lanes' step times

# step LANE NAME COMMAND...: runs the command, says its time; fails with it.
step() {
  local lane=$1 name=$2 began status=0
  shift 2
  began=$(date +%s)
  echo "--- $name"
  "$@" || status=$?
  local now
  now=$(date +%s)
  printf '%-10s %-28s %s in %4d s (at %4d s)\n' "$lane" "$name" "$([ "$status" -eq 0 ] && echo passed || echo FAILED)" \
    $((now - began)) $((now - start)) >&3
  return "$status"
}
build() { cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs"; }
check() { ctest --preset "$@" -j "$jobs"; }

step native build build native >"$logs/native.log" 2>&1 || { cat "$logs/native.log"; exit 1; }
step native "unit tests" check native -L unit
step native "page: node, lint" check native -L page

# A lane's steps one after the other; the tests of a build run beside the
# next build. A lane fails when any of its steps does.
lane_browser() {
  step browser "browser tests" ctest --preset native -L browser -j 4
}
lane_windows() {
  local status=0 win32 win64 tests=""
  step windows "build win32" build win32 &
  win32=$!
  step windows "build win64" build win64 &
  win64=$!
  wait "$win32" || status=1
  if [ "$status" -eq 0 ]; then
    step windows "win32 checks" check win32 &
    tests=$!
  fi
  wait "$win64" || status=1
  # meterctl.exe's test under wine takes the 32-bit DLL too.
  if [ "$status" -eq 0 ]; then step windows "win64 checks, wine" check win64 || status=1; fi
  if [ -n "$tests" ]; then wait "$tests" || status=1; fi
  if [ "$status" -eq 0 ]; then step windows "dist (make-dist.sh)" scripts/make-dist.sh || status=1; fi
  return "$status"
}
lane_sanitizers() {
  local status=0 pids=()
  step sanitizers "build tsan (its test)" build tsan || return 1
  step sanitizers "tsan test" check tsan &
  pids+=($!)
  step sanitizers "build asan" build asan || status=1
  if [ "$status" -eq 0 ]; then
    step sanitizers "asan tests" check asan &
    pids+=($!)
  fi
  step sanitizers "build fuzz" build fuzz || status=1
  if [ "$status" -eq 0 ]; then step sanitizers "fuzz smoke runs" scripts/fuzz-smoke.sh build/fuzz || status=1; fi
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  return "$status"
}

lanes=(browser windows sanitizers)
pids=()
for lane in "${lanes[@]}"; do
  "lane_$lane" >"$logs/$lane.log" 2>&1 &
  pids+=($!)
done
# The sanitizers' lane yields to the others where the cores are short: the
# wine tests, which run one at a time after the Windows builds, end the run
# otherwise.
renice -n 10 -p "${pids[2]}" >/dev/null
failed=()
for i in "${!lanes[@]}"; do
  wait "${pids[$i]}" || failed+=("${lanes[$i]}")
done
for lane in "${failed[@]}"; do
  echo
  echo "=== $lane failed; its log, $logs/$lane.log:"
  cat "$logs/$lane.log"
done
echo
echo "all tests in $(($(date +%s) - start)) s: ${#failed[@]} lane(s) failed"
[ "${#failed[@]}" -eq 0 ]
