// How a TIFF-based file lays out its directories (WalkTiff: every
// directory of every page, at every depth) and its pictures. The picture of
// its first directory: the byte ranges of its strips (or tiles), and where
// the directory stores their byte counts. A clear of every block of a large
// TIFF reads the file without those ranges first (metadata/ImiIo.h, CImiMemFileIo::SetDeferTiffPicture)
// and decides whether the format can hold the clear on a copy whose strips
// are one byte each; the picture is read only for a write that goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ZEVUza {

struct TiffPictureLayout {
    // The picture's bytes: [offset, offset + length), sorted, overlapping
    // and touching ranges merged.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    // Their sum.
    std::uint64_t pictureBytes = 0;
    // The directory's byte counts: where the first is stored, how many
    // there are and the size of each (2 for SHORT, 4 for LONG).
    std::uint64_t countsAt = 0;
    std::uint32_t counts = 0;
    unsigned countSize = 0;
    bool bigEndian = false;
};

// Reads `size` bytes of the file from `offset` into `out`; false when it
// cannot (a read error, or the file is shorter).
using TiffReadAt = std::function<bool(std::uint64_t offset, std::size_t size, std::uint8_t* out)>;

// The layout of the file of `fileSize` bytes that `read` reads, or nothing
// where the file is no classic TIFF ("II*\0" or "MM\0*"), where its first
// directory cannot be read whole or holds an entry of a type other than a
// classic TIFF's (IsClassicTiffType), where it describes no picture of one
// kind (StripOffsets with StripByteCounts, or TileOffsets with
// TileByteCounts, SHORT or LONG, as many counts as offsets), where it marks itself as a reduced picture
// (NewSubfileType other than 0), where a range runs past the file's end, or
// where a range holds any byte the directory itself needs: the header, the
// directory, a value it stores out of line, or the start of a directory it
// points to (the next one, Exif, GPS, interoperability, sub-directories).
std::optional<TiffPictureLayout> FindTiffPicture(const TiffReadAt& read, std::uint64_t fileSize);

// One entry of a directory as the file stores it: its value is the
// `valueSize` bytes at `valueAt` (within the entry where they fit in four).
// An entry of a type whose size is unknown (no TIFF type) is held as the
// four bytes of its value field, compared as they are.
struct TiffEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint64_t valueAt = 0;
    // 0 where the value runs past the file's end.
    std::uint64_t valueSize = 0;
    bool sizeKnown = false;
};

// One directory of a TIFF the walk reached: a page's own (a directory of
// the chain) or one it points to, named by the way there ("IFD1",
// "IFD1/Exif", "IFD1/GPS", "IFD1/Exif/Interop", "IFD0/SubIFD1/SubIFD2").
struct TiffDirectory {
    std::string name;
    // The page it belongs to (its directory of the chain, from 0) and how
    // many pointers lead there from the page's own directory.
    std::size_t page = 0;
    int depth = 0;
    std::uint64_t at = 0;
    // Its entries were read and every value lies within the file.
    bool whole = false;
    // Every entry, in the file's order (empty where it could not be read).
    std::vector<TiffEntry> entries;
};

// What a walk of a TIFF's directories reached.
struct TiffDirectories {
    bool bigEndian = false;
    // The header is a classic TIFF's ("II*\0" or "MM\0*"); else a raw
    // format's of the same layout ("IIRO", "IIRS", "MMOR", "IIU\0").
    bool classic = false;
    // The pages' directories and those they point to, page by page: each
    // page's own first, then each directory it points to before those that
    // one points to in turn (a directory that cannot be read, or that was
    // reached before, listed not whole).
    std::vector<TiffDirectory> directories;
    std::size_t pages = 0;
};

// The most a walk reads: directories in all, pages, and pointers followed
// from a page's own directory.
struct TiffWalkLimits {
    std::size_t directories = 1024;
    std::size_t pages = 1024;
    int depth = 16;
};

// Walks the chain of directories of the TIFF-based file of `fileSize`
// bytes that `read` reads, from the first, and each directory a pointer tag
// leads to (IsTiffDirectoryPointer), at every depth, within `limits`. The
// chain ends at its end, at a page that is not whole and at one reached
// before. False (nothing reached) for bytes of no TIFF layout.
bool WalkTiff(const TiffReadAt& read, std::uint64_t fileSize, TiffDirectories& out, const TiffWalkLimits& limits = {});
// The same of a file held in memory.
TiffDirectories WalkTiff(const std::uint8_t* file, std::size_t size);

// Whether an entry's value is the position of a directory of its own: Exif
// (0x8769), GPS (0x8825), interoperability (0xa005), sub-directories
// (SubIFDs, 0x014a).
bool IsTiffDirectoryPointer(std::uint16_t tag);

// The name of the directories a pointer tag leads to: "Exif", "GPS",
// "Interop", and "SubIFD" for each of the sub-directories.
std::string TiffPointerName(std::uint16_t tag);

// A type of classic TIFF's directories (BYTE to IFD, 1 to 13).
bool IsClassicTiffType(std::uint16_t type);

// One picture of a TIFF: a directory that holds strips or tiles.
struct TiffPictureDirectory {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Its strips or tiles in their order: offset and length in the file (a
    // piece that runs past the file's end ends with it).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;
};

// The width and height a directory gives (0 where it gives none).
std::pair<std::uint32_t, std::uint32_t> TiffDirectorySize(const std::uint8_t* file, std::size_t size,
                                                          const TiffDirectory& directory);

// The pictures of the TIFF-based file in `file` (`size` bytes): those of
// every whole directory of the walk (WalkTiff) that holds strips or tiles,
// in its order. Empty for bytes that are no TIFF.
std::vector<TiffPictureDirectory> ListTiffPictures(const std::uint8_t* file, std::size_t size);

// Whether entry `a` of the file `fileA` holds the same value as entry `b` of
// `fileB`: the same type and count, and the same numbers in the byte order
// of each file (an entry of a type whose size is unknown: the same bytes).
bool SameTiffValue(const std::uint8_t* fileA, const TiffEntry& a, const std::uint8_t* fileB, const TiffEntry& b);

// Sets every byte count of the layout to 1 in `file`, the file's bytes
// (all `size` of them, the counts within).
void ShrinkTiffPictureCounts(const TiffPictureLayout& layout, std::uint8_t* file, std::size_t size);

} // namespace ZEVUza
