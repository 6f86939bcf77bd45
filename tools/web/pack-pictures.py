#!/usr/bin/env python3
"""Packs the pictures into one file that the browser build fetches after its first
frame and unpacks into its file system (game/picture_pack.h reads it).

Layout, little-endian:
  8 bytes   b"TVPICS1\\n"
  u32       number of files
  per file  u16 name length, the name (UTF-8, a plain file name), u32 data length
  then the files' bytes, in the same order.

usage: pack-pictures.py OUTPUT DIR     (every .png file in DIR)
"""
import os
import struct
import sys

MAGIC = b"TVPICS1\n"


def main() -> int:
    if len(sys.argv) != 3:
        print("usage: pack-pictures.py OUTPUT DIR", file=sys.stderr)
        return 2
    out, folder = sys.argv[1], sys.argv[2]
    files = sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".png"))
    if not files:
        print("pack-pictures.py: no .png files in " + folder, file=sys.stderr)
        return 1
    head = [MAGIC, struct.pack("<I", len(files))]
    blobs = []
    for path in files:
        name = os.path.basename(path).encode("utf-8")
        data = open(path, "rb").read()
        head.append(struct.pack("<H", len(name)) + name + struct.pack("<I", len(data)))
        blobs.append(data)
    tmp = out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(b"".join(head + blobs))
    os.replace(tmp, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
