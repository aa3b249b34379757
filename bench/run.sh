#!/usr/bin/env bash
# Builds zandrel in release mode, makes the benchmark's image folders and
# prints the figures: files per second, the ratio to ExifTool, the exiv2 tool
# and the libexiv2 floor, and peak resident memory, per operation.
#
#   bench/run.sh [--count N] [--runs R] [--large N] [--quick] [--ops A,B] [--json FILE] ...
#
#   --count N        small files in the folder (default 1000; 10000 for the big run)
#   --runs R         runs per tool and operation; medians are shown (default 3)
#   --large N        24-megapixel files for the memory run (default 20; 0 skips it)
#   --large-runs R   runs per tool over the large files (default 1)
#   --quick          a first try: 50 files, 1 run, 2 large files, 1 TIFF run, no settling
#   --ops            only these operations: ExportXML,ExportCSV,Artist edit,ClearExif,
#                    ImportXML,Single-file edit,Single-file edit in one process,
#                    ImportCSV bound (ImportCSV of a 50 MB value into 8 images with 1
#                    and 8 workers, peak memory beside it: bench/import_bound.sh)
#   --json FILE      also write the raw figures (every run) to FILE
#   --without W,...  leave out the rows whose tool names one of these words (e.g. exiftool)
#   --budget S       no further runs of a tool once its runs took S seconds (default 60);
#                    a run of the single-file edits stops after S / R seconds
#   --single-files N files of the single-file edits (default 100)
#   --before D       also run the zandrel in folder D (an earlier build) as a row
#   --xmp-mixed      small files whose XMP holds properties of several namespaces, some
#                    unknown to exiv2 (make_images.py --xmp mixed; a folder of their own)
#   --no-one-worker  leave out the rows of zandrel with one worker (ZANDREL_WORKERS=1)
#   --settle S       seconds between removing copies and the next timed run (default 60)
#   --reserve G      GiB the scratch copies must leave free on the disk (default 15)
#   --tiff-runs R    interleaved runs over one 48 MB uncompressed TIFF (make_tiff.py): an Artist
#                    edit, an ExportXML and a ClearExif that zandrel refuses, against ExifTool
#                    and the floor (large_tiff.py; default 5, 0 leaves the table out)
#   --tiff-only      the TIFF table alone
#
# Everything lands under build/: build/release (the programs), build/bench
# (the image folders, kept between runs, and the scratch copies).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

count=1000
runs=3
large=20
ops=""
json=""
budget=""
before=""
xmp=title
tiff_runs=5
tiff_only=0
extra=()
while [ $# -gt 0 ]; do
    case "$1" in
        --count) count="$2"; shift 2 ;;
        --runs) runs="$2"; shift 2 ;;
        --large) large="$2"; shift 2 ;;
        --quick) count=50; runs=1; large=2; tiff_runs=1; extra+=(--settle 0); shift ;;
        --ops) ops="$2"; shift 2 ;;
        --json) json="$2"; shift 2 ;;
        --budget) budget="$2"; shift 2 ;;
        --before) before="$2"; shift 2 ;;
        --xmp-mixed) xmp=mixed; shift ;;
        --tiff-runs) tiff_runs="$2"; shift 2 ;;
        --tiff-only) tiff_only=1; shift ;;
        --large-runs|--single-files|--settle|--reserve|--without) extra+=("$1" "$2"); shift 2 ;;
        --no-one-worker) extra+=("$1"); shift ;;
        -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
        *) echo "bench/run.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

source "$root/scripts/deps.sh"
# The build, and the two tools measured against.
zandrel_install "${ZANDREL_BUILD_PACKAGES[@]}" exiv2 libimage-exiftool-perl time strace linux-perf

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANDREL_TESTS=OFF > /dev/null
cmake --build "$build" -j3 > /dev/null

# The large TIFF (made once, kept; never committed).
tiff="$root/build/bench/large-tiff/picture.tif"
if [ "$tiff_runs" -gt 0 ]; then
    python3 "$root/bench/make_tiff.py" --out "$tiff" >&2
fi
tiff_args=(--tiff "$tiff" --bin "$build/bin" --work "$root/build/bench/work" --runs "$tiff_runs")
if [ -n "$before" ]; then
    tiff_args+=(--before "$before")
fi
if [ "$tiff_only" = 1 ]; then
    exec python3 "$root/bench/large_tiff.py" "${tiff_args[@]}"
fi

# The bounded import: its own small table, first.
if [ -z "$ops" ] || [[ ",$ops," == *",ImportCSV bound,"* ]]; then
    "$root/bench/import_bound.sh" "$build"
    echo
    ops_left=$(echo ",$ops," | sed 's/,ImportCSV bound,/,/; s/^,//; s/,$//')
    if [ -n "$ops" ] && [ -z "$ops_left" ]; then
        exit 0
    fi
    ops="$ops_left"
fi

images="$root/build/bench/images-$count"
if [ "$xmp" = mixed ]; then
    images="$root/build/bench/images-xmp-$count"
fi
large_dir="$root/build/bench/large-$large"
python3 "$root/bench/make_images.py" --count "$count" --out "$images" --xmp "$xmp" --large "$large" \
    --large-out "$large_dir" --make-jpeg "$build/bin/bench_make_jpeg" >&2

args=(--images "$images" --runs "$runs" --bin "$build/bin" --work "$root/build/bench/work")
if [ "$large" -gt 0 ]; then
    args+=(--large "$large_dir")
fi
if [ -n "$ops" ]; then
    args+=(--ops "$ops")
fi
if [ -n "$budget" ]; then
    args+=(--budget "$budget")
fi
if [ -n "$before" ]; then
    args+=(--before "$before")
fi
if [ -n "$json" ]; then
    args+=(--json "$json")
fi
python3 "$root/bench/bench.py" "${args[@]}" "${extra[@]}"
if [ "$tiff_runs" -gt 0 ]; then
    echo
    python3 "$root/bench/large_tiff.py" "${tiff_args[@]}"
fi
