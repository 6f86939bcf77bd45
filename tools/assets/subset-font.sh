#!/bin/sh
# Subsets a TTF to the characters in CHARS.txt, keeping all layout features.
# Fails if the source font lacks any of those characters (newlines aside).
#
# usage: tools/assets/subset-font.sh IN.ttf OUT.ttf CHARS.txt
set -eu

if [ $# -ne 3 ]; then
  echo "usage: $0 IN.ttf OUT.ttf CHARS.txt" >&2
  exit 2
fi
in=$1 out=$2 chars=$3
PY=/usr/bin/python3

for f in "$in" "$chars"; do
  [ -r "$f" ] || { echo "subset-font: cannot read $f" >&2; exit 1; }
done
"$PY" -c 'import fontTools' 2>/dev/null || {
  echo "subset-font: fontTools not found for $PY (apt-get install python3-fonttools)" >&2
  exit 1
}

"$PY" - "$in" "$chars" <<'PYEOF'
import sys
from fontTools.ttLib import TTFont

font_path, chars_path = sys.argv[1], sys.argv[2]
with open(chars_path, encoding="utf-8-sig") as f:
    text = f.read()
cmap = TTFont(font_path, lazy=True).getBestCmap()
missing = sorted({c for c in text if c not in "\r\n" and ord(c) not in cmap})
if missing:
    listing = " ".join("U+%04X(%s)" % (ord(c), c if c.isprintable() else "?") for c in missing)
    sys.stderr.write("subset-font: %s lacks %d character(s) used in %s: %s\n"
                     % (font_path, len(missing), chars_path, listing))
    sys.exit(1)
PYEOF

mkdir -p "$(dirname "$out")"
"$PY" -m fontTools.subset "$in" \
  --output-file="$out" \
  --text-file="$chars" \
  --layout-features='*' \
  --notdef-outline \
  --name-IDs='*' \
  --name-legacy \
  --name-languages='*'
