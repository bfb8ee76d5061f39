#!/usr/bin/env bash
# Replays each fuzzer's checked-in corpus, then fuzzes it for a bounded time.
# Any finding fails the run and leaves its reproducer in build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/fuzz}
seconds=${FUZZ_SECONDS:-30}
findings=$build/findings
mkdir -p "$findings"
for fuzzer in "$build"/fuzz/*_fuzzer; do
  target=$(basename "$fuzzer" _fuzzer)
  scratch=$build/corpus/$target
  mkdir -p "$scratch"
  echo "--- $target: replay fuzz/corpus/$target, then ${seconds}s"
  "$fuzzer" -runs=0 fuzz/corpus/"$target" 2>&1 | tail -n 1
  "$fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$target-" "$scratch" fuzz/corpus/"$target" 2>&1 |
    grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec|ERROR|SUMMARY' || true
  status=${PIPESTATUS[0]}
  if [ "$status" -ne 0 ]; then echo "$target fuzzer found a problem (exit $status)"; exit 1; fi
done
echo "fuzz smoke runs: no findings"
