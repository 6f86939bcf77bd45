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

play_once "$folder" "C:\\users\\$WIN_USER\\바탕 화면\\토리벨\\torivel.exe" zip
say "ok"
