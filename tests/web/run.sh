#!/usr/bin/env bash
# Runs the browser tests against build-web/ (tools/web/bundle.sh builds it) in
# Debian's headless Chromium. Screenshots land in build-web/test-shots/.
set -euo pipefail
cd "$(dirname "$0")"

command -v chromium >/dev/null 2>&1 || { echo "tests/web: no chromium (tools/setup.sh web installs it)" >&2; exit 1; }
bundle="${TORIVEL_WEB_BUNDLE:-../../build-web/bundle}"
[ -s "$bundle/torivel.wasm" ] || { echo "tests/web: no bundle in $bundle (run tools/web/bundle.sh)" >&2; exit 1; }

if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
exec node --test --test-concurrency=1 ./*.test.mjs
