#!/usr/bin/env bash
# Runs the dial page's benchmarks in Debian's headless Chromium
# (bench/page/dial_page_bench.js) on the native build: the first paint of
# the example and of a 4096x4096 panel over the bare image's, and the work
# per display frame of a run played through eight moving elements. Prints
# the figures; asserts nothing (timed figures on a shared machine are noisy).
# REPETITIONS (5 by default) sets the first paints' repetitions.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target meterctl dial_html_page
if [ ! -d tests/browser/node_modules ]; then
  (cd tests/browser && npm ci --no-audit --no-fund)
fi
METER_BUILD_DIR="$PWD/build/native" node bench/page/dial_page_bench.js
