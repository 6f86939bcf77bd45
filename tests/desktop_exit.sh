#!/usr/bin/env bash
# Ends the real game from outside, as the world does, and checks that it always leaves
# through its exit path: status 0, nothing on the console but the banner, and exactly
# one row for the session that was open.
#
# Usage: desktop_exit.sh GAME XWIN_TOOL CASE
#   signal-TERM, signal-INT, signal-HUP, signal-QUIT   a signal during play
#   window-destroyed    another client destroys the window during play (BadWindow)
#   connection-killed   the server closes the game's connection during play (xkill)
#   server-ends         the X server ends during play (logout, shutdown)
#   hup-ignored         started with HUP ignored (nohup): a hangup leaves the game running
#   read-only-install   the program's folder takes no session folder: at exit the row goes
#                       to the user's own folder ($XDG_DATA_HOME/Torivel/session_logs)
#   lock-held-TERM      another program holds the session file's lock and keeps it
#   lock-held-close     (flock FILE sleep 60) while one answer is played; SIGTERM, or the
#                       window's close, ends the game within a few seconds all the same,
#                       the holder still holding, and the row is in the user's own folder
#   both-locks-held     the user-folder file is locked too: the row is written to it past
#                       its lock rather than lost
#   no-display          no display can be opened: the game ends at once, writing nothing
#   offscreen-asked     SDL_VIDEODRIVER=offscreen, asked for, is honoured; SIGTERM ends it
# Every wait is bounded; a game still running after 15 s is a failure (4 s while another
# program holds a lock: far less than the holder keeps it).
set -uo pipefail
game=$1 tool=$2 case=$3
here=$(cd "$(dirname "$0")" && pwd)
stage=$(cd "$(dirname "$game")" && pwd)
work=$(mktemp -d)
xvfb_pid="" game_pid="" holders=()
cleanup() {
  [ -n "$game_pid" ] && kill -KILL "$game_pid" 2>/dev/null
  # Each holder leads its own process group, with the sleep that holds the lock.
  for holder in "${holders[@]}"; do kill -KILL -- "-$holder" 2>/dev/null; done
  [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL ($case): $*"; for f in out err; do echo "--- $f"; cat "$work/$f" 2>/dev/null; done; exit 1; }

# The game keeps its log beside itself: a copy of it in a folder of its own keeps
# tests that run at the same time apart.
ln "$game" "$work/torivel" 2>/dev/null || cp "$game" "$work/torivel"
ln -s "$stage/assets" "$work/assets"
ln -s "$stage/NotoSansKR-VF.ttf" "$work/NotoSansKR-VF.ttf"
mkdir -m 700 "$work/run"
log="$work/session_logs/brelix_27_picture_naming_sessions.csv"

start_x() {
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1920x1080x24 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 200); do
    [ -s "$work/display" ] && { display=":$(head -n1 "$work/display")"; return; }
    sleep 0.05
  done
  fail "Xvfb did not start: $(cat "$work/xvfb.log")"
}

# Starts the game with every signal at its default, as a desktop launcher starts it.
start_game() {
  env --default-signal -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY "$@" XDG_RUNTIME_DIR="$work/run" \
      LSAN_OPTIONS="suppressions=$here/lsan_system_libs.supp:print_suppressions=0" \
      "$work/torivel" >"$work/out" 2>"$work/err" &
  game_pid=$!
}

# Waits for the game to end, 15 s at most or as many seconds as given; sets rc.
wait_game() {
  local limit=${1:-15}
  for _ in $(seq $((limit * 20))); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$game_pid" 2>/dev/null && fail "the game was still running $limit s later"
  wait "$game_pid"
  rc=$?
  game_pid=""
}

check_quiet_exit() {
  [ "$rc" -eq 0 ] || fail "exit status $rc"
  { [ "$(wc -l <"$work/out")" -eq 5 ] && tail -n1 "$work/out" | grep -qx '현재 플랫폼: Linux'; } ||
    fail "standard output is not just the banner"
  [ ! -s "$work/err" ] || fail "something was printed on standard error"
}

# One session in play, its row not yet written.
start_playing() {
  start_x
  start_game "$@" DISPLAY="$display"
  id=$(DISPLAY="$display" "$tool" wait-drawn Torivel) || fail "no game window"
  DISPLAY="$display" "$tool" click "$id" 700 500 || fail "the click did not start a run"
  [ ! -e "$log" ] || fail "a row was written before the session ended"
}

check_one_stopped_row() {
  [ -f "$log" ] || fail "no session file"
  [ "$(wc -l <"$log")" -eq 2 ] || fail "expected the header and one row: $(cat "$log")"
  sed -n 2p "$log" | grep -q '^brelix_27_picture_naming,stopped,' || fail "row: $(sed -n 2p "$log")"
}

# Another program takes FILE's lock and keeps it for a minute (util-linux flock makes
# the file); returns once the lock is held.
hold_lock() {
  setsid flock "$1" sleep 60 &
  holders+=("$!")
  for _ in $(seq 200); do
    flock -n "$1" true || return 0
    sleep 0.05
  done
  fail "flock did not take the lock on $1"
}

check_locks_still_held() {
  for holder in "${holders[@]}"; do
    kill -0 "$holder" 2>/dev/null || fail "the game ended only after a lock holder did"
  done
}

# One answer, once the press that started the run has settled (half a second).
answer_one() {
  sleep 0.6
  DISPLAY="$display" "$tool" click "$id" 434 499 || fail "the answer's click changed nothing"
}

case "$case" in
  signal-*)
    start_playing
    kill -s "${case#signal-}" "$game_pid"
    wait_game; check_quiet_exit; check_one_stopped_row ;;
  window-destroyed|connection-killed)
    start_playing
    [ "$case" = connection-killed ] && DISPLAY="$display" "$tool" kill "$id"
    [ "$case" = window-destroyed ] && DISPLAY="$display" "$tool" destroy "$id"
    wait_game; check_quiet_exit; check_one_stopped_row ;;
  server-ends)
    start_playing
    kill -TERM "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=""
    wait_game; check_quiet_exit; check_one_stopped_row ;;
  hup-ignored)
    start_playing --ignore-signal=HUP
    kill -s HUP "$game_pid"
    sleep 0.5
    kill -0 "$game_pid" 2>/dev/null || fail "a hangup ended the game although it was started to ignore it"
    kill -s TERM "$game_pid"
    wait_game; check_quiet_exit; check_one_stopped_row ;;
  read-only-install)
    echo "not a folder" >"$work/session_logs"
    log="$work/home/Torivel/session_logs/brelix_27_picture_naming_sessions.csv"
    start_playing XDG_DATA_HOME="$work/home"
    kill -s TERM "$game_pid"
    wait_game; check_quiet_exit; check_one_stopped_row
    [ "$(cat "$work/session_logs")" = "not a folder" ] || fail "the file in the session folder's place was changed" ;;
  lock-held-TERM|lock-held-close|both-locks-held)
    users_log="$work/home/Torivel/session_logs/brelix_27_picture_naming_sessions.csv"
    start_playing XDG_DATA_HOME="$work/home"
    hold_lock "$log"
    if [ "$case" = both-locks-held ]; then mkdir -p "$(dirname "$users_log")"; hold_lock "$users_log"; fi
    answer_one
    if [ "$case" = lock-held-close ]; then
      DISPLAY="$display" "$tool" close "$id" || fail "the window could not be asked to close"
    else
      kill -s TERM "$game_pid"
    fi
    wait_game 4; check_quiet_exit; check_locks_still_held
    [ ! -s "$log" ] || fail "the locked session file was written to: $(cat "$log")"
    log=$users_log; check_one_stopped_row
    sed -n 2p "$log" | awk -F, '$8 + $9 != 1 { exit 1 }' || fail "the row does not hold the one answer: $(sed -n 2p "$log")" ;;
  no-display)
    # No X server, none named, or a driver that does not exist; and the built-in
    # headless drivers are not taken as a display.
    for setting in "-u DISPLAY" "DISPLAY=:4711" "SDL_VIDEODRIVER=no-such-driver"; do
      # shellcheck disable=SC2086
      start_game $setting
      wait_game; check_quiet_exit
      [ ! -e "$work/session_logs" ] || fail "$setting: a session folder was made"
    done ;;
  offscreen-asked)
    start_game -u DISPLAY SDL_VIDEODRIVER=offscreen
    sleep 1
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended although the off-screen driver was asked for"
    kill -TERM "$game_pid"
    wait_game; check_quiet_exit ;;
  *) echo "unknown case $case" >&2; exit 2 ;;
esac
echo "ok ($case)"
