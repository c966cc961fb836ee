#!/usr/bin/env python3
"""Turns the benchmarks' summary lines into docs/performance.md and its plot.

Reads the output of scripts/bench (each program ends with lines of the form
"@ <bench> key=value ..."), writes a Markdown page with the ratios against
their goals, the machine and the date, and a PNG of per-frame time against N.

usage: bench_report.py OUTPUT_LOG DOCS_DIR
"""
import datetime
import os
import platform
import re
import subprocess
import sys


def parse(path):
    """{bench: [ {key: value}, ... ]} from the summary lines of a log."""
    out = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r"^@ (\S+)((?: \S+=\S+)*)\s*$", line)
            if not m:
                continue
            values = {}
            for pair in m.group(2).split():
                key, value = pair.split("=", 1)
                try:
                    values[key] = float(value)
                except ValueError:
                    pass
            out.setdefault(m.group(1), []).append(values)
    return out


def machine():
    cpu = platform.processor() or "unknown CPU"
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    memory = ""
    try:
        with open("/proc/meminfo", encoding="utf-8") as f:
            kb = int(f.readline().split()[1])
            memory = f", {kb / 1024 / 1024:.0f} GiB memory"
    except (OSError, ValueError, IndexError):
        pass
    load = ", ".join(f"{x:.1f}" for x in os.getloadavg())
    mesa = ""
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libgl1-mesa-dri"],
                             capture_output=True, text=True, check=False).stdout.strip()
        if out:
            mesa = f"; Mesa {out} (software rasteriser)"
    except OSError:
        pass
    return (f"{cpu}, {os.cpu_count()} logical CPUs{memory}; Linux {platform.release()}{mesa}; "
            f"load average at the end of the run {load}")


def fmt(value, digits=2):
    return "—" if value is None or value == 0 else f"{value:.{digits}f}"


def verdict(value, goal, below=True):
    if not value:
        return "not measured"
    ok = value <= goal if below else value >= goal
    return "met" if ok else "not met"


# A contender whose time per quad at one N is more than this many times its
# time per quad at the next smaller N did not measure the same work: the
# figure is shown marked and left out of the ratios and the plot.
SUSPECT_GROWTH = 2.5


def suspects(rows, keys):
    """{(n, key)} of the figures that grow too fast with N (see SUSPECT_GROWTH)."""
    found = set()
    for key in keys:
        points = [(r["n"], r[key]) for r in rows if r.get(key)]
        for (n0, t0), (n1, t1) in zip(points, points[1:]):
            if (t1 / n1) > SUSPECT_GROWTH * (t0 / n0):
                found.add((n1, key))
    return found


def cell(row, key, bad, digits=3):
    value = fmt(row.get(key), digits)
    return value + " †" if (row["n"], key) in bad else value


def ratio_cell(row, key, contenders, bad):
    """A ratio, or a dash when any figure it is made of is suspect."""
    if any((row["n"], c) in bad for c in contenders):
        return "—"
    return fmt(row.get(key))


def plot(results, path):
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("bench_report: no matplotlib here, so no plot (scripts/setup --bench installs it)",
              file=sys.stderr)
        return False
    quads = sorted(results.get("render_quads", []), key=lambda r: r["n"])
    moving = sorted(results.get("moving_sprites", []), key=lambda r: r["n"])
    bad = suspects(quads, ("engine_ms", "floor_ms", "sdl2_ms", "sfml_ms"))
    bad_moving = suspects(moving, ("sprites_ms", "batch_ms", "sdl2_ms", "sfml_ms"))
    fig, axes = plt.subplots(1, 2, figsize=(11, 4.5))
    series = [("engine_ms", "engine", "o-"), ("floor_ms", "raw GL floor", "s--"),
              ("sdl2_ms", "SDL2 renderer", "^-"), ("sfml_ms", "SFML", "v-")]
    ax = axes[0]
    for key, label, style in series:
        points = [(r["n"], r[key]) for r in quads if r.get(key) and (r["n"], key) not in bad]
        if points:
            ax.plot(*zip(*points), style, label=label)
    ax.set_title("static quads: submitting thread CPU per frame")
    moving_series = [("sprites_ms", "engine sprites", "o-"), ("batch_ms", "engine batch node", "s--"),
                     ("sdl2_ms", "SDL2 renderer", "^-"), ("sfml_ms", "SFML sprites", "v-")]
    for key, label, style in moving_series:
        points = [(r["n"], r[key]) for r in moving if r.get(key) and (r["n"], key) not in bad_moving]
        if points:
            axes[1].plot(*zip(*points), style, label=label)
    axes[1].set_title("moving sprites: CPU per frame")
    for ax in axes:
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_xlabel("quads per frame (N)")
        ax.set_ylabel("ms per frame")
        ax.grid(True, which="both", alpha=0.3)
        ax.legend()
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)
    return True


def write(results, docs):
    lines = []
    add = lines.append
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    add("# Performance")
    add("")
    add("Written by `scripts/bench --report`; run it again to refresh every figure on this page.")
    add("")
    add(f"- Date: {now}")
    add(f"- Machine: {machine()}")
    add("- Times are CPU time of the thread that does the work (Google Benchmark, Release build), so")
    add("  other processes and the software rasteriser's own threads stay out of them (the game's")
    add("  frames also give the whole process's); ratios below 1 mean the engine is cheaper. Wall")
    add("  time is printed beside them in the raw output.")
    add("")
    marked = False

    quads = sorted(results.get("render_quads", []), key=lambda r: r["n"])
    if quads:
        add("## Quads per frame (`bench_render_quads`)")
        add("")
        add("N textured 32x32 quads on a 1080x1920 headless surface, per frame submit, render and")
        add("`glFinish`; every contender's last frame is read back and its lit pixels compared.")
        add("Goal: engine/peer ≤ 0.8 at 10,000 and 50,000; engine/floor ≤ 1.1.")
        add("")
        add("| N | engine ms | floor ms | SDL2 ms | SFML ms | engine/floor | engine/SDL2 | engine/SFML | same picture |")
        add("|---|---|---|---|---|---|---|---|---|")
        bad = suspects(quads, ("engine_ms", "floor_ms", "sdl2_ms", "sfml_ms"))
        marked |= bool(bad)
        for r in quads:
            add(f"| {int(r['n']):,} | {cell(r, 'engine_ms', bad)} | {cell(r, 'floor_ms', bad)} | "
                f"{cell(r, 'sdl2_ms', bad)} | {cell(r, 'sfml_ms', bad)} | "
                f"{ratio_cell(r, 'engine_over_floor', ('engine_ms', 'floor_ms'), bad)} | "
                f"{ratio_cell(r, 'engine_over_sdl2', ('engine_ms', 'sdl2_ms'), bad)} | "
                f"{ratio_cell(r, 'engine_over_sfml', ('engine_ms', 'sfml_ms'), bad)} | "
                f"{'yes' if r.get('same_picture') else 'no'} |")
        add("")
    moving = sorted(results.get("moving_sprites", []), key=lambda r: r["n"])
    if moving:
        add("Moving sprites (every sprite moved every frame, through the scene graph; a batch node's")
        add("atlas holds at most 16,384 quads, so 50,000 sprites go into four batch nodes):")
        add("")
        add("| N | sprites ms | batch node ms | SDL2 ms | SFML ms | sprites/SDL2 | sprites/SFML | batch/SDL2 | batch/SFML |")
        add("|---|---|---|---|---|---|---|---|---|")
        bad = suspects(moving, ("sprites_ms", "batch_ms", "sdl2_ms", "sfml_ms"))
        marked |= bool(bad)
        for r in moving:
            add(f"| {int(r['n']):,} | {cell(r, 'sprites_ms', bad)} | {cell(r, 'batch_ms', bad)} | "
                f"{cell(r, 'sdl2_ms', bad)} | {cell(r, 'sfml_ms', bad)} | "
                f"{ratio_cell(r, 'sprites_over_sdl2', ('sprites_ms', 'sdl2_ms'), bad)} | "
                f"{ratio_cell(r, 'sprites_over_sfml', ('sprites_ms', 'sfml_ms'), bad)} | "
                f"{ratio_cell(r, 'batch_over_sdl2', ('batch_ms', 'sdl2_ms'), bad)} | "
                f"{ratio_cell(r, 'batch_over_sfml', ('batch_ms', 'sfml_ms'), bad)} |")
        add("")
    if marked:
        add(f"† Per quad more than {SUSPECT_GROWTH} times the same contender's time at the smaller N: not")
        add("the same work measured (a broken measurement, not a difference between contenders), so it is")
        add("left out of the ratios and the plot.")
        add("")
    if plot(results, os.path.join(docs, "performance.png")):
        add("![per-frame CPU time against N](performance.png)")
        add("")

    frame = (results.get("game_frame") or [None])[-1]
    if frame:
        add("## The game's frames (`bench_game_frame`)")
        add("")
        add("The board scene on a headless 540x960 view (the game window's size), fixed 1/60 s steps.")
        add("Per frame the main thread's CPU time (the engine, the game and the driver's vertex work)")
        add("and the whole process's (adding the software rasteriser's threads, which fill the pixels);")
        add("the 99th percentile and still over moving are of the main thread's.")
        add("")
        add("| run | main thread median µs | whole process median µs | p99/median (goal ≤ 1.5) |")
        add("|---|---|---|---|")
        for run, what in (("still", "still board"), ("path", "path dragged back and forth"),
                          ("merge", "merge animation")):
            ratio = frame.get(f"{run}_p99_over_median")
            add(f"| {what} | {fmt(frame.get(f'{run}_median_us'), 1)} | "
                f"{fmt(frame.get(f'{run}_process_median_us'), 1)} | {fmt(ratio)} ({verdict(ratio, 1.5)}) |")
        still = frame.get("still_over_moving")
        add("")
        add(f"Still over moving: {fmt(still)} (goal < 0.5: {verdict(still, 0.4999)}).")
        add("")
    startup = (results.get("startup") or [None])[-1]
    if startup:
        first = startup.get("first_frame_ms")
        add("## Start-up (`bench_startup`)")
        add("")
        add(f"Median of {int(startup.get('runs', 0))} headless runs, wall time from starting the program:")
        add("")
        add("| measure | value |")
        add("|---|---|")
        add(f"| first frame drawn (goal < 500 ms) | {fmt(first, 0)} ms ({verdict(first, 500)}) |")
        add(f"| first frame with the first screen's resources in | {fmt(startup.get('ready_frame_ms'), 0)} ms |")
        add(f"| share of that spent loading resources | {fmt(100 * startup.get('loading_share', 0), 0)} % |")
        add("")
    decode = (results.get("image_decode") or [None])[-1]
    if decode:
        add("## Image decoding (`bench_image_decode`)")
        add("")
        add("A 512x512 PNG and JPEG decoded by the engine and by the library alone, interleaved;")
        add("the median of the pair ratios (goal ≤ 1.10).")
        add("")
        add("| format | engine/library |")
        add("|---|---|")
        for key, name in (("png_ratio", "PNG"), ("jpeg_ratio", "JPEG")):
            add(f"| {name} | {fmt(decode.get(key), 3)} ({verdict(decode.get(key), 1.10)}) |")
        add("")
    notes = os.path.join(docs, "performance-notes.md")
    if os.path.exists(notes):
        with open(notes, encoding="utf-8") as f:
            add(f.read().rstrip())
            add("")
    with open(os.path.join(docs, "performance.md"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    results = parse(sys.argv[1])
    if not results:
        sys.exit(f"bench_report: no summary lines in {sys.argv[1]}")
    write(results, sys.argv[2])


if __name__ == "__main__":
    main()
