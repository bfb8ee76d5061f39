#!/usr/bin/env bash
# Runs the dial page's browser tests: pages written by BUILD_DIR/meterctl dial,
# opened from file:// in Debian's headless chromium. Screenshots and the
# pages themselves are kept in build/browser/ for a person to look at.
# usage: tests/browser/run.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -ne 1 ] || [ ! -x "$1/meterctl" ]; then
  echo "usage: $0 BUILD_DIR (a build folder holding meterctl)" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
if [ ! -d "$here/node_modules" ]; then
  (cd "$here" && npm ci --no-audit --no-fund)
fi
cd "$here"
# One file at a time, so that the measurements are not taken under load.
METER_BUILD_DIR="$build" node --test --test-reporter=spec --test-concurrency=1 \
  needle.test.js cab.test.js calibrate.test.js calibrate_fast.test.js find_marks.test.js language.test.js train.test.js measure.test.js
