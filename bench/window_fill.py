#!/usr/bin/env python3
"""Times the window's folder fill next to the batch ExportCSV (see window_fill.sh)."""

import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

SOURCES = ["canon_eos_rebel_t4i.jpg", "nikon_d70s_2099.jpg"]


def make_folder(work, fixtures, count):
    """A folder of `count` copies of the two camera pictures, kept between runs."""
    folder = os.path.join(work, "window-%d" % count)
    stamp = os.path.join(folder, ".bench-stamp")
    if os.path.exists(stamp):
        return folder
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for i in range(count):
        source = SOURCES[i % len(SOURCES)]
        shutil.copyfile(os.path.join(fixtures, source), os.path.join(folder, "IMG_%05d.jpg" % i))
    with open(stamp, "w") as f:
        f.write("%d\n" % count)
    return folder


def private_env(scratch, extra):
    env = dict(os.environ)
    for name in ["HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"]:
        path = os.path.join(scratch, name.lower())
        os.makedirs(path, exist_ok=True)
        env[name] = path
    runtime = os.path.join(scratch, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env["XDG_RUNTIME_DIR"] = runtime
    env.update(extra)
    return env


def fill(bin_dir, folder, display):
    with tempfile.TemporaryDirectory(prefix="zandrel-fill-") as scratch:
        env = private_env(scratch, {} if display else {"QT_QPA_PLATFORM": "offscreen"})
        out = subprocess.run([os.path.join(bin_dir, "window_fill_bench"), folder], env=env,
                             capture_output=True, text=True, check=True).stdout
    line = [l for l in out.splitlines() if l.startswith("files=")][-1]
    return {k: float(v) for k, v in (pair.split("=") for pair in line.split())}


def export_csv(bin_dir, folder, workers):
    with tempfile.TemporaryDirectory(prefix="zandrel-csv-") as scratch:
        env = private_env(scratch, {"ZANDREL_WORKERS": str(workers)} if workers else {})
        timing = os.path.join(scratch, "time.txt")
        subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", timing, os.path.join(bin_dir, "zandrel"), folder,
                        "ExportCSV"], env=env, capture_output=True, check=True)
        seconds, kb = open(timing).read().split()[-2:]
    for txt in glob.glob(os.path.join(folder, "*.txt")):
        os.remove(txt)
    return float(seconds), float(kb) / 1024.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--counts", default="2000,20000")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--display", type=int, default=0)
    args = parser.parse_args()

    counts = [int(c) for c in args.counts.split(",")]
    results = {}
    for count in counts:
        folder = make_folder(args.work, args.fixtures, count)
        fills, one, every = [], [], []
        for _ in range(args.runs):
            fills.append(fill(args.bin, folder, args.display))
            one.append(export_csv(args.bin, folder, 1))
            every.append(export_csv(args.bin, folder, 0))
            print("  %d files: fill %.2f s, ExportCSV 1 worker %.2f s, all workers %.2f s"
                  % (count, fills[-1]["fill_s"], one[-1][0], every[-1][0]), file=sys.stderr)
        median = lambda values: statistics.median(values)
        results[count] = {
            "fill": median([f["fill_s"] for f in fills]),
            "first": median([f["first_s"] for f in fills]),
            "start": median([f["start_s"] for f in fills]),
            "menu": max(f["menu_ms"] for f in fills),
            "stall": max(f["stall_ms"] for f in fills),
            "peak": max(f["peak_mb"] for f in fills),
            "rows": fills[-1]["files"],
            "csv1": median([t for t, _ in one]),
            "csv": median([t for t, _ in every]),
            "csv1_mb": max(m for _, m in one),
            "csv_mb": max(m for _, m in every),
        }

    print("| files | window fill (s) | reader start (s) | first rows (s) | menu opens (ms, longest) | event loop stall (ms, longest) "
          "| window peak RSS (MiB) | ExportCSV 1 worker (s) | ExportCSV all workers (s) | ExportCSV peak RSS (MiB, 1 / all) |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for count in counts:
        r = results[count]
        # No menu was asked for when every fill ended within the first half second.
        menu = "%d" % r["menu"] if r["menu"] >= 0 else "—"
        print("| %d | %.2f | %.2f | %.2f | %s | %d | %.0f | %.2f | %.2f | %.0f / %.0f |"
              % (count, r["fill"], r["start"], r["first"], menu, r["stall"], r["peak"], r["csv1"], r["csv"],
                 r["csv1_mb"], r["csv_mb"]))
    print()
    verdict = lambda ok: "met" if ok else "not met"
    small = results.get(2000)
    large = results.get(20000)
    if small:
        print("- fill 2,000 files in at most the one-worker ExportCSV time (%.2f s vs %.2f s): %s"
              % (small["fill"], small["csv1"], verdict(small["fill"] <= small["csv1"])))
    if small and large:
        print("- 20,000 files linear, at most 11x the 2,000 time (%.1fx): %s"
              % (large["fill"] / small["fill"], verdict(large["fill"] <= 11 * small["fill"])))
    menus = max(r["menu"] for r in results.values())
    if menus >= 0:
        print("- a menu opens within 200 ms during the fill (longest %d ms): %s" % (menus, verdict(menus <= 200)))
    else:
        print("- a menu opens within 200 ms during the fill: not measured (every fill ended before the first menu)")
    if large:
        print("- peak memory at most 200 MB at 20,000 files (%.0f MiB): %s"
              % (large["peak"], verdict(large["peak"] * 1.048576 <= 200)))
    first = max(r["first"] for r in results.values())
    print("- first rows within 0.5 s (slowest %.2f s): %s" % (first, verdict(first <= 0.5)))


if __name__ == "__main__":
    main()
