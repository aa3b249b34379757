#!/usr/bin/env bash
# Builds zandrel in release mode and runs it with the given arguments. The
# build's progress goes to standard error, so that standard output is the
# program's alone; the program is build/release/bin/zandrel.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/deps.sh"
zandrel_install "${ZANDREL_BUILD_PACKAGES[@]}" || exit 1
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANDREL_TESTS=OFF >&2
echo "Building zandrel (the first build takes a few minutes)" >&2
cmake --build "$build" >&2
exec "$build/bin/zandrel" "$@"
