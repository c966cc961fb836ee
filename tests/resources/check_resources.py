#!/usr/bin/python3
"""Checks the committed resources against tools/assets/manifest.json.

Usage: check_resources.py [--root DIR] [--reproduce]
  every file of every language folder present (links resolving inside resources/),
  every frame of every sheet present, inside its texture and unique across sheets,
  each _nor/_hl pair of equal size, fonts covering their glyphs, every PNG decodable,
  every sound decodable by libsndfile, the music a 30-60 s loop that joins smoothly.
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
              ("sounds", lambda: check_sounds(res, manifest))]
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
