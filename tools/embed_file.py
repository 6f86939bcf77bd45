#!/usr/bin/env python3
"""Writes a C++ source that holds a file's bytes as DATA_NAME[] and its length as SIZE_NAME."""
import sys


def main() -> int:
    if len(sys.argv) != 5:
        print("usage: embed_file.py INPUT OUTPUT.cpp DATA_NAME SIZE_NAME", file=sys.stderr)
        return 2
    src, out, data_name, size_name = sys.argv[1:]
    data = open(src, "rb").read()
    lines = []
    for i in range(0, len(data), 20):
        lines.append(",".join(str(b) for b in data[i:i + 20]))
    with open(out, "w", encoding="ascii") as f:
        f.write("// Generated from %s; do not edit.\n" % src.rsplit("/", 1)[-1])
        f.write("#include <cstddef>\n")
        f.write("extern const unsigned char %s[];\n" % data_name)
        f.write("extern const std::size_t %s;\n" % size_name)
        f.write("alignas(16) const unsigned char %s[] = {\n%s\n};\n" % (data_name, ",\n".join(lines)))
        f.write("const std::size_t %s = %d;\n" % (size_name, len(data)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
