#!/usr/bin/env bash
# Every command whose output cannot be written (a full disk: /dev/full)
# fails with a message instead of exiting 0.
# usage: meterctl_output_test.sh METERCTL EXAMPLES_DIR WORK_DIR
set -euo pipefail
meterctl=$(realpath "$1") examples=$(realpath "$2") work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"
cp "$examples/train/plugin/meter.csv" "$examples/train/plugin/meter.ini" "$examples/scenario.csv" .
failures=0
expect_refused() {  # DESCRIPTION COMMAND...
  local what=$1
  shift
  local status=0
  "$@" >/dev/full 2>err.txt || status=$?
  if [ "$status" -eq 0 ] || ! grep -q "meterctl: error: .*No space left on device" err.txt; then
    echo "FAIL: $what: status $status, said: $(cat err.txt)"
    failures=$((failures + 1))
  fi
}
expect_refused "help" "$meterctl" --help
expect_refused "check" "$meterctl" check meter.csv --settings meter.ini
expect_refused "eval" "$meterctl" eval meter.csv 40
expect_refused "sweep" "$meterctl" sweep meter.csv --from 0 --to 160 --step 1
expect_refused "plot to standard output" "$meterctl" plot meter.csv -o - --steps
expect_refused "plot to a file" "$meterctl" plot meter.csv -o /dev/full --steps
expect_refused "replay" "$meterctl" replay scenario.csv --table meter.csv --settings meter.ini
if [ "$failures" -ne 0 ]; then exit 1; fi
echo "every command reports output it cannot write"
