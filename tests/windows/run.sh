#!/usr/bin/env bash
# The Windows tests, on Debian under wine: the unit tests built for Windows
# (build-windows/tests/torivel_tests.exe, through ctest), then the zip and the
# installer on an Xvfb screen. tools/windows/package.sh builds what they test.
# Screenshots land in build-windows/test-shots/.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null 2>&1 \
  || { echo "tests/windows: no wine64 (tools/setup.sh windows installs it)" >&2; exit 1; }
[ -f build-windows/CTestTestfile.cmake ] || { echo "tests/windows: no build-windows/ (run tools/windows/package.sh)" >&2; exit 1; }

status=0
t0=$(date +%s)
# The shared prepared prefix, made once outside the clone; the tests take copies of it.
bash -c '. tools/windows/wine-env.sh && wine_prefix_ready' >/dev/null
ctest --preset windows_release || status=1
for t in tests/windows/*.test.sh; do
  bash "$t" || status=1
done
# End the shared prefix's wine processes (the unit tests ran in it).
bash -c '. tools/windows/wine-env.sh && WINEPREFIX="$(wine_prefix_ready)" && export WINEPREFIX && wine_stop'
echo "tests/windows: $(( $(date +%s) - t0 )) s"
exit "$status"
