#!/usr/bin/env python3
"""Times zandrel's batch mode against ExifTool, the exiv2 tool and the libexiv2 floor.

How it compares (the same way for every operation):

- Every run of every tool works on a copy of its own of the image folder
  (copying is not timed; the page cache is warm; `sync` before each timed
  run). The copies of an operation are all kept until every run of that
  operation has ended: ext4 without a journal skips inodes deleted in the
  last minute when it creates a file (`recently_deleted` in the kernel), so
  deleting a copy between runs would slow down whichever tool creates files
  next. Copies are removed once an operation's runs end (or once the whole
  set's runs end, where the disk allows), then the next timed run waits until
  the deleted inodes are no longer recent (--settle).
- The tools of an operation run one after the other within a run, and the
  order turns by one tool every run, so no tool always follows the same one.
- Ratios come in pairs: per run, zandrel's files per second divided by the
  tool's, measured in the same run; the table shows the median of those
  per-run ratios (and their range). Files per second and the median seconds
  come from the median of each tool's runs; peak resident memory is the
  highest of its runs ("Maximum resident set size" of /usr/bin/time).
- A tool whose runs took --budget seconds in all is not run again: its
  figures then rest on fewer runs and pairs (the table says how many).
- The single-file edit runs one process per file (what a user or a script does
  for one picture, and the road the window takes for each file: one safe
  replace with its own flushes) over a spread of the folder's files, each run
  capped at --budget / --runs seconds; "in one process" runs the same files
  through one command file, without the program's start per file.

- Flushes: before anything else, the disk's flush rate (fsync calls per
  second from 1 and from 8 threads, each creating, writing and flushing small
  files). After an operation that rewrites images, one more, untimed run of
  zandrel counts its fsync calls per file (perf's syscall tracepoints, or
  strace where perf cannot, which slows the run and counts more): the rate divided by
  that count is the most files per second any tool flushing that often can
  do on this disk, however little else it does.

A tool that fails (exit status not 0) is shown as unavailable with its first
words of error; the others still run. Every process runs with HOME,
XDG_DATA_HOME, XDG_CONFIG_HOME and TMPDIR in its copy's folder, so the files
zandrel moves to the Trash land there and go with the copy. Figures only:
nothing here passes or fails on time.
"""

import argparse
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

ARTIST = "Jane Doe"
TIME = "/usr/bin/time"
GIB = 1024 ** 3

# How long a deleted inode stays "recent" for ext4 without a journal, once
# its inode table block is written out (the `sync` after a removal does that).
RECENT_SECONDS = 60
# Fewer removed files than this cost a file creation next to nothing to skip.
SETTLE_FILES = 2000

IN_PLACE_NOTE = ("exiv2 and the libexiv2 floor write the image in place, without fsync, and keep no copy of "
                 "the old file; ExifTool writes a new file and renames it over the image, without fsync; "
                 "zandrel writes a new file, flushes it, moves the old file to the Trash and flushes the "
                 "folders before and after the rename.")


class Tool:
    """One command of one operation: how to run it on a prepared copy.

    `argv(ctx)` gives the command over the whole copy; with `each_file`,
    `argv(ctx, path)` gives the command for one file, run once per file.
    """

    def __init__(self, name, argv, stdout_file=False, prepare=None, check=None, needs=None, env=None,
                 each_file=False):
        self.name = name
        self.env = env or {}          # environment entries of this tool's runs
        self.argv = argv
        self.stdout_file = stdout_file
        self.prepare = prepare        # function(ctx) -> None, not timed; raises ToolUnavailable
        self.check = check            # function(ctx) -> note or None, after the first run
        self.needs = needs            # program that must exist
        self.each_file = each_file


class Operation:
    def __init__(self, name, tools, writes=True, single=False, grows=2.5):
        self.name = name
        self.tools = tools
        self.writes = writes          # rewrites images: the in-place note applies
        self.single = single          # works on a spread of single files, not the folder
        self.grows = grows            # a used copy's size at most, in folders (exports, Trash)


class ToolUnavailable(Exception):
    pass


class Context:
    def __init__(self, run_dir, source, images, files, targets, env, bins):
        self.run_dir = run_dir
        self.source = source          # the untouched folder the copy was made from
        self.images = images
        self.files = files            # image paths in the copy, sorted
        self.targets = targets        # the files the operation works on (all, or a spread)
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
    with open(out_path, "ab" if stdout_path else "wb") as out, open(err_path, "wb") as err:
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


def run_each(argv_of, targets, env, stdout_path, cwd, cap):
    """Runs one process per target file until `cap` seconds have passed.

    Returns (seconds, files done, peak RSS in KiB, exit status, output tail);
    the first failing process ends the run.
    """
    seconds, done, peak = 0.0, 0, 0
    for path in targets:
        s, rss, status, tail = run_process(argv_of(path), env, stdout_path, cwd)
        if status != 0:
            return seconds, done, peak, status, tail
        seconds += s
        done += 1
        peak = max(peak, rss)
        if seconds >= cap:
            break
    return seconds, done, peak, 0, ""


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


def spread(files, count):
    """`count` files spread evenly over the sorted list (all when fewer)."""
    if count >= len(files):
        return list(files)
    return [files[i * len(files) // count] for i in range(count)]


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
    files = ctx.targets
    return [files[0], files[len(files) // 2], files[-1]]


def check_artist(ctx):
    bad = [os.path.basename(f) for f in sample(ctx) if exiv2_value(f, "Exif.Image.Artist") != ARTIST]
    return f"Artist not set in {', '.join(bad)}" if bad else None


def check_artist_done(ctx):
    """The single-file runs may stop early: the first file must be done."""
    f = ctx.targets[0]
    return None if exiv2_value(f, "Exif.Image.Artist") == ARTIST else f"Artist not set in {os.path.basename(f)}"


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


def prepare_artist_lines(ctx):
    """A command file with one Artist edit per file: each line is a single-file job."""
    with open(os.path.join(ctx.run_dir, "artist.txt"), "w", encoding="utf-8") as f:
        for image in ctx.targets:
            f.write(f"\"{image}\" Exif/Image/Artist \"{ARTIST}\"\n")


def prepare_exiftool_artist_lines(ctx):
    """An ExifTool argument file with one -execute per file: one process, file by file."""
    with open(os.path.join(ctx.run_dir, "artist.args"), "w", encoding="utf-8") as f:
        for image in ctx.targets:
            f.write(f"-overwrite_original\n-q\n-q\n-Artist={ARTIST}\n{image}\n-execute\n")


def operations():
    z = lambda ctx: ctx.bins["zandrel"]
    floor = lambda ctx: ctx.bins["floor"]
    return [
        Operation("ExportXML", [
            Tool("zandrel <folder> ExportXML", lambda c: [z(c), c.images, "ExportXML"],
                 check=check_beside(".xml")),
            Tool("exiftool -X -w %d%f.%e.xml", lambda c: ["exiftool", "-q", "-q", "-X", "-w", "%d%f.%e.xml",
                                                        "-ext", "jpg", c.images], needs="exiftool",
                 check=check_beside(".xml")),
            Tool("exiv2 -pa", lambda c: ["exiv2", "-q", "-pa", *c.files], stdout_file=True, needs="exiv2"),
            Tool("libexiv2 floor: read, print", lambda c: [floor(c), "read", c.images], stdout_file=True),
        ], writes=False, grows=4.0),
        Operation("ExportCSV", [
            Tool("zandrel <folder> ExportCSV", lambda c: [z(c), c.images, "ExportCSV"],
                 check=check_beside(".txt")),
            Tool("exiftool -csv", lambda c: ["exiftool", "-q", "-q", "-csv", "-ext", "jpg", c.images],
                 stdout_file=True, needs="exiftool"),
            Tool("libexiv2 floor: read, print", lambda c: [floor(c), "read", c.images], stdout_file=True),
        ], writes=False, grows=2.0),
        Operation("Artist edit", [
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
        ], grows=2.5),
        Operation("ClearExif", [
            Tool("zandrel <folder> ClearExif", lambda c: [z(c), c.images, "ClearExif"], check=check_cleared),
            Tool("exiftool -all= -overwrite_original",
                 lambda c: ["exiftool", "-q", "-q", "-all=", "-overwrite_original", "-ext", "jpg", c.images],
                 needs="exiftool", check=check_cleared),
            Tool("exiv2 rm", lambda c: ["exiv2", "-q", "rm", *c.files], needs="exiv2", check=check_cleared),
            Tool("libexiv2 floor: clear, write", lambda c: [floor(c), "clear", c.images], check=check_cleared),
        ], grows=2.5),
        Operation("ImportXML", [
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
        ], grows=5.0),
        # One file per process: a single-file job takes the file-by-file road
        # (one safe replace and its flushes per file), as the window does.
        Operation("Single-file edit", [
            Tool(f"zandrel <file> Exif/Image/Artist \"{ARTIST}\", one process per file",
                 lambda c, f: [z(c), f, "Exif/Image/Artist", ARTIST], each_file=True, check=check_artist_done),
            Tool("exiftool -overwrite_original -Artist=... <file>, one process per file",
                 lambda c, f: ["exiftool", "-q", "-q", "-overwrite_original", f"-Artist={ARTIST}", f],
                 each_file=True, needs="exiftool", check=check_artist_done),
            Tool("exiv2 -M\"set Exif.Image.Artist ...\" <file>, one process per file",
                 lambda c, f: ["exiv2", "-q", f"-Mset Exif.Image.Artist {ARTIST}", f], each_file=True,
                 needs="exiv2", check=check_artist_done),
            Tool("libexiv2 floor: set Artist, write <file>, one process per file",
                 lambda c, f: [floor(c), "write", ARTIST, f], each_file=True, check=check_artist_done),
        ], single=True),
        # The same files one after the other in one process: without the
        # program's start, closest to the window's own loop over a selection.
        Operation("Single-file edit in one process", [
            Tool(f"zandrel <command file>: <file> Exif/Image/Artist \"{ARTIST}\", 1 worker",
                 lambda c: [z(c), os.path.join(c.run_dir, "artist.txt")], prepare=prepare_artist_lines,
                 env={"ZANDREL_WORKERS": "1"}, check=check_artist),
            Tool("exiftool -@ <one -execute per file>",
                 lambda c: ["exiftool", "-@", os.path.join(c.run_dir, "artist.args")],
                 prepare=prepare_exiftool_artist_lines, needs="exiftool", check=check_artist),
        ], single=True),
    ]


def with_variants(ops, before, one_worker):
    """Adds to each operation zandrel file by file (one worker; not for the
    single-file operations, which have no workers to spare) and, with an
    earlier build, that build's zandrel, right after zandrel's own row."""
    for op in ops:
        first = op.tools[0]
        extra = []
        if one_worker and not op.single:
            extra.append(Tool(first.name + ", 1 worker", first.argv, first.stdout_file, first.prepare,
                              first.check, env={"ZANDREL_WORKERS": "1"}))
        if before:
            if first.each_file:
                def argv(c, path, f=first):
                    return [c.bins["before"], *f.argv(c, path)[1:]]
            else:
                def argv(c, f=first):
                    return [c.bins["before"], *f.argv(c)[1:]]
            extra.append(Tool(first.name + ", before", argv, first.stdout_file, first.prepare, first.check,
                              env=first.env, each_file=first.each_file))
        op.tools = [first, *extra, *op.tools[1:]]
    return ops


def folder_bytes(folder):
    total = 0
    for top, _, names in os.walk(folder):
        for n in names:
            try:
                total += os.lstat(os.path.join(top, n)).st_blocks * 512
            except OSError:
                pass
    return total


def gib(n):
    return f"{n / GIB:.1f} GiB"


class Disk:
    """The scratch copies: where they go, when they are removed, what they may take.

    Copies of an operation stay until its runs end. Where every copy of a
    whole set fits in half of what the disk has free above the reserve, they
    stay until the set ends (one removal instead of one per operation).
    After a removal, the next timed run waits until the removed inodes are no
    longer recent for ext4.
    """

    def __init__(self, work, reserve, settle):
        self.work = work
        self.reserve = reserve
        self.settle = settle
        self.removed_at = None

    def free(self):
        return shutil.disk_usage(self.work).free

    def remove(self, path):
        if not os.path.exists(path):
            return
        entries = sum(len(dirs) + len(names) for _, dirs, names in os.walk(path))
        shutil.rmtree(path, ignore_errors=True)
        subprocess.run(["sync"], check=False)
        if entries >= SETTLE_FILES:
            self.removed_at = time.monotonic()

    def wait_settled(self):
        if self.removed_at is None or self.settle <= 0:
            return
        left = self.settle - (time.monotonic() - self.removed_at)
        if left > 0:
            print(f"  waiting {left:.0f} s for removed copies to age (--settle)", file=sys.stderr, flush=True)
            time.sleep(left)
        self.removed_at = None

    def room_for(self, need):
        return self.free() - need >= self.reserve


def plan_set(ops, folder_size, runs, disk):
    """Prints what the set's copies take; returns whether they stay until the set ends."""
    per_op = [folder_size * op.grows * len(op.tools) * runs for op in ops]
    total, largest, free = sum(per_op), max(per_op), disk.free()
    keep_set = total <= (free - disk.reserve) / 2
    print(f"\nDisk: the folder takes {gib(folder_size)}; one operation's copies (tools x runs, each with "
          f"its exports and Trash) up to about {gib(largest)}, all operations' {gib(total)}; "
          f"{gib(free)} free, {gib(disk.reserve)} kept free (--reserve). Copies kept until "
          f"{'the set' if keep_set else 'each operation'} ends.")
    if free - largest < disk.reserve:
        sys.exit(f"bench: one operation's copies need about {gib(largest)}, but only {gib(free)} is free "
                 f"and {gib(disk.reserve)} must stay free; use fewer --runs or files")
    return keep_set


def prepare_copy(run_dir, source, bins, tool, spread_over=None):
    """A copy of the folder of its own in `run_dir`, prepared for `tool`: its Context.

    With `spread_over`, the tool works on that many files spread over the
    folder, else on all. Raises ToolUnavailable where the tool's preparation
    fails.
    """
    os.makedirs(run_dir)
    images = os.path.join(run_dir, "images")
    subprocess.run(["cp", "-r", source, images], check=True)
    stamp = os.path.join(images, ".bench-stamp")
    if os.path.exists(stamp):
        os.unlink(stamp)
    files = list_images(images)
    targets = spread(files, spread_over) if spread_over else files
    ctx = Context(run_dir, source, images, files, targets, zandrel_env(run_dir), bins)
    if tool.prepare:
        tool.prepare(ctx)
    return ctx


def warm_processors(seconds):
    """Keeps every processor busy for `seconds`: on a virtual machine a
    processor left idle sleeps deep, and waking it is slow; a program that
    spreads a short job over many threads (zandrel's 0.15 s over two dozen)
    then pays for it, one that runs a single thread for a second does not."""
    if seconds <= 0:
        return
    spinners = [subprocess.Popen(["timeout", str(seconds), "sh", "-c", "while :; do :; done"])
                for _ in range(os.cpu_count() or 1)]
    for p in spinners:
        p.wait()


def measure(op, op_dir, source, runs, bins, budget, single_files, disk, age=0.0, warm=0.0):
    """Runs every tool `runs` times, tools in a turning order; returns one result per tool.

    A tool whose timed runs have taken more than `budget` seconds in all is
    not run again: its median is then of fewer runs (the table says how many).
    """
    tools = op.tools
    results = [{"tool": t.name, "runs": [None] * runs, "status": None, "note": None, "checked": False}
               for t in tools]
    os.makedirs(op_dir, exist_ok=True)
    cap = max(5.0, budget / runs)
    # What one used copy takes: guessed until the first has been measured.
    need = int(folder_bytes(source) * op.grows)
    measured = 0
    for run in range(runs):
        turn = run % len(tools)
        # Each tool's copy for this run, made before any of them is timed;
        # with --age they are left that long first, as a folder of photos
        # is (a copy written a moment ago is slower to rewrite on this disk).
        copies = {}
        for index in [*range(turn, len(tools)), *range(0, turn)]:
            tool, res = tools[index], results[index]
            spent = sum(r["seconds"] for r in res["runs"] if r)
            if res["status"] not in (None, 0) or spent > budget:
                continue
            if tool.needs and shutil.which(tool.needs) is None:
                res["status"], res["note"] = -1, f"{tool.needs} is not installed"
                continue
            if not disk.room_for(max(measured, need) * (len(copies) + 1)):
                res["note"] = f"run {run + 1} left out: the disk has {gib(disk.free())} free"
                continue
            run_dir = os.path.join(op_dir, f"run{run + 1}-tool{index + 1}")
            try:
                copies[index] = (run_dir, prepare_copy(run_dir, source, bins, tool,
                                                       single_files if op.single else None))
            except ToolUnavailable as e:
                res["status"], res["note"] = -1, str(e)
                continue
        made = time.monotonic()
        if copies and age > 0:
            subprocess.run(["sync"], check=False)
            left = age - (time.monotonic() - made)
            if left > 0:
                print(f"  waiting {left:.0f} s for the copies to age (--age)", file=sys.stderr, flush=True)
                time.sleep(left)
        for index in [i for i in [*range(turn, len(tools)), *range(0, turn)] if i in copies]:
            tool, res = tools[index], results[index]
            run_dir, ctx = copies[index]
            targets = ctx.targets
            subprocess.run(["sync"], check=False)
            disk.wait_settled()
            warm_processors(warm)
            stdout_path = os.path.join(run_dir, "stdout.txt") if tool.stdout_file else None
            env = {**ctx.env, **tool.env}
            if tool.each_file:
                seconds, done, rss, status, tail = run_each(lambda f: tool.argv(ctx, f), targets, env,
                                                            stdout_path, run_dir, cap)
            else:
                seconds, rss, status, tail = run_process(tool.argv(ctx), env, stdout_path, cwd=run_dir)
                done = len(targets)
            if status != 0:
                res["status"], res["note"] = status, f"exit status {status}: {tail}"
                continue
            res["status"] = 0
            res["runs"][run] = {"seconds": seconds, "files": done, "rss": rss,
                                "position": (index - turn) % len(tools)}
            if not res["checked"] and tool.check:
                res["checked"] = True
                res["note"] = tool.check(ctx)
            res["runs"][run]["copy_bytes"] = folder_bytes(run_dir)
            measured = max(measured, res["runs"][run]["copy_bytes"])
        print(f"  {op.name}: run {run + 1}/{runs} done", file=sys.stderr, flush=True)
    for res in results:
        del res["checked"]
    return results


def disk_flush_rate(work, threads, files=2000, size=20 * 1024):
    """Flushes per second the disk under `work` takes from `threads` threads.

    Each thread creates files of `size` bytes, writes them and flushes each
    one (fsync), as a tool that keeps every file safe on disk must: a tool
    that flushes F times per file can do at most this rate / F files per
    second, however little else it does.
    """
    folder = os.path.join(work, f"flush-rate-{threads}")
    os.makedirs(folder)
    data = os.urandom(size)
    per_thread = files // threads

    def one(t):
        for i in range(per_thread):
            fd = os.open(os.path.join(folder, f"{t}-{i}"), os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o600)
            try:
                os.write(fd, data)
                os.fsync(fd)
            finally:
                os.close(fd)

    subprocess.run(["sync"], check=False)
    start = time.perf_counter()
    workers = [threading.Thread(target=one, args=(t,)) for t in range(threads)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    seconds = time.perf_counter() - start
    return per_thread * threads / seconds, folder


FLUSH_EVENTS = ("fsync", "fdatasync")


def count_flushes(argv, env, cwd, out):
    """Runs argv and counts its fsync and fdatasync calls, all threads.

    Returns (calls, how) or None when the run fails or nothing can count.
    perf's syscall tracepoints count without slowing the program; strace
    stops it at each flush, which makes zandrel's batches smaller (more
    folder flushes per file), so its count is an upper bound.
    """
    if shutil.which("perf"):
        events = ",".join(f"syscalls:sys_enter_{name}" for name in FLUSH_EVENTS)
        r = subprocess.run(["perf", "stat", "-x", ",", "-e", events, "-o", out, "--", *argv], env=env, cwd=cwd,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        counted = None
        if r.returncode == 0:
            counted = 0
            with open(out, encoding="utf-8") as f:
                for line in f:
                    fields = line.strip().split(",")
                    if len(fields) >= 3 and fields[2].startswith("syscalls:sys_enter_"):
                        if not fields[0].isdigit():
                            counted = None
                            break
                        counted += int(fields[0])
        if counted is not None:
            return counted, "perf"
    if shutil.which("strace"):
        r = subprocess.run(["strace", "-f", "--seccomp-bpf", "-c", "-e", "trace=" + ",".join(FLUSH_EVENTS), "-o",
                            out, *argv], env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if r.returncode == 0:
            calls = 0
            with open(out, encoding="utf-8") as f:
                for line in f:
                    fields = line.split()
                    if len(fields) >= 5 and fields[-1] in FLUSH_EVENTS:
                        calls += int(fields[3])
            return calls, "strace, an upper bound"
    return None


def probe_flushes(op, op_dir, source, bins):
    """zandrel's flushes (fsync and fdatasync calls) per file in this operation.

    One more run of the operation's first row, untimed, on a copy of its own.
    Returns (flushes per file, how they were counted), or None.
    """
    tool = op.tools[0]
    run_dir = os.path.join(op_dir, "flush-probe")
    try:
        ctx = prepare_copy(run_dir, source, bins, tool)
    except ToolUnavailable:
        return None
    subprocess.run(["sync"], check=False)
    counted = count_flushes(tool.argv(ctx), {**ctx.env, **tool.env}, run_dir, os.path.join(run_dir, "flushes.txt"))
    if counted is None or not ctx.files:
        return None
    return counted[0] / len(ctx.files), counted[1]


def fmt_rate(x):
    return f"{x:,.0f}" if x >= 100 else f"{x:,.1f}" if x >= 10 else f"{x:,.2f}"


def rate(record):
    return record["files"] / record["seconds"]


def summarise(results):
    """Adds each tool's medians and its per-run ratios to zandrel's first row."""
    zruns = results[0]["runs"]
    for res in results:
        done = [r for r in res["runs"] if r]
        res["median_seconds"] = statistics.median(r["seconds"] for r in done) if done else None
        res["median_rate"] = statistics.median(rate(r) for r in done) if done else None
        res["files_per_run"] = sorted({r["files"] for r in done})
        res["peak_rss_kib"] = max((r["rss"] for r in done), default=None)
        res["ratios"] = [rate(z) / rate(t) for z, t in zip(zruns, res["runs"]) if z and t]


def print_table(title, op, results, single_files, load, flushes=None, flush_rate=None):
    print(f"\n### {op.name} — {title}\n")
    print(f"Load average {load[0]:.1f} when the operation started, {load[1]:.1f} when it ended.\n")
    if op.single:
        print(f"{single_files} files spread over the folder (fewer where a run reached its time cap); "
              "`files` is the files done per run.\n")
    print("| tool | files/s | median s | files | runs | peak RSS MiB | zandrel ÷ tool (median of pairs) | pairs |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    zres = results[0]
    for res in results:
        if res["median_rate"] is None:
            print(f"| `{res['tool']}` | unavailable | | | | | | |")
            continue
        if res is zres:
            ratio, pairs = "—", ""
        elif res["ratios"]:
            r = res["ratios"]
            ratio = f"{statistics.median(r):.2f}" + (f" ({min(r):.2f}–{max(r):.2f})" if len(r) > 1 else "")
            pairs = str(len(r))
        else:
            ratio, pairs = "n/a", "0"
        low, high = res["files_per_run"][0], res["files_per_run"][-1]
        files = str(low) if low == high else f"{low}–{high}"
        runs = sum(1 for r in res["runs"] if r)
        print(f"| `{res['tool']}` | {fmt_rate(res['median_rate'])} | {res['median_seconds']:.3f} | {files} | "
              f"{runs} | {res['peak_rss_kib'] / 1024.0:.1f} | {ratio} | {pairs} |")
    if op.writes:
        print(f"\n{IN_PLACE_NOTE}")
    if flushes and flush_rate:
        per_file, how = flushes
        print(f"\nFlushes: zandrel calls fsync {per_file:.2f} times per file in this operation (one more run, "
              f"counted by {how}). This disk takes {flush_rate:,.0f} flushes per second from 8 threads, so no "
              f"tool that flushes that often can do more than {flush_rate / per_file:,.0f} files per second here.")
    for res in results:
        if res["note"]:
            print(f"\n- {res['tool']}: {res['note']}")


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
            f"{platform.system()} {platform.release()}; load average {os.getloadavg()[0]:.1f}; "
            f"ExifTool {version(['exiftool', '-ver'])}, {version(['exiv2', '--version'])}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--images", required=True, help="folder of small images (make_images.py)")
    parser.add_argument("--large", help="folder of large images (optional)")
    parser.add_argument("--runs", type=int, default=3, help="runs per tool and operation (default 3)")
    parser.add_argument("--budget", type=float, default=60.0,
                        help="no further runs of a tool once its runs took this many seconds (default 60); "
                             "a single-file run stops after budget / runs seconds (at least 5)")
    parser.add_argument("--large-runs", type=int, default=1, help="runs over the large files (default 1)")
    parser.add_argument("--single-files", type=int, default=100,
                        help="files of the single-file edits, spread over the folder (default 100)")
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "release", "bin"),
                        help="folder with zandrel and exiv2_floor (default build/release/bin)")
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "bench", "work"),
                        help="scratch folder for the copies (default build/bench/work)")
    parser.add_argument("--reserve", type=float, default=15.0,
                        help="GiB the copies must leave free on the disk (default 15)")
    parser.add_argument("--settle", type=float, default=RECENT_SECONDS,
                        help=f"seconds between removing copies (of {SETTLE_FILES} files or more) and the next "
                             f"timed run (default {RECENT_SECONDS})")
    parser.add_argument("--age", type=float, default=0.0,
                        help="seconds each run's copies are left after they are made, before the first of them "
                             "is timed (default 0: timed right after the copy)")
    parser.add_argument("--warm", type=float, default=0.0,
                        help="seconds every processor is kept busy right before each timed run, whatever the "
                             "tool (default 0)")
    parser.add_argument("--ops", help="comma-separated operations to run (default all)")
    parser.add_argument("--json", help="write the raw figures to this file")
    parser.add_argument("--without", help="comma-separated words: rows whose tool names one of them are left out "
                                          "(e.g. exiftool,exiv2 for zandrel's own figures alone)")
    parser.add_argument("--before", help="folder with the zandrel of an earlier build: one more row per operation")
    parser.add_argument("--no-one-worker", action="store_true",
                        help="leave out the rows of zandrel with one worker (ZANDREL_WORKERS=1)")
    args = parser.parse_args()
    if args.runs < 1 or args.large_runs < 1 or args.single_files < 1:
        parser.error("runs and files must be at least 1")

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
    ops = with_variants(operations(), args.before, not args.no_one_worker)
    if args.ops:
        wanted = [o.strip() for o in args.ops.split(",")]
        unknown = [w for w in wanted if w not in [o.name for o in ops]]
        if unknown:
            sys.exit(f"bench: unknown operation {', '.join(unknown)}; known: {', '.join(o.name for o in ops)}")
        ops = [o for o in ops if o.name in wanted]
    if args.without:
        # zandrel's own row stays: every ratio is to it.
        left_out = [w.strip() for w in args.without.split(",") if w.strip()]
        for op in ops:
            op.tools = [op.tools[0], *[t for t in op.tools[1:] if not any(w in t.name for w in left_out)]]
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    disk = Disk(work, args.reserve * GIB, args.settle)
    # Copies left by a run that was stopped.
    for name in os.listdir(work):
        disk.remove(os.path.join(work, name))

    sets = [("small", os.path.abspath(args.images), args.runs)]
    if args.large:
        sets.append(("large", os.path.abspath(args.large), args.large_runs))

    print(f"Machine: {machine_text()}")
    rates = {}
    # Files removed just before (copies of a run that was stopped) would slow
    # the files created here.
    disk.wait_settled()
    for threads in (1, 8):
        rates[threads], folder = disk_flush_rate(work, threads)
        disk.remove(folder)
    print(f"\nDisk flushes: {rates[1]:,.0f} per second from 1 thread, {rates[8]:,.0f} per second from 8 threads "
          f"(each creating, writing and flushing 20 KiB files, 2,000 in all).")
    print(f"\nMethod: each run of each tool on a copy of its own, every copy of an operation kept until its "
          f"runs end; the order of the tools turns by one every run; ratios are medians of per-run pairs; "
          f"a tool is not run again once its runs took {args.budget:g} s.")
    everything = {}
    for kind, folder, runs in sets:
        images = list_images(folder)
        sizes = [os.path.getsize(f) for f in images]
        title = (f"{len(images)} {'24-megapixel ' if kind == 'large' else ''}JPEG files, "
                 f"{statistics.mean(sizes) / 1024:.0f} KiB each on average, median of {runs} run(s)")
        print(f"\n## {title}")
        set_dir = os.path.join(work, kind)
        keep_set = plan_set(ops, folder_bytes(folder), runs, disk)
        for op in ops:
            op_dir = os.path.join(set_dir, op.name.replace(" ", "-"))
            load = [os.getloadavg()[0]]
            results = measure(op, op_dir, folder, runs, bins, args.budget, args.single_files, disk, args.age, args.warm)
            load.append(os.getloadavg()[0])
            flushes = probe_flushes(op, op_dir, folder, bins) if op.writes and not op.single else None
            summarise(results)
            print_table(title, op, results, min(args.single_files, len(images)), load, flushes, rates[8])
            everything.setdefault(kind, {})[op.name] = {"files": len(images), "load": load, "results": results,
                                                       "flushes_per_file": flushes[0] if flushes else None}
            sys.stdout.flush()
            if not keep_set:
                disk.remove(op_dir)
        disk.remove(set_dir)
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(everything, f, indent=1)


if __name__ == "__main__":
    main()
