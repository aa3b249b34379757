#!/usr/bin/env python3
"""Makes the benchmark's large TIFF: an uncompressed RGB picture (by default
4000 x 4000 pixels, 48,000,000 bytes of picture, one strip per 64 rows, a
page number as tiffcp and ImageMagick write one), written here byte by byte, then given the metadata a photographer's file
carries by ExifTool: camera, dates, artist, GPS position, IPTC keywords and
an XMP title.

    make_tiff.py --out build/bench/large-tiff/picture.tif [--width W --height H]

A file made before with the same settings is kept (its ".bench-stamp" beside
it records them); --force makes it again. The file is never committed.
"""

import argparse
import os
import struct
import subprocess
import sys

GENERATOR_VERSION = 2


def picture_rows(width, height):
    """The picture: smooth gradients with a little texture, row by row."""
    for y in range(height):
        row = bytearray(width * 3)
        g = (y * 255) // max(1, height - 1)
        for x in range(0, width, 1):
            r = (x * 255) // max(1, width - 1)
            b = (x ^ y) & 0xFF
            row[3 * x] = r
            row[3 * x + 1] = g
            row[3 * x + 2] = b
        yield bytes(row)


def write_tiff(path, width, height):
    """A little-endian baseline TIFF: IFD0 after the picture's strips."""
    rows_per_strip = 64
    strips = (height + rows_per_strip - 1) // rows_per_strip
    row_bytes = width * 3
    header = 8
    offsets = []
    counts = []
    with open(path + ".part", "wb") as f:
        f.write(b"II*\x00" + struct.pack("<I", 0))
        position = header
        rows = picture_rows(width, height)
        for s in range(strips):
            n = min(rows_per_strip, height - s * rows_per_strip)
            data = b"".join(next(rows) for _ in range(n))
            offsets.append(position)
            counts.append(len(data))
            f.write(data)
            position += len(data)
        if position % 2:
            f.write(b"\x00")
            position += 1
        # Values that do not fit an entry's four bytes follow the directory.
        entries = []
        extra = bytearray()
        ifd_offset = position
        n_entries = 12
        extra_start = ifd_offset + 2 + n_entries * 12 + 4

        def add(tag, typ, count, values):
            fmt = {3: "H", 4: "I", 5: "II"}[typ]
            packed = b"".join(struct.pack("<" + fmt, *(v if isinstance(v, tuple) else (v,))) for v in values)
            if len(packed) <= 4:
                entries.append(struct.pack("<HHI", tag, typ, count) + packed.ljust(4, b"\x00"))
            else:
                entries.append(struct.pack("<HHII", tag, typ, count, extra_start + len(extra)))
                extra.extend(packed)
                if len(extra) % 2:
                    extra.append(0)

        add(256, 4, 1, [width])
        add(257, 4, 1, [height])
        add(258, 3, 3, [8, 8, 8])
        add(259, 3, 1, [1])
        add(262, 3, 1, [2])
        add(273, 4, strips, offsets)
        add(277, 3, 1, [3])
        add(278, 4, 1, [rows_per_strip])
        add(279, 4, strips, counts)
        add(282, 5, 1, [(300, 1)])
        add(283, 5, 1, [(300, 1)])
        # Page 1 of 1, as libtiff's tools and ImageMagick write it.
        add(297, 3, 2, [0, 1])
        assert len(entries) == n_entries
        f.write(struct.pack("<H", n_entries) + b"".join(entries) + struct.pack("<I", 0) + bytes(extra))
        f.seek(4)
        f.write(struct.pack("<I", ifd_offset))
    os.replace(path + ".part", path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--width", type=int, default=4000)
    parser.add_argument("--height", type=int, default=4000)
    parser.add_argument("--force", action="store_true")
    args = parser.parse_args()

    stamp_path = os.path.join(os.path.dirname(os.path.abspath(args.out)), ".bench-stamp")
    stamp = f"tiff {GENERATOR_VERSION} {args.width}x{args.height}\n"
    if not args.force and os.path.exists(args.out) and os.path.exists(stamp_path):
        with open(stamp_path) as f:
            if f.read() == stamp:
                return 0
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    write_tiff(args.out, args.width, args.height)
    subprocess.run(
        [
            "exiftool", "-q", "-overwrite_original",
            "-EXIF:Make=Bench", "-EXIF:Model=Uncompressed 48", "-EXIF:Software=make_tiff.py",
            "-EXIF:ImageDescription=A large uncompressed picture", "-EXIF:Copyright=Bench",
            "-EXIF:DateTimeOriginal=2024:05:06 07:08:09", "-EXIF:CreateDate=2024:05:06 07:08:09",
            "-EXIF:ExposureTime=1/125", "-EXIF:FNumber=8", "-EXIF:ISO=100", "-EXIF:FocalLength=35",
            "-EXIF:GPSLatitude=48.858", "-EXIF:GPSLatitudeRef=N", "-EXIF:GPSLongitude=2.294",
            "-EXIF:GPSLongitudeRef=E", "-IPTC:Keywords=bench", "-IPTC:Keywords=large",
            "-IPTC:ObjectName=Large picture", "-XMP-dc:Title=Large picture", args.out,
        ],
        check=True,
    )
    with open(stamp_path, "w") as f:
        f.write(stamp)
    print(f"{args.out}: {os.path.getsize(args.out):,} bytes", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
