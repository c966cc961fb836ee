#!/usr/bin/python3
"""Draws, packs and synthesises every resource of the game into resources/.

Usage: generate.py [--root DIR]   (DIR defaults to the repository root)
Writes resources/, docs/resources-preview.png and tools/assets/manifest.json under DIR.
Output is byte-for-byte reproducible: fixed seeds, sorted keys, no timestamps.
"""
import argparse
import json
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from PIL import Image, ImageDraw  # noqa: E402

import art  # noqa: E402
import bmfont  # noqa: E402
import names  # noqa: E402
import pack  # noqa: E402
import sound  # noqa: E402
from style import INK, SKY, SUN, font  # noqa: E402

FONT_STYLES = {  # file -> (pixel size, colour, outlined)
    "score_fnt.fnt": (110, INK, False),
    "result_score_current.fnt": (110, SKY, True),
    "result_score_best.fnt": (80, SUN, True),
}


def save_png(img, path, palette=True):
    """Flat art keeps its look in 256 colours (alpha kept per entry) at a fifth of the size."""
    if palette and img.mode == "RGBA":
        img = img.quantize(256, method=Image.Quantize.LIBIMAGEQUANT, dither=Image.Dither.NONE)
        # Entries the quantiser left a hair off opaque or clear would let the screen
        # behind show through a sheet: snap them.
        alpha = bytearray(img.info.get("transparency", b""))
        for i, a in enumerate(alpha):
            alpha[i] = 255 if a >= 248 else 0 if a <= 6 else a
        img.save(path, "PNG", optimize=True, transparency=bytes(alpha))
        return
    img.save(path, "PNG", optimize=True)


def write_sheet(folder, plist, texture, frames, expected, previews):
    missing = set(expected) - set(frames)
    extra = set(frames) - set(expected)
    if missing or extra:
        raise SystemExit("%s: missing %s, unexpected %s" % (plist, sorted(missing), sorted(extra)))
    sheet, rects = pack.pack(frames)
    # The board's sheet carries twenty dot colours with their shading: kept in full colour.
    save_png(sheet, os.path.join(folder, texture), palette=(texture != "game.png"))
    with open(os.path.join(folder, plist), "wb") as f:
        f.write(pack.plist_bytes(texture, sheet.size, rects))
    previews.append((os.path.relpath(os.path.join(folder, texture), ROOT_HOLDER[0]), sheet))
    return {name: [w, h] for name, (x, y, w, h) in rects.items()}


ROOT_HOLDER = [""]


def generate(root):
    res = os.path.join(root, "resources")
    ROOT_HOLDER[0] = res
    if os.path.isdir(res):
        shutil.rmtree(res)
    for sub in ["default/effect", "default/music", "default/fonts"]:
        os.makedirs(os.path.join(res, sub))
    previews = []
    manifest = {"languages": names.LANGUAGES, "files": {}, "sheets": {}, "fonts": {},
                "sounds": {}, "links": {}}

    # Sounds.
    effects = {"effect_click.wav": sound.click, "effect_activate.wav": sound.activate,
               "effect_apply_steps.wav": sound.apply_steps, "effect_game_over.mp3": sound.game_over}
    for name, make in effects.items():
        pcm = sound.to_pcm(make(), 0.7)
        path = os.path.join(res, "default/effect", name)
        (sound.write_mp3 if name.endswith(".mp3") else sound.write_wav)(path, pcm)
        manifest["sounds"]["default/effect/" + name] = {"seconds": round(len(pcm) / sound.RATE, 3)}
    pcm = sound.to_pcm(sound.music(), 0.8)
    sound.write_mp3(os.path.join(res, "default/music/bg.mp3"), pcm, quality=0.3)
    manifest["sounds"]["default/music/bg.mp3"] = {"seconds": round(len(pcm) / sound.RATE, 3),
                                                  "loop": True}

    # Fonts.
    for fnt, (size, colour, outline) in FONT_STYLES.items():
        stem = fnt[:-4]
        text, page = bmfont.render(stem, names.FONT_GLYPHS, size, colour, outline)
        with open(os.path.join(res, "default/fonts", fnt), "w", encoding="utf-8") as f:
            f.write(text)
        save_png(page, os.path.join(res, "default/fonts", stem + ".png"))
        previews.append(("default/fonts/" + stem + ".png", page))
        manifest["fonts"]["default/fonts/" + fnt] = {"page": "default/fonts/" + stem + ".png",
                                                      "glyphs": names.FONT_GLYPHS}

    # Images, per language folder.
    shared_images = art.shared_images()
    game = art.game_frames()
    for lang in names.LANGUAGES:
        folder = os.path.join(res, lang, "images")
        os.makedirs(folder)
        sheets = dict(art.dialog_frames(lang))
        sheets["guide.plist"] = art.guide_frames(lang)
        sheets["start.plist"] = art.start_frames(lang)
        images = art.language_images(lang)
        if lang == "default":
            sheets["game.plist"] = game
            images.update(shared_images)
        for plist, (texture, expected) in sorted(names.SHEETS.items()):
            if plist in sheets:
                sizes = write_sheet(folder, plist, texture, sheets[plist], expected, previews)
                manifest["sheets"].setdefault(plist, {"texture": texture, "frames": sizes})
        for name, img in sorted(images.items()):
            save_png(img, os.path.join(folder, name))
            previews.append((lang + "/images/" + name, img))
        if lang != "default":
            for name in sorted(names.SHARED):
                link = os.path.join(folder, name)
                os.symlink(os.path.join("..", "..", "default", "images", name), link)
                manifest["links"][lang + "/images/" + name] = "default/images/" + name
        for name in names.image_folder_files():
            if not os.path.exists(os.path.join(folder, name)):
                raise SystemExit("not made: %s/images/%s" % (lang, name))

    for dirpath, _, files in os.walk(res):
        for name in files:
            rel = os.path.relpath(os.path.join(dirpath, name), res)
            manifest["files"][rel] = "link" if rel in manifest["links"] else "file"
    manifest["files"] = dict(sorted(manifest["files"].items()))
    manifest["image_folder_files"] = names.image_folder_files()
    manifest["shared"] = sorted(names.SHARED)

    os.makedirs(os.path.join(root, "tools", "assets"), exist_ok=True)
    with open(os.path.join(root, "tools", "assets", "manifest.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=1, sort_keys=True, ensure_ascii=False)
        f.write("\n")
    os.makedirs(os.path.join(root, "docs"), exist_ok=True)
    save_png(contact_sheet(previews), os.path.join(root, "docs", "resources-preview.png"))


def contact_sheet(previews, width=2400, thumb=260):
    """Every sheet and image of the default folder at full row height, the other
    languages' own images small, each with its path underneath."""
    items = []
    for path, img in previews:
        big = path.startswith("default/")
        limit = (thumb * 2 if big else thumb)
        scale = min(1.0, limit / max(img.size))
        items.append((path, img.resize((max(1, int(img.size[0] * scale)), max(1, int(img.size[1] * scale))),
                                       Image.LANCZOS)))
    f = font(18)
    pos, x, y, row = [], 10, 10, 0
    for path, img in items:
        w, h = img.size[0], img.size[1] + 26
        w = max(w, int(f.getlength(path)) + 4)
        if x + w > width:
            x, y, row = 10, y + row + 14, 0
        pos.append((x, y))
        x += w + 14
        row = max(row, h)
    sheet = Image.new("RGB", (width, y + row + 10), (250, 250, 252))
    d = ImageDraw.Draw(sheet)
    for (path, img), (x, y) in zip(items, pos):
        d.rectangle([x - 1, y - 1, x + img.size[0], y + img.size[1]], fill=(226, 230, 238))
        sheet.paste(img, (x, y), img)
        d.text((x, y + img.size[1] + 4), path, font=f, fill=(60, 70, 90))
    return sheet.quantize(colors=256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--root", default=os.path.normpath(os.path.join(HERE, "..", "..")))
    args = ap.parse_args()
    generate(os.path.abspath(args.root))


if __name__ == "__main__":
    main()
