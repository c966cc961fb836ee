#!/usr/bin/env python3
"""Writes a tiny TrueType font (a square A, a triangle V, a space, an A-V
kerning pair): the fuzz target's seed. Usage: make_tiny_font.py [--huge|--wide] OUT.ttf

--huge writes the same font with 16 units to the em and an A about 25000 by
18000 units: at 16 pixels that glyph is as many pixels, far larger than any
atlas page (the shape of a font the fuzzer found costing seconds and hundreds
of megabytes a glyph).

--wide writes the tiny font's glyphs with 16 units to the em, every advance
32000 units and the ascender 32000: each glyph is small, but at 16 pixels a
one-letter text is about 32000 x 32700 pixels (a bitmap of gigabytes)."""
import struct
import sys


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def glyph(points, xmin, ymin, xmax, ymax):
    """One closed contour of on-curve points, absolute coordinates."""
    out = struct.pack(">hhhhh", 1, xmin, ymin, xmax, ymax)
    out += struct.pack(">H", len(points) - 1)   # end point of the contour
    out += struct.pack(">H", 0)                 # no instructions
    out += bytes([1] * len(points))             # on curve, 16-bit deltas
    x = y = 0
    xs = ys = b""
    for px, py in points:
        xs += struct.pack(">h", px - x)
        ys += struct.pack(">h", py - y)
        x, y = px, py
    return out + xs + ys


def main(path, huge=False, wide=False):
    upem = 16 if huge or wide else 1000
    advance = 32000 if wide else 600
    ascender = 32000 if wide else 800
    square = [(-12000, -9000), (-12000, 9091), (12894, 9091), (12894, -9000)] if huge else \
        [(100, 0), (100, 700), (500, 700), (500, 0)]
    xs = [x for x, _ in square]
    ys = [y for _, y in square]
    glyphs = [b"", glyph(square, min(xs), min(ys), max(xs), max(ys)),
              glyph([(50, 700), (550, 700), (300, 0)], 50, 0, 550, 700), b""]
    # 0 .notdef, 1 A, 2 V, 3 space
    glyf = b""
    offsets = []
    for g in glyphs:
        offsets.append(len(glyf))
        glyf += g + b"\0" * (-len(g) % 4)
    offsets.append(len(glyf))
    loca = b"".join(struct.pack(">I", o) for o in offsets)
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0, upem, 0, 0,
                       min(0, min(xs)), min(0, min(ys)), max(550, max(xs)), max(700, max(ys)), 0, 8, 2, 1, 0)
    hhea = struct.pack(">I" + "h" * 3 + "H" + "h" * 11 + "H", 0x00010000, ascender, -200, 0, advance, 0, 0, 550, 1, 0, 0,
                       0, 0, 0, 0, 0, len(glyphs))
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, len(glyphs), 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    hmtx = b"".join(struct.pack(">Hh", adv, lsb)
                    for adv, lsb in [(advance, 0), (advance, 100), (advance, 50), (advance // 2, 0)])
    # cmap: format 4, Unicode BMP, segments ' ', 'A', 'V', 0xFFFF.
    segs = [(0x20, 0x20, 3), (0x41, 0x41, 1), (0x56, 0x56, 2), (0xFFFF, 0xFFFF, 0)]
    n = len(segs)
    sub = struct.pack(">HHHH", n * 2, 8, 2, 0)
    sub += b"".join(struct.pack(">H", e) for _, e, _ in segs) + b"\0\0"
    sub += b"".join(struct.pack(">H", s) for s, _, _ in segs)
    sub += b"".join(struct.pack(">h", (g - s) if g else 1) for s, _, g in segs)
    sub += b"".join(struct.pack(">H", 0) for _ in segs)
    fmt4 = struct.pack(">HHH", 4, 14 + len(sub), 0) + sub
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + fmt4
    kern = struct.pack(">HH", 0, 1) + struct.pack(">HHHHHHH", 0, 14 + 6, 1, 1, 6, 0, 0) + \
        struct.pack(">HHh", 1, 2, -120)
    name = struct.pack(">HHH", 0, 0, 6)
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, 0, 0, 0, 0, 0, 0, 0)
    tables = {b"cmap": cmap, b"glyf": glyf, b"head": head, b"hhea": hhea, b"hmtx": hmtx,
              b"kern": kern, b"loca": loca, b"maxp": maxp, b"name": name, b"post": post}
    tags = sorted(tables)
    out = struct.pack(">IHHHH", 0x00010000, len(tags), 128, 3, len(tags) * 16 - 128)
    offset = 12 + 16 * len(tags)
    body = b""
    for tag in tags:
        data = tables[tag]
        out += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    with open(path, "wb") as f:
        f.write(out + body)


if __name__ == "__main__":
    args = sys.argv[1:]
    main(args[-1], huge="--huge" in args[:-1], wide="--wide" in args[:-1])
