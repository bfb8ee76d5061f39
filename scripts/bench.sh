#!/usr/bin/env bash
# Runs the benchmarks with repetitions in random interleaving and prints the
# performance budgets (medians of the runs, ratios from the same run), then
# the dial page's measures in headless Chromium: every script of
# bench/browser/, each printing its figures. Exits non-zero only when a
# deterministic budget (allocations, heap bytes per point) is missed or a
# page measure cannot be taken; timed ratios are reported as ok or over
# budget.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target meter_bench meterctl
out=build/native/bench/results.json
# Freed memory stays in the process (no mmap, no trimming): on virtual
# machines the first touch of a fresh page can cost microseconds, which would
# measure the host rather than the code, and unevenly, since it depends on
# what ran before in the same process.
GLIBC_TUNABLES=glibc.malloc.mmap_max=0:glibc.malloc.trim_threshold=17179869184 \
build/native/bench/meter_bench --benchmark_repetitions="${REPETITIONS:-9}" \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2 \
  --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json >/dev/null
status=0
python3 bench/report.py "$out" || status=$?

for measure in bench/browser/*.js; do
  echo
  echo "=== $measure"
  METER_BUILD_DIR=build/native node "$measure" || status=1
done
exit "$status"
