// Opening an image file and reading its metadata into a new set.
#include "metadata/ImiImage.h"

#include "metadata/ExifNumbers.h"
#include "metadata/ExivBridge.h"
#include "metadata/ExivWriteCheck.h"
#include "metadata/ImiConvert.h"
#include "metadata/ImiExiv.h"
#include "metadata/ImiVarDate.h"
#include "metadata/ImiVarNumeric.h"
#include "metadata/ImiVarText.h"
#include "metadata/JpegLayout.h"
#include "metadata/PngExif.h"
#include "metadata/XmpGuard.h"
#include "metadata/XmpSidecar.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace ZEVUza {

IMI_IMPLEMENT_CLASS(CImiImage, CImiRefCounted)

// ---------------------------------------------------------------------------
// Raw numbers of Exif fields: reading a datum stored with another type than
// its tag's

namespace {

// A value of the class of the stored type.
CImiVarPtr ReadAsStoredType(EImiVarType stored, const std::vector<std::uint8_t>& raw, int count)
{
    CImiVarPtr value = CreateVarForType(CImiVarType(stored));
    if (!value || !value->FromRaw(raw.data(), static_cast<int>(raw.size()), count, boLittleEndian)) {
        return nullptr;
    }
    return value;
}

// The value of an Exif datum under `key`: the registry's class when the
// stored type is the tag's, or when both are numeric and every element fits
// the tag's type; otherwise the class of the stored type.
CImiVarPtr ReadExifValue(TagKey key, const Exiv2::Exifdatum& datum, const std::vector<std::uint8_t>& raw, int count)
{
    EImiVarType stored = itInvalid0;
    if (!ImiTypeFromExivType(static_cast<int>(datum.typeId()), &stored) || !IsValidImiType(stored)) {
        stored = itInvalid0;
    }
    CImiVarPtr value = CreateVarForTag(key);
    if (!value) {
        return stored == itInvalid0 ? nullptr : ReadAsStoredType(stored, raw, count);
    }
    const EImiVarType tagType = value->GetTypeId();
    if (stored == tagType) {
        if (!value->FromRaw(raw.data(), static_cast<int>(raw.size()), count, boLittleEndian)) {
            return nullptr;
        }
        // An Exif text ends at its NUL, but for the copyright: the standard
        // writes the photographer's and the editor's as two texts joined by
        // one, which is kept.
        if (datum.key() == "Exif.Image.Copyright" && IsExactClass<CImiVarAscii>(value.Get())) {
            std::string text(raw.begin(), raw.begin() + std::min<std::size_t>(raw.size(), std::max(count, 0)));
            while (!text.empty() && text.back() == '\0') {
                text.pop_back();
            }
            static_cast<CImiVarAscii*>(value.Get())->SetText(std::move(text));
        }
        return value;
    }
    if (stored == itInvalid0) {
        return nullptr;
    }
    std::vector<std::uint8_t> converted;
    int convertedCount = 0;
    if (ConvertRawNumbers(raw, stored, tagType, converted, &convertedCount)
        && value->FromRaw(converted.data(), static_cast<int>(converted.size()), convertedCount, boLittleEndian)) {
        return value;
    }
    return ReadAsStoredType(stored, raw, count);
}

// The value of an Iptc dataset of `stored` bytes, read into `value` (a new
// value of its tag): that value when it gives the same bytes back, else
// the bytes kept as they are (CImiVarStoredBytes). A text is all its bytes,
// a NUL byte among them too.
CImiVarPtr ReadIptcValue(CImiVarPtr value, const std::string& stored)
{
    if (IsExactClass<CImiVarAscii>(value.Get())) {
        // Every byte is the text's, a NUL at its end too.
        static_cast<CImiVarAscii*>(value.Get())->SetText(stored);
        return value;
    }
    const int size = static_cast<int>(stored.size());
    const int count = value->GetType().GetSize() > 0 ? size / value->GetType().GetSize() : size;
    if (value->FromRaw(stored.data(), size, count, boBigEndian) && value->GetSize() == size) {
        std::string again(stored.size(), '\0');
        if (value->ToRaw(&again[0], size, boBigEndian) && again == stored) {
            return value;
        }
    }
    return new CImiVarStoredBytes(value->GetTypeId(), stored);
}

CTagsRegistryServer* Server()
{
    return CTagsRegistryServer::GetServer();
}

CImiVarPtr FileTimeVar(const CImiFileTime& time)
{
    COleDateTime date;
    if (time.valid) {
        FileTime ft;
        ft.ticks = time.ToFileTime();
        date = COleDateTime(ft);
    } else {
        date.SetStatus(COleDateTime::invalid);
    }
    return new CImiVarSysDateTime(date);
}

} // namespace

// ---------------------------------------------------------------------------
// The image

CImiImage::CImiImage() : m_write(new CExivWriteRecord)
{
    InitExiv2();
}

CImiImage::~CImiImage()
{
    // exiv2 reads the io's buffer: it goes first.
    m_exivImage.reset();
    if (m_io.IsOpen()) {
        m_io.Close();
    }
    m_memFile.Detach();
}

bool CImiImage::IsOpen() const
{
    return m_io.IsOpen() && m_exivImage != nullptr;
}

HRESULT CImiImage::Open(const char* path)
{
    return OpenThrough(path, -1);
}

HRESULT CImiImage::OpenThrough(const char* path, int fd)
{
    if (m_io.IsOpen()) {
        return E_IMI_IO_ALREADY_OPEN;
    }
    m_io.SetPath(path != nullptr ? path : "");
    // A clear of every block decides whether a large TIFF can hold it
    // before the picture is read (Rebuild).
    m_io.SetDeferTiffPicture(!m_readSet && m_clearExifOnRead && m_clearXmpOnRead);
    const HRESULT hr = fd >= 0 ? m_io.OpenDescriptor(fd) : m_io.Open(ImiIoRead);
    if (FAILED(hr)) {
        return hr;
    }
    return OpenExiv();
}

HRESULT CImiImage::OpenHeld(const std::string& path, std::shared_ptr<ByteBlock> bytes, const struct stat& state)
{
    if (m_io.IsOpen()) {
        return E_IMI_IO_ALREADY_OPEN;
    }
    const HRESULT hr = m_io.OpenHeld(path, std::move(bytes), state);
    if (FAILED(hr)) {
        return hr;
    }
    return OpenExiv();
}

HRESULT CImiImage::OpenExiv()
{
    HRESULT hr = S_OK;
    m_exivImage.reset();
    m_exivAsRead = false;
    m_stateAsRead.reset();
    m_prepared.reset();
    m_readMessages.clear();
    CExivMessageScope scope(&m_readMessages);
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(m_io.GetData(), static_cast<long>(m_io.GetSize()));
        m_exivImage.reset(image.release());
    } catch (const Exiv2::AnyError& e) {
        m_readMessages.push_back(std::string("Error: ") + e.what() + " (" + std::to_string(e.code()) + ")");
        hr = e.code() == Exiv2::kerMemoryContainsUnknownImageType ? E_IMI_UNKNOWN_FORMAT : E_IMI_IMAGE_NOT_OPEN;
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (const std::exception&) {
        hr = E_IMI_IMAGE_NOT_OPEN;
    }
    if (SUCCEEDED(hr) && m_exivImage == nullptr) {
        hr = E_IMI_UNKNOWN_FORMAT;
    }
    if (FAILED(hr)) {
        m_exivImage.reset();
        m_io.Close();
    }
    return hr;
}

// When the lock fails, GetLastErrorText says at which step and why ("cannot
// lock it: Input/output error").
HRESULT CImiImage::OpenForWriting(const char* path, std::chrono::milliseconds wait)
{
    if (m_io.IsOpen()) {
        return E_IMI_IO_ALREADY_OPEN;
    }
    FileLock lock;
    const std::string named = path != nullptr ? path : "";
    std::string message;
    HRESULT hr = lock.Acquire(named, wait, &message);
    if (FAILED(hr)) {
        // Which step failed and why, without the path the caller names.
        m_lastErrorText =
            message.compare(0, named.size() + 2, named + ": ") == 0 ? message.substr(named.size() + 2) : message;
        return hr;
    }
    // Read through the lock's own descriptor: the file is opened once.
    hr = OpenThrough(path, lock.Descriptor());
    if (SUCCEEDED(hr)) {
        m_writeLock = std::move(lock);
    }
    return hr;
}

void CImiImage::Close()
{
    m_exivImage.reset();
    m_blocksUnread = false;
    m_unreadView = {};
    m_exivAsRead = false;
    m_stateAsRead.reset();
    m_prepared.reset();
    m_memFile.Detach();
    if (m_io.IsOpen()) {
        m_io.Close();
    }
    m_writeLock.Release();
}

HRESULT CImiImage::DecodeImage(CPicture& picture)
{
    if (!m_io.IsOpen()) {
        return E_IMI_IMAGE_NOT_OPEN;
    }
    const HRESULT read = m_io.ReadDeferredPicture();
    if (FAILED(read)) {
        return read;
    }
    if (!picture.Decode(m_io.GetData(), static_cast<std::size_t>(m_io.GetSize()), PictureFormat::Detect)) {
        return E_IMI_DECODE_FAILED;
    }
    return S_OK;
}

HRESULT CImiImage::ReadMetadata()
{
    if (!m_io.IsOpen() || m_exivImage == nullptr) {
        return E_IMI_IMAGE_NOT_OPEN;
    }
    m_metadata.Release();
    m_memFile.Attach(m_io.GetData(), static_cast<std::size_t>(m_io.GetSize()));
    if (m_memFile.IsError()) {
        return E_IMI_READ_FAILED;
    }
    m_exifFromBlock = false;
    m_iptcFromBlock = false;
    m_exifCleared = false;
    m_thumbnailSet = false;
    m_exivAsRead = false;
    m_stateAsRead.reset();
    m_prepared.reset();
    m_computedAperture.Release();
    m_readMessages.clear();
    m_readDamage.clear();
    m_lastErrorText.clear();
    m_write->Clear();

    CImiPtr<CImiMetadata> metadata = CImiMetadata::CreateInstance();
    m_metadata = metadata;

    // File group.
    if (m_readSet) {
        auto add = [&](const char* path, CImiVarPtr value) {
            const TagKey key = KeyOfPath(path);
            metadata->AddItemCopy(key, value.Get());
        };
        const std::string path = m_io.GetPath();
        add("/File/Main/FilePath", new CImiVarAscii(path.c_str(), static_cast<int>(path.size())));
        const std::string name = m_io.GetFileName();
        add("/File/Main/FileName", new CImiVarAscii(name.c_str(), static_cast<int>(name.size())));
        const std::string location = m_io.GetFileLocation();
        add("/File/Main/FileLocation", new CImiVarAscii(location.c_str(), static_cast<int>(location.size())));
        const std::string extension = m_io.GetFileExtension();
        add("/File/Main/FileExtension", new CImiVarAscii(extension.c_str(), static_cast<int>(extension.size())));
        const std::uint64_t size = m_io.GetSize();
        add("/File/Main/FileSize",
            new CImiVarLong(1, size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size)));
        add("/File/Main/DateCreation", FileTimeVar(m_io.GetCreationTime()));
        add("/File/Main/DateLastAccess", FileTimeVar(m_io.GetLastAccessTime()));
        add("/File/Main/DateLastWrite", FileTimeVar(m_io.GetLastWriteTime()));
    }

    const HRESULT hr = ReadBlocks();
    if (FAILED(hr)) {
        return hr;
    }
    if (!m_readSet) {
        return S_OK;
    }

    try {
        if (!m_exivImage->exifData().empty()) {
            ReadExif();
            if (m_decodeThumbnail) {
                ReadThumbnail();
            }
            AddComputedAperture();
        }
        if (!m_exivImage->iptcData().empty()) {
            ReadIptc();
        }
        if (!m_exivImage->xmpData().empty()) {
            ReadXmp();
        }
    } catch (const std::bad_alloc&) {
        throw HResultException(E_OUTOFMEMORY);
    } catch (const std::exception&) {
        return E_IMI_NO_METADATA;
    }
    return S_OK;
}

HRESULT CImiImage::ReadBlocks()
{
    m_readMessages.clear();
    m_readDamage.clear();
    {
        CExivMessageScope scope(&m_readMessages);
        try {
            ReadWithoutBlocksToClear();
            XmpCallGuard guard;
            m_exivImage->readMetadata();
        } catch (const Exiv2::AnyError& e) {
            m_readMessages.push_back(std::string("Error: ") + e.what() + " (" + std::to_string(e.code()) + ")");
            return E_IMI_NO_METADATA;
        } catch (const std::bad_alloc&) {
            return E_IMI_NO_METADATA;
        } catch (const std::exception&) {
            return E_IMI_NO_METADATA;
        }
    }
    CheckReadDamage();
    KeepXmpPacket();
    m_exivAsRead = true;
    m_stateAsRead.reset();
    return S_OK;
}

void CImiImage::ReadWithoutBlocksToClear()
{
    std::vector<std::uint8_t> view;
    const bool leaveOut = !m_readSet && (m_clearExifOnRead || m_clearXmpOnRead)
                          && m_exivImage->imageType() == Exiv2::ImageType::jpeg
                          && JpegWithoutReplacedBlocks(m_io.GetData(), static_cast<std::size_t>(m_io.GetSize()),
                                                       m_clearExifOnRead, m_clearXmpOnRead, view);
    if (!leaveOut && !m_blocksUnread) {
        return;
    }
    // exiv2's image goes to the bytes it is to read (the view, or the
    // file's own after an earlier read of a view) before they change.
    Exiv2::Image::AutoPtr image = leaveOut
                                      ? Exiv2::ImageFactory::open(view.data(), static_cast<long>(view.size()))
                                      : Exiv2::ImageFactory::open(m_io.GetData(), static_cast<long>(m_io.GetSize()));
    m_exivImage.reset(image.release());
    m_unreadView = std::move(view);
    m_blocksUnread = leaveOut;
}

void CImiImage::KeepXmpPacket()
{
    // The file's XMP packet is written back as it is, unless a block
    // operation changes the Xmp block. Some formats keep no packet, and
    // exiv2's PSD writer drops one kept that way: their Xmp is encoded anew.
    // (xmpPacket() re-encodes the packet unless asked for it as read.)
    m_exivImage->writeXmpFromPacket(true);
    if (m_exivImage->imageType() == Exiv2::ImageType::psd || m_exivImage->xmpPacket().empty()) {
        m_exivImage->writeXmpFromPacket(false);
    }
}

void CImiImage::ReadExif()
{
    const CTagsRegistryServer* server = Server();
    if (server == nullptr) {
        return;
    }
    // A sidecar's Exif dates as its XMP writes them, not as exiv2 turns them.
    const std::map<std::string, std::string> sidecarDates = m_exivImage->imageType() == Exiv2::ImageType::xmp
                                                                ? SidecarDatesAsWritten(m_exivImage->xmpData())
                                                                : std::map<std::string, std::string>();
    std::vector<std::uint8_t> raw;
    for (const Exiv2::Exifdatum& datum : m_exivImage->exifData()) {
        const long size = datum.size();
        if (size <= 0) {
            continue;
        }
        const TagKey key = TagKeyFromExifGroup(*server, datum.groupName(), datum.tag());
        if (key == 0) {
            continue;
        }
        int count = static_cast<int>(datum.count());
        const auto asWritten = sidecarDates.empty() || datum.typeId() != Exiv2::asciiString
                                   ? sidecarDates.end()
                                   : sidecarDates.find(datum.key());
        if (asWritten != sidecarDates.end()) {
            raw.assign(asWritten->second.begin(), asWritten->second.end());
            raw.push_back(0);
            count = static_cast<int>(raw.size());
        } else {
            raw.assign(static_cast<std::size_t>(size), 0);
            datum.copy(raw.data(), Exiv2::littleEndian);
        }
        CImiVarPtr value = ReadExifValue(key, datum, raw, count);
        if (value) {
            m_metadata->AddReadItem(key, value);
        }
    }
}

void CImiImage::ReadThumbnail()
{
    Exiv2::ExifThumbC thumb(m_exivImage->exifData());
    const Exiv2::DataBuf buf = thumb.copy();
    if (buf.size_ <= 0 || buf.pData_ == nullptr) {
        return;
    }
    const std::string extension = thumb.extension();
    CImiPtr<CImiThumbnail> thumbnail;
    if (extension == ".jpg") {
        thumbnail = new CImiThumbnailCompressed;
    } else if (extension == ".tif") {
        thumbnail = new CImiThumbnailUncompressed;
    } else {
        return;
    }
    if (thumbnail->Decode(buf.pData_, static_cast<std::size_t>(buf.size_))) {
        m_thumbnail = thumbnail;
    }
}

void CImiImage::AddComputedAperture()
{
    const TagKey apertureKey = KeyOfPath("/Exif/Photo/Aperture");
    const TagKey fnumberKey = KeyOfPath("/Exif/Photo/FNumber");
    if (apertureKey == 0 || fnumberKey == 0 || m_metadata->FindItem(apertureKey) != nullptr) {
        return;
    }
    const CImiVarPtr fnumber = m_metadata->GetValue(fnumberKey);
    if (!fnumber || !IsExactClass<CImiVarRational>(fnumber.Get())) {
        return;
    }
    const auto& items = static_cast<const CImiVarRational*>(fnumber.Get())->GetRationals();
    if (items.empty() || items[0].denominator == 0) {
        return;
    }
    const double n = static_cast<double>(items[0].numerator) / static_cast<double>(items[0].denominator);
    const double av = 2.0 * std::log(n) / std::log(2.0);
    CImiRational rational;
    // For display only: never flagged, and left out when it has no value.
    if (!std::isfinite(av) || av < 0.0 || !DoubleToRational(rational, av, 1)) {
        return;
    }
    CImiPtr<CImiVarRational> value = new CImiVarRational(1, rational.numerator, rational.denominator);
    m_metadata->AddReadItem(apertureKey, value);
    m_computedAperture = value->Clone();
}

void CImiImage::ReadIptc()
{
    // Each dataset as the file stores it: exiv2 reads some otherwise (a
    // two-byte number of one or three bytes, a time without zone, a date it
    // cannot read as a text).
    const Exiv2::IptcData& iptc = m_exivImage->iptcData();
    const auto* file = static_cast<const std::uint8_t*>(m_io.GetData());
    const auto fileSize = static_cast<std::size_t>(m_io.GetSize());
    std::vector<std::vector<std::uint8_t>> records = LocateIptcRecords(iptc, file, fileSize);
    if (records.empty() && m_exivImage->imageType() == Exiv2::ImageType::png) {
        const std::vector<std::uint8_t> profile = PngIptcProfile(file, fileSize);
        records = LocateIptcRecords(iptc, profile.data(), profile.size());
    }
    std::size_t index = 0;
    for (const Exiv2::Iptcdatum& datum : iptc) {
        const TagKey key = 0x03000000u | (static_cast<std::uint32_t>(datum.record() & 0xFF) << 16) | datum.tag();
        std::string stored;
        if (records.size() == static_cast<std::size_t>(iptc.count())) {
            stored = IptcRecordData(records[index]);
        } else if (datum.size() > 0) {
            // As exiv2 gives it (big-endian numbers, as the file has them).
            stored.assign(static_cast<std::size_t>(datum.size()), '\0');
            datum.copy(reinterpret_cast<Exiv2::byte*>(&stored[0]), Exiv2::bigEndian);
        }
        ++index;
        CImiVarPtr value = stored.empty() ? CImiVarPtr() : CreateVarForTag(key);
        if (!value) {
            continue;
        }
        m_metadata->AddReadItem(key, ReadIptcValue(value, stored));
    }
}

TagKey CImiImage::GetXmpTagKey(const std::string& name, int schema)
{
    std::uint16_t index = 0;
    if (schema >= 1 && schema <= 25) {
        if (!LookUpXmpPropertyIndex(schema, name, index)) {
            index = kUnknownXmpIndex;
        }
    }
    return 0x04000000u | (static_cast<std::uint32_t>(schema & 0xFF) << 16) | index;
}

namespace {

// Namespace prefixes of the Xmp schemas the registry knows (schema 18 has
// none and is never read).
int XmpSchemaOfPrefix(const std::string& prefix)
{
    static const struct {
        const char* prefix;
        int schema;
    } kPrefixes[] = {
        {"dc", 1},        {"xmp", 2},
        {"xmpRights", 3}, {"xmpMM", 4},
        {"xmpBJ", 5},     {"xmpTPg", 6},
        {"xmpDM", 7},     {"pdf", 8},
        {"photoshop", 9}, {"crs", 10},
        {"tiff", 11},     {"plus", 16},
        {"iptcExt", 15},  {"exif", 12},
        {"aux", 13},      {"iptc", 14},
        {"digiKam", 17},  {"MicrosoftPhoto", 19},
        {"mediapro", 20}, {"expressionmedia", 21},
        {"MP", 22},       {"MPRI", 23},
        {"MPReg", 24},    {"mwg-rs", 25},
    };
    for (const auto& p : kPrefixes) {
        if (prefix == p.prefix) {
            return p.schema;
        }
    }
    return 0;
}

} // namespace

void CImiImage::ReadXmp()
{
    for (const Exiv2::Xmpdatum& datum : m_exivImage->xmpData()) {
        const std::string prefix = datum.groupName();
        const std::string name = datum.tagName();
        const int schema = XmpSchemaOfPrefix(prefix);
        const TagKey key = schema != 0 ? GetXmpTagKey(name, schema) : 0;
        CImiVarPtr value = CreateVarForTag(key);
        if (!value) {
            value = new CImiVarXmpText;
        }
        const std::string text = datum.toString();
        if (value->GetTypeId() == itXmpArray) {
            value->FromRaw(&datum.value(), static_cast<int>(text.size()), static_cast<int>(datum.count()),
                           boLittleEndian);
        } else if (!value->FromRaw(text.data(), static_cast<int>(text.size()), static_cast<int>(datum.count()),
                                   boLittleEndian)) {
            continue;
        }
        m_metadata->AddReadItem(key, value, name);
    }
}

void CImiImage::CheckReadDamage()
{
    // exiv2 drops what it cannot read in a directory and writes the rest back.
    // Such a loss blocks writing, in a maker note as well: exiv2 keeps a
    // maker note it could not read as raw bytes, but its values are found
    // through offsets from the start of the Exif block, which a rebuilt file
    // moves, and exiv2 cuts the maker note's count to its header when it
    // writes the file in place.
    for (const std::string& line : m_readMessages) {
        if (line.rfind("Error: ", 0) != 0) {
            continue;
        }
        const std::size_t at = line.find("irectory ");
        if (at == std::string::npos || line.find("references previously read") != std::string::npos) {
            continue;
        }
        m_readDamage.push_back(line.substr(7));
    }
}

} // namespace ZEVUza
