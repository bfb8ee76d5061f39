#!/usr/bin/env bash
# Runs every test: native unit tests, the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, the reload test under ThreadSanitizer, the file
# checks of the shipping 32-bit DLL, the 64-bit DLL driven under wine64, and
# a bounded run of each fuzzer. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh

jobs=$(nproc)
run_preset() {
  local preset=$1
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  if [ "${2:-test}" = test ]; then ctest --preset "$preset" -j "$jobs"; fi
}

run_preset win32
run_preset win64
run_preset tsan
run_preset asan
if [ -d fuzz ] && [ -f fuzz/CMakeLists.txt ]; then
  run_preset fuzz build
  scripts/fuzz-smoke.sh build/fuzz
fi
run_preset native
