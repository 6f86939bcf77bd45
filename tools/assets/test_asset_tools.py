"""Checks game-chars.py and subset-font.sh on small inputs.

run: python3 -m unittest discover -s tools/assets -p 'test_*.py'
(the font checks need `npm ci --prefix tools/assets` and python3-fonttools)
"""
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = os.path.join(HERE, "node_modules", "@expo-google-fonts", "noto-sans-kr",
                    "600SemiBold", "NotoSansKR_600SemiBold.ttf")
PROBE = """
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
sys.stdout.write("".join(map(chr, f.getBestCmap())).replace("\\n", "") + "\\n" + " ".join(f.keys()))
"""
ASCII = "".join(chr(c) for c in range(0x20, 0x7F))
LATIN_ONLY_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def tiny_png(rgba):
    """A 1 x 1 RGBA PNG."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\x00" + bytes(rgba))) + chunk(b"IEND", b""))


def have_fonttools():
    return subprocess.run(["/usr/bin/python3", "-c", "import fontTools"],
                          capture_output=True).returncode == 0


class GameChars(unittest.TestCase):
    def collect(self, *sources):
        with tempfile.TemporaryDirectory() as d:
            paths = []
            for k, text in enumerate(sources):
                p = os.path.join(d, "f%d.cpp" % k)
                with open(p, "w", encoding="utf-8") as f:
                    f.write(text)
                paths.append(p)
            out = os.path.join(d, "chars.txt")
            r = subprocess.run([sys.executable, os.path.join(HERE, "game-chars.py"), out] + paths,
                               capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(out, encoding="utf-8") as f:
                return f.read()

    def extra(self, text):
        """The characters beyond printable ASCII and U+00B7."""
        self.assertTrue(text.endswith("\n"))
        body = text[:-1]
        self.assertEqual(len(body), len(set(body)), "characters repeated")
        self.assertEqual(list(body), sorted(body), "not sorted")
        self.assertNotIn("\n", body)
        for c in ASCII + "\u00b7":
            self.assertIn(c, body)
        return "".join(c for c in body if c not in ASCII and c != "\u00b7")

    def test_literals_only(self):
        src = '''
            // "가" in a comment
            /* "나" in a block
               comment */
            const char q = '"'; const char* a = u8"다";  // '"' again
            const char e = '\\''; const char* b = "라";
            int big = 1'000; const char* c = "마"; char z = 'z';
            char w = u8'x'; const char* d = "바";
        '''
        self.assertEqual(self.extra(self.collect(src)), "다라마바")

    def test_escapes(self):
        src = r'''const char* s = u8"사\"아\n자\t\\차\uCE74\x41";'''
        self.assertEqual(self.extra(self.collect(src)), "사아자차카")

    def test_raw_string_and_several_files(self):
        a = 'auto r = R"x(타 "파" )" 하)x";'
        b = 'auto s = u8R"(고)"; auto t = "노·";'
        self.assertEqual(self.extra(self.collect(a, b)), "고노타파하")

    def test_list_is_written_only_when_it_changes(self):
        # The font subsetting and its 300 KB source follow the list's time: an
        # edit that adds no character must leave the list as it was.
        with tempfile.TemporaryDirectory() as d:
            src = os.path.join(d, "game.cpp")
            out = os.path.join(d, "chars.txt")
            run = lambda: subprocess.run([sys.executable, os.path.join(HERE, "game-chars.py"), out, src],
                                         capture_output=True, text=True)
            old = 1_000_000_000
            for text, rewritten in [('auto a = "가";', True), ('auto b = "가"; // 나', False),
                                    ('auto c = "나가";', True)]:
                with open(src, "w", encoding="utf-8") as f:
                    f.write(text)
                if os.path.exists(out):
                    os.utime(out, (old, old))
                r = run()
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(os.stat(out).st_mtime != old, rewritten, text)
                with open(out, encoding="utf-8") as f:
                    self.assertEqual(self.extra(f.read()), "".join(sorted(set(text.split('"')[1]))), text)

    def test_unterminated_string_fails(self):
        with tempfile.TemporaryDirectory() as d:
            p = os.path.join(d, "bad.cpp")
            with open(p, "w", encoding="utf-8") as f:
                f.write('auto s = "가\n";\n')
            r = subprocess.run([sys.executable, os.path.join(HERE, "game-chars.py"),
                                os.path.join(d, "o.txt"), p], capture_output=True, text=True)
            self.assertNotEqual(r.returncode, 0)
            self.assertIn("bad.cpp", r.stderr)


def catalogue_names(source):
    """The picture names of ITEM_GROUPS in a constants.cpp text, group after group."""
    body = re.search(r"ITEM_GROUPS\s*=\s*\{(.*?)\n\};", source, re.S)
    if not body:
        raise ValueError("no ITEM_GROUPS table")
    groups = re.findall(r'\{\s*"[^"]*"\s*,\s*\{([^{}]*)\}\s*\}', body.group(1))
    return [name for g in groups for name in re.findall(r'"([^"]*)"', g)]


def first_mismatch(what, got, want):
    """None when got lists want's names in want's order, else the first difference."""
    for i, (g, w) in enumerate(zip(got, want)):
        if g != w:
            return "%s: entry %d is %s where the catalogue has %s" % (what, i + 1, g, w)
    if len(got) < len(want):
        return "%s: %s (entry %d of the catalogue) is missing" % (what, want[len(got)], len(got) + 1)
    if len(got) > len(want):
        return "%s: %s (entry %d) is not in the catalogue" % (what, got[len(want)], len(want) + 1)
    return None


class PictureMap(unittest.TestCase):
    """The map, our drawings and the licence notice must agree with the catalogue
    (ITEM_GROUPS in game/constants.cpp), name for name and in its order."""

    @classmethod
    def setUpClass(cls):
        with open(os.path.join(HERE, "icon-map.json"), encoding="utf-8") as f:
            cls.map = json.load(f)
        with open(os.path.join(HERE, "..", "..", "assets", "licenses", "NOTICE.md"), encoding="utf-8") as f:
            cls.notice = f.read()
        with open(os.path.join(HERE, "..", "..", "game", "constants.cpp"), encoding="utf-8") as f:
            cls.catalogue = catalogue_names(f.read())

    def test_map_and_notice_follow_the_catalogue(self):
        rows = re.findall(r"^\| (\S+) \| (.+) \|$", self.notice.split("Which picture")[-1], re.M)
        rows = [(name, src) for name, src in rows if name not in ("name", "---")]
        for what, names in [("tools/assets/icon-map.json", list(self.map)),
                            ("the table of assets/licenses/NOTICE.md", [name for name, _ in rows])]:
            problem = first_mismatch(what, names, self.catalogue)
            if problem:
                self.fail(problem)
        for name, src in rows:
            entry = self.map[name]
            want = "Noto emoji `%s`" % entry["noto"] if "noto" in entry else "`tools/assets/%s`" % entry["file"]
            self.assertIn(want, src, "NOTICE.md names another picture for %s than icon-map.json" % name)

    def test_catalogue_is_read_group_after_group(self):
        source = """const std::vector<ItemGroup> ITEM_GROUPS = {
    {"가", {"나", "다",
      "라"}},
    {"마", {"바"}},
};"""
        self.assertEqual(catalogue_names(source), ["나", "다", "라", "바"])
        self.assertEqual(first_mismatch("m", ["나", "라"], ["나", "다"]), "m: entry 2 is 라 where the catalogue has 다")
        self.assertEqual(first_mismatch("m", ["나"], ["나", "다"]), "m: 다 (entry 2 of the catalogue) is missing")
        self.assertEqual(first_mismatch("m", ["나", "다", "사"], ["나", "다"]), "m: 사 (entry 3) is not in the catalogue")

    def test_own_drawings_are_square_128(self):
        files = [src["file"] for src in self.map.values() if "file" in src]
        for rel in files:
            with open(os.path.join(HERE, rel), encoding="utf-8") as f:
                head = f.read(400)
            self.assertIn('viewBox="0 0 128 128"', head, rel)
            self.assertIn("`tools/assets/%s`" % rel, self.notice.split("Which picture")[0], rel)


@unittest.skipUnless(os.path.exists(FONT), "needs npm ci --prefix tools/assets")
class ContactSheet(unittest.TestCase):
    """The sheet refuses to be written without all its pictures or with labels the font cannot draw
    (the sheet the build writes is checked in tests/test_pictures.cpp)."""

    def run_sheet(self, font, skip=()):
        with open(os.path.join(HERE, "icon-map.json"), encoding="utf-8") as f:
            names = list(json.load(f))
        d = tempfile.mkdtemp()
        for k, name in enumerate(names):
            if name not in skip:
                with open(os.path.join(d, name + ".png"), "wb") as f:
                    f.write(tiny_png((k * 5 % 256, 90, 200, 255)))
        out = os.path.join(d, "sheet", "sheet.png")
        r = subprocess.run(["node", os.path.join(HERE, "contact-sheet.mjs"), d, font, out],
                           capture_output=True, text=True)
        return r, out, names

    @unittest.skipUnless(os.path.exists(LATIN_ONLY_FONT), "needs fonts-dejavu-core")
    def test_font_without_hangul_fails(self):
        r, out, names = self.run_sheet(LATIN_ONLY_FONT)
        self.assertNotEqual(r.returncode, 0)
        self.assertRegex(r.stderr, "has no glyph for .*주 전 자 ")
        self.assertNotRegex(r.stderr, "glyph for .* o w n ")
        self.assertFalse(os.path.exists(out))

    def test_missing_picture_fails(self):
        r, out, names = self.run_sheet(FONT, skip={"된장"})
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("된장.png", r.stderr)
        self.assertFalse(os.path.exists(out))


@unittest.skipUnless(os.path.exists(FONT) and have_fonttools(),
                     "needs npm ci --prefix tools/assets and python3-fonttools")
class SubsetFont(unittest.TestCase):
    def run_subset(self, text):
        d = tempfile.mkdtemp()
        chars = os.path.join(d, "chars.txt")
        with open(chars, "w", encoding="utf-8") as f:
            f.write(text)
        out = os.path.join(d, "out.ttf")
        r = subprocess.run(["sh", os.path.join(HERE, "subset-font.sh"), FONT, out, chars],
                           capture_output=True, text=True)
        return r, out

    def test_keeps_requested_characters(self):
        r, out = self.run_subset("주전자 밥그릇\n된장 12/20 ·\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        probe = subprocess.run(["/usr/bin/python3", "-c", PROBE, out],
                               capture_output=True, text=True, check=True).stdout.split("\n")
        cmap, tables = probe[0], probe[1].split()
        for c in "주전자 밥그릇된장12/20·":
            self.assertIn(c, cmap)
        self.assertNotIn("곰", cmap)
        self.assertIn("GSUB", tables)
        self.assertLess(os.path.getsize(out), os.path.getsize(FONT) // 20)

    def test_fails_on_missing_character(self):
        r, out = self.run_subset("가나\U0001F600다\n")
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("U+1F600", r.stderr)
        self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
