#include "metadata/TiffLayout.h"

#include <algorithm>
#include <array>

namespace ZEVUza {

namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::uint16_t kNewSubfileType = 254;
constexpr std::uint16_t kImageWidth = 256;
constexpr std::uint16_t kImageLength = 257;
constexpr std::uint16_t kStripOffsets = 273;
constexpr std::uint16_t kStripByteCounts = 279;
constexpr std::uint16_t kTileOffsets = 324;
constexpr std::uint16_t kTileByteCounts = 325;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;
constexpr std::uint16_t kTypeIfd = 13;
constexpr std::uint16_t kSubIfds = 330;
// More entries than any directory of a real file holds.
constexpr std::uint32_t kMostEntries = 4096;
// More strips or tiles than are worth reading one by one.
constexpr std::uint32_t kMostPieces = 1u << 20;

// The directories a directory points to, by tag: Exif, GPS,
// interoperability, sub-directories.
constexpr std::array<std::uint16_t, 4> kPointerTags = {34665, 34853, 40965, 330};

// The size of one value of each TIFF type (BigTIFF's eight-byte numbers
// included), 0 for a type no reader knows.
unsigned TypeSize(std::uint16_t type)
{
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1;
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
    case 13:
        return 4;
    case 5:
    case 10:
    case 12:
    case 16:
    case 17:
    case 18:
        return 8;
    default:
        return 0;
    }
}

// The size of the unit whose bytes a file's byte order reverses: a number,
// or each of a rational's two numbers; 1 (the bytes as they are) for a
// type no reader knows.
unsigned SwapUnit(std::uint16_t type)
{
    switch (type) {
    case 5:
    case 10:
        return 4;
    default:
        return std::max(1u, TypeSize(type));
    }
}

class Reader {
public:
    Reader(const TiffReadAt& read, bool bigEndian) : m_read(read), m_big(bigEndian) {}

    std::uint32_t Number(const std::uint8_t* p, unsigned size) const
    {
        std::uint32_t v = 0;
        for (unsigned i = 0; i < size; ++i) {
            const unsigned shift = m_big ? 8 * (size - 1 - i) : 8 * i;
            v |= static_cast<std::uint32_t>(p[i]) << shift;
        }
        return v;
    }

    // The `count` numbers of `size` bytes each stored at `at`.
    bool Numbers(std::uint64_t at, std::uint32_t count, unsigned size, std::vector<std::uint32_t>& out) const
    {
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(count) * size);
        if (!m_read(at, raw.size(), raw.data())) {
            return false;
        }
        out.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            out[i] = Number(raw.data() + static_cast<std::size_t>(i) * size, size);
        }
        return true;
    }

    // The numbers of a SHORT or LONG entry (false for another type).
    bool Numbers(const TiffEntry& e, std::vector<std::uint32_t>& out) const
    {
        return (e.type == kTypeShort || e.type == kTypeLong || e.type == kTypeIfd) && (e.valueSize != 0 || e.count == 0)
               && Numbers(e.valueAt, e.count, TypeSize(e.type), out);
    }

private:
    const TiffReadAt& m_read;
    bool m_big;
};

bool Overlaps(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges, std::uint64_t from,
              std::uint64_t length)
{
    const std::uint64_t to = from + length;
    return std::any_of(ranges.begin(), ranges.end(), [from, to](const std::pair<std::uint64_t, std::uint64_t>& r) {
        return from < r.first + r.second && r.first < to;
    });
}

// The byte order of a TIFF-based file's header, whether it is a classic
// TIFF's, and where its first directory lies; false for bytes of no TIFF
// layout. The raw formats keep the layout under a mark of their own in
// place of 42: Olympus "RO" and "RS", Panasonic "U".
bool ReadHeader(const TiffReadAt& read, std::uint64_t fileSize, bool& big, bool& classic, std::uint64_t& first)
{
    std::array<std::uint8_t, kHeaderSize> header{};
    if (fileSize < header.size() || !read(0, header.size(), header.data())) {
        return false;
    }
    if (header[0] == 'I' && header[1] == 'I') {
        big = false;
    } else if (header[0] == 'M' && header[1] == 'M') {
        big = true;
    } else {
        return false;
    }
    const Reader reader(read, big);
    const std::uint32_t mark = reader.Number(header.data() + 2, 2);
    classic = mark == 42;
    if (!classic && mark != 0x4f52 && mark != 0x5352 && mark != 0x0055) {
        return false;
    }
    first = reader.Number(header.data() + 4, 4);
    return true;
}

// The directory at `at` into `d`: its entries, and where the next one of
// the chain lies (0 where it cannot be read). False where the directory
// cannot be read at all (past the header, within the file, one entry at
// least and no more than any real file holds).
bool ReadDirectory(const TiffReadAt& read, const Reader& reader, std::uint64_t at, std::uint64_t fileSize,
                   TiffDirectory& d, std::uint64_t& next)
{
    next = 0;
    std::array<std::uint8_t, 2> countBytes{};
    if (at < kHeaderSize || at + 2 > fileSize || !read(at, 2, countBytes.data())) {
        return false;
    }
    const std::uint32_t entryCount = reader.Number(countBytes.data(), 2);
    const std::uint64_t directorySize = 2 + 12ull * entryCount + 4;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(directorySize));
    if (entryCount == 0 || entryCount > kMostEntries || at + directorySize > fileSize
        || !read(at, raw.size(), raw.data())) {
        return false;
    }
    d.whole = true;
    d.entries.reserve(entryCount);
    for (std::uint32_t i = 0; i < entryCount; ++i) {
        const std::uint8_t* p = raw.data() + 2 + 12 * static_cast<std::size_t>(i);
        TiffEntry e;
        e.tag = static_cast<std::uint16_t>(reader.Number(p, 2));
        e.type = static_cast<std::uint16_t>(reader.Number(p + 2, 2));
        e.count = reader.Number(p + 4, 4);
        const unsigned size = TypeSize(e.type);
        e.sizeKnown = size != 0;
        e.valueSize = e.sizeKnown ? static_cast<std::uint64_t>(size) * e.count : 4;
        e.valueAt = e.valueSize <= 4 ? at + 2 + 12ull * i + 8 : reader.Number(p + 8, 4);
        if (e.valueAt > fileSize || e.valueSize > fileSize - e.valueAt) {
            d.whole = false;
            e.valueSize = 0;
        }
        d.entries.push_back(e);
    }
    next = reader.Number(raw.data() + directorySize - 4, 4);
    return true;
}

const TiffEntry* FindEntry(const std::vector<TiffEntry>& entries, std::uint16_t tag)
{
    const auto it = std::find_if(entries.begin(), entries.end(), [tag](const TiffEntry& e) { return e.tag == tag; });
    return it != entries.end() ? &*it : nullptr;
}

// A directory's picture pieces: the entries of its offsets and byte counts,
// strips or tiles; false where it holds neither kind whole (one of a pair
// missing, both kinds, counts that differ, a type other than SHORT or LONG).
bool FindPieces(const std::vector<TiffEntry>& entries, const TiffEntry*& offsets, const TiffEntry*& counts)
{
    offsets = FindEntry(entries, kStripOffsets);
    counts = FindEntry(entries, kStripByteCounts);
    if (offsets == nullptr && counts == nullptr) {
        offsets = FindEntry(entries, kTileOffsets);
        counts = FindEntry(entries, kTileByteCounts);
    } else if (FindEntry(entries, kTileOffsets) != nullptr || FindEntry(entries, kTileByteCounts) != nullptr) {
        return false;
    }
    if (offsets == nullptr || counts == nullptr || offsets->count != counts->count || offsets->count == 0
        || offsets->count > kMostPieces) {
        return false;
    }
    const auto number = [](const TiffEntry* e) { return e->type == kTypeShort || e->type == kTypeLong; };
    return number(offsets) && number(counts);
}

// Reads of a TIFF held whole in memory; a read past its end fails.
TiffReadAt MemoryReadAt(const std::uint8_t* file, std::size_t size)
{
    return [file, size](std::uint64_t offset, std::size_t length, std::uint8_t* out) {
        if (file == nullptr || offset > size || length > size - offset) {
            return false;
        }
        std::copy_n(file + offset, length, out);
        return true;
    };
}

// The walk of one page: its own directory and those it points to.
class PageWalk {
public:
    PageWalk(const TiffReadAt& read, const Reader& reader, std::uint64_t fileSize, const TiffWalkLimits& limits,
             std::vector<std::uint64_t>& seen, TiffDirectories& out)
        : m_read(read), m_reader(reader), m_fileSize(fileSize), m_limits(limits), m_seen(seen), m_out(out)
    {
    }

    // The page's directory at `at` and all below it; where the next page
    // lies. False where the chain ends here (the page not whole, reached
    // before, or past the limits): nothing of the page is kept.
    bool Page(std::uint64_t at, std::uint64_t& next)
    {
        const std::size_t first = m_out.directories.size();
        if (!Visit(at, "IFD" + std::to_string(m_out.pages), 0, next) || !m_out.directories[first].whole) {
            m_out.directories.resize(first);
            return false;
        }
        ++m_out.pages;
        return true;
    }

private:
    // The directory at `at` as `name`, then those it points to. False where
    // it was not listed: reached before or past the limits.
    bool Visit(std::uint64_t at, const std::string& name, int depth, std::uint64_t& next)
    {
        next = 0;
        if (m_seen.size() >= m_limits.directories || std::find(m_seen.begin(), m_seen.end(), at) != m_seen.end()) {
            return false;
        }
        m_seen.push_back(at);
        TiffDirectory d;
        d.name = name;
        d.page = m_out.pages;
        d.depth = depth;
        d.at = at;
        const bool read = ReadDirectory(m_read, m_reader, at, m_fileSize, d, next);
        const std::vector<TiffEntry> entries = d.entries;
        m_out.directories.push_back(std::move(d));
        if (!read || depth >= m_limits.depth) {
            return true;
        }
        for (const TiffEntry& e : entries) {
            std::vector<std::uint32_t> targets;
            if (!IsTiffDirectoryPointer(e.tag) || (e.type != kTypeLong && e.type != kTypeIfd)
                || e.count > m_limits.directories || !m_reader.Numbers(e, targets)) {
                continue;
            }
            for (std::size_t t = 0; t < targets.size(); ++t) {
                const std::string below =
                    name + "/" + TiffPointerName(e.tag) + (e.tag == kSubIfds ? std::to_string(t + 1) : std::string());
                std::uint64_t ignored = 0;
                if (!Visit(targets[t], below, depth + 1, ignored)) {
                    TiffDirectory again;
                    again.name = below;
                    again.page = m_out.pages;
                    again.depth = depth + 1;
                    again.at = targets[t];
                    m_out.directories.push_back(std::move(again));
                }
            }
        }
        return true;
    }

    const TiffReadAt& m_read;
    const Reader& m_reader;
    std::uint64_t m_fileSize;
    const TiffWalkLimits& m_limits;
    std::vector<std::uint64_t>& m_seen;
    TiffDirectories& m_out;
};

} // namespace

bool WalkTiff(const TiffReadAt& read, std::uint64_t fileSize, TiffDirectories& out, const TiffWalkLimits& limits)
{
    out = TiffDirectories();
    std::uint64_t at = 0;
    if (!ReadHeader(read, fileSize, out.bigEndian, out.classic, at)) {
        return false;
    }
    const Reader reader(read, out.bigEndian);
    std::vector<std::uint64_t> seen;
    PageWalk walk(read, reader, fileSize, limits, seen, out);
    while (at != 0 && out.pages < limits.pages && walk.Page(at, at)) {
    }
    return !out.directories.empty();
}

TiffDirectories WalkTiff(const std::uint8_t* file, std::size_t size)
{
    TiffDirectories out;
    WalkTiff(MemoryReadAt(file, size), size, out);
    return out;
}

bool IsTiffDirectoryPointer(std::uint16_t tag)
{
    return std::find(kPointerTags.begin(), kPointerTags.end(), tag) != kPointerTags.end();
}

std::string TiffPointerName(std::uint16_t tag)
{
    switch (tag) {
    case 34665:
        return "Exif";
    case 34853:
        return "GPS";
    case 40965:
        return "Interop";
    default:
        return "SubIFD";
    }
}

bool IsClassicTiffType(std::uint16_t type)
{
    return type >= 1 && type <= 13;
}

std::optional<TiffPictureLayout> FindTiffPicture(const TiffReadAt& read, std::uint64_t fileSize)
{
    // The first directory alone, of a classic TIFF, whole and of classic
    // types only.
    TiffDirectories walked;
    if (!WalkTiff(read, fileSize, walked, TiffWalkLimits{1, 1, 0}) || !walked.classic) {
        return std::nullopt;
    }
    const TiffDirectory& first = walked.directories.front();
    const std::vector<TiffEntry>& entries = first.entries;
    if (std::any_of(entries.begin(), entries.end(), [](const TiffEntry& e) { return !IsClassicTiffType(e.type); })) {
        return std::nullopt;
    }
    const Reader reader(read, walked.bigEndian);
    std::vector<std::uint32_t> value;
    if (const TiffEntry* kind = FindEntry(entries, kNewSubfileType)) {
        if (kind->count != 1 || !reader.Numbers(*kind, value) || kind->type == kTypeIfd || value[0] != 0) {
            return std::nullopt;
        }
    }
    const TiffEntry* offsets = nullptr;
    const TiffEntry* counts = nullptr;
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> lengths;
    if (!FindPieces(entries, offsets, counts) || !reader.Numbers(*offsets, starts)
        || !reader.Numbers(*counts, lengths)) {
        return std::nullopt;
    }

    TiffPictureLayout layout;
    layout.bigEndian = walked.bigEndian;
    layout.countsAt = counts->valueAt;
    layout.counts = counts->count;
    layout.countSize = TypeSize(counts->type);
    for (std::uint32_t i = 0; i < offsets->count; ++i) {
        if (lengths[i] == 0) {
            continue;
        }
        if (static_cast<std::uint64_t>(starts[i]) + lengths[i] > fileSize) {
            return std::nullopt;
        }
        layout.ranges.emplace_back(starts[i], lengths[i]);
    }
    std::sort(layout.ranges.begin(), layout.ranges.end());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> merged;
    for (const auto& r : layout.ranges) {
        if (!merged.empty() && r.first <= merged.back().first + merged.back().second) {
            const std::uint64_t end = std::max(merged.back().first + merged.back().second, r.first + r.second);
            merged.back().second = end - merged.back().first;
        } else {
            merged.push_back(r);
        }
    }
    layout.ranges = std::move(merged);
    for (const auto& r : layout.ranges) {
        layout.pictureBytes += r.second;
    }

    // Nothing the directory needs lies within the picture.
    const std::uint64_t directorySize = 2 + 12ull * entries.size() + 4;
    if (Overlaps(layout.ranges, 0, kHeaderSize) || Overlaps(layout.ranges, first.at, directorySize)) {
        return std::nullopt;
    }
    for (const TiffEntry& e : entries) {
        if (e.valueSize > 4 && Overlaps(layout.ranges, e.valueAt, e.valueSize)) {
            return std::nullopt;
        }
        if (IsTiffDirectoryPointer(e.tag) && (e.type == kTypeLong || e.type == kTypeIfd)) {
            if (!reader.Numbers(e, value)) {
                return std::nullopt;
            }
            for (const std::uint32_t target : value) {
                if (Overlaps(layout.ranges, target, 2)) {
                    return std::nullopt;
                }
            }
        }
    }
    if (!reader.Numbers(first.at + directorySize - 4, 1, 4, value)
        || (value[0] != 0 && Overlaps(layout.ranges, value[0], 2))) {
        return std::nullopt;
    }
    return layout;
}

std::pair<std::uint32_t, std::uint32_t> TiffDirectorySize(const std::uint8_t* file, std::size_t size,
                                                          const TiffDirectory& directory)
{
    const TiffReadAt read = MemoryReadAt(file, size);
    const Reader reader(read, size > 0 && file[0] == 'M');
    std::pair<std::uint32_t, std::uint32_t> wh{0, 0};
    std::vector<std::uint32_t> value;
    for (const auto& [tag, field] : {std::pair{kImageWidth, &wh.first}, std::pair{kImageLength, &wh.second}}) {
        const TiffEntry* e = FindEntry(directory.entries, tag);
        if (e != nullptr && e->count == 1 && e->type != kTypeIfd && reader.Numbers(*e, value)) {
            *field = value[0];
        }
    }
    return wh;
}

std::vector<TiffPictureDirectory> ListTiffPictures(const std::uint8_t* file, std::size_t size)
{
    std::vector<TiffPictureDirectory> pictures;
    const TiffDirectories walked = WalkTiff(file, size);
    const TiffReadAt read = MemoryReadAt(file, size);
    const Reader reader(read, walked.bigEndian);
    for (const TiffDirectory& d : walked.directories) {
        const TiffEntry* offsets = nullptr;
        const TiffEntry* counts = nullptr;
        std::vector<std::uint32_t> starts;
        std::vector<std::uint32_t> lengths;
        if (!d.whole || !FindPieces(d.entries, offsets, counts) || !reader.Numbers(*offsets, starts)
            || !reader.Numbers(*counts, lengths)) {
            continue;
        }
        TiffPictureDirectory picture;
        std::tie(picture.width, picture.height) = TiffDirectorySize(file, size, d);
        for (std::uint32_t i = 0; i < offsets->count; ++i) {
            const std::uint64_t from = std::min<std::uint64_t>(starts[i], size);
            picture.pieces.emplace_back(from, std::min<std::uint64_t>(lengths[i], size - from));
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

bool SameTiffValue(const std::uint8_t* fileA, const TiffEntry& a, const std::uint8_t* fileB, const TiffEntry& b)
{
    if (a.type != b.type || a.count != b.count || a.valueSize != b.valueSize) {
        return false;
    }
    const bool bigA = fileA != nullptr && fileA[0] == 'M';
    const bool bigB = fileB != nullptr && fileB[0] == 'M';
    const unsigned unit = SwapUnit(a.type);
    for (std::uint64_t at = 0; at + unit <= a.valueSize; at += unit) {
        for (unsigned i = 0; i < unit; ++i) {
            // Byte i of the number, the least significant first.
            const std::uint8_t x = fileA[a.valueAt + at + (bigA ? unit - 1 - i : i)];
            const std::uint8_t y = fileB[b.valueAt + at + (bigB ? unit - 1 - i : i)];
            if (x != y) {
                return false;
            }
        }
    }
    return true;
}

void ShrinkTiffPictureCounts(const TiffPictureLayout& layout, std::uint8_t* file, std::size_t size)
{
    const std::uint64_t end = layout.countsAt + static_cast<std::uint64_t>(layout.counts) * layout.countSize;
    if (file == nullptr || end > size) {
        return;
    }
    for (std::uint32_t i = 0; i < layout.counts; ++i) {
        std::uint8_t* p = file + layout.countsAt + static_cast<std::size_t>(i) * layout.countSize;
        if (std::all_of(p, p + layout.countSize, [](std::uint8_t b) { return b == 0; })) {
            continue; // an empty strip stays empty
        }
        std::fill(p, p + layout.countSize, std::uint8_t{0});
        p[layout.bigEndian ? layout.countSize - 1 : 0] = 1;
    }
}

} // namespace ZEVUza
