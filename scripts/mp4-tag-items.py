#!/usr/bin/env python3
"""Adds iTunes-style tag items that ffmpeg cannot write to an MP4, for the tag
fixtures that scripts/make-fixtures.sh makes. Run only when the fixtures are
remade; the tests never run it.

  mp4-tag-items.py FILE [--text ATOM VALUE]... [--custom NAME VALUE]...

    --text ATOM VALUE    a text item under a four-letter atom (the sort fields
                         sonm, soar, soal, soaa, soco), its value UTF-8 text
    --custom NAME VALUE  iTunes' custom field ----:com.apple.iTunes:NAME, a
                         UTF-8 text; a NAME given twice is one item of two values

The items are appended to moov/udta/meta/ilst, in the order given, and every box
around them grows by their size. The index (moov) must be the last box and come
after the media data (mdat), as ffmpeg writes it by default, so that no chunk
offset moves.
"""

import argparse
import struct
import sys

# Boxes on the way to the tag list; meta is a full box (four bytes of version and
# flags come before its children).
PATH = (b"moov", b"udta", b"meta", b"ilst")


def fail(message):
    sys.exit(f"mp4-tag-items: {message}")


def box(kind, payload):
    return struct.pack(">I4s", 8 + len(payload), kind) + payload


def data_box(text):
    return box(b"data", struct.pack(">II", 1, 0) + text.encode("utf-8"))  # 1: UTF-8 text, locale 0


def custom_item(name, values):
    version_flags = b"\0\0\0\0"
    return box(b"----", box(b"mean", version_flags + b"com.apple.iTunes") +
               box(b"name", version_flags + name.encode("utf-8")) + b"".join(data_box(v) for v in values))


def boxes_in(data, start, end):
    """(kind, start, size) of the boxes between start and end; 32-bit sizes only."""
    found = []
    at = start
    while at < end:
        if end - at < 8:
            fail(f"{end - at} stray bytes at {at}")
        size, kind = struct.unpack_from(">I4s", data, at)
        if size < 8 or at + size > end:
            fail(f"box '{kind.decode('latin-1')}' at {at} has a bad size {size}")
        found.append((kind, at, size))
        at += size
    return found


def tag_list_chain(data):
    """The boxes from moov down to ilst, each as (kind, start, size)."""
    top = boxes_in(data, 0, len(data))
    if not top or top[-1][0] != b"moov" or not any(kind == b"mdat" for kind, _, _ in top[:-1]):
        fail("the index (moov) is not the last box after the media data; its growth would move the chunks")
    chain = [top[-1]]
    for kind in PATH[1:]:
        parent_kind, parent_start, parent_size = chain[-1]
        first = parent_start + 8 + (4 if parent_kind == b"meta" else 0)
        children = [c for c in boxes_in(data, first, parent_start + parent_size) if c[0] == kind]
        if len(children) != 1:
            fail(f"expected one '{kind.decode()}' box in '{parent_kind.decode()}', found {len(children)}")
        chain.append(children[0])
    return chain


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("file")
    parser.add_argument("--text", nargs=2, action="append", default=[], metavar=("ATOM", "VALUE"))
    parser.add_argument("--custom", nargs=2, action="append", default=[], metavar=("NAME", "VALUE"))
    args = parser.parse_args()

    items = b""
    for atom, value in args.text:
        kind = atom.encode("latin-1")
        if len(kind) != 4:
            fail(f"the atom '{atom}' is not four letters")
        items += box(kind, data_box(value))
    names = []
    for name, _ in args.custom:
        if name not in names:
            names.append(name)
    for name in names:
        items += custom_item(name, [value for n, value in args.custom if n == name])

    with open(args.file, "rb") as f:
        data = bytearray(f.read())
    chain = tag_list_chain(data)
    for _, start, size in chain:
        struct.pack_into(">I", data, start, size + len(items))
    _, ilst_start, ilst_size = chain[-1]
    data[ilst_start + ilst_size:ilst_start + ilst_size] = items
    # Read back: the boxes parse from the top down to the last item.
    _, ilst_start, ilst_size = tag_list_chain(data)[-1]
    boxes_in(data, ilst_start + 8, ilst_start + ilst_size)
    with open(args.file, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
