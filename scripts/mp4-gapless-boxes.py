#!/usr/bin/env python3
"""Edits the boxes of an MP4 that say where its audio starts and ends, for the
gapless test fixtures that scripts/make-fixtures.sh makes. Run only when the
fixtures are remade; the tests never run it.

  mp4-gapless-boxes.py set-edit FILE --media-time N --duration N
      Rewrites the one entry of the audio track's edit list (elst) in place:
      media time in the track's timescale (samples), duration in the movie
      timescale (mvhd). The track's (tkhd) and the movie's (mvhd) durations
      are set to the edit's duration too. No box changes size.

  mp4-gapless-boxes.py add-itunsmpb FILE --priming N --padding N --length N
      Appends iTunes' gapless record, the freeform atom
      ----:com.apple.iTunes:iTunSMPB, to moov/udta/meta/ilst, and grows every
      box around it by its size. The index (moov) must come after the media
      data (mdat), as ffmpeg writes it by default, so that no chunk offset moves.

  mp4-gapless-boxes.py show FILE
      Prints the timescales, the edit list, the sample table's total duration
      and the iTunSMPB text of the audio track.

The text of iTunSMPB is twelve space-separated upper-case hex fields, each
preceded by a space: 0, the priming (8 digits), the end padding (8 digits), the
original sample count (16 digits), and eight fields of 0.
"""

import argparse
import struct
import sys

# Boxes whose payload is a list of boxes (meta is a full box: four bytes of
# version and flags come before its children).
CONTAINERS = {b"moov", b"trak", b"mdia", b"minf", b"stbl", b"edts", b"udta", b"meta", b"ilst", b"dinf"}
FULL_CONTAINERS = {b"meta"}


class Box:
    """One box of the file: where it starts, its header length and its whole size."""

    def __init__(self, kind, start, header, size, parent):
        self.kind = kind
        self.start = start
        self.header = header
        self.size = size
        self.parent = parent
        self.children = []

    @property
    def payload(self):
        return self.start + self.header

    @property
    def end(self):
        return self.start + self.size

    def child(self, kind):
        found = [c for c in self.children if c.kind == kind]
        return found[0] if len(found) == 1 else None

    def path(self):
        names = []
        box = self
        while box is not None:
            names.append(box.kind.decode("latin-1"))
            box = box.parent
        return "/".join(reversed(names))


def fail(message):
    sys.exit(f"mp4-gapless-boxes: {message}")


def parse(data, start, end, parent):
    """The boxes between start and end, with the children of every container."""
    boxes = []
    at = start
    while at < end:
        if end - at < 8:
            fail(f"{end - at} stray bytes at {at}")
        size, kind = struct.unpack_from(">I4s", data, at)
        header = 8
        if size == 1:
            (size,) = struct.unpack_from(">Q", data, at + 8)
            header = 16
        elif size == 0:
            size = end - at
        if size < header or at + size > end:
            fail(f"box '{kind.decode('latin-1')}' at {at} has a bad size {size}")
        box = Box(kind, at, header, size, parent)
        if kind in CONTAINERS:
            first = box.payload + (4 if kind in FULL_CONTAINERS else 0)
            box.children = parse(data, first, box.end, box)
        boxes.append(box)
        at += size
    return boxes


def only(boxes, kind):
    found = [b for b in boxes if b.kind == kind]
    if len(found) != 1:
        fail(f"expected one '{kind.decode()}' box, found {len(found)}")
    return found[0]


def descend(box, *kinds):
    for kind in kinds:
        child = box.child(kind)
        if child is None:
            fail(f"{box.path()} has no single '{kind.decode()}' box")
        box = child
    return box


def audio_track(moov):
    tracks = [t for t in moov.children if t.kind == b"trak"]
    if len(tracks) != 1:
        fail(f"expected a file with one track, found {len(tracks)}")
    return tracks[0]


def handler_of(data, trak):
    hdlr = descend(trak, b"mdia", b"hdlr")
    return data[hdlr.payload + 8:hdlr.payload + 12]


def timescale_and_duration(data, box):
    """(timescale, duration) of an mvhd or mdhd box, version 0 or 1."""
    version = data[box.payload]
    if version == 1:
        return struct.unpack_from(">IQ", data, box.payload + 20)
    return struct.unpack_from(">II", data, box.payload + 12)


def set_duration(data, box, offset_v0, offset_v1, duration):
    """Writes a duration field of a version 0 or 1 full box (mvhd, tkhd)."""
    if data[box.payload] == 1:
        struct.pack_into(">Q", data, box.payload + offset_v1, duration)
    else:
        if duration > 0xFFFFFFFF:
            fail(f"{box.path()} is version 0 and cannot hold the duration {duration}")
        struct.pack_into(">I", data, box.payload + offset_v0, duration)


def edit_entries(data, elst):
    version = data[elst.payload]
    (count,) = struct.unpack_from(">I", data, elst.payload + 4)
    entries = []
    at = elst.payload + 8
    for _ in range(count):
        if version == 1:
            duration, media_time = struct.unpack_from(">Qq", data, at)
            at += 20
        else:
            duration, media_time = struct.unpack_from(">Ii", data, at)
            at += 12
        entries.append((media_time, duration))
    return version, entries


def stts_total(data, trak):
    stts = descend(trak, b"mdia", b"minf", b"stbl", b"stts")
    (count,) = struct.unpack_from(">I", data, stts.payload + 4)
    total = 0
    for i in range(count):
        samples, delta = struct.unpack_from(">II", data, stts.payload + 8 + 8 * i)
        total += samples * delta
    return total


def chunk_offsets(data, trak):
    stbl = descend(trak, b"mdia", b"minf", b"stbl")
    for kind, width in ((b"stco", 4), (b"co64", 8)):
        box = stbl.child(kind)
        if box is None:
            continue
        (count,) = struct.unpack_from(">I", data, box.payload + 4)
        form = ">I" if width == 4 else ">Q"
        return [struct.unpack_from(form, data, box.payload + 8 + width * i)[0] for i in range(count)]
    fail("the track has no chunk offsets (stco or co64)")


def load(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    top = parse(data, 0, len(data), None)
    moov = only(top, b"moov")
    return data, top, moov


def save(path, data):
    with open(path, "wb") as f:
        f.write(data)


def set_edit(args):
    data, _, moov = load(args.file)
    trak = audio_track(moov)
    if handler_of(data, trak) != b"soun":
        fail("the track is not a sound track")
    elst = descend(trak, b"edts", b"elst")
    version, entries = edit_entries(data, elst)
    if len(entries) != 1:
        fail(f"expected one edit, found {len(entries)}")
    movie_scale, _ = timescale_and_duration(data, descend(moov, b"mvhd"))
    media_scale, _ = timescale_and_duration(data, descend(trak, b"mdia", b"mdhd"))
    if args.media_time < 0 or args.media_time + args.duration * media_scale / movie_scale > stts_total(data, trak):
        fail("the edit would run past the end of the track's samples")
    at = elst.payload + 8
    if version == 1:
        struct.pack_into(">Qq", data, at, args.duration, args.media_time)
    else:
        if args.duration > 0xFFFFFFFF or not -(2**31) <= args.media_time < 2**31:
            fail("the values do not fit a version 0 edit list")
        struct.pack_into(">Ii", data, at, args.duration, args.media_time)
    # The track's and the movie's durations are the edit's (one track, one edit).
    set_duration(data, descend(trak, b"tkhd"), 20, 28, args.duration)
    set_duration(data, descend(moov, b"mvhd"), 16, 24, args.duration)
    save(args.file, data)


def itunsmpb_text(priming, padding, length):
    fields = [0, priming, padding]
    text = "".join(f" {v:08X}" for v in fields) + f" {length:016X}" + " 00000000" * 8
    assert len(text.split()) == 12
    return text


def freeform_atom(mean, name, text):
    def box(kind, payload):
        return struct.pack(">I4s", 8 + len(payload), kind) + payload

    version_flags = b"\0\0\0\0"
    data_box = box(b"data", struct.pack(">II", 1, 0) + text.encode("ascii"))  # 1: UTF-8 text, locale 0
    return box(b"----", box(b"mean", version_flags + mean.encode("ascii")) +
               box(b"name", version_flags + name.encode("ascii")) + data_box)


def add_itunsmpb(args):
    data, top, moov = load(args.file)
    # Growing moov moves only what follows it: it must be behind every mdat, and
    # every chunk must lie before it.
    if any(b.kind == b"mdat" and b.start > moov.start for b in top):
        fail("the index (moov) comes before the media data; its growth would move the chunks")
    if moov is not top[-1]:
        fail("boxes follow the index (moov); they would move")
    trak = audio_track(moov)
    if any(offset >= moov.start for offset in chunk_offsets(data, trak)):
        fail("a chunk offset points at or past the index (moov)")
    ilst = descend(moov, b"udta", b"meta", b"ilst")
    for item in ilst.children:
        if item.kind == b"----" and b"iTunSMPB" in data[item.start:item.end]:
            fail("the file has an iTunSMPB atom already")
    atom = freeform_atom("com.apple.iTunes", "iTunSMPB", itunsmpb_text(args.priming, args.padding, args.length))
    # Grow the size of ilst and of every box around it, then insert the atom at ilst's end.
    box = ilst
    while box is not None:
        grown = box.size + len(atom)
        if box.header == 16:
            struct.pack_into(">Q", data, box.start + 8, grown)
        else:
            if grown > 0xFFFFFFFF:
                fail(f"{box.path()} would outgrow its 32-bit size")
            struct.pack_into(">I", data, box.start, grown)
        box = box.parent
    data[ilst.end:ilst.end] = atom
    save(args.file, data)
    # Read back: the boxes parse, and the chunk offsets still point where they did.
    check, _, moov_after = load(args.file)
    if chunk_offsets(check, audio_track(moov_after)) != chunk_offsets(data, trak) or moov_after.start != moov.start:
        fail("the chunks moved")


def show(args):
    data, _, moov = load(args.file)
    trak = audio_track(moov)
    movie_scale, movie_duration = timescale_and_duration(data, descend(moov, b"mvhd"))
    media_scale, media_duration = timescale_and_duration(data, descend(trak, b"mdia", b"mdhd"))
    print(f"movie timescale {movie_scale}, duration {movie_duration}")
    print(f"media timescale {media_scale}, duration {media_duration}, sample table total {stts_total(data, trak)}")
    edts = trak.child(b"edts")
    if edts is None:
        print("edit list: none")
    else:
        _, entries = edit_entries(data, descend(edts, b"elst"))
        for media_time, duration in entries:
            print(f"edit: media time {media_time}, duration {duration} (movie timescale)")
    udta = moov.child(b"udta")
    meta = udta.child(b"meta") if udta else None
    ilst = meta.child(b"ilst") if meta else None
    for item in ilst.children if ilst else []:
        raw = bytes(data[item.start:item.end])
        if item.kind == b"----" and b"iTunSMPB" in raw:
            text = raw[raw.rindex(b"data") + 12:].decode("ascii")
            print(f"iTunSMPB: '{text}'")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    edit = commands.add_parser("set-edit")
    edit.add_argument("file")
    edit.add_argument("--media-time", type=int, required=True)
    edit.add_argument("--duration", type=int, required=True)
    edit.set_defaults(run=set_edit)
    smpb = commands.add_parser("add-itunsmpb")
    smpb.add_argument("file")
    smpb.add_argument("--priming", type=int, required=True)
    smpb.add_argument("--padding", type=int, required=True)
    smpb.add_argument("--length", type=int, required=True)
    smpb.set_defaults(run=add_itunsmpb)
    view = commands.add_parser("show")
    view.add_argument("file")
    view.set_defaults(run=show)
    args = parser.parse_args()
    args.run(args)


if __name__ == "__main__":
    main()
