#!/usr/bin/env python3
"""Times zandrel's batch mode against ExifTool, the exiv2 tool and the libexiv2 floor.

For every operation and every tool, each run works on a fresh copy of the
image folder (the copy is not timed). Wall time is taken around the process,
peak resident memory by /usr/bin/time (its "Maximum resident set size").
Per operation it prints files per second (from the median wall time of the
runs), zandrel's speed divided by each other tool's, and the peak resident
memory (the highest of the runs). A tool that fails (exit status not 0) is
shown as unavailable with its first words of error; the others still run.

Every process runs with HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and TMPDIR in
the work folder, so the files zandrel moves to the Trash land there and are
removed with the copy. Figures only: nothing here passes or fails on time.
"""

import argparse
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

ARTIST = "Jane Doe"
TIME = "/usr/bin/time"


class Tool:
    """One command of one operation: how to run it on a prepared copy."""

    def __init__(self, name, argv, stdout_file=False, prepare=None, check=None, needs=None, env=None):
        self.name = name
        self.env = env or {}          # environment entries of this tool's runs
        self.argv = argv              # function(ctx) -> list of arguments
        self.stdout_file = stdout_file
        self.prepare = prepare        # function(ctx) -> None, not timed; raises ToolUnavailable
        self.check = check            # function(ctx) -> note or None, after the first run
        self.needs = needs            # program that must exist


class ToolUnavailable(Exception):
    pass


class Context:
    def __init__(self, run_dir, source, images, files, env, bins):
        self.run_dir = run_dir
        self.source = source          # the untouched folder the copy was made from
        self.images = images
        self.files = files            # image paths in the copy, sorted
        self.env = env
        self.bins = bins
        self.inodes = {}


def run_process(argv, env, stdout_path=None, cwd=None):
    """Runs argv; returns (seconds, peak RSS in KiB, exit status, output tail).

    The peak resident memory comes from /usr/bin/time (the figure "-v" shows
    as "Maximum resident set size"): measured around a small program, not
    around Python, whose own size the kernel would count into the child's.
    """
    rss_path = os.path.join(env["TMPDIR"], "rss.txt")
    err_path = os.path.join(env["TMPDIR"], "stderr.txt")
    out_path = stdout_path or os.path.join(env["TMPDIR"], "stdout.txt")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        start = time.perf_counter()
        status = subprocess.call([TIME, "-f", "%M", "-o", rss_path, *argv], stdout=out, stderr=err,
                                 env=env, cwd=cwd)
        seconds = time.perf_counter() - start
    rss = 0
    try:
        with open(rss_path, encoding="utf-8") as f:
            rss = int(f.read().split()[-1])
    except (OSError, ValueError, IndexError):
        pass
    captured = b""
    if not stdout_path:
        with open(out_path, "rb") as f:
            captured = f.read(4096)
    with open(err_path, "rb") as f:
        captured += f.read(4096)
    tail = " ".join(captured.decode("utf-8", "replace").split())[:160]
    return seconds, rss, status, tail


def zandrel_env(run_dir):
    home = os.path.join(run_dir, "home")
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "TMPDIR": os.path.join(run_dir, "tmp"),
        "LC_ALL": "C.UTF-8",
    })
    for key in ("HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR"):
        os.makedirs(env[key], exist_ok=True)
    return env


def list_images(folder):
    return sorted(os.path.join(folder, n) for n in os.listdir(folder)
                  if n.lower().endswith((".jpg", ".jpeg")) and not n.startswith("."))


def count_beside(ctx, suffix):
    return sum(1 for f in ctx.files if os.path.exists(f + suffix))


def check_beside(suffix):
    def check(ctx):
        n = count_beside(ctx, suffix)
        return None if n == len(ctx.files) else f"only {n} of {len(ctx.files)} files got {suffix}"
    return check


def exiv2_value(path, key):
    r = subprocess.run(["exiv2", "-q", "-Pv", "-g", key, path], stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, text=True)
    return r.stdout.strip()


def sample(ctx):
    files = ctx.files
    return [files[0], files[len(files) // 2], files[-1]]


def check_artist(ctx):
    bad = [os.path.basename(f) for f in sample(ctx) if exiv2_value(f, "Exif.Image.Artist") != ARTIST]
    return f"Artist not set in {', '.join(bad)}" if bad else None


def check_cleared(ctx):
    for f in sample(ctx):
        r = subprocess.run(["exiv2", "-q", "-pa", f], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if r.stdout.strip():
            return f"metadata left in {os.path.basename(f)}"
    return None


def remember_inodes(ctx):
    ctx.inodes = {f: os.stat(f).st_ino for f in sample(ctx)}


def check_imported(ctx):
    """zandrel and ExifTool write a new file and rename it over the image."""
    bad = [os.path.basename(f) for f in sample(ctx)
           if os.stat(f).st_ino == ctx.inodes.get(f) or not exiv2_value(f, "Exif.Image.ImageDescription")]
    return f"not rewritten by the import: {', '.join(bad)}" if bad else None


def prepare_zandrel_import(ctx):
    """Exports every image's XML with zandrel and writes the command file that imports them back."""
    step = [ctx.bins["zandrel"], ctx.images, "ExportXML"]
    _, _, status, tail = run_process(step, ctx.env)
    if status != 0:
        raise ToolUnavailable(f"ExportXML for the import failed (exit status {status}: {tail})")
    if count_beside(ctx, ".xml") != len(ctx.files):
        raise ToolUnavailable("ExportXML for the import wrote no XML file for some images")
    with open(os.path.join(ctx.run_dir, "jobs.txt"), "w", encoding="utf-8") as f:
        for image in ctx.files:
            f.write(f"\"{image}\" ImportXML \"{image}.xml\"\n")
    remember_inodes(ctx)


def prepare_exiftool_import(ctx):
    step = ["exiftool", "-q", "-q", "-X", "-w", "%d%f.%e.xml", "-ext", "jpg", ctx.images]
    _, _, status, tail = run_process(step, ctx.env)
    if status != 0:
        raise ToolUnavailable(f"exiftool preparation failed (exit status {status}: {tail})")
    remember_inodes(ctx)


def operations():
    z = lambda ctx: ctx.bins["zandrel"]
    floor = lambda ctx: ctx.bins["floor"]
    return [
        ("ExportXML", [
            Tool("zandrel <folder> ExportXML", lambda c: [z(c), c.images, "ExportXML"],
                 check=check_beside(".xml")),
            Tool("exiftool -X -w %d%f.%e.xml", lambda c: ["exiftool", "-q", "-q", "-X", "-w", "%d%f.%e.xml",
                                                        "-ext", "jpg", c.images], needs="exiftool",
                 check=check_beside(".xml")),
            Tool("exiv2 -pa", lambda c: ["exiv2", "-q", "-pa", *c.files], stdout_file=True, needs="exiv2"),
            Tool("libexiv2 floor: read, print", lambda c: [floor(c), "read", c.images], stdout_file=True),
        ]),
        ("ExportCSV", [
            Tool("zandrel <folder> ExportCSV", lambda c: [z(c), c.images, "ExportCSV"],
                 check=check_beside(".txt")),
            Tool("exiftool -csv", lambda c: ["exiftool", "-q", "-q", "-csv", "-ext", "jpg", c.images],
                 stdout_file=True, needs="exiftool"),
            Tool("libexiv2 floor: read, print", lambda c: [floor(c), "read", c.images], stdout_file=True),
        ]),
        ("Artist edit", [
            Tool(f"zandrel <folder> Exif/Image/Artist \"{ARTIST}\"",
                 lambda c: [z(c), c.images, "Exif/Image/Artist", ARTIST], check=check_artist),
            Tool(f"exiftool -overwrite_original -Artist=...",
                 lambda c: ["exiftool", "-q", "-q", "-overwrite_original", f"-Artist={ARTIST}", "-ext", "jpg",
                            c.images], needs="exiftool", check=check_artist),
            Tool("exiv2 -M\"set Exif.Image.Artist ...\"",
                 lambda c: ["exiv2", "-q", f"-Mset Exif.Image.Artist {ARTIST}", *c.files], needs="exiv2",
                 check=check_artist),
            Tool("libexiv2 floor: set Artist, write", lambda c: [floor(c), "write", ARTIST, c.images],
                 check=check_artist),
        ]),
        ("ClearExif", [
            Tool("zandrel <folder> ClearExif", lambda c: [z(c), c.images, "ClearExif"], check=check_cleared),
            Tool("exiftool -all= -overwrite_original",
                 lambda c: ["exiftool", "-q", "-q", "-all=", "-overwrite_original", "-ext", "jpg", c.images],
                 needs="exiftool", check=check_cleared),
            Tool("exiv2 rm", lambda c: ["exiv2", "-q", "rm", *c.files], needs="exiv2", check=check_cleared),
            Tool("libexiv2 floor: clear, write", lambda c: [floor(c), "clear", c.images], check=check_cleared),
        ]),
        ("ImportXML", [
            Tool("zandrel <command file>: <image> ImportXML <image>.xml",
                 lambda c: [z(c), os.path.join(c.run_dir, "jobs.txt")], prepare=prepare_zandrel_import,
                 check=check_imported),
            # The EXIF and IPTC parts, as zandrel imports them.
            Tool("exiftool -tagsFromFile %d%f.%e.xml -exif:all -iptc:all",
                 lambda c: ["exiftool", "-q", "-q", "-overwrite_original", "-tagsFromFile", "%d%f.%e.xml",
                            "-exif:all", "-iptc:all", "-ext", "jpg", c.images], prepare=prepare_exiftool_import,
                 needs="exiftool", check=check_imported),
            Tool("libexiv2 floor: copy EXIF and IPTC from the original file, write",
                 lambda c: [floor(c), "copy", c.source, c.images]),
        ]),
    ]


def with_variants(ops, before):
    """Adds to each operation zandrel file by file (one worker) and, with an
    earlier build, that build's zandrel, right after zandrel's own row."""
    result = []
    for op_name, tools in ops:
        first = tools[0]
        extra = [Tool(first.name + ", 1 worker", first.argv, first.stdout_file, first.prepare, first.check,
                      env={"ZANDREL_WORKERS": "1"})]
        if before:
            def argv(c, f=first):
                args = f.argv(c)
                return [c.bins["before"], *args[1:]]
            extra.append(Tool(first.name + ", before", argv, first.stdout_file, first.prepare, first.check))
        result.append((op_name, [first, *extra, *tools[1:]]))
    return result


def measure(op_name, tools, source, work, runs, bins, budget):
    """Runs every tool `runs` times, interleaved; returns one result per tool.

    A tool whose timed runs have taken more than `budget` seconds in all is
    not run again: its median is then of fewer runs (the table says how many).
    """
    results = [{"tool": t.name, "times": [], "rss": [], "status": None, "note": None} for t in tools]
    for run in range(runs):
        for tool, res in zip(tools, results):
            if res["status"] not in (None, 0) or sum(res["times"]) > budget:
                continue
            if tool.needs and shutil.which(tool.needs) is None:
                res["status"], res["note"] = -1, f"{tool.needs} is not installed"
                continue
            run_dir = os.path.join(work, "run")
            shutil.rmtree(run_dir, ignore_errors=True)
            os.makedirs(run_dir)
            images = os.path.join(run_dir, "images")
            subprocess.run(["cp", "-r", source, images], check=True)
            stamp = os.path.join(images, ".bench-stamp")
            if os.path.exists(stamp):
                os.unlink(stamp)
            ctx = Context(run_dir, source, images, list_images(images), zandrel_env(run_dir), bins)
            try:
                if tool.prepare:
                    tool.prepare(ctx)
            except ToolUnavailable as e:
                res["status"], res["note"] = -1, str(e)
                continue
            subprocess.run(["sync"], check=False)
            stdout_path = os.path.join(run_dir, "stdout.txt") if tool.stdout_file else None
            seconds, rss, status, tail = run_process(tool.argv(ctx), {**ctx.env, **tool.env}, stdout_path,
                                                     cwd=run_dir)
            if status != 0:
                res["status"], res["note"] = status, f"exit status {status}: {tail}"
                continue
            res["status"] = 0
            res["times"].append(seconds)
            res["rss"].append(rss)
            if run == 0 and tool.check:
                res["note"] = tool.check(ctx)
        print(f"  {op_name}: run {run + 1}/{runs} done", file=sys.stderr, flush=True)
    shutil.rmtree(os.path.join(work, "run"), ignore_errors=True)
    return results


def fmt_rate(x):
    return f"{x:,.0f}" if x >= 100 else f"{x:,.1f}" if x >= 10 else f"{x:,.2f}"


def print_table(title, op_name, files, results):
    print(f"\n### {op_name} — {title}\n")
    print("| tool | files/s | median s | runs | peak RSS MiB | zandrel ÷ tool |")
    print("|---|---:|---:|---:|---:|---:|")
    zres = results[0]
    zrate = files / statistics.median(zres["times"]) if zres["status"] == 0 and zres["times"] else None
    for res in results:
        if res["status"] == 0 and res["times"]:
            median = statistics.median(res["times"])
            rate = files / median
            ratio = "—" if res is zres else (f"{zrate / rate:.2f}" if zrate else "n/a")
            rss = max(res["rss"]) / 1024.0
            print(f"| `{res['tool']}` | {fmt_rate(rate)} | {median:.3f} | {len(res['times'])} | {rss:.1f} | {ratio} |")
        else:
            print(f"| `{res['tool']}` | unavailable | | | | |")
    notes = [(r["tool"], r["note"]) for r in results if r["note"]]
    for tool, note in notes:
        print(f"\n- {tool}: {note}")


def machine_text():
    cpu = "unknown"
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    mem = "unknown"
    try:
        with open("/proc/meminfo", encoding="utf-8") as f:
            kib = int(f.readline().split()[1])
            mem = f"{kib / 1024 / 1024:.1f} GiB"
    except (OSError, ValueError, IndexError):
        pass

    def version(argv):
        try:
            r = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            return r.stdout.strip().splitlines()[0]
        except (OSError, IndexError):
            return "missing"
    return (f"{os.cpu_count()} CPUs (nproc {len(os.sched_getaffinity(0))}), {cpu}, {mem} RAM, "
            f"{platform.system()} {platform.release()}; "
            f"ExifTool {version(['exiftool', '-ver'])}, {version(['exiv2', '--version'])}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--images", required=True, help="folder of small images (make_images.py)")
    parser.add_argument("--large", help="folder of large images (optional)")
    parser.add_argument("--runs", type=int, default=3, help="runs per tool and operation (default 3)")
    parser.add_argument("--budget", type=float, default=60.0,
                        help="no further runs of a tool once its runs took this many seconds (default 60)")
    parser.add_argument("--large-runs", type=int, default=1, help="runs over the large files (default 1)")
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "release", "bin"),
                        help="folder with zandrel and exiv2_floor (default build/release/bin)")
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "bench", "work"),
                        help="scratch folder for the copies (default build/bench/work)")
    parser.add_argument("--ops", help="comma-separated operations to run (default all)")
    parser.add_argument("--json", help="write the raw figures to this file")
    parser.add_argument("--before", help="folder with the zandrel of an earlier build: one more row per operation")
    args = parser.parse_args()

    bin_dir = os.path.abspath(args.bin)
    bins = {"zandrel": os.path.join(bin_dir, "zandrel"), "floor": os.path.join(bin_dir, "exiv2_floor")}
    for name, path in bins.items():
        if not os.access(path, os.X_OK):
            sys.exit(f"bench: {path} is missing; build the project first")
    if not os.access(TIME, os.X_OK):
        sys.exit(f"bench: {TIME} is missing (Debian package time)")
    if args.before:
        bins["before"] = os.path.join(os.path.abspath(args.before), "zandrel")
        if not os.access(bins["before"], os.X_OK):
            sys.exit(f"bench: {bins['before']} is missing")
    ops = with_variants(operations(), args.before)
    if args.ops:
        wanted = [o.strip() for o in args.ops.split(",")]
        ops = [o for o in ops if o[0] in wanted]
    os.makedirs(args.work, exist_ok=True)

    sets = [("small", os.path.abspath(args.images), args.runs)]
    if args.large:
        sets.append(("large", os.path.abspath(args.large), args.large_runs))

    print(f"Machine: {machine_text()}")
    everything = {}
    for kind, folder, runs in sets:
        files = len(list_images(folder))
        sizes = [os.path.getsize(f) for f in list_images(folder)]
        title = (f"{files} {'24-megapixel ' if kind == 'large' else ''}JPEG files, "
                 f"{statistics.mean(sizes) / 1024:.0f} KiB each on average, median of {runs} run(s)")
        print(f"\n## {title}")
        for op_name, tools in ops:
            results = measure(op_name, tools, folder, os.path.abspath(args.work), runs, bins, args.budget)
            print_table(title, op_name, files, results)
            everything.setdefault(kind, {})[op_name] = {"files": files, "results": results}
            sys.stdout.flush()
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(everything, f, indent=1)


if __name__ == "__main__":
    main()
