#!/usr/bin/env bash
# The zip, unzipped into a folder with a Hangul name and a space
# (바탕 화면\토리벨), run under wine on a 1920 x 1080 screen.
set -euo pipefail
TEST_NAME=windows-zip
. "$(dirname "$0")/lib.sh"
zip="$ROOT/build-windows/packages/torivel-windows-x64.zip"
[ -s "$zip" ] || fail "no $zip (tools/windows/package.sh builds it)"
trap win_cleanup EXIT
win_setup

folder="$WIN_HOME/바탕 화면/토리벨"
mkdir -p "$folder"
# Every name in the zip is flagged UTF-8, so Windows' own unzip shows the Hangul names.
python3 - "$zip" "$folder" <<'PY'
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
bad = [i.filename for i in z.infolist() if not i.filename.isascii() and not i.flag_bits & 0x800]
if bad: sys.exit("names not flagged UTF-8: %s" % bad[:3])
if "torivel.exe" not in z.namelist(): sys.exit("no torivel.exe at the top of the zip")
z.extractall(sys.argv[2])
PY
play_once "$folder" "C:\\users\\$WIN_USER\\바탕 화면\\토리벨\\torivel.exe" zip
say "ok"
