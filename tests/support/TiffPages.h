// The pages of a TIFF as libtiff reads them (every directory of its chain,
// decoded), and TIFFs of several pages written with libtiff: the independent
// reader and the maker of the files whose pages a rewrite must keep.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct TiffPage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The decoded pixels, RGBA, the top row first; empty when libtiff
    // cannot decode the page.
    std::vector<std::uint32_t> pixels;

    bool operator==(const TiffPage& other) const = default;
};

// Every page of the chain of directories, in order; empty when libtiff
// cannot open the file.
std::vector<TiffPage> ReadTiffPages(const std::string& path);

// One page to write.
struct TiffPageRecipe {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // NewSubfileType, where given (1: a reduced copy of another page).
    std::optional<std::uint32_t> subfileType;
    // PageNumber (its number, of how many pages), where set.
    bool pageNumber = false;
    // Artist, where not empty.
    std::string artist;
    // The pixels are a pattern of this seed.
    std::uint8_t seed = 0;
};

// The blocks a directory holds, where not empty: an XMP packet (XMLPacket),
// Iptc records (IPTC-NAA, padded to whole LONGs and of type LONG, as
// Photoshop and ExifTool store them) and Photoshop's image resources
// (ImageResources).
struct TiffBlocks {
    std::string xmp;
    std::string iptc;
    std::string photoshop;
};

// Writes an uncompressed RGB TIFF of those pages, in that order, as libtiff
// (and so tiffcp) lays it out, the first page's directory with `blocks`;
// false when libtiff fails.
bool WriteTiffPages(const std::string& path, const std::vector<TiffPageRecipe>& pages, const TiffBlocks& blocks = {});

// One Iptc record as a file stores it: the marker 0x1C, record, dataset,
// the data's length in two bytes and the data.
std::string IptcRecord(int record, int dataset, const std::string& data = {});
// Iptc records as a file stores them: the mark of UTF-8 texts, the record
// version and the city.
std::string IptcCityRecords(const std::string& city);
// The bytes of a JPEG file with Photoshop's image resources `resources` in
// an APP13 segment ("Photoshop 3.0") after its SOI and JFIF segments.
std::string JpegWithPhotoshopResources(const std::string& jpeg, const std::string& resources);
// One of Photoshop's image resources: "8BIM", its id, an empty name, the
// data's size and the data, padded to an even size.
std::string PhotoshopResource(int id, const std::string& data);

// One page of a TIFF laid out by hand (MakeTiffWithPageDirectories): 16×8
// grey pixels in two strips, and the directories it points to.
struct PageDirectoriesRecipe {
    // An Exif directory: ExposureTime 1/(125 + n) and DateTimeOriginal
    // "2024:05:0<n + 1> 10:20:30" for the n-th page (from 0).
    bool exif = true;
    // Within the Exif directory, an interoperability one ("R98").
    bool interop = false;
    // A GPS directory: version 2.3.0.0, 50°27' N, 30°31' E, WGS-84.
    bool gps = false;
    // A reduced copy of the page (8×4) in a sub-directory (SubIFDs).
    bool subIfd = false;
};

// A TIFF of those pages in that byte order, as a hand lays it out: each
// page's strips, then the directories it points to, then its own directory
// (the first with Artist "Old"); the chain in the pages' order.
std::string MakeTiffWithPageDirectories(bool bigEndian, const std::vector<PageDirectoriesRecipe>& pages);

// One directory of a TIFF laid out by hand (MakeTiffTree) and those it
// points to, at any depth.
struct TiffDirectoryRecipe {
    // An 8-bit grey picture of width × height pixels in `strips` strips
    // (none where the width is 0), marked as a reduced copy where asked.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t strips = 1;
    bool reduced = false;
    // Artist, where not empty.
    std::string artist;
    // An Exif directory (ExposureTime 1/exposure, DateTimeOriginal `date`),
    // where the exposure is not 0, with an interoperability one ("R98")
    // where asked.
    std::uint32_t exposure = 0;
    std::string date = "2024:05:01 10:20:30";
    bool interop = false;
    // A GPS directory (version 2.3.0.0, latitude `latitude`° `minutes`' N,
    // 30°31' E), where the latitude is not 0.
    std::uint32_t latitude = 0;
    std::uint32_t minutes = 0;
    // The sub-directories (SubIFDs).
    std::vector<TiffDirectoryRecipe> subIfds;
    // A tag 0xc7aa of BigTIFF's type LONG8 (16) holding this number, where
    // it is not 0.
    std::uint64_t long8 = 0;
};

// A TIFF of those pages (each the directory of the chain and those below
// it) in that byte order, as a hand lays it out: the strips and the
// directories below a directory before it; the chain in the pages' order.
// `mark` replaces the header's 42 (Olympus's "RO" raw: 0x4f52), where not 0.
std::string MakeTiffTree(bool bigEndian, const std::vector<TiffDirectoryRecipe>& pages, std::uint16_t mark = 0);

// The TIFFs of several pictures that every rewrite must keep whole: the
// fixtures (tests/data/images/tiff/pages_*.tif, under 4 MiB) and their
// likes above 4 MiB, whose clear is decided before the picture is read
// where the first page allows it.
struct PagesCase {
    const char* name;
    // The fixture's file name, or else the pages to write.
    const char* fixture;
    std::vector<TiffPageRecipe> pages;
};
std::vector<PagesCase> PagesCases();
// The case's file at `path`; false when it cannot be made.
bool MakePagesFile(const PagesCase& c, const std::string& path);

} // namespace testsupport
