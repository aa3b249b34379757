// Where a classic TIFF file keeps its pictures. The picture of its first
// directory: the byte ranges of its strips (or tiles), and where the
// directory stores their byte counts. A clear of every block of a large TIFF reads the file without
// those ranges first (metadata/ImiIo.h, CImiMemFileIo::SetDeferTiffPicture)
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
// directory describes no picture of one kind (StripOffsets with
// StripByteCounts, or TileOffsets with TileByteCounts, SHORT or LONG, as
// many counts as offsets), where it marks itself as a reduced picture
// (NewSubfileType other than 0), where a range runs past the file's end, or
// where a range holds any byte the directory itself needs: the header, the
// directory, a value it stores out of line, or the start of a directory it
// points to (the next one, Exif, GPS, interoperability, sub-directories).
std::optional<TiffPictureLayout> FindTiffPicture(const TiffReadAt& read, std::uint64_t fileSize);

// One picture of a classic TIFF: a directory that holds strips or tiles.
struct TiffPictureDirectory {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Its strips or tiles in their order: offset and length in the file (a
    // piece that runs past the file's end ends with it).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;
};

// The pictures of the classic TIFF in `file` (`size` bytes): those of the
// chain of directories from the first, in its order, each directory's
// sub-directories (SubIFDs) after it. The walk ends at the end of the chain,
// at a directory it cannot read whole or has seen before, and after 1024
// directories; the pictures found up to there are the answer. Empty for
// bytes that are no classic TIFF ("II*\0" or "MM\0*").
std::vector<TiffPictureDirectory> ListTiffPictures(const std::uint8_t* file, std::size_t size);

// One entry of a directory as the file stores it: its value is the
// `valueSize` bytes at `valueAt` (within the entry where they fit in four).
struct TiffEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint64_t valueAt = 0;
    std::uint64_t valueSize = 0;
};

// One directory of a page: the page's own ("IFD1") or one it points to, by
// the way there ("IFD1/Exif", "IFD1/GPS", "IFD1/Exif/Interop",
// "IFD1/SubIFD1").
struct TiffDirectoryEntries {
    std::string name;
    // Every entry and every value lies within the file.
    bool whole = false;
    // In the file's order; an entry of a type no reader knows is left out.
    std::vector<TiffEntry> entries;
};

// One directory of the chain (a page) and the directories it points to.
struct TiffPageDirectories {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The page's own directory first, then each one it points to, before
    // those that one points to in turn.
    std::vector<TiffDirectoryEntries> directories;
};

// Whether an entry's value is the position of a directory of its own: Exif
// (0x8769), GPS (0x8825), interoperability (0xa005), sub-directories
// (SubIFDs, 0x014a).
bool IsTiffDirectoryPointer(std::uint16_t tag);

// The name of the directories a pointer tag leads to: "Exif", "GPS",
// "Interop", and "SubIFD" for each of the sub-directories.
std::string TiffPointerName(std::uint16_t tag);

// The pages of the classic TIFF in `file` (`size` bytes): the chain of
// directories from the first, in its order, each with the directories it
// points to (four levels deep at most). The walk ends at the end of the
// chain, at a page it cannot read whole or has seen before, and after 1024
// directories; a directory pointed to that cannot be read is listed, not
// whole. Empty for bytes that are no classic TIFF ("II*\0" or "MM\0*").
std::vector<TiffPageDirectories> ListTiffPages(const std::uint8_t* file, std::size_t size);

// Whether entry `a` of the file `fileA` holds the same value as entry `b` of
// `fileB`: the same type and count, and the same numbers in the byte order
// of each file.
bool SameTiffValue(const std::uint8_t* fileA, const TiffEntry& a, const std::uint8_t* fileB, const TiffEntry& b);

// Sets every byte count of the layout to 1 in `file`, the file's bytes
// (all `size` of them, the counts within).
void ShrinkTiffPictureCounts(const TiffPictureLayout& layout, std::uint8_t* file, std::size_t size);

} // namespace ZEVUza
