#!/usr/bin/env bash
# Time and peak memory of ImportCSV of one 50 MB value into a folder of 8
# images, with 1 and with 8 workers: the import file is read and checked once
# per job, and a value longer than any tag takes is refused with its line
# before it is held, so the memory stays flat with the number of workers.
# Then ImportCSV, ImportXML and ImportExcel of a 300 MB file into one image,
# beside ImportCSV of a small one: a file over the 256 MiB bound is refused
# by its size, before it is read. Last, ImportXML of documents whose
# elements nest 20,000, 50,000 and 2,000,000 levels deep: refused at once
# with the line of the first element past 64 levels, before it is parsed.
# Builds in release mode into build/release unless a build folder is given;
# prints one Markdown row per run: workers, exit status, wall seconds, peak
# RSS, the program's message.
#
#   bench/import_bound.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/bench/timed_run.sh"
bench_release_build zandrel "$@"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home"
# One line of a 50 MB value, then a line that would be set.
python3 - "$scratch/import.txt" <<'EOF'
import sys
with open(sys.argv[1], 'wb') as f:
    f.write(b'"/Exif/Image/ImageDescription", "' + b'x' * (50 << 20) + b'"\r\n')
    f.write(b'"/Exif/Image/Artist", "Bench"\r\n')
EOF
echo "| operation | workers | status | seconds | peak RSS (MB) | message |"
echo "|---|---|---|---|---|---|"
for workers in 1 8; do
    rm -rf "$scratch/album"
    mkdir "$scratch/album"
    for i in 1 2 3 4 5 6 7 8; do
        cp "$root/tests/data/commands/keywords.jpg" "$scratch/album/img$i.jpg"
    done
    HOME="$scratch/home" TMPDIR="$scratch" ZANDREL_WORKERS="$workers" bench_timed_run "$scratch" \
        "$build/bin/zandrel" "$scratch/album" ImportCSV "$scratch/import.txt"
    message=$(tr '\n' ' ' < "$scratch/out" | sed "s|$scratch/||g; s/  */ /g; s/^ //; s/ $//")
    echo "| ImportCSV of a 50 MB value into 8 images | $workers | $status | $seconds | $mb | ${message//|/\\|} |"
done

echo
echo "| operation | status | seconds | peak RSS (MB) | message |"
echo "|---|---|---|---|---|"
head -c $((300 * 1000 * 1000)) /dev/zero | tr '\0' 'x' > "$scratch/huge"
for ext in txt xml xls; do
    ln -sf "$scratch/huge" "$scratch/huge.$ext"
done
printf '"/Exif/Image/Artist", "Bench"\r\n' > "$scratch/small.txt"
cp "$root/tests/data/commands/keywords.jpg" "$scratch/one.jpg"
for run in "ImportCSV small.txt" "ImportCSV huge.txt" "ImportXML huge.xml" "ImportExcel huge.xls"; do
    read -r verb file <<< "$run"
    HOME="$scratch/home" TMPDIR="$scratch" bench_timed_run "$scratch" \
        "$build/bin/zandrel" "$scratch/one.jpg" "$verb" "$scratch/$file"
    message=$(tr '\n' ' ' < "$scratch/out" | sed "s|$scratch/||g; s/  */ /g; s/^ //; s/ $//")
    size=$(stat -L -c %s "$scratch/$file")
    echo "| $verb of $file (${size} bytes) into 1 image | $status | $seconds | $mb | ${message//|/\\|} |"
done

echo
echo "| operation | status | seconds | peak RSS (MB) | message |"
echo "|---|---|---|---|---|"
for levels in 20000 50000 2000000; do
    python3 - "$scratch/nested$levels.xml" "$levels" <<'EOF'
import sys
text = '<?xml version="1.0" encoding="UTF-16" ?>\r\n<Export>\r\n<ExifInfo>\r\n' + '<a>' * int(sys.argv[2]) + '\r\n'
open(sys.argv[1], 'wb').write(b'\xff\xfe' + text.encode('utf-16-le'))
EOF
    HOME="$scratch/home" TMPDIR="$scratch" bench_timed_run "$scratch" \
        "$build/bin/zandrel" "$scratch/one.jpg" ImportXML "$scratch/nested$levels.xml"
    message=$(tr '\n' ' ' < "$scratch/out" | sed "s|$scratch/||g; s/  */ /g; s/^ //; s/ $//")
    echo "| ImportXML of $levels nested elements into 1 image | $status | $seconds | $mb | ${message//|/\\|} |"
done
