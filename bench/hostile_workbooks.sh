#!/usr/bin/env bash
# Time and peak memory of the batch workbook import on hostile workbooks (a
# FAT chain looping on one sector, a DIFAT naming one sector many times, far
# cells in eight sheets, a directory chain past the file's end, ...): each
# must fail at once with little memory. Builds in release mode into
# build/release unless a build folder is given; prints one Markdown row per
# workbook: exit status, wall seconds, peak RSS, the program's message.
#
#   bench/hostile_workbooks.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/bench/timed_run.sh"
bench_release_build "zandrel zandrel_xlsodbc make_hostile_workbooks" "$@"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/books"
"$build/bin/make_hostile_workbooks" "$scratch/books" > "$scratch/books.txt"
echo "| workbook | bytes | status | seconds | peak RSS (MB) | message |"
echo "|---|---|---|---|---|---|"
while IFS=$'\t' read -r path size name; do
    cp "$root/tests/data/commands/keywords.jpg" "$scratch/img.jpg"
    HOME="$scratch/home" TMPDIR="$scratch" bench_timed_run "$scratch" \
        "$build/bin/zandrel" "$scratch/img.jpg" ImportExcel "$path"
    message=$(tr '\n' ' ' < "$scratch/out" | sed 's/  */ /g; s/^ //; s/ $//')
    echo "| $name | $size | $status | $seconds | $mb | ${message//|/\\|} |"
done < "$scratch/books.txt"
