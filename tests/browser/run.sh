#!/usr/bin/env bash
# Runs the dial page's browser tests, or the test files named: pages written
# by BUILD_DIR/meterctl dial and BUILD_DIR/dial.html, the page by itself,
# opened from file:// in Debian's headless chromium. Screenshots and the
# pages themselves are kept in build/browser/ for a person to look at.
# usage: tests/browser/run.sh BUILD_DIR [FILE.test.js...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -lt 1 ] || [ ! -x "$1/meterctl" ]; then
  echo "usage: $0 BUILD_DIR [FILE.test.js...] (BUILD_DIR: a build folder holding meterctl)" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  files=(needle.test.js rules.test.js cab.test.js run.test.js calibrate.test.js calibrate_fast.test.js
    find_marks.test.js read_labels.test.js language.test.js train.test.js work.test.js first_contact.test.js
    guide.test.js measure.test.js)
fi
# playwright-core, from package-lock.json when missing.
"$here/../../scripts/npm-ci.sh" "$here"
cd "$here"
# One file at a time: measure.test.js's figures are not to be taken beside
# the other files' browsers.
METER_BUILD_DIR="$build" node --test --test-reporter=spec --test-concurrency=1 "${files[@]}"
