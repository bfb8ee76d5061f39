#!/usr/bin/env bash
# Runs every test: the shipping files in dist/ are built first; then the
# checks of the Windows builds (the exact dist/win32/meter.dll in an
# emulated 32-bit Windows process, the 64-bit DLL and meterctl.exe driven
# under wine64), the reload test under ThreadSanitizer, the native tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, a bounded run of
# each fuzzer, and last the native tests: the unit tests, meterctl's output,
# the dial page's modules under node, its linter and the page in headless
# Chromium. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/make-dist.sh

jobs=$(nproc)
build_preset() {
  echo "=== $1 ==="
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}
test_preset() {
  build_preset "$1"
  ctest --preset "$1" -j "$jobs"
}

test_preset win32
test_preset win64
test_preset tsan
test_preset asan
build_preset fuzz
scripts/fuzz-smoke.sh build/fuzz
test_preset native
