#!/usr/bin/env bash
# Builds and runs every test: the desktop tests under AddressSanitizer and
# UndefinedBehaviorSanitizer with warnings as errors, the lint (tools/lint.sh, which
# reads that build's compile_commands.json), the Windows package and its
# tests under wine, then the browser bundle and its tests in headless Chromium,
# and their core set in Chromium, Firefox ESR and WebKitGTK.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh desktop test web windows lint engines
cmake --preset desktop_asan >/dev/null
cmake --build build-asan -j"$(nproc)"
ctest --preset desktop_asan -j"$(nproc)"
bash tools/lint.sh build-asan

bash tools/windows/package.sh
bash tests/windows/run.sh

if [ -f tools/web/bundle.sh ]; then
  bash tools/web/bundle.sh
  bash tests/web/run.sh
  bash tests/web/run-engines.sh
fi
