# shellcheck shell=bash
# Shared machinery of the scripts that build our C libraries (SDL2, FreeType,
# SDL2_ttf, SDL2_image) from Debian's source packages as static libraries in a
# cache folder outside the clone: tools/web/build-deps.sh (Emscripten) and
# tools/windows/build-deps.sh (mingw-w64). Sourced, never run.
#
# The sourcing script sets, before calling deps_main:
#   CACHE_ROOT      cache root; each prefix is CACHE_ROOT/<key>
#   KEY_PREFIX      toolchain part of the key, e.g. "r2-em3.1.6"
#   STAMP_NAME      file written last into a complete prefix
#   DEPS_CMAKE      array: the cmake command to configure with (e.g. emcmake cmake)
#   DEPS_CMAKE_ARGS array: extra configure arguments for every library
# and defines the hooks deps_ensure_tools, deps_before_build and
# deps_build_libraries (which calls build_one / build_image_png ... ).
# Sources: the versions apt-get source would fetch, pinned in the key, so a new
# Debian version of any of them gives a new prefix.

# The source packages; a sourcing script may set its own list after sourcing (the
# browser build needs no font renderer).
SRC_PACKAGES=(libsdl2 freetype libsdl2-ttf libsdl2-image)
JOBS="${TORIVEL_DEPS_JOBS:-${TORIVEL_WEB_JOBS:-$(nproc 2>/dev/null || echo 2)}}"
DEPS_LOG_TAG="${DEPS_LOG_TAG:-build-deps}"

log() { printf '[%s] %s\n' "$DEPS_LOG_TAG" "$*" >&2; }
die() { printf '[%s] error: %s\n' "$DEPS_LOG_TAG" "$*" >&2; exit 1; }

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

# ensure_commands CMD=PACKAGE...: installs the packages of the missing commands.
ensure_commands() {
  local missing=() pair
  for pair in "$@"; do
    command -v "${pair%%=*}" >/dev/null 2>&1 || missing+=("${pair#*=}")
  done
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
    # The listing with its times is the fingerprint; apt's list names are plain.
    # shellcheck disable=SC2010
    ls -l --time-style=+%s /var/lib/apt/lists/ 2>/dev/null | grep -i '_Sources' || true
    cat /etc/apt/sources.list /etc/apt/sources.list.d/* /etc/apt/preferences \
      /etc/apt/preferences.d/* 2>/dev/null || true
    printf '%s\n' "$@"
  } | cksum | cut -d' ' -f1
}

# Fills the associative array VER with package -> version (memoised in the
# cache root, so that a second run need not load apt's cache).
resolve_src_versions() {
  local memo="$CACHE_ROOT/.src-versions" fp p v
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
# Building
# ---------------------------------------------------------------------------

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
    "${DEPS_CMAKE[@]}" -S "$src" -B "$bdir" -G "$(cmake_generator)" \
      -DCMAKE_BUILD_TYPE="${DEPS_BUILD_TYPE:-MinSizeRel}" \
      -DCMAKE_INSTALL_PREFIX="$PREFIX" \
      -DCMAKE_PREFIX_PATH="$PREFIX" \
      -DCMAKE_FIND_ROOT_PATH="$PREFIX" \
      -DCMAKE_INSTALL_LIBDIR=lib \
      -DBUILD_SHARED_LIBS=OFF \
      -DCMAKE_POSITION_INDEPENDENT_CODE=OFF \
      "${DEPS_CMAKE_ARGS[@]}" \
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

# The recipes both builds share; extra cmake arguments follow the source folder.
build_sdl2() {
  local src="$1"
  shift
  build_one sdl2 "$src" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF "$@"
}

build_freetype() {
  local src="$1"
  shift
  build_one freetype "$src" \
    -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON "$@"
}

build_ttf() {
  local src="$1"
  shift
  build_one sdl2_ttf "$src" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF "$@"
}

# PNG only, decoded by SDL2_image's built-in stb_image backend.
build_image() {
  local src="$1" off=() f
  shift
  for f in AVIF BMP GIF JPG JXL LBM PCX PNM QOI SVG TGA TIF WEBP XCF XPM XV; do
    off+=("-DSDL2IMAGE_$f=OFF")
  done
  build_one sdl2_image "$src" \
    -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF \
    -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON \
    "${off[@]}" "$@"
  # PNG is decoded by the built-in stb_image backend, yet the installed
  # config still calls find_dependency(PNG) / find_dependency(JPEG). It puts
  # its own folder on CMAKE_MODULE_PATH for that call, so Find modules placed
  # there, which only make empty imported targets, satisfy it.
  local cfgdir="$PREFIX/lib/cmake/SDL2_image" dep
  [ -d "$cfgdir" ] || die "SDL2_image installed no CMake config in $cfgdir"
  for dep in PNG JPEG; do
    cat >"$cfgdir/Find$dep.cmake" <<EOT
# Installed by torivel's tools/deps/common.sh: SDL2_image here decodes
# images with its built-in stb_image backend and needs no lib$(echo "$dep" | tr '[:upper:]' '[:lower:]').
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

# The prefix for the current source versions; prints its path as the last line
# on stdout. Builds it when it is not complete yet.
deps_main() {
  local t_start key p
  t_start=$(date +%s)
  deps_ensure_tools

  declare -gA VER=()
  ensure_deb_src
  key="$KEY_PREFIX"
  for p in "${SRC_PACKAGES[@]}"; do
    key="$key-${p}_${VER[$p]}"
  done
  key="${key//[:~]/_}"
  PREFIX="$CACHE_ROOT/$key"

  if [ -f "$PREFIX/$STAMP_NAME" ]; then
    deps_up_to_date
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

  deps_before_build

  WORK="$CACHE_ROOT/work-$key"
  LOGS="$PREFIX/logs"
  rm -rf "$WORK" "$PREFIX"
  mkdir -p "$WORK/src" "$LOGS"

  log "fetching sources: ${SRC_PACKAGES[*]}"
  local pinned=()
  for p in "${SRC_PACKAGES[@]}"; do pinned+=("$p=${VER[$p]}"); done
  (cd "$WORK/src" && apt-get source -q "${pinned[@]}" >"$LOGS/apt-source.log" 2>&1) \
    || { tail -n 20 "$LOGS/apt-source.log" >&2; die "apt-get source failed"; }

  declare -gA SRC=()
  for p in "${SRC_PACKAGES[@]}"; do SRC[$p]="$(unpacked_dir "$p" "${VER[$p]}")"; done

  deps_build_libraries

  {
    echo "key=$key"
    for p in "${SRC_PACKAGES[@]}"; do echo "$p=${VER[$p]}"; done
    deps_stamp_lines
    echo "built=$(date -u +%Y-%m-%dT%H:%M:%SZ)"
    echo "seconds=$(( $(date +%s) - t_start ))"
  } >"$PREFIX/$STAMP_NAME.tmp"
  mv "$PREFIX/$STAMP_NAME.tmp" "$PREFIX/$STAMP_NAME"
  [ "${TORIVEL_DEPS_KEEP_BUILD:-${TORIVEL_WEB_KEEP_BUILD:-0}}" = 1 ] || rm -rf "$WORK"
  log "done in $(( $(date +%s) - t_start ))s: $PREFIX"
  printf '%s\n' "$PREFIX"
}

# Hooks with do-nothing defaults.
deps_up_to_date() { :; }
deps_before_build() { :; }
deps_stamp_lines() { :; }

# Copies each library's licence texts (and Debian's copyright file, which names
# the code bundled inside) to $PREFIX/share/licenses/<source package>/.
collect_licences() {
  local p dir f
  for p in "${SRC_PACKAGES[@]}"; do
    dir="$PREFIX/share/licenses/$p"
    mkdir -p "$dir"
    for f in "${SRC[$p]}"/LICENSE* "${SRC[$p]}"/COPYING* "${SRC[$p]}"/docs/LICENSE.TXT \
        "${SRC[$p]}"/docs/FTL.TXT "${SRC[$p]}"/docs/GPLv2.TXT; do
      [ -f "$f" ] && cp "$f" "$dir/"
    done
    [ -f "${SRC[$p]}/debian/copyright" ] && cp "${SRC[$p]}/debian/copyright" "$dir/debian-copyright.txt"
    compgen -G "$dir/*" >/dev/null || die "no licence text found for $p"
  done
}
