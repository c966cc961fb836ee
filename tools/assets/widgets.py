"""Icons, buttons, dots and panels built from the drawing primitives."""
import math

from style import (SS, font, Canvas, INK, WHITE, SKY, SKY_DARK, GREY, GREY_DARK, PANEL, PANEL_EDGE,
                   ROSE, ROSE_DARK, SUN, CELL, dot_colour, shade, star_points)

# Colour behind the icon being drawn, for the holes some icons cut into themselves.
BACK = [WHITE]

EDGE = 10      # depth of a raised button's lower edge
PRESS = 7      # how far a pressed button's face sinks


# ---- icons: each draws into c, centred on (x, y), about s pixels across ----

def icon_gear(c, x, y, s, col):
    r = s * 0.34
    for i in range(8):
        a = math.radians(i * 45)
        c.line([(x + r * 0.6 * math.cos(a), y + r * 0.6 * math.sin(a)),
                (x + r * 1.35 * math.cos(a), y + r * 1.35 * math.sin(a))], col, s * 0.16)
    c.circle(x, y, r, col)
    c.circle(x, y, r * 0.42, BACK[0])


def _circular_arrow(c, x, y, s, col, clockwise):
    """Three quarters of a ring with an arrowhead at the gap, turning either way."""
    r, width = s * 0.3, s * 0.12
    start, end = (-40, 250) if clockwise else (-70, 220)
    c.arc((x - r, y - r, x + r, y + r), start, end, col, width)
    head = math.radians(end if clockwise else start)
    px, py = x + r * math.cos(head), y + r * math.sin(head)
    tx, ty = -math.sin(head), math.cos(head)   # travel direction for a growing angle
    if not clockwise:
        tx, ty = -tx, -ty
    nx, ny = math.cos(head), math.sin(head)
    c.poly([(px + tx * s * 0.22, py + ty * s * 0.22),
            (px - tx * s * 0.04 + nx * s * 0.17, py - ty * s * 0.04 + ny * s * 0.17),
            (px - tx * s * 0.04 - nx * s * 0.17, py - ty * s * 0.04 - ny * s * 0.17)], col)


def icon_undo(c, x, y, s, col):
    _circular_arrow(c, x, y, s, col, clockwise=False)


def icon_restart(c, x, y, s, col):
    _circular_arrow(c, x, y, s, col, clockwise=True)


def icon_share(c, x, y, s, col):
    p = [(x + s * 0.22, y - s * 0.26), (x - s * 0.22, y), (x + s * 0.22, y + s * 0.26)]
    c.line(p, col, s * 0.08)
    for px, py in p:
        c.circle(px, py, s * 0.12, col)


def icon_clover(c, x, y, s, col):
    # Four heart-shaped leaves round a centre, and a stem.
    r = s * 0.11
    cy = y - s * 0.06
    for k in range(4):
        a = math.radians(45 + 90 * k)
        ux, uy = math.cos(a), math.sin(a)
        px, py = -uy, ux
        for side in (-1, 1):
            c.circle(x + ux * s * 0.2 + px * side * r * 0.75, cy + uy * s * 0.2 + py * side * r * 0.75, r, col)
        c.poly([(x + ux * s * 0.03, cy + uy * s * 0.03), (x + ux * s * 0.2 + px * r * 1.5, cy + uy * s * 0.2 + py * r * 1.5),
                (x + ux * s * 0.2 - px * r * 1.5, cy + uy * s * 0.2 - py * r * 1.5)], col)
    c.line([(x, cy), (x + s * 0.08, y + s * 0.42)], col, s * 0.06)


def icon_music(c, x, y, s, col):
    c.circle(x - s * 0.16, y + s * 0.22, s * 0.12, col)
    c.circle(x + s * 0.2, y + s * 0.14, s * 0.12, col)
    c.line([(x - s * 0.06, y + s * 0.22), (x - s * 0.06, y - s * 0.3)], col, s * 0.06)
    c.line([(x + s * 0.3, y + s * 0.14), (x + s * 0.3, y - s * 0.38)], col, s * 0.06)
    c.poly([(x - s * 0.09, y - s * 0.33), (x + s * 0.33, y - s * 0.42), (x + s * 0.33, y - s * 0.26),
            (x - s * 0.09, y - s * 0.17)], col)


def icon_speaker(c, x, y, s, col):
    c.poly([(x - s * 0.34, y - s * 0.12), (x - s * 0.18, y - s * 0.12), (x + s * 0.04, y - s * 0.32),
            (x + s * 0.04, y + s * 0.32), (x - s * 0.18, y + s * 0.12), (x - s * 0.34, y + s * 0.12)], col)
    for r in (0.2, 0.34):
        c.arc((x + s * 0.04 - s * r, y - s * r, x + s * 0.04 + s * r, y + s * r), -45, 45, col, s * 0.06)


def icon_home(c, x, y, s, col):
    c.poly([(x - s * 0.38, y - s * 0.02), (x, y - s * 0.38), (x + s * 0.38, y - s * 0.02)], col)
    c.rect((x - s * 0.26, y - s * 0.06, x + s * 0.26, y + s * 0.32), col)
    c.rect((x - s * 0.07, y + s * 0.1, x + s * 0.07, y + s * 0.32), BACK[0])


def icon_mail(c, x, y, s, col):
    back = BACK[0]
    c.rrect((x - s * 0.36, y - s * 0.24, x + s * 0.36, y + s * 0.24), s * 0.05, col)
    c.line([(x - s * 0.3, y - s * 0.16), (x, y + s * 0.06), (x + s * 0.3, y - s * 0.16)], back, s * 0.06)


def icon_star(c, x, y, s, col):
    c.poly(star_points(x, y + s * 0.03, s * 0.42, s * 0.19), col)


def icon_play(c, x, y, s, col):
    c.poly([(x - s * 0.22, y - s * 0.32), (x + s * 0.32, y), (x - s * 0.22, y + s * 0.32)], col)


def icon_crown(c, x, y, s, col):
    c.poly([(x - s * 0.38, y + s * 0.24), (x - s * 0.42, y - s * 0.22), (x - s * 0.16, y - s * 0.02),
            (x, y - s * 0.36), (x + s * 0.16, y - s * 0.02), (x + s * 0.42, y - s * 0.22),
            (x + s * 0.38, y + s * 0.24)], col)
    for px, py in ((-0.42, -0.22), (0, -0.36), (0.42, -0.22)):
        c.circle(x + px * s, y + py * s, s * 0.06, col)


def icon_question(c, x, y, s, col, lang="default"):
    c.text(x, y + s * 0.02, "?", s * 0.8, col, lang)


def icon_cross(c, x, y, s, col):
    d = s * 0.24
    c.line([(x - d, y - d), (x + d, y + d)], col, s * 0.13)
    c.line([(x - d, y + d), (x + d, y - d)], col, s * 0.13)


def icon_flag(c, x, y, s, col):
    c.line([(x - s * 0.26, y - s * 0.38), (x - s * 0.26, y + s * 0.4)], col, s * 0.08)
    c.poly([(x - s * 0.24, y - s * 0.38), (x + s * 0.34, y - s * 0.22), (x - s * 0.24, y - s * 0.04)], col)


def slash(c, x, y, s, col, back):
    c.line([(x - s * 0.36, y - s * 0.36), (x + s * 0.36, y + s * 0.36)], back, s * 0.2)
    c.line([(x - s * 0.36, y - s * 0.36), (x + s * 0.36, y + s * 0.36)], col, s * 0.09)


def fit_size(text, size, lang, max_width):
    while size > 12 and font(int(round(size * SS)), lang).getlength(text) / SS > max_width:
        size *= 0.95
    return size


# ---- buttons ----

def button(w, h, colour, pressed, draw_face, radius=None):
    """A raised button: face over a darker edge. Pressed, the face sinks onto the edge
    and darkens, so the selected frame reads as pushed in. Both states are w x h."""
    c = Canvas(w, h)
    r = radius if radius is not None else min(h, w) / 2.0
    edge = shade(colour, 0.72)
    face = shade(colour, 0.86) if pressed else colour
    top = PRESS if pressed else 0
    c.rrect((0, EDGE, w, h), r, edge)
    c.rrect((0, top, w, h - EDGE + top), r, face)
    if not pressed:
        c.rrect((r * 0.5, 6, w - r * 0.5, 6 + (h - EDGE) * 0.22), (h - EDGE) * 0.11, shade(colour, 1.16))
    BACK[0] = face
    draw_face(c, w / 2.0, (h - EDGE) / 2.0 + top)
    return c.image()


def caption_button(w, h, colour, pressed, text, lang, icon=None):
    def face(c, cx, cy):
        size = (h - EDGE) * 0.42
        if icon is None:
            c.text(cx, cy, text, size, WHITE, lang, max_width=w - 60)
            return
        isz = (h - EDGE) * 0.6
        used = fit_size(text, size, lang, w - 80 - isz - 16)
        tw = font(int(round(used * SS)), lang).getlength(text) / SS
        total = isz + 16 + tw
        ix = cx - total / 2.0 + isz / 2.0
        icon(c, ix, cy, isz, WHITE)
        c.text(ix + isz / 2.0 + 16 + tw / 2.0, cy, text, used, WHITE, lang)
    return button(w, h, colour, pressed, face, radius=(h - EDGE) / 2.0)


def icon_button(size, colour, pressed, icon, off=False):
    def face(c, cx, cy):
        icon(c, cx, cy, size * 0.55, WHITE)
        if off:
            slash(c, cx, cy, size * 0.55, WHITE, BACK[0])
    return button(size, size, GREY_DARK if off else colour, pressed, face)


def close_button(size=100):
    c = Canvas(size, size)
    c.circle(size / 2, size / 2 + 4, size / 2 - 4, ROSE_DARK)
    c.circle(size / 2, size / 2 - 2, size / 2 - 6, ROSE)
    c.ring(size / 2, size / 2 - 2, size / 2 - 6, 5, WHITE)
    icon_cross(c, size / 2, size / 2 - 2, size * 0.62, WHITE)
    return c.image()


# ---- board pieces ----

def dot(n, d=150, lang="default"):
    """A numbered dot: colour of its value, light cap, darker rim, white numeral."""
    col = dot_colour(n)
    c = Canvas(d, d)
    r = d / 2.0
    c.circle(r, r, r - 1, shade(col, 0.78))
    c.circle(r, r - 3, r - 5, col)
    c.d.chord(c._box((r - (r - 14), 10, r + (r - 14), d * 0.62)), 200, 340, fill=shade(col, 1.18))
    if n >= 20:
        c.ring(r, r - 3, r - 10, 5, (255, 226, 120))
    size = d * (0.5 if n < 10 else 0.44)
    c.text(r, r - 4, str(n), size, WHITE, lang, stroke=d * 0.02, stroke_fill=shade(col, 0.6))
    return c.image()


def empty_cell(n=0, s=170):
    """Empty-cell frame (n = 0) or, for n >= 1, the path marker lit in value n's colour."""
    c = Canvas(s, s)
    if n == 0:
        c.rrect((12, 12, s - 12, s - 12), 30, CELL)
        return c.image()
    col = dot_colour(n)
    c.rrect((12, 12, s - 12, s - 12), 30, shade(col, 1.72), outline=col, width=8)
    c.circle(s / 2, s / 2, 20, col)
    return c.image()


def segment(n, length=170, thick=32):
    c = Canvas(length, thick)
    c.rrect((0, 0, length, thick), thick / 2, dot_colour(n))
    return c.image()


def panel(w, h, header_colour=SKY, header_h=0):
    """A dialog sheet: white card with a soft edge and an optional coloured header."""
    c = Canvas(w, h)
    c.rrect((0, 10, w, h), 48, PANEL_EDGE)
    c.rrect((0, 0, w, h - 10), 48, PANEL)
    if header_h:
        c.rrect((0, 0, w, header_h), 48, header_colour)
        c.rect((0, header_h - 48, w, header_h), header_colour)
    return c


def hand(w=150, h=180):
    """A pointing hand, fingertip up and a little left of centre."""
    c = Canvas(w, h)
    skin, line = (255, 224, 196), INK
    for pass_ in (0, 1):
        col = line if pass_ == 0 else skin
        g = 6 if pass_ == 0 else 0
        c.rrect((w * 0.28 - g, 6 - g, w * 0.5 + g, h * 0.62 + g), w * 0.11 + g, col)
        c.rrect((w * 0.2 - g, h * 0.44 - g, w * 0.92 + g, h - 8 + g), w * 0.18 + g, col)
        for k in range(3):
            x0 = w * (0.5 + k * 0.14)
            c.rrect((x0 - g, h * 0.4 - g, x0 + w * 0.15 + g, h * 0.66 + g), w * 0.07 + g, col)
    c.rrect((w * 0.08, h * 0.56, w * 0.32, h * 0.72), w * 0.08, INK)
    c.rrect((w * 0.1 + 4, h * 0.56 + 5, w * 0.32 - 2, h * 0.72 - 5), w * 0.06, skin)
    return c.image()


def badge_ring(c, cx, cy, r, col):
    c.circle(cx, cy, r, shade(col, 0.78))
    c.circle(cx, cy - 3, r - 5, col)


def sun_star(c, cx, cy, r):
    c.poly(star_points(cx, cy, r, r * 0.45), SUN)


__all__ = [n for n in dir() if not n.startswith("_")]
_ = (SKY_DARK, GREY)
