#!/usr/bin/env python3
"""The characters of the browser page's font, and the font itself.

usage: page-chars.py OUT.txt GAME_CHARS.txt PAGE_FILE...
       page-chars.py --font IN.ttf [--flavor=woff2] OUT_FONT OUT.json URL_NAME

The first form writes every character of GAME_CHARS.txt (what the game can
put into a payload, from game-chars.py) and every character of the page's own
files (HTML, script, style: the page's texts are written out in them), each
once, sorted, as UTF-8 text ending in a newline. Control characters are left
out. A page file that cannot be read as UTF-8 fails the run.

The second form saves IN.ttf as OUT_FONT (as WOFF2 with --flavor=woff2) and
writes OUT.json: {"file": URL_NAME, "chars": "<every character the font maps>"},
which the browser tests use to check the page's texts against the font.
"""
import json
import sys
import unicodedata


def collect(out_path, game_chars, page_files):
    chars = set()
    for path in [game_chars, *page_files]:
        try:
            with open(path, encoding="utf-8-sig") as f:
                chars.update(f.read())
        except (OSError, UnicodeDecodeError) as e:
            sys.stderr.write("page-chars: cannot read %s: %s\n" % (path, e))
            return 1
    chars = {c for c in chars if unicodedata.category(c) not in ("Cc", "Cf", "Zl", "Zp")}
    with open(out_path, "w", encoding="utf-8", newline="\n") as f:
        f.write("".join(sorted(chars)) + "\n")
    return 0


def save_font(args):
    from fontTools.ttLib import TTFont

    flavor = None
    for a in [a for a in args if a.startswith("--flavor=")]:
        flavor = a.split("=", 1)[1]
        args.remove(a)
    if len(args) != 4:
        sys.stderr.write(__doc__)
        return 2
    src, out_font, out_json, url_name = args
    font = TTFont(src)
    chars = "".join(sorted(chr(c) for c in font.getBestCmap()))
    font.flavor = flavor
    font.save(out_font)
    with open(out_json, "w", encoding="utf-8") as f:
        json.dump({"file": url_name, "chars": chars}, f, ensure_ascii=False)
        f.write("\n")
    return 0


def main(argv):
    if argv and argv[0] == "--font":
        return save_font(argv[1:])
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    return collect(argv[0], argv[1], argv[2:])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
