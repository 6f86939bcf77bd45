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

command -v chromium >/dev/null 2>&1 || { echo "tests/web: no chromium (tools/setup.sh web installs it)" >&2; exit 1; }
bundle="${TORIVEL_WEB_BUNDLE:-../../build-web/bundle}"
[ -s "$bundle/torivel.wasm" ] || { echo "tests/web: no bundle in $bundle (run tools/web/bundle.sh)" >&2; exit 1; }
bundle="$(cd "$bundle" && pwd)"

# The tests would pass on the bundle from before an edit: refuse one that is older
# than what it is made of. The build renews its stamp on every whole build.
rebuild="bash tools/web/bundle.sh (or cmake --build build-web -j8)"
stamp="$(dirname "$bundle")/bundle.stamp"
if [ -f "$stamp" ]; then
  newer="$(cd ../.. && find game shared web tools/web tools/assets cmake CMakeLists.txt \
    \( -name node_modules -o -name __pycache__ -o -name '.?*' \) -prune -o -type f \
    ! -name '*.md' ! -name 'test_*.py' ! -path tools/web/serve.mjs ! -path tools/web/bundle.sh \
    ! -path tools/web/env.sh -newer "$stamp" -print -quit)"
  if [ -n "$newer" ]; then
    echo "tests/web: the bundle in $bundle is older than $newer; rebuild it: $rebuild" >&2
    exit 1
  fi
elif [ -z "${TORIVEL_WEB_BUNDLE:-}" ]; then
  echo "tests/web: $bundle comes from an unfinished or older build; rebuild it: $rebuild" >&2
  exit 1
fi

if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
exec node --test --test-concurrency=1 "${options[@]}" "${files[@]}"
