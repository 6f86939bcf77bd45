#!/usr/bin/env bash
# The zip, unzipped into a folder with a Hangul name and a space
# (바탕 화면\토리벨), run under wine on a 1920 x 1080 screen.
set -euo pipefail
TEST_NAME=windows-zip
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
zip="$ROOT/build-windows/packages/torivel-windows-x64.zip"
[ -s "$zip" ] || fail "no $zip (tools/windows/package.sh builds it)"
trap win_cleanup EXIT
win_setup

folder="$WIN_HOME/바탕 화면/토리벨"
mkdir -p "$folder"
# Every name in the zip is flagged UTF-8, so Windows' own unzip shows the Hangul names.
python3 - "$zip" "$folder" "$ROOT/RESEARCH_BASIS.md" <<'PY'
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
bad = [i.filename for i in z.infolist() if not i.filename.isascii() and not i.flag_bits & 0x800]
if bad: sys.exit("names not flagged UTF-8: %s" % bad[:3])
if "torivel.exe" not in z.namelist(): sys.exit("no torivel.exe at the top of the zip")
# The guide's last line names the research note as shipped beside the game.
if "RESEARCH_BASIS.md" not in z.namelist(): sys.exit("no RESEARCH_BASIS.md at the top of the zip")
if z.read("RESEARCH_BASIS.md") != open(sys.argv[3], "rb").read(): sys.exit("the zip's RESEARCH_BASIS.md is not the repository's")
z.extractall(sys.argv[2])
PY
# One program that needs only Windows' own DLLs, a GUI program with its icon and
# version information, and the licences of what is linked into it.
exe="$folder/torivel.exe"
headers="$(x86_64-w64-mingw32-objdump -p "$exe")"
grep -q 'Subsystem.*Windows GUI' <<<"$headers" || fail "torivel.exe is not a GUI program"
dlls="$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr '[:upper:]' '[:lower:]' | sort -u | tr '\n' ' ')"
for dll in $dlls; do
  case "$dll" in
    advapi32.dll | gdi32.dll | imm32.dll | kernel32.dll | msvcrt.dll | ole32.dll | oleaut32.dll | setupapi.dll | \
      shell32.dll | user32.dll | version.dll | winmm.dll) ;;
    *) fail "torivel.exe needs $dll, which Windows does not bring (imports: $dlls)" ;;
  esac
done
resources="$(x86_64-w64-mingw32-windres -i "$exe" -O rc 2>/dev/null)"
grep -q 'RT_GROUP_ICON' <<<"$resources" || fail "torivel.exe has no icon"
grep -q 'VALUE "ProductName", "Torivel"' <<<"$resources" || fail "torivel.exe has no version information"
for lib in libsdl2 freetype libsdl2-ttf libsdl2-image mingw-w64; do
  compgen -G "$folder/assets/licenses/libraries/$lib/*" >/dev/null || fail "no licence of $lib in the package"
done
say "torivel.exe: GUI program, imports only $dlls; icon, version information, licences"

exe_path="C:\\users\\$WIN_USER\\바탕 화면\\토리벨\\torivel.exe"
play_once "$folder" "$exe_path" zip
csv="$folder/session_logs/$CSV_NAME"

probe="$ROOT/build-windows/tests/windows_probe.exe"
[ -s "$probe" ] || fail "no $probe (tools/windows/package.sh builds it)"
cp "$probe" "$WIN_HOME/windows_probe.exe"
probe_path="C:\\users\\$WIN_USER\\windows_probe.exe"

# Windows shuts down, restarts or signs the user out with the game open. In play the
# session ends as one stopped row before the program is ended; a shutdown that was
# cancelled changes nothing.
before="$(rows_in "$csv")"
start_game "$exe_path"
enter_play
if ! timeout 60 "$WINE64" "$probe_path" cancel-end Torivel; then
  kill -0 "$GAME_PID" 2>/dev/null || fail "a cancelled shutdown ended the program"
  fail "the cancelled shutdown reached no window"
fi
sleep 1
kill -0 "$GAME_PID" 2>/dev/null || fail "a cancelled shutdown ended the program"
[ "$(rows_in "$csv")" -eq "$before" ] || fail "a cancelled shutdown wrote a row"
timeout 60 "$WINE64" wineboot --end-session || fail "wineboot --end-session failed (status $?)"
wait_ended 30 || fail "the program still runs 30 s after the session ended in play"
[ "$GAME_RC" -eq 0 ] || fail "exit status $GAME_RC after the session ended in play"
[ "$(rows_in "$csv")" -eq "$((before + 1))" ] || fail "the session ended in play: $(rows_in "$csv") rows, not $((before + 1))"
tail -n 1 "$csv" | grep -q '^brelix_27_picture_naming,stopped,' || fail "the row is not a stopped row: $(tail -n 1 "$csv")"
say "the user's session ended in play: one stopped row, status 0; a cancelled shutdown changed nothing"

# In the menu no session is open, and only the rows kept back are written: here the
# program's folder takes no session folder, so Escape's row waits, and at the end it
# goes to the user's own folder (%APPDATA%\Torivel\session_logs).
mv "$folder/session_logs" "$WORK/session_logs"
echo "not a folder" >"$folder/session_logs"
user_csv="$WIN_HOME/AppData/Roaming/Torivel/session_logs/$CSV_NAME"
start_game "$exe_path"
enter_play
for try in 1 2 3; do
  xdotool windowfocus --sync "$GAME_WID" 2>/dev/null || true
  xdotool key Escape
  wait_for 4 shows_menu && break
  say "no menu after Escape (try $try)"
done
shows_menu || fail "Escape did not end the game"
[ ! -e "$user_csv" ] || fail "the row did not wait for the end: $(cat "$user_csv")"
timeout 60 "$WINE64" wineboot --end-session || fail "wineboot --end-session failed (status $?)"
wait_ended 30 || fail "the program still runs 30 s after the session ended in the menu"
[ "$GAME_RC" -eq 0 ] || fail "exit status $GAME_RC after the session ended in the menu"
[ "$(rows_in "$user_csv")" -eq 1 ] || fail "the session ended in the menu: $(rows_in "$user_csv") rows in $user_csv, not 1"
tail -n 1 "$user_csv" | grep -q '^brelix_27_picture_naming,stopped,' || fail "the kept row is not a stopped row"
[ "$(cat "$folder/session_logs")" = "not a folder" ] || fail "the file in the session folder's place was changed"
rm "$folder/session_logs"
mv "$WORK/session_logs" "$folder/session_logs"
say "the user's session ended in the menu: no new row; the kept one went to %APPDATA%\\Torivel; status 0"

# Started from a console whose output code page is 949, as on a Korean Windows: the
# banner goes to that console, and the game leaves its code page as it found it, so
# that the Korean output of programs run there afterwards stays readable.
rm -f "$WIN_HOME/console.txt"
# Each word its own argument: wine quotes only the exe's path, as cmd expects.
start_game wineconsole cmd /c chcp 949 '>nul' '&' "$exe_path" '&' "$probe_path" console "C:\\users\\$WIN_USER\\console.txt"
wait_for 30 shows_menu || fail "the menu did not show within 30 s"
xdotool windowfocus --sync "$GAME_WID" 2>/dev/null || true
xdotool key --window "$GAME_WID" alt+F4 2>/dev/null || xdotool key alt+F4
wait_ended 30 || fail "the console did not end 30 s after the window close"
[ -s "$WIN_HOME/console.txt" ] || fail "nothing was read from the console"
tr -d '\r' <"$WIN_HOME/console.txt" >"$WORK/console.txt"
grep -qx Torivel "$WORK/console.txt" || fail "the banner did not reach the console: $(cat "$WORK/console.txt")"
[ "$(head -n 1 "$WORK/console.txt")" = 949 ] \
  || fail "the console's output code page is $(head -n 1 "$WORK/console.txt") after the game, not 949"
say "started from a console with code page 949: banner shown there, code page 949 again after the game"
say "ok"
