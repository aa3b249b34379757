#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer) into build/fuzz and runs each for the given
# number of seconds (default 60), starting from its seeds: the files of
# fuzz/corpus/<target>/ and the fixtures of tests/data that
# fuzz/corpus/<target>.seeds names. New inputs gather in build/fuzz/corpus/<target>; a
# finding is written to build/fuzz/findings/<target>/ and makes the exit
# status non-zero. Prints, per target, the executions and the coverage.
#
#   fuzz/run.sh [seconds] [target...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/deps.sh"
zandrel_install "${ZANDREL_BUILD_PACKAGES[@]}" clang libclang-rt-14-dev

seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(image_read image_write xml_import text_import workbook command_line values layouts)
fi

build="$root/build/fuzz"
# The configure log lies beside the build folder: build/ may not exist yet.
mkdir -p "$build"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZANDREL_FUZZ=ON -DZANDREL_TESTS=OFF > "$build.configure.log" 2>&1 || {
    cat "$build.configure.log"
    exit 1
}
cmake --build "$build" --target "${targets[@]/#/fuzz_}" zandrel_xlsodbc

failed=0
summary=()
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    findings="$build/findings/$target"
    mkdir -p "$corpus" "$findings"
    seeds=()
    if [ -d "$root/fuzz/corpus/$target" ]; then
        seeds+=("$root/fuzz/corpus/$target")
    fi
    if [ -f "$root/fuzz/corpus/$target.seeds" ]; then
        # libFuzzer reads folders: the listed fixtures join the target's own corpus.
        while read -r seed; do
            case "$seed" in '' | '#'*) continue ;; esac
            cp -n "$root/tests/data/$seed" "$corpus/"
        done < "$root/fuzz/corpus/$target.seeds"
    fi
    log="$build/$target.log"
    echo "== $target: $seconds s"
    set +e
    ( cd "$build" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/bin/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
        -rss_limit_mb=2048 -close_fd_mask=3 -artifact_prefix="$findings/" "$corpus" "${seeds[@]}" \
        > "$log" 2>&1 )
    status=$?
    set -e
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
    cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1 || true)
    if [ $status -ne 0 ]; then
        failed=1
        summary+=("$target: FINDING (status $status), ${execs:-?} executions, ${cov:-no coverage line}; see $log and $findings")
        tail -40 "$log"
    else
        summary+=("$target: ${execs:-?} executions, ${cov:-no coverage line}, corpus $(ls "$corpus" | wc -l) files")
    fi
done
echo
printf '%s\n' "${summary[@]}"
exit $failed
