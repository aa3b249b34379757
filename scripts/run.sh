#!/usr/bin/env bash
# Builds zandrel in release mode and runs it with the given arguments.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/deps.sh"
zandrel_install "${ZANDREL_BUILD_PACKAGES[@]}" || exit 1
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANDREL_TESTS=OFF > /dev/null
cmake --build "$build" > /dev/null
exec "$build/bin/zandrel" "$@"
