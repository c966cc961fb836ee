"""Packs frames into one sheet texture and writes its property list."""
import plistlib

from PIL import Image

PAD = 2


def _pow2(v):
    p = 64
    while p < v:
        p *= 2
    return p


def _shelves(frames, order, width):
    rects, x, y, shelf = {}, PAD, PAD, 0
    for name in order:
        w, h = frames[name].size
        if x + w + PAD > width:
            x, y, shelf = PAD, y + shelf + PAD, 0
        rects[name] = (x, y, w, h)
        x += w + PAD
        shelf = max(shelf, h)
    return rects, _pow2(y + shelf + PAD)


def pack(frames, max_width=2048):
    """Shelf packing, tallest first, at the power-of-two width that wastes least;
    names break ties so the result is reproducible. Returns (texture, {name: rect})."""
    order = sorted(frames, key=lambda n: (-frames[n].size[1], -frames[n].size[0], n))
    width = _pow2(max(im.size[0] for im in frames.values()) + 2 * PAD)
    best = None
    while width <= max_width:
        rects, height = _shelves(frames, order, width)
        if height <= max_width and (best is None or width * height < best[0] * best[1]):
            best = (width, height, rects)
        width *= 2
    width, height, rects = best
    sheet = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    for name, (x, y, w, h) in rects.items():
        sheet.paste(frames[name], (x, y))
    return sheet, rects


def plist_bytes(texture_name, size, rects):
    frames = {}
    for name, (x, y, w, h) in rects.items():
        frames[name] = {
            "frame": "{{%d,%d},{%d,%d}}" % (x, y, w, h),
            "offset": "{0,0}",
            "rotated": False,
            "sourceColorRect": "{{0,0},{%d,%d}}" % (w, h),
            "sourceSize": "{%d,%d}" % (w, h),
        }
    doc = {
        "frames": frames,
        "metadata": {
            "format": 2,
            "realTextureFileName": texture_name,
            "size": "{%d,%d}" % size,
            "textureFileName": texture_name,
        },
    }
    return plistlib.dumps(doc, fmt=plistlib.FMT_XML, sort_keys=True)
