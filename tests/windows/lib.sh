# shellcheck shell=bash
# Shared steps of the Windows package tests (sourced): a private wine prefix, an
# Xvfb screen of 1920 x 1080, and one short play of torivel.exe driven by keys.
# Every wait is bounded; the caller's EXIT trap calls win_cleanup.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=tools/windows/wine-env.sh
. "$ROOT/tools/windows/wine-env.sh"
SHOTS="$ROOT/build-windows/test-shots"
CSV_NAME=brelix_27_picture_naming_sessions.csv
WORK=""
XVFB_PID=""

say() { printf '[%s] %s\n' "$TEST_NAME" "$*"; }
fail() {
  printf '[%s] FAIL: %s\n' "$TEST_NAME" "$*" >&2
  [ -n "${DISPLAY:-}" ] && [ -n "${SHOTS:-}" ] && import -window root "$SHOTS/$TEST_NAME-failure.png" 2>/dev/null \
    && printf '[%s] screen at the failure: %s\n' "$TEST_NAME" "$SHOTS/$TEST_NAME-failure.png" >&2
  exit 1
}

win_setup() {
  # Beside the prepared prefix, so that its copy can be made of hard links.
  local tmp_root="${TORIVEL_WINE_CACHE:-$HOME/.cache/torivel}/wine-tmp"
  mkdir -p "$tmp_root"
  WORK="$(mktemp -d "$tmp_root/run-XXXXXX")"
  mkdir -p "$SHOTS"
  export WINEPREFIX="$WORK/prefix"
  wine_fresh_prefix "$WINEPREFIX" || fail "no wine prefix"
  local d
  WIN_USER=""
  for d in "$WINEPREFIX"/drive_c/users/*; do
    [ "$(basename "$d")" = Public ] || WIN_USER="$(basename "$d")"
  done
  [ -n "$WIN_USER" ] || fail "the wine prefix has no user folder"
  # shellcheck disable=SC2034  # WIN_HOME is for the tests that source this file
  WIN_HOME="$WINEPREFIX/drive_c/users/$WIN_USER"
  # A screen of its own, on a free display number (or on TORIVEL_XVFB_DISPLAY, a
  # number this run was given).
  exec 6>"$WORK/display"
  if [ -n "${TORIVEL_XVFB_DISPLAY:-}" ]; then
    Xvfb ":$TORIVEL_XVFB_DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    for _ in $(seq 1 100); do [ -S "/tmp/.X11-unix/X$TORIVEL_XVFB_DISPLAY" ] && break; sleep 0.1; done
    echo "$TORIVEL_XVFB_DISPLAY" >&6
  else
    Xvfb -displayfd 6 -screen 0 1920x1080x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
  fi
  XVFB_PID=$!
  for _ in $(seq 1 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
  [ -s "$WORK/display" ] || fail "Xvfb did not start"
  DISPLAY=":$(head -n1 "$WORK/display")"
  export DISPLAY
}

win_cleanup() {
  [ -n "${WINEPREFIX:-}" ] && wine_stop
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  [ -n "$WORK" ] && rm -rf "$WORK"
  return 0
}

# wait_for SECONDS COMMAND...: polls until COMMAND succeeds.
wait_for() {
  local limit="$1" t=0
  shift
  until "$@" >/dev/null 2>&1; do
    t=$((t + 1))
    [ "$t" -le $((limit * 5)) ] || return 1
    sleep 0.2
  done
}

rows_in() { if [ -f "$1" ]; then tail -n +2 "$1" | grep -c . || true; else echo 0; fi; }

# picture_in_board SCREENSHOT ICON_FOLDER: prints "RMSE file" of the picture that
# best matches what the play screen's board shows.
picture_in_board() {
  local board="$WORK/board.png" scaled="$WORK/icon.png" size icon
  convert "$1" -crop 1100x260+170+176 +repage -fuzz 3% -trim +repage "$board"
  size="$(identify -format '%wx%h' "$board")"
  for icon in "$2"/*.png; do
    convert "$icon" -background white -alpha remove -alpha off -fuzz 3% -trim +repage -resize "$size!" "$scaled"
    printf '%s %s\n' "$(compare -metric RMSE "$board" "$scaled" null: 2>&1 | sed -n 's/.*(\(.*\))$/\1/p')" "$(basename "$icon")"
  done | sort -g | head -n 1
}

# start_game WINE_ARGS...: starts "$WINE64 WINE_ARGS..." from $WORK, its output in
# $WORK/out.txt and $WORK/err.txt, and waits for the game's window. Sets GAME_PID and GAME_WID.
start_game() {
  # Started from another folder: the files must be found beside the exe, not in the working directory.
  (cd "$WORK" && exec timeout -k 5 180 "$WINE64" "$@" >"$WORK/out.txt" 2>"$WORK/err.txt") &
  GAME_PID=$!
  wait_for 90 xdotool search --name '^Torivel$' || fail "no window captioned Torivel within 90 s"
  GAME_WID="$(xdotool search --name '^Torivel$' | head -n1)"
}

# screen_colours: the window's colours inside the play screen's top bar and board, both
# white there, where the menu shows the background.
screen_colours() {
  import -window "$GAME_WID" "$WORK/now.png" 2>/dev/null \
    && convert "$WORK/now.png" -format '%[hex:p{700,30}] %[hex:p{300,400}]' info:
}
shows_play() { [ "$(screen_colours)" = "FFFFFF FFFFFF" ]; }
shows_menu() { [ "$(screen_colours)" = "F7FAF5 F7FAF5" ]; }

# enter_play: Space on the menu until the play screen shows. A key sent while wine is
# busy is now and then lost: Space goes again while the menu still shows.
enter_play() {
  local try
  wait_for 30 shows_menu || fail "the menu did not show within 30 s"
  for try in 1 2 3; do
    xdotool windowfocus --sync "$GAME_WID" 2>/dev/null || true
    xdotool key space
    wait_for 4 shows_play && return 0
    say "no play screen after Space (try $try)"
  done
  fail "Space did not start a game"
}

# wait_ended SECONDS: waits for the game to end and sets GAME_RC; false when it still runs.
wait_ended() {
  local t=0
  while kill -0 "$GAME_PID" 2>/dev/null; do
    t=$((t + 1))
    [ "$t" -le $(($1 * 5)) ] || return 1
    sleep 0.2
  done
  GAME_RC=0
  wait "$GAME_PID" || GAME_RC=$?
}

# play_once UNIX_FOLDER WINDOWS_EXE_PATH SHOT_NAME: starts the game, checks the banner,
# the window and the play screen, Escape writes one stopped row, Alt+F4 ends it with 0.
play_once() {
  local folder="$1" exe="$2" shot="$3" before wid match
  local csv="$folder/session_logs/$CSV_NAME"
  before="$(rows_in "$csv")"
  start_game "$exe"
  wid="$GAME_WID"
  local geo
  geo="$(xwininfo -id "$wid" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')"
  [ "$geo" = 1440x900 ] || fail "window is $geo, not 1440x900 on a 1920x1080 screen"
  say "window $wid: Torivel, $geo"
  wait_for 30 shows_menu || fail "the menu did not show within 30 s"
  import -window root "$SHOTS/$shot-menu.png"
  enter_play
  sleep 1
  import -window root "$SHOTS/$shot-screen.png"
  import -window "$wid" "$SHOTS/$shot-play.png"
  # The board under the top bar shows one of the shipped pictures: its drawn part
  # matches a picture file scaled to the same size, where the text that stands in
  # for a picture that failed to load matches none.
  match="$(picture_in_board "$SHOTS/$shot-play.png" "$ROOT/build-windows/assets/icons")"
  awk -v m="${match%% *}" 'BEGIN { exit !(m != "" && m < 0.03) }' \
    || fail "the play screen shows no picture (closest: $match; $SHOTS/$shot-play.png)"
  say "play screen shows ${match#* } (RMSE ${match%% *})"
  # A key sent while wine is busy is now and then lost: send Escape again when no row
  # came (a second Escape on the menu does nothing).
  local try
  for try in 1 2 3; do
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
    xdotool key Escape
    wait_for 8 test "$(rows_in "$csv")" -ge "$((before + 1))" && break
    say "no row after Escape (try $try)"
  done
  [ "$(rows_in "$csv")" -ge "$((before + 1))" ] || fail "Escape wrote no row to $csv"
  sleep 1
  [ "$(rows_in "$csv")" -eq "$((before + 1))" ] || fail "Escape wrote more than one row"
  tail -n 1 "$csv" | grep -q '^brelix_27_picture_naming,stopped,' || fail "the row is not a stopped row: $(tail -n 1 "$csv")"
  local size
  size="$(stat -c %s "$csv")"
  xdotool key --window "$wid" alt+F4 2>/dev/null || xdotool key alt+F4
  if ! wait_ended 10; then
    xdotool key alt+F4 2>/dev/null || true
    wait_ended 20 || { kill "$GAME_PID" 2>/dev/null; fail "the window close did not end the program"; }
  fi
  [ "$GAME_RC" -eq 0 ] || fail "exit status $GAME_RC after the window close"
  [ "$(stat -c %s "$csv")" = "$size" ] || fail "the close wrote to the session file again"
  tr -d '\r' <"$WORK/out.txt" >"$WORK/banner.txt"
  [ "$(wc -l <"$WORK/banner.txt")" -eq 5 ] || fail "banner is not five lines: $(cat "$WORK/banner.txt")"
  [ "$(tail -n 1 "$WORK/banner.txt")" = "현재 플랫폼: Windows" ] || fail "banner ends with: $(tail -n 1 "$WORK/banner.txt")"
  say "banner ends with '$(tail -n 1 "$WORK/banner.txt")'; Escape wrote one stopped row; close: status 0, nothing more"
}

# lnk_target FILE.lnk: prints the Unix path in $WINEPREFIX of the shortcut's
# target, read from its LinkInfo (the local base path and the path suffix).
lnk_target() {
  python3 - "$1" "$WINEPREFIX" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
if len(data) < 0x4C or struct.unpack_from("<I", data, 0)[0] != 0x4C:
    sys.exit("not a shortcut: %s" % sys.argv[1])
flags = struct.unpack_from("<I", data, 0x14)[0]
pos = 0x4C
if flags & 0x1:  # HasLinkTargetIDList
    pos += 2 + struct.unpack_from("<H", data, pos)[0]
if not flags & 0x2:  # HasLinkInfo
    sys.exit("the shortcut carries no target path: %s" % sys.argv[1])
size, header, info_flags, _, base_off, _, suffix_off = struct.unpack_from("<7I", data, pos)
def text(off, wide):
    start = pos + off
    if wide:
        end = start
        while data[end:end + 2] != b"\0\0": end += 2
        return data[start:end].decode("utf-16-le")
    return data[start:data.index(b"\0", start)].decode("latin-1")
if header >= 0x24:  # the Unicode forms of both
    base_w, suffix_w = struct.unpack_from("<2I", data, pos + 28)
    path = text(base_w, True) + text(suffix_w, True)
else:
    path = text(base_off, False) + text(suffix_off, False)
if not (info_flags & 0x1) or len(path) < 3 or path[1:3] != ":\\":
    sys.exit("the shortcut's target is not a local path: %r" % path)
print("%s/dosdevices/%s:/%s" % (sys.argv[2], path[0].lower(), path[3:].replace("\\", "/")))
PY
}
