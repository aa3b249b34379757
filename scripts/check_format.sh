#!/usr/bin/env bash
# Checks the house style (.clang-format) of the C++ sources: with no argument
# every tracked source, with a commit the sources changed since that commit.
# Prints the first place in each file that differs from its formatted form and
# exits 1 when there is one; `clang-format-14 -i <file>` formats it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
if [ $# -gt 0 ]; then
    mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$1" -- '*.cpp' '*.h')
else
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
fi
[ ${#files[@]} -eq 0 ] && exit 0
out="$(printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 16 clang-format-14 --dry-run --Werror 2>&1 || true)"
places="$(grep -o '^[^:]*:[0-9]*:[0-9]*: error: code should be clang-formatted' <<<"$out" | sort -u || true)"
if [ -z "$places" ]; then
    if grep -q 'error' <<<"$out"; then
        echo "$out" >&2
        exit 1
    fi
    exit 0
fi
sed 's/^/not formatted: /' <<<"$places"
echo "Format these files with: clang-format-14 -i <file>" >&2
exit 1
