#!/usr/bin/env bash
# Replays scenarios through the real 64-bit DLL (loaded by meterctl.exe under
# wine64) and through the plug-in's core, and requires identical output.
# usage: replay_parity.sh WORK_DIR METERCTL_EXE METER_DLL EXAMPLES_DIR WINE_COMMAND...
set -euo pipefail
work=$1 meterctl=$2 dll=$3 examples=$4
shift 4
wine=("$@")

run_round() {
  local name=$1 settings=$2 scenario=$3
  local dir=$work/$name
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$meterctl" "$dll" "$dir/"
  cp "$examples/train/plugin/meter.csv" "$dir/meter.csv"
  printf '%b' "$settings" > "$dir/meter.ini"
  printf '%b' "$scenario" > "$dir/scenario.csv"
  (cd "$dir" && "${wine[@]}" ./meterctl.exe replay scenario.csv --plugin meter.dll > dll.out)
  (cd "$dir" && "${wine[@]}" ./meterctl.exe replay scenario.csv --table meter.csv --settings meter.ini > core.out)
  if ! diff -u "$dir/core.out" "$dir/dll.out"; then
    echo "FAIL: $name: the DLL and the core disagree"
    exit 1
  fi
  if [ "$(wc -l < "$dir/dll.out")" -lt 3 ]; then
    echo "FAIL: $name: too little output"; cat "$dir/dll.out"; exit 1
  fi
  echo "$name: $(($(wc -l < "$dir/dll.out") - 1)) frames identical"
}

run_round example "$(cat "$examples/train/plugin/meter.ini")" "$(cat "$examples/scenario.csv")"
run_round panel '[DATA]\r\nOutputPanel=9\r\nInputData=PANEL12\r\n' \
  'panel12,keys\n0,\n15,8\n57,\n-20,0\n1000000,\n'
run_round develop '[DATA]\r\ndevelop=1\r\nOutputPanel=3\r\nInputData=SPEED\r\n' \
  'speed,keys\n10,8 8 12\n20,13\n30,14 14\n40,7\n'
