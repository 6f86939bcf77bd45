#!/usr/bin/env bash
# Builds the Windows package on Debian: the static libraries (once, cached by
# tools/windows/build-deps.sh), torivel.exe and its unit tests (build-windows/),
# then build-windows/packages/torivel-windows-x64.zip and
# torivel-windows-x64-setup.exe (per-user installer).
#   usage: tools/windows/package.sh [--no-tests]
set -euo pipefail
cd "$(dirname "$0")/../.."

tests=ON
for arg in "$@"; do
  case "$arg" in
    --no-tests) tests=OFF ;;
    *) echo "package.sh: unknown argument '$arg' (--no-tests)" >&2; exit 2 ;;
  esac
done

bash tools/setup.sh desktop windows
TORIVEL_WINDOWS_PREFIX="$(bash tools/windows/build-deps.sh | tail -n1)"
[ -f "$TORIVEL_WINDOWS_PREFIX/.torivel-windows-deps-complete" ] \
  || { echo "package.sh: no library prefix from build-deps.sh" >&2; exit 1; }
export TORIVEL_WINDOWS_PREFIX

# A configuration made against other library builds would keep their paths.
if [ -f build-windows/CMakeCache.txt ] && ! grep -qF "$TORIVEL_WINDOWS_PREFIX" build-windows/CMakeCache.txt; then
  rm -rf build-windows/CMakeCache.txt build-windows/CMakeFiles
fi
jobs="$(nproc)"
[ "$jobs" -le 8 ] || jobs=8
cmake --preset windows_release -DTORIVEL_TESTS="$tests" >/dev/null
cmake --build build-windows -j"$jobs"
# UTF-8 file names in the zip (the pictures are named in Hangul).
(cd build-windows && LC_ALL=C.UTF-8 cpack -G ZIP >/dev/null && LC_ALL=C.UTF-8 cpack -G NSIS >/dev/null)
ls -l build-windows/packages/torivel-windows-x64.zip build-windows/packages/torivel-windows-x64-setup.exe
