#!/usr/bin/env bash
# Line and branch coverage that the fuzz corpora reach, per file (information,
# not a gate). usage: fuzz-coverage.sh [EXTRA_CORPUS_ROOT]
# EXTRA_CORPUS_ROOT may hold a corpus folder per fuzzer (table/, ini/, ...)
# from longer runs.
set -euo pipefail
cd "$(dirname "$0")/.."
extra=${1:-}
build=build/fuzz-coverage
cmake --preset fuzz-coverage >/dev/null
cmake --build --preset fuzz-coverage -j "$(nproc)" >/dev/null
profiles=()
objects=()
for fuzzer in "$build"/fuzz/*_fuzzer; do
  target=$(basename "$fuzzer" _fuzzer)
  corpora=(fuzz/corpus/$target)
  if [ -n "$extra" ] && [ -d "$extra/$target" ]; then corpora+=("$extra/$target"); fi
  LLVM_PROFILE_FILE="$build/$target.profraw" "$fuzzer" -runs=0 "${corpora[@]}" >/dev/null 2>&1
  profiles+=("$build/$target.profraw")
  objects+=(-object "$fuzzer")
done
llvm-profdata merge -sparse "${profiles[@]}" -o "$build/all.profdata"
llvm-cov report "${objects[@]:1}" -instr-profile="$build/all.profdata" \
  -ignore-filename-regex='(fuzz/|/usr/)' -show-region-summary=false -show-instantiation-summary=false
