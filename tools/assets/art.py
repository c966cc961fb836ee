"""The pictures: sprite frames per sheet and the single images, per language."""
import math

from style import (Canvas, INK, INK_SOFT, WHITE, SKY, SKY_DARK, SUN, SUN_DARK, LEAF, ROSE,
                   GREY, BOARD, dot_colour, shade, star_points)
from texts import TEXTS
import widgets as W

BTN_H = 150        # caption buttons in dialogs
ICON_BTN = 150     # round icon buttons in dialogs
BAR_ICON = 130     # round icon buttons on the board's top bar


def _pair(frames, stem, make):
    frames[stem + "_nor.png"] = make(False)
    frames[stem + "_hl.png"] = make(True)


def decoration(k):
    """Drifting background shapes 1-16: four shapes in four colours, soft alpha."""
    shape, tone = (k - 1) % 4, (k - 1) // 4
    col = dot_colour([2, 7, 12, 17][tone]) + (110,)
    s = 60 + 14 * tone
    c = Canvas(s, s)
    if shape == 0:
        c.circle(s / 2, s / 2, s / 2 - 2, col)
    elif shape == 1:
        c.ring(s / 2, s / 2, s / 2 - 2, s * 0.16, col)
    elif shape == 2:
        c.poly(star_points(s / 2, s / 2 + 2, s / 2 - 2, s * 0.22), col)
    else:
        c.rrect((4, 4, s - 4, s - 4), s * 0.22, col)
    return c.image()


def best_badge(n):
    """Highest number on the board: a crowned dot in that number's colour."""
    w, h = 190, 200
    c = Canvas(w, h)
    col = dot_colour(n) if n > 0 else GREY
    W.icon_crown(c, w / 2, 38, 76, SUN_DARK)
    W.icon_crown(c, w / 2, 34, 72, SUN)
    c.paste(_dot_canvas(n, 140), (w - 140) / 2, 58)
    return c.image()


def _dot_canvas(n, d):
    c = Canvas(d, d)
    c.img.paste(W.dot(n, d).resize((d * 3, d * 3)), (0, 0))
    return c


def goal_picture():
    """The round's goal, without words: a flag pointing at the 16 dot."""
    w, h = 360, 100
    c = Canvas(w, h)
    c.rrect((0, 0, w, h), h / 2, BOARD)
    W.icon_flag(c, 80, h / 2, 80, SUN_DARK)
    c.line([(140, h / 2), (220, h / 2)], INK_SOFT, 10)
    c.poly([(218, h / 2 - 20), (246, h / 2), (218, h / 2 + 20)], INK_SOFT)
    c.paste(_dot_canvas(16, 84), 256, 8)
    return c.image()


def lucky_button(count, pressed):
    colour = LEAF if count > 0 else GREY

    def face(c, cx, cy):
        W.icon_clover(c, cx - 40, cy, 80, WHITE)
        for i in range(3):
            on = i < count
            c.circle(cx + 28 + i * 30, cy, 11, WHITE if on else shade(colour, 0.7))
    return W.button(260, 130, colour, pressed, face)


def game_frames():
    f = {}
    for n in range(1, 21):
        f["m%d.png" % n] = W.dot(n)
        f["l%d.png" % n] = W.segment(n)
    for n in range(0, 21):
        f["f%d.png" % n] = W.empty_cell(n)
        f["best%d.png" % n] = best_badge(n)
    f["get16.png"] = goal_picture()
    f["game_hand.png"] = W.hand()
    for k in range(1, 17):
        f["game%d.png" % k] = decoration(k)
    _pair(f, "game_undo", lambda p: W.icon_button(BAR_ICON, SKY, p, W.icon_undo))
    _pair(f, "game_setting", lambda p: W.icon_button(BAR_ICON, SKY, p, W.icon_gear))
    _pair(f, "game_share", lambda p: W.button(260, 130, SKY, p, lambda c, x, y: W.icon_share(c, x, y, 80, WHITE)))
    for i in range(4):
        _pair(f, "game_lucky_%d" % i, lambda p, i=i: lucky_button(i, p))
    return f


def title_card(text, lang, colour):
    w, h = 860, 220
    c = Canvas(w, h)
    c.rrect((0, 10, w, h), 40, shade(colour, 0.75))
    c.rrect((0, 0, w, h - 10), 40, colour)
    c.text(w / 2, (h - 10) / 2, text, 58, WHITE, lang, max_width=w - 80)
    return c.image()


def arrow(direction, length=150, colour=SUN):
    """A fat arrow pointing right, up, down-left or down-right."""
    s = length
    c = Canvas(s, s)
    angle = {"right": 0, "up": -90, "right_up": -45, "right_down": 45}[direction]
    a = math.radians(angle)
    ux, uy = math.cos(a), math.sin(a)
    cx, cy = s / 2, s / 2
    tail = (cx - ux * s * 0.38, cy - uy * s * 0.38)
    tip = (cx + ux * s * 0.42, cy + uy * s * 0.42)
    base = (cx + ux * s * 0.08, cy + uy * s * 0.08)
    c.line([tail, base], shade(colour, 0.8), s * 0.16)
    c.poly([tip, (base[0] - uy * s * 0.22, base[1] + ux * s * 0.22),
            (base[0] + uy * s * 0.22, base[1] - ux * s * 0.22)], shade(colour, 0.8))
    return c.image()


def guide_frames(lang):
    t = TEXTS[lang]
    f = {}
    for n in range(1, 5):
        f["guide_m%d.png" % n] = W.dot(n)
        f["guide_l%d.png" % n] = W.segment(n)
    for n in range(0, 5):
        f["guide_f%d.png" % n] = W.empty_cell(n)
    f["guide_arrow_1.png"] = arrow("right")
    f["guide_arrow_2.png"] = arrow("up")
    # Step 3 runs down into the 1's row, along it, then up: one arrow at each bend.
    f["guide_arrow_3_left.png"] = arrow("right_down")
    f["guide_arrow_3_right.png"] = arrow("right_up")
    f["guide_hand.png"] = W.hand()
    _pair(f, "guide_skip", lambda p: W.caption_button(320, 120, GREY, p, t["skip"], lang))
    for step in (1, 2, 3):
        f["guide_title_%d_pre.png" % step] = title_card(t["g%d_pre" % step], lang, SKY)
        f["guide_title_%d_post.png" % step] = title_card(t["g%d_post" % step], lang, LEAF)
    return f


def start_title():
    """The game's name with a row of climbing dots; a name, so the same in every language."""
    w, h = 860, 330
    c = Canvas(w, h)
    c.text(w / 2 + 4, 118, "Dotvane", 170, shade(SKY, 0.6))
    c.text(w / 2, 110, "Dotvane", 170, SKY)
    for i in range(5):
        n = 1 + i * 4
        c.paste(_dot_canvas(n, 90), 100 + i * 136, 225)
    for i in range(4):
        c.line([(190 + i * 136, 270), (236 + i * 136, 270)], INK_SOFT, 8)
    return c.image()


def start_frames(lang):
    t = TEXTS[lang]
    f = {"start_title.png": start_title()}
    c = Canvas(260, 170)
    c.rrect((0, 0, 240, 150), 60, SUN_DARK)
    c.rrect((0, 0, 240, 142), 60, SUN)
    c.poly([(60, 130), (40, 170), (110, 140)], SUN)
    c.text(120, 72, t["title_hi"], 64, WHITE, lang, max_width=210)
    f["start_title_hi.png"] = c.image()
    _pair(f, "start_play", lambda p: W.caption_button(440, 170, LEAF, p, t["play"], lang, W.icon_play))
    _pair(f, "start_help", lambda p: W.icon_button(170, SUN, p, lambda c, x, y, s, col:
                                                    W.icon_question(c, x, y, s, col, lang)))
    _pair(f, "start_setting", lambda p: W.caption_button(560, 170, SKY, p, t["settings"], lang, W.icon_gear))
    _pair(f, "start_best", lambda p: W.caption_button(560, 170, SUN, p, t["ranking"], lang, W.icon_crown))
    for k in range(1, 17):
        f["start%d.png" % k] = decoration(k)
    return f


# ---- dialogs ----

def _caption(stem, frames, w, colour, text, lang, icon=None):
    _pair(frames, stem, lambda p: W.caption_button(w, BTN_H, colour, p, text, lang, icon))


def _toggles(prefix, frames):
    for what, icon in (("music", W.icon_music), ("sfx", W.icon_speaker)):
        _pair(frames, "%s_%s_on" % (prefix, what), lambda p, icon=icon: W.icon_button(ICON_BTN, SKY, p, icon))
        _pair(frames, "%s_%s_off" % (prefix, what),
              lambda p, icon=icon: W.icon_button(ICON_BTN, SKY, p, icon, off=True))


def result_badge(n, current):
    d = 130 if current else 110
    c = Canvas(d + 20, d + 20)
    if not current:
        c.poly(star_points(d / 2 + 10, d / 2 + 10, d / 2 + 10, d * 0.38, n=8), SUN)
    c.paste(_dot_canvas(n, d - (0 if current else 16)), 10 + (0 if current else 8), 10 + (0 if current else 8))
    return c.image()


def dialog_frames(lang):
    """Frames of every dialog sheet, by sheet name."""
    t = TEXTS[lang]
    close = W.close_button()
    s = {}
    f = {"setting_close.png": close}
    _toggles("setting", f)
    _caption("setting_rate", f, 520, SUN, t["rate"], lang, W.icon_star)
    _caption("setting_email", f, 520, SKY, t["feedback"], lang, W.icon_mail)
    _pair(f, "setting_help", lambda p: W.icon_button(ICON_BTN, SUN, p, lambda c, x, y, sz, col:
                                                      W.icon_question(c, x, y, sz, col, lang)))
    s["dialog_setting.plist"] = f

    f = {"pause_close.png": close}
    _caption("pause_home", f, 520, SKY, t["home"], lang, W.icon_home)
    _caption("pause_restart", f, 520, LEAF, t["restart"], lang, W.icon_restart)
    _toggles("pause", f)
    _pair(f, "pause_help", lambda p: W.icon_button(ICON_BTN, SUN, p, lambda c, x, y, sz, col:
                                                    W.icon_question(c, x, y, sz, col, lang)))
    s["dialog_pause.plist"] = f

    f = {"guide_go_hand.png": W.hand()}
    _caption("guide_go_button", f, 480, LEAF, t["go_button"], lang, W.icon_play)
    s["dialog_guide_go.plist"] = f

    f = {"quit_close.png": close}
    _caption("quit_button", f, 440, ROSE, t["quit_button"], lang)
    s["dialog_quit.plist"] = f

    f = {"upgrade_close.png": close}
    _pair(f, "upgrade_button", lambda p: W.caption_button(480, 130, LEAF, p, t["upgrade_button"], lang))
    s["dialog_upgrade.plist"] = f

    f = {}
    _caption("lucky_button", f, 400, LEAF, t["ok"], lang)
    s["dialog_lucky.plist"] = f

    f = {"undo_close.png": close}
    _caption("undo_button", f, 400, SKY, t["ok"], lang)
    s["dialog_undo.plist"] = f

    f = {}
    _caption("result_again", f, 520, LEAF, t["again"], lang, W.icon_restart)
    _caption("result_share", f, 520, SKY, t["share"], lang, W.icon_share)
    for n in range(1, 21):
        f["result_c%d.png" % n] = result_badge(n, True)
        f["result_b%d.png" % n] = result_badge(n, False)
    s["dialog_result.plist"] = f

    f = {"rating_close.png": close}
    _caption("rating_us", f, 560, SUN, t["rate_now"], lang, W.icon_star)
    _pair(f, "rating_later", lambda p: W.caption_button(330, 130, SKY, p, t["later"], lang))
    _pair(f, "rating_reject", lambda p: W.caption_button(330, 130, GREY, p, t["no_thanks"], lang))
    s["dialog_rating.plist"] = f
    return s


# ---- single images ----

PANEL_W = 800


def _dialog(h, title, lang, colour=SKY):
    c = W.panel(PANEL_W, h, colour, 150)
    c.text(PANEL_W / 2, 75, title, 64, WHITE, lang, max_width=PANEL_W - 220)
    return c


def _y(h, dy):
    """Image y of a point dy above the dialog's centre (layout offsets point up)."""
    return h / 2.0 - dy


def dialog_images(lang):
    t = TEXTS[lang]
    img = {}
    h = 920
    img["setting_bg.png"] = _dialog(h, t["settings_title"], lang).image()
    h = 1140
    img["pause_bg.png"] = _dialog(h, t["paused"], lang).image()
    h = 800
    c = _dialog(h, t["go_title"], lang, LEAF)
    c.text(PANEL_W / 2, _y(h, 170), t["go_text"], 50, INK, lang, max_width=PANEL_W - 100)
    for i in range(4):
        c.paste(_dot_canvas(i + 1, 80), 180 + i * 130, _y(h, -100) - 40)
    img["guide_go_bg.png"] = c.image()
    h = 660
    c = _dialog(h, t["quit_title"], lang, ROSE)
    c.text(PANEL_W / 2, _y(h, 70), t["quit_text"], 52, INK, lang, max_width=PANEL_W - 100)
    img["quit_bg.png"] = c.image()
    h = 680
    c = _dialog(h, t["upgrade_title"], lang, LEAF)
    c.text(PANEL_W / 2, _y(h, 50), t["upgrade_text"], 50, INK, lang, max_width=PANEL_W - 100)
    img["upgrade_bg.png"] = c.image()
    for state, key in ((0, "lucky_left2"), (1, "lucky_left1"), (2, "lucky_left0")):
        h = 560
        c = _dialog(h, t["lucky_title"], lang, LEAF)
        W.icon_clover(c, PANEL_W / 2, _y(h, 40), 150, LEAF)
        c.text(PANEL_W / 2, _y(h, -160), t[key], 54, INK, lang, max_width=PANEL_W - 100)
        img["lucky%d_bg.png" % (2 - state)] = c.image()
    h = 720
    c = _dialog(h, t["lucky_title"], lang, GREY)
    W.icon_clover(c, PANEL_W / 2, _y(h, 130), 120, GREY)
    c.text(PANEL_W / 2, _y(h, -60), t["lucky_none"], 48, INK, lang, max_width=PANEL_W - 100)
    img["lucky_post_bg.png"] = c.image()
    h = 770
    c = _dialog(h, t["undo_title"], lang, SKY)
    W.icon_undo(c, PANEL_W / 2, _y(h, 140), 130, GREY)
    c.text(PANEL_W / 2, _y(h, -40), t["undo_text"], 46, INK, lang, max_width=PANEL_W - 100)
    img["undo_bg.png"] = c.image()
    h = 1160
    c = _dialog(h, t["result_title"], lang, SKY)
    # Two wells: the round's score (label at dx 40, badge at dx 300) and the best
    # score (label at dx 80, badge at dx 280); captions sit at the wells' left ends.
    well = (241, 245, 251)
    c.rrect((30, _y(h, 370), PANEL_W - 30, _y(h, 190)), 36, well)
    c.rrect((30, _y(h, 140), PANEL_W - 30, _y(h, -10)), 36, well)
    c.text(135, _y(h, 280), t["score"], 40, INK_SOFT, lang, max_width=170)
    c.text(135, _y(h, 65), t["best"], 40, INK_SOFT, lang, max_width=170)
    img["result_bg.png"] = c.image()
    h = 1060
    c = _dialog(h, t["rating_title"], lang, SUN)
    for i in range(5):
        c.poly(star_points(PANEL_W / 2 + (i - 2) * 120, _y(h, 230), 52, 23), SUN)
    c.text(PANEL_W / 2, _y(h, 50), t["rating_text"], 52, INK, lang, max_width=PANEL_W - 100)
    img["rating_bg.png"] = c.image()
    return img


def brand():
    w, h = 640, 420
    c = Canvas(w, h)
    # A vane: an arrow on a pole with three dots riding its tail.
    c.line([(w / 2, 60), (w / 2, 250)], WHITE, 14)
    c.poly([(w / 2 + 150, 110), (w / 2 + 70, 60), (w / 2 + 70, 160)], WHITE)
    c.line([(w / 2 - 150, 110), (w / 2 + 80, 110)], WHITE, 16)
    for i, n in enumerate((3, 9, 15)):
        c.circle(w / 2 - 140 + i * 55, 110, 22, dot_colour(n))
        c.ring(w / 2 - 140 + i * 55, 110, 22, 5, WHITE)
    c.text(w / 2, 340, "dotvane", 120, WHITE)
    return c.image()


def game_bg():
    s = 880
    c = Canvas(s, s)
    c.rrect((0, 8, s, s), 48, shade(BOARD, 0.9))
    c.rrect((0, 0, s, s - 8), 48, BOARD)
    return c.image()


def guide_bg():
    # The tutorial's board sits where the real one does, on the same panel.
    return game_bg()


def game_label(lang):
    w, h = 1000, 120
    c = Canvas(w, h)
    c.rrect((0, 0, w, h), 40, SKY + (235,))
    c.text(w / 2, h / 2, TEXTS[lang]["share_label"], 48, WHITE, lang, max_width=w - 80)
    return c.image()


def shared_images():
    return {"brand.png": brand(), "game_bg.png": game_bg(), "guide_bg.png": guide_bg()}


def language_images(lang):
    img = dialog_images(lang)
    img["game_label.png"] = game_label(lang)
    return img


_ = (SKY_DARK,)
