#!/usr/bin/env python3
"""Packs PNG images of the application icon into one .ico: each PNG is
stored whole, as an .ico may hold since Windows Vista.

make-ico.py OUT.ico SIZE=FILE.png ...
"""
import struct
import sys


def main(out, entries):
    images = []
    for entry in entries:
        size, path = entry.split("=", 1)
        with open(path, "rb") as f:
            images.append((int(size), f.read()))
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = b""
    for size, data in images:
        side = 0 if size >= 256 else size  # 0 stands for 256
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(out, "wb") as f:
        f.write(header + directory + b"".join(data for _, data in images))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
