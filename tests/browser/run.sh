#!/usr/bin/env bash
# Runs the dial page's browser tests, or the test files named: pages written
# by BUILD_DIR/meterctl dial and BUILD_DIR/dial.html, the page by itself,
# opened from file:// in Debian's headless chromium, the files side by side.
# Screenshots and the pages themselves are kept in build/browser/FILE/ for a
# person to look at.
# usage: tests/browser/run.sh BUILD_DIR [FILE.test.js...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -lt 1 ] || [ ! -x "$1/meterctl" ]; then
  echo "usage: $0 BUILD_DIR [FILE.test.js...] (BUILD_DIR: a build folder holding meterctl)" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift
files=()
for file in "$@"; do
  if [ -f "$file" ]; then files+=("$(realpath "$file")"); else files+=("$here/$file"); fi
done
if [ ${#files[@]} -eq 0 ]; then files=("$here"/*.test.js); fi
# playwright-core, from package-lock.json when missing.
"$here/../../scripts/npm-ci.sh" "$here"
cd "$here"
METER_BUILD_DIR="$build" node --test --test-reporter=spec "${files[@]}"
