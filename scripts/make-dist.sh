#!/usr/bin/env bash
# Builds the product and collects in dist/ what a user receives: the
# shipping 32-bit DLL, its 64-bit twin, meterctl for Linux and Windows, the
# dial page by itself (dial.html), the example train folder with the built
# DLL in it, and the archive a panel author downloads. Prints what it made,
# with sizes.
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
cp build/win32/meter.dll build/win32/meterctl.exe dist/win32/
cp build/win64/meter.dll build/win64/meterctl.exe dist/win64/
cp build/native/meterctl dist/linux/
cp build/native/dial.html dist/

# The example train folder, whole: the simulator and the page read it as a
# train's, the 32-bit DLL in the plug-in folder that ats.cfg names.
mkdir -p dist/examples
cp -r examples/train dist/examples/
cp dist/win32/meter.dll dist/examples/train/plugin/

# The archive: both DLLs, meterctl.exe for Windows, the dial page by itself,
# the example train folder (the meter's table and settings beside the 32-bit
# DLL, the panel file and its images), the scenario, and the guide in English and in Japanese (UTF-8
# with a byte-order mark, which Notepad needs to read it as UTF-8); text
# files with the CR LF line ends Windows' editors expect.
version=$(sed -n 's/^#define METER_VERSION_TEXT "\(.*\)"$/\1/p' plugin/version.h)
name=meter-$version
stage=build/archive/$name
rm -rf build/archive
mkdir -p "$stage/win32" "$stage/win64" "$stage/train/plugin"
cp dist/win32/meter.dll dist/win32/meterctl.exe "$stage/win32/"
cp dist/win64/meter.dll dist/win64/meterctl.exe "$stage/win64/"
cp dist/dial.html "$stage/"
for file in scenario.csv panel-author-guide.txt panel-author-guide-ja.txt train/ats.cfg train/panel2.cfg \
  train/plugin/meter.csv train/plugin/meter.ini; do
  sed 's/\r$//; s/$/\r/' "examples/$file" > "$stage/$file"
done
cp examples/train/panel.png examples/train/needle.png "$stage/train/"
cp dist/win32/meter.dll "$stage/train/plugin/"
(cd build/archive && cmake -E tar cf "../../dist/$name.zip" --format=zip "$name")

echo
echo "dist/:"
find dist -type f | sort | while read -r file; do printf '  %-28s %9s bytes\n' "$file" "$(stat -c %s "$file")"; done
