#!/usr/bin/env python3
"""Lists every character the game can draw from its C++ sources.

usage: game-chars.py OUT.txt FILE...

Collects the characters inside C++ string literals ("...", u8"...", u"...",
U"...", L"...", raw R"d(...)d") of the given files, adds all printable ASCII
(U+0020..U+007E) and U+00B7, and writes each character once, sorted by code
point, as UTF-8 text ending in a newline; a list that would come out the same
is left untouched. Comments and character literals are skipped; escapes are
decoded; control characters (such as \\n) are left out.
"""
import os
import re
import sys
import unicodedata

SIMPLE_ESCAPES = {
    "n": "\n", "t": "\t", "r": "\r", "a": "\a", "b": "\b", "f": "\f",
    "v": "\v", "0": "\0", "\\": "\\", "'": "'", '"': '"', "?": "?",
}
RAW_PREFIXES = ("R", "u8R", "uR", "UR", "LR")
NEXT_TOKEN = re.compile(r"[/'\"]")
WORD = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.")

def decode_escape(src, i):
    """src[i] is the char after a backslash. Returns (text, next index)."""
    c = src[i]
    if c in "uU":
        n = 4 if c == "u" else 8
        digits = src[i + 1:i + 1 + n]
        try:
            return chr(int(digits, 16)), i + 1 + n
        except ValueError:
            raise SyntaxError("bad \\%s escape" % c)
    if c == "x":
        j = i + 1
        while j < len(src) and src[j] in "0123456789abcdefABCDEF":
            j += 1
        return "", j  # a raw byte: not a character the font has to draw
    if c in "01234567":
        j = i
        while j < len(src) and j < i + 3 and src[j] in "01234567":
            j += 1
        return "", j
    return SIMPLE_ESCAPES.get(c, c), i + 1

def string_literals(src):
    """Yields the decoded contents of the C++ string literals in src."""
    i, n = 0, len(src)
    while i < n:
        c = src[i]
        if src.startswith("//", i):
            while i < n and src[i] != "\n":
                # a backslash-newline continues a line comment
                i += 2 if src.startswith("\\\n", i) else 1
        elif src.startswith("/*", i):
            end = src.find("*/", i + 2)
            i = n if end < 0 else end + 2
        elif c == "'":
            j = i - 1
            while j >= 0 and src[j] in WORD:
                j -= 1
            if j + 1 < i and src[j + 1].isdigit():
                i += 1  # digit separator, as in 1'000'000
                continue
            i += 1
            while i < n and src[i] not in "'\n":
                i += 2 if src[i] == "\\" else 1
            i += 1
        elif c == '"':
            j = i
            while j > 0 and (src[j - 1].isalnum() or src[j - 1] == "_"):
                j -= 1
            if src[j:i] in RAW_PREFIXES:
                open_paren = src.find("(", i + 1)
                if open_paren < 0:
                    raise SyntaxError("unterminated raw string")
                close = ")" + src[i + 1:open_paren] + '"'
                end = src.find(close, open_paren + 1)
                if end < 0:
                    raise SyntaxError("unterminated raw string")
                yield src[open_paren + 1:end]
                i = end + len(close)
                continue
            i += 1
            out = []
            while True:
                if i >= n or src[i] == "\n":
                    raise SyntaxError("unterminated string literal")
                if src[i] == '"':
                    i += 1
                    break
                if src[i] == "\\":
                    if src.startswith("\\\n", i):
                        i += 2
                        continue
                    text, i = decode_escape(src, i + 1)
                    out.append(text)
                else:
                    out.append(src[i])
                    i += 1
            yield "".join(out)
        else:
            # Nothing but a comment or a literal can start before the next of these.
            m = NEXT_TOKEN.search(src, i + 1)
            i = m.start() if m else n

def main(argv):
    if len(argv) < 2:
        sys.stderr.write("usage: game-chars.py OUT.txt FILE...\n")
        return 2
    out_path, files = argv[0], argv[1:]
    chars = {chr(c) for c in range(0x20, 0x7F)}
    chars.add("\u00b7")
    for path in files:
        if not os.path.exists(path) and any(ch in path for ch in "*?["):
            sys.stderr.write("game-chars: no files match %s, skipped\n" % path)
            continue
        try:
            with open(path, encoding="utf-8-sig") as f:
                src = f.read().replace("\r\n", "\n")
        except (OSError, UnicodeDecodeError) as e:
            sys.stderr.write("game-chars: cannot read %s: %s\n" % (path, e))
            return 1
        try:
            for lit in string_literals(src):
                chars.update(ch for ch in lit if unicodedata.category(ch) != "Cc")
        except SyntaxError as e:
            sys.stderr.write("game-chars: %s: %s\n" % (path, e))
            return 1
    # An unchanged list keeps its time, so that the font made from it is not
    # made again after every edit of the game's sources.
    write_unless_same(out_path, "".join(sorted(chars)) + "\n")
    return 0

def write_unless_same(out_path, text):
    """Writes text to out_path (whole or not at all), unless the file holds it already."""
    try:
        with open(out_path, encoding="utf-8", newline="") as f:
            if f.read() == text:
                return
    except (OSError, UnicodeDecodeError):
        pass
    parent = os.path.dirname(out_path)
    if parent:
        os.makedirs(parent, exist_ok=True)
    part = out_path + ".part"
    with open(part, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(part, out_path)

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
