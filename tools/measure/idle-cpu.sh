#!/usr/bin/env bash
# CPU the real program costs while it sits in the menu, beside a bare SDL loop that
# polls events 60 times a second and presents nothing after its first frame. Each
# runs alone on a fresh Xvfb; its own CPU time and the X server's are counted over
# 10 s, after 2 s to settle.
#
# usage: tools/measure/idle-cpu.sh [PROGRAM [BARE_LOOP]]
#        (defaults build/torivel and build/bench/bare_sdl_window)
set -euo pipefail
cd "$(dirname "$0")/../.."
program=$(realpath "${1:-build/torivel}")
bare=$(realpath "${2:-build/bench/bare_sdl_window}")
# Nanoseconds the process has run on a CPU (the scheduler's count, finer than clock ticks),
# all its threads together.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ n += $1 } END { printf "%d\n", n }'; }

# Prints the percent of one core that `command...` and the X server use over 10 s.
measure() {
  local display=:$((200 + RANDOM % 100))
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  local xvfb=$!
  sleep 1
  DISPLAY=$display SDL_AUDIODRIVER=dummy "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep 2
  local p0 x0 p1 x1
  p0=$(cpu_ns "$pid"); x0=$(cpu_ns "$xvfb")
  sleep 10
  p1=$(cpu_ns "$pid"); x1=$(cpu_ns "$xvfb")
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  awk -v p=$((p1 - p0)) -v x=$((x1 - x0)) \
    'BEGIN { printf "%.2f %.2f %.2f\n", p / 1e8, x / 1e8, (p + x) / 1e8 }'
}

read -r gp gx game <<<"$(measure "$program")"
read -r bp bx floor <<<"$(measure "$bare" 14)"
echo "menu, idle: program ${gp} % + X server ${gx} % = ${game} % of a core"
echo "bare loop:  program ${bp} % + X server ${bx} % = ${floor} % of a core"
awk -v a="$game" -v b="$floor" 'BEGIN { if (b > 0) printf "ratio: %.2f\n", a / b; else print "ratio: bare loop used no measurable CPU" }'
