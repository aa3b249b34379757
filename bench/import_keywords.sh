#!/usr/bin/env bash
# Time and peak memory of imports that give a repeatable Iptc dataset many
# values: an import file of N lines of "/Iptc/Application/Keywords" ("kN"),
# for N of 10,000, 100,000 and 1,000,000, by ImportCSV and ImportXML into one
# small JPEG, and 1,000,000 lines of ten Iptc tags in turn (Keywords and
# three other repeatable datasets, six that take one value). The time should
# grow with N and no faster: the write gives exiv2 the values and checks the
# rebuilt file value by value, each looked up, never searched for.
# Then ImportCSV of 100,000 keywords stopped by SIGINT at several moments
# (the read, the apply, the write and its check): the seconds from the
# signal to the end, the exit status and whether the image is as it was.
# Then ImportCSV of one file into a folder of 16 images with 1 and with 8
# workers: the file is read once and shared; each worker holds one image's
# values. The images written by both runs are compared byte for byte.
# Builds in release mode into build/release unless a build folder is given;
# prints Markdown tables.
#
#   bench/import_keywords.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/bench/timed_run.sh"
bench_release_build zandrel "$@"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home"
image="$root/tests/data/commands/keywords.jpg"

# make <form> <lines> <file> <kind>: the import file, text or XML as the
# exports write it. <kind>: "keywords" (every line a keyword), "ten" (ten
# Iptc tags in turn), "artist" (every line the Exif Artist).
make() {
    python3 - "$@" <<'EOF'
import sys
form, lines, path, kind = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
ten = ["Keywords", "ObjectName", "SuppCategory", "City", "Byline", "Headline",
       "LocationName", "Credit", "Source", "Copyright"]
paths = {
    "Keywords": "/Iptc/Application/Keywords", "ObjectName": "/Iptc/Application/ObjectName",
    "SuppCategory": "/Iptc/Application/SuppCategory", "City": "/Iptc/Application/City",
    "Byline": "/Iptc/Application/Byline", "Headline": "/Iptc/Application/Headline",
    "LocationName": "/Iptc/Application/LocationName", "Credit": "/Iptc/Application/Credit",
    "Source": "/Iptc/Application/Source", "Copyright": "/Iptc/Application/Copyright",
}
def row(i):
    if kind == "artist":
        return "/Exif/Image/Artist", "v%d" % i
    if kind == "keywords":
        return paths["Keywords"], "k%d" % i
    return paths[ten[i % 10]], "v%d" % i
if form == "txt":
    with open(path, "wb") as f:
        f.write(b"".join(b'"%s", "%s"\r\n' % tuple(x.encode() for x in row(i)) for i in range(lines)))
else:
    group = "ExifInfo" if kind == "artist" else "IptcInfo"
    rows = "".join("<Properties><tag>%s</tag><type>ascii</type><count>%d</count><value>%s</value></Properties>\r\n"
                   % (row(i)[0], len(row(i)[1]) + 1, row(i)[1]) for i in range(lines))
    text = ('<?xml version="1.0" encoding="UTF-16"?>\r\n<Export>\r\n<%s>\r\n' % group) + rows \
           + ("</%s>\r\n</Export>\r\n" % group)
    with open(path, "wb") as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le"))
EOF
}

echo "| operation | lines | import file (MB) | status | seconds | seconds per 100,000 lines | peak RSS (MB) |"
echo "|---|---|---|---|---|---|---|"
for run in "ImportCSV txt 10000 keywords" "ImportCSV txt 100000 keywords" "ImportCSV txt 1000000 keywords" \
           "ImportXML xml 10000 keywords" "ImportXML xml 100000 keywords" "ImportXML xml 1000000 keywords" \
           "ImportCSV txt 1000000 ten"; do
    read -r verb form lines kind <<< "$run"
    file="$scratch/import.$form"
    make "$form" "$lines" "$file" "$kind"
    cp "$image" "$scratch/one.jpg"
    HOME="$scratch/home" TMPDIR="$scratch" bench_timed_run "$scratch" "$build/bin/zandrel" "$scratch/one.jpg" "$verb" "$file"
    size=$(stat -c %s "$file")
    per=$(python3 -c "print('%.2f' % ($seconds * 100000 / $lines))")
    what=$([ "$kind" = ten ] && echo "ten Iptc tags in turn" || echo "Keywords")
    echo "| $verb of $what into one JPEG | $lines | $((size / 1000000)) | $status | $seconds | $per | $mb |"
    rm -f "$file"
done

echo
echo "| ImportCSV of 100,000 keywords, SIGINT after (s) | status | seconds from the signal to the end | image as it was |"
echo "|---|---|---|---|"
make txt 100000 "$scratch/import.txt" keywords
bench_signal_rows "$image" "$scratch/import.txt" 0.2 0.5 1.0 1.5 2.0 3.0

echo
echo "| ImportCSV into 16 images | lines | import file (MB) | workers | status | seconds | peak RSS (MB) |"
echo "|---|---|---|---|---|---|---|"
for kind in artist keywords; do
    lines=$([ "$kind" = artist ] && echo 1000000 || echo 100000)
    make txt "$lines" "$scratch/import.txt" "$kind"
    size=$(stat -c %s "$scratch/import.txt")
    for workers in 1 8; do
        rm -rf "$scratch/album$workers"
        mkdir "$scratch/album$workers"
        for i in $(seq 1 16); do
            cp "$image" "$scratch/album$workers/img$i.jpg"
        done
        HOME="$scratch/home" TMPDIR="$scratch" ZANDREL_WORKERS="$workers" bench_timed_run "$scratch" \
            "$build/bin/zandrel" "$scratch/album$workers" ImportCSV "$scratch/import.txt"
        what=$([ "$kind" = artist ] && echo "Artist" || echo "Keywords")
        echo "| $what lines | $lines | $((size / 1000000)) | $workers | $status | $seconds | $mb |"
    done
    same=yes
    for i in $(seq 1 16); do
        if ! cmp -s "$scratch/album1/img$i.jpg" "$scratch/album8/img$i.jpg"; then
            same=no
        fi
    done
    echo
    echo "(1 and 8 workers wrote the same bytes into every image: $same)"
    echo
done
