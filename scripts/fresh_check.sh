#!/usr/bin/env bash
# Runs the README's test command (scripts/test.sh) as on a fresh Debian 12
# machine: a minimal Debian 12 root (debootstrap --variant=minbase from the
# mirror this machine's apt uses, plus git), a clone of the current HEAD in
# it at /work/zandrel with the shared folder (../shared) beside it, and
# test.sh run there as root, after checking that a user without root and
# without sudo is told which packages to install. Run it as root; it installs
# debootstrap if it is missing.
#
# The root is unpacked anew for every run under $ZANDREL_FRESH_WORK
# (/var/tmp) and removed afterwards; proc, sys, dev, dev/pts, dev/shm and a
# tmpfs /tmp are mounted in it, and every mount is undone when the script
# ends, however it ends. The root as debootstrap and git left it is kept as
# $ZANDREL_FRESH_CACHE/debian12-minbase-git.tar.gz (by default
# ~/.cache/zandrel/), so that the next run need not debootstrap again;
# delete that file to make the root anew. Inside the root the build and the
# tests run ZANDREL_FRESH_JOBS at a time (by default half the cores).
#
# Only committed work is checked: the clone is of HEAD. The output also goes
# to build/fresh_check.log. The exit status is that of test.sh in the root,
# or non-zero when the root cannot be made.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/deps.sh"

if [ "$(id -u)" -ne 0 ]; then
    echo "fresh_check.sh makes a root with debootstrap and mounts in it: run it as root" >&2
    exit 1
fi
zandrel_install debootstrap || exit 1

cache="${ZANDREL_FRESH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zandrel}"
tarball="$cache/debian12-minbase-git.tar.gz"
jobs="${ZANDREL_FRESH_JOBS:-$(($(nproc) / 2 > 0 ? $(nproc) / 2 : 1))}"
commit="$(git -C "$root" rev-parse HEAD)"
mkdir -p "$root/build"
log="$root/build/fresh_check.log"
exec > >(tee "$log") 2>&1
started=$SECONDS

# ------------------------------------------------------------ what to check

# The shared folder beside the project; for a worktree, the one beside the
# main checkout.
shared="$root/../shared"
if [ ! -d "$shared" ]; then
    shared="$(git -C "$root" rev-parse --path-format=absolute --git-common-dir)/../../shared"
fi
if [ -d "$shared" ]; then
    shared="$(cd "$shared" && pwd)"
else
    echo "note: no shared folder beside the project; the root gets none"
    shared=""
fi
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
    echo "note: the working tree has changes that are not committed; they are not checked"
fi

# The bookworm sources of this machine's apt, as "URI SUITE COMPONENTS" lines,
# from one-line (.list) and deb822 (.sources) files.
apt_sources() {
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        awk '$1 == "deb" {
                 i = 2
                 if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                 line = $i; for (j = i + 1; j <= NF && $j !~ /^#/; j++) line = line " " $j
                 print line
             }' "$f"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk 'function flush(  u, s, n, m, uris, suites) {
                 if (types ~ /(^| )deb( |$)/ && tolower(enabled) != "no") {
                     n = split(uri, uris, " "); m = split(suite, suites, " ")
                     for (u = 1; u <= n; u++) for (s = 1; s <= m; s++) print uris[u], suites[s], comps
                 }
                 types = uri = suite = comps = ""; enabled = "yes"
             }
             BEGIN { enabled = "yes" }
             /^#/ { next }
             /^[ \t]*$/ { flush(); next }
             {
                 field = tolower($1); sub(/:$/, "", field); $1 = ""; sub(/^ +/, "")
                 if (field == "types") types = $0
                 else if (field == "uris") uri = $0
                 else if (field == "suites") suite = $0
                 else if (field == "components") comps = $0
                 else if (field == "enabled") enabled = $0
             }
             END { flush() }' "$f"
    done
}
sources="$(apt_sources | awk '$2 ~ /^bookworm(-updates|-security|\/updates)?$/' | sort -u)"
mirror="$(awk '$2 == "bookworm" { print $1; exit }' <<< "$sources")"
if [ -z "$mirror" ]; then
    echo "no bookworm source in /etc/apt/sources.list*: cannot tell which mirror to use" >&2
    exit 1
fi

# ------------------------------------------------------------ the root

mkdir -p "${ZANDREL_FRESH_WORK:-/var/tmp}"
work="$(mktemp -d "${ZANDREL_FRESH_WORK:-/var/tmp}/zandrel-fresh.XXXXXX")"
fresh="$work/root"
mounted=()

# Ends what still runs in the root, undoes the mounts (the last first) and
# removes the root; nothing is removed while anything is still mounted in it.
cleanup() {
    local status=$?
    trap - EXIT INT TERM HUP
    local p
    for p in /proc/[0-9]*; do
        if [ "$(readlink "$p/root" 2> /dev/null)" = "$fresh" ]; then
            kill -9 "${p#/proc/}" 2> /dev/null || true
        fi
    done
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2> /dev/null || umount -l "${mounted[i]}" \
            || echo "cannot unmount ${mounted[i]}" >&2
    done
    if awk -v w="$work/" 'index($5 "/", w) == 1 { found = 1 } END { exit !found }' /proc/self/mountinfo; then
        echo "something is still mounted under $work: left in place" >&2
    else
        rm -rf --one-file-system "$work"
    fi
    local elapsed=$((SECONDS - started))
    echo "fresh_check: $commit, exit status $status, wall time $((elapsed / 60)) min $((elapsed % 60)) s"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Mounts onto a folder of the root and keeps the mount to the root: private,
# so that nothing mounted below it reaches this machine's own folders.
mount_in() {
    local target="$1"
    shift
    mount "$@" "$target"
    mounted+=("$target")
    mount --make-private "$target"
}

in_root() {
    chroot "$fresh" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        DEBIAN_FRONTEND=noninteractive "$@"
}

mkdir -p "$fresh"
if [ -f "$tarball" ]; then
    echo "== the root from $tarball"
    tar -xzpf "$tarball" --numeric-owner -C "$fresh"
else
    echo "== debootstrap --variant=minbase bookworm from $mirror"
    debootstrap --variant=minbase bookworm "$fresh" "$mirror" > "$work/debootstrap.log" \
        || { tail -n 30 "$work/debootstrap.log"; exit 1; }
    awk '{ printf "deb %s %s", $1, $2; for (i = 3; i <= NF; i++) printf " %s", $i; print "" }' \
        <<< "$sources" > "$fresh/etc/apt/sources.list"
    cp -L /etc/resolv.conf "$fresh/etc/resolv.conf"
    echo "== git"
    in_root apt-get update -qq
    in_root apt-get install -y -qq --no-install-recommends git > /dev/null
    in_root apt-get clean
    rm -rf "$fresh"/var/lib/apt/lists/*
    mkdir -p "$cache"
    tar -czf "$tarball.part" --numeric-owner -C "$fresh" .
    mv "$tarball.part" "$tarball"
    echo "== kept the root as $tarball"
fi
rm -f "$fresh/etc/resolv.conf"
cp -L /etc/resolv.conf "$fresh/etc/resolv.conf"

# The root is a mount point of its own, as / is on a machine.
mount_in "$fresh" --bind "$fresh"
mount_in "$fresh/proc" -t proc proc
mount_in "$fresh/sys" -t sysfs sysfs
mount_in "$fresh/dev" --bind /dev
mount_in "$fresh/dev/pts" --bind /dev/pts
mount_in "$fresh/dev/shm" -t tmpfs -o mode=1777,nosuid,nodev tmpfs
mount_in "$fresh/tmp" -t tmpfs -o mode=1777,nosuid,nodev tmpfs

echo "== clone of $commit"
mkdir -p "$fresh/work"
git clone -q --no-checkout "$root" "$fresh/work/zandrel"
git -C "$fresh/work/zandrel" fetch -q "$root" HEAD
git -C "$fresh/work/zandrel" checkout -q --detach "$commit"
if [ -n "$shared" ]; then
    cp -a "$shared" "$fresh/work/shared"
fi

echo "== scripts/test.sh as a user without root and without sudo"
set +e
in_root setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all \
    /usr/bin/env HOME=/tmp bash /work/zandrel/scripts/test.sh > "$work/nosudo.log" 2>&1
nosudo=$?
set -e
cat "$work/nosudo.log"
if [ "$nosudo" -eq 0 ] || ! grep -q "apt-get install" "$work/nosudo.log"; then
    echo "fresh_check: without root and sudo, test.sh did not stop with the apt-get line to run" >&2
    exit 1
fi

echo "== scripts/test.sh as root, $jobs at a time"
in_root CMAKE_BUILD_PARALLEL_LEVEL="$jobs" CTEST_PARALLEL_LEVEL="$jobs" \
    bash -c 'cd /work/zandrel && scripts/test.sh'
