#!/usr/bin/env bash
# Shows the companion tool on the examples: check the table, plot it, write
# the dial page for the example train folder (dist/examples/train, which
# make-dist.sh puts together with the built DLL), and replay a scenario
# through the 64-bit DLL under wine64 and through the core.
set -euo pipefail
cd "$(dirname "$0")/.."
meterctl=dist/linux/meterctl
out=dist/examples
mkdir -p "$out"

echo
echo "=== meterctl check examples/train/plugin/meter.csv --settings examples/train/plugin/meter.ini"
"$meterctl" check examples/train/plugin/meter.csv --settings examples/train/plugin/meter.ini || true

echo
echo "=== meterctl plot examples/train/plugin/meter.csv -o $out/meter.svg --steps"
"$meterctl" plot examples/train/plugin/meter.csv -o "$out/meter.svg" --steps \
  --title "Speedometer calibration (examples/train/plugin/meter.csv)"
echo "wrote $out/meter.svg"

echo
echo "=== meterctl dial $out/train -o $out/dial.html"
"$meterctl" dial "$out/train" -o "$out/dial.html"

echo
echo "=== meterctl replay examples/scenario.csv through dist/win64/meter.dll (wine64)"
demo=build/demo
rm -rf "$demo"
mkdir -p "$demo"
cp dist/win64/meter.dll dist/win64/meterctl.exe examples/scenario.csv "$demo/"
cp examples/train/plugin/meter.csv examples/train/plugin/meter.ini "$demo/"
wine=("$PWD/scripts/wine.sh" "$PWD/build/win64/wineprefix")
# Wine's first start in a prefix makes it and talks about it; that is
# Wine's business, not the demo's.
"${wine[@]}" wineboot --init >/dev/null 2>&1 || true
(cd "$demo" && "${wine[@]}" ./meterctl.exe replay scenario.csv --plugin meter.dll) | tr -d '\r' |
  tee "$out/replay-dll.csv"

echo
echo "=== the same through the core: identical?"
"$meterctl" replay examples/scenario.csv --table examples/train/plugin/meter.csv --settings examples/train/plugin/meter.ini > "$out/replay-core.csv"
if diff -q "$out/replay-core.csv" "$out/replay-dll.csv" >/dev/null; then echo "identical"; else echo "DIFFERENT"; exit 1; fi
