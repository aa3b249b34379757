// Opening an image file and reading its metadata into a new set.
#include "metadata/ImiImage.h"

#include "metadata/ExivBridge.h"
#include "metadata/ImiConvert.h"
#include "metadata/ImiExiv.h"
#include "metadata/ImiVarDate.h"
#include "metadata/ImiVarNumeric.h"
#include "metadata/ImiVarText.h"

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <cstdlib>
#include <mutex>

namespace ZEVUza {

IMI_IMPLEMENT_CLASS(CImiImage, CImiRefCounted)

// ---------------------------------------------------------------------------
// exiv2 set-up and its messages

namespace {

thread_local std::vector<std::string>* t_exivMessages = nullptr;

void ExivLogHandler(int level, const char* text)
{
    // Outside an image operation exiv2's messages are dropped: batch output
    // stays clean.
    if (t_exivMessages == nullptr || text == nullptr) {
        return;
    }
    std::string line = level >= Exiv2::LogMsg::error ? "Error: " : "Warning: ";
    line += text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    try {
        t_exivMessages->push_back(std::move(line));
    } catch (...) {
    }
}

} // namespace

void InitExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::XmpParser::initialize();
        // The XMP toolkit keeps the namespaces it met until it is ended.
        std::atexit([] { Exiv2::XmpParser::terminate(); });
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
        Exiv2::LogMsg::setHandler(ExivLogHandler);
    });
}

CExivMessageScope::CExivMessageScope(std::vector<std::string>* messages) : m_previous(t_exivMessages)
{
    t_exivMessages = messages;
}

CExivMessageScope::~CExivMessageScope()
{
    t_exivMessages = m_previous;
}

// ---------------------------------------------------------------------------
// Raw numbers of Exif fields: reading a datum stored with another type than
// its tag's

namespace {

bool IsIntegerType(EImiVarType t)
{
    return t == itByte || t == itUShort || t == itULong || t == itSLong;
}

bool IsRationalType(EImiVarType t)
{
    return t == itURational || t == itSRational;
}

bool IsNumericType(EImiVarType t)
{
    return IsIntegerType(t) || IsRationalType(t);
}

struct RawNumber {
    std::int64_t numerator = 0;
    std::int64_t denominator = 1;
};

// The elements of a little-endian raw field of a numeric type.
std::vector<RawNumber> DecodeNumbers(const std::vector<std::uint8_t>& raw, EImiVarType type)
{
    std::vector<RawNumber> out;
    const int size = ImiTypeSize(type);
    if (size <= 0) {
        return out;
    }
    const std::size_t count = raw.size() / static_cast<std::size_t>(size);
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = raw.data() + i * static_cast<std::size_t>(size);
        RawNumber n;
        switch (type) {
        case itByte:
            n.numerator = p[0];
            break;
        case itUShort:
            n.numerator = GetUShort(p, boLittleEndian);
            break;
        case itULong:
            n.numerator = GetULong(p, boLittleEndian);
            break;
        case itSLong:
            n.numerator = static_cast<std::int32_t>(GetULong(p, boLittleEndian));
            break;
        case itURational:
            n.numerator = GetULong(p, boLittleEndian);
            n.denominator = GetULong(p + 4, boLittleEndian);
            break;
        case itSRational:
            n.numerator = static_cast<std::int32_t>(GetULong(p, boLittleEndian));
            n.denominator = static_cast<std::int32_t>(GetULong(p + 4, boLittleEndian));
            break;
        default:
            return {};
        }
        out.push_back(n);
    }
    return out;
}

// The numbers as the raw field of `target`; false when one does not fit.
bool EncodeNumbers(const std::vector<RawNumber>& numbers, EImiVarType target, std::vector<std::uint8_t>& raw)
{
    const int size = ImiTypeSize(target);
    raw.assign(numbers.size() * static_cast<std::size_t>(size), 0);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        std::uint8_t* p = raw.data() + i * static_cast<std::size_t>(size);
        std::int64_t num = numbers[i].numerator;
        std::int64_t den = numbers[i].denominator;
        if (IsIntegerType(target)) {
            if (den == 0 || num % den != 0) {
                return false;
            }
            const std::int64_t v = num / den;
            switch (target) {
            case itByte:
                if (v < 0 || v > 0xFF) {
                    return false;
                }
                p[0] = static_cast<std::uint8_t>(v);
                break;
            case itUShort:
                if (v < 0 || v > 0xFFFF) {
                    return false;
                }
                PutUShort(p, static_cast<std::uint16_t>(v), boLittleEndian);
                break;
            case itULong:
                if (v < 0 || v > 0xFFFFFFFFll) {
                    return false;
                }
                PutULong(p, static_cast<std::uint32_t>(v), boLittleEndian);
                break;
            default: // itSLong
                if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
                    return false;
                }
                PutULong(p, static_cast<std::uint32_t>(static_cast<std::int32_t>(v)), boLittleEndian);
                break;
            }
            continue;
        }
        if (den < 0) {
            num = -num;
            den = -den;
        }
        if (target == itURational) {
            if (num < 0 || num > 0xFFFFFFFFll || den > 0xFFFFFFFFll) {
                return false;
            }
        } else if (num < std::numeric_limits<std::int32_t>::min() || num > std::numeric_limits<std::int32_t>::max()
                   || den > std::numeric_limits<std::int32_t>::max()) {
            return false;
        }
        PutULong(p, static_cast<std::uint32_t>(num), boLittleEndian);
        PutULong(p + 4, static_cast<std::uint32_t>(den), boLittleEndian);
    }
    return true;
}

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
CImiVarPtr ReadExifValue(TagKey key, const Exiv2::Exifdatum& datum, const std::vector<std::uint8_t>& raw)
{
    EImiVarType stored = itInvalid0;
    if (!ImiTypeFromExivType(static_cast<int>(datum.typeId()), &stored) || !IsValidImiType(stored)) {
        stored = itInvalid0;
    }
    const int count = static_cast<int>(datum.count());
    CImiVarPtr value = CreateVarForTag(key);
    if (!value) {
        return stored == itInvalid0 ? nullptr : ReadAsStoredType(stored, raw, count);
    }
    const EImiVarType tagType = value->GetTypeId();
    if (stored == tagType) {
        if (!value->FromRaw(raw.data(), static_cast<int>(raw.size()), count, boLittleEndian)) {
            return nullptr;
        }
        return value;
    }
    if (stored == itInvalid0) {
        return nullptr;
    }
    if (IsNumericType(stored) && IsNumericType(tagType)) {
        const std::vector<RawNumber> numbers = DecodeNumbers(raw, stored);
        std::vector<std::uint8_t> converted;
        if (!numbers.empty() && EncodeNumbers(numbers, tagType, converted)
            && value->FromRaw(converted.data(), static_cast<int>(converted.size()), static_cast<int>(numbers.size()),
                              boLittleEndian)) {
            return value;
        }
    }
    return ReadAsStoredType(stored, raw, count);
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

CImiImage::CImiImage()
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
    if (m_io.IsOpen()) {
        return E_IMI_IO_ALREADY_OPEN;
    }
    m_io.SetPath(path != nullptr ? path : "");
    HRESULT hr = m_io.Open(ImiIoRead);
    if (FAILED(hr)) {
        return hr;
    }
    m_exivImage.reset();
    m_readMessages.clear();
    CExivMessageScope scope(&m_readMessages);
    try {
        Exiv2::Image::AutoPtr image =
            Exiv2::ImageFactory::open(m_io.GetData(), static_cast<long>(m_io.GetSize()));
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

void CImiImage::Close()
{
    m_exivImage.reset();
    m_memFile.Detach();
    if (m_io.IsOpen()) {
        m_io.Close();
    }
}

HRESULT CImiImage::DecodeImage(CPicture& picture)
{
    if (!m_io.IsOpen()) {
        return E_IMI_IMAGE_NOT_OPEN;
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
    m_computedAperture.Release();
    m_readMessages.clear();
    m_readDamage.clear();
    m_writeRefusal.clear();

    CImiPtr<CImiMetadata> metadata = CImiMetadata::CreateInstance();
    m_metadata = metadata;

    // File group.
    {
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

    {
        CExivMessageScope scope(&m_readMessages);
        try {
            m_exivImage->readMetadata();
        } catch (const Exiv2::AnyError&) {
            return E_IMI_NO_METADATA;
        } catch (const std::bad_alloc&) {
            return E_IMI_NO_METADATA;
        } catch (const std::exception&) {
            return E_IMI_NO_METADATA;
        }
    }
    CheckReadDamage();
    KeepXmpPacket();

    try {
        if (!m_exivImage->exifData().empty()) {
            ReadExif();
            ReadThumbnail();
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
        raw.assign(static_cast<std::size_t>(size), 0);
        datum.copy(raw.data(), Exiv2::littleEndian);
        CImiVarPtr value = ReadExifValue(key, datum, raw);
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
    std::vector<std::uint8_t> raw;
    for (const Exiv2::Iptcdatum& datum : m_exivImage->iptcData()) {
        const long size = datum.size();
        if (size <= 0) {
            continue;
        }
        const TagKey key = 0x03000000u | (static_cast<std::uint32_t>(datum.record() & 0xFF) << 16) | datum.tag();
        CImiVarPtr value = CreateVarForTag(key);
        if (!value) {
            continue;
        }
        raw.assign(static_cast<std::size_t>(size), 0);
        datum.copy(raw.data(), Exiv2::littleEndian);
        if (value->FromRaw(raw.data(), static_cast<int>(size), static_cast<int>(datum.count()), boLittleEndian)) {
            m_metadata->AddReadItem(key, value);
        }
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
        {"dc", 1},          {"xmp", 2},           {"xmpRights", 3},     {"xmpMM", 4},   {"xmpBJ", 5},
        {"xmpTPg", 6},      {"xmpDM", 7},         {"pdf", 8},           {"photoshop", 9}, {"crs", 10},
        {"tiff", 11},       {"plus", 16},         {"iptcExt", 15},      {"exif", 12},   {"aux", 13},
        {"iptc", 14},       {"digiKam", 17},      {"MicrosoftPhoto", 19}, {"mediapro", 20},
        {"expressionmedia", 21}, {"MP", 22},      {"MPRI", 23},         {"MPReg", 24},  {"mwg-rs", 25},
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
    // Such a loss blocks writing, except in a maker note that exiv2 keeps as
    // raw bytes (it is written back as it was).
    // exiv2 keeps the maker note as raw bytes when it parsed none of it.
    bool rawMakerNote = false;
    try {
        const Exiv2::ExifData& exif = m_exivImage->exifData();
        rawMakerNote = exif.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote")) != exif.end();
        for (const Exiv2::Exifdatum& datum : exif) {
            if (rawMakerNote && datum.groupName() != "MakerNote" && Exiv2::ExifTags::isMakerGroup(datum.groupName())) {
                rawMakerNote = false;
            }
        }
    } catch (const Exiv2::AnyError&) {
    }
    for (const std::string& line : m_readMessages) {
        if (line.rfind("Error: ", 0) != 0) {
            continue;
        }
        const std::size_t at = line.find("irectory ");
        if (at == std::string::npos || line.find("references previously read") != std::string::npos) {
            continue;
        }
        std::size_t start = at + 9;
        std::size_t end = line.find_first_of(" ,:;", start);
        const std::string group = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        bool makerGroup = false;
        try {
            makerGroup = Exiv2::ExifTags::isMakerGroup(group);
        } catch (...) {
        }
        if (makerGroup && rawMakerNote) {
            continue;
        }
        m_readDamage.push_back(line.substr(7));
    }
}

} // namespace ZEVUza
