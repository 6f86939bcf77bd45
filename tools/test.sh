#!/usr/bin/env bash
# Builds and runs every test: the desktop tests under AddressSanitizer and
# UndefinedBehaviorSanitizer with warnings as errors, the lint (tools/lint.sh, which
# reads that build's compile_commands.json), the Windows package and its
# tests under wine, then the browser bundle and its tests in headless Chromium,
# and their core set in Chromium, Firefox ESR and WebKitGTK.
# usage: tools/test.sh [--desktop]
#   --desktop: only the desktop tests and the lint
set -euo pipefail
cd "$(dirname "$0")/.."

desktop_only=false
for arg in "$@"; do
  case "$arg" in
    --desktop) desktop_only=true ;;
    *) echo "test.sh: unknown argument '$arg' (--desktop)" >&2; exit 2 ;;
  esac
done

if $desktop_only; then
  bash tools/setup.sh desktop test lint
else
  bash tools/setup.sh desktop test web windows lint engines
fi
cmake --preset desktop_asan >/dev/null
cmake --build build-asan -j"$(nproc)"
ctest --preset desktop_asan -j"$(nproc)"
bash tools/lint.sh build-asan
$desktop_only && exit 0

bash tools/windows/package.sh
bash tests/windows/run.sh

if [ -f tools/web/bundle.sh ]; then
  bash tools/web/bundle.sh
  bash tests/web/run.sh
  bash tests/web/run-engines.sh
fi
