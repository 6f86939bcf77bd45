# shellcheck shell=bash
# Source this file (bash) for running Windows programs under Debian's wine64:
#
#   . tools/windows/wine-env.sh
#   wine_prefix_ready            # the shared prepared prefix (made once, cached)
#   wine_fresh_prefix DIR        # a private copy of it in DIR, for tests that install things
#   wine_run TIMEOUT PROGRAM.exe [ARGS...]
#
# Exports WINE64 (Debian puts it at /usr/lib/wine/wine64, not on PATH),
# WINEDEBUG=-all and WINEDLLOVERRIDES that keep wine from offering to install
# Mono and Gecko. The prepared prefix lives outside the clone, keyed by wine's
# version: ${TORIVEL_WINE_CACHE:-$HOME/.cache/torivel}/wineprefix-<version>.

WINE64="${WINE64:-/usr/lib/wine/wine64}"
[ -x "$WINE64" ] || WINE64="$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)"
WINESERVER="$(dirname "$WINE64")/wineserver"
[ -x "$WINESERVER" ] || WINESERVER="$(command -v wineserver || echo wineserver)"
export WINE64 WINESERVER
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

wine_version() {
  dpkg-query -W -f='${Version}' wine64 2>/dev/null | tr ':~+' '___' || echo unknown
}

# Prints the shared prefix's path, making it first when missing. Several
# processes may ask at once: one makes it, the others wait for it.
wine_prefix_ready() {
  local root="${TORIVEL_WINE_CACHE:-$HOME/.cache/torivel}" dir tmp
  dir="$root/wineprefix-$(wine_version)"
  if [ ! -f "$dir/.torivel-prefix-complete" ]; then
    mkdir -p "$root"
    (
      flock 7
      if [ ! -f "$dir/.torivel-prefix-complete" ]; then
        tmp="$dir.tmp.$$"
        rm -rf "$tmp"
        mkdir -p "$tmp"
        echo "[wine] preparing a wine prefix in $dir (once)" >&2
        WINEPREFIX="$tmp" DISPLAY="" timeout 300 "$WINE64" wineboot --init >/dev/null 2>&1 || true
        WINEPREFIX="$tmp" timeout 60 "$WINESERVER" -w || true
        [ -f "$tmp/system.reg" ] || { echo "[wine] wineboot made no prefix" >&2; exit 1; }
        : >"$tmp/.torivel-prefix-complete"
        rm -rf "$dir"
        mv "$tmp" "$dir"
      fi
    ) 7>"$root/.wineprefix.lock" || return 1
  fi
  printf '%s\n' "$dir"
}

# wine_fresh_prefix DIR: DIR becomes a private copy of the prepared prefix.
# The files are hard links (wine replaces files, it does not write into them),
# except the registry, which is copied.
wine_fresh_prefix() {
  local src f
  src="$(wine_prefix_ready)" || return 1
  rm -rf "$1"
  cp -al "$src" "$1" 2>/dev/null || cp -a "$src" "$1"
  for f in "$1"/*.reg; do cp --remove-destination "$src/$(basename "$f")" "$f"; done
  # Wine links the user's Desktop, Documents and the like to the Unix home: in the
  # copy they become folders of its own, so that what a test installs stays in it.
  for f in "$1"/drive_c/users/*/*; do
    if [ -L "$f" ]; then rm "$f" && mkdir "$f"; fi
  done
}

# wine_run SECONDS PROGRAM [ARGS...]: runs it in $WINEPREFIX and kills it after SECONDS.
wine_run() {
  local limit="$1"
  shift
  timeout -k 5 "$limit" "$WINE64" "$@"
}

# Ends every process of $WINEPREFIX (wineserver -k), waiting a bounded time.
wine_stop() {
  timeout 30 "$WINESERVER" -k >/dev/null 2>&1 || true
  timeout 30 "$WINESERVER" -w >/dev/null 2>&1 || true
}
