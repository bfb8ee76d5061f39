#!/usr/bin/env bash
# Runs every test: the shipping files in dist/ are built first, then the
# native unit tests, the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, the reload test under ThreadSanitizer, the file
# checks of the Windows builds, the exact dist/win32/meter.dll in an
# emulated 32-bit Windows process, the 64-bit DLL driven under wine64, and a
# bounded run of each fuzzer. Exits non-zero when anything fails.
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
