#!/usr/bin/env bash
# Time and peak memory of ImportCSV of one 50 MB value into a folder of 8
# images, with 1 and with 8 workers: the import file is read and checked once
# per job, and a value longer than any tag takes is refused with its line
# before it is held, so the memory stays flat with the number of workers.
# Builds in release mode into build/release unless a build folder is given;
# prints one Markdown row per run: workers, exit status, wall seconds, peak
# RSS, the program's message.
#
#   bench/import_bound.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/deps.sh"
zandrel_install "${ZANDREL_BUILD_PACKAGES[@]}" time
build="${1:-$root/build/release}"
if [ $# -eq 0 ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANDREL_TESTS=OFF > /dev/null
fi
cmake --build "$build" --target zandrel > /dev/null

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
    set +e
    HOME="$scratch/home" TMPDIR="$scratch" ZANDREL_WORKERS="$workers" /usr/bin/time -f '%e %M' -o "$scratch/time" \
        "$build/bin/zandrel" "$scratch/album" ImportCSV "$scratch/import.txt" > "$scratch/out" 2>&1
    status=$?
    set -e
    read -r seconds kb < <(tail -n 1 "$scratch/time")
    message=$(tr '\n' ' ' < "$scratch/out" | sed "s|$scratch/||g; s/  */ /g; s/^ //; s/ $//")
    echo "| ImportCSV of a 50 MB value into 8 images | $workers | $status | $seconds | $((kb / 1024)) | ${message//|/\\|} |"
done
