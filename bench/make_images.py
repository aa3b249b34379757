#!/usr/bin/env python3
"""Makes the benchmark's image folders.

A folder of N small camera JPEGs (copies of two camera pictures of tests/data/images/jpeg),
each with its own description, dates, GPS position, IPTC keywords and XMP
title, and a folder of large files: 24-megapixel JPEGs (written by
bench_make_jpeg) with the camera's EXIF block and the same kind of per-file
metadata. The metadata is written by ExifTool from argument files, a few
hundred files per ExifTool process, several processes at once.

With --xmp mixed the small files' XMP also holds properties of one of four
sets of namespaces in turn, some of them unknown to exiv2 (GCamera,
drone-dji, prism), which it registers as it first meets them: the folder of
a photographer whose pictures went through several programs.

A folder that was made before with the same settings is kept as it is (its
".bench-stamp" file records them); pass --force to make it again.
"""

import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FIXTURES = os.path.join(ROOT, "tests", "data", "images", "jpeg")
SOURCES = ["canon_eos_rebel_t4i.jpg", "nikon_d70s_2099.jpg"]
STAMP = ".bench-stamp"
GENERATOR_VERSION = 1

PLACES = ["harbour", "old town", "ridge", "lake shore", "market", "station", "orchard", "lighthouse"]
SUBJECTS = ["boats", "street", "portrait", "birds", "clouds", "bridge", "festival", "snow"]

# The XMP properties of --xmp mixed, one set per file in turn.
XMP_SETS = [
    [],
    ["-XMP-photoshop:City={place}", "-XMP-xmpMM:DocumentID=xmp.did:{index:08d}",
     "-XMP-plus:ImageSupplierImageID={index}"],
    ["-XMP-iptcExt:PersonInImage=Person {index}", "-XMP-lr:HierarchicalSubject=places|{place}",
     "-XMP-GCamera:MicroVideo=0"],
    ["-XMP-drone-dji:AbsoluteAltitude=+{index}.5", "-XMP-prism:Keyword={subject}",
     "-XMP-xmpRights:Marked=True"],
]


def metadata_args(index, xmp="title"):
    """ExifTool arguments that give picture number `index` its own metadata."""
    minutes = index * 97
    year = 2019 + (minutes // (60 * 24 * 360)) % 6
    month = 1 + (minutes // (60 * 24 * 30)) % 12
    day = 1 + (minutes // (60 * 24)) % 28
    hour = (minutes // 60) % 24
    minute = minutes % 60
    second = index % 60
    date = f"{year:04d}:{month:02d}:{day:02d} {hour:02d}:{minute:02d}:{second:02d}"
    # Positions spread over the globe, in both hemispheres.
    lat = ((index * 7919) % 16000) / 100.0 - 80.0 + (index % 97) / 9700.0
    lon = ((index * 104729) % 35800) / 100.0 - 179.0 + (index % 89) / 8900.0
    alt = (index * 37) % 3000
    place = PLACES[index % len(PLACES)]
    subject = SUBJECTS[(index // 3) % len(SUBJECTS)]
    return [
        f"-EXIF:ImageDescription=Picture {index:05d}: {subject} at the {place}",
        f"-EXIF:DateTimeOriginal={date}",
        f"-EXIF:CreateDate={date}",
        f"-EXIF:ModifyDate={date}",
        f"-EXIF:GPSLatitude={abs(lat):.6f}",
        f"-EXIF:GPSLatitudeRef={'N' if lat >= 0 else 'S'}",
        f"-EXIF:GPSLongitude={abs(lon):.6f}",
        f"-EXIF:GPSLongitudeRef={'E' if lon >= 0 else 'W'}",
        f"-EXIF:GPSAltitude={alt}",
        "-EXIF:GPSAltitudeRef=0",
        "-IPTC:Keywords=bench",
        f"-IPTC:Keywords=roll {index // 36:04d}",
        f"-IPTC:Keywords={place}",
        f"-IPTC:Keywords={subject}",
        f"-IPTC:ObjectName=Frame {index:05d}",
        f"-XMP-dc:Title=Frame {index:05d}, {subject}",
    ] + ([arg.format(index=index, place=place, subject=subject) for arg in XMP_SETS[index % len(XMP_SETS)]]
         if xmp == "mixed" else [])


def write_metadata(jobs, paths_and_indexes, xmp="title"):
    """Writes every file's own metadata with ExifTool, in chunks run side by side."""
    if not paths_and_indexes:
        return
    chunk = max(1, math.ceil(len(paths_and_indexes) / jobs))
    chunks = [paths_and_indexes[i:i + chunk] for i in range(0, len(paths_and_indexes), chunk)]

    def run(part):
        with tempfile.NamedTemporaryFile("w", suffix=".args", delete=False, encoding="utf-8") as args:
            for path, index in part:
                args.write("-overwrite_original\n-q\n-q\n-m\n-charset\niptc=UTF8\n")
                for arg in metadata_args(index, xmp):
                    args.write(arg + "\n")
                args.write(path + "\n-execute\n")
            name = args.name
        try:
            result = subprocess.run(["exiftool", "-@", name], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, text=True)
        finally:
            os.unlink(name)
        if result.returncode != 0:
            raise RuntimeError(f"exiftool failed: {result.stderr.strip()[:500]}")

    with ThreadPoolExecutor(max_workers=jobs) as pool:
        list(pool.map(run, chunks))


def prepare_folder(folder, stamp_text, force):
    """True when the folder must be made; clears a folder of ours to make it again."""
    stamp_path = os.path.join(folder, STAMP)
    if os.path.isdir(folder):
        old = None
        if os.path.exists(stamp_path):
            with open(stamp_path, encoding="utf-8") as f:
                old = f.read()
        if old == stamp_text and not force:
            return False
        if old is None and os.listdir(folder):
            sys.exit(f"make_images: {folder} exists and was not made by this script; choose another folder")
        shutil.rmtree(folder)
    os.makedirs(folder)
    return True


def finish_folder(folder, stamp_text):
    with open(os.path.join(folder, STAMP), "w", encoding="utf-8") as f:
        f.write(stamp_text)


def make_small(folder, count, jobs, force, xmp):
    stamp = f"version={GENERATOR_VERSION} kind=small count={count}" + (" xmp=mixed" if xmp == "mixed" else "") + "\n"
    if not prepare_folder(folder, stamp, force):
        print(f"make_images: {folder} is up to date ({count} files)")
        return
    print(f"make_images: writing {count} files into {folder}")
    todo = []
    width = max(5, len(str(count)))
    for i in range(count):
        path = os.path.join(folder, f"img{i:0{width}d}.jpg")
        shutil.copyfile(os.path.join(FIXTURES, SOURCES[i % len(SOURCES)]), path)
        todo.append((path, i))
    write_metadata(jobs, todo, xmp)
    finish_folder(folder, stamp)


def find_make_jpeg(explicit):
    candidates = [explicit] if explicit else [
        os.path.join(ROOT, "build", name, "bin", "bench_make_jpeg") for name in ("release", "sanitize", "debug")
    ]
    for path in candidates:
        if path and os.access(path, os.X_OK):
            return path
    sys.exit("make_images: bench_make_jpeg not found; build the project first (or pass --make-jpeg)")


def make_large(folder, count, jobs, force, make_jpeg):
    stamp = f"version={GENERATOR_VERSION} kind=large count={count} size=6000x4000\n"
    if not prepare_folder(folder, stamp, force):
        print(f"make_images: {folder} is up to date ({count} large files)")
        return
    print(f"make_images: writing {count} 24-megapixel files into {folder}")
    base = os.path.join(folder, "base.tmp.jpg")
    subprocess.run([make_jpeg, base, "6000", "4000", "90"], check=True)
    # The camera's whole EXIF block (maker note included), fitted to the new size.
    subprocess.run(["exiftool", "-q", "-q", "-m", "-overwrite_original",
                    "-tagsFromFile", os.path.join(FIXTURES, SOURCES[0]), "-all:all",
                    "-EXIF:ExifImageWidth=6000", "-EXIF:ExifImageHeight=4000", base], check=True)
    todo = []
    for i in range(count):
        path = os.path.join(folder, f"large{i:02d}.jpg")
        shutil.copyfile(base, path)
        todo.append((path, 100000 + i))
    os.unlink(base)
    write_metadata(jobs, todo)
    finish_folder(folder, stamp)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--count", type=int, default=1000, help="number of small files (default 1000)")
    parser.add_argument("--out", default=os.path.join(ROOT, "build", "bench", "images"),
                        help="folder of the small files (default build/bench/images)")
    parser.add_argument("--large", type=int, default=20, help="number of large files (default 20; 0: none)")
    parser.add_argument("--large-out", default=os.path.join(ROOT, "build", "bench", "large"),
                        help="folder of the large files (default build/bench/large)")
    parser.add_argument("--jobs", type=int, default=3, help="ExifTool processes at once (default 3)")
    parser.add_argument("--make-jpeg", help="path of bench_make_jpeg (default: build/release/bin)")
    parser.add_argument("--xmp", choices=["title", "mixed"], default="title",
                        help="the small files' XMP: a title (default), or properties of several namespaces")
    parser.add_argument("--force", action="store_true", help="make the folders again even when up to date")
    args = parser.parse_args()
    if args.count < 1 or args.large < 0 or args.jobs < 1:
        parser.error("counts and jobs must be positive")
    if shutil.which("exiftool") is None:
        sys.exit("make_images: exiftool is missing (Debian package libimage-exiftool-perl)")

    make_small(os.path.abspath(args.out), args.count, args.jobs, args.force, args.xmp)
    if args.large > 0:
        make_large(os.path.abspath(args.large_out), args.large, args.jobs, args.force,
                   find_make_jpeg(args.make_jpeg))


if __name__ == "__main__":
    main()
