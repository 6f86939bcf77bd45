#!/usr/bin/env python3
"""Writes the game's feedback texts as a script for the hosting page.

usage: feedback-texts.py OUT.js LANGUAGE.cpp

The payload carries the feedback toast's text but no colour, so the page tells a
right answer from a wrong one by that text. The texts are taken from the game's
own text table (TRANSLATIONS, keys "correct" and "wrong"), decoded as the game's
C++ compiler reads them, and written as window.torivelFeedback = {...}; a script
that would come out the same is left untouched.
"""
import importlib.util
import json
import os
import re
import sys

KEYS = ("correct", "wrong")

def load_game_chars():
    """tools/assets/game-chars.py, whose reading of C++ string literals and careful
    writing this shares."""
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, "..", "assets", "game-chars.py")
    spec = importlib.util.spec_from_file_location("game_chars", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module

def feedback_texts(src, string_literals):
    table = re.search(r"\bTRANSLATIONS\s*=\s*\{(.*?)\n\};", src, re.S)
    if not table:
        raise ValueError("no TRANSLATIONS table")
    texts = {}
    for key in KEYS:
        entry = re.search(r'\{\s*"%s"\s*,\s*("(?:[^"\\\n]|\\.)*")\s*\}' % re.escape(key), table.group(1))
        if not entry:
            raise ValueError('no "%s" text in TRANSLATIONS' % key)
        texts[key] = "".join(string_literals(entry.group(1)))
        if not texts[key]:
            raise ValueError('the "%s" text is empty' % key)
    return texts

def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: feedback-texts.py OUT.js LANGUAGE.cpp\n")
        return 2
    out_path, source = argv
    game_chars = load_game_chars()
    try:
        with open(source, encoding="utf-8-sig") as f:
            texts = feedback_texts(f.read().replace("\r\n", "\n"), game_chars.string_literals)
    except (OSError, UnicodeDecodeError, ValueError, SyntaxError) as e:
        sys.stderr.write("feedback-texts: %s: %s\n" % (source, e))
        return 1
    text = ("// Made by tools/web/feedback-texts.py from the game's text table; not edited by hand.\n"
            "window.torivelFeedback = %s;\n" % json.dumps(texts, ensure_ascii=False, sort_keys=True))
    game_chars.write_unless_same(out_path, text)
    return 0

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
