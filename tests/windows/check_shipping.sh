#!/usr/bin/env bash
# Checks a file as it ships: no debug data and no symbol table (stripped),
# and a version resource naming the version of plugin/version.h.
# usage: check_shipping.sh OBJDUMP VERSION_HEADER FILE...
set -euo pipefail
objdump=$1 header=$2
shift 2
version=$(sed -n 's/^#define METER_VERSION_TEXT "\(.*\)"$/\1/p' "$header")
failures=0
for file in "$@"; do
  sections=$("$objdump" -h "$file")
  if grep -q -E '\.debug|\.stab' <<<"$sections"; then
    echo "FAIL: $file carries debug sections"; failures=$((failures + 1))
  fi
  if "$objdump" -t "$file" | grep -q -E '^\[ *[0-9]+\]'; then
    echo "FAIL: $file carries a symbol table"; failures=$((failures + 1))
  fi
  grep -q '\.rsrc' <<<"$sections" || { echo "FAIL: $file has no resources"; failures=$((failures + 1)); }
  # The version strings are UTF-16 in the resource.
  if ! strings -el "$file" | grep -A1 -x 'FileVersion' | grep -q -x "$version"; then
    echo "FAIL: $file has no FileVersion $version"; failures=$((failures + 1))
  fi
  echo "$file: $(stat -c %s "$file") bytes, version $version"
done
if [ "$failures" -ne 0 ]; then exit 1; fi
