# Sourced by the benchmark scripts that time runs of the release program and
# their peak memory; `root` is the checkout.
source "$root/scripts/deps.sh"

# bench_release_build "<targets>" [build folder]: installs what the build
# needs and GNU time, then builds the targets (separated by blanks) into the
# build folder given, or configures and builds build/release when none is
# given. Sets `build`.
bench_release_build() {
    local targets
    read -r -a targets <<< "$1"
    shift
    zandrel_install "${ZANDREL_BUILD_PACKAGES[@]}" time
    build="${1:-$root/build/release}"
    if [ $# -eq 0 ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANDREL_TESTS=OFF > /dev/null
    fi
    cmake --build "$build" --target "${targets[@]}" > /dev/null
}

# bench_timed_run <folder> <command>...: runs the command, its standard output
# and error into <folder>/out, and sets `status` (its exit status), `seconds`
# (wall time) and `mb` (peak RSS in MB). Variables set before the call reach
# the command.
bench_timed_run() {
    local folder="$1"
    shift
    set +e
    /usr/bin/time -f '%e %M' -o "$folder/time" "$@" > "$folder/out" 2>&1
    status=$?
    set -e
    local kb
    read -r seconds kb < <(tail -n 1 "$folder/time")
    mb=$((kb / 1024))
}

# bench_signal_rows <image> <import file> <delays>...: for each delay, an
# ImportCSV of the import file into a copy of the image in `scratch`, stopped
# by SIGINT after that many seconds; prints one Markdown row a delay: the
# delay, the exit status, the seconds from the signal to the end and whether
# the image is as it was.
bench_signal_rows() {
    local image="$1" import="$2"
    shift 2
    local delay pid start end same
    for delay in "$@"; do
        cp "$image" "$scratch/one.jpg"
        HOME="$scratch/home" TMPDIR="$scratch" "$build/bin/zandrel" "$scratch/one.jpg" ImportCSV "$import" \
            > "$scratch/out" 2>&1 &
        pid=$!
        sleep "$delay"
        start=$(date +%s.%N)
        kill -INT "$pid" 2> /dev/null || true
        set +e
        wait "$pid"
        status=$?
        set -e
        end=$(date +%s.%N)
        same=no
        if cmp -s "$image" "$scratch/one.jpg"; then
            same=yes
        fi
        echo "| $delay | $status | $(python3 -c "print('%.2f' % ($end - $start))") | $same |"
    done
}
