#!/usr/bin/env bash
# Time and peak memory of large imports into one small JPEG: an import file
# of N lines that all set one tag ("/Exif/Image/Artist", "vN"), for N of
# 10,000, 100,000 and 1,000,000, by ImportCSV and ImportXML, and by
# ImportExcel up to the 65,535 data rows a workbook of the Excel 97-2003
# format holds. The time should grow with N and no faster. Then the same
# ImportCSV of 1,000,000 lines stopped by SIGINT at several moments: the
# seconds from the signal to the end of the program, its exit status and
# whether the image is byte for byte as it was.
# Builds in release mode into build/release unless a build folder is given;
# prints Markdown tables.
#
#   bench/import_lines.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/bench/timed_run.sh"
bench_release_build "zandrel zandrel_xlsodbc" "$@"
# The workbooks are made by LibreOffice from a CSV.
zandrel_install libreoffice-calc-nogui

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home"
image="$root/tests/data/commands/keywords.jpg"

# make <form> <lines> <file>: the import file (text, XML as the exports write
# it, or the CSV that LibreOffice turns into the workbook).
make() {
    python3 - "$@" <<'EOF'
import sys
form, lines, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
if form == "txt":
    with open(path, "wb") as f:
        f.write(b"".join(b'"/Exif/Image/Artist", "v%d"\r\n' % i for i in range(lines)))
elif form == "xml":
    rows = "".join("<Properties><tag>/Exif/Image/Artist</tag><type>ascii</type><count>%d</count>"
                   "<value>v%d</value></Properties>\r\n" % (len(str(i)) + 2, i) for i in range(lines))
    text = '<?xml version="1.0" encoding="UTF-16"?>\r\n<Export>\r\n<ExifInfo>\r\n' + rows \
           + "</ExifInfo>\r\n</Export>\r\n"
    with open(path, "wb") as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le"))
else:
    with open(path, "w") as f:
        f.write("Tag,ValueOfTag\n" + "".join("/Exif/Image/Artist,v%d\n" % i for i in range(lines)))
EOF
}

echo "| operation | lines | import file (MB) | status | seconds | seconds per 100,000 lines | peak RSS (MB) |"
echo "|---|---|---|---|---|---|---|"
for run in "ImportCSV txt 10000" "ImportCSV txt 100000" "ImportCSV txt 1000000" \
           "ImportXML xml 10000" "ImportXML xml 100000" "ImportXML xml 1000000" \
           "ImportExcel xls 10000" "ImportExcel xls 65535"; do
    read -r verb form lines <<< "$run"
    file="$scratch/import.$form"
    if [ "$form" = xls ]; then
        make csv "$lines" "$scratch/Zandrel.csv"
        HOME="$scratch/home" soffice --headless --convert-to xls --outdir "$scratch" "$scratch/Zandrel.csv" > /dev/null 2>&1
        mv "$scratch/Zandrel.xls" "$file"
    else
        make "$form" "$lines" "$file"
    fi
    cp "$image" "$scratch/one.jpg"
    HOME="$scratch/home" TMPDIR="$scratch" bench_timed_run "$scratch" "$build/bin/zandrel" "$scratch/one.jpg" "$verb" "$file"
    size=$(stat -c %s "$file")
    per=$(python3 -c "print('%.2f' % ($seconds * 100000 / $lines))")
    echo "| $verb into one JPEG | $lines | $((size / 1000000)) | $status | $seconds | $per | $mb |"
    rm -f "$file"
done

echo
echo "| ImportCSV of 1,000,000 lines, SIGINT after (s) | status | seconds from the signal to the end | image as it was |"
echo "|---|---|---|---|"
make txt 1000000 "$scratch/import.txt"
bench_signal_rows "$image" "$scratch/import.txt" 0.5 1.5 2.5 3.5
