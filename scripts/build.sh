#!/usr/bin/env bash
# Builds the product into dist/ (the shipping 32-bit DLL, its 64-bit twin,
# meterctl, and the archive for panel authors), then shows the tool on the
# examples.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/make-dist.sh
scripts/demo.sh
