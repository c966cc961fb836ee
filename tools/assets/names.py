"""Every resource file and sprite frame the game loads, by folder and sheet.

This list is the contract between the game's screens and the art: the
generator draws exactly these names and the resource check compares the
committed files against it.
"""

LANGUAGES = ["default", "cn", "de", "es", "ko", "jp"]

EFFECTS = ["effect_click.wav", "effect_activate.wav", "effect_apply_steps.wav",
           "effect_game_over.mp3"]
MUSIC = ["bg.mp3"]
FONTS = ["score_fnt.fnt", "result_score_current.fnt", "result_score_best.fnt"]
FONT_GLYPHS = "0123456789-+,.:x/ "


def _pair(stem):
    return [stem + "_nor.png", stem + "_hl.png"]


def _range(fmt, lo, hi):
    return [fmt % i for i in range(lo, hi + 1)]


def _game_frames():
    f = _range("m%d.png", 1, 20) + _range("f%d.png", 0, 20)
    f += _range("l%d.png", 1, 20) + _range("best%d.png", 0, 20)
    f += ["get16.png", "game_hand.png"] + _range("game%d.png", 1, 16)
    for stem in ["game_undo", "game_setting", "game_share"]:
        f += _pair(stem)
    for i in range(4):
        f += _pair("game_lucky_%d" % i)
    return f


def _guide_frames():
    # The tutorial's board only ever holds 1 to 4 (its scripted merges end on a 4).
    f = _range("guide_m%d.png", 1, 4) + _range("guide_f%d.png", 0, 4)
    f += _range("guide_l%d.png", 1, 4)
    f += ["guide_arrow_1.png", "guide_arrow_2.png", "guide_arrow_3_left.png",
          "guide_arrow_3_right.png", "guide_hand.png"]
    f += _pair("guide_skip")
    for step in (1, 2, 3):
        f += ["guide_title_%d_pre.png" % step, "guide_title_%d_post.png" % step]
    return f


def _start_frames():
    f = ["start_title.png", "start_title_hi.png"]
    for stem in ["start_play", "start_help", "start_setting", "start_best"]:
        f += _pair(stem)
    return f + _range("start%d.png", 1, 16)


def _toggles(prefix):
    f = []
    for what in ["music", "sfx"]:
        for state in ["on", "off"]:
            f += _pair("%s_%s_%s" % (prefix, what, state))
    return f


# Sheet name -> (texture, frames). Frame names are unique across all sheets.
SHEETS = {
    "game.plist": ("game.png", _game_frames()),
    "guide.plist": ("guide.png", _guide_frames()),
    "start.plist": ("start.png", _start_frames()),
    "dialog_setting.plist": ("dialog_setting.png", ["setting_close.png"] + _toggles("setting")
                             + _pair("setting_rate") + _pair("setting_email")
                             + _pair("setting_help")),
    "dialog_pause.plist": ("dialog_pause.png", ["pause_close.png"] + _pair("pause_home")
                           + _pair("pause_restart") + _toggles("pause") + _pair("pause_help")),
    "dialog_guide_go.plist": ("dialog_guide_go.png", _pair("guide_go_button")
                              + ["guide_go_hand.png"]),
    "dialog_quit.plist": ("dialog_quit.png", _pair("quit_button") + ["quit_close.png"]),
    "dialog_upgrade.plist": ("dialog_upgrade.png", _pair("upgrade_button") + ["upgrade_close.png"]),
    "dialog_lucky.plist": ("dialog_lucky.png", _pair("lucky_button")),
    "dialog_undo.plist": ("dialog_undo.png", _pair("undo_button") + ["undo_close.png"]),
    "dialog_result.plist": ("dialog_result.png", _pair("result_again") + _pair("result_share")
                            + _range("result_c%d.png", 1, 20) + _range("result_b%d.png", 1, 20)),
    "dialog_rating.plist": ("dialog_rating.png", _pair("rating_us") + _pair("rating_later")
                            + _pair("rating_reject") + ["rating_close.png"]),
}

# Single images loaded by file name (backgrounds, splash, share label).
IMAGES = ["brand.png", "game_bg.png", "game_label.png", "guide_bg.png", "guide_go_bg.png",
          "setting_bg.png", "pause_bg.png", "quit_bg.png", "upgrade_bg.png", "lucky0_bg.png",
          "lucky1_bg.png", "lucky2_bg.png", "lucky_post_bg.png", "undo_bg.png", "result_bg.png",
          "rating_bg.png"]

# Files without words: drawn once in default/images and linked from the other folders.
SHARED = {"brand.png", "game_bg.png", "guide_bg.png", "game.plist", "game.png"}


def image_folder_files():
    files = list(IMAGES)
    for plist, (texture, _) in SHEETS.items():
        files += [plist, texture]
    return sorted(files)
