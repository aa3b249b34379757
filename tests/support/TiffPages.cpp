#include "tests/support/TiffPages.h"
#include "tests/support/Files.h"

#include <tiffio.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace testsupport {

namespace {

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// libtiff's warnings (a tag it does not know) are no test output.
void Quiet()
{
    TIFFSetWarningHandler(nullptr);
}

// Gives the IPTC-NAA entry of the first directory of the little-endian TIFF
// at `path` the type LONG that Photoshop and ExifTool store it with (libtiff
// 4.5 writes UNDEFINED); false when there is none to change.
bool StoreIptcAsLongs(const std::string& path)
{
    std::string bytes = ReadFile(path);
    const auto number = [&bytes](std::size_t at, int size) {
        std::uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i) {
            v = (v << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
        }
        return v;
    };
    if (bytes.size() < 8 || bytes.compare(0, 4, std::string("II*\0", 4)) != 0) {
        return false;
    }
    const std::size_t ifd = number(4, 4);
    if (ifd + 2 > bytes.size()) {
        return false;
    }
    const std::size_t entries = number(ifd, 2);
    for (std::size_t i = 0; i < entries && ifd + 2 + 12 * (i + 1) <= bytes.size(); ++i) {
        const std::size_t entry = ifd + 2 + 12 * i;
        if (number(entry, 2) == TIFFTAG_RICHTIFFIPTC && number(entry + 2, 2) == TIFF_UNDEFINED) {
            const std::uint32_t longs = number(entry + 4, 4) / 4;
            bytes[entry + 2] = static_cast<char>(TIFF_LONG);
            for (int b = 0; b < 4; ++b) {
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
    const TiffHandle tiff(TIFFOpen(path.c_str(), "r"));
    if (!tiff) {
        return pages;
    }
    do {
        TiffPage page;
        TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &page.width);
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &page.height);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(page.width) * page.height);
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
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64);
        if (page.pageNumber) {
            TIFFSetField(t, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(n),
                         static_cast<std::uint16_t>(pages.size()));
        }
        if (!page.artist.empty()) {
            TIFFSetField(t, TIFFTAG_ARTIST, page.artist.c_str());
        }
        if (n == 0 && !blocks.xmp.empty()) {
            TIFFSetField(t, TIFFTAG_XMLPACKET, static_cast<std::uint32_t>(blocks.xmp.size()), blocks.xmp.data());
        }
        if (n == 0 && !blocks.iptc.empty()) {
            // libtiff counts this tag in the units of its type (LONG or
            // UNDEFINED, by version).
            std::string padded = blocks.iptc;
            padded.resize((padded.size() + 3) / 4 * 4, '\0');
            const TIFFField* field = TIFFFieldWithTag(t, TIFFTAG_RICHTIFFIPTC);
            iptcUndefined = field == nullptr || TIFFFieldDataType(field) != TIFF_LONG;
            TIFFSetField(t, TIFFTAG_RICHTIFFIPTC, static_cast<std::uint32_t>(padded.size() / (iptcUndefined ? 1 : 4)),
                         padded.data());
        }
        if (n == 0 && !blocks.photoshop.empty()) {
            TIFFSetField(t, TIFFTAG_PHOTOSHOP, static_cast<std::uint32_t>(blocks.photoshop.size()),
                         blocks.photoshop.data());
        }
        std::vector<std::uint8_t> row(static_cast<std::size_t>(page.width) * 3);
        for (std::uint32_t y = 0; y < page.height; ++y) {
            for (std::size_t x = 0; x < row.size(); ++x) {
                row[x] = static_cast<std::uint8_t>((x * 7 + y * 13 + page.seed * 31u) % 251u);
            }
            if (TIFFWriteScanline(t, row.data(), y, 0) != 1) {
                return false;
            }
        }
        if (TIFFWriteDirectory(t) != 1) {
            return false;
        }
    }
    tiff.reset();
    return !iptcUndefined || StoreIptcAsLongs(path);
}

std::vector<PagesCase> PagesCases()
{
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
        std::filesystem::copy_file(ImageFixture(c.fixture), path, std::filesystem::copy_options::overwrite_existing,
                                   ec);
        return !ec;
    }
    return WriteTiffPages(path, c.pages);
}

std::string IptcCityRecords(const std::string& city)
{
    const auto record = [](int set, int dataset, const std::string& data) {
        return std::string{'\x1c', static_cast<char>(set), static_cast<char>(dataset),
                           static_cast<char>(data.size() >> 8), static_cast<char>(data.size() & 0xff)}
               + data;
    };
    return record(1, 90, "\x1b%G") + record(2, 0, std::string("\x00\x04", 2)) + record(2, 90, city);
}

std::string PhotoshopResource(int id, const std::string& data)
{
    const std::size_t n = data.size();
    std::string r = "8BIM";
    r += {static_cast<char>(id >> 8), static_cast<char>(id & 0xff), '\0', '\0'};
    r += {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
    return r + data + (n % 2 != 0 ? std::string(1, '\0') : std::string());
}

} // namespace testsupport
