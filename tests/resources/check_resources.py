#!/usr/bin/python3
"""Checks the committed resources against tools/assets/manifest.json.

Usage: check_resources.py [--root DIR] [--reproduce]
  every file of every language folder present (links resolving inside resources/),
  every frame of every sheet present, inside its texture and unique across sheets,
  each _nor/_hl pair of equal size, fonts covering their glyphs, every PNG decodable,
  every sound decodable by libsndfile, the music a 30-60 s loop that joins smoothly,
  the screens' buttons apart and on screen at every device class's visible size.
  --reproduce also regenerates everything into a scratch folder and compares bytes.
Exits non-zero on the first kind of failure, after listing all failures.
"""
import argparse
import array
import ctypes
import filecmp
import json
import os
import plistlib
import re
import subprocess
import sys
import tempfile

from PIL import Image

failures = []


def fail(msg):
    failures.append(msg)


def check_png(path):
    try:
        with Image.open(path) as im:
            im.load()
            return im.size
    except Exception as e:  # any decoder error is a failure of that file
        fail("%s: not a decodable PNG (%s)" % (path, e))
        return None


class _Info(ctypes.Structure):
    _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int), ("channels", ctypes.c_int),
                ("format", ctypes.c_int), ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]


def _sndfile():
    lib = ctypes.CDLL("libsndfile.so.1")
    lib.sf_open.restype = ctypes.c_void_p
    lib.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(_Info)]
    lib.sf_readf_short.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int64]
    lib.sf_readf_short.restype = ctypes.c_int64
    lib.sf_close.argtypes = [ctypes.c_void_p]
    lib.sf_strerror.restype = ctypes.c_char_p
    lib.sf_strerror.argtypes = [ctypes.c_void_p]
    return lib


def decode_sound(path):
    """Whole file through libsndfile, as the game's audio code will read it."""
    lib = _sndfile()
    info = _Info()
    h = lib.sf_open(path.encode(), 0x10, ctypes.byref(info))
    if not h:
        fail("%s: libsndfile cannot open it (%s)" % (path, lib.sf_strerror(None).decode()))
        return None, None
    frames = info.frames
    buf = array.array("h", [0]) * (frames * info.channels)
    got = lib.sf_readf_short(h, buf.buffer_info()[0], frames)
    lib.sf_close(h)
    if frames <= 0 or got != frames:
        fail("%s: decoded %d of %d frames" % (path, got, frames))
        return None, None
    return info, buf


def check_sounds(res, manifest):
    for rel, meta in sorted(manifest["sounds"].items()):
        path = os.path.join(res, rel)
        if not os.path.isfile(path):
            continue  # reported as a missing file
        with open(path, "rb") as f:
            head = f.read(4)
        if rel.endswith(".wav") and head != b"RIFF":
            fail("%s: not a RIFF WAV file" % rel)
        if rel.endswith(".mp3") and head[:3] != b"ID3" and not (head[0] == 0xFF and head[1] & 0xE0 == 0xE0):
            fail("%s: not an MP3 stream" % rel)
        info, pcm = decode_sound(path)
        if info is None:
            continue
        seconds = info.frames / float(info.samplerate)
        if abs(seconds - meta["seconds"]) > 0.05:
            fail("%s: %.3f s long, manifest says %.3f s" % (rel, seconds, meta["seconds"]))
        if max(abs(v) for v in pcm) < 1000:
            fail("%s: silent" % rel)
        if meta.get("loop"):
            if not 30 <= seconds <= 60:
                fail("%s: loop of %.1f s, not 30-60 s" % (rel, seconds))
            # Joining end to start must not jump more than the signal moves between
            # neighbouring samples anyway; a jump well above that is an audible click.
            ch = info.channels
            steps = sorted(abs(pcm[i + ch] - pcm[i]) for i in range(0, len(pcm) - ch, ch))
            usual = steps[int(len(steps) * 0.999)]
            join = max(abs(pcm[c] - pcm[len(pcm) - ch + c]) for c in range(ch))
            if join > max(usual, 200):
                fail("%s: loop join jumps by %d (largest usual step %d)" % (rel, join, usual))


def check_fonts(res, manifest):
    for rel, meta in sorted(manifest["fonts"].items()):
        path = os.path.join(res, rel)
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        page = re.search(r'^page id=0 file="([^"]+)"', text, re.M)
        if not page:
            fail("%s: no page line" % rel)
            continue
        page_path = os.path.join(os.path.dirname(path), page.group(1))
        size = check_png(page_path) if os.path.isfile(page_path) else None
        if size is None:
            fail("%s: page %s missing or broken" % (rel, page.group(1)))
            continue
        line_h = re.search(r"^common lineHeight=(\d+)", text, re.M)
        if not line_h or int(line_h.group(1)) <= 0:
            fail("%s: no positive lineHeight" % rel)
        chars = {}
        for m in re.finditer(r"^char id=(\d+) x=(\d+) y=(\d+) width=(\d+) height=(\d+)", text, re.M):
            cid, x, y, w, h = (int(v) for v in m.groups())
            chars[cid] = (x, y, w, h)
            if x + w > size[0] or y + h > size[1]:
                fail("%s: glyph %d lies outside its page" % (rel, cid))
        wanted = set(meta["glyphs"]) | set("0123456789")
        for ch in sorted(wanted):
            if ord(ch) not in chars:
                fail("%s: no glyph for %r" % (rel, ch))
            elif ch != " " and (chars[ord(ch)][2] == 0 or chars[ord(ch)][3] == 0):
                fail("%s: empty glyph for %r" % (rel, ch))


def check_sheets(res, manifest):
    for lang in manifest["languages"]:
        folder = os.path.join(res, lang, "images")
        owner = {}
        for plist, meta in sorted(manifest["sheets"].items()):
            path = os.path.join(folder, plist)
            if not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                try:
                    doc = plistlib.load(f)
                except Exception as e:
                    fail("%s/%s: unreadable property list (%s)" % (lang, plist, e))
                    continue
            md = doc.get("metadata", {})
            if md.get("format") not in (2, 3):
                fail("%s/%s: format %r, want 2 or 3" % (lang, plist, md.get("format")))
            if md.get("textureFileName") != meta["texture"]:
                fail("%s/%s: textureFileName %r, want %r" % (lang, plist, md.get("textureFileName"),
                                                             meta["texture"]))
            tex = check_png(os.path.join(folder, meta["texture"]))
            frames = doc.get("frames", {})
            want = set(meta["frames"])
            for name in sorted(want - set(frames)):
                fail("%s/%s: frame %s missing" % (lang, plist, name))
            for name in sorted(set(frames) - want):
                fail("%s/%s: frame %s not in the manifest" % (lang, plist, name))
            sizes = {}
            for name, fd in frames.items():
                if name in owner:
                    fail("%s: frame %s in both %s and %s" % (lang, name, owner[name], plist))
                owner[name] = plist
                m = re.fullmatch(r"\{\{(-?\d+),(-?\d+)\},\{(\d+),(\d+)\}\}", fd.get("frame", ""))
                if not m:
                    fail("%s/%s: frame %s has no rectangle" % (lang, plist, name))
                    continue
                x, y, w, h = (int(v) for v in m.groups())
                if fd.get("rotated"):
                    w, h = h, w
                sizes[name] = (w, h)
                if tex and (x < 0 or y < 0 or x + w > tex[0] or y + h > tex[1] or w == 0 or h == 0):
                    fail("%s/%s: frame %s lies outside %s" % (lang, plist, name, meta["texture"]))
            for name, size in sizes.items():
                if name.endswith("_nor.png"):
                    partner = name[:-len("_nor.png")] + "_hl.png"
                    if partner not in sizes:
                        fail("%s/%s: %s has no %s" % (lang, plist, name, partner))
                    elif sizes[partner] != size:
                        fail("%s/%s: %s is %s but %s is %s" % (lang, plist, name, size, partner,
                                                                sizes[partner]))


def check_files(res, manifest):
    for lang in manifest["languages"]:
        for name in manifest["image_folder_files"]:
            rel = "%s/images/%s" % (lang, name)
            if rel not in manifest["files"]:
                fail("manifest lacks %s" % rel)
    real_res = os.path.realpath(res)
    for rel in sorted(manifest["files"]):
        path = os.path.join(res, rel)
        if not os.path.exists(path):
            fail("%s: missing%s" % (rel, " (broken link)" if os.path.islink(path) else ""))
            continue
        if not os.path.realpath(path).startswith(real_res + os.sep):
            fail("%s: points outside resources/" % rel)
        if rel.endswith(".png"):
            check_png(path)
    for dirpath, _, files in os.walk(res):
        for name in files:
            rel = os.path.relpath(os.path.join(dirpath, name), res)
            if rel not in manifest["files"]:
                fail("%s: not in the manifest" % rel)


# Visible sizes of the device classes (design units); positions use the visible
# width and height only, so the visible area is (0, 0, W, H).
DEVICES = [(1, 1080, 1620), (2, 1080, 1632), (3, 1080, 1728), (3, 1080, 1776), (3, 1080, 1800),
           (4, 1536, 2048), (0, 1080, 1920)]


def _by_class(d, small, mid, tablet, other):
    return small if d in (1, 2) else mid if d == 3 else tablet if d == 4 else other


def board_layout(W, H, d):
    T, M = H, H / 2.0
    pick = lambda *v: _by_class(d, *v)  # noqa: E731
    return {"buttons": [("game_setting_nor.png", W / 2 + 380, T - pick(80, 100, 200, 200)),
                        ("game_undo_nor.png", W / 2 + 380, T - pick(220, 260, 360, 360)),
                        ("game_lucky_0_nor.png", W / 2 + 240, M - pick(560, 580, 620, 580)),
                        ("game_share_nor.png", W / 2 - 240, M - pick(570, 590, 630, 590))],
            "pictures": [("best20.png", W / 2 - 370, T - pick(140, 175, 275, 275)),
                         ("get16.png", W / 2, M - pick(440, 460, 480, 460)),
                         ("game_bg.png", W / 2, M + 60)]}


def guide_layout(W, H, d):
    skip_y = _by_class(d, 200, 280, 380, 380)
    bg_y = H / 2.0 if d in (1, 2) else H / 2.0 + 60
    return {"buttons": [("guide_skip_nor.png", W / 2, skip_y)],
            "pictures": [("guide_bg.png", W / 2, bg_y), ("guide_title_1_pre.png", W / 2, H - 200)]}


def start_layout(W, H, d):
    M = H / 2.0
    low = 0 if d in (1, 2) else 20
    top = 480 if d in (1, 2) else 540
    return {"buttons": [("start_play_nor.png", W / 2 - 140, M - 200 - low),
                        ("start_help_nor.png", W / 2 + 280, M - 200 - low),
                        ("start_setting_nor.png", W / 2, M - 420 - low),
                        ("start_best_nor.png", W / 2, M - 640 - low)],
            "pictures": [("start_title.png", W / 2, M + top)]}


# Dialog -> (background, [(frame, dx, dy)]), offsets from the visible centre.
DIALOGS = {
    "setting": ("setting_bg.png", [("setting_close.png", 360, 420), ("setting_music_on_nor.png", -275, -320),
                                   ("setting_sfx_on_nor.png", 0, -320), ("setting_rate_nor.png", 0, 160),
                                   ("setting_email_nor.png", 0, -80)]),
    "pause": ("pause_bg.png", [("pause_close.png", 360, 530), ("pause_home_nor.png", 0, 240),
                               ("pause_restart_nor.png", 0, -60), ("pause_music_on_nor.png", -275, -360),
                               ("pause_sfx_on_nor.png", 0, -360), ("pause_help_nor.png", 275, -360)]),
    "guide_go": ("guide_go_bg.png", [("guide_go_button_nor.png", 0, -300)]),
    "quit": ("quit_bg.png", [("quit_button_nor.png", 0, -160), ("quit_close.png", 360, 290)]),
    "upgrade": ("upgrade_bg.png", [("upgrade_button_nor.png", 0, -230), ("upgrade_close.png", 360, 295)]),
    "lucky": ("lucky_post_bg.png", [("lucky_button_nor.png", 0, -280)]),
    "undo": ("undo_bg.png", [("undo_button_nor.png", 0, -260), ("undo_close.png", 360, 345)]),
    "result": ("result_bg.png", [("result_again_nor.png", 0, -230), ("result_share_nor.png", 0, -450),
                                 ("result_c20.png", 300, 265), ("result_b20.png", 280, 60)]),
    "rating": ("rating_bg.png", [("rating_us_nor.png", 0, -400), ("rating_later_nor.png", 200, -180),
                                 ("rating_reject_nor.png", -200, -180), ("rating_close.png", 360, 490)]),
}


def _rect(sizes, name, x, y):
    w, h = sizes[name]
    return (x - w / 2.0, y - h / 2.0, x + w / 2.0, y + h / 2.0)


def _overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def _inside(inner, outer):
    return inner[0] >= outer[0] and inner[1] >= outer[1] and inner[2] <= outer[2] and inner[3] <= outer[3]


def check_layout(res, manifest):
    """Every button inside the visible area of every device class, apart from the other
    buttons and from the screen's pictures; dialog buttons (but the close corner) on their sheet."""
    sizes = {}
    for meta in manifest["sheets"].values():
        sizes.update({n: tuple(v) for n, v in meta["frames"].items()})
    for name in manifest["image_folder_files"]:
        if name.endswith(".png") and name not in sizes and os.path.isfile(os.path.join(res, "default/images", name)):
            with Image.open(os.path.join(res, "default/images", name)) as im:
                sizes[name] = im.size
    for d, W, H in DEVICES:
        screen = (0, 0, W, H)
        for where, make in (("board", board_layout), ("guide", guide_layout), ("start", start_layout)):
            lay = make(W, H, d)
            buttons = [(n, _rect(sizes, n, x, y)) for n, x, y in lay["buttons"]]
            pictures = [(n, _rect(sizes, n, x, y)) for n, x, y in lay["pictures"]]
            for n, r in buttons + pictures:
                if not _inside(r, screen):
                    fail("%s on %dx%d: %s leaves the visible area" % (where, W, H, n))
            for i, (n, r) in enumerate(buttons):
                for m, q in buttons[i + 1:] + pictures:
                    if _overlap(r, q):
                        fail("%s on %dx%d: %s overlaps %s" % (where, W, H, n, m))
        for dialog, (bg, items) in sorted(DIALOGS.items()):
            sheet = _rect(sizes, bg, W / 2.0, H / 2.0)
            if not _inside(sheet, screen):
                fail("dialog %s on %dx%d: %s leaves the visible area" % (dialog, W, H, bg))
            rects = [(n, _rect(sizes, n, W / 2.0 + dx, H / 2.0 + dy)) for n, dx, dy in items]
            for i, (n, r) in enumerate(rects):
                if not _inside(r, screen):
                    fail("dialog %s on %dx%d: %s leaves the visible area" % (dialog, W, H, n))
                if "close" not in n and not _inside(r, sheet):
                    fail("dialog %s: %s hangs off %s" % (dialog, n, bg))
                for m, q in rects[i + 1:]:
                    if _overlap(r, q):
                        fail("dialog %s: %s overlaps %s" % (dialog, n, m))


def check_reproducible(root):
    with tempfile.TemporaryDirectory() as scratch:
        gen = os.path.join(root, "tools", "assets", "generate.py")
        subprocess.run([sys.executable, gen, "--root", scratch], check=True)
        pairs = [("resources", True), ("docs/resources-preview.png", False),
                 ("tools/assets/manifest.json", False)]
        for rel, is_dir in pairs:
            a, b = os.path.join(root, rel), os.path.join(scratch, rel)
            if not is_dir:
                if not filecmp.cmp(a, b, shallow=False):
                    fail("%s: regenerated file differs" % rel)
                continue
            for dirpath, _, files in os.walk(b):
                for name in files:
                    nb = os.path.join(dirpath, name)
                    na = os.path.join(a, os.path.relpath(nb, b))
                    if os.path.islink(nb):
                        if not os.path.islink(na) or os.readlink(na) != os.readlink(nb):
                            fail("%s: regenerated link differs" % os.path.relpath(nb, scratch))
                    elif not os.path.isfile(na) or not filecmp.cmp(na, nb, shallow=False):
                        fail("%s: regenerated file differs" % os.path.relpath(nb, scratch))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=os.path.normpath(os.path.join(here, "..", "..")))
    ap.add_argument("--reproduce", action="store_true")
    args = ap.parse_args()
    res = os.path.join(args.root, "resources")
    with open(os.path.join(args.root, "tools", "assets", "manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    checks = [("files", lambda: check_files(res, manifest)),
              ("sheets", lambda: check_sheets(res, manifest)),
              ("fonts", lambda: check_fonts(res, manifest)),
              ("sounds", lambda: check_sounds(res, manifest)),
              ("layout", lambda: check_layout(res, manifest))]
    if args.reproduce:
        checks.append(("reproduce", lambda: check_reproducible(args.root)))
    passed = failed = 0
    for name, run in checks:
        before = len(failures)
        run()
        if len(failures) == before:
            passed += 1
            print("resources %s: ok" % name)
        else:
            failed += 1
            for msg in failures[before:]:
                print("resources %s: FAIL %s" % (name, msg))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
