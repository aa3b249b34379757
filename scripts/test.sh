#!/usr/bin/env bash
# Checks the house style of the sources, builds everything with
# AddressSanitizer and UndefinedBehaviorSanitizer, warnings (-Wall -Wextra)
# as errors, and runs every test; the exit status is non-zero when a source is
# not formatted, a source draws a warning or any test fails. The
# tests run as many at a time as there are cores, or CTEST_PARALLEL_LEVEL, in
# a private home that ctest sets for the whole run; the last test fails when
# the real home changed (tests/support/PrivateHome.cmake).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/deps.sh"
zandrel_install "${ZANDREL_BUILD_PACKAGES[@]}" "${ZANDREL_TEST_PACKAGES[@]}" || exit 1
bash "$root/scripts/check_format.sh"
build="$root/build/sanitize"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZANDREL_SANITIZE=ON -DZANDREL_TEST_HOOKS=ON -DZANDREL_WERROR=ON
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" --timeout 600
