#!/usr/bin/env bash
# Peak memory of the real program under Xvfb: idle in the menu, and after a run of
# 100 answers (Space picks the focused name, moves on from each summary).
#
# usage: tools/measure/run-rss.sh [PROGRAM]   (default build/torivel)
# Prints the peak resident set of each, in KB, and their ratio.
set -euo pipefail
cd "$(dirname "$0")/../.."
program=$(realpath "${1:-build/torivel}")
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
sleep 1
export DISPLAY=$display SDL_AUDIODRIVER=dummy
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$(dirname "$program")"/assets "$work"/ 2>/dev/null || true
cp "$(dirname "$program")"/NotoSansKR-VF.ttf "$work"/ 2>/dev/null || true
cp "$program" "$work"/torivel

# Runs the program while `drive` sends it keys; the peak RSS from /usr/bin/time.
peak() {
  local drive=$1
  /usr/bin/time -f "%M" -o "$work/rss" "$work/torivel" >/dev/null 2>&1 &
  local timer=$!
  local win=""
  for _ in $(seq 50); do
    win=$(xdotool search --name '^Torivel$' 2>/dev/null | head -n1) && [ -n "$win" ] && break
    sleep 0.2
  done
  [ -n "$win" ] || { echo "no window" >&2; exit 1; }
  "$drive" "$win"
  # SDL turns SIGTERM into a quit event: the program closes as through its window.
  pkill -TERM -P "$timer" || true
  wait "$timer" || true
  tail -n 1 "$work/rss"
}
idle() { sleep 3; }
hundred() {
  local win=$1
  xdotool key --window "$win" space   # start
  sleep 0.3
  # 20 levels of 5 answers; after each answer the feedback runs 1.2 s; Space after a
  # level's fifth answer moves on from its summary.
  for level in $(seq 20); do
    for _ in $(seq 5); do
      xdotool key --window "$win" space
      sleep 1.35
    done
    [ "$level" -lt 20 ] && xdotool key --window "$win" space && sleep 0.3
  done
  sleep 0.5
}
menu_kb=$(peak idle)
run_kb=$(peak hundred)
rows=$(tail -n +2 "$work"/session_logs/*.csv 2>/dev/null | grep -c completed || true)
echo "menu peak RSS: ${menu_kb} KB"
echo "after 100 answers: ${run_kb} KB (completed rows: ${rows})"
awk -v a="$run_kb" -v b="$menu_kb" 'BEGIN { printf "ratio: %.2f\n", a / b }'
