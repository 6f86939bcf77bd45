#!/usr/bin/env bash
# Builds Torivel and starts it. With --web, builds the browser bundle into
# build-web/bundle and serves it on 127.0.0.1 instead; with --web --lan, on this
# computer's local network address, for a tablet.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--web" ]; then
  shift
  exec bash tools/web/bundle.sh --serve "$@"
fi

bash tools/setup.sh desktop
cmake --preset desktop_release -DTORIVEL_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
exec build/torivel
