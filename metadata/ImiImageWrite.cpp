// Writing an image's changed metadata into a target file, the block
// operations (clear, copy between blocks) and the changes made to a set
// before a write (GPS defaults, 35-mm focal length).
#include "metadata/ImiImage.h"

#include "metadata/ExifNumbers.h"
#include "metadata/ExivBridge.h"
#include "metadata/ExivWriteCheck.h"
#include "metadata/ImageKind.h"
#include "metadata/ImiExiv.h"
#include "metadata/IptcBlockEnd.h"
#include "metadata/PngExif.h"
#include "metadata/XmpSidecar.h"
#include "metadata/ImiVarNumeric.h"
#include "metadata/ImiVarText.h"
#include "metadata/JpegLayout.h"
#include "metadata/XmpGuard.h"
#include "platform/FsUtil.h"
#include "platform/StopRequest.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace ZEVUza {

namespace {

CTagsRegistryServer* Server()
{
    return CTagsRegistryServer::GetServer();
}

// The registry allows writing a value of this entry: a valid value (or an
// empty text: an export gives a tag's empty text back as such) of a tag the
// registry knows that is neither ReadOnly nor System.
bool IsWritable(const CImiMetadataEntry& entry)
{
    const CTagsRegistryServer* server = Server();
    if (server == nullptr || !entry.Value()) {
        return false;
    }
    const bool emptyText = entry.Value()->GetTypeId() == itAscii && entry.Value()->GetSize() == 0;
    if (!entry.Value()->IsValid() && !emptyText) {
        return false;
    }
    const CTagsRegNodeTag* node = server->FindTagNode(entry.GetKey());
    return node != nullptr && node->IsWritable();
}

// The value's bytes in `order`; false for a value without bytes or without
// such a form.
bool RawForm(const CImiVar& value, std::vector<std::uint8_t>& raw, Exiv2::ByteOrder order)
{
    const int size = value.GetSize();
    if (size <= 0) {
        return false;
    }
    raw.assign(static_cast<std::size_t>(size), 0);
    return value.ToRaw(raw.data(), size, order == Exiv2::bigEndian ? boBigEndian : boLittleEndian);
}

// The exiv2 value of an Exif entry. Texts go through exiv2's string form,
// which stores the terminating NUL in the count. A comment with a character
// code header (UserComment, the GPS processing method and area) is an exiv2
// comment value read in little-endian order, the order in which the reader
// copies it out of every file: exiv2 then stores its "UNICODE" text as
// UCS-2 in the byte order of the file, where exiv2 and ExifTool read it.
Exiv2::Value::AutoPtr MakeExifValue(const CImiVar& value, const Exiv2::ExifKey& key)
{
    std::vector<std::uint8_t> raw;
    if (value.GetTypeId() == itAscii) {
        // An empty text is a text too (an export gives it back so): its one
        // terminating NUL, as cameras write an empty Artist.
        if (value.GetSize() > 0 && !RawForm(value, raw, Exiv2::littleEndian)) {
            return Exiv2::Value::AutoPtr();
        }
        Exiv2::Value::AutoPtr v(new Exiv2::AsciiValue);
        // A NUL inside the text stays (a copyright of two parts); those
        // that end it go, exiv2 adds the one terminator.
        std::string text(reinterpret_cast<const char*>(raw.data()), raw.size());
        while (!text.empty() && text.back() == '\0') {
            text.pop_back();
        }
        if (v->read(text.empty() ? std::string(1, '\0') : text) != 0) {
            return Exiv2::Value::AutoPtr();
        }
        return v;
    }
    if (!RawForm(value, raw, Exiv2::littleEndian)) {
        return Exiv2::Value::AutoPtr();
    }
    int exivType = 0;
    if (!ExivTypeFromImiType(value.GetTypeId(), &exivType)) {
        return Exiv2::Value::AutoPtr();
    }
    if (exivType == Exiv2::undefined && key.defaultTypeId() == Exiv2::comment) {
        exivType = Exiv2::comment;
    }
    Exiv2::Value::AutoPtr v = Exiv2::Value::create(static_cast<Exiv2::TypeId>(exivType));
    if (v.get() == nullptr || v->read(raw.data(), static_cast<long>(raw.size()), Exiv2::littleEndian) != 0) {
        return Exiv2::Value::AutoPtr();
    }
    return v;
}

// The value in the numeric type the file stores the tag with, when that
// differs from the value's own and every element fits it exactly; else the
// value as it is.
Exiv2::Value::AutoPtr KeepStoredType(Exiv2::Value::AutoPtr value, Exiv2::TypeId stored)
{
    EImiVarType from = itInvalid0;
    EImiVarType to = itInvalid0;
    if (value.get() == nullptr || value->typeId() == stored
        || !ImiTypeFromExivType(static_cast<int>(value->typeId()), &from)
        || !ImiTypeFromExivType(static_cast<int>(stored), &to)) {
        return value;
    }
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(value->size()));
    value->copy(raw.data(), Exiv2::littleEndian);
    std::vector<std::uint8_t> converted;
    int count = 0;
    if (!ConvertRawNumbers(raw, from, to, converted, &count)) {
        return value;
    }
    Exiv2::Value::AutoPtr kept = Exiv2::Value::create(stored);
    if (kept.get() == nullptr
        || kept->read(converted.data(), static_cast<long>(converted.size()), Exiv2::littleEndian) != 0) {
        return value;
    }
    return kept;
}

// TIFF-based files keep their XMP packet in the tag XMLPacket of IFD0, which
// exiv2 serialises anew from what it parsed (properties it cannot represent
// are lost, the toolkit's name changes) unless it is told to write a packet
// as it stands: the file's own, as long as no block operation changed the Xmp.
void KeepTiffXmpPacket(Exiv2::Image& image)
{
    const Exiv2::ExifData& exif = image.exifData();
    const auto it = FindExifDatum(exif, Exiv2::ExifKey(0x02bc, "Image"));
    if (it == exif.end() || it->size() <= 0) {
        return;
    }
    std::string packet(static_cast<std::size_t>(it->size()), '\0');
    it->copy(reinterpret_cast<Exiv2::byte*>(&packet[0]), Exiv2::littleEndian);
    image.writeXmpFromPacket(true);
    // (exiv2 decodes the packet it is given, and refuses one it cannot read
    // with no text of its own.)
    XmpCallGuard guard;
    try {
        image.setXmpPacket(packet);
    } catch (const Exiv2::AnyError&) {
        throw std::runtime_error(LoadResString(ResId::IDS_XML_PACKET_UNREADABLE));
    }
}

// What exiv2 would write otherwise than the file holds it, taken out of the
// Exif data just before the write:
// - exiv2 reads Canon's AFInfo (0x0026) also as tags 0x2600 to 0x260e of
//   the Canon group, which it then writes into a rebuilt maker note as tags
//   of their own. The AFInfo datum holds them all; read again, exiv2
//   derives them from it as before.
// - An entry of no TIFF type (type 0) means nothing to any reader. exiv2
//   would write it at the head of its rebuilt directory, where ExifTool then
//   gives up the whole directory (see IsExifTypeKnown).
void DropWhatExivWouldMisplace(Exiv2::ExifData& exif)
{
    const Exiv2::ExifKey afInfo(0x0026, "Canon");
    const bool canonAfInfo = FindExifDatum(exif, afInfo) != exif.end();
    const int canon = afInfo.ifdId();
    for (auto it = exif.begin(); it != exif.end();) {
        if ((canonAfInfo && it->ifdId() == canon && it->tag() >= 0x2600 && it->tag() <= 0x260e)
            || !IsExifTypeKnown(it->typeId())) {
            it = exif.erase(it);
        } else {
            ++it;
        }
    }
}

// A sidecar whose packet exiv2 wrote back as it was read: exiv2 wrapped it in
// a packet wrapper of its own, a second one when it had one. The file's own
// bytes are the packet; `repaired` takes them, and `data` and `size` then
// point there.
void KeepSidecarBytes(const Exiv2::Image& image, const CImiMemFileIo& io, const std::uint8_t*& data, std::size_t& size,
                      std::vector<std::uint8_t>& repaired)
{
    if (image.imageType() != Exiv2::ImageType::xmp || io.GetData() == nullptr) {
        return;
    }
    const std::string_view written(reinterpret_cast<const char*>(data), size);
    const std::string_view packet(reinterpret_cast<const char*>(io.GetData()), static_cast<std::size_t>(io.GetSize()));
    if (SidecarBytesAsRead(written, packet).data() == written.data()) {
        return;
    }
    repaired.assign(packet.begin(), packet.end());
    data = repaired.data();
    size = repaired.size();
}

// The exiv2 value of an Iptc dataset, of the type exiv2 reads the dataset
// with: a text, a date and a time from their text forms; every other
// dataset (the binary numbers of the IIM, two bytes each, and the
// undefined data) from its bytes, which the dataset stores in big-endian
// order. Null when the value has no such form.
Exiv2::Value::AutoPtr MakeIptcValue(const CImiVar& value, const Exiv2::IptcKey& key)
{
    if (IsExactClass<CImiVarStoredBytes>(&value)) {
        // Bytes the dataset's own type would not keep: given as they are.
        const std::string& bytes = static_cast<const CImiVarStoredBytes&>(value).GetBytes();
        Exiv2::Value::AutoPtr v = Exiv2::Value::create(Exiv2::string);
        if (v.get() == nullptr
            || v->read(reinterpret_cast<const Exiv2::byte*>(bytes.data()), static_cast<long>(bytes.size()),
                       Exiv2::bigEndian)
                   != 0) {
            return Exiv2::Value::AutoPtr();
        }
        return v;
    }
    Exiv2::TypeId type;
    Exiv2::ByteOrder order = Exiv2::littleEndian;
    switch (value.GetTypeId()) {
    case itAscii:
        type = Exiv2::string;
        break;
    case itIptcDate:
        type = Exiv2::date;
        break;
    case itIptcTime:
        type = Exiv2::time;
        break;
    case itByte:
    case itUShort:
    case itULong:
    case itUndefined:
        type = Exiv2::IptcDataSets::dataSetType(key.tag(), key.record());
        order = Exiv2::bigEndian;
        break;
    default:
        return Exiv2::Value::AutoPtr();
    }
    std::vector<std::uint8_t> raw;
    // An empty text is a dataset without bytes.
    const bool emptyText = IsEmptyIptcText(value);
    if (!emptyText && !RawForm(value, raw, order)) {
        return Exiv2::Value::AutoPtr();
    }
    Exiv2::Value::AutoPtr v = Exiv2::Value::create(type);
    if (v.get() == nullptr
        || (emptyText ? v->read(std::string()) : v->read(raw.data(), static_cast<long>(raw.size()), order)) != 0) {
        return Exiv2::Value::AutoPtr();
    }
    // A number of another size than the dataset's stores other bytes than
    // were given (exiv2 reads a two-byte number of each pair of bytes).
    if (order == Exiv2::bigEndian && v->size() != static_cast<long>(raw.size())) {
        return Exiv2::Value::AutoPtr();
    }
    return v;
}

// Moves a dataset with bytes to the end of the block when an empty one would
// end it, where exiv2 would not read it back (metadata/IptcBlockEnd.h).
// Returns the key of an empty dataset that nothing can follow, else "".
std::string KeepEmptyIptcReadable(Exiv2::IptcData& iptc)
{
    std::vector<IptcSlot> slots;
    for (const Exiv2::Iptcdatum& datum : iptc) {
        slots.push_back({datum.record(), datum.tag(), datum.size() == 0});
    }
    const IptcBlockEnd end = FindIptcBlockEnd(slots);
    if (!end.readable) {
        for (std::size_t i = slots.size(); i-- > 0;) {
            if (slots[i].record == end.lastRecord) {
                return Exiv2::IptcKey(slots[i].dataset, slots[i].record).key();
            }
        }
    }
    if (end.moveLast != IptcBlockEnd::kNothing) {
        const auto at = iptc.begin() + static_cast<long>(end.moveLast);
        const Exiv2::Iptcdatum moved = *at;
        iptc.erase(at);
        iptc.add(moved);
    }
    return {};
}

// An Xmp property without content, which exiv2 does not serialise.
bool IsEmptyXmp(const Exiv2::Xmpdatum& datum)
{
    if (datum.count() == 0) {
        return true;
    }
    const auto* langAlt = dynamic_cast<const Exiv2::LangAltValue*>(&datum.value());
    if (langAlt != nullptr) {
        for (const auto& item : langAlt->value_) {
            if (!item.second.empty()) {
                return false;
            }
        }
        return true;
    }
    return false;
}

bool HasNonAscii(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Texts we write are UTF-8: when we wrote text beyond ASCII into a block
// without a character set, the block names UTF-8, so that readers do not
// take it for Latin-1 (as they take a block without one). The block's other
// texts are read by that mark too: where one of them goes beyond ASCII,
// readers would read it otherwise than before (an old Latin-1 text would
// turn into other letters), so the write is refused with the reason
// (std::runtime_error, a failed write). `old` holds the block's texts beyond
// ASCII as they were before this write, by key (IptcTextsBeyondAscii).
// True when it added the character set.
bool MarkIptcUtf8(Exiv2::IptcData& iptc, bool wroteNonAscii, const std::set<std::string>& old)
{
    const Exiv2::IptcKey charsetKey("Iptc.Envelope.CharacterSet");
    if (!wroteNonAscii || iptc.findKey(charsetKey) != iptc.end()) {
        return false;
    }
    // Only a text beyond ASCII that is new asks for the mark: the old ones
    // of a repeatable dataset are written again with it.
    bool fresh = false;
    for (const Exiv2::Iptcdatum& datum : iptc) {
        if (datum.typeId() == Exiv2::string) {
            const std::string text = datum.toString();
            fresh = fresh || (HasNonAscii(text) && old.count(datum.key() + '\0' + text) == 0);
        }
    }
    if (!fresh) {
        return false;
    }
    std::string others;
    for (const Exiv2::Iptcdatum& datum : iptc) {
        if (datum.typeId() != Exiv2::string) {
            continue;
        }
        const std::string text = datum.toString();
        if (old.count(datum.key() + '\0' + text) != 0 && others.find(datum.key()) == std::string::npos) {
            others += (others.empty() ? "" : ", ") + datum.key();
        }
    }
    if (!others.empty()) {
        throw std::runtime_error(FormatResString(ResId::IDS_IPTC_CHARSET, {others}));
    }
    Exiv2::StringValue utf8("\x1b%G");
    iptc.add(charsetKey, &utf8);
    return true;
}

// The block's texts beyond ASCII, each as its key, a NUL and the text.
std::set<std::string> IptcTextsBeyondAscii(const Exiv2::IptcData& iptc)
{
    std::set<std::string> texts;
    for (const Exiv2::Iptcdatum& datum : iptc) {
        if (datum.typeId() == Exiv2::string) {
            const std::string text = datum.toString();
            if (HasNonAscii(text)) {
                texts.insert(datum.key() + '\0' + text);
            }
        }
    }
    return texts;
}

// The first datum of each dataset of an Iptc block, where exiv2's findKey
// finds it, kept up to date as values are set and datasets erased: a value
// set finds its datum without a walk over the block.
class CIptcFirstDatum {
public:
    explicit CIptcFirstDatum(Exiv2::IptcData& iptc) : m_iptc(iptc) { Index(); }

    // Replaces the value of the dataset's first datum, or adds a datum at the
    // end of the block.
    void Set(const Exiv2::IptcKey& key, Exiv2::Value& value)
    {
        const auto it = m_first.find({key.record(), key.tag()});
        if (it != m_first.end()) {
            (m_iptc.begin() + static_cast<long>(it->second))->setValue(&value);
        } else if (m_iptc.add(key, &value) == 0) {
            m_first.emplace(std::make_pair(key.record(), key.tag()), static_cast<std::size_t>(m_iptc.count() - 1));
        }
    }
    // Erases the dataset's first datum, when it has one.
    void Erase(const Exiv2::IptcKey& key)
    {
        const auto it = m_first.find({key.record(), key.tag()});
        if (it != m_first.end()) {
            // The block moves every later datum: they are indexed anew.
            m_iptc.erase(m_iptc.begin() + static_cast<long>(it->second));
            Index();
        }
    }

private:
    void Index()
    {
        m_first.clear();
        std::size_t at = 0;
        for (const Exiv2::Iptcdatum& datum : m_iptc) {
            m_first.emplace(std::make_pair(datum.record(), datum.tag()), at++);
        }
    }

    Exiv2::IptcData& m_iptc;
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::size_t> m_first;
};

// The Iptc character set's record and dataset (Iptc.Envelope.CharacterSet).
constexpr std::pair<std::uint16_t, std::uint16_t> kIptcCharsetId{1, 90};

// A copy the rule of every write refuses for this file (its `what` the
// reason); the file stays as it was.
class CopyRefused final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

TagKey IptcKeyOf(const Exiv2::Iptcdatum& datum)
{
    return 0x03000000u | (static_cast<std::uint32_t>(datum.record() & 0xFF) << 16) | datum.tag();
}

Exiv2::IptcKey MakeIptcKey(TagKey key)
{
    return Exiv2::IptcKey(static_cast<std::uint16_t>(key & 0xFFFF), static_cast<std::uint16_t>((key >> 16) & 0xFF));
}

// The first Exif tag of the file read that the rebuilt file still holds,
// that its set would hold (a tag the registry knows, with a value) and that
// is no tag of the picture's layout; empty when there is none.
std::string FirstExifTagKept(const CExivSnapshot& before, const CExivSnapshot& after)
{
    const CTagsRegistryServer* server = Server();
    if (server == nullptr) {
        return {};
    }
    for (const CExivDatumState& d : after.data) {
        if (d.family != 'E' || d.bytes.empty()) {
            continue;
        }
        const TagKey key = TagKeyFromExifGroup(*server, d.groupName, d.tag);
        if (key == 0 || IsImageStructureTag(key)) {
            continue;
        }
        if (std::any_of(before.data.begin(), before.data.end(), [&d](const CExivDatumState& b) {
                return b.family == 'E' && b.group == d.group && b.tag == d.tag;
            })) {
            return d.key;
        }
    }
    return {};
}

} // namespace

void CImiImage::SetThumbnail(CImiPtr<CImiThumbnail> thumbnail)
{
    m_thumbnail = std::move(thumbnail);
    m_thumbnailSet = true;
}

std::optional<Exiv2::ExifKey> CImiImage::MakeExifKey(const CImiMetadataEntry& entry)
{
    const CTagsRegistryServer* server = Server();
    return server != nullptr ? ExivKeyFromTagKey(*server, entry.GetKey()) : std::nullopt;
}

bool CImiImage::IsComputedAperture(const CImiMetadataEntry& entry) const
{
    if (!m_computedAperture || entry.GetKey() != KeyOfPath("/Exif/Photo/Aperture") || !entry.Value()) {
        return false;
    }
    return IsExactClass<CImiVarRational>(entry.Value().Get()) && entry.Value()->Compare(m_computedAperture.Get()) == 0
           && static_cast<const CImiVarRational*>(entry.Value().Get())->GetRationals()
                  == static_cast<const CImiVarRational*>(m_computedAperture.Get())->GetRationals();
}

bool CImiImage::IsOwnFile(const struct stat& target)
{
    // Writing over the image's own file would truncate it before its new
    // bytes are complete: the caller writes into another file and replaces.
    struct stat own {};
    if (::stat(m_io.GetPath().c_str(), &own) == 0 && own.st_dev == target.st_dev && own.st_ino == target.st_ino) {
        m_lastErrorText = LoadResString(ResId::IDS_TARGET_IS_OWN_FILE);
        return true;
    }
    return false;
}

HRESULT CImiImage::SaveToFile(const char* path)
{
    m_lastErrorText.clear();
    if (m_exivImage == nullptr) {
        return E_IMI_IMAGE_NOT_OPEN;
    }
    if (path == nullptr || *path == '\0') {
        return E_INVALIDARG;
    }
    struct stat other {};
    if (::stat(path, &other) == 0 && IsOwnFile(other)) {
        return E_INVALIDARG;
    }
    CImiStreamFileIo target(path);
    HRESULT hr = target.Open(ImiIoWrite);
    if (FAILED(hr)) {
        return hr;
    }
    CRebuilt rebuilt;
    hr = TakeOrRebuild(rebuilt);
    if (FAILED(hr)) {
        return hr;
    }
    // 7. The bytes into the target.
    hr = target.Write(rebuilt.data, static_cast<std::uint64_t>(rebuilt.size));
    const HRESULT closed = target.Close();
    if (SUCCEEDED(hr)) {
        hr = closed;
    }
    if (FAILED(hr)) {
        // Leave no partial file behind under the target's name.
        std::error_code ec;
        std::filesystem::resize_file(path, 0, ec);
        RestoreExivImage();
    }
    return hr;
}

HRESULT CImiImage::PrepareWrite(bool& unchanged)
{
    m_lastErrorText.clear();
    unchanged = false;
    m_prepared.reset();
    if (m_exivImage == nullptr) {
        return E_IMI_IMAGE_NOT_OPEN;
    }
    auto rebuilt = std::make_unique<CRebuilt>();
    const HRESULT hr = Rebuild(*rebuilt, &unchanged);
    if (SUCCEEDED(hr) && !unchanged) {
        m_prepared = std::move(rebuilt);
    }
    return hr;
}

HRESULT CImiImage::TakeOrRebuild(CRebuilt& rebuilt)
{
    if (m_prepared) {
        rebuilt = std::move(*m_prepared);
        m_prepared.reset();
        return S_OK;
    }
    return Rebuild(rebuilt);
}

HRESULT CImiImage::SaveToDescriptor(int fd)
{
    return WriteToDescriptor(fd, nullptr);
}

HRESULT CImiImage::SaveToDescriptor(int fd, std::shared_ptr<const ByteBlock>& written)
{
    return WriteToDescriptor(fd, &written);
}

HRESULT CImiImage::WriteToDescriptor(int fd, std::shared_ptr<const ByteBlock>* written)
{
    m_lastErrorText.clear();
    if (written != nullptr) {
        written->reset();
    }
    if (m_exivImage == nullptr) {
        return E_IMI_IMAGE_NOT_OPEN;
    }
    struct stat other {};
    if (fd < 0 || ::fstat(fd, &other) != 0 || !S_ISREG(other.st_mode)) {
        return E_INVALIDARG;
    }
    if (IsOwnFile(other)) {
        return E_INVALIDARG;
    }
    CRebuilt rebuilt;
    HRESULT hr = TakeOrRebuild(rebuilt);
    if (FAILED(hr)) {
        return hr;
    }
    // 7. The bytes into the file, from its start.
    hr = ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 ? S_OK : HResultFromLastError();
    if (SUCCEEDED(hr)) {
        hr = FsUtil::WriteAll(fd, rebuilt.data, rebuilt.size);
    }
    if (SUCCEEDED(hr) && written != nullptr) {
        // 8. The bytes written handed over as they are, without a copy.
        try {
            *written = rebuilt.repaired.empty() ? TakeRebuiltBytes()
                                                : ByteBlock::Copy(rebuilt.repaired.data(), rebuilt.repaired.size());
            if (*written == nullptr || (*written)->size() != rebuilt.size) {
                hr = E_IMI_WRITE_FAILED;
            }
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        } catch (const std::exception&) {
            hr = E_IMI_WRITE_FAILED;
        }
    }
    if (FAILED(hr)) {
        // Leave no partial file behind.
        (void)::ftruncate(fd, 0);
        RestoreExivImage();
        if (written != nullptr) {
            written->reset();
        }
    }
    return hr;
}

namespace {

// The rebuilt file held in the block exiv2 built it in: its memory io hands
// the block over to another one on transfer. Where exiv2 rewrote the bytes
// it was opened on in place (a TIFF-based file), the block is the image's
// file buffer, which `keep` keeps alive.
class CExivRebuiltBytes final : public ByteBlock {
public:
    CExivRebuiltBytes(std::unique_ptr<Exiv2::MemIo> io, std::shared_ptr<const ByteBlock> keep)
        : ByteBlock(io->size() > 0 ? io->mmap(false) : nullptr, static_cast<std::size_t>(io->size())),
          m_io(std::move(io)), m_keep(std::move(keep))
    {
    }

private:
    std::unique_ptr<Exiv2::MemIo> m_io;
    std::shared_ptr<const ByteBlock> m_keep;
};

} // namespace

std::shared_ptr<const ByteBlock> CImiImage::TakeRebuiltBytes()
{
    auto held = std::make_unique<Exiv2::MemIo>();
    held->transfer(m_exivImage->io());
    if (held->size() == 0) {
        return nullptr;
    }
    return std::make_shared<CExivRebuiltBytes>(std::move(held), m_io.GetSharedBytes());
}

bool CImiImage::WriteLeavesBytes() const
{
    return m_exivImage != nullptr
           && (m_exivImage->imageType() == Exiv2::ImageType::jpeg || m_exivImage->imageType() == Exiv2::ImageType::png);
}

// What the steps of one rebuild hand on to each other.
struct CImiImage::CRebuildWork {
    // The caller asks whether the write changes anything (PrepareWrite):
    // the refusals of a rebuild wait until the blocks are known to change.
    bool askUnchanged = false;
    // Why a TIFF-based file's directories would not survive the rebuild
    // (empty: they would).
    std::string directoriesRefused;
    // A JPEG whose segments can all be told apart (always true for other
    // formats), or why not.
    bool jpeg = false;
    bool pictureKnown = true;
    std::string pictureProblem;
    // The file as exiv2 read it, and its Iptc data.
    CExivSnapshot before;
    Exiv2::IptcData originalIptc;
    // The exiv2 keys of the GPS defaults this write adds.
    std::vector<std::string> defaults;
};

HRESULT CImiImage::Rebuild(CRebuilt& rebuilt, bool* unchanged)
{
    m_exifKept = false;
    m_pictureDropped = false;
    CRebuildWork work;
    work.askUnchanged = unchanged != nullptr;
    // 1. What is refused before exiv2's image is touched.
    if (const HRESULT refused = RefuseBeforeRebuild(work); FAILED(refused)) {
        return refused;
    }
    std::vector<std::string> messages;
    CExivMessageScope scope(&messages);
    // After a failure of a later step the exiv2 image describes the file
    // again, not what the failed write made of it.
    const auto fail = [this](HRESULT result) {
        RestoreExivImage();
        return result;
    };
    // 2. What the file held as exiv2 reads it: the check after the write
    //    compares the rebuilt file with it.
    if (const HRESULT hr = TakeStateBefore(work); FAILED(hr)) {
        return fail(hr);
    }
    // 3. The changed entries into exiv2's containers.
    if (const HRESULT hr = GuardExiv([&] { return GiveChangesToExiv(work); }); FAILED(hr)) {
        return fail(hr);
    }
    // 4. A write that changes no value rebuilds nothing; one that does meets
    //    the refusals left for this point.
    if (unchanged != nullptr) {
        HRESULT hr = GuardExiv([&] {
            *unchanged = ChangesNothing(work.before, work.defaults);
            return S_OK;
        });
        if (SUCCEEDED(hr) && *unchanged) {
            return S_OK;
        }
        if (SUCCEEDED(hr)) {
            hr = RefuseChangedWrite(work);
        }
        if (FAILED(hr)) {
            return fail(hr);
        }
    }
    // 5. What exiv2 would store otherwise than the file has it is given in
    //    the file's own form; what the rebuilt file must hold is noted.
    if (const HRESULT hr = GuardExiv([&] { return KeepWhatExivWouldChange(work); }); FAILED(hr)) {
        return fail(hr);
    }
    // 6. exiv2 rebuilds the file in memory.
    if (const HRESULT hr = GuardExiv([&] { return RebuildInMemory(rebuilt); }); FAILED(hr)) {
        return fail(hr);
    }
    // 7. Format repairs of what exiv2 wrote.
    if (!FinishPng(rebuilt)) {
        return fail(E_IMI_WRITE_FAILED);
    }
    if (!m_write->scope.HasXmp()) {
        KeepSidecarBytes(*m_exivImage, m_io, rebuilt.data, rebuilt.size, rebuilt.repaired);
    }
    // 8. The check after the write: the rebuilt file holds what was asked
    //    and everything else as it was.
    if (const HRESULT hr = CheckRebuilt(rebuilt, work); FAILED(hr)) {
        return fail(hr);
    }
    return S_OK;
}

HRESULT CImiImage::GuardExiv(const std::function<HRESULT()>& step)
{
    try {
        return step();
    } catch (const Exiv2::AnyError& e) {
        // Some of exiv2's refusals carry no text: the failure still says
        // which it is.
        m_lastErrorText = *e.what() != '\0' ? std::string(e.what())
                                            : FormatResString(ResId::IDS_EXIV2_REFUSED, {std::to_string(e.code())});
        return e.code() == Exiv2::kerWritingImageFormatUnsupported || e.code() == Exiv2::kerInvalidSettingForImage
                   ? E_IMI_WRITE_NOT_SUPPORTED
                   : E_IMI_WRITE_FAILED;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        m_lastErrorText = e.what();
        return E_IMI_WRITE_FAILED;
    }
}

HRESULT CImiImage::RefuseBeforeRebuild(CRebuildWork& work)
{
    // A picture left unread: the clear is decided without it, or it is read.
    if (m_io.HasDeferredPicture()) {
        const HRESULT settled = SettleDeferredPicture();
        if (FAILED(settled)) {
            return settled;
        }
    }
    // Blocks left unread must be cleared: written back, they would be lost.
    if (m_blocksUnread
        && ((m_clearExifOnRead && !m_write->scope.exifBlock) || (m_clearXmpOnRead && !m_write->scope.xmpBlock))) {
        m_lastErrorText = LoadResString(ResId::IDS_BLOCK_NOT_READ);
        return E_IMI_WRITE_FAILED;
    }
    // The refusals below wait, where the caller asks whether the write
    // changes anything, until the blocks are known to change (step 4).
    if (!work.askUnchanged && !m_readDamage.empty() && !m_exifCleared) {
        m_lastErrorText = m_readDamage.front();
        return E_IMI_WRITE_FAILED;
    }
    // A TIFF-based file whose directories exiv2 would not carry over, at
    // any depth of any page, or would carry with a value cut.
    work.directoriesRefused = TiffRewriteRefusal(m_io.GetData(), static_cast<std::size_t>(m_io.GetSize()));
    if (!work.askUnchanged && !work.directoriesRefused.empty()) {
        m_lastErrorText = work.directoriesRefused;
        return E_IMI_WRITE_FAILED;
    }
    // A JPEG whose segments cannot all be told apart would lose what exiv2
    // does not recognise.
    work.jpeg = m_exivImage->imageType() == Exiv2::ImageType::jpeg;
    JpegPicture picture;
    work.pictureKnown =
        !work.jpeg
        || ReadJpegPicture(m_io.GetData(), static_cast<std::size_t>(m_io.GetSize()), picture, work.pictureProblem);
    if (!work.askUnchanged && !work.pictureKnown) {
        m_lastErrorText = FormatResString(ResId::IDS_JPEG_RISK, {work.pictureProblem});
        return E_IMI_WRITE_FAILED;
    }
    return S_OK;
}

HRESULT CImiImage::TakeStateBefore(CRebuildWork& work)
{
    // Taken when exiv2's image was first changed (a clear, a copy, or this
    // write), or else the bytes are read again.
    try {
        ExivToChange();
        const bool pictures = ComparesPictures(m_write->scope);
        if (!m_stateAsRead || (pictures && m_stateAsRead->snapshot.picturesLeftOut)) {
            m_stateAsRead = TakeStateAsRead(pictures);
        }
        work.before = std::move(m_stateAsRead->snapshot);
        work.originalIptc = std::move(m_stateAsRead->iptc);
        m_stateAsRead.reset();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        m_lastErrorText = FormatResString(ResId::IDS_CANNOT_READ_AGAIN, {e.what()});
        return E_IMI_WRITE_FAILED;
    }
    return S_OK;
}

HRESULT CImiImage::GiveChangesToExiv(CRebuildWork& work)
{
    if (m_metadata) {
        // A format that cannot hold a block the set changes is refused
        // rather than written without it.
        const bool exifHeld =
            m_exifFromBlock || !HasFlaggedEntries(kFamilyExif) || m_exivImage->supportsMetadata(Exiv2::mdExif);
        const bool iptcHeld =
            m_iptcFromBlock || !HasFlaggedEntries(kFamilyIptc) || m_exivImage->supportsMetadata(Exiv2::mdIptc);
        if (!exifHeld || !iptcHeld) {
            const char* block = !exifHeld ? "Exif" : "Iptc";
            m_lastErrorText = m_exivImage->imageType() == Exiv2::ImageType::xmp
                                  ? FormatResString(ResId::IDS_SIDECAR_HOLDS_XMP_ALONE, {block})
                                  : FormatResString(ResId::IDS_FORMAT_HOLDS_NO_BLOCK, {m_exivImage->mimeType(), block});
            return E_IMI_WRITE_NOT_SUPPORTED;
        }
        if (!m_exifFromBlock) {
            // The defaults go with a write that changes something else;
            // alone they are no reason to write.
            const TagKey version = KeyOfPath("/Exif/Gps/VersionID");
            const TagKey datum = KeyOfPath("/Exif/Gps/MapDatum");
            const bool hadVersion = m_metadata->FindItem(version) != nullptr;
            const bool hadDatum = m_metadata->FindItem(datum) != nullptr;
            AddGpsDefaults();
            if (!hadVersion && m_metadata->FindItem(version) != nullptr) {
                work.defaults.emplace_back("Exif.GPSInfo.GPSVersionID");
            }
            if (!hadDatum && m_metadata->FindItem(datum) != nullptr) {
                work.defaults.emplace_back("Exif.GPSInfo.GPSMapDatum");
            }
            if (m_metadata->GetItemCount(kFamilyExif) > 0) {
                WriteExifEntries();
            }
            WriteThumbnail();
        }
        if (!m_iptcFromBlock && m_metadata->GetItemCount(kFamilyIptc) > 0) {
            WriteIptcEntries();
        }
    }
    // A value asked for that exiv2 could not be given is not written: the
    // file fails, also where nothing else would change.
    if (const std::string missing = FirstAskedValueMissing(*m_write, nullptr); !missing.empty()) {
        m_lastErrorText = missing;
        return E_IMI_WRITE_FAILED;
    }
    return S_OK;
}

HRESULT CImiImage::RefuseChangedWrite(const CRebuildWork& work)
{
    if (!m_readDamage.empty() && !m_exifCleared) {
        // A maker note exiv2 could not read stays as raw bytes whose
        // offsets a rebuilt file would break: it cannot be kept.
        const bool makerNote = !work.before.makerNoteParsed
                               && std::any_of(work.before.data.begin(), work.before.data.end(),
                                              [](const CExivDatumState& d) { return d.key == "Exif.Photo.MakerNote"; });
        m_lastErrorText = makerNote ? FormatResString(ResId::IDS_MAKER_NOTE_UNREADABLE, {m_readDamage.front()})
                                    : m_readDamage.front();
        return E_IMI_WRITE_FAILED;
    }
    if (!work.pictureKnown) {
        m_lastErrorText = FormatResString(ResId::IDS_JPEG_RISK, {work.pictureProblem});
        return E_IMI_WRITE_FAILED;
    }
    if (!work.directoriesRefused.empty()) {
        m_lastErrorText = work.directoriesRefused;
        return E_IMI_WRITE_FAILED;
    }
    return S_OK;
}

HRESULT CImiImage::KeepWhatExivWouldChange(const CRebuildWork& work)
{
    // exiv2 encodes every Iptc dataset anew: those it would store otherwise
    // than the file has them keep the file's bytes.
    KeepIptcEncoding(m_exivImage->iptcData(), work.originalIptc, work.before.iptcRecords, m_write->scope);
    // The empty dataset that ends the file's block, which exiv2 did not
    // read, ends it again; every dataset before it reads again.
    const bool tailKept = KeepIptcTail(m_exivImage->iptcData(), work.before.iptcTail, m_write->scope);
    if (const std::string empty = tailKept ? std::string() : KeepEmptyIptcReadable(m_exivImage->iptcData());
        !empty.empty()) {
        m_lastErrorText = FormatResString(ResId::IDS_IPTC_EMPTY_AT_END, {empty});
        return E_IMI_WRITE_FAILED;
    }
    DropWhatExivWouldMisplace(m_exivImage->exifData());
    if (!m_write->scope.HasXmp()) {
        KeepTiffXmpPacket(*m_exivImage);
    }
    // What the rebuilt file must hold: every Exif and Iptc tag of the blocks
    // as they are given to exiv2, but the tags that carry a block written
    // anew, which go with an emptied block (what they carried is checked as
    // the block's own datums).
    m_expectedKeys.clear();
    for (const Exiv2::Exifdatum& datum : m_exivImage->exifData()) {
        if (!CarriesBlockWrittenAnew(datum.groupName(), datum.tag(), m_write->scope)) {
            m_expectedKeys.push_back(datum.key());
        }
    }
    // (The empty dataset kept at the end is read by no exiv2.)
    const Exiv2::IptcData& iptcGiven = m_exivImage->iptcData();
    for (auto it = iptcGiven.begin(); it != iptcGiven.end(); ++it) {
        if (!tailKept || std::next(it) != iptcGiven.end()) {
            m_expectedKeys.push_back(it->key());
        }
    }
    for (const Exiv2::Xmpdatum& datum : m_exivImage->xmpData()) {
        if (!IsEmptyXmp(datum)) {
            m_expectedKeys.push_back(datum.key());
        }
    }
    std::sort(m_expectedKeys.begin(), m_expectedKeys.end());
    m_expectedKeys.erase(std::unique(m_expectedKeys.begin(), m_expectedKeys.end()), m_expectedKeys.end());
    return S_OK;
}

HRESULT CImiImage::RebuildInMemory(CRebuilt& rebuilt)
{
    {
        XmpCallGuard guard;
        m_exivImage->writeMetadata();
    }
    // The rebuilt file where exiv2 built it (the image's io): not copied.
    Exiv2::BasicIo& io = m_exivImage->io();
    const long size = io.size();
    const Exiv2::byte* data = size > 0 ? io.mmap(false) : nullptr;
    if (size <= 0 || data == nullptr) {
        return E_IMI_WRITE_FAILED;
    }
    rebuilt.data = data;
    rebuilt.size = static_cast<std::size_t>(size);
    return S_OK;
}

HRESULT CImiImage::CheckRebuilt(const CRebuilt& rebuilt, const CRebuildWork& work)
{
    // A TIFF-based file keeps every picture it holds (its pages, a picture
    // beside a reduced copy) whole: exiv2 keeps only those it knows of, and
    // the clear of the Exif block only the main one. Compared with the
    // bytes as read, which exiv2 may have rewritten in place where the io
    // keeps no copy apart (then the file's layout, and with it every
    // picture, stayed where it was).
    const std::shared_ptr<const ByteBlock> pristine = m_io.GetPristineBytes();
    const std::uint8_t* asRead = pristine ? pristine->data() : m_io.GetData();
    const auto readSize = static_cast<std::size_t>(m_io.GetSize());
    const std::string lost = FirstPictureLost(asRead, readSize, rebuilt.data, rebuilt.size, &m_pictureDropped);
    if (!lost.empty()) {
        m_lastErrorText = lost;
        return E_IMI_WRITE_FAILED;
    }
    // Every directory of every page, at any depth, keeps its tags, each with
    // its value (exiv2 reads only some of them, and compares none of those
    // it does not read).
    const std::string directoryChanged =
        FirstTiffDirectoryChange(asRead, readSize, rebuilt.data, rebuilt.size, m_write->scope);
    if (!directoryChanged.empty()) {
        m_lastErrorText = directoryChanged;
        return E_IMI_WRITE_FAILED;
    }
    // The rebuilt file, read again, holds what was written and every other
    // datum as it was.
    const HRESULT verified = VerifyWritten(rebuilt.data, static_cast<long>(rebuilt.size), work.before);
    if (FAILED(verified)) {
        return verified;
    }
    // A JPEG's picture is the file's picture byte for byte.
    std::string difference;
    if (work.jpeg
        && !SameJpegPicture(m_io.GetData(), static_cast<std::size_t>(m_io.GetSize()), rebuilt.data, rebuilt.size,
                            difference)) {
        m_lastErrorText = FormatResString(ResId::IDS_JPEG_PICTURE_WOULD_CHANGE, {difference});
        return E_IMI_WRITE_FAILED;
    }
    return S_OK;
}

bool CImiImage::ChangesNothing(const CExivSnapshot& asRead, const std::vector<std::string>& defaults)
{
    // A segment left unread is one the write leaves out of the file.
    if (m_write->scope.thumbnail || m_blocksUnread) {
        return false;
    }
    // A cleared Xmp block removes the file's packet, also one that exiv2
    // could not parse and so shows no property of.
    if (m_write->scope.xmpBlock && m_exivImage->xmpData().empty()
        && HoldsXmpPacket(m_io.GetData(), static_cast<std::size_t>(m_io.GetSize()))) {
        return false;
    }
    CExivSnapshot now = TakeSnapshot(*m_exivImage, nullptr, 0, false);
    // The defaults the write added where the file has none.
    const auto hasKey = [&asRead](const std::string& key) {
        return std::any_of(asRead.data.begin(), asRead.data.end(),
                           [&key](const CExivDatumState& d) { return d.key == key; });
    };
    for (const std::string& key : defaults) {
        if (!hasKey(key)) {
            now.data.erase(std::remove_if(now.data.begin(), now.data.end(),
                                          [&key](const CExivDatumState& d) { return d.key == key; }),
                           now.data.end());
        }
    }
    return HoldSameData(asRead, now) && AskedIptcStoredAlready(*m_write, asRead);
}

bool CImiImage::FinishPng(CRebuilt& rebuilt)
{
    if (m_exivImage->imageType() != Exiv2::ImageType::png || m_write->scope.exifBlock) {
        return true;
    }
    CPngExifChunk chunk;
    if (!FindPngExifChunk(m_io.GetData(), static_cast<std::size_t>(m_io.GetSize()), chunk)) {
        return true;
    }
    // The file kept its Exif in an eXIf chunk: it stays there, in its byte
    // order, not in the text chunk exiv2 writes.
    if (m_exivImage->exifData().empty()) {
        return true;
    }
    std::vector<std::uint8_t> block;
    rebuilt.repaired.assign(rebuilt.data, rebuilt.data + rebuilt.size);
    if (!EncodeExifBlock(chunk.data, m_exivImage->exifData(), block)
        || !PutPngExifChunk(rebuilt.repaired, block, chunk.beforeImageData)) {
        m_lastErrorText = LoadResString(ResId::IDS_PNG_EXIF_CHUNK);
        return false;
    }
    // From here on the repaired copy is the rebuilt file.
    rebuilt.data = rebuilt.repaired.data();
    rebuilt.size = rebuilt.repaired.size();
    return true;
}

void CImiImage::RestoreExivImage()
{
    if (!m_io.IsOpen()) {
        return;
    }
    CExivMessageScope scope(nullptr);
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(m_io.GetData(), static_cast<long>(m_io.GetSize()));
        {
            XmpCallGuard guard;
            image->readMetadata();
        }
        m_exivImage.reset(image.release());
        m_blocksUnread = false;
        m_unreadView = {};
        KeepXmpPacket();
        m_exivAsRead = true;
        m_stateAsRead.reset();
        m_prepared.reset();
        m_exifFromBlock = false;
        m_iptcFromBlock = false;
        m_exifCleared = false;
        m_write->Clear();
    } catch (const std::exception&) {
        // The bytes exiv2 read once no longer read: no state of exiv2's is
        // left to write from, and every later write is refused as for an
        // image that is not open.
        m_exivImage.reset();
    }
}

std::unique_ptr<CExivReadState> CImiImage::TakeStateAsRead(bool pictures)
{
    Exiv2::Image::AutoPtr again;
    if (!m_exivAsRead) {
        again = Exiv2::ImageFactory::open(m_io.GetData(), static_cast<long>(m_io.GetSize()));
        XmpCallGuard guard;
        again->readMetadata();
    }
    Exiv2::Image& read = again.get() != nullptr ? *again : *m_exivImage;
    auto state = std::make_unique<CExivReadState>();
    state->snapshot = TakeSnapshot(read, m_io.GetData(), static_cast<std::size_t>(m_io.GetSize()), pictures);
    state->iptc = read.iptcData();
    return state;
}

Exiv2::Image& CImiImage::ExivToChange()
{
    m_prepared.reset();
    if (m_exivAsRead && !m_stateAsRead) {
        try {
            m_stateAsRead = TakeStateAsRead(ComparesPictures(m_write->scope));
        } catch (const std::exception&) {
            // The write reads the file again.
        }
    }
    m_exivAsRead = false;
    return *m_exivImage;
}

bool CImiImage::HasFlaggedEntries(TagGroupSelector selector) const
{
    for (CImiMetadata::POSITION pos = m_metadata->GetFirstItem(selector); pos != nullptr;
         m_metadata->GetNextItem(pos, selector)) {
        const CImiMetadataEntry& entry = m_metadata->GetAt(pos);
        if (entry.IsModified() && entry.GetKey() != 0 && (!entry.Value() || IsWritable(entry))
            && !IsComputedAperture(entry)) {
            return true;
        }
    }
    return false;
}

HRESULT CImiImage::VerifyWritten(const std::uint8_t* data, long size, const CExivSnapshot& before)
{
    // The rebuilt file must parse again and hold every tag that was set:
    // some formats take a block and silently store only part of it.
    try {
        std::vector<std::string> messages;
        CExivMessageScope scope(&messages);
        Exiv2::Image::AutoPtr check = Exiv2::ImageFactory::open(data, size);
        if (check.get() == nullptr) {
            m_lastErrorText = LoadResString(ResId::IDS_WRITTEN_NOT_READ_BACK);
            return E_IMI_WRITE_FAILED;
        }
        {
            XmpCallGuard guard;
            check->readMetadata();
        }
        const CExivSnapshot after =
            TakeSnapshot(*check, data, static_cast<std::size_t>(size), ComparesPictures(m_write->scope));
        std::vector<std::string_view> present;
        present.reserve(after.data.size());
        for (const CExivDatumState& d : after.data) {
            present.emplace_back(d.key);
        }
        std::sort(present.begin(), present.end());
        // What exiv2 reports reading the rebuilt file that it did not report
        // reading the original.
        for (const std::string& line : messages) {
            if (line.rfind("Error: ", 0) == 0
                && std::find(m_readMessages.begin(), m_readMessages.end(), line) == m_readMessages.end()) {
                m_lastErrorText = FormatResString(ResId::IDS_WRITTEN_READS_WITH_ERROR, {line.substr(7)});
                return E_IMI_WRITE_FAILED;
            }
        }
        // Every value asked for is held with the bytes it was given.
        if (const std::string missing =
                FirstAskedValueMissing(*m_write, &after, m_exivImage->mimeType() == "image/jpeg");
            !missing.empty()) {
            m_lastErrorText = missing;
            return E_IMI_WRITE_FAILED;
        }
        // exiv2 drops what some formats cannot take (a maker note it cannot
        // rebuild) and still reports success.
        for (const std::string& key : m_expectedKeys) {
            if (!std::binary_search(present.begin(), present.end(), std::string_view(key))) {
                m_lastErrorText = FormatResString(ResId::IDS_TAG_WOULD_BE_LOST, {key});
                return E_IMI_WRITE_FAILED;
            }
        }
        // Every datum the write was not asked to change comes back as it was.
        const std::string changed = FirstUnaskedChange(before, after, m_write->scope);
        if (!changed.empty()) {
            m_lastErrorText = changed;
            return E_IMI_WRITE_FAILED;
        }
        // A clear of the Exif block that the format cannot hold (a TIFF keeps
        // the tags exiv2 counts as its picture's own, some of which are no
        // tags of its layout) is refused here, before the new file is
        // written: the check of the cleared file would refuse it for the
        // same tag.
        const std::string kept = m_exifCleared ? FirstExifTagKept(before, after) : std::string();
        if (!kept.empty()) {
            m_exifKept = true;
            m_lastErrorText = FormatResString(ResId::IDS_EXIF_KEPT, {kept});
            return E_IMI_WRITE_NOT_SUPPORTED;
        }
    } catch (const std::exception&) {
        m_lastErrorText = LoadResString(ResId::IDS_WRITTEN_NOT_READ_BACK);
        return E_IMI_WRITE_FAILED;
    }
    return S_OK;
}

bool CImiImage::WriteExifEntries()
{
    const CTagsRegistryServer* server = Server();
    if (server == nullptr) {
        return false;
    }
    Exiv2::ExifData& exif = m_exivImage->exifData();
    // A later entry of a tag overwrites or deletes what an earlier one wrote.
    auto Forget = [this](const Exiv2::ExifKey& key) {
        m_write->ForgetNotGiven(key.key());
        auto& written = m_write->written;
        const int ifd = key.ifdId();
        const std::uint16_t tag = key.tag();
        written.erase(std::remove_if(written.begin(), written.end(),
                                     [ifd, tag](const CExivDatumState& d) {
                                         return d.family == 'E' && d.group == ifd && d.tag == tag;
                                     }),
                      written.end());
    };
    StopRequest::Looks looks("write-apply");
    std::size_t step = 0;
    for (CImiMetadata::POSITION pos = m_metadata->GetFirstItem(kFamilyExif); pos != nullptr;
         m_metadata->GetNextItem(pos, kFamilyExif)) {
        looks.Step(step++);
        const CImiMetadataEntry& entry = m_metadata->GetAt(pos);
        if (!entry.IsModified() || entry.GetKey() == 0) {
            continue;
        }
        // The datum of the entry's own group and tag number.
        const std::optional<Exiv2::ExifKey> key = MakeExifKey(entry);
        if (!key) {
            continue;
        }
        try {
            if (!entry.Value()) {
                const auto it = FindExifDatum(exif, *key);
                if (it != exif.end()) {
                    exif.erase(it);
                    m_write->scope.AddExif(*key);
                }
                Forget(*key);
                continue;
            }
            if (IsComputedAperture(entry) || !IsWritable(entry)) {
                continue;
            }
            Exiv2::Value::AutoPtr value = MakeExifValue(*entry.Value(), *key);
            if (value.get() == nullptr) {
                m_write->notGiven.push_back(key->key());
                continue;
            }
            auto it = FindExifDatum(exif, *key);
            if (it != exif.end()) {
                // The type the file stores the tag with stays when the new
                // value fits it (an SRational resolution, an SLong rating).
                value = KeepStoredType(value, it->typeId());
                it->setValue(value.get());
            } else {
                exif.add(*key, value.get());
                it = FindExifDatum(exif, *key);
            }
            m_write->scope.AddExif(*key);
            Forget(*key);
            if (it != exif.end()) {
                m_write->written.push_back(StateOf(*it));
            }
        } catch (const Exiv2::AnyError&) {
            m_write->notGiven.push_back(key->key());
        }
    }
    return true;
}

void CImiImage::WriteThumbnail()
{
    // The file's thumbnail stays as it is unless it was replaced or removed.
    if (m_thumbnail && m_thumbnail->IsReplaced()) {
        std::vector<std::uint8_t> bytes;
        if (m_thumbnail->Encode(bytes) && !bytes.empty()) {
            Exiv2::ExifThumb thumb(m_exivImage->exifData());
            thumb.setJpegThumbnail(bytes.data(), static_cast<long>(bytes.size()));
            m_write->scope.thumbnail = true;
        }
    } else if (!m_thumbnail && m_thumbnailSet) {
        Exiv2::ExifThumb thumb(m_exivImage->exifData());
        thumb.erase();
        m_write->scope.thumbnail = true;
    }
}

void CImiImage::WriteIptcEntries()
{
    const CTagsRegistryServer* server = Server();
    if (server == nullptr) {
        return;
    }
    Exiv2::IptcData& iptc = m_exivImage->iptcData();

    // What earlier entries (or writes) of a dataset set, which a later one
    // overwrites or deletes.
    auto ForgetAsked = [this](const Exiv2::IptcKey& key) {
        m_write->ForgetAskedIptc(key.record(), key.tag());
        m_write->ForgetNotGiven(key.key());
    };
    // Repeatable datasets with a flagged entry: the file's data of such a
    // dataset become exactly the set's entries of it, in order.
    std::set<TagKey> rewritten;
    for (CImiMetadata::POSITION pos = m_metadata->GetFirstItem(kFamilyIptc); pos != nullptr;
         m_metadata->GetNextItem(pos, kFamilyIptc)) {
        const CImiMetadataEntry& entry = m_metadata->GetAt(pos);
        if (entry.IsModified() && (server->GetTagFlags(entry.GetKey()) & tfRepeatable) != 0
            && server->FindTagNode(entry.GetKey()) != nullptr) {
            if (rewritten.insert(entry.GetKey()).second) {
                ForgetAsked(MakeIptcKey(entry.GetKey()));
            }
            m_write->scope.AddIptc((entry.GetKey() >> 16) & 0xFF, entry.GetKey() & 0xFFFF);
        }
    }

    std::map<TagKey, std::vector<std::shared_ptr<Exiv2::Value>>> newValues;
    CIptcFirstDatum firstOf(iptc);
    StopRequest::Looks looks("write-apply");
    std::size_t step = 0;
    bool wroteNonAscii = false;
    const std::set<std::string> oldTexts = IptcTextsBeyondAscii(iptc);
    auto MarkUtf8 = [this, &oldTexts](Exiv2::IptcData& data, bool nonAscii) {
        if (MarkIptcUtf8(data, nonAscii, oldTexts)) {
            m_write->scope.AddIptc(1, 90);
        }
    };
    for (CImiMetadata::POSITION pos = m_metadata->GetFirstItem(kFamilyIptc); pos != nullptr;
         m_metadata->GetNextItem(pos, kFamilyIptc)) {
        looks.Step(step++);
        const CImiMetadataEntry& entry = m_metadata->GetAt(pos);
        const TagKey key = entry.GetKey();
        if (rewritten.count(key) != 0) {
            // Every value of a dataset written anew, flagged or not, is one
            // the file must hold afterwards.
            if (IsWritable(entry)) {
                Exiv2::Value::AutoPtr value = MakeIptcValue(*entry.Value(), MakeIptcKey(key));
                if (value.get() != nullptr) {
                    wroteNonAscii = wroteNonAscii || (entry.IsModified() && HasNonAscii(value->toString()));
                    m_write->AskIptc(StateOf(Exiv2::Iptcdatum(MakeIptcKey(key), value.get())));
                    newValues[key].emplace_back(value.release());
                    m_write->writtenIptc.emplace((key >> 16) & 0xFF, key & 0xFFFF);
                } else {
                    m_write->notGiven.push_back(MakeIptcKey(key).key());
                }
            }
            continue;
        }
        if (!entry.IsModified() || key == 0) {
            continue;
        }
        try {
            const Exiv2::IptcKey iptcKey = MakeIptcKey(key);
            m_write->scope.AddIptc(iptcKey.record(), iptcKey.tag());
            ForgetAsked(iptcKey);
            if (!entry.Value()) {
                firstOf.Erase(iptcKey);
                continue;
            }
            if (!IsWritable(entry)) {
                continue;
            }
            Exiv2::Value::AutoPtr value = MakeIptcValue(*entry.Value(), iptcKey);
            if (value.get() == nullptr) {
                m_write->notGiven.push_back(iptcKey.key());
                continue;
            }
            wroteNonAscii = wroteNonAscii || HasNonAscii(value->toString());
            firstOf.Set(iptcKey, *value);
            m_write->writtenIptc.emplace(iptcKey.record(), iptcKey.tag());
            m_write->AskIptc(StateOf(Exiv2::Iptcdatum(iptcKey, value.get())));
        } catch (const Exiv2::AnyError&) {
            m_write->notGiven.push_back(MakeIptcKey(key).key());
        }
    }
    if (rewritten.empty()) {
        MarkUtf8(iptc, wroteNonAscii);
        return;
    }

    // Rebuild the block: a rewritten dataset takes the place of its first
    // datum in the file, or, when the file had none, the place before the
    // first dataset with a higher number.
    Exiv2::IptcData rebuilt;
    std::set<TagKey> placed;
    auto place = [&](TagKey key) {
        placed.insert(key);
        for (const auto& value : newValues[key]) {
            Exiv2::Iptcdatum datum(MakeIptcKey(key), value.get());
            rebuilt.add(datum);
        }
    };
    std::set<TagKey> inFile;
    for (const Exiv2::Iptcdatum& datum : iptc) {
        inFile.insert(IptcKeyOf(datum));
    }
    for (const Exiv2::Iptcdatum& datum : iptc) {
        looks.Step(step++);
        const TagKey key = IptcKeyOf(datum);
        for (const TagKey pending : rewritten) {
            if (pending < key && placed.count(pending) == 0 && inFile.count(pending) == 0) {
                place(pending);
            }
        }
        if (rewritten.count(key) != 0) {
            if (placed.count(key) == 0) {
                place(key);
            }
            continue;
        }
        rebuilt.add(datum);
    }
    for (const TagKey pending : rewritten) {
        if (placed.count(pending) == 0) {
            place(pending);
        }
    }
    iptc = rebuilt;
    MarkUtf8(iptc, wroteNonAscii);
}

void CImiImage::AddGpsDefaults()
{
    if (!m_metadata || m_metadata->GetItemCount(kFamilyExif) == 0 || m_metadata->GetItemCount(kGroupExifGps) == 0) {
        return;
    }
    const TagKey version = KeyOfPath("/Exif/Gps/VersionID");
    if (version != 0 && m_metadata->FindItem(version) == nullptr) {
        CImiPtr<CImiVarByte> value = new CImiVarByte(4, 0);
        value->SetItems({2, 2, 0, 0});
        m_metadata->AddItemCopy(version, value.Get());
    }
    const TagKey datum = KeyOfPath("/Exif/Gps/MapDatum");
    if (datum != 0 && m_metadata->FindItem(datum) == nullptr) {
        CImiPtr<CImiVarAscii> value = new CImiVarAscii("WGS-84", 0);
        m_metadata->AddItemCopy(datum, value.Get());
    }
}

bool CImiImage::Set35mmFocalLength(double factor)
{
    if (!m_metadata || !(factor > 0.00001) || !std::isfinite(factor)) {
        return false;
    }
    const TagKey focalKey = KeyOfPath("/Exif/Photo/FocalLength");
    const TagKey key35 = KeyOfPath("/Exif/Photo/FocalLengthIn35mmFilm");
    if (focalKey == 0 || key35 == 0) {
        return false;
    }
    const CImiVarPtr focal = m_metadata->GetValue(focalKey);
    if (!focal || !IsExactClass<CImiVarRational>(focal.Get())) {
        return false;
    }
    const auto& items = static_cast<const CImiVarRational*>(focal.Get())->GetRationals();
    if (items.empty() || items[0].denominator == 0) {
        return false;
    }
    const double length = static_cast<double>(items[0].numerator) / static_cast<double>(items[0].denominator) * factor;
    if (!std::isfinite(length) || std::trunc(length) > 65535.0 || length < 0.0) {
        return false;
    }
    CImiVarPtr value = CreateVarForTag(key35);
    auto* shortValue = dynamic_cast<CImiVarShort*>(value.Get());
    if (shortValue == nullptr) {
        return false;
    }
    std::vector<std::uint16_t> elements = shortValue->GetItems();
    if (elements.empty()) {
        elements.push_back(0);
    }
    elements[0] = static_cast<std::uint16_t>(std::trunc(length));
    shortValue->SetItems(std::move(elements));
    return m_metadata->SetValue(key35, value);
}

void CImiImage::ClearMetadata()
{
    if (m_metadata && m_exivImage != nullptr) {
        ClearEveryBlock();
    }
    m_metadata.Release();
}

void CImiImage::ClearEveryBlock()
{
    m_write->scope.exifBlock = m_write->scope.iptcBlock = m_write->scope.xmpBlock = true;
    Exiv2::Image& image = ExivToChange();
    image.clearExifData();
    image.clearIptcData();
    image.clearXmpData();
    image.writeXmpFromPacket(false);
    m_exifFromBlock = true;
    m_iptcFromBlock = true;
    m_exifCleared = true;
    EmptySidecarPacket();
}

bool CImiImage::ClearsEveryBlockAlone() const
{
    const CExivChangeScope& scope = m_write->scope;
    return !m_metadata && m_exifCleared && scope.exifBlock && scope.iptcBlock && scope.xmpBlock && !scope.thumbnail
           && scope.exifTags.empty() && scope.iptcSets.empty() && scope.xmpKeys.empty() && m_write->written.empty()
           && m_write->writtenIptc.empty() && m_write->notGiven.empty() && !m_thumbnailSet
           && m_exivImage->exifData().empty() && m_exivImage->iptcData().empty() && m_exivImage->xmpData().empty();
}

HRESULT CImiImage::SettleDeferredPicture()
{
    // Only the clear of every block was asked for when the picture was
    // left out: anything else is written from a whole file or not at all.
    if (!ClearsEveryBlockAlone()) {
        m_lastErrorText = LoadResString(ResId::IDS_BLOCK_NOT_READ);
        return E_IMI_WRITE_FAILED;
    }
    // 1. The same clear, rebuilt and checked on a copy whose strips are one
    //    byte each: a format that keeps the picture's own tags, and a clear
    //    that drops a picture directory (a page), are refused there as the
    //    whole file would be, without the picture being read. Any other outcome decides nothing: the file is read whole
    //    and the clear rebuilt from it.
    if (std::shared_ptr<ByteBlock> shrunk = m_io.MapWithShrunkPicture()) {
        CImiPtr<CImiImage> trial = new CImiImage;
        trial->SetDecodeThumbnail(false);
        trial->SetReadSet(false);
        bool unchanged = false;
        if (SUCCEEDED(trial->OpenHeld(m_io.GetPath(), std::move(shrunk), m_io.GetStat()))
            && SUCCEEDED(trial->ReadMetadata())) {
            trial->ClearMetadata();
            const HRESULT tried = trial->PrepareWrite(unchanged);
            if (tried == E_IMI_WRITE_NOT_SUPPORTED && trial->m_exifKept) {
                m_lastErrorText = trial->m_lastErrorText;
                m_exifKept = true;
                return E_IMI_WRITE_NOT_SUPPORTED;
            }
            // A directory dropped is a matter of the layout alone, which the
            // copy shares with the file.
            if (tried == E_IMI_WRITE_FAILED && trial->m_pictureDropped) {
                m_lastErrorText = trial->m_lastErrorText;
                m_pictureDropped = true;
                return E_IMI_WRITE_FAILED;
            }
        }
    }
    // 2. The picture, then exiv2 reads the whole file again, and the clear
    //    is made again on what it read: the written file owes nothing to
    //    the bytes read without the picture.
    HRESULT hr = m_io.ReadDeferredPicture();
    if (FAILED(hr)) {
        return hr;
    }
    hr = OpenExiv();
    if (SUCCEEDED(hr)) {
        hr = ReadBlocks();
    }
    if (hr == E_OUTOFMEMORY) {
        return hr;
    }
    if (FAILED(hr)) {
        m_lastErrorText = FormatResString(ResId::IDS_CANNOT_READ_AGAIN,
                                          {m_readMessages.empty() ? ResultText(hr) : m_readMessages.back()});
        return E_IMI_WRITE_FAILED;
    }
    m_write->Clear();
    ClearEveryBlock();
    return S_OK;
}

void CImiImage::ClearExif()
{
    if (m_metadata && m_exivImage != nullptr) {
        m_write->scope.exifBlock = true;
        ExivToChange().clearExifData();
        m_exifFromBlock = true;
        m_exifCleared = true;
    }
}

void CImiImage::ClearIptc()
{
    if (m_metadata && m_exivImage != nullptr) {
        m_write->scope.iptcBlock = true;
        ExivToChange().clearIptcData();
        m_iptcFromBlock = true;
    }
}

void CImiImage::ClearXmp()
{
    if (m_metadata && m_exivImage != nullptr) {
        m_write->scope.xmpBlock = true;
        Exiv2::Image& image = ExivToChange();
        image.clearXmpData();
        image.writeXmpFromPacket(false);
        EmptySidecarPacket();
    }
}

void CImiImage::EmptySidecarPacket()
{
    if (m_exivImage->imageType() != Exiv2::ImageType::xmp) {
        return;
    }
    // A sidecar's Exif and Iptc are its XMP properties as exiv2 converts
    // them, and exiv2 converts them back into the packet it writes; a packet
    // without properties it does not write at all. So the views go with the
    // properties, and the sidecar gets a packet that holds none (exiv2 adds
    // the xpacket wrapper).
    static const char* const kEmptyPacket = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                                            " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                                            " </rdf:RDF>\n"
                                            "</x:xmpmeta>\n";
    m_write->scope.exifBlock = m_write->scope.iptcBlock = true;
    m_exivImage->clearExifData();
    m_exivImage->clearIptcData();
    m_exifFromBlock = true;
    m_iptcFromBlock = true;
    m_exifCleared = true;
    m_exivImage->setXmpPacket(kEmptyPacket);
    m_exivImage->writeXmpFromPacket(true);
}

HRESULT CImiImage::CopyIptcToXmp()
{
    return CopyBlock(kFamilyIptc, kFamilyXmp);
}

HRESULT CImiImage::CopyExifToXmp()
{
    return CopyBlock(kFamilyExif, kFamilyXmp);
}

HRESULT CImiImage::CopyXmpToExif()
{
    return CopyBlock(kFamilyXmp, kFamilyExif);
}

HRESULT CImiImage::CopyXmpToIptc()
{
    return CopyBlock(kFamilyXmp, kFamilyIptc);
}

bool CImiImage::XmpPacketUnreadable(std::string& why)
{
    if (!m_exivImage->xmpData().empty()) {
        return false;
    }
    // The packet as the file holds it (exiv2 keeps it after a failed parse).
    const std::string packet = m_exivImage->xmpPacket();
    if (packet.empty()) {
        return false;
    }
    std::vector<std::string> messages;
    CExivMessageScope scope(&messages);
    Exiv2::XmpData probe;
    int result = 0;
    {
        XmpGuard guard;
        result = Exiv2::XmpParser::decode(probe, packet);
    }
    if (result <= 1) {
        return false;
    }
    why = "XMP Toolkit error";
    for (const std::string& line : messages) {
        if (line.find("XMP Toolkit error") != std::string::npos) {
            why = line.substr(line.find("XMP Toolkit error"));
        }
    }
    return true;
}

HRESULT CImiImage::CopyBlock(TagGroupSelector from, TagGroupSelector to)
{
    m_lastErrorText.clear();
    if (m_exivImage == nullptr) {
        return E_IMI_IMAGE_NOT_OPEN;
    }
    const std::string path = m_io.GetPath();
    // A packet exiv2 cannot parse shows no properties: nothing to copy from,
    // and a packet encoded anew from its properties would replace it whole.
    std::string why;
    if ((from == kFamilyXmp || to == kFamilyXmp) && XmpPacketUnreadable(why)) {
        m_lastErrorText = FormatResString(
            from == kFamilyXmp ? ResId::IDS_XMP_UNREADABLE_SOURCE : ResId::IDS_XMP_UNREADABLE_TARGET, {path, why});
        return E_IMI_WRITE_NOT_SUPPORTED;
    }
    std::vector<std::string> messages;
    CExivMessageScope scope(&messages);
    try {
        // exiv2's converters erase a target before they look for its source:
        // they convert into empty blocks here, and the target takes what they
        // made (CopyInto...), value by value.
        if (to == kFamilyExif) {
            Exiv2::ExifData converted;
            {
                XmpGuard guard;
                Exiv2::copyXmpToExif(m_exivImage->xmpData(), converted);
            }
            // Exif dates are the camera's local time: the XMP dates as
            // written, their zone left aside, each with its own fraction's
            // digits as stored. A date without a fraction takes none: the
            // SubSecTime of another date stays beside it only when that
            // date is the same second (the XMP then says less, not otherwise).
            std::vector<Exiv2::ExifKey> staleSubSeconds;
            for (const XmpExifDate& date : XmpDatesForExif(m_exivImage->xmpData())) {
                const auto it = FindExifDatum(converted, Exiv2::ExifKey(date.exifKey));
                if (it == converted.end()) {
                    continue;
                }
                it->setValue(date.date);
                const Exiv2::ExifKey subKey(date.subSecondsKey);
                const auto sub = FindExifDatum(converted, subKey);
                if (!date.fraction.empty()) {
                    if (sub != converted.end()) {
                        sub->setValue(date.fraction);
                    } else {
                        converted[date.subSecondsKey] = date.fraction;
                    }
                    continue;
                }
                if (sub != converted.end()) {
                    converted.erase(sub);
                }
                const Exiv2::ExifData& exif = m_exivImage->exifData();
                const auto own = FindExifDatum(exif, Exiv2::ExifKey(date.exifKey));
                if (own == exif.end() || own->toString().c_str() != date.date) {
                    staleSubSeconds.push_back(subKey);
                }
            }
            CopyIntoExif(converted);
            for (const Exiv2::ExifKey& key : staleSubSeconds) {
                if (FindExifDatum(m_exivImage->exifData(), key) == m_exivImage->exifData().end()) {
                    continue;
                }
                Exiv2::ExifData& exif = ExivToChange().exifData();
                exif.erase(FindExifDatum(exif, key));
                m_write->scope.AddExif(key);
                m_exifFromBlock = true;
            }
        } else if (to == kFamilyIptc) {
            Exiv2::IptcData converted;
            {
                XmpGuard guard;
                Exiv2::copyXmpToIptc(m_exivImage->xmpData(), converted);
            }
            CopyIntoIptc(converted);
        } else {
            Exiv2::XmpData converted;
            {
                XmpGuard guard;
                if (from == kFamilyExif) {
                    Exiv2::copyExifToXmp(m_exivImage->exifData(), converted);
                } else {
                    Exiv2::copyIptcToXmp(m_exivImage->iptcData(), converted);
                }
            }
            CopyIntoXmp(converted);
        }
    } catch (const std::bad_alloc&) {
        RestoreExivImage();
        return E_OUTOFMEMORY;
    } catch (const CopyRefused& e) {
        m_lastErrorText = path + ": " + e.what();
        RestoreExivImage();
        return E_IMI_WRITE_NOT_SUPPORTED;
    } catch (const std::exception& e) {
        m_lastErrorText = FormatResString(ResId::IDS_COPY_FAILED, {path, e.what()});
        RestoreExivImage();
        return E_IMI_WRITE_FAILED;
    }
    return S_OK;
}

void CImiImage::CopyIntoExif(const Exiv2::ExifData& converted)
{
    for (const Exiv2::Exifdatum& datum : converted) {
        const Exiv2::ExifKey key(datum.key());
        Exiv2::ExifData& exif = m_exivImage->exifData();
        auto it = FindExifDatum(exif, key);
        Exiv2::Value::AutoPtr value = datum.getValue();
        if (it != exif.end()) {
            // The type the file stores the tag with stays when the value fits.
            value = KeepStoredType(std::move(value), it->typeId());
            const Exiv2::Exifdatum proposed(key, value.get());
            const CExivDatumState now = StateOf(*it);
            const CExivDatumState next = StateOf(proposed);
            if (now.type == next.type && now.count == next.count && now.bytes == next.bytes) {
                continue;
            }
            ExivToChange();
            it->setValue(value.get());
        } else {
            ExivToChange();
            m_exivImage->exifData().add(key, value.get());
            it = FindExifDatum(m_exivImage->exifData(), key);
        }
        m_write->scope.AddExif(key);
        m_exifFromBlock = true;
        auto& written = m_write->written;
        written.erase(std::remove_if(written.begin(), written.end(),
                                     [&key](const CExivDatumState& d) {
                                         return d.family == 'E' && d.group == key.ifdId() && d.tag == key.tag();
                                     }),
                      written.end());
        written.push_back(StateOf(*it));
    }
}

void CImiImage::CopyIntoIptc(const Exiv2::IptcData& converted)
{
    // The converted values of each dataset, in order; a dataset whose values
    // differ from the file's takes the converted ones in place of all of its
    // own, where its first one stood.
    using DatasetId = std::pair<std::uint16_t, std::uint16_t>;
    const auto Bytes = [](const Exiv2::Iptcdatum& datum) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(0L, datum.size())));
        if (!bytes.empty()) {
            datum.copy(bytes.data(), Exiv2::bigEndian);
        }
        return std::make_pair(static_cast<int>(datum.typeId()), bytes);
    };
    std::map<DatasetId, std::vector<const Exiv2::Iptcdatum*>> proposed;
    for (const Exiv2::Iptcdatum& datum : converted) {
        // exiv2 marks every block it converts into as UTF-8; whether this
        // block may be so marked is the rule of every Iptc write
        // (MarkIptcUtf8 below), and its mark, when it has one, stays.
        if (datum.record() == kIptcCharsetId.first && datum.tag() == kIptcCharsetId.second) {
            continue;
        }
        proposed[{datum.record(), datum.tag()}].push_back(&datum);
    }
    const Exiv2::IptcData& iptc = m_exivImage->iptcData();
    std::set<DatasetId> replaced;
    for (const auto& [id, values] : proposed) {
        std::vector<const Exiv2::Iptcdatum*> own;
        for (const Exiv2::Iptcdatum& datum : iptc) {
            if (datum.record() == id.first && datum.tag() == id.second) {
                own.push_back(&datum);
            }
        }
        bool same = own.size() == values.size();
        for (std::size_t i = 0; same && i < own.size(); ++i) {
            same = Bytes(*own[i]) == Bytes(*values[i]);
        }
        if (!same) {
            replaced.insert(id);
        }
    }
    if (replaced.empty()) {
        return;
    }
    Exiv2::IptcData rebuilt;
    std::set<DatasetId> placed;
    bool nonAscii = false;
    const auto Place = [&](const DatasetId& id) {
        placed.insert(id);
        for (const Exiv2::Iptcdatum* value : proposed[id]) {
            rebuilt.add(*value);
            nonAscii = nonAscii || (value->typeId() == Exiv2::string && HasNonAscii(value->toString()));
        }
    };
    for (const Exiv2::Iptcdatum& datum : iptc) {
        const DatasetId id{datum.record(), datum.tag()};
        if (replaced.count(id) == 0) {
            rebuilt.add(datum);
        } else if (placed.count(id) == 0) {
            Place(id);
        }
    }
    for (const DatasetId& id : replaced) {
        if (placed.count(id) == 0) {
            Place(id);
        }
    }
    ExivToChange();
    for (const DatasetId& id : replaced) {
        m_write->scope.AddIptc(id.first, id.second);
        m_write->writtenIptc.emplace(id.first, id.second);
        // The copied values replace those set before.
        m_write->ForgetAskedIptc(id.first, id.second);
    }
    m_iptcFromBlock = true;
    const std::set<std::string> oldTexts = IptcTextsBeyondAscii(m_exivImage->iptcData());
    m_exivImage->iptcData() = rebuilt;
    // The converted texts are UTF-8, as XMP's are: the block is marked so, or
    // the copy refused as a write of such a text is.
    try {
        if (MarkIptcUtf8(m_exivImage->iptcData(), nonAscii, oldTexts)) {
            m_write->scope.AddIptc(1, 90);
        }
    } catch (const std::runtime_error& e) {
        throw CopyRefused(e.what());
    }
}

void CImiImage::CopyIntoXmp(const Exiv2::XmpData& converted)
{
    bool changed = false;
    for (const Exiv2::Xmpdatum& datum : converted) {
        // A property without content is no value (exiv2 does not write it).
        if (IsEmptyXmp(datum)) {
            continue;
        }
        const Exiv2::XmpKey key(datum.key());
        Exiv2::XmpData& xmp = m_exivImage->xmpData();
        auto it = xmp.findKey(key);
        CExivDatumState next = StateOf(datum);
        if (it != xmp.end()) {
            // A date that says the same with less (no zone, no fraction)
            // leaves the held one as it is.
            Exiv2::Xmpdatum more(datum);
            if (datum.typeId() == Exiv2::xmpText && it->typeId() == Exiv2::xmpText) {
                more.setValue(XmpDateSayingMore(it->toString(), datum.toString()));
                next = StateOf(more);
            }
            const CExivDatumState now = StateOf(*it);
            if (now.type == next.type && now.count == next.count && now.bytes == next.bytes) {
                continue;
            }
            ExivToChange();
            it->setValue(&more.value());
        } else {
            ExivToChange();
            m_exivImage->xmpData().add(datum);
        }
        changed = true;
        m_write->scope.AddXmp(datum.key());
        auto& written = m_write->written;
        written.erase(
            std::remove_if(written.begin(), written.end(),
                           [&datum](const CExivDatumState& d) { return d.family == 'X' && d.key == datum.key(); }),
            written.end());
        written.push_back(next);
    }
    if (changed) {
        // The packet is encoded anew from the properties.
        m_exivImage->writeXmpFromPacket(false);
    }
}

} // namespace ZEVUza
