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

bool WriteTiffPages(const std::string& path, const std::vector<TiffPageRecipe>& pages)
{
    Quiet();
    const TiffHandle tiff(TIFFOpen(path.c_str(), "w"));
    if (!tiff) {
        return false;
    }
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
    return true;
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

} // namespace testsupport
