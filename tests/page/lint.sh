#!/usr/bin/env bash
# Lints the dial page's modules with ESLint's recommended rules, installed
# from tools/dial/package-lock.json when missing.
set -euo pipefail
dial=$(cd "$(dirname "$0")/../../tools/dial" && pwd)
cd "$dial"
if [ ! -d node_modules ]; then
  npm ci --no-audit --no-fund
fi
npx --no-install eslint --max-warnings 0 .
