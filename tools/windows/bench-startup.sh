#!/usr/bin/env bash
# Start-up of the Windows program under wine beside the native Linux program: the
# time from starting the process until its window captioned Torivel exists, on an
# Xvfb screen of 1920 x 1080. A benchmark, not a test.
#   usage: tools/windows/bench-startup.sh [RUNS]   (default 5)
# Needs build-windows/torivel.exe (tools/windows/package.sh) and build/torivel
# (cmake --preset desktop_release && cmake --build build).
set -euo pipefail
cd "$(dirname "$0")/../.."
runs="${1:-5}"
TEST_NAME=bench-startup
# shellcheck source=tests/windows/lib.sh
. tests/windows/lib.sh
trap win_cleanup EXIT
win_setup
folder="$WIN_HOME/바탕 화면/토리벨"
mkdir -p "$folder"
cp -r build-windows/torivel.exe build-windows/assets build-windows/NotoSansKR-VF.ttf "$folder/"
exe="C:\\users\\$WIN_USER\\바탕 화면\\토리벨\\torivel.exe"

# time_to_window COMMAND...: milliseconds until the window shows; then closes it.
time_to_window() {
  local t0 t1 pid wid
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  pid=$!
  # Polled, not waited on: wine's launcher may hand the program on and end first.
  until wid="$(xdotool search --name '^Torivel$' 2>/dev/null | head -n1)" && [ -n "$wid" ]; do
    sleep 0.01
    [ $(( $(date +%s%N) - t0 )) -lt 60000000000 ] || { echo "no window within 60 s" >&2; return 1; }
  done
  t1=$(date +%s%N)
  xdotool key --window "$wid" alt+F4 2>/dev/null || true
  sleep 0.3
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo $(( (t1 - t0) / 1000000 ))
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

wine_stop
cold="$(time_to_window "$WINE64" "$exe")"
echo "wine, first start (wineserver not running): ${cold} ms"
for _ in $(seq 1 "$runs"); do time_to_window "$WINE64" "$exe"; done | median | sed 's/^/wine, warm (median of '"$runs"'): /; s/$/ ms/'
if [ -x build/torivel ]; then
  for _ in $(seq 1 "$runs"); do time_to_window build/torivel; done | median | sed 's/^/native Linux build (median of '"$runs"'): /; s/$/ ms/'
fi
