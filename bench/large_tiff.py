#!/usr/bin/env python3
"""Times one large uncompressed TIFF (make_tiff.py): an Artist edit, an
ExportXML and a ClearExif, which zandrel refuses for a TIFF (the format keeps
the picture's own Exif tags), against ExifTool and the libexiv2 floor.

    large_tiff.py --tiff FILE --bin DIR --work DIR [--runs R] [--before DIR] [--json FILE]

Every run works on a copy of its own of the file (the copy is not timed; the
page cache is warm; `sync` before each timed run). The runs are interleaved:
each round runs every tool of every operation once, the order of the tools
turning by one each round. The table shows each tool's median seconds, the
range of its runs, its peak resident memory ("Maximum resident set size" of
/usr/bin/time) and the one-minute load average at the start of each of its
runs (their range): the machine is shared, and the figures follow its load.
Figures only: nothing here passes or fails on time.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import bench  # noqa: E402  (run_process, zandrel_env, machine_text)

ARTIST = bench.ARTIST


def tools(bins, before):
    """(operation, tool name, argv of the copy's file, expected exit status, check)."""
    z = os.path.join(bins, "zandrel")
    floor = os.path.join(bins, "exiv2_floor")
    zandrels = [("zandrel", z)]
    if before:
        zandrels.append(("zandrel, before", os.path.join(before, "zandrel")))
    rows = []
    for name, exe in zandrels:
        rows.append(("Artist edit", f"`{name} <file> Exif/Image/Artist \"{ARTIST}\"`",
                     lambda f, exe=exe: [exe, f, "Exif/Image/Artist", ARTIST], 0, "artist"))
    rows.append(("Artist edit", "`exiftool -overwrite_original -Artist=...`",
                 lambda f: ["exiftool", "-q", "-overwrite_original", f"-Artist={ARTIST}", f], 0, "artist"))
    rows.append(("Artist edit", "`libexiv2 floor: set Artist, write`",
                 lambda f: [floor, "write", ARTIST, f], 0, "artist"))
    for name, exe in zandrels:
        rows.append(("ExportXML", f"`{name} <file> ExportXML`", lambda f, exe=exe: [exe, f, "ExportXML"], 0,
                     "xml"))
    rows.append(("ExportXML", "`exiftool -X -w %d%f.%e.xml`",
                 lambda f: ["exiftool", "-q", "-X", "-w", "%d%f.%e.xml", f], 0, "xml"))
    rows.append(("ExportXML", "`libexiv2 floor: read, print`", lambda f: [floor, "read", f], 0, None))
    for name, exe in zandrels:
        rows.append(("ClearExif (refused)", f"`{name} <file> ClearExif`", lambda f, exe=exe: [exe, f, "ClearExif"],
                     1, "untouched"))
    rows.append(("ClearExif (refused)", "`exiftool -all= -overwrite_original` (done, not refused)",
                 lambda f: ["exiftool", "-q", "-overwrite_original", "-all=", f], 0, None))
    rows.append(("ClearExif (refused)", "`libexiv2 floor: clear, write` (done, not refused)",
                 lambda f: [floor, "clear", f], 0, None))
    return rows


def check(kind, path, original_size, original_digest):
    if kind == "artist":
        r = subprocess.run(["exiv2", "-q", "-K", "Exif.Image.Artist", "-Pv", path], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True)
        return None if r.stdout.strip() == ARTIST else "Artist not set"
    if kind == "xml":
        return None if os.path.exists(path + ".xml") else "no XML file beside the image"
    if kind == "untouched":
        if os.path.getsize(path) != original_size or digest(path) != original_digest:
            return "the refused file changed"
    return None


def digest(path):
    import hashlib
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tiff", required=True)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--before")
    parser.add_argument("--json")
    args = parser.parse_args()
    # The tools run in their copy's folder: every path absolute.
    for name in ("tiff", "bin", "work", "before"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))

    rows = tools(args.bin, args.before)
    size = os.path.getsize(args.tiff)
    original_digest = digest(args.tiff)
    results = {i: [] for i in range(len(rows))}
    problems = {}
    work = os.path.join(args.work, "large-tiff")
    for run in range(args.runs):
        order = list(range(len(rows)))
        shift = run % len(order)
        order = order[shift:] + order[:shift]
        for i in order:
            op, name, argv, expected, kind = rows[i]
            run_dir = os.path.join(work, f"r{run}-t{i}")
            shutil.rmtree(run_dir, ignore_errors=True)
            os.makedirs(run_dir)
            env = bench.zandrel_env(run_dir)
            target = os.path.join(run_dir, os.path.basename(args.tiff))
            shutil.copyfile(args.tiff, target)
            subprocess.call(["sync"])
            load = os.getloadavg()[0]
            seconds, rss, status, tail = bench.run_process(argv(target), env, os.devnull if kind is None else None,
                                                           run_dir)
            if status != expected:
                problems.setdefault(i, f"exit status {status}, expected {expected}: {tail}")
            elif run == 0 and kind:
                problem = check(kind, target, size, original_digest)
                if problem:
                    problems.setdefault(i, problem)
            results[i].append({"seconds": seconds, "rss_kib": rss, "load": load, "status": status})
            shutil.rmtree(run_dir, ignore_errors=True)

    print(f"### One {size / 1e6:.0f} MB uncompressed TIFF, median of {args.runs} interleaved run(s)\n")
    print(bench.machine_text() + "\n")
    current = None
    for i, (op, name, _argv, _expected, _kind) in enumerate(rows):
        if op != current:
            current = op
            print(f"\n#### {op}\n")
            print("| tool | median s | range s | peak RSS MiB | load average (1 min) at its runs |")
            print("|---|---:|---:|---:|---:|")
        rs = results[i]
        secs = [r["seconds"] for r in rs]
        loads = [r["load"] for r in rs]
        print(f"| {name} | {statistics.median(secs):.3f} | {min(secs):.3f}–{max(secs):.3f} | "
              f"{max(r['rss_kib'] for r in rs) / 1024:.1f} | {min(loads):.1f}–{max(loads):.1f} |")
    for i, problem in problems.items():
        print(f"\n{rows[i][1]}: {problem}")
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump({rows[i][0] + " / " + rows[i][1]: results[i] for i in results}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
