"""Palette, type and drawing primitives shared by every picture of the game."""
import colorsys
import math

from PIL import Image, ImageDraw, ImageFont

SS = 3  # supersampling factor: shapes are drawn large and scaled down for smooth edges

FONT_FILE = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"
# Face index inside the collection per language, so each script gets its own glyph forms.
FONT_INDEX = {"default": 0, "de": 0, "es": 0, "jp": 0, "ko": 1, "cn": 2}

INK = (45, 58, 90)          # text and outlines
INK_SOFT = (110, 122, 150)
SKY = (91, 171, 230)        # brand blue, also the launch screen's colour
SKY_DARK = (52, 124, 186)
SUN = (255, 184, 64)        # secondary accent
SUN_DARK = (214, 136, 28)
LEAF = (88, 196, 132)
LEAF_DARK = (50, 150, 96)
ROSE = (236, 96, 110)
ROSE_DARK = (186, 62, 78)
GREY = (172, 182, 200)
GREY_DARK = (126, 138, 160)
PANEL = (255, 255, 255)
PANEL_EDGE = (214, 222, 236)
BOARD = (233, 238, 246)
CELL = (214, 222, 235)
WHITE = (255, 255, 255)


def dot_colour(n):
    """Colour of dot value n (1-20): hue walks from teal through blue, violet and
    red to gold, so a higher number reads as 'hotter' at a glance."""
    if n <= 0:
        return GREY
    t = (n - 1) / 19.0
    hue = (150 + 265 * t) % 360
    light = 0.58 - 0.08 * t
    sat = 0.62 + 0.18 * t
    r, g, b = colorsys.hls_to_rgb(hue / 360.0, light, sat)
    return (int(r * 255 + 0.5), int(g * 255 + 0.5), int(b * 255 + 0.5))


def shade(c, f):
    """Darken (f < 1) or lighten (f > 1) a colour."""
    if f <= 1:
        return tuple(int(v * f + 0.5) for v in c[:3])
    return tuple(int(v + (255 - v) * (f - 1) + 0.5) for v in c[:3])


_font_cache = {}


def font(size, lang="default"):
    key = (size, FONT_INDEX[lang])
    if key not in _font_cache:
        _font_cache[key] = ImageFont.truetype(FONT_FILE, size, index=FONT_INDEX[lang])
    return _font_cache[key]


class Canvas:
    """An RGBA picture drawn at SS times its size; coordinates are final pixels."""

    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.img = Image.new("RGBA", (w * SS, h * SS), bg)
        self.d = ImageDraw.Draw(self.img)

    @staticmethod
    def _s(v):
        return int(round(v * SS))

    def _box(self, box):
        x0, y0, x1, y1 = box
        return [self._s(x0), self._s(y0), self._s(x1) - 1, self._s(y1) - 1]

    def rrect(self, box, r, fill, outline=None, width=0):
        self.d.rounded_rectangle(self._box(box), radius=self._s(r), fill=fill,
                                 outline=outline, width=self._s(width))

    def rect(self, box, fill):
        self.d.rectangle(self._box(box), fill=fill)

    def circle(self, cx, cy, r, fill, outline=None, width=0):
        self.d.ellipse(self._box((cx - r, cy - r, cx + r, cy + r)), fill=fill,
                       outline=outline, width=self._s(width))

    def ring(self, cx, cy, r, width, fill):
        self.d.ellipse(self._box((cx - r, cy - r, cx + r, cy + r)), outline=fill,
                       width=self._s(width))

    def poly(self, pts, fill):
        self.d.polygon([(self._s(x), self._s(y)) for x, y in pts], fill=fill)

    def line(self, pts, fill, width):
        self.d.line([(self._s(x), self._s(y)) for x, y in pts], fill=fill,
                    width=self._s(width), joint="curve")
        r = width / 2.0
        for x, y in (pts[0], pts[-1]):
            self.circle(x, y, r, fill)

    def arc(self, box, start, end, fill, width):
        self.d.arc(self._box(box), start, end, fill=fill, width=self._s(width))

    def text(self, x, y, s, size, fill, lang="default", anchor="mm", stroke=0,
             stroke_fill=None, max_width=None):
        """Draws s centred on (x, y); shrinks the size until it fits max_width."""
        lines = s.split("\n")
        while True:
            f = font(self._s(size), lang)
            widest = max(self.d.textlength(line, font=f) for line in lines) / SS
            if max_width is None or widest <= max_width or size <= 12:
                break
            size = size * max(0.5, max_width / widest) * 0.98
        step = size * 1.3
        y0 = y - step * (len(lines) - 1) / 2.0
        for i, line in enumerate(lines):
            self.d.text((self._s(x), self._s(y0 + i * step)), line, font=f, fill=fill,
                        anchor=anchor, stroke_width=self._s(stroke), stroke_fill=stroke_fill)
        return size

    def paste(self, other, x, y):
        """Lays another canvas over this one with its top-left at (x, y)."""
        self.img.alpha_composite(other.img, (self._s(x), self._s(y)))

    def image(self):
        return self.img.resize((self.w, self.h), Image.LANCZOS)


def star_points(cx, cy, r_out, r_in, n=5, rot=-90):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180.0 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts
