#!/usr/bin/env bash
# Installs a folder's npm packages exactly as its package-lock.json pins
# them (npm ci), when they are missing or older than the lock. Safe to run
# again, and from several builds at once: one installs, the others wait.
# usage: scripts/npm-ci.sh FOLDER
set -euo pipefail
cd "$1"
exec 9<package-lock.json
flock 9
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
