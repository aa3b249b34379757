#!/usr/bin/env bash
# Checks the house style of the C++ sources: with no argument every tracked
# source, with a commit the sources changed since that commit.
# - .clang-format: prints the first place in each file that differs from its
#   formatted form; `clang-format-14 -i <file>` formats it.
# - Braces around every if, for, while and else body (clang-tidy's
#   readability-braces-around-statements) in every source and header of the
#   tree: prints each place; `clang-tidy-14 -p build/sanitize
#   --checks='-*,readability-braces-around-statements' --fix <file>` adds them.
# Exits 1 when anything is found.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
if [ $# -gt 0 ]; then
    mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$1" -- '*.cpp' '*.h')
else
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
fi
[ ${#files[@]} -eq 0 ] && exit 0
status=0
out="$(printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 16 clang-format-14 --dry-run --Werror 2>&1 || true)"
places="$(grep -o '^[^:]*:[0-9]*:[0-9]*: error: code should be clang-formatted' <<<"$out" | sort -u || true)"
if [ -n "$places" ]; then
    sed 's/^/not formatted: /' <<<"$places"
    echo "Format these files with: clang-format-14 -i <file>" >&2
    status=1
elif grep -q 'error' <<<"$out"; then
    echo "$out" >&2
    status=1
fi

# Every .cpp file checked above, with the headers of the tree's own folders
# (not the build's) that they include.
folders="$(git ls-files -- '*.cpp' '*.h' | grep / | cut -d/ -f1 | sort -u | paste -sd'|')"
tree_headers="^$root/($folders)/"
mapfile -t sources < <(printf '%s\n' "${files[@]}" | grep '\.cpp$' | sort -u)
if [ ${#sources[@]} -gt 0 ]; then
    # A compilation database: the sanitizer build's, else one configured for this.
    db="$root/build/sanitize"
    if [ ! -f "$db/compile_commands.json" ]; then
        db="$root/build/tidy"
        cmake -S "$root" -B "$db" -G Ninja > /dev/null
    fi
    tidy="$(printf '%s\0' "${sources[@]}" | xargs -0 -P "$(nproc)" -n 8 clang-tidy-14 -p "$db" --quiet \
        --checks='-*,readability-braces-around-statements' --header-filter="$tree_headers" 2>/dev/null || true)"
    unbraced="$(grep -o '^[^:]*:[0-9]*:[0-9]*: warning: statement should be inside braces' <<<"$tidy" \
        | sed "s|^$root/||; s|: warning: statement should be inside braces||" | sort -u || true)"
    if [ -n "$unbraced" ]; then
        sed 's/^/not braced: /' <<<"$unbraced"
        echo "Brace them with: clang-tidy-14 -p $db --checks='-*,readability-braces-around-statements' --fix <file>" >&2
        status=1
    fi
fi
exit $status
