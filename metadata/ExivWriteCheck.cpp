#include "metadata/ExivWriteCheck.h"
#include "metadata/PngExif.h"
#include "metadata/TiffLayout.h"
#include "platform/StopRequest.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <string_view>

namespace ZEVUza {

namespace {

std::vector<std::uint8_t> CopyBytes(const Exiv2::Metadatum& datum, Exiv2::ByteOrder order)
{
    const long size = datum.size();
    std::vector<std::uint8_t> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
    if (!bytes.empty()) {
        datum.copy(bytes.data(), order);
    }
    return bytes;
}

std::vector<std::uint8_t> ToBytes(const Exiv2::DataBuf& buf)
{
    if (buf.pData_ == nullptr || buf.size_ <= 0) {
        return {};
    }
    return std::vector<std::uint8_t>(buf.pData_, buf.pData_ + buf.size_);
}

// The order of identities: an Exif or Iptc datum is named by its group
// and tag number, an Xmp datum by its key.
bool IdentityLess(const CExivDatumState& a, const CExivDatumState& b)
{
    if (a.family != b.family) {
        return a.family < b.family;
    }
    if (a.family == 'X') {
        return a.key < b.key;
    }
    return a.group != b.group ? a.group < b.group : a.tag < b.tag;
}

// The positions of `data` in the order of their identities; the datums of
// one identity keep their order.
std::vector<std::size_t> ByIdentity(const std::vector<CExivDatumState>& data)
{
    std::vector<std::size_t> order(data.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&data](std::size_t a, std::size_t b) { return IdentityLess(data[a], data[b]); });
    return order;
}

constexpr std::size_t kNoPartner = static_cast<std::size_t>(-1);

// The n-th datum of an identity in `before` stands for the n-th datum of
// that identity in `after`. For each datum of `before`, the position of its
// partner in `after` (kNoPartner where `after` has fewer of the identity);
// for each datum of `after`, whether it has one in `before`.
void PairByIdentity(const std::vector<CExivDatumState>& before, const std::vector<CExivDatumState>& after,
                    std::vector<std::size_t>& partner, std::vector<bool>& hasPartner)
{
    const std::vector<std::size_t> b = ByIdentity(before);
    const std::vector<std::size_t> a = ByIdentity(after);
    partner.assign(before.size(), kNoPartner);
    hasPartner.assign(after.size(), false);
    for (std::size_t i = 0, j = 0; i < b.size() && j < a.size();) {
        if (IdentityLess(before[b[i]], after[a[j]])) {
            ++i;
        } else if (IdentityLess(after[a[j]], before[b[i]])) {
            ++j;
        } else {
            partner[b[i++]] = a[j];
            hasPartner[a[j++]] = true;
        }
    }
}

// Whether an Exif datum belongs to a maker note's group. exiv2 answers by
// the group's name, with a search of its table of groups; its answer
// depends on the group's id alone (the id is the one of the name), so it is
// asked once per id and process.
bool IsMakerGroup(const CExivDatumState& d)
{
    auto ask = [&d] {
        try {
            return Exiv2::ExifTags::isMakerGroup(d.groupName);
        } catch (...) {
            return false;
        }
    };
    // 0: not asked yet, 1: no, 2: yes.
    static std::array<std::atomic<std::uint8_t>, 1024> known{};
    if (d.group < 0 || static_cast<std::size_t>(d.group) >= known.size()) {
        return ask();
    }
    std::atomic<std::uint8_t>& answer = known[static_cast<std::size_t>(d.group)];
    std::uint8_t value = answer.load(std::memory_order_relaxed);
    if (value == 0) {
        value = ask() ? 2 : 1;
        answer.store(value, std::memory_order_relaxed);
    }
    return value == 2;
}

// Tags whose values are positions in the file: a rebuilt file moves what
// they point to. What they point to is compared through the previews and
// the thumbnail.
bool IsOffsetTag(const CExivDatumState& d)
{
    if (d.groupName == "MakerNote") {
        return d.key == "Exif.MakerNote.Offset";
    }
    if (IsMakerGroup(d)) {
        // Maker notes point at their previews with tags of these names.
        const std::string_view name = std::string_view(d.key).substr(d.key.rfind('.') + 1);
        return name.find("Offset") != std::string::npos || name.find("Start") != std::string::npos
               || name == "PreviewImage" || name == "JpgFromRaw" || name == "ThumbnailImage" || name == "Preview"
               || name == "JPEGInterchangeFormat";
    }
    switch (d.tag) {
    case 0x0111: // StripOffsets
    case 0x0144: // TileOffsets
    case 0x0201: // JPEGInterchangeFormat
    case 0x014a: // SubIFDs
    case 0x8769: // ExifTag
    case 0x8825: // GPSTag
    case 0xa005: // InteroperabilityTag
        return true;
    default:
        return false;
    }
}

// An Xmp property written, or the struct or array that holds one (exiv2
// reads "Xmp.exif.Flash" beside "Xmp.exif.Flash/exif:Fired"), or a part of one.
bool IsXmpInScope(const std::string& key, const std::set<std::string>& keys)
{
    const auto Within = [](const std::string& outer, const std::string& inner) {
        return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0
               && (inner[outer.size()] == '/' || inner[outer.size()] == '[');
    };
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& written) {
        return written == key || Within(key, written) || Within(written, key);
    });
}

constexpr std::uint16_t kXmlPacket = 0x02bc;
constexpr std::uint16_t kIptcNaa = 0x83bb;
constexpr std::uint16_t kImageResources = 0x8649;
// Photoshop's resource of the Iptc records.
constexpr std::uint16_t kIptcResource = 0x0404;

bool IsImageResources(const CExivDatumState& d)
{
    return d.family == 'E' && d.groupName == "Image" && d.tag == kImageResources;
}

// Photoshop's image resources in `bytes` but its Iptc, each as stored: the
// signature, the id, the name (a counted text padded to an even size), the
// data's size and the data (padded to an even size). Bytes after the last
// resource that reads whole are kept as one more element.
std::vector<std::vector<std::uint8_t>> ResourcesBesideIptc(const std::vector<std::uint8_t>& bytes)
{
    static const char* const kSignatures[] = {"8BIM", "AgHg", "DCSR", "PHUT"};
    std::vector<std::vector<std::uint8_t>> resources;
    const std::size_t size = bytes.size();
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t* p = bytes.data() + at;
        const bool signature = size - at >= 12
                               && std::any_of(std::begin(kSignatures), std::end(kSignatures),
                                              [p](const char* s) { return std::memcmp(p, s, 4) == 0; });
        const std::size_t name = signature ? (static_cast<std::size_t>(p[6]) + 2) & ~std::size_t{1} : 0;
        if (!signature || size - at < 6 + name + 4) {
            break;
        }
        const std::uint8_t* length = p + 6 + name;
        const std::uint64_t dataSize =
            (static_cast<std::uint64_t>(length[0]) << 24) | (length[1] << 16) | (length[2] << 8) | length[3];
        const std::uint64_t whole = 6 + name + 4 + dataSize;
        if (whole > size - at) {
            break;
        }
        // The padding of odd data, where the block holds it.
        const std::size_t end =
            at + static_cast<std::size_t>(whole) + ((dataSize & 1) != 0 && at + whole < size ? 1 : 0);
        const std::uint16_t id = static_cast<std::uint16_t>((p[4] << 8) | p[5]);
        if (id != kIptcResource) {
            resources.emplace_back(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(end));
        }
        at = end;
    }
    if (at < size) {
        resources.emplace_back(bytes.begin() + static_cast<long>(at), bytes.end());
    }
    return resources;
}

bool Allowed(const CExivDatumState& d, const CExivChangeScope& scope, bool makerNoteParsed)
{
    switch (d.family) {
    case 'E':
        if (scope.exifBlock || scope.exifTags.count({d.group, d.tag}) != 0 || IsOffsetTag(d)) {
            return true;
        }
        // A parsed maker note is rebuilt from its tags, which are compared.
        if (makerNoteParsed && d.groupName == "Photo" && d.tag == 0x927c) {
            return true;
        }
        if (scope.thumbnail && d.groupName == "Thumbnail") {
            return true;
        }
        // The tags that carry a block written anew (the Xmp packet is kept
        // as it was unless the Xmp block changed); Photoshop's resources
        // are judged apart, resource by resource.
        return d.tag != kImageResources && CarriesBlockWrittenAnew(d.groupName, d.tag, scope);
    case 'I':
        return scope.iptcBlock || scope.iptcSets.count({static_cast<std::uint16_t>(d.group), d.tag}) != 0;
    default:
        return scope.xmpBlock || IsXmpInScope(d.key, scope.xmpKeys);
    }
}

std::string Describe(const CExivDatumState& d)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, " (0x%04x)", d.tag);
    return d.family == 'X' ? d.key : d.key + buffer;
}

std::string TypeAndCount(const CExivDatumState& d)
{
    const char* name = d.family == 'X' ? "Xmp" : Exiv2::TypeInfo::typeName(static_cast<Exiv2::TypeId>(d.type));
    return (name != nullptr ? std::string(name) : "#" + std::to_string(d.type)) + " " + std::to_string(d.count);
}

bool SameDatum(const CExivDatumState& a, const CExivDatumState& b)
{
    return a.type == b.type && a.count == b.count && a.bytes == b.bytes;
}

// What every family names alike: key, group name, type and count.
CExivDatumState NamedState(char family, const Exiv2::Metadatum& datum)
{
    CExivDatumState d;
    d.family = family;
    d.key = datum.key();
    d.groupName = datum.groupName();
    d.type = datum.typeId();
    d.count = datum.count();
    return d;
}

// The Iptc block's character set as stored (Iptc.Envelope.CharacterSet);
// empty without one.
std::vector<std::uint8_t> IptcCharset(const CExivSnapshot& snapshot)
{
    for (const CExivDatumState& d : snapshot.data) {
        if (d.family == 'I' && d.group == 1 && d.tag == 90) {
            return d.bytes;
        }
    }
    return {};
}

// The Iptc texts beyond ASCII of `before` that `after` holds with the same
// bytes under another character set, so that readers read them otherwise
// (an old Latin-1 text in a block now said to be UTF-8): their keys, empty
// when there is none.
std::string TextsReadOtherwise(const CExivSnapshot& before, const CExivSnapshot& after)
{
    if (IptcCharset(before) == IptcCharset(after)) {
        return {};
    }
    std::set<std::tuple<int, std::uint16_t, std::vector<std::uint8_t>>> kept;
    for (const CExivDatumState& d : after.data) {
        if (d.family == 'I') {
            kept.emplace(d.group, d.tag, d.bytes);
        }
    }
    std::string keys;
    for (const CExivDatumState& d : before.data) {
        const bool beyondAscii = std::any_of(d.bytes.begin(), d.bytes.end(), [](std::uint8_t b) { return b >= 0x80; });
        if (d.family == 'I' && d.type == Exiv2::string && beyondAscii && kept.count({d.group, d.tag, d.bytes}) != 0
            && keys.find(d.key) == std::string::npos) {
            keys += (keys.empty() ? "" : ", ") + d.key;
        }
    }
    return keys;
}

} // namespace

CExivDatumState StateOf(const Exiv2::Exifdatum& datum)
{
    CExivDatumState d = NamedState('E', datum);
    d.group = datum.ifdId();
    d.tag = datum.tag();
    d.bytes = CopyBytes(datum, Exiv2::littleEndian);
    return d;
}

CExivDatumState StateOf(const Exiv2::Iptcdatum& datum)
{
    CExivDatumState d = NamedState('I', datum);
    d.group = datum.record();
    d.tag = datum.tag();
    d.bytes = CopyBytes(datum, Exiv2::bigEndian);
    return d;
}

CExivDatumState StateOf(const Exiv2::Xmpdatum& datum)
{
    CExivDatumState d = NamedState('X', datum);
    const std::string text = datum.toString();
    d.bytes.assign(text.begin(), text.end());
    return d;
}

bool IsExifTypeKnown(Exiv2::TypeId type)
{
    return (type >= Exiv2::unsignedByte && type <= Exiv2::tiffIfd)
           || (type >= Exiv2::unsignedLongLong && type <= Exiv2::tiffIfd8);
}

bool CarriesBlockWrittenAnew(const std::string& groupName, std::uint16_t tag, const CExivChangeScope& scope)
{
    if (groupName != "Image") {
        return false;
    }
    switch (tag) {
    case kXmlPacket:
        return scope.HasXmp();
    case kIptcNaa:
    case kImageResources:
        return scope.HasIptc();
    default:
        return false;
    }
}

bool ComparesPictures(const CExivChangeScope& scope)
{
    return !scope.thumbnail && !scope.exifBlock;
}

CExivSnapshot TakeSnapshot(Exiv2::Image& image, const std::uint8_t* file, std::size_t size, bool pictures)
{
    CExivSnapshot snapshot;
    snapshot.byteOrder = image.byteOrder();
    StopRequest::Looks looks("write-snapshot");
    std::size_t step = 0;
    snapshot.data.reserve(static_cast<std::size_t>(image.exifData().count() + image.iptcData().count())
                          + static_cast<std::size_t>(image.xmpData().count()));
    for (const Exiv2::Exifdatum& datum : image.exifData()) {
        looks.Step(step++);
        if (!IsExifTypeKnown(datum.typeId())) {
            ++snapshot.unknownExif;
            continue;
        }
        CExivDatumState d = StateOf(datum);
        if (d.groupName != "MakerNote" && IsMakerGroup(d)) {
            snapshot.makerNoteParsed = true;
        }
        snapshot.data.push_back(std::move(d));
    }
    for (const Exiv2::Iptcdatum& datum : image.iptcData()) {
        looks.Step(step++);
        snapshot.data.push_back(StateOf(datum));
    }
    for (const Exiv2::Xmpdatum& datum : image.xmpData()) {
        looks.Step(step++);
        snapshot.data.push_back(StateOf(datum));
    }
    snapshot.picturesLeftOut = !pictures;
    try {
        if (pictures) {
            Exiv2::ExifThumbC thumb(image.exifData());
            snapshot.thumbnail = ToBytes(thumb.copy());
            Exiv2::PreviewManager previews(image);
            for (const Exiv2::PreviewProperties& properties : previews.getPreviewProperties()) {
                const Exiv2::PreviewImage preview = previews.getPreviewImage(properties);
                snapshot.previews.emplace_back(preview.pData(), preview.pData() + preview.size());
            }
        }
    } catch (const std::exception&) {
        // A preview exiv2 cannot extract is compared as missing on both sides.
    }
    // A PNG holds the Iptc block as hexadecimal digits in a text chunk: the
    // empty record that ends it is looked for in the block itself.
    std::vector<std::uint8_t> profile;
    if (file != nullptr && image.imageType() == Exiv2::ImageType::png) {
        profile = PngIptcProfile(file, size);
    }
    const std::uint8_t* block = profile.empty() ? file : profile.data();
    const std::size_t blockSize = profile.empty() ? size : profile.size();
    snapshot.iptcRecords = LocateIptcRecords(image.iptcData(), file, size, &snapshot.iptcTail);
    if (!profile.empty()) {
        LocateIptcRecords(image.iptcData(), block, blockSize, &snapshot.iptcTail);
    }
    if (image.iptcData().empty() && block != nullptr) {
        // A block of one empty record, of which exiv2 reads nothing: the
        // Photoshop resource of the Iptc (0x0404, no name) that holds it.
        static constexpr std::uint8_t kResource[] = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, 0, 0, 0, 5, 0x1C};
        const std::uint8_t* hit = std::search(block, block + blockSize, std::begin(kResource), std::end(kResource));
        if (block + blockSize - hit >= static_cast<long>(sizeof kResource) + 4 && hit[13] >= 1 && hit[13] <= 9
            && hit[15] == 0 && hit[16] == 0) {
            snapshot.iptcTail.assign(hit + 12, hit + 17);
        }
    }
    return snapshot;
}

std::string FirstUnaskedChange(const CExivSnapshot& before, const CExivSnapshot& after, const CExivChangeScope& scope)
{
    std::vector<std::size_t> partner;
    std::vector<bool> hasPartner;
    PairByIdentity(before.data, after.data, partner, hasPartner);
    StopRequest::Looks looks("write-check");
    for (std::size_t i = 0; i < before.data.size(); ++i) {
        looks.Step(i);
        const CExivDatumState& d = before.data[i];
        if (Allowed(d, scope, before.makerNoteParsed)) {
            continue;
        }
        // Photoshop's resources, when the Iptc among them is written anew
        // (or removed, and with it a block left empty): every other
        // resource stays as it was.
        if (IsImageResources(d) && CarriesBlockWrittenAnew(d.groupName, d.tag, scope)) {
            const std::vector<std::uint8_t> none;
            const std::vector<std::uint8_t>& now = partner[i] == kNoPartner ? none : after.data[partner[i]].bytes;
            if (ResourcesBesideIptc(d.bytes) != ResourcesBesideIptc(now)) {
                return FormatResString(partner[i] == kNoPartner ? ResId::IDS_TAG_WOULD_BE_LOST
                                                                : ResId::IDS_TAG_WOULD_CHANGE,
                                       {Describe(d)});
            }
            continue;
        }
        if (partner[i] == kNoPartner) {
            return FormatResString(ResId::IDS_TAG_WOULD_BE_LOST, {Describe(d)});
        }
        const CExivDatumState& n = after.data[partner[i]];
        if (!SameDatum(d, n)) {
            if (d.type != n.type || d.count != n.count) {
                return FormatResString(ResId::IDS_TAG_WOULD_CHANGE_TYPE,
                                       {Describe(d), TypeAndCount(d), TypeAndCount(n)});
            }
            return FormatResString(ResId::IDS_TAG_WOULD_CHANGE, {Describe(d)});
        }
    }
    for (std::size_t i = 0; i < after.data.size(); ++i) {
        looks.Step(i);
        const CExivDatumState& d = after.data[i];
        if (!hasPartner[i] && !Allowed(d, scope, before.makerNoteParsed)) {
            return FormatResString(ResId::IDS_TAG_WOULD_BE_ADDED, {Describe(d)});
        }
    }
    const bool hadExif =
        std::any_of(before.data.begin(), before.data.end(), [](const CExivDatumState& d) { return d.family == 'E'; });
    if (!scope.exifBlock && hadExif && before.byteOrder != after.byteOrder) {
        return LoadResString(ResId::IDS_BYTE_ORDER_WOULD_CHANGE);
    }
    if (ComparesPictures(scope)) {
        if (before.picturesLeftOut || after.picturesLeftOut) {
            return LoadResString(ResId::IDS_PICTURES_NOT_COMPARED);
        }
        if (before.thumbnail != after.thumbnail) {
            return LoadResString(ResId::IDS_THUMBNAIL_WOULD_CHANGE);
        }
        if (before.previews != after.previews) {
            return LoadResString(ResId::IDS_PREVIEW_WOULD_CHANGE);
        }
    }
    if (!scope.HasIptc() && !before.iptcRecords.empty() && before.iptcRecords != after.iptcRecords) {
        return LoadResString(ResId::IDS_IPTC_ENCODED_ANEW);
    }
    // The empty dataset that ends the block, which exiv2 does not read.
    if (before.iptcTail.size() == 5 && after.iptcTail != before.iptcTail && !scope.iptcBlock
        && scope.iptcSets.count({before.iptcTail[1], before.iptcTail[2]}) == 0) {
        return FormatResString(ResId::IDS_TAG_WOULD_BE_LOST,
                               {Exiv2::IptcKey(before.iptcTail[2], before.iptcTail[1]).key()});
    }
    // A text's bytes kept under another character set are another text.
    const std::string readOtherwise = TextsReadOtherwise(before, after);
    if (!readOtherwise.empty()) {
        return FormatResString(ResId::IDS_IPTC_READ_OTHERWISE, {readOtherwise});
    }
    return {};
}

void CExivWriteRecord::ForgetAskedIptc(std::uint16_t record, std::uint16_t dataset)
{
    askedIptc.erase({record, dataset});
}

void CExivWriteRecord::ForgetNotGiven(const std::string& key)
{
    notGiven.erase(std::remove(notGiven.begin(), notGiven.end(), key), notGiven.end());
}

namespace {

// The datums of a snapshot by identity (IdentityLess), those of one
// identity in their order: found by a binary search, not a walk.
class CDatumIndex {
public:
    explicit CDatumIndex(const std::vector<CExivDatumState>& data) : m_data(data), m_order(ByIdentity(data)) {}

    // The n-th (from 0) datum of `like`'s identity, or null.
    const CExivDatumState* Nth(const CExivDatumState& like, std::size_t n) const
    {
        const auto first = std::lower_bound(m_order.begin(), m_order.end(), like, [this](std::size_t a, const auto& b) {
            return IdentityLess(m_data[a], b);
        });
        if (static_cast<std::size_t>(m_order.end() - first) <= n) {
            return nullptr;
        }
        const CExivDatumState& d = m_data[first[static_cast<long>(n)]];
        return IdentityLess(like, d) ? nullptr : &d;
    }

private:
    const std::vector<CExivDatumState>& m_data;
    std::vector<std::size_t> m_order;
};

// The index in `snapshot.data` of its first Iptc datum (its size when none).
std::size_t FirstIptcIndex(const CExivSnapshot& snapshot)
{
    const auto first = std::find_if(snapshot.data.begin(), snapshot.data.end(),
                                    [](const CExivDatumState& d) { return d.family == 'I'; });
    return static_cast<std::size_t>(first - snapshot.data.begin());
}

// Whether the stored record of the Iptc datum `held` of `snapshot` holds
// `bytes` (bytes its dataset's type does not read as they are, a number of
// three bytes, are compared as they are stored). Nothing when the records
// were not found. `firstIptc` is FirstIptcIndex(snapshot).
std::optional<bool> RecordHolds(const CExivSnapshot& snapshot, std::size_t firstIptc, const CExivDatumState* held,
                                const std::vector<std::uint8_t>& bytes)
{
    const auto at = static_cast<std::size_t>(held - snapshot.data.data());
    if (at < firstIptc || at - firstIptc >= snapshot.iptcRecords.size()) {
        return std::nullopt;
    }
    const std::string data = IptcRecordData(snapshot.iptcRecords[at - firstIptc]);
    return std::equal(data.begin(), data.end(), bytes.begin(), bytes.end(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

} // namespace

bool AskedIptcStoredAlready(const CExivWriteRecord& record, const CExivSnapshot& before)
{
    const CDatumIndex held(before.data);
    const std::size_t firstIptc = FirstIptcIndex(before);
    for (const auto& dataset : record.askedIptc) {
        const std::vector<CExivDatumState>& values = dataset.second;
        for (std::size_t n = 0; n < values.size(); ++n) {
            const CExivDatumState* d = held.Nth(values[n], n);
            if (d != nullptr && RecordHolds(before, firstIptc, d, values[n].bytes) == false) {
                return false;
            }
        }
    }
    return true;
}

std::string FirstAskedValueMissing(const CExivWriteRecord& record, const CExivSnapshot* after, bool jpeg)
{
    if (!record.notGiven.empty()) {
        return FormatResString(ResId::IDS_TAG_NOT_STORED, {record.notGiven.front()});
    }
    if (after == nullptr) {
        return {};
    }
    StopRequest::Looks looks("write-check");
    std::size_t step = 0;
    const CDatumIndex held(after->data);
    const std::size_t firstIptc = FirstIptcIndex(*after);
    // The Exif tags and Xmp properties written: each with its type, count
    // and bytes. exiv2 leaves out of a JPEG's Exif the large tags that do
    // not fit its one segment.
    for (const CExivDatumState& written : record.written) {
        looks.Step(step++);
        const CExivDatumState* d = held.Nth(written, 0);
        if (d == nullptr) {
            return written.family == 'E' && jpeg && written.bytes.size() > kLargeExifTag
                       ? FormatResString(ResId::IDS_TAG_TOO_LARGE_FOR_JPEG,
                                         {written.key, std::to_string(written.bytes.size())})
                       : FormatResString(ResId::IDS_TAG_NOT_STORED, {written.key});
        }
        if (!SameDatum(*d, written)) {
            return FormatResString(ResId::IDS_TAG_STORED_OTHERWISE, {written.key});
        }
    }
    // Every Iptc dataset written holds a datum, and the n-th value set of a
    // dataset is its n-th datum, with the bytes given.
    CExivDatumState probe;
    probe.family = 'I';
    for (const auto& [record_, dataset] : record.writtenIptc) {
        looks.Step(step++);
        probe.group = record_;
        probe.tag = dataset;
        if (held.Nth(probe, 0) == nullptr) {
            return FormatResString(ResId::IDS_TAG_NOT_STORED, {Exiv2::IptcKey(dataset, record_).key()});
        }
    }
    for (const auto& dataset : record.askedIptc) {
        const std::vector<CExivDatumState>& values = dataset.second;
        for (std::size_t n = 0; n < values.size(); ++n) {
            looks.Step(step++);
            const CExivDatumState* d = held.Nth(values[n], n);
            if (d == nullptr) {
                return FormatResString(ResId::IDS_TAG_NOT_STORED, {values[n].key});
            }
            if (d->bytes != values[n].bytes && RecordHolds(*after, firstIptc, d, values[n].bytes) != true) {
                return FormatResString(ResId::IDS_TAG_STORED_OTHERWISE, {values[n].key});
            }
        }
    }
    return {};
}

bool HoldSameData(const CExivSnapshot& before, const CExivSnapshot& after)
{
    if (before.data.size() != after.data.size() || before.unknownExif != after.unknownExif) {
        return false;
    }
    std::vector<std::size_t> partner;
    std::vector<bool> hasPartner;
    PairByIdentity(before.data, after.data, partner, hasPartner);
    for (std::size_t i = 0; i < before.data.size(); ++i) {
        if (partner[i] == kNoPartner || !SameDatum(before.data[i], after.data[partner[i]])) {
            return false;
        }
    }
    const bool hasExif =
        std::any_of(before.data.begin(), before.data.end(), [](const CExivDatumState& d) { return d.family == 'E'; });
    return !hasExif || before.byteOrder == after.byteOrder;
}

std::string TiffPictureName(std::size_t index, std::size_t count, std::uint32_t width, std::uint32_t height)
{
    return FormatResString(ResId::IDS_TIFF_PICTURE, {std::to_string(index + 1), std::to_string(count),
                                                     std::to_string(width), std::to_string(height)});
}

std::string FirstPictureLost(const std::uint8_t* before, std::size_t beforeSize, const std::uint8_t* after,
                             std::size_t afterSize, bool* fewer)
{
    const std::vector<TiffPictureDirectory> was = ListTiffPictures(before, beforeSize);
    const std::vector<TiffPictureDirectory> now = ListTiffPictures(after, afterSize);
    if (fewer != nullptr) {
        *fewer = now.size() < was.size();
    }
    const auto same = [&](const TiffPictureDirectory& a, const TiffPictureDirectory& b) {
        if (a.width != b.width || a.height != b.height || a.pieces.size() != b.pieces.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.pieces.size(); ++i) {
            if (a.pieces[i].second != b.pieces[i].second
                || !std::equal(before + a.pieces[i].first, before + a.pieces[i].first + a.pieces[i].second,
                               after + b.pieces[i].first)) {
                return false;
            }
        }
        return true;
    };
    // Each picture read stands for one written, in any order.
    std::vector<bool> taken(now.size(), false);
    for (std::size_t i = 0; i < was.size(); ++i) {
        std::size_t j = 0;
        while (j < now.size() && (taken[j] || !same(was[i], now[j]))) {
            ++j;
        }
        if (j == now.size()) {
            return FormatResString(ResId::IDS_TIFF_PICTURE_LOST,
                                   {std::to_string(i + 1), std::to_string(was.size()), std::to_string(was[i].width),
                                    std::to_string(was[i].height), std::to_string(now.size())});
        }
        taken[j] = true;
    }
    return {};
}

namespace {

// A page of a TIFF in words, as the refusals name it ("изображение 2 из 3
// (16×8)").
std::string PageName(const std::uint8_t* file, std::size_t size, const TiffDirectories& walked, std::size_t page)
{
    for (const TiffDirectory& d : walked.directories) {
        if (d.page == page && d.depth == 0) {
            const auto [width, height] = TiffDirectorySize(file, size, d);
            return TiffPictureName(page, walked.pages, width, height);
        }
    }
    return TiffPictureName(page, walked.pages, 0, 0);
}

// Tags whose values are positions in the file: what they point to moves
// with a rebuild and is compared on its own (the pictures, the directories).
bool HoldsPositions(std::uint16_t tag)
{
    switch (tag) {
    case 0x0111: // StripOffsets
    case 0x0120: // FreeOffsets
    case 0x0144: // TileOffsets
    case 0x0201: // JPEGInterchangeFormat
        return true;
    default:
        return IsTiffDirectoryPointer(tag);
    }
}

// The directories exiv2 carries into a rebuilt file, each with the group
// it shows the tags of it in.
struct ExivDirectory {
    const char* name;
    const char* group;
};
constexpr ExivDirectory kExivDirectories[] = {
    {"IFD0", "Image"},
    {"IFD0/Exif", "Photo"},
    {"IFD0/GPS", "GPSInfo"},
    {"IFD0/Exif/Interop", "Iop"},
    {"IFD0/SubIFD1", "SubImage1"},
    {"IFD0/SubIFD2", "SubImage2"},
    {"IFD0/SubIFD3", "SubImage3"},
    {"IFD0/SubIFD4", "SubImage4"},
    {"IFD0/SubIFD5", "SubImage5"},
    {"IFD0/SubIFD6", "SubImage6"},
    {"IFD0/SubIFD7", "SubImage7"},
    {"IFD0/SubIFD8", "SubImage8"},
    {"IFD0/SubIFD9", "SubImage9"},
    {"IFD1", "Thumbnail"},
    {"IFD1/SubIFD1", "SubThumb1"},
    {"IFD2", "Image2"},
    {"IFD3", "Image3"},
};

const ExivDirectory* FindExivDirectory(const std::string& name)
{
    for (const ExivDirectory& d : kExivDirectories) {
        if (name == d.name) {
            return &d;
        }
    }
    return nullptr;
}

// exiv2's IFD id of the group of a directory it carries; 0 for another.
int ExivGroupOf(const std::string& name)
{
    const ExivDirectory* d = FindExivDirectory(name);
    if (d == nullptr) {
        return 0;
    }
    try {
        return Exiv2::ExifKey(0x0100, d->group).ifdId();
    } catch (const std::exception&) {
        return 0;
    }
}

// The directories of the first page whose tags exiv2 reads and the check
// after a write compares datum by datum (FirstUnaskedChange): its own, Exif,
// GPS, interoperability and sub-directories.
bool ExivComparesDirectory(const TiffDirectory& d)
{
    return d.page == 0 && FindExivDirectory(d.name) != nullptr;
}

std::string TagNumber(std::uint16_t tag)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(tag));
    return text;
}

// The entries of a directory in the order of their tags (the file's order
// kept among those of one tag).
std::vector<TiffEntry> ByTag(std::vector<TiffEntry> entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    return entries;
}

// The directory's name from its page's own on ("IFD1/Exif" -> "Exif"),
// where it is not the page's own.
std::string NameWithinPage(const TiffDirectory& d)
{
    const std::size_t slash = d.name.find('/');
    return d.depth == 0 || slash == std::string::npos ? d.name : d.name.substr(slash + 1);
}

} // namespace

bool ExivKeepsTiffDirectory(const std::string& name)
{
    return FindExivDirectory(name) != nullptr;
}

std::string TiffRewriteRefusal(const std::uint8_t* file, std::size_t size)
{
    const TiffDirectories walked = WalkTiff(file, size);
    // Each page with the first directories of it that would be lost (those
    // below them go with them).
    std::map<std::size_t, std::string> lost;
    for (const TiffDirectory& d : walked.directories) {
        const std::size_t slash = d.name.rfind('/');
        const bool parentKept = slash == std::string::npos || ExivKeepsTiffDirectory(d.name.substr(0, slash));
        if (!ExivKeepsTiffDirectory(d.name) && parentKept) {
            std::string named = NameWithinPage(d);
            if (const auto [width, height] = TiffDirectorySize(file, size, d); d.depth > 0 && width != 0) {
                named += " (" + std::to_string(width) + "×" + std::to_string(height) + ")";
            }
            std::string& list = lost[d.page];
            list += (list.empty() ? "" : ", ") + named;
        }
    }
    if (!lost.empty()) {
        std::string named;
        for (const auto& [page, directories] : lost) {
            named += (named.empty() ? "" : "; ") + PageName(file, size, walked, page) + ": " + directories;
        }
        return FormatResString(ResId::IDS_TIFF_PAGE_DIRECTORIES, {named});
    }
    for (const TiffDirectory& d : walked.directories) {
        for (const TiffEntry& e : d.entries) {
            if (!IsClassicTiffType(e.type)) {
                return FormatResString(
                    ResId::IDS_TIFF_TAG_TYPE_NOT_KEPT,
                    {PageName(file, size, walked, d.page), TagNumber(e.tag), d.name, std::to_string(e.type)});
            }
        }
    }
    return {};
}

std::string FirstTiffDirectoryChange(const std::uint8_t* before, std::size_t beforeSize, const std::uint8_t* after,
                                     std::size_t afterSize, const CExivChangeScope& scope)
{
    const TiffDirectories was = WalkTiff(before, beforeSize);
    const TiffDirectories now = WalkTiff(after, afterSize);
    // The n-th directory of a name stands for the n-th one of that name in
    // the rebuilt file.
    std::map<std::string, std::size_t> seen;
    for (const TiffDirectory& directory : was.directories) {
        const TiffDirectory* kept = nullptr;
        std::size_t occurrence = seen[directory.name]++;
        for (const TiffDirectory& d : now.directories) {
            if (d.name == directory.name && occurrence-- == 0) {
                kept = &d;
                break;
            }
        }
        const std::string page = PageName(before, beforeSize, was, directory.page);
        // exiv2 compares the datums of those it reads: one of them may go
        // with the datums asked to go, and a clear of the Exif block takes
        // them all.
        const bool exivCompares = ExivComparesDirectory(directory);
        if (exivCompares && (scope.exifBlock || kept == nullptr)) {
            continue;
        }
        if (kept == nullptr || (directory.whole && !kept->whole)) {
            return FormatResString(ResId::IDS_TIFF_PAGE_DIRECTORY_LOST, {page, directory.name});
        }
        // Tags of a directory exiv2 shows that the write was asked to change.
        const int group = ExivGroupOf(directory.name);
        const auto asked = [&](std::uint16_t tag) { return group != 0 && scope.exifTags.count({group, tag}) != 0; };
        // Those that exiv2 compares itself.
        const auto left = [&](const TiffEntry& e) { return exivCompares && IsClassicTiffType(e.type); };
        const std::vector<TiffEntry> a = ByTag(directory.entries);
        const std::vector<TiffEntry> b = ByTag(kept->entries);
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < a.size() || j < b.size()) {
            // A tag lost, a tag added, or a tag that holds another value.
            std::optional<std::uint16_t> changed;
            if (j == b.size() || (i < a.size() && a[i].tag < b[j].tag)) {
                if (!asked(a[i].tag) && !left(a[i])) {
                    changed = a[i].tag;
                }
                ++i;
            } else if (i == a.size() || b[j].tag < a[i].tag) {
                if (!asked(b[j].tag) && !left(b[j])) {
                    changed = b[j].tag;
                }
                ++j;
            } else {
                const bool same =
                    HoldsPositions(a[i].tag) ? a[i].count == b[j].count : SameTiffValue(before, a[i], after, b[j]);
                if (!same && !asked(a[i].tag) && !(left(a[i]) && left(b[j]))) {
                    changed = a[i].tag;
                }
                ++i;
                ++j;
            }
            if (changed) {
                return FormatResString(ResId::IDS_TIFF_PAGE_TAG_CHANGED, {page, TagNumber(*changed), directory.name});
            }
        }
    }
    return {};
}

bool HoldsXmpPacket(const std::uint8_t* file, std::size_t size)
{
    if (file == nullptr || size == 0) {
        return false;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(file), size);
    const std::size_t first = bytes.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (first != std::string_view::npos && bytes[first] == '<') {
        return false;
    }
    // The packet's root element, of today's and of the first XMP writers.
    return bytes.find("<x:xmpmeta") != std::string_view::npos || bytes.find("<x:xapmeta") != std::string_view::npos;
}

namespace {

// The size of the Iptc record at `p` (marker, record, dataset, length and
// data; the length in 2 bytes, or in up to 4 more that it names), or 0 when
// the bytes there are no whole record.
std::size_t IptcRecordSize(const std::uint8_t* p, const std::uint8_t* end)
{
    if (end - p < 5 || p[0] != 0x1C) {
        return 0;
    }
    std::size_t header = 5;
    std::uint64_t length = (static_cast<std::uint32_t>(p[3]) << 8) | p[4];
    if ((length & 0x8000) != 0) {
        const std::size_t fieldSize = length & 0x7FFF;
        if (fieldSize == 0 || fieldSize > 4 || static_cast<std::size_t>(end - p) < 5 + fieldSize) {
            return 0;
        }
        length = 0;
        for (std::size_t i = 0; i < fieldSize; ++i) {
            length = (length << 8) | p[5 + i];
        }
        header += fieldSize;
    }
    if (static_cast<std::uint64_t>(end - p) < header + length) {
        return 0;
    }
    return header + static_cast<std::size_t>(length);
}

} // namespace

std::vector<std::vector<std::uint8_t>> LocateIptcRecords(const Exiv2::IptcData& iptc, const std::uint8_t* file,
                                                         std::size_t size, std::vector<std::uint8_t>* tail)
{
    if (tail != nullptr) {
        tail->clear();
    }
    std::vector<std::vector<std::uint8_t>> records;
    if (iptc.empty() || file == nullptr || size < 5) {
        return records;
    }
    // The datasets in exiv2's order, and for each length of a matched
    // beginning the longest shorter one it ends with (a string search over
    // the records: a mismatch goes on from there, not from the next start).
    using Id = std::pair<std::uint16_t, std::uint16_t>;
    std::vector<Id> ids;
    ids.reserve(static_cast<std::size_t>(iptc.count()));
    for (const Exiv2::Iptcdatum& datum : iptc) {
        ids.emplace_back(datum.record(), datum.tag());
    }
    std::vector<std::size_t> fallback(ids.size(), 0);
    for (std::size_t i = 1, k = 0; i < ids.size(); ++i) {
        while (k > 0 && ids[i] != ids[k]) {
            k = fallback[k - 1];
        }
        if (ids[i] == ids[k]) {
            ++k;
        }
        fallback[i] = k;
    }
    const std::uint8_t head[3] = {0x1C, static_cast<std::uint8_t>(ids.front().first),
                                  static_cast<std::uint8_t>(ids.front().second)};
    const std::uint8_t* end = file + size;
    // The starts of records walked already: a walk from one of them would
    // go the same way.
    std::vector<bool> walked;
    std::vector<const std::uint8_t*> chain;
    StopRequest::Looks looks("write-snapshot");
    std::size_t step = 0;
    for (const std::uint8_t* start = file; start + 3 <= end;) {
        const std::uint8_t* hit = std::search(start, end, head, head + 3);
        if (hit == end) {
            break;
        }
        start = hit + 1;
        if (walked.empty()) {
            walked.assign(size, false);
        }
        if (walked[static_cast<std::size_t>(hit - file)]) {
            continue;
        }
        chain.clear();
        std::size_t matched = 0;
        for (const std::uint8_t* p = hit;;) {
            looks.Step(step++);
            const std::size_t recordSize = IptcRecordSize(p, end);
            if (recordSize == 0 || (p != hit && walked[static_cast<std::size_t>(p - file)])) {
                break;
            }
            walked[static_cast<std::size_t>(p - file)] = true;
            chain.push_back(p);
            const Id id(p[1], p[2]);
            while (matched > 0 && id != ids[matched]) {
                matched = fallback[matched - 1];
            }
            if (id == ids[matched]) {
                ++matched;
            }
            p += recordSize;
            if (matched < ids.size()) {
                continue;
            }
            for (auto at = chain.end() - static_cast<long>(ids.size()); at != chain.end(); ++at) {
                records.emplace_back(*at, *at + IptcRecordSize(*at, end));
            }
            // An empty record right after them: marker, record, dataset and
            // a length of 0.
            if (tail != nullptr && end - p >= 5 && p[0] == 0x1C && p[1] >= 1 && p[1] <= 9 && p[3] == 0 && p[4] == 0) {
                tail->assign(p, p + 5);
            }
            return records;
        }
    }
    return records;
}

std::string IptcRecordData(const std::vector<std::uint8_t>& record)
{
    std::size_t header = 5;
    if (record.size() >= 5 && (record[3] & 0x80) != 0) {
        header += record[4] | ((record[3] & 0x7F) << 8);
    }
    return header <= record.size() ? std::string(record.begin() + static_cast<long>(header), record.end())
                                   : std::string();
}

namespace {

std::string Encoded(const Exiv2::Value& value)
{
    std::string out(static_cast<std::size_t>(std::max(0L, value.size())), '\0');
    if (!out.empty()) {
        value.copy(reinterpret_cast<Exiv2::byte*>(&out[0]), Exiv2::bigEndian);
    }
    return out;
}

} // namespace

bool KeepIptcTail(Exiv2::IptcData& iptc, const std::vector<std::uint8_t>& tail, const CExivChangeScope& scope)
{
    if (tail.size() != 5 || scope.iptcBlock || scope.iptcSets.count({tail[1], tail[2]}) != 0) {
        return false;
    }
    Exiv2::StringValue empty;
    return iptc.add(Exiv2::IptcKey(tail[2], tail[1]), &empty) == 0;
}

void KeepIptcEncoding(Exiv2::IptcData& iptc, const Exiv2::IptcData& original,
                      const std::vector<std::vector<std::uint8_t>>& records, const CExivChangeScope& scope)
{
    if (records.size() != static_cast<std::size_t>(original.count())) {
        return;
    }
    // The n-th datum of a dataset stands for the n-th one of the file.
    std::map<std::pair<int, int>, std::vector<std::size_t>> stored;
    std::size_t index = 0;
    for (const Exiv2::Iptcdatum& datum : original) {
        stored[{datum.record(), datum.tag()}].push_back(index++);
    }
    std::vector<const Exiv2::Iptcdatum*> byIndex;
    for (const Exiv2::Iptcdatum& datum : original) {
        byIndex.push_back(&datum);
    }
    std::map<std::pair<int, int>, std::size_t> seen;
    for (Exiv2::Iptcdatum& datum : iptc) {
        const std::pair<int, int> id(datum.record(), datum.tag());
        const std::size_t occurrence = seen[id]++;
        const auto it = stored.find(id);
        if (it == stored.end() || occurrence >= it->second.size()) {
            continue;
        }
        const std::size_t at = it->second[occurrence];
        const std::string raw = IptcRecordData(records[at]);
        const std::string now = Encoded(datum.value());
        if (now == raw) {
            continue;
        }
        Exiv2::StringValue keep;
        const bool asked = scope.iptcBlock || scope.iptcSets.count({datum.record(), datum.tag()}) != 0;
        if (now == Encoded(byIndex[at]->value()) && !asked) {
            // Unchanged: exiv2 would encode it otherwise than the file has it.
            // (A value asked for is given with its own bytes, which the file
            // may store otherwise: a number of three bytes set to 4.)
            keep.read(raw);
        } else if (datum.typeId() == Exiv2::time && raw.size() == 6 && now.size() == 11
                   && now.compare(6, 5, "+0000") == 0) {
            // A new time over one stored without zone stays without zone.
            keep.read(now.substr(0, 6));
        } else {
            continue;
        }
        datum.setValue(&keep);
    }
}

} // namespace ZEVUza
