"""Renders the score fonts as text-form bitmap fonts with one page each."""
from PIL import Image, ImageDraw

from style import font, shade

PAD = 2


def render(name, glyphs, size, colour, outline):
    """Returns (fnt text, page image); the page is named after the font."""
    f = font(size)
    ascent, _ = f.getmetrics()
    stroke = max(1, size // 16) if outline else 0
    cells = []
    for ch in glyphs:
        x0, y0, x1, y1 = f.getbbox(ch, anchor="la", stroke_width=stroke)
        cells.append((ch, x0, y0, max(0, x1 - x0), max(0, y1 - y0)))
    # The line box hugs the digits, so a label centred on a point centres its numerals.
    digits = [c for c in cells if c[0].isdigit()]
    top = min(c[2] for c in digits) - 4
    line_h = max(c[2] + c[4] for c in digits) - top + 4
    width = 256
    while sum(c[3] + PAD for c in cells) > width * 2:
        width *= 2
    page_h = 64
    rows, x, y, row_h = [], PAD, PAD, 0
    for ch, x0, y0, w, h in cells:
        if x + w + PAD > width:
            x, y, row_h = PAD, y + row_h + PAD, 0
        rows.append((ch, x, y, x0, y0, w, h))
        x += w + PAD
        row_h = max(row_h, h)
    while page_h < y + row_h + PAD:
        page_h *= 2
    page = Image.new("RGBA", (width, page_h), (0, 0, 0, 0))
    draw = ImageDraw.Draw(page)
    lines = ['info face="Noto Sans CJK JP" size=%d bold=1 italic=0 charset="" unicode=1 '
             'stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing=%d,%d' % (size, PAD, PAD),
             "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0"
             % (line_h, ascent - top, width, page_h),
             'page id=0 file="%s.png"' % name,
             "chars count=%d" % len(rows)]
    for ch, x, y, x0, y0, w, h in rows:
        if w and h:
            draw.text((x - x0, y - y0), ch, font=f, fill=colour, anchor="la",
                      stroke_width=stroke, stroke_fill=shade(colour, 0.55) if outline else None)
        adv = int(round(f.getlength(ch))) + stroke
        lines.append("char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d "
                     "xadvance=%d page=0 chnl=15" % (ord(ch), x, y, w, h, x0, y0 - top, adv))
    lines.append("kernings count=0")
    return "\n".join(lines) + "\n", page
