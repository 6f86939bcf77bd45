# shellcheck shell=bash
# Source this file (bash) to get the browser build's environment:
#
#   . tools/web/env.sh
#
# It builds the libraries first when they are missing (tools/web/build-deps.sh)
# and exports:
#   TORIVEL_WEB_PREFIX  static SDL2 / SDL2_image prefix
#   EM_CACHE            writable copy of emscripten's system-library cache
#   NODE_PATH           includes /usr/share/nodejs (emscripten's JS optimizer
#                       needs Debian's acorn from there for -O1 and above)
# See tools/web/README.md for configuring a CMake project against the prefix.

__torivel_web_env() {
  local dir prefix
  dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
  prefix="$(bash "$dir/build-deps.sh" | tail -n1)" || return 1
  if [ -z "$prefix" ] || [ ! -f "$prefix/.torivel-web-deps-complete" ]; then
    echo "tools/web/env.sh: build-deps.sh did not produce a prefix" >&2
    return 1
  fi
  export TORIVEL_WEB_PREFIX="$prefix"
  # The writable emscripten cache copy that build-deps.sh keeps beside it.
  EM_CACHE="$(bash "$dir/build-deps.sh" --em-cache | tail -n1)" || return 1
  if [ ! -f "$EM_CACHE/.torivel-copy-complete" ]; then
    echo "tools/web/env.sh: missing emscripten cache copy $EM_CACHE" >&2
    return 1
  fi
  export EM_CACHE
  case ":${NODE_PATH:-}:" in
    *:/usr/share/nodejs:*) ;;
    *) export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}" ;;
  esac
}

__torivel_web_env
__torivel_web_rc=$?
unset -f __torivel_web_env
if [ "$__torivel_web_rc" -ne 0 ]; then
  unset __torivel_web_rc
  # shellcheck disable=SC2317  # exit is reached when the file is run, not sourced
  return 1 2>/dev/null || exit 1
fi
unset __torivel_web_rc
