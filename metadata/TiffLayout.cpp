#include "metadata/TiffLayout.h"

#include <algorithm>
#include <array>

namespace ZEVUza {

namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::uint16_t kNewSubfileType = 254;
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

// The directories a first directory points to, by tag: Exif, GPS,
// interoperability, sub-directories.
constexpr std::array<std::uint16_t, 4> kPointerTags = {34665, 34853, 40965, 330};

// The size of one value of each TIFF type, 0 for a type no reader knows.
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
        return 8;
    default:
        return 0;
    }
}

struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    // The value's offset in the file (where it is stored inline: within
    // the entry).
    std::uint64_t valueAt = 0;
    std::uint64_t valueSize = 0;
    bool inline_ = false;
};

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

// The byte order of a classic TIFF's header and where its first directory
// lies; false for bytes that are no classic TIFF.
bool ReadHeader(const TiffReadAt& read, std::uint64_t fileSize, bool& big, std::uint64_t& first)
{
    std::array<std::uint8_t, kHeaderSize> header{};
    if (fileSize < header.size() || !read(0, header.size(), header.data())) {
        return false;
    }
    if (header[0] == 'I' && header[1] == 'I' && header[2] == 42 && header[3] == 0) {
        big = false;
    } else if (header[0] == 'M' && header[1] == 'M' && header[2] == 0 && header[3] == 42) {
        big = true;
    } else {
        return false;
    }
    first = Reader(read, big).Number(header.data() + 4, 4);
    return true;
}

// The entries of the directory at `ifd`, and its size in bytes (its count,
// entries and the next directory's offset); false where it does not lie
// whole within the file past the header, holds no entry or more than any
// real file, or an entry of a type no reader knows or whose value runs past
// the file's end.
bool ReadDirectory(const TiffReadAt& read, const Reader& reader, std::uint64_t ifd, std::uint64_t fileSize,
                   std::vector<Entry>& entries, std::uint64_t& directorySize)
{
    std::array<std::uint8_t, 2> countBytes{};
    if (ifd < kHeaderSize || ifd + 2 > fileSize || !read(ifd, 2, countBytes.data())) {
        return false;
    }
    const std::uint32_t entryCount = reader.Number(countBytes.data(), 2);
    directorySize = 2 + 12ull * entryCount + 4;
    if (entryCount == 0 || entryCount > kMostEntries || ifd + directorySize > fileSize) {
        return false;
    }
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(directorySize));
    if (!read(ifd, raw.size(), raw.data())) {
        return false;
    }
    entries.clear();
    entries.reserve(entryCount);
    for (std::uint32_t i = 0; i < entryCount; ++i) {
        const std::uint8_t* p = raw.data() + 2 + 12 * static_cast<std::size_t>(i);
        Entry e;
        e.tag = static_cast<std::uint16_t>(reader.Number(p, 2));
        e.type = static_cast<std::uint16_t>(reader.Number(p + 2, 2));
        e.count = reader.Number(p + 4, 4);
        const unsigned size = TypeSize(e.type);
        e.valueSize = static_cast<std::uint64_t>(size) * e.count;
        e.inline_ = e.valueSize <= 4;
        e.valueAt = e.inline_ ? ifd + 2 + 12ull * i + 8 : reader.Number(p + 8, 4);
        if (size == 0 || (!e.inline_ && e.valueAt + e.valueSize > fileSize)) {
            return false;
        }
        entries.push_back(e);
    }
    return true;
}

const Entry* FindEntry(const std::vector<Entry>& entries, std::uint16_t tag)
{
    const auto it = std::find_if(entries.begin(), entries.end(), [tag](const Entry& e) { return e.tag == tag; });
    return it != entries.end() ? &*it : nullptr;
}

// A directory's picture pieces: the entries of its offsets and byte counts,
// strips or tiles; false where it holds neither kind whole (one of a pair
// missing, both kinds, counts that differ, a type other than SHORT or LONG).
bool FindPieces(const std::vector<Entry>& entries, const Entry*& offsets, const Entry*& counts)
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
    const auto number = [](const Entry* e) { return e->type == kTypeShort || e->type == kTypeLong; };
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

} // namespace

std::optional<TiffPictureLayout> FindTiffPicture(const TiffReadAt& read, std::uint64_t fileSize)
{
    bool big = false;
    std::uint64_t ifd = 0;
    if (!ReadHeader(read, fileSize, big, ifd)) {
        return std::nullopt;
    }
    const Reader reader(read, big);
    std::vector<Entry> entries;
    std::uint64_t directorySize = 0;
    if (!ReadDirectory(read, reader, ifd, fileSize, entries, directorySize)) {
        return std::nullopt;
    }
    const auto entryCount = static_cast<std::uint32_t>(entries.size());
    if (const Entry* kind = FindEntry(entries, kNewSubfileType)) {
        std::vector<std::uint32_t> value;
        if (kind->count != 1 || (kind->type != kTypeLong && kind->type != kTypeShort)
            || !reader.Numbers(kind->valueAt, 1, TypeSize(kind->type), value) || value[0] != 0) {
            return std::nullopt;
        }
    }
    const Entry* offsets = nullptr;
    const Entry* counts = nullptr;
    if (!FindPieces(entries, offsets, counts)) {
        return std::nullopt;
    }
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> lengths;
    if (!reader.Numbers(offsets->valueAt, offsets->count, TypeSize(offsets->type), starts)
        || !reader.Numbers(counts->valueAt, counts->count, TypeSize(counts->type), lengths)) {
        return std::nullopt;
    }

    TiffPictureLayout layout;
    layout.bigEndian = big;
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
    if (Overlaps(layout.ranges, 0, kHeaderSize) || Overlaps(layout.ranges, ifd, directorySize)) {
        return std::nullopt;
    }
    for (const Entry& e : entries) {
        if (!e.inline_ && Overlaps(layout.ranges, e.valueAt, e.valueSize)) {
            return std::nullopt;
        }
        if (std::find(kPointerTags.begin(), kPointerTags.end(), e.tag) != kPointerTags.end()
            && (e.type == kTypeLong || e.type == kTypeIfd)) {
            std::vector<std::uint32_t> targets;
            if (!reader.Numbers(e.valueAt, e.count, 4, targets)) {
                return std::nullopt;
            }
            for (const std::uint32_t target : targets) {
                if (Overlaps(layout.ranges, target, 2)) {
                    return std::nullopt;
                }
            }
        }
    }
    std::vector<std::uint32_t> next;
    if (!reader.Numbers(ifd + 2 + 12ull * entryCount, 1, 4, next)
        || (next[0] != 0 && Overlaps(layout.ranges, next[0], 2))) {
        return std::nullopt;
    }
    return layout;
}

std::vector<TiffPictureDirectory> ListTiffPictures(const std::uint8_t* file, std::size_t size)
{
    std::vector<TiffPictureDirectory> pictures;
    const TiffReadAt read = MemoryReadAt(file, size);
    bool big = false;
    std::uint64_t ifd = 0;
    if (!ReadHeader(read, size, big, ifd)) {
        return pictures;
    }
    const Reader reader(read, big);
    constexpr std::size_t kMostDirectories = 1024;
    std::vector<std::uint64_t> seen;
    // One directory: its picture, where it holds one; its sub-directories
    // when `subs` is given, and where the next one lies. False where it
    // cannot be read whole or was seen before.
    const auto visit = [&](std::uint64_t at, std::vector<std::uint64_t>* subs, std::uint64_t& next) {
        std::vector<Entry> entries;
        std::uint64_t directorySize = 0;
        if (seen.size() >= kMostDirectories || std::find(seen.begin(), seen.end(), at) != seen.end()
            || !ReadDirectory(read, reader, at, size, entries, directorySize)) {
            return false;
        }
        seen.push_back(at);
        std::vector<std::uint32_t> value;
        next = reader.Numbers(at + directorySize - 4, 1, 4, value) ? value[0] : 0;
        const Entry* offsets = nullptr;
        const Entry* counts = nullptr;
        if (FindPieces(entries, offsets, counts)) {
            TiffPictureDirectory picture;
            for (const auto& [tag, field] :
                 {std::pair{std::uint16_t{256}, &picture.width}, std::pair{std::uint16_t{257}, &picture.height}}) {
                const Entry* e = FindEntry(entries, tag);
                if (e != nullptr && e->count == 1 && (e->type == kTypeShort || e->type == kTypeLong)
                    && reader.Numbers(e->valueAt, 1, TypeSize(e->type), value)) {
                    *field = value[0];
                }
            }
            std::vector<std::uint32_t> starts;
            std::vector<std::uint32_t> lengths;
            if (reader.Numbers(offsets->valueAt, offsets->count, TypeSize(offsets->type), starts)
                && reader.Numbers(counts->valueAt, counts->count, TypeSize(counts->type), lengths)) {
                for (std::uint32_t i = 0; i < offsets->count; ++i) {
                    const std::uint64_t from = std::min<std::uint64_t>(starts[i], size);
                    picture.pieces.emplace_back(from, std::min<std::uint64_t>(lengths[i], size - from));
                }
                pictures.push_back(std::move(picture));
            }
        }
        const Entry* sub = FindEntry(entries, kSubIfds);
        if (subs != nullptr && sub != nullptr && (sub->type == kTypeLong || sub->type == kTypeIfd)
            && sub->count <= kMostDirectories && reader.Numbers(sub->valueAt, sub->count, 4, value)) {
            subs->assign(value.begin(), value.end());
        }
        return true;
    };
    std::uint64_t next = 0;
    for (std::uint64_t at = ifd; at != 0;) {
        std::vector<std::uint64_t> subs;
        if (!visit(at, &subs, next)) {
            break;
        }
        for (const std::uint64_t sub : subs) {
            std::uint64_t ignored = 0;
            visit(sub, nullptr, ignored);
        }
        at = next;
    }
    return pictures;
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

namespace {

// The size of the unit whose bytes a file's byte order reverses: a number,
// or each of a rational's two numbers.
unsigned SwapUnit(std::uint16_t type)
{
    switch (type) {
    case 5:
    case 10:
        return 4;
    default:
        return TypeSize(type);
    }
}

} // namespace

std::vector<TiffPageDirectories> ListTiffPages(const std::uint8_t* file, std::size_t size)
{
    std::vector<TiffPageDirectories> pages;
    const TiffReadAt read = MemoryReadAt(file, size);
    bool big = false;
    std::uint64_t ifd = 0;
    if (!ReadHeader(read, size, big, ifd)) {
        return pages;
    }
    const Reader reader(read, big);
    constexpr std::size_t kMostDirectories = 1024;
    constexpr int kDeepest = 4;
    std::vector<std::uint64_t> seen;
    // The directory at `at` into `page` as `name`, then those it points to;
    // where the next one of the chain lies. False where it was seen before
    // or the walk has seen enough.
    std::function<bool(std::uint64_t, const std::string&, int, TiffPageDirectories&, std::uint64_t&)> visit =
        [&](std::uint64_t at, const std::string& name, int depth, TiffPageDirectories& page, std::uint64_t& next) {
            next = 0;
            if (seen.size() >= kMostDirectories || std::find(seen.begin(), seen.end(), at) != seen.end()) {
                return false;
            }
            seen.push_back(at);
            TiffDirectoryEntries directory;
            directory.name = name;
            std::array<std::uint8_t, 2> countBytes{};
            if (at < kHeaderSize || !read(at, 2, countBytes.data())) {
                page.directories.push_back(std::move(directory));
                return true;
            }
            const std::uint32_t entryCount = reader.Number(countBytes.data(), 2);
            const std::uint64_t directorySize = 2 + 12ull * entryCount + 4;
            std::vector<std::uint8_t> raw(static_cast<std::size_t>(directorySize));
            if (entryCount == 0 || entryCount > kMostEntries || !read(at, raw.size(), raw.data())) {
                page.directories.push_back(std::move(directory));
                return true;
            }
            directory.whole = true;
            for (std::uint32_t i = 0; i < entryCount; ++i) {
                const std::uint8_t* p = raw.data() + 2 + 12 * static_cast<std::size_t>(i);
                TiffEntry e;
                e.tag = static_cast<std::uint16_t>(reader.Number(p, 2));
                e.type = static_cast<std::uint16_t>(reader.Number(p + 2, 2));
                e.count = reader.Number(p + 4, 4);
                if (TypeSize(e.type) == 0) {
                    continue;
                }
                e.valueSize = static_cast<std::uint64_t>(TypeSize(e.type)) * e.count;
                e.valueAt = e.valueSize <= 4 ? at + 2 + 12ull * i + 8 : reader.Number(p + 8, 4);
                if (e.valueAt > size || e.valueSize > size - e.valueAt) {
                    directory.whole = false;
                    e.valueSize = 0;
                }
                directory.entries.push_back(e);
            }
            next = reader.Number(raw.data() + directorySize - 4, 4);
            const std::vector<TiffEntry> entries = directory.entries;
            page.directories.push_back(std::move(directory));
            if (depth >= kDeepest) {
                return true;
            }
            for (const TiffEntry& e : entries) {
                std::vector<std::uint32_t> targets;
                if (!IsTiffDirectoryPointer(e.tag) || (e.type != kTypeLong && e.type != kTypeIfd) || e.valueSize == 0
                    || e.count > kMostDirectories || !reader.Numbers(e.valueAt, e.count, 4, targets)) {
                    continue;
                }
                for (std::size_t t = 0; t < targets.size(); ++t) {
                    const std::string sub = name + "/" + TiffPointerName(e.tag)
                                            + (e.tag == kSubIfds ? std::to_string(t + 1) : std::string());
                    std::uint64_t ignored = 0;
                    if (!visit(targets[t], sub, depth + 1, page, ignored)) {
                        TiffDirectoryEntries again;
                        again.name = sub;
                        page.directories.push_back(std::move(again));
                    }
                }
            }
            return true;
        };
    for (std::uint64_t at = ifd; at != 0;) {
        TiffPageDirectories page;
        std::uint64_t next = 0;
        if (!visit(at, "IFD" + std::to_string(pages.size()), 0, page, next) || !page.directories.front().whole) {
            break;
        }
        std::vector<std::uint32_t> value;
        for (const TiffEntry& e : page.directories.front().entries) {
            std::uint32_t* field = e.tag == 256 ? &page.width : e.tag == 257 ? &page.height : nullptr;
            if (field != nullptr && e.count == 1 && (e.type == kTypeShort || e.type == kTypeLong)
                && reader.Numbers(e.valueAt, 1, TypeSize(e.type), value)) {
                *field = value[0];
            }
        }
        pages.push_back(std::move(page));
        at = next;
    }
    return pages;
}

bool SameTiffValue(const std::uint8_t* fileA, const TiffEntry& a, const std::uint8_t* fileB, const TiffEntry& b)
{
    if (a.type != b.type || a.count != b.count || a.valueSize != b.valueSize) {
        return false;
    }
    const bool bigA = fileA != nullptr && fileA[0] == 'M';
    const bool bigB = fileB != nullptr && fileB[0] == 'M';
    const unsigned unit = std::max(1u, SwapUnit(a.type));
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
