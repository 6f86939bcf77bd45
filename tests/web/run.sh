#!/usr/bin/env bash
# Runs the browser tests against build-web/ (tools/web/bundle.sh builds it) in
# Debian's headless Chromium. Screenshots land in build-web/test-shots/.
#
# usage: tests/web/run.sh [NODE_TEST_OPTION...] [FILE.test.mjs...]
#   no file: every tests/web/*.test.mjs; a file is named from here or from tests/web
#   e.g. tests/web/run.sh serve.test.mjs --test-name-pattern="aborted"
set -euo pipefail
caller="$(pwd)"
cd "$(dirname "$0")"

options=()
files=()
for arg in "$@"; do
  case "$arg" in
    -*) options+=("$arg") ;;
    /*)
      if [ -f "$arg" ]; then files+=("$arg"); else echo "tests/web: no test file $arg" >&2; exit 2; fi ;;
    *)
      if [ -f "$caller/$arg" ]; then files+=("$caller/$arg")
      elif [ -f "$arg" ]; then files+=("./$arg")
      else echo "tests/web: no test file $arg" >&2; exit 2
      fi ;;
  esac
done
[ ${#files[@]} -gt 0 ] || files=(./*.test.mjs)

# A test file needs the bundle (and Chromium) when it takes anything from the
# harness but the build folder's path, or the browser or the bundle's server itself; a
# test of plain modules or of the build's files (records-core.test.mjs,
# build.test.mjs) runs whatever state the bundle is in.
needs_bundle() {
  local names
  grep -qE 'playwright|from "[^"]*serve\.mjs"' "$1" && return 0
  grep -q 'harness\.mjs' "$1" || return 1
  names="$(tr '\n' ' ' <"$1" | grep -oE 'import[^;]*from "\./harness\.mjs"' \
    | sed -E 's/^import *\{([^}]*)\} *from.*$/\1/; t; s/.*/*/' | tr ',' '\n' | tr -d ' ' | grep -v '^$' | sort -u)"
  [ "$names" != "BUILD" ]
}

# The tests would pass on the bundle from before an edit: refuse one that is older
# than what it is made of. The build renews its stamp on every whole build.
stale_bundle() {
  command -v chromium >/dev/null 2>&1 || { echo "no chromium (tools/setup.sh web installs it)"; return; }
  local bundle="${TORIVEL_WEB_BUNDLE:-../../build-web/bundle}"
  local rebuild="bash tools/web/bundle.sh (or cmake --build build-web -j8)"
  [ -s "$bundle/torivel.wasm" ] || { echo "no bundle in $bundle (run tools/web/bundle.sh)"; return; }
  bundle="$(cd "$bundle" && pwd)"
  local stamp newer
  stamp="$(dirname "$bundle")/bundle.stamp"
  if [ -f "$stamp" ]; then
    newer="$(cd ../.. && find game shared web tools/web tools/assets cmake CMakeLists.txt \
      \( -name node_modules -o -name __pycache__ -o -name '.?*' \) -prune -o -type f \
      ! -name '*.md' ! -name 'test_*.py' ! -path tools/web/serve.mjs ! -path tools/web/bundle.sh \
      ! -path tools/web/env.sh -newer "$stamp" -print -quit)"
    [ -z "$newer" ] || echo "the bundle in $bundle is older than $newer; rebuild it: $rebuild"
  elif [ -z "${TORIVEL_WEB_BUNDLE:-}" ]; then
    echo "$bundle comes from an unfinished or older build; rebuild it: $rebuild"
  fi
}

runnable=()
refused=()
for f in "${files[@]}"; do
  if needs_bundle "$f"; then refused+=("$f"); else runnable+=("$f"); fi
done
why=""
[ ${#refused[@]} -eq 0 ] || why="$(stale_bundle)"
if [ -z "$why" ]; then
  runnable=("${files[@]}")
  refused=()
fi
if [ ${#refused[@]} -gt 0 ]; then
  echo "tests/web: $why" >&2
  echo "tests/web: not run, as they use the bundle: ${refused[*]#./}" >&2
  [ ${#runnable[@]} -gt 0 ] || exit 1
fi

if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
if [ ${#refused[@]} -eq 0 ]; then
  exec node --test --test-concurrency=1 "${options[@]}" "${runnable[@]}"
fi
node --test --test-concurrency=1 "${options[@]}" "${runnable[@]}" || true
exit 1
