#!/usr/bin/env python3
"""Writes docs/fuzz-coverage.md (run by `scripts/fuzz --coverage`).

  coverage-report.py ROOT COVERAGE_BUILD SANITIZER_BUILD

Replays every fuzz target of the coverage build once over its committed
corpus, merges the profiles, and reports per engine folder and file the
functions and lines run, and the functions no target runs with their
reasons (fuzz/coverage-reasons.txt). Then times each call-sequence target
of the sanitizer build: its corpus replayed, and a short run.
"""
import fnmatch
import json
import os
import re
import resource
import subprocess
import sys
import tempfile
import time

FOLDERS = ["foundation", "rendering", "scene", "text", "widgets", "audio", "platform/host", "platform/linux", "gl"]
CALL_SEQUENCE = ["scene", "stage", "services", "shell", "audio_calls", "text_input", "widgets", "render"]
SHORT_RUN_SECONDS = int(os.environ.get("FUZZ_SPEED_SECONDS", "20"))
ENV = dict(os.environ, ALSOFT_DRIVERS="null", DOTVANE_VIDEO="headless")


def targets(build):
    folder = os.path.join(build, "fuzz")
    return sorted(n for n in os.listdir(folder) if n.startswith("fuzz_") and os.access(os.path.join(folder, n), os.X_OK)
                  and os.path.isfile(os.path.join(folder, n)))


def corpus(root, target):
    path = os.path.join(root, "fuzz", "corpus", target[len("fuzz_"):])
    return path if os.path.isdir(path) else None


def replay(root, build, work):
    """Each target once over its corpus, a profile each; returns the merged profile."""
    profiles = []
    for target in targets(build):
        seeds = corpus(root, target) or tempfile.mkdtemp(dir=work)
        profile = os.path.join(work, target + ".profraw")
        env = dict(ENV, LLVM_PROFILE_FILE=profile)
        with open(os.path.join(work, target + ".log"), "w") as log:
            subprocess.run([os.path.join(build, "fuzz", target), "-runs=0", "-rss_limit_mb=4096", seeds], cwd=work,
                           env=env, stdout=log, stderr=subprocess.STDOUT, check=False)
        if os.path.exists(profile):
            profiles.append(profile)
        else:
            print(f"coverage: {target} wrote no profile", file=sys.stderr)
    merged = os.path.join(work, "merged.profdata")
    subprocess.run(["llvm-profdata", "merge", "-sparse", "-o", merged] + profiles, check=True)
    return merged


def export(build, profile):
    objects = [os.path.join(build, "fuzz", t) for t in targets(build)]
    args = ["llvm-cov", "export", "-format=text", "-skip-expansions", "-instr-profile=" + profile, objects[0]]
    for extra in objects[1:]:
        args += ["-object", extra]
    return json.loads(subprocess.run(args, check=True, stdout=subprocess.PIPE).stdout)["data"][0]


def demangle(names):
    if not names:
        return {}
    out = subprocess.run(["llvm-cxxfilt"], input="\n".join(names), check=True, stdout=subprocess.PIPE, text=True).stdout
    return dict(zip(names, out.splitlines()))


def reasons(root):
    table = []
    with open(os.path.join(root, "fuzz", "coverage-reasons.txt")) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#") or "|" not in line:
                continue
            pattern, reason = (part.strip() for part in line.split("|", 1))
            table.append((pattern, reason))
    return table


def folder_of(path):
    for folder in sorted(FOLDERS, key=len, reverse=True):
        if path.startswith("engine/" + folder + "/"):
            return folder
    return None


def coverage(root, data):
    files = {}
    for f in data["files"]:
        rel = os.path.relpath(f["filename"], root)
        if folder_of(rel):
            s = f["summary"]
            files[rel] = [s["functions"]["count"], s["functions"]["covered"], s["lines"]["count"], s["lines"]["covered"]]
    # A function counts once it runs in any instantiation (as the summaries count).
    functions = {}
    for fn in data["functions"]:
        rel = os.path.relpath(fn["filenames"][0], root)
        if rel not in files:
            continue
        key = (rel, fn["regions"][0][0])
        name, count = functions.get(key, (fn["name"], 0))
        functions[key] = (name, max(count, fn["count"]))
    unreached = sorted((rel, line, name) for (rel, line), (name, count) in functions.items() if count == 0)
    return files, unreached


def percent(part, whole):
    return f"{100.0 * part / whole:.0f}%" if whole else "-"


def write_coverage(out, root, files, unreached):
    out.append("## Coverage of the committed corpora\n")
    out.append("Every target replayed once over `fuzz/corpus/<target>` (clang source-based coverage; a function "
               "counts once it runs).\n")
    out.append("| folder | functions run | | lines run | |")
    out.append("|---|---|---|---|---|")
    totals = [0, 0, 0, 0]
    for folder in FOLDERS:
        sums = [0, 0, 0, 0]
        for rel, s in files.items():
            if folder_of(rel) == folder:
                sums = [a + b for a, b in zip(sums, s)]
        totals = [a + b for a, b in zip(totals, sums)]
        out.append(f"| {folder} | {sums[1]} of {sums[0]} | {percent(sums[1], sums[0])} | {sums[3]} of {sums[2]} | "
                   f"{percent(sums[3], sums[2])} |")
    out.append(f"| **engine** | {totals[1]} of {totals[0]} | {percent(totals[1], totals[0])} | {totals[3]} of "
               f"{totals[2]} | {percent(totals[3], totals[2])} |\n")
    out.append("### Per file\n")
    out.append("| file | functions run | lines run |")
    out.append("|---|---|---|")
    for rel in sorted(files):
        s = files[rel]
        out.append(f"| {rel} | {s[1]} of {s[0]} ({percent(s[1], s[0])}) | {s[3]} of {s[2]} ({percent(s[3], s[2])}) |")
    out.append("")
    names = demangle([name for _, _, name in unreached])
    table = reasons(root)
    out.append("### Functions no target runs\n")
    out.append("With the reason from `fuzz/coverage-reasons.txt` where one is kept; the others are for the targets "
               "to reach.\n")
    out.append("| function | where | reason |")
    out.append("|---|---|---|")
    for rel, line, name in unreached:
        readable = names.get(name, name)
        subject = f"{rel}:{readable}"
        reason = next((r for p, r in table if fnmatch.fnmatchcase(subject, p)), "")
        readable = readable.replace("|", "\\|")
        out.append(f"| `{readable}` | {rel}:{line} | {reason} |")
    out.append("")


def timed(args, cwd):
    """(wall seconds, cpu seconds, output) of a child run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    result = subprocess.run(args, cwd=cwd, env=ENV, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            errors="replace", check=False)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, result.stdout


def execs(output):
    found = re.findall(r"#(\d+)\s+DONE.*exec/s: (\d+)", output)
    return (int(found[-1][0]), int(found[-1][1])) if found else (0, 0)


def write_speed(out, root, build, work):
    out.append("## Speed of the call-sequence targets\n")
    out.append(f"The sanitizer build (`build-fuzz`: libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer). "
               f"*Replay*: the committed corpus once, its wall and CPU seconds, and the CPU seconds of the "
               f"start-up alone (an empty folder replayed); inputs per CPU second is inputs over the difference. "
               f"*Run*: libFuzzer's exec/s over a {SHORT_RUN_SECONDS} s run from the corpus (start-up "
               f"included). Load average at the start: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores.\n")
    out.append("| target | inputs | replay wall s | replay CPU s | start-up CPU s | inputs / CPU s | run exec/s |")
    out.append("|---|---|---|---|---|---|---|")
    for name in CALL_SEQUENCE:
        exe = os.path.join(build, "fuzz", "fuzz_" + name)
        seeds = corpus(root, "fuzz_" + name)
        if not os.access(exe, os.X_OK) or not seeds:
            continue
        empty = tempfile.mkdtemp(dir=work)
        _, base_cpu, _ = timed([exe, "-runs=0", empty], work)
        wall, cpu, _ = timed([exe, "-runs=0", "-rss_limit_mb=4096", seeds], work)
        count = len(os.listdir(seeds))
        scratch = tempfile.mkdtemp(dir=work)
        subprocess.run(["cp", "-r", seeds + "/.", scratch], check=True)
        _, _, log = timed([exe, f"-max_total_time={SHORT_RUN_SECONDS}", "-rss_limit_mb=4096", scratch], work)
        _, rate = execs(log)
        # Under a second of work past the start-up is within the noise of a shared machine.
        per_cpu = f"{count / (cpu - base_cpu):.0f}" if cpu - base_cpu >= 1.0 else f"over {count:.0f}"
        out.append(f"| fuzz_{name} | {count} | {wall:.1f} | {cpu:.1f} | {base_cpu:.1f} | {per_cpu} | {rate} |")
    out.append("")
    # Figures of earlier code, measured by hand, kept beside the table.
    history = os.path.join(root, "fuzz", "speed-history.md")
    if os.path.exists(history):
        with open(history) as f:
            out.append(f.read().rstrip("\n"))
        out.append("")


def main():
    root, cov_build, san_build = (os.path.abspath(p) for p in sys.argv[1:4])
    work = os.path.join(cov_build, "coverage-work")
    subprocess.run(["rm", "-rf", work], check=True)
    os.makedirs(work)
    profile = replay(root, cov_build, work)
    files, unreached = coverage(root, export(cov_build, profile))
    out = ["# Fuzz coverage", "",
           "Written by `scripts/fuzz --coverage`; do not edit by hand. The reasons for functions left unreached "
           "are kept in `fuzz/coverage-reasons.txt`.", ""]
    if os.path.isdir(os.path.join(san_build, "fuzz")):
        write_speed(out, root, san_build, work)
    write_coverage(out, root, files, unreached)
    with open(os.path.join(root, "docs", "fuzz-coverage.md"), "w") as f:
        f.write("\n".join(out))
    print("coverage: wrote docs/fuzz-coverage.md")


if __name__ == "__main__":
    main()
