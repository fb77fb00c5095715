#!/usr/bin/env python3
"""Leaves an MP4 audiobook with Nero's chapter list (moov/udta/chpl: the chapters'
starts and titles, no ends) as its only chapters, for a test fixture that
scripts/make-fixtures.sh makes. Run only when the fixtures are remade; the tests
never run it.

  mp4-nero-chapters-only.py FILE [--latin1 TITLE=NEW]

The reference from the audio track to its chapter track (trak/tref/chap, the
QuickTime chapters that ffmpeg writes beside chpl) is renamed 'nchp', a type no
reader knows, so readers fall back to chpl; the chapter track stays as a plain
text track. With --latin1, the chpl title TITLE is replaced by NEW written in
Latin-1, as older tools wrote the list (NEW must take as many bytes in Latin-1 as
TITLE in UTF-8). No box changes size or place.
"""

import struct
import sys

CONTAINERS = {b"moov", b"trak", b"tref", b"udta"}


def boxes(data, start, end):
    """(kind, start, header length, size) of each box in data[start:end]."""
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        header = 8
        if size == 1:
            size = struct.unpack(">Q", data[at + 8:at + 16])[0]
            header = 16
        elif size == 0:
            size = end - at
        if size < header or at + size > end:
            sys.exit(f"{sys.argv[1]}: a box at {at} runs past its parent")
        yield kind, at, header, size
        at += size


def chapter_references(data, start, end):
    for kind, at, header, size in boxes(data, start, end):
        if kind == b"chap":
            yield at + 4
        elif kind in CONTAINERS:
            yield from chapter_references(data, at + header, at + size)


def main():
    if len(sys.argv) not in (2, 4) or (len(sys.argv) == 4 and sys.argv[2] != "--latin1"):
        sys.exit(__doc__)
    path = sys.argv[1]
    data = bytearray(open(path, "rb").read())
    if len(sys.argv) == 4:
        old, new = sys.argv[3].split("=", 1)
        old, new = old.encode("utf-8"), new.encode("latin-1")
        at = data.find(bytes([len(old)]) + old, data.find(b"chpl"))
        if len(old) != len(new) or data.find(b"chpl") < 0 or at < 0:
            sys.exit(f"{path}: no chpl title {old!r} of {len(new)} bytes")
        data[at + 1:at + 1 + len(new)] = new
    found = list(chapter_references(data, 0, len(data)))
    if not found:
        sys.exit(f"{path}: no chapter track reference (trak/tref/chap)")
    if b"chpl" not in data:
        sys.exit(f"{path}: no Nero chapter list (chpl) to fall back to")
    for kind_at in found:
        data[kind_at:kind_at + 4] = b"nchp"
    open(path, "wb").write(data)


if __name__ == "__main__":
    main()
