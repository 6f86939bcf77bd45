#!/usr/bin/env bash
# Builds the Windows build's C libraries (SDL2, FreeType, SDL2_ttf, SDL2_image)
# with Debian's mingw-w64 from Debian's source packages, as static libraries for
# x86_64-w64-mingw32, into a cache folder outside the clone:
#
#   ${TORIVEL_WINDOWS_DEPS:-$HOME/.cache/torivel/windows-deps}/<key>
#
# <key> holds the recipe number, the mingw-w64 compiler version and the four
# source package versions. A complete prefix is reused as it is. The prefix is
# printed as the last line on stdout; everything else goes to stderr.
# The fetching, versions and cache keys are the browser build's (tools/deps/common.sh).
#
# Environment:
#   TORIVEL_WINDOWS_DEPS      cache root
#   TORIVEL_DEPS_JOBS         parallel build jobs (default: nproc)
#   TORIVEL_DEPS_KEEP_BUILD=1 keep the source/build folder after success
set -euo pipefail

CACHE_ROOT="${TORIVEL_WINDOWS_DEPS:-$HOME/.cache/torivel/windows-deps}"
SCRIPT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
DEPS_LOG_TAG=windows-deps
# shellcheck source=tools/deps/common.sh
. "$SCRIPT_DIR/../deps/common.sh"

# Bump when the build recipe below changes, so old prefixes are not reused.
RECIPE=2
STAMP_NAME=.torivel-windows-deps-complete
TOOLCHAIN="$SCRIPT_DIR/../../cmake/mingw-w64-x86_64.cmake"

mingw_version() {
  dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix 2>/dev/null || echo unknown
}

DEPS_CMAKE=(cmake)
DEPS_CMAKE_ARGS=(-DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_CROSSCOMPILING_EMULATOR=)

deps_ensure_tools() {
  ensure_commands x86_64-w64-mingw32-g++-posix=g++-mingw-w64-x86-64-posix \
    x86_64-w64-mingw32-gcc-posix=gcc-mingw-w64-x86-64-posix \
    x86_64-w64-mingw32-widl=mingw-w64-tools dpkg-source=dpkg-dev cmake=cmake make=make xz=xz-utils
}

deps_stamp_lines() { echo "mingw=$(mingw_version)"; }

deps_build_libraries() {
  build_freetype "${SRC[freetype]}" &
  local ft_pid=$! sdl_ok=0 ft_ok=0
  build_sdl2 "${SRC[libsdl2]}" || sdl_ok=1
  wait "$ft_pid" || ft_ok=1
  { [ "$sdl_ok" -eq 0 ] && [ "$ft_ok" -eq 0 ]; } || die "build failed"
  build_ttf "${SRC[libsdl2-ttf]}"
  build_image "${SRC[libsdl2-image]}"
  collect_licences
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  deps_ensure_tools  # the compiler's version is part of the key
  KEY_PREFIX="r$RECIPE-mingw$(mingw_version)"
  deps_main
fi
