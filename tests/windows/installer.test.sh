#!/usr/bin/env bash
# The installer, silently, as a user without administrator rights would run it:
# the game lands in the user's own programs folder (a hidden one), the Start-menu
# folder "토리벨" leads to the game, its records view and the records folder, and
# the desktop icons (ticked by default) to the game and to its records view; the
# game runs and writes its row, and the uninstaller removes the program and every
# shortcut but keeps the play records.
set -euo pipefail
TEST_NAME=windows-installer
# shellcheck source=lib.sh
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
say "installed into %LOCALAPPDATA%\\Programs\\Torivel"

# Each shortcut a care worker looks for, and what it must lead to (installed, or
# made at install: the records folder opens before the first game).
shortcuts=(
  "$menu/토리벨/토리벨.lnk|torivel.exe"
  "$menu/토리벨/토리벨 기록 보기.lnk|records.html"
  "$menu/토리벨/토리벨 기록 폴더.lnk|session_logs"
  "$WIN_HOME/Desktop/토리벨.lnk|torivel.exe"
  "$WIN_HOME/Desktop/토리벨 기록 보기.lnk|records.html"
)
for entry in "${shortcuts[@]}"; do
  lnk="${entry%|*}" want="$folder/${entry#*|}"
  [ -f "$lnk" ] || fail "no shortcut ${lnk#"$WIN_HOME/"} (in its folder: $(find "$(dirname "$lnk")" -mindepth 1 -maxdepth 1 -not -name '.*' -printf '%f\n' 2>/dev/null | sort | tr '\n' ' '))"
  target="$(lnk_target "$lnk")" || fail "cannot read the target of ${lnk#"$WIN_HOME/"}"
  [ -e "$target" ] || fail "${lnk#"$WIN_HOME/"} leads to $target, which does not exist"
  [ "$(realpath "$target")" = "$(realpath "$want")" ] || fail "${lnk#"$WIN_HOME/"} leads to $target, not to $want"
done
[ -d "$folder/session_logs" ] || fail "session_logs was not made at install"
cmp -s "$folder/RESEARCH_BASIS.md" "$ROOT/RESEARCH_BASIS.md" || fail "the research note is missing or not the repository's"
[ ! -e "$menu/토리벨.lnk" ] || fail "a Start-menu entry outside the folder 토리벨"
say "Start menu 토리벨: 토리벨, 토리벨 기록 보기, 토리벨 기록 폴더; desktop icons 토리벨, 토리벨 기록 보기; each leads to an existing file"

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
for entry in "${shortcuts[@]}"; do
  [ ! -e "${entry%|*}" ] || fail "the uninstaller left the shortcut ${entry%|*}"
done
[ ! -e "$menu/토리벨" ] || fail "the uninstaller left the Start-menu folder 토리벨"
{ [ -f "$csv" ] && [ "$(tail -n 1 "$csv")" = "$row" ]; } || fail "the uninstaller did not keep the play record"
[ "$(rows_in "$csv")" -eq 1 ] || fail "the kept record has $(rows_in "$csv") rows"
left="$(find "$folder" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ')"
[ "$left" = "session_logs " ] || fail "the uninstaller left more than session_logs: $left"
say "uninstalled: program, pictures, Start-menu folder and desktop icons gone; session_logs kept with its row"
say "ok"
