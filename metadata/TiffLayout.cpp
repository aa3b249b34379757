#include "metadata/TiffLayout.h"

#include <algorithm>
#include <array>

namespace ZEVUza {

namespace {

constexpr std::uint16_t kNewSubfileType = 254;
constexpr std::uint16_t kStripOffsets = 273;
constexpr std::uint16_t kStripByteCounts = 279;
constexpr std::uint16_t kTileOffsets = 324;
constexpr std::uint16_t kTileByteCounts = 325;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;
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

} // namespace

std::optional<TiffPictureLayout> FindTiffPicture(const TiffReadAt& read, std::uint64_t fileSize)
{
    std::array<std::uint8_t, 8> header{};
    if (fileSize < header.size() || !read(0, header.size(), header.data())) {
        return std::nullopt;
    }
    bool big = false;
    if (header[0] == 'I' && header[1] == 'I' && header[2] == 42 && header[3] == 0) {
        big = false;
    } else if (header[0] == 'M' && header[1] == 'M' && header[2] == 0 && header[3] == 42) {
        big = true;
    } else {
        return std::nullopt;
    }
    const Reader reader(read, big);
    const std::uint64_t ifd = reader.Number(header.data() + 4, 4);
    std::array<std::uint8_t, 2> countBytes{};
    if (ifd < header.size() || ifd + 2 > fileSize || !read(ifd, 2, countBytes.data())) {
        return std::nullopt;
    }
    const std::uint32_t entryCount = reader.Number(countBytes.data(), 2);
    const std::uint64_t directorySize = 2 + 12ull * entryCount + 4;
    if (entryCount == 0 || entryCount > kMostEntries || ifd + directorySize > fileSize) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(directorySize));
    if (!read(ifd, raw.size(), raw.data())) {
        return std::nullopt;
    }
    std::vector<Entry> entries;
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
            return std::nullopt;
        }
        entries.push_back(e);
    }
    const auto find = [&entries](std::uint16_t tag) -> const Entry* {
        const auto it = std::find_if(entries.begin(), entries.end(), [tag](const Entry& e) { return e.tag == tag; });
        return it != entries.end() ? &*it : nullptr;
    };
    if (const Entry* kind = find(kNewSubfileType)) {
        std::vector<std::uint32_t> value;
        if (kind->count != 1 || (kind->type != kTypeLong && kind->type != kTypeShort)
            || !reader.Numbers(kind->valueAt, 1, TypeSize(kind->type), value) || value[0] != 0) {
            return std::nullopt;
        }
    }
    const Entry* offsets = find(kStripOffsets);
    const Entry* counts = find(kStripByteCounts);
    if (offsets == nullptr && counts == nullptr) {
        offsets = find(kTileOffsets);
        counts = find(kTileByteCounts);
    } else if (find(kTileOffsets) != nullptr || find(kTileByteCounts) != nullptr) {
        return std::nullopt;
    }
    if (offsets == nullptr || counts == nullptr || offsets->count != counts->count || offsets->count == 0
        || offsets->count > kMostPieces) {
        return std::nullopt;
    }
    for (const Entry* e : {offsets, counts}) {
        if (e->type != kTypeShort && e->type != kTypeLong) {
            return std::nullopt;
        }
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
    if (Overlaps(layout.ranges, 0, header.size()) || Overlaps(layout.ranges, ifd, directorySize)) {
        return std::nullopt;
    }
    for (const Entry& e : entries) {
        if (!e.inline_ && Overlaps(layout.ranges, e.valueAt, e.valueSize)) {
            return std::nullopt;
        }
        if (std::find(kPointerTags.begin(), kPointerTags.end(), e.tag) != kPointerTags.end()
            && (e.type == kTypeLong || e.type == 13)) {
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
