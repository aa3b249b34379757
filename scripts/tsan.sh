#!/usr/bin/env bash
# The batch's worker pool under ThreadSanitizer: builds the program with
# -fsanitize=thread into build/tsan (no tests, no window) and runs folder jobs
# with 8 workers on copies of the test images: the tag edit, ClearExif, the
# exports and a job that stops at a damaged file; then a command file whose
# lines on single images are prepared ahead (exports, imports of them, edits,
# a second name of one image), and one that stops at a damaged image's line;
# then a folder of images whose XMP holds namespaces of many kinds, edited
# and exported. Any data race ends the run
# with status 66. Not part of scripts/test.sh (a build of its own).
#
#   scripts/tsan.sh [copies]     (copies of each test image, default 8)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
copies="${1:-8}"
build="$root/build/tsan"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANDREL_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -DZANDREL_CHECK_XMP_GUARD" -DCMAKE_C_FLAGS="-fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" > /dev/null
nice cmake --build "$build" --target zandrel -j3 > /dev/null

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share" XDG_CONFIG_HOME="$scratch/home/.config"
export TMPDIR="$scratch" ZANDREL_WORKERS=8
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"
mkdir -p "$HOME"

fill() {
    rm -rf "$scratch/pics"
    mkdir -p "$scratch/pics"
    local i=0
    for image in "$root"/tests/data/images/jpeg/*.jpg "$root"/tests/data/commands/*.jpg; do
        for ((k = 0; k < copies; k++)); do
            cp "$image" "$scratch/pics/$(printf 'f%03d' $i).jpg"
            i=$((i + 1))
        done
    done
}

run() {
    echo "zandrel $*" | sed "s|$scratch/pics|<folder>|g"
    local status=0
    "$build/bin/zandrel" "$@" > "$scratch/out" 2> "$scratch/err" || status=$?
    if [ "$status" = 66 ] || grep -q "ThreadSanitizer" "$scratch/err"; then
        cat "$scratch/err" >&2
        echo "scripts/tsan.sh: a data race (above)" >&2
        exit 66
    fi
}

pics="$scratch/pics"
fill; run "$pics" Exif/Image/Artist "Jane Doe"
run "$pics" ExportXML
run "$pics" ExportCSV
run "$pics" ClearExif
fill; printf '\xff\xd8\xff\xe1 damaged' > "$pics/f005.jpg"; run "$pics" Exif/Image/Artist "Stopped"
# XMP of many namespaces, some unknown to exiv2, which registers them as it
# meets them. ThreadSanitizer does not see inside libexiv2: what it checks
# here is that our XmpGuard is taken around exiv2's XMP work from every
# thread; the debug check in the lock function (ZANDREL_CHECK_XMP_GUARD,
# below) ends the run if exiv2 reaches the XMP toolkit unguarded.
rm -rf "$pics"
mkdir -p "$pics"
i=0
for image in "$root"/tests/data/images/png/xmp_avm.png "$root"/tests/data/images/png/ztxt_rawexif_itxt_xmp.png \
    "$root"/tests/data/images/jpeg/nikon_d2h_photoshop_gps_xmp.jpg "$root"/tests/data/images/jpeg/exif_xmp_1x1.jpg \
    "$root"/tests/data/images/jpeg/iptc_icc_xmp_irb.jpg; do
    for ((k = 0; k < 4 * copies; k++)); do
        cp "$image" "$pics/$(printf 'x%03d' $i).${image##*.}"
        i=$((i + 1))
    done
done
run "$pics" Exif/Image/Artist "Many namespaces"
grep -q "Операция была успешно завершена" "$scratch/out" || { cat "$scratch/err" >&2; exit 1; }
run "$pics" ExportXML
# Lines on images that take every command (a failing line ends the file).
rm -rf "$pics"
mkdir -p "$pics"
for ((k = 0; k < 4 * copies; k++)); do
    cp "$root/tests/data/commands/keywords.jpg" "$pics/$(printf 'f%03d' $k).jpg"
done
ln "$pics/f000.jpg" "$pics/link.jpg"
for image in "$pics"/f*.jpg; do
    printf '%s ExportXML\n%s Exif/Image/Artist "Ahead"\n%s ImportXML %s.xml\n%s ExportCSV\n' \
        "$image" "$image" "$image" "$image" "$image"
done > "$scratch/commands.txt"
printf '%s Exif/Image/Artist "Link"\n' "$pics/link.jpg" >> "$scratch/commands.txt"
run "$scratch/commands.txt"
grep -q "Операция была успешно завершена" "$scratch/out" || { cat "$scratch/err" >&2; exit 1; }
# Edits committed in groups, a damaged image's line in the middle: the lines
# after it are prepared and dropped.
printf '\xff\xd8\xff\xe1 damaged' > "$scratch/damaged.jpg"
middle=$((2 * copies))
for image in "$pics"/f*.jpg; do
    if [ "$image" = "$pics/$(printf 'f%03d' $middle).jpg" ]; then
        printf '%s Exif/Image/Artist "Stop"\n' "$scratch/damaged.jpg"
    fi
    printf '%s Exif/Image/Artist "Grouped"\n' "$image"
done > "$scratch/commands.txt"
run "$scratch/commands.txt"
grep -q "line $((middle + 1)) of" "$scratch/err" || { cat "$scratch/err" >&2; exit 1; }
echo "scripts/tsan.sh: no data race"
