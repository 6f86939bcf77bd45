#!/usr/bin/env bash
# Runs a Windows program under wine64 in a private prefix (CMake's emulator for
# the Windows build: test discovery and the unit tests run through it).
#   tools/windows/wine.sh PROGRAM.exe [ARGS...]
# TORIVEL_WINEPREFIX picks a prefix; else the shared prepared one is used.
# TORIVEL_WINE_TIMEOUT bounds the run (seconds, default 600).
set -euo pipefail
# shellcheck source=tools/windows/wine-env.sh
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
WINEPREFIX="${TORIVEL_WINEPREFIX:-$(wine_prefix_ready)}"
export WINEPREFIX
exec timeout -k 5 "${TORIVEL_WINE_TIMEOUT:-600}" "$WINE64" "$@"
