#!/usr/bin/env bash
# The window's folder fill next to the batch export of the same folder.
#
#   bench/window_fill.sh [--counts 2000,20000] [--runs R] [--display]
#
# For each count, a folder of that many JPEGs (copies of the two camera
# pictures of tests/data/images/jpeg, 92 and 185 KB; kept under build/bench
# for the next run) is
#   - filled into the main window's file list (bench/window/WindowFillBench.cpp,
#     offscreen unless --display: then the display of $DISPLAY), and
#   - exported with `zandrel <folder> ExportCSV`, once with ZANDREL_WORKERS=1
#     and once with all workers (the .txt files removed after each run).
# Each process runs with HOME, XDG_* and TMPDIR of its own. Prints a Markdown
# table of the medians over R runs (default 3) and the targets met or not.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

counts="2000,20000"
runs=3
display=0
while [ $# -gt 0 ]; do
    case "$1" in
        --counts) counts="$2"; shift 2 ;;
        --runs) runs="$2"; shift 2 ;;
        --display) display=1; shift ;;
        -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
        *) echo "bench/window_fill.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

source "$root/scripts/deps.sh"
zandrel_install "${ZANDREL_BUILD_PACKAGES[@]}" time

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANDREL_TESTS=OFF > /dev/null
cmake --build "$build" -j3 --target zandrel zandrel-window window_fill_bench > /dev/null

python3 "$root/bench/window_fill.py" --bin "$build/bin" --work "$root/build/bench" --counts "$counts" \
    --runs "$runs" --display "$display" --fixtures "$root/tests/data/images/jpeg"
