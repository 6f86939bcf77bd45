#!/usr/bin/env bash
# The installer, silently, as a user without administrator rights would run it:
# the game lands in the user's own programs folder with a Start-menu entry
# "토리벨", runs and writes its row, and the uninstaller removes the program but
# keeps the play records.
set -euo pipefail
TEST_NAME=windows-installer
. "$(dirname "$0")/lib.sh"
setup="$ROOT/build-windows/packages/torivel-windows-x64-setup.exe"
[ -s "$setup" ] || fail "no $setup (tools/windows/package.sh builds it)"
trap win_cleanup EXIT
win_setup

cp "$setup" "$WIN_HOME/torivel-setup.exe"
timeout -k 5 180 "$WINE64" "C:\\users\\$WIN_USER\\torivel-setup.exe" /S || fail "the installer failed (status $?)"
wine_stop  # the installer's processes are done
folder="$WIN_HOME/AppData/Local/Programs/Torivel"
menu="$WIN_HOME/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
[ -f "$folder/torivel.exe" ] || fail "no torivel.exe in the user's programs folder"
[ -f "$folder/uninstall.exe" ] || fail "no uninstaller"
[ -f "$folder/assets/icons/사과.png" ] || fail "the pictures are missing or misnamed"
[ -f "$menu/토리벨.lnk" ] || fail "no Start-menu entry 토리벨 (in $menu: $(ls "$menu" 2>/dev/null | tr '\n' ' '))"
say "installed into %LOCALAPPDATA%\\Programs\\Torivel, Start-menu entry 토리벨.lnk"

play_once "$folder" "C:\\users\\$WIN_USER\\AppData\\Local\\Programs\\Torivel\\torivel.exe" installed
csv="$folder/session_logs/$CSV_NAME"
row="$(tail -n 1 "$csv")"

# _?= runs the uninstaller in place, so the call returns when it is done.
timeout -k 5 120 "$WINE64" "C:\\users\\$WIN_USER\\AppData\\Local\\Programs\\Torivel\\uninstall.exe" /S \
  "_?=C:\\users\\$WIN_USER\\AppData\\Local\\Programs\\Torivel" || fail "the uninstaller failed"
wine_stop
rm -f "$folder/uninstall.exe"  # run in place, the uninstaller cannot remove itself
[ ! -e "$folder/torivel.exe" ] || fail "the uninstaller left torivel.exe"
[ ! -e "$folder/assets" ] || fail "the uninstaller left assets: $(find "$folder/assets" | head -n 5)"
[ ! -e "$menu/토리벨.lnk" ] || fail "the uninstaller left the Start-menu entry"
[ -f "$csv" ] && [ "$(tail -n 1 "$csv")" = "$row" ] || fail "the uninstaller did not keep the play record"
[ "$(rows_in "$csv")" -eq 1 ] || fail "the kept record has $(rows_in "$csv") rows"
left="$(ls -A "$folder" | tr '\n' ' ')"
[ "$left" = "session_logs " ] || fail "the uninstaller left more than session_logs: $left"
say "uninstalled: program, pictures and Start-menu entry gone; session_logs kept with its row"
say "ok"
