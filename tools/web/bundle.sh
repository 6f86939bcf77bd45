#!/usr/bin/env bash
# Builds the browser bundle into build-web/: index.html, the page's script,
# style and font, torivel.js, torivel.wasm and torivel.data. Any static server
# can serve the folder.
#
# usage: tools/web/bundle.sh [--serve]
#   --serve  then serves build-web/ on 127.0.0.1 (a free port) and prints the address
#
# A fresh machine first builds the libraries (tools/web/build-deps.sh, a few
# minutes, once); later runs reuse them.
set -euo pipefail
cd "$(dirname "$0")/../.."

serve=0
for arg in "$@"; do
  case "$arg" in
    --serve) serve=1 ;;
    -h | --help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bundle.sh: unknown argument '$arg' (--serve)" >&2; exit 2 ;;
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

for f in index.html torivel-input.js torivel-page.js torivel-loader.js torivel-page.css torivel.js torivel.wasm torivel.data; do
  [ -s "build-web/$f" ] || { echo "bundle.sh: build-web/$f is missing" >&2; exit 1; }
done
echo "Bundle: $(pwd)/build-web"

if [ "$serve" = 1 ]; then
  port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')"
  echo "Torivel: http://127.0.0.1:$port/  (Ctrl+C stops the server)"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web
fi
