/*
 * Makes and reads TIFF files for tests. ReadTiffPages and WriteTiffPages go through libtiff.
 * Writing produces RGB pages with a fixed pixel pattern, with any XMP, IPTC or Photoshop block on
 * the first page; reading returns each directory's pixels as RGBA. MakeTiffTree lays out the bytes
 * itself, through DirectoryBytes and AppendTree, to build Exif, GPS and interop directories,
 * sub-IFDs, a LONG8 entry or a changed header mark. In that layout every strip and child directory
 * is appended before the entry that points to it. The remaining helpers describe page cases and
 * build IPTC records, Photoshop resources and a JPEG carrying them.
 */
#include "tests/support/TiffPages.h"
#include "tests/support/Files.h"

#include <tiffio.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

namespace testsupport {

namespace {

struct TiffCloser {
    // unique_ptr calls the deleter only for a non-null handle, so a failed TIFFOpen is never
    // closed.
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// libtiff's warnings (a tag it does not know) are no test output.
void Quiet()
{
    // A null handler turns libtiff's warnings off for the whole process, not only for this file.
    TIFFSetWarningHandler(nullptr);
}

// Gives the IPTC-NAA entry of the first directory of the little-endian TIFF
// at `path` the type LONG that Photoshop and ExifTool store it with (libtiff
// 4.5 writes UNDEFINED); false when there is none to change.
bool StoreIptcAsLongs(const std::string& path)
{
    std::string bytes = ReadFile(path);
    // Reads `size` bytes at `at` as a little-endian number. For example, 08 00 00 00 gives 8.
    // Bounds are the caller's to check.
    const auto number = [&bytes](std::size_t at, int size) {
        std::uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i) {
            v = (v << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
        }
        return v;
    };
    // Only a little-endian classic header is patched; any other file is left unchanged.
    if (bytes.size() < 8 || bytes.compare(0, 4, std::string("II*\0", 4)) != 0) {
        return false;
    }
    const std::size_t ifd = number(4, 4);
    // The two-byte entry count of the first directory must lie inside the file.
    if (ifd + 2 > bytes.size()) {
        return false;
    }
    const std::size_t entries = number(ifd, 2);
    // Stops at the first entry that would run past the end of the file, even when the count claims
    // more.
    for (std::size_t i = 0; i < entries && ifd + 2 + 12 * (i + 1) <= bytes.size(); ++i) {
        const std::size_t entry = ifd + 2 + 12 * i;
        // An UNDEFINED count is in bytes. WriteTiffPages padded the block to a multiple of 4, so a
        // 36-byte block becomes 9 longs.
        if (number(entry, 2) == TIFFTAG_RICHTIFFIPTC && number(entry + 2, 2) == TIFF_UNDEFINED) {
            const std::uint32_t longs = number(entry + 4, 4) / 4;
            // In little-endian order this is the low byte of the type field; its high byte is
            // already 0, because UNDEFINED fits in one byte.
            bytes[entry + 2] = static_cast<char>(TIFF_LONG);
            for (int b = 0; b < 4; ++b) {
                // The new count is written least significant byte first, matching the file's
                // order. Only the first matching entry is changed.
                bytes[entry + 4 + static_cast<std::size_t>(b)] = static_cast<char>(longs >> (8 * b));
            }
            return WriteFile(path, bytes);
        }
    }
    return false;
}

} // namespace

std::vector<TiffPage> ReadTiffPages(const std::string& path)
{
    Quiet();
    std::vector<TiffPage> pages;
    // The handle closes the file on every return.
    const TiffHandle tiff(TIFFOpen(path.c_str(), "r"));
    if (!tiff) {
        return pages;
    }
    do {
        TiffPage page;
        TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &page.width);
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &page.height);
        // A width or height of zero gives an empty buffer, so no read is tried and the page is
        // kept with its pixels unset.
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(page.width) * page.height);
        // ORIENTATION_TOPLEFT puts the first row at the top. A stopOnError of 0 lets libtiff go on
        // past read errors. The pixels are kept only when the read returns 1.
        if (!pixels.empty()
            && TIFFReadRGBAImageOriented(tiff.get(), page.width, page.height, pixels.data(), ORIENTATION_TOPLEFT, 0)
                   == 1) {
            page.pixels = std::move(pixels);
        }
        pages.push_back(std::move(page));
    } while (TIFFReadDirectory(tiff.get()) == 1);
    return pages;
}

bool WriteTiffPages(const std::string& path, const std::vector<TiffPageRecipe>& pages, const TiffBlocks& blocks)
{
    Quiet();
    TiffHandle tiff(TIFFOpen(path.c_str(), "w"));
    if (!tiff) {
        return false;
    }
    // Set when the IPTC block was counted in bytes, so the file is patched to LONG after it is
    // closed.
    bool iptcUndefined = false;
    for (std::size_t n = 0; n < pages.size(); ++n) {
        const TiffPageRecipe& page = pages[n];
        TIFF* t = tiff.get();
        if (page.subfileType) {
            TIFFSetField(t, TIFFTAG_SUBFILETYPE, *page.subfileType);
        }
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, page.height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        // 64 rows per strip. A page of 100 rows gets strips of 64 and 36 rows.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64);
        if (page.pageNumber) {
            // Pages are numbered from 0 out of pages.size(). For three pages that gives 0/3, 1/3
            // and 2/3.
            TIFFSetField(t, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(n),
                         static_cast<std::uint16_t>(pages.size()));
        }
        if (!page.artist.empty()) {
            TIFFSetField(t, TIFFTAG_ARTIST, page.artist.c_str());
        }
        // The XMP, IPTC and Photoshop blocks are written only to the first directory.
        if (n == 0 && !blocks.xmp.empty()) {
            TIFFSetField(t, TIFFTAG_XMLPACKET, static_cast<std::uint32_t>(blocks.xmp.size()), blocks.xmp.data());
        }
        if (n == 0 && !blocks.iptc.empty()) {
            // libtiff counts this tag in the units of its type (LONG or
            // UNDEFINED, by version).
            std::string padded = blocks.iptc;
            // Rounds up to a whole number of longs, padding with zeros. For example, 10 bytes
            // become 12.
            padded.resize((padded.size() + 3) / 4 * 4, '\0');
            const TIFFField* field = TIFFFieldWithTag(t, TIFFTAG_RICHTIFFIPTC);
            // Asks this libtiff which type it gives the tag. With LONG, a 12-byte block is counted
            // as 3; otherwise it is counted as 12.
            iptcUndefined = field == nullptr || TIFFFieldDataType(field) != TIFF_LONG;
            TIFFSetField(t, TIFFTAG_RICHTIFFIPTC, static_cast<std::uint32_t>(padded.size() / (iptcUndefined ? 1 : 4)),
                         padded.data());
        }
        if (n == 0 && !blocks.photoshop.empty()) {
            TIFFSetField(t, TIFFTAG_PHOTOSHOP, static_cast<std::uint32_t>(blocks.photoshop.size()),
                         blocks.photoshop.data());
        }
        // Three bytes per pixel, one each for red, green and blue.
        std::vector<std::uint8_t> row(static_cast<std::size_t>(page.width) * 3);
        for (std::uint32_t y = 0; y < page.height; ++y) {
            for (std::size_t x = 0; x < row.size(); ++x) {
                // The value depends on the byte's column, the row and the page's seed, kept under
                // 251. For x=1, y=2 and seed 1 it is 7+26+31=64.
                row[x] = static_cast<std::uint8_t>((x * 7 + y * 13 + page.seed * 31u) % 251u);
            }
            // Rows must go in order. A failure returns false and leaves a partial file behind.
            if (TIFFWriteScanline(t, row.data(), y, 0) != 1) {
                return false;
            }
        }
        // Ends this page's directory, so the next loop pass fills a new one.
        if (TIFFWriteDirectory(t) != 1) {
            return false;
        }
    }
    // Closing writes everything out, so StoreIptcAsLongs reads the finished file.
    tiff.reset();
    return !iptcUndefined || StoreIptcAsLongs(path);
}

namespace {

// A directory to lay out: its entries by tag, each with its value's bytes
// in the file's byte order.
class DirectoryBytes {
public:
    explicit DirectoryBytes(bool big) : m_big(big) {}

    // Writes the low `size` bytes of each value in the file's order. For example, 0x0102 with size
    // 2 gives 01 02 in big-endian order and 02 01 in little-endian order.
    std::string Numbers(const std::vector<std::uint32_t>& values, int size) const
    {
        std::string bytes;
        for (const std::uint32_t v : values) {
            for (int i = 0; i < size; ++i) {
                const int shift = m_big ? 8 * (size - 1 - i) : 8 * i;
                bytes.push_back(static_cast<char>((v >> shift) & 0xff));
            }
        }
        return bytes;
    }
    void Add(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::string value)
    {
        m_entries.push_back({tag, type, count, std::move(value)});
    }
    void Short(std::uint16_t tag, std::uint32_t v) { Add(tag, TIFF_SHORT, 1, Numbers({v}, 2)); }
    void Long(std::uint16_t tag, const std::vector<std::uint32_t>& v)
    {
        Add(tag, TIFF_LONG, static_cast<std::uint32_t>(v.size()), Numbers(v, 4));
    }
    void Rational(std::uint16_t tag, const std::vector<std::uint32_t>& parts)
    {
        // `parts` holds numerator and denominator pairs, so the count is half its length.
        Add(tag, TIFF_RATIONAL, static_cast<std::uint32_t>(parts.size() / 2), Numbers(parts, 4));
    }
    void Ascii(std::uint16_t tag, const std::string& text)
    {
        // An ASCII count includes the terminating NUL, so "N" is counted as 2.
        Add(tag, TIFF_ASCII, static_cast<std::uint32_t>(text.size() + 1), text + '\0');
    }

    // Appends the directory (its values after it) to `file` at an even
    // offset; where it begins, and in `nextField` where it keeps the next
    // directory's offset.
    std::uint32_t AppendTo(std::string& file, std::uint32_t* nextField = nullptr)
    {
        // Directories start at an even offset, so a padding byte is added after odd data.
        if (file.size() % 2 != 0) {
            file.push_back('\0');
        }
        // Entries are sorted by ascending tag, whatever order they were added in.
        std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        const auto at = static_cast<std::uint32_t>(file.size());
        // Values come after the 2-byte count, 12 bytes per entry and the 4-byte next offset. For
        // three entries at 100 that is 100+2+36+4=142.
        auto valuesAt = static_cast<std::uint32_t>(at + 2 + 12 * m_entries.size() + 4);
        std::string values;
        file += Numbers({static_cast<std::uint32_t>(m_entries.size())}, 2);
        for (const Entry& e : m_entries) {
            file += Numbers({e.tag, e.type}, 2) + Numbers({e.count}, 4);
            // A value of up to 4 bytes sits in the entry itself, padded with zeros; a longer one
            // is replaced by its offset.
            if (e.value.size() <= 4) {
                file += e.value + std::string(4 - e.value.size(), '\0');
            } else {
                file += Numbers({valuesAt + static_cast<std::uint32_t>(values.size())}, 4);
                // Each value that is stored apart is padded to an even length, so the next one
                // starts at an even offset.
                values += e.value + (e.value.size() % 2 != 0 ? std::string(1, '\0') : std::string());
            }
        }
        // The next-directory field is written as 0 here. MakeTiffTree overwrites it when another
        // page follows.
        if (nextField != nullptr) {
            *nextField = static_cast<std::uint32_t>(file.size());
        }
        file += Numbers({0}, 4) + values;
        return at;
    }

private:
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint32_t count;
        std::string value;
    };
    bool m_big;
    std::vector<Entry> m_entries;
};

// The grey picture's tags of a directory whose strips are at `strips`.
void PictureTags(DirectoryBytes& d, std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& strips)
{
    // Every strip holds the same number of rows. For example, height 8 in 2 strips gives 4 rows
    // each, and any remainder rows are dropped.
    const std::uint32_t rows = height / static_cast<std::uint32_t>(strips.size());
    d.Short(TIFFTAG_IMAGEWIDTH, width);
    d.Short(TIFFTAG_IMAGELENGTH, height);
    d.Short(TIFFTAG_BITSPERSAMPLE, 8);
    d.Short(TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    d.Short(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    d.Long(TIFFTAG_STRIPOFFSETS, strips);
    d.Short(TIFFTAG_SAMPLESPERPIXEL, 1);
    d.Short(TIFFTAG_ROWSPERSTRIP, rows);
    // One byte per grey pixel, so each strip holds rows * width bytes.
    d.Long(TIFFTAG_STRIPBYTECOUNTS, std::vector<std::uint32_t>(strips.size(), rows * width));
    d.Short(TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
}

// Appends a picture's strips of `count` bytes each, a pattern of `seed`.
std::vector<std::uint32_t> AppendStrips(std::string& file, int strips, std::uint32_t count, std::uint32_t seed)
{
    // The strips go at the current end of the file, ahead of the directory that lists their
    // offsets.
    std::vector<std::uint32_t> offsets;
    for (int s = 0; s < strips; ++s) {
        offsets.push_back(static_cast<std::uint32_t>(file.size()));
        for (std::uint32_t x = 0; x < count; ++x) {
            file.push_back(static_cast<char>((x * 7 + static_cast<std::uint32_t>(s) * 13 + seed * 31) % 251));
        }
    }
    return offsets;
}

// Lays out `recipe` and those below it at the end of `file`; where its
// directory begins, and in `nextField` where it keeps the next one's offset.
std::uint32_t AppendTree(std::string& file, bool bigEndian, const TiffDirectoryRecipe& recipe, std::uint32_t seed,
                         std::uint32_t* nextField)
{
    DirectoryBytes own(bigEndian);
    // A width of 0 gives a directory with no picture tags and no strips.
    if (recipe.width != 0) {
        // `strips` must not be 0 here, because the height is divided by it.
        const std::uint32_t rows = recipe.height / recipe.strips;
        PictureTags(own, recipe.width, recipe.height,
                    AppendStrips(file, static_cast<int>(recipe.strips), rows * recipe.width, seed));
        if (recipe.reduced) {
            own.Long(TIFFTAG_SUBFILETYPE, {FILETYPE_REDUCEDIMAGE});
        }
    }
    if (!recipe.artist.empty()) {
        own.Ascii(TIFFTAG_ARTIST, recipe.artist);
    }
    if (recipe.exposure != 0) {
        DirectoryBytes exif(bigEndian);
        exif.Rational(EXIFTAG_EXPOSURETIME, {1, recipe.exposure});
        exif.Ascii(EXIFTAG_DATETIMEORIGINAL, recipe.date);
        if (recipe.interop) {
            DirectoryBytes interop(bigEndian);
            interop.Ascii(1, "R98");
            // Each child directory is appended first: the interop directory, then Exif, and last
            // the directory that points to them. Its offset is therefore known when the pointing
            // entry is added.
            exif.Long(TIFFTAG_INTEROPERABILITYIFD, {interop.AppendTo(file)});
        }
        own.Long(TIFFTAG_EXIFIFD, {exif.AppendTo(file)});
    }
    if (recipe.latitude != 0) {
        DirectoryBytes gps(bigEndian);
        gps.Add(GPSTAG_VERSIONID, TIFF_BYTE, 4, std::string("\x02\x03\x00\x00", 4));
        gps.Ascii(GPSTAG_LATITUDEREF, "N");
        // Degrees, minutes and seconds as rationals over 1. For example, latitude 50 with minutes
        // 27 gives 50° 27' 0".
        gps.Rational(GPSTAG_LATITUDE, {recipe.latitude, 1, recipe.minutes, 1, 0, 1});
        gps.Ascii(GPSTAG_LONGITUDEREF, "E");
        gps.Rational(GPSTAG_LONGITUDE, {30, 1, 31, 1, 0, 1});
        gps.Ascii(GPSTAG_MAPDATUM, "WGS-84");
        own.Long(TIFFTAG_GPSIFD, {gps.AppendTo(file)});
    }
    std::vector<std::uint32_t> subs;
    for (std::size_t i = 0; i < recipe.subIfds.size(); ++i) {
        // Sub-IFDs get seeds 100, 200 and so on above their parent's seed, so their pixels differ
        // from it. They are not chained to each other, so no next field is needed.
        subs.push_back(
            AppendTree(file, bigEndian, recipe.subIfds[i], seed + 100 * static_cast<std::uint32_t>(i + 1), nullptr));
    }
    if (!subs.empty()) {
        own.Long(TIFFTAG_SUBIFD, subs);
    }
    if (recipe.long8 != 0) {
        // Type 16 is libtiff's LONG8. Its 8 bytes are split into two 32-bit halves, and those are
        // put in the file's byte order.
        const std::string high = own.Numbers({static_cast<std::uint32_t>(recipe.long8 >> 32)}, 4);
        const std::string low = own.Numbers({static_cast<std::uint32_t>(recipe.long8)}, 4);
        own.Add(0xc7aa, 16, 1, bigEndian ? high + low : low + high);
    }
    // The directory itself is appended last, after its strips and every directory below it.
    return own.AppendTo(file, nextField);
}

} // namespace

std::string MakeTiffTree(bool bigEndian, const std::vector<TiffDirectoryRecipe>& pages, std::uint16_t mark)
{
    // The first directory's offset is 0 until the first page has been laid out.
    std::string file = bigEndian ? std::string("MM\0*\0\0\0\0", 8) : std::string("II*\0\0\0\0\0", 8);
    const DirectoryBytes numbers(bigEndian);
    // A non-zero `mark` replaces the two header bytes after the byte-order mark, written in the
    // file's order.
    if (mark != 0) {
        file.replace(2, 2, numbers.Numbers({mark}, 2));
    }
    std::uint32_t nextAt = 4; // where the last directory keeps the next one's offset
    for (std::size_t n = 0; n < pages.size(); ++n) {
        std::uint32_t next = 0;
        const std::uint32_t at = AppendTree(file, bigEndian, pages[n], static_cast<std::uint32_t>(n), &next);
        // Writes this page's offset into the header, or into the previous page's next field. The
        // last page's field stays 0, which ends the chain.
        file.replace(nextAt, 4, numbers.Numbers({at}, 4));
        nextAt = next;
    }
    return file;
}

std::string MakeTiffWithPageDirectories(bool bigEndian, const std::vector<PageDirectoriesRecipe>& pages)
{
    std::vector<TiffDirectoryRecipe> tree;
    for (std::size_t n = 0; n < pages.size(); ++n) {
        const PageDirectoriesRecipe& page = pages[n];
        TiffDirectoryRecipe d;
        // Each page is 16 by 8 in two strips of 4 rows, so each strip is 64 bytes.
        d.width = 16;
        d.height = 8;
        d.strips = 2;
        d.artist = n == 0 ? "Old" : "";
        // Pages with Exif get exposure times 1/125, 1/126 and so on, one per page number.
        d.exposure = page.exif ? 125 + static_cast<std::uint32_t>(n) : 0;
        // The day digit is n+1, so the first page has day 01.
        d.date = "2024:05:0" + std::to_string(n + 1) + " 10:20:30";
        d.interop = page.interop;
        // A latitude of 50 causes a GPS directory to be written; 0 leaves it out.
        d.latitude = page.gps ? 50 : 0;
        d.minutes = 27;
        if (page.subIfd) {
            TiffDirectoryRecipe reduced;
            reduced.width = 8;
            reduced.height = 4;
            reduced.reduced = true;
            d.subIfds.push_back(reduced);
        }
        tree.push_back(std::move(d));
    }
    return MakeTiffTree(bigEndian, tree);
}

std::vector<PagesCase> PagesCases()
{
    // A case with a fixture name copies that file. A case with nullptr is written from its page
    // recipes by WriteTiffPages.
    return {
        {"tiffcp's two pages", "pages_tiffcp_two.tif", {}},
        {"ImageMagick's three pages, the later ones unmarked", "pages_magick_three.tif", {}},
        {"a reduced copy first, then the picture", "pages_reduced_first.tif", {}},
        {"two pages above 4 MiB",
         nullptr,
         {{1100, 1100, std::nullopt, true, "Ann Page One", 1}, {900, 900, std::nullopt, true, "Ann Page Two", 2}}},
        {"three unmarked pages above 4 MiB",
         nullptr,
         {{800, 800, std::nullopt, false, "Ivan", 3},
          {700, 700, std::nullopt, false, "", 4},
          {600, 600, std::nullopt, false, "", 5}}},
        {"a reduced copy first, then the picture, above 4 MiB",
         nullptr,
         {{240, 240, 1u, true, "", 6}, {1200, 1200, std::nullopt, true, "Ann Full", 7}}},
    };
}

bool MakePagesFile(const PagesCase& c, const std::string& path)
{
    if (c.fixture != nullptr) {
        std::error_code ec;
        // Overwrites any file already at `path`; a copy error gives false.
        std::filesystem::copy_file(ImageFixture(c.fixture), path, std::filesystem::copy_options::overwrite_existing,
                                   ec);
        return !ec;
    }
    return WriteTiffPages(path, c.pages);
}

std::string IptcRecord(int record, int dataset, const std::string& data)
{
    // A record is the 0x1c marker, the record and dataset numbers, a big-endian two-byte length
    // and then the data. For example, a 4-byte text under 2:90 starts 1c 02 5a 00 04.
    return std::string{'\x1c', static_cast<char>(record), static_cast<char>(dataset),
                       static_cast<char>(data.size() >> 8), static_cast<char>(data.size() & 0xff)}
           + data;
}

std::string IptcCityRecords(const std::string& city)
{
    // Three records in a row: one under 1:90, a two-byte value under 2:0, and the city under 2:90.
    return IptcRecord(1, 90, "\x1b%G") + IptcRecord(2, 0, std::string("\x00\x04", 2)) + IptcRecord(2, 90, city);
}

std::string JpegWithPhotoshopResources(const std::string& jpeg, const std::string& resources)
{
    // The 14 bytes include the NUL that ends "Photoshop 3.0".
    const std::string data = std::string("Photoshop 3.0", 14) + resources;
    // The APP13 length counts its own two bytes. For example, 20 bytes of data give a length of
    // 22.
    const std::size_t length = data.size() + 2;
    const std::string segment =
        std::string{'\xff', '\xed', static_cast<char>(length >> 8), static_cast<char>(length & 0xff)} + data;
    // After SOI, and after the JFIF segment where one follows it.
    std::size_t at = 2;
    // An APP0 segment's length at bytes 4 and 5 counts from byte 4. With a length of 16, the new
    // segment therefore goes in at byte 20; without APP0 it goes in right after the SOI marker.
    if (jpeg.size() > 6 && jpeg.compare(2, 2, "\xff\xe0") == 0) {
        at = 4 + (static_cast<std::size_t>(static_cast<unsigned char>(jpeg[4])) << 8)
             + static_cast<unsigned char>(jpeg[5]);
    }
    return jpeg.substr(0, at) + segment + jpeg.substr(at);
}

std::string PhotoshopResource(int id, const std::string& data)
{
    const std::size_t n = data.size();
    std::string r = "8BIM";
    // After the two-byte id come two zero bytes, a zero-length name padded to an even length.
    r += {static_cast<char>(id >> 8), static_cast<char>(id & 0xff), '\0', '\0'};
    r += {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
    // A 4-byte big-endian size comes before the data, and data of odd length gets one padding
    // byte.
    return r + data + (n % 2 != 0 ? std::string(1, '\0') : std::string());
}

} // namespace testsupport
