#!/usr/bin/env bash
# Builds the product: the shipping 32-bit DLL, its 64-bit twin and the
# companion tool, collected in dist/. Then shows the tool on the examples.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh

jobs=$(nproc)
for preset in win32 win64 native; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

rm -rf dist
mkdir -p dist/win32 dist/win64 dist/linux
cp build/win32/meter.dll dist/win32/
cp build/win64/meter.dll dist/win64/
for file in build/native/meterctl build/win64/meterctl.exe build/win32/meterctl.exe; do
  [ -f "$file" ] || continue
  case "$file" in
    build/native/*) cp "$file" dist/linux/ ;;
    build/win64/*) cp "$file" dist/win64/ ;;
    build/win32/*) cp "$file" dist/win32/ ;;
  esac
done
echo "dist/:"
find dist -type f | sort

if [ -x scripts/demo.sh ]; then scripts/demo.sh; fi
