#!/usr/bin/env bash
# Builds the browser build's C libraries (SDL2, SDL2_image) for Emscripten from
# Debian's source packages and installs them as static libraries into a cache
# folder outside the clone:
#
#   ${TORIVEL_WEB_DEPS:-$HOME/.cache/torivel/web-deps}/<key>
#
# where <key> is made of the source package versions. When that prefix is
# already complete the script does nothing. The prefix is printed as the last
# line on stdout; everything else goes to stderr.
#
# Needs: Debian's apt (runs apt-get itself, as root or through sudo).
# Environment:
#   TORIVEL_WEB_DEPS  cache root (default $HOME/.cache/torivel/web-deps)
#   TORIVEL_WEB_JOBS  parallel build jobs (default: nproc)
#   TORIVEL_WEB_KEEP_BUILD=1  keep the source/build folder after success
set -euo pipefail

CACHE_ROOT="${TORIVEL_WEB_DEPS:-$HOME/.cache/torivel/web-deps}"
SCRIPT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tools/deps/common.sh
. "$SCRIPT_DIR/../deps/common.sh"
# No font renderer: in the browser the page draws every text, the canvas none.
SRC_PACKAGES=(libsdl2 libsdl2-image)

# ---------------------------------------------------------------------------
# Emscripten environment
# ---------------------------------------------------------------------------

# Bump when the build recipe below changes, so old prefixes are not reused.
RECIPE=3

emscripten_version() {
  dpkg-query -W -f='${Version}' emscripten 2>/dev/null \
    || sed -n 1p /usr/share/emscripten/emscripten-version.txt 2>/dev/null | tr -d '"' \
    || echo unknown
}

# Debian's read-only cache of prebuilt system libraries.
system_em_cache() {
  local dir
  dir="$(env -u EM_CACHE em-config CACHE 2>/dev/null | tail -n1 || true)"
  if [ -z "$dir" ] || [ ! -d "$dir/sysroot" ]; then
    for dir in /usr/share/emscripten/cache /usr/lib/emscripten/cache /var/cache/emscripten; do
      [ -d "$dir/sysroot" ] && break
    done
  fi
  [ -d "$dir/sysroot" ] || die "cannot find emscripten's cache folder (with sysroot/)"
  printf '%s\n' "$dir"
}

# A writable copy of Debian's cache, kept next to the prefixes. Emscripten
# wants to write beside the cache it uses (lock, sanity files).
ensure_em_cache() {
  local emver src dst tmp
  emver="$(emscripten_version)"
  dst="$CACHE_ROOT/em-cache/$emver"
  if [ ! -f "$dst/.torivel-copy-complete" ]; then
    mkdir -p "$CACHE_ROOT"
    exec 8>"$CACHE_ROOT/.em-cache.lock"
    flock 8
  fi
  if [ ! -f "$dst/.torivel-copy-complete" ]; then
    src="$(system_em_cache)"
    log "copying emscripten cache $src -> $dst"
    mkdir -p "$CACHE_ROOT/em-cache"
    tmp="$dst.tmp.$$"
    rm -rf "$tmp"
    cp -a "$src" "$tmp"
    chmod -R u+w "$tmp"
    rm -f "$tmp/cache.lock"
    : >"$tmp/.torivel-copy-complete"
    rm -rf "$dst"
    mv "$tmp" "$dst"
  fi
  exec 8>&-
  printf '%s\n' "$dst"
}

# ---------------------------------------------------------------------------
# Building
# ---------------------------------------------------------------------------

STAMP_NAME=.torivel-web-deps-complete
DEPS_CMAKE=(emcmake cmake)
DEPS_CMAKE_ARGS=()

deps_ensure_tools() {
  ensure_commands emcmake=emscripten dpkg-source=dpkg-dev cmake=cmake make=make xz=xz-utils
}

deps_up_to_date() { ensure_em_cache >/dev/null; }

deps_before_build() {
  EM_CACHE="$(ensure_em_cache)"
  export EM_CACHE
  export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
}

deps_stamp_lines() { echo "emscripten=$(emscripten_version)"; }

deps_build_libraries() {
  build_sdl2 "${SRC[libsdl2]}" -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF -DSDL_AUDIO=ON -DSDL_VIDEO=ON || die "build failed"
  build_image "${SRC[libsdl2-image]}"
}

main() {
  case "${1:-}" in
    --em-cache)
      # Only make sure the writable emscripten cache exists; print its path.
      command -v emcc >/dev/null 2>&1 || deps_ensure_tools
      ensure_em_cache
      return 0 ;;
    "") ;;
    *) die "usage: $0 [--em-cache]" ;;
  esac
  KEY_PREFIX="r$RECIPE-em$(emscripten_version)"
  deps_main
}

# Sourcing this file only defines the functions.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  main "$@"
fi
