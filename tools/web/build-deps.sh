#!/usr/bin/env bash
# Builds the browser build's C libraries (SDL2, FreeType, SDL2_ttf, SDL2_image)
# for Emscripten from Debian's source packages and installs them as static
# libraries into a cache folder outside the clone:
#
#   ${TORIVEL_WEB_DEPS:-$HOME/.cache/torivel/web-deps}/<key>
#
# where <key> is made of the four source package versions. When that prefix is
# already complete the script does nothing. The prefix is printed as the last
# line on stdout; everything else goes to stderr.
#
# Needs: Debian's apt (runs apt-get itself, as root or through sudo).
# Environment:
#   TORIVEL_WEB_DEPS  cache root (default $HOME/.cache/torivel/web-deps)
#   TORIVEL_WEB_JOBS  parallel build jobs (default: nproc)
#   TORIVEL_WEB_KEEP_BUILD=1  keep the source/build folder after success
set -euo pipefail

SRC_PACKAGES=(libsdl2 freetype libsdl2-ttf libsdl2-image)
CACHE_ROOT="${TORIVEL_WEB_DEPS:-$HOME/.cache/torivel/web-deps}"
JOBS="${TORIVEL_WEB_JOBS:-$(nproc 2>/dev/null || echo 2)}"
SCRIPT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

log() { printf '[build-deps] %s\n' "$*" >&2; }
die() { printf '[build-deps] error: %s\n' "$*" >&2; exit 1; }

# Run a command as root: directly when we are root, else through sudo.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    if sudo -n true 2>/dev/null; then sudo -n "$@"; else sudo "$@"; fi
  else
    die "need root (or sudo) for: $*"
  fi
}

# apt-get with waiting for the dpkg / lists locks that another process may hold.
apt_get() {
  local try
  for try in $(seq 1 60); do
    if as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get -o DPkg::Lock::Timeout=300 -y -q "$@" >&2; then
      return 0
    fi
    if pgrep -x apt-get >/dev/null 2>&1 || pgrep -x apt >/dev/null 2>&1 \
        || pgrep -x dpkg >/dev/null 2>&1 || pgrep -x unattended-upgr >/dev/null 2>&1; then
      log "apt is busy in another process; waiting (try $try)"
      sleep 10
    else
      return 1
    fi
  done
  return 1
}

# ---------------------------------------------------------------------------
# apt: tools and a deb-src entry
# ---------------------------------------------------------------------------

APT_UPDATED=0
apt_update_once() {
  if [ "$APT_UPDATED" -eq 0 ]; then
    apt_get update
    APT_UPDATED=1
  fi
}

ensure_tools() {
  local missing=()
  command -v emcmake >/dev/null 2>&1 || missing+=(emscripten)
  command -v dpkg-source >/dev/null 2>&1 || missing+=(dpkg-dev)
  command -v cmake >/dev/null 2>&1 || missing+=(cmake)
  command -v make >/dev/null 2>&1 || missing+=(make)
  command -v xz >/dev/null 2>&1 || missing+=(xz-utils)
  if [ "${#missing[@]}" -gt 0 ]; then
    log "installing: ${missing[*]}"
    apt_update_once
    apt_get install --no-install-recommends "${missing[@]}"
  fi
}

DEB_SRC_FILE=/etc/apt/sources.list.d/torivel-deb-src.sources
DEB_SRC_LIST=/etc/apt/sources.list.d/torivel-deb-src.list

# True when some enabled apt source already offers deb-src.
have_deb_src() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    grep -Eq '^[[:space:]]*deb-src[[:space:]]' "$f" && return 0
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -Eiq '^Types:.*deb-src' "$f" && return 0
  done
  return 1
}

# Writes deb-src entries that mirror the machine's own binary entries, so the
# same archive (whatever it is) serves the sources.
add_deb_src() {
  local f tmp_sources tmp_list
  tmp_sources="$(mktemp)"
  tmp_list="$(mktemp)"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # One stanza per paragraph; keep stanzas whose Types has "deb" and turn it
    # into "deb-src".
    awk '
      function flush() {
        if (stanza != "" && isdeb) printf "%s\n", stanza
        stanza = ""; isdeb = 0
      }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      /^Types:/ {
        n = split(substr($0, 7), t, /[[:space:]]+/)
        for (i = 1; i <= n; i++) if (t[i] == "deb") isdeb = 1
        stanza = stanza "Types: deb-src\n"
        next
      }
      { stanza = stanza $0 "\n" }
      END { flush() }
    ' "$f" >>"$tmp_sources"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    case "$f" in "$DEB_SRC_LIST") continue ;; esac
    sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$f" >>"$tmp_list"
  done
  if [ -s "$tmp_sources" ]; then
    log "adding deb-src entries: $DEB_SRC_FILE"
    as_root install -m 0644 "$tmp_sources" "$DEB_SRC_FILE"
  fi
  if [ -s "$tmp_list" ]; then
    log "adding deb-src entries: $DEB_SRC_LIST"
    as_root install -m 0644 "$tmp_list" "$DEB_SRC_LIST"
  fi
  rm -f "$tmp_sources" "$tmp_list"
  [ -f "$DEB_SRC_FILE" ] || [ -f "$DEB_SRC_LIST" ] || die "no apt source found to derive a deb-src entry from"
}

# Prints "package version" for each source package apt-get source would fetch
# (nothing for a package apt does not know the sources of, yet).
query_src_versions() {
  apt-get source --print-uris -qq "$@" 2>/dev/null \
    | sed -nE "s/^'[^']*' ([^_ ]+)_([^ ]+)\\.dsc .*/\\1 \\2/p"
}

# Fingerprint of apt's source indexes and configuration: while it is the same,
# the versions apt-get source picks are the same.
apt_fingerprint() {
  {
    ls -l --time-style=+%s /var/lib/apt/lists/ 2>/dev/null | grep -i '_Sources' || true
    cat /etc/apt/sources.list /etc/apt/sources.list.d/* /etc/apt/preferences \
      /etc/apt/preferences.d/* 2>/dev/null || true
    printf '%s\n' "$@"
  } | cksum | cut -d' ' -f1
}

# Fills the associative array VER with package -> version (memoised in the
# cache root, so that a second run need not load apt's cache).
resolve_src_versions() {
  local memo="$CACHE_ROOT/.src-versions" fp line p v
  fp="$(apt_fingerprint "${SRC_PACKAGES[@]}")"
  if [ -f "$memo" ] && [ "$(head -n1 "$memo")" = "$fp" ]; then
    while read -r p v; do VER[$p]="$v"; done < <(tail -n +2 "$memo")
  else
    while read -r p v; do VER[$p]="$v"; done < <(query_src_versions "${SRC_PACKAGES[@]}")
  fi
  for p in "${SRC_PACKAGES[@]}"; do
    [ -n "${VER[$p]:-}" ] || return 1
  done
  if [ ! -f "$memo" ] || [ "$(head -n1 "$memo")" != "$fp" ]; then
    mkdir -p "$CACHE_ROOT"
    { echo "$fp"; for p in "${SRC_PACKAGES[@]}"; do echo "$p ${VER[$p]}"; done; } >"$memo.$$"
    mv "$memo.$$" "$memo"
  fi
}

ensure_deb_src() {
  if ! have_deb_src; then
    add_deb_src
    apt_update_once
  fi
  if ! resolve_src_versions; then
    apt_update_once
    resolve_src_versions || die "apt does not know the sources of: ${SRC_PACKAGES[*]} (deb-src entry?)"
  fi
}

# ---------------------------------------------------------------------------
# Emscripten environment
# ---------------------------------------------------------------------------

# Bump when the build recipe below changes, so old prefixes are not reused.
RECIPE=2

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

cmake_generator() {
  if command -v ninja >/dev/null 2>&1; then echo Ninja; else echo "Unix Makefiles"; fi
}

# build_one NAME SRC_DIR [cmake args...]
build_one() {
  local name="$1" src="$2"
  shift 2
  local bdir="$WORK/build-$name" logf="$LOGS/$name.log" t0
  t0=$(date +%s)
  log "building $name"
  {
    emcmake cmake -S "$src" -B "$bdir" -G "$(cmake_generator)" \
      -DCMAKE_BUILD_TYPE=MinSizeRel \
      -DCMAKE_INSTALL_PREFIX="$PREFIX" \
      -DCMAKE_PREFIX_PATH="$PREFIX" \
      -DCMAKE_FIND_ROOT_PATH="$PREFIX" \
      -DCMAKE_INSTALL_LIBDIR=lib \
      -DBUILD_SHARED_LIBS=OFF \
      -DCMAKE_POSITION_INDEPENDENT_CODE=OFF \
      "$@" \
      && cmake --build "$bdir" --parallel "$JOBS" \
      && cmake --install "$bdir"
  } >"$logf" 2>&1 || {
    log "building $name failed; last lines of $logf:"
    tail -n 40 "$logf" >&2
    return 1
  }
  log "built $name in $(( $(date +%s) - t0 ))s"
}

build_sdl2() {
  build_one sdl2 "$1" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON \
    -DSDL_TEST=OFF -DSDL_TESTS=OFF \
    -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF \
    -DSDL_AUDIO=ON -DSDL_VIDEO=ON
}

build_freetype() {
  # The game opens TrueType fonts only: register just the TrueType driver, the
  # sfnt tables and the antialiasing renderer, so the linker leaves the rest out
  # of the download.
  cat >"$1/include/freetype/config/ftmodule.h" <<'MODULES'
/* Modules for the browser build: TrueType fonts, antialiased. */
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
MODULES
  build_one freetype "$1" \
    -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_ttf() {
  build_one sdl2_ttf "$1" \
    -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
}

build_image() {
  local off=() f
  for f in AVIF BMP GIF JPG JXL LBM PCX PNM QOI SVG TGA TIF WEBP XCF XPM XV; do
    off+=("-DSDL2IMAGE_$f=OFF")
  done
  build_one sdl2_image "$1" \
    -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF \
    -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON \
    "${off[@]}"
  # PNG is decoded by the built-in stb_image backend, yet the installed
  # config still calls find_dependency(PNG) / find_dependency(JPEG). It puts
  # its own folder on CMAKE_MODULE_PATH for that call, so Find modules placed
  # there, which only make empty imported targets, satisfy it.
  local cfgdir="$PREFIX/lib/cmake/SDL2_image" dep
  [ -d "$cfgdir" ] || die "SDL2_image installed no CMake config in $cfgdir"
  for dep in PNG JPEG; do
    cat >"$cfgdir/Find$dep.cmake" <<EOT
# Installed by torivel's tools/web/build-deps.sh: SDL2_image here decodes
# images with its built-in stb_image backend and needs no lib$(echo "$dep" | tr 'A-Z' 'a-z').
if(NOT TARGET $dep::$dep)
  add_library($dep::$dep INTERFACE IMPORTED)
endif()
set(${dep}_FOUND TRUE)
EOT
  done
}

# Finds the folder apt-get source unpacked a package into.
unpacked_dir() {
  local pkg="$1" ver="$2" upstream d
  upstream="${ver#*:}"
  upstream="${upstream%-*}"
  d="$WORK/src/$pkg-$upstream"
  [ -d "$d" ] || die "apt-get source did not unpack $d"
  printf '%s\n' "$d"
}

main() {
  local t_start key p
  t_start=$(date +%s)
  case "${1:-}" in
    --em-cache)
      # Only make sure the writable emscripten cache exists; print its path.
      command -v emcc >/dev/null 2>&1 || ensure_tools
      ensure_em_cache
      return 0 ;;
    "") ;;
    *) die "usage: $0 [--em-cache]" ;;
  esac
  ensure_tools

  declare -gA VER=()
  ensure_deb_src
  key="r$RECIPE-em$(emscripten_version)"
  for p in "${SRC_PACKAGES[@]}"; do
    key="$key-${p}_${VER[$p]}"
  done
  key="${key//[:~]/_}"
  PREFIX="$CACHE_ROOT/$key"

  if [ -f "$PREFIX/$STAMP_NAME" ]; then
    ensure_em_cache >/dev/null
    log "up to date: $PREFIX"
    printf '%s\n' "$PREFIX"
    return 0
  fi

  mkdir -p "$CACHE_ROOT"
  # One build at a time per cache root.
  exec 9>"$CACHE_ROOT/.lock"
  if ! flock -n 9; then
    log "another build holds $CACHE_ROOT/.lock; waiting"
    flock 9
  fi
  if [ -f "$PREFIX/$STAMP_NAME" ]; then
    log "up to date: $PREFIX"
    printf '%s\n' "$PREFIX"
    return 0
  fi

  EM_CACHE="$(ensure_em_cache)"
  export EM_CACHE
  export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

  WORK="$CACHE_ROOT/work-$key"
  LOGS="$PREFIX/logs"
  rm -rf "$WORK" "$PREFIX"
  mkdir -p "$WORK/src" "$LOGS"

  log "fetching sources: ${SRC_PACKAGES[*]}"
  local pinned=()
  for p in "${SRC_PACKAGES[@]}"; do pinned+=("$p=${VER[$p]}"); done
  (cd "$WORK/src" && apt-get source -q "${pinned[@]}" >"$LOGS/apt-source.log" 2>&1) \
    || { tail -n 20 "$LOGS/apt-source.log" >&2; die "apt-get source failed"; }

  local src_sdl2 src_ft src_ttf src_img
  src_sdl2="$(unpacked_dir libsdl2 "${VER[libsdl2]}")"
  src_ft="$(unpacked_dir freetype "${VER[freetype]}")"
  src_ttf="$(unpacked_dir libsdl2-ttf "${VER[libsdl2-ttf]}")"
  src_img="$(unpacked_dir libsdl2-image "${VER[libsdl2-image]}")"

  # FreeType does not need SDL2: build it while SDL2 configures.
  build_freetype "$src_ft" &
  local ft_pid=$!
  local sdl_ok=0 ft_ok=0
  build_sdl2 "$src_sdl2" || sdl_ok=1
  wait "$ft_pid" || ft_ok=1
  [ "$sdl_ok" -eq 0 ] && [ "$ft_ok" -eq 0 ] || die "build failed"
  build_ttf "$src_ttf"
  build_image "$src_img"

  {
    echo "key=$key"
    for p in "${SRC_PACKAGES[@]}"; do echo "$p=${VER[$p]}"; done
    echo "emscripten=$(emscripten_version)"
    echo "built=$(date -u +%Y-%m-%dT%H:%M:%SZ)"
    echo "seconds=$(( $(date +%s) - t_start ))"
  } >"$PREFIX/$STAMP_NAME.tmp"
  mv "$PREFIX/$STAMP_NAME.tmp" "$PREFIX/$STAMP_NAME"
  [ "${TORIVEL_WEB_KEEP_BUILD:-0}" = 1 ] || rm -rf "$WORK"
  log "done in $(( $(date +%s) - t_start ))s: $PREFIX"
  printf '%s\n' "$PREFIX"
}

# Sourcing this file only defines the functions.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  main "$@"
fi
