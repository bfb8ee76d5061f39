#!/usr/bin/env bash
# Replays each fuzzer's checked-in corpus, then fuzzes it for a bounded time,
# every fuzzer side by side. Any finding fails the run and leaves its
# reproducer in build/fuzz/findings.
# usage: fuzz-smoke.sh [BUILD_DIR]   (FUZZ_SECONDS: each fuzzer's time, 30)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/fuzz}
seconds=${FUZZ_SECONDS:-30}
findings=$build/findings
mkdir -p "$findings"

# One fuzzer: the corpus replayed, then fuzzed; its report in its log.
smoke() {
  local fuzzer=$1 target
  target=$(basename "$fuzzer" _fuzzer)
  local scratch=$build/corpus/$target
  mkdir -p "$scratch"
  echo "--- $target: replay fuzz/corpus/$target, then ${seconds}s"
  "$fuzzer" -runs=0 fuzz/corpus/"$target" 2>&1 | tail -n 1
  local status=0
  "$fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$target-" "$scratch" fuzz/corpus/"$target" > "$build/$target.log" 2>&1 || status=$?
  grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec|ERROR|SUMMARY' "$build/$target.log" || true
  if [ "$status" -ne 0 ]; then echo "$target fuzzer found a problem (exit $status)"; return 1; fi
}

pids=()
fuzzers=("$build"/fuzz/*_fuzzer)
for fuzzer in "${fuzzers[@]}"; do
  smoke "$fuzzer" > "$build/$(basename "$fuzzer").smoke" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed=1
  cat "$build/$(basename "${fuzzers[$i]}").smoke"
done
if [ "$failed" -ne 0 ]; then exit 1; fi
echo "fuzz smoke runs: no findings"
