#!/usr/bin/env bash
# Installs, from Debian's archive, whatever the builds and tests need and the
# machine lacks, then from npm the page's tools (its bundler and linter) and
# the browser tests' one package, each pinned by its lock file. Safe to run
# again: it only installs what is missing.
set -euo pipefail

packages=(
  cmake make g++ clang libclang-rt-14-dev llvm
  googletest libgtest-dev libbenchmark-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 wine64
  libxml2-utils locales python3-unicorn python3-capstone
  wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32 chromium
  # A Japanese font, so that the browser tests' screenshots of the page in
  # Japanese show its words.
  fonts-ipafont-gothic
)

# Node and npm run the dial page's tests and linter: Debian's, unless the
# machine already has a node (from elsewhere too), which stays as it is.
if ! command -v node >/dev/null 2>&1; then packages+=(nodejs); fi
if ! command -v npm >/dev/null 2>&1; then packages+=(npm); fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ "${#missing[@]}" -ne 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

here=$(cd "$(dirname "$0")" && pwd)
"$here/npm-ci.sh" "$here/../tools/dial"
"$here/npm-ci.sh" "$here/../tests/browser"
