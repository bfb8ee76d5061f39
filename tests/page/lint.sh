#!/usr/bin/env bash
# Lints the dial page's modules with ESLint's recommended rules, installed
# from tools/dial/package-lock.json when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/npm-ci.sh" "$root/tools/dial"
cd "$root/tools/dial"
npx --no-install eslint --max-warnings 0 .
