#!/usr/bin/env bash
# Runs a Windows program under wine64 the way the tests and the demo do: in
# the wine prefix given first, with Wine's own messages off and no prompt to
# install its .NET or HTML engines.
# usage: wine.sh WINEPREFIX PROGRAM [ARGS...]
set -euo pipefail
prefix=$1
shift
WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= exec /usr/lib/wine/wine64 "$@"
