#!/usr/bin/env bash
# Builds the browser bundle: build-web/bundle/ holds exactly the files to serve
# (the page, torivel.js / .wasm, the pictures that the program fetches after its
# first frame (torivel-pictures.data), the records view, the app manifest and
# icons, the service worker, and .br / .gz copies). Any static server can serve
# the folder; tools/web/serve.mjs also picks the compressed copies.
#
# usage: tools/web/bundle.sh [--serve [--lan]]
#   --serve  then serves build-web/bundle on 127.0.0.1 and prints the address
#   --lan    serves it on this computer's local network address instead (for a tablet)
#
# A fresh machine first builds the libraries (tools/web/build-deps.sh, a few
# minutes, once); later runs reuse them.
set -euo pipefail
cd "$(dirname "$0")/../.."

serve=0
lan=()
for arg in "$@"; do
  case "$arg" in
    --serve) serve=1 ;;
    --lan) lan=(--lan) ;;
    -h | --help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bundle.sh: unknown argument '$arg' (--serve, --lan)" >&2; exit 2 ;;
  esac
done

bash tools/setup.sh desktop web

# shellcheck source=tools/web/env.sh
. tools/web/env.sh

# A configuration made against other library builds would keep their paths.
if [ -f build-web/CMakeCache.txt ] && ! grep -qF "$TORIVEL_WEB_PREFIX/" build-web/CMakeCache.txt; then
  rm -rf build-web/CMakeCache.txt build-web/CMakeFiles
fi
emcmake cmake --preset web_release \
  -DCMAKE_PREFIX_PATH="$TORIVEL_WEB_PREFIX" -DCMAKE_FIND_ROOT_PATH="$TORIVEL_WEB_PREFIX" >/dev/null
cmake --build build-web -j"$(nproc)"

echo "Bundle: $(pwd)/build-web/bundle"

if [ "$serve" = 1 ]; then
  exec node tools/web/serve.mjs "${lan[@]}" build-web/bundle
fi
