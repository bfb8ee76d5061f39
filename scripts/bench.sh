#!/usr/bin/env bash
# Runs the benchmarks with repetitions in random interleaving and prints the
# ratios that the performance targets are stated in (medians of the runs).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target meter_bench
out=build/native/bench/results.json
build/native/bench/meter_bench --benchmark_repetitions="${REPETITIONS:-5}" \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2 \
  --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json >/dev/null
python3 bench/report.py "$out"
