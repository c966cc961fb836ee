#!/usr/bin/python3
"""The resource check must notice each kind of damage it exists to catch.

Each case copies the committed resources, breaks one thing and runs the one check
that should report it. Run: /usr/bin/python3 tests/resources/test_check_resources.py
"""
import array
import importlib.util
import json
import os
import plistlib
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

_found = importlib.util.spec_from_file_location("check_resources", os.path.join(HERE, "check_resources.py"))
check = importlib.util.module_from_spec(_found)
_found.loader.exec_module(check)
sys.path.insert(0, os.path.join(ROOT, "tools", "assets"))
import sound  # noqa: E402


def _edit_plist(path, change):
    with open(path, "rb") as f:
        doc = plistlib.load(f)
    change(doc)
    with open(path, "wb") as f:
        plistlib.dump(doc, f)


def drop_frame(res, m):
    _edit_plist(os.path.join(res, "default/images/game.plist"), lambda d: d["frames"].pop("m7.png"))


def duplicate_frame(res, m):
    def add(d):
        d["frames"]["setting_close.png"] = d["frames"]["pause_close.png"]
    _edit_plist(os.path.join(res, "de/images/dialog_pause.plist"), add)


def unequal_pair(res, m):
    def shrink(d):
        d["frames"]["quit_button_hl.png"]["frame"] = "{{0,0},{10,10}}"
    _edit_plist(os.path.join(res, "es/images/dialog_quit.plist"), shrink)


def wrong_texture(res, m):
    def rename(d):
        d["metadata"]["textureFileName"] = "dialog_undo.jpg"
    _edit_plist(os.path.join(res, "ko/images/dialog_undo.plist"), rename)


def remove_file(res, m):
    os.remove(os.path.join(res, "es/images/rating_bg.png"))


def break_links(res, m):
    os.remove(os.path.join(res, "default/images/brand.png"))


def extra_file(res, m):
    with open(os.path.join(res, "cn/images/stray.png"), "wb") as f:
        f.write(b"x")


def drop_glyph(res, m):
    path = os.path.join(res, "default/fonts/score_fnt.fnt")
    with open(path) as f:
        lines = [ln for ln in f if not ln.startswith("char id=55 ")]
    with open(path, "w") as f:
        f.writelines(lines)


def corrupt_png(res, m):
    path = os.path.join(res, "jp/images/start.png")
    with open(path, "r+b") as f:
        f.truncate(os.path.getsize(path) // 2)


def truncate_mp3(res, m):
    path = os.path.join(res, "default/music/bg.mp3")
    with open(path, "r+b") as f:
        f.truncate(3000)


def clicking_loop(res, m):
    # A slow ramp: smooth everywhere except where the end jumps back to the start.
    n = int(m["sounds"]["default/music/bg.mp3"]["seconds"] * sound.RATE)
    pcm = array.array("h", [int(-12000 + 24000 * i / n) for i in range(n)])
    sound.write_mp3(os.path.join(res, "default/music/bg.mp3"), pcm)


def oversized_button(res, m):
    m["sheets"]["game.plist"]["frames"]["game_undo_nor.png"] = [130, 200]


CASES = [  # (damage, check to run, text the report must contain)
    (drop_frame, "sheets", "frame m7.png missing"),
    (duplicate_frame, "sheets", "setting_close.png in both"),
    (unequal_pair, "sheets", "quit_button_nor.png is (440, 150) but quit_button_hl.png is (10, 10)"),
    (wrong_texture, "sheets", "textureFileName 'dialog_undo.jpg'"),
    (remove_file, "files", "es/images/rating_bg.png: missing"),
    (break_links, "files", "cn/images/brand.png: missing (broken link)"),
    (extra_file, "files", "cn/images/stray.png: not in the manifest"),
    (drop_glyph, "fonts", "no glyph for '7'"),
    (corrupt_png, "files", "jp/images/start.png"),
    (truncate_mp3, "sounds", "bg.mp3: decoded"),
    (clicking_loop, "sounds", "loop join jumps"),
    (oversized_button, "layout", "game_setting_nor.png overlaps game_undo_nor.png"),
]


class DamageIsReported(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(os.path.join(ROOT, "tools/assets/manifest.json"), encoding="utf-8") as f:
            cls.manifest = json.load(f)

    def run_check(self, name, res, manifest):
        del check.failures[:]
        getattr(check, "check_" + name)(res, manifest)
        return list(check.failures)

    def test_committed_resources_pass(self):
        res = os.path.join(ROOT, "resources")
        for name in ("files", "sheets", "fonts", "sounds", "layout"):
            self.assertEqual(self.run_check(name, res, self.manifest), [], name)

    def test_each_damage_is_reported(self):
        for damage, name, expected in CASES:
            with self.subTest(damage.__name__), tempfile.TemporaryDirectory() as tmp:
                res = os.path.join(tmp, "resources")
                shutil.copytree(os.path.join(ROOT, "resources"), res, symlinks=True)
                manifest = json.loads(json.dumps(self.manifest))
                damage(res, manifest)
                found = self.run_check(name, res, manifest)
                self.assertTrue(any(expected in msg for msg in found),
                                "%r not among %r" % (expected, found[:5]))


if __name__ == "__main__":
    unittest.main()
