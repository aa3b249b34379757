/*
 * Implements the text value classes. CImiVarTextBase gives the single-text classes byte access,
 * text conversion cut at a character boundary, and a comparison that stops at the first zero.
 * CImiVarAscii, CImiVarXmpText and CImiVarExifComment each hold one UTF-8 text. CImiVarXmpArray
 * gathers its items from an exiv2 value. CImiVarStoredBytes keeps stored bytes as they are, with a
 * hexadecimal text form that ReadText reads back. FromRaw fills a value from raw input, cutting
 * texts at their first zero byte, and ToRaw writes only into a buffer of at least GetSize bytes.
 */
#include "metadata/ImiVarText.h"

#include "platform/CText.h"
#include "platform/FsUtil.h"
#include "platform/HResult.h"
#include "platform/Utf.h"

#include <cstring>
#include <exiv2/exiv2.hpp>

namespace ZEVUza {

IMI_IMPLEMENT_CLASS(CImiVarAscii, CImiVar)
IMI_IMPLEMENT_CLASS(CImiVarXmpText, CImiVar)
IMI_IMPLEMENT_CLASS(CImiVarXmpArray, CImiVar)
IMI_IMPLEMENT_CLASS(CImiVarExifComment, CImiVar)
IMI_IMPLEMENT_CLASS(CImiVarStoredBytes, CImiVar)

namespace {

// The bytes up to the first zero byte among the first `length`.
std::string TextUpToZero(const char* data, std::size_t length)
{
    // If no zero byte lies among the first length bytes, the whole length is kept; "AB\0C" with
    // length 4 gives "AB".
    const void* zero = std::memchr(data, 0, length);
    return std::string(data, zero != nullptr ? static_cast<const char*>(zero) - data : length);
}

// The first maxItems bytes of text (all of it for 0), never ending inside a
// character.
std::string CutText(const std::string& text, int maxItems)
{
    // A maxItems of 0 or less, or one not below the size, keeps the whole text; otherwise CutPoint
    // moves the cut back so that no multi-byte character is split.
    if (maxItems > 0 && static_cast<std::size_t>(maxItems) < text.size()) {
        return text.substr(0, Utf::CutPoint(text, static_cast<std::size_t>(maxItems)));
    }
    return text;
}

// The eight-byte character code headers of the UserComment. FromRaw matches the ASCII one on its
// first five bytes only, and every other header on all eight.
const char kAsciiHeader[8] = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
const char kJisHeader[8] = {'J', 'I', 'S', 0, 0, 0, 0, 0};
const char kUnicodeHeader[8] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};
const char kUnicodeHeaderMixed[8] = {'U', 'n', 'i', 'c', 'o', 'd', 'e', 0};

} // namespace

// ---------------------------------------------------------------------------

bool CImiVarTextBase::GetAt(int* out, int index) const
{
    // A negative index is a caller error and throws; an index past the end is only a miss and
    // returns false.
    if (index < 0) {
        AtlThrow(E_INVALIDARG);
    }
    if (static_cast<std::size_t>(index) >= m_text.size()) {
        return false;
    }
    if (out != nullptr) {
        *out = static_cast<signed char>(m_text[static_cast<std::size_t>(index)]);
    }
    return true;
}

bool CImiVarTextBase::SetAt(int value, int index)
{
    if (index < 0) {
        AtlThrow(E_INVALIDARG);
    }
    const std::size_t pos = static_cast<std::size_t>(index);
    if (pos >= m_text.size()) {
        return false;
    }
    // Only a character of one byte (ASCII, or a byte of an older code page)
    // may be replaced, and only by an ASCII character: anything else would
    // cut a multi-byte character apart or start a broken one.
    if (!Utf::IsBoundary(m_text, pos) || Utf::CharLength(m_text, pos) != 1 || (value & 0xFF) >= 0x80) {
        return false;
    }
    m_text[pos] = static_cast<char>(value & 0xFF);
    return true;
}

bool CImiVarTextBase::ToString(std::string& out, int maxItems) const
{
    out = CutText(m_text, maxItems);
    return true;
}

bool CImiVarTextBase::FromString(const std::string& text, int maxItems)
{
    m_text = CutText(text, maxItems);
    return true;
}

int CImiVarTextBase::CompareTexts(const std::string& a, const std::string& b)
{
    // Because strcmp works on c_str(), both texts end at their first zero byte, so anything after
    // an embedded zero is ignored; the result is folded to -1, 0 or 1.
    const int result = std::strcmp(a.c_str(), b.c_str());
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------

CImiVarAscii::CImiVarAscii(const char* text, int length) : CImiVarTextBase(itAscii, std::string())
{
    // A null text leaves the value empty. A length of 0 or less reads text up to its terminating
    // zero, so the text must then be zero-terminated.
    if (text != nullptr) {
        m_text = length > 0 ? TextUpToZero(text, static_cast<std::size_t>(length)) : std::string(text);
    }
}

CImiVarAscii::CImiVarAscii(int count, char fill)
    : CImiVarTextBase(itAscii, count > 0 ? std::string(static_cast<std::size_t>(count), fill) : std::string())
{
}

CImiVarPtr CImiVarAscii::Clone() const
{
    return CImiVarPtr(new CImiVarAscii(*this));
}

void CImiVarAscii::CopyTo(CImiVarPtr& dest) const
{
    CopyContentsOrClone(*this, dest, [this](CImiVarAscii& target) { target.m_text = m_text; });
}

int CImiVarAscii::Compare(const CImiVar* other) const
{
    if (!IsExactClass<CImiVarAscii>(other)) {
        return 0;
    }
    return CompareTexts(m_text, static_cast<const CImiVarAscii*>(other)->m_text);
}

bool CImiVarAscii::FromRaw(const void* data, int bytes, int count, int)
{
    // count is the number of bytes the field uses and must fit within bytes; bytes 4 with count 6
    // is refused.
    if (data == nullptr || count < 0 || bytes < count) {
        return false;
    }
    m_text = TextUpToZero(static_cast<const char*>(data), static_cast<std::size_t>(count));
    return true;
}

bool CImiVarAscii::ToRaw(void* buffer, int bytes, int) const
{
    // Writes the text's bytes with no terminating zero, so the buffer needs exactly GetSize bytes
    // at least.
    if (buffer == nullptr || bytes < GetSize()) {
        return false;
    }
    if (!m_text.empty()) {
        std::memcpy(buffer, m_text.data(), m_text.size());
    }
    return true;
}

// ---------------------------------------------------------------------------

CImiVarXmpText::CImiVarXmpText(int count, char fill)
    : CImiVarTextBase(itXmpText, count > 0 ? std::string(static_cast<std::size_t>(count), fill) : std::string())
{
}

CImiVarPtr CImiVarXmpText::Clone() const
{
    return CImiVarPtr(new CImiVarXmpText(*this));
}

void CImiVarXmpText::CopyTo(CImiVarPtr& dest) const
{
    CopyContentsOrClone(*this, dest, [this](CImiVarXmpText& target) { target.m_text = m_text; });
}

int CImiVarXmpText::Compare(const CImiVar* other) const
{
    if (!IsExactClass<CImiVarXmpText>(other)) {
        return 0;
    }
    return CompareTexts(m_text, static_cast<const CImiVarXmpText*>(other)->m_text);
}

bool CImiVarXmpText::FromRaw(const void* data, int bytes, int, int)
{
    // A null data with bytes 0 is accepted and gives an empty text.
    if (bytes < 0 || (data == nullptr && bytes > 0)) {
        return false;
    }
    m_text = bytes > 0 ? TextUpToZero(static_cast<const char*>(data), static_cast<std::size_t>(bytes)) : std::string();
    return true;
}

bool CImiVarXmpText::ToRaw(void*, int, int) const
{
    return false;
}

// ---------------------------------------------------------------------------

CImiVarPtr CImiVarXmpArray::Clone() const
{
    return CImiVarPtr(new CImiVarXmpArray(*this));
}

void CImiVarXmpArray::CopyTo(CImiVarPtr& dest) const
{
    CopyContentsOrClone(*this, dest, [this](CImiVarXmpArray& target) { target.m_items = m_items; });
}

bool CImiVarXmpArray::FromRaw(const void* data, int, int, int)
{
    if (data == nullptr) {
        return false;
    }
    const auto* value = static_cast<const Exiv2::Value*>(data);
    std::vector<std::string> items;
    if (const auto* array = dynamic_cast<const Exiv2::XmpArrayValue*>(value)) {
        // Each item by its index (its own text; unlike a language
        // alternative, whose toString(n) answers the default text for every n).
        const long count = array->count();
        for (long i = 0; i < count; ++i) {
            items.push_back(array->toString(i));
        }
    } else if (const auto* langAlt = dynamic_cast<const Exiv2::LangAltValue*>(value)) {
        // The default language first, as its bare text; the others in the
        // value's own order, each with its language qualifier.
        const auto fallback = langAlt->value_.find("x-default");
        if (fallback != langAlt->value_.end()) {
            items.push_back(fallback->second);
        }
        for (auto it = langAlt->value_.begin(); it != langAlt->value_.end(); ++it) {
            if (it != fallback) {
                items.push_back("lang=\"" + it->first + "\" " + it->second);
            }
        }
    } else {
        items.push_back(value->toString());
    }
    // The items are built in a local vector and swapped in at the end, so the old items stay until
    // every new one has been read.
    m_items.swap(items);
    return true;
}

bool CImiVarXmpArray::ToString(std::string& out, int) const
{
    std::string text;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0) {
            text += "; ";
        }
        text += m_items[i];
    }
    out = std::move(text);
    return true;
}

// ---------------------------------------------------------------------------

bool CImiVarExifComment::NeedsUnicode() const
{
    // A single byte of 0x80 or above switches the written form to UTF-16.
    return !Utf::IsAscii(m_text);
}

int CImiVarExifComment::GetSize() const
{
    if (NeedsUnicode()) {
        // Each UTF-16 unit takes two bytes after the header: "é" is one unit, giving 10, while
        // ASCII "abc" gives 11.
        return static_cast<int>(8 + 2 * Utf::Utf8ToUtf16(m_text).size());
    }
    return static_cast<int>(8 + m_text.size());
}

CImiVarPtr CImiVarExifComment::Clone() const
{
    return CImiVarPtr(new CImiVarExifComment(*this));
}

void CImiVarExifComment::CopyTo(CImiVarPtr& dest) const
{
    CopyContentsOrClone(*this, dest, [this](CImiVarExifComment& target) { target.m_text = m_text; });
}

int CImiVarExifComment::Compare(const CImiVar* other) const
{
    if (!IsExactClass<CImiVarExifComment>(other)) {
        return 0;
    }
    return CompareTexts(m_text, static_cast<const CImiVarExifComment*>(other)->m_text);
}

bool CImiVarExifComment::FromRaw(const void* data, int bytes, int count, int)
{
    // The eight-byte header must be present in both the field (count) and the buffer (bytes); n is
    // the length of the comment body after it.
    if (data == nullptr || bytes < count || bytes < 8 || count < 8) {
        return false;
    }
    const char* p = static_cast<const char*>(data);
    const std::size_t n = static_cast<std::size_t>(count) - 8;
    if (std::memcmp(p, kAsciiHeader, 5) == 0) {
        m_text = TextUpToZero(p + 8, n);
        return true;
    }
    if (std::memcmp(p, kJisHeader, 8) == 0) {
        // A JIS body is not decoded; a fixed notice replaces it, so writing the value back stores
        // the notice as ASCII.
        m_text = "Unsupported JIS string";
        return true;
    }
    if (std::memcmp(p, kUnicodeHeader, 8) == 0 || std::memcmp(p, kUnicodeHeaderMixed, 8) == 0) {
        // The reader gives the units little-endian; a byte order mark says
        // otherwise where a writer put one.
        const auto* units = reinterpret_cast<const unsigned char*>(p + 8);
        std::size_t first = 0;
        bool swapped = false;
        // A leading byte order mark is consumed as unit 0. FE FF marks big-endian, so the two
        // bytes of every unit are swapped.
        if (n >= 2 && ((units[0] == 0xFF && units[1] == 0xFE) || (units[0] == 0xFE && units[1] == 0xFF))) {
            swapped = units[0] == 0xFE;
            first = 1;
        }
        std::u16string wide;
        // n / 2 drops an odd last byte, and the first zero unit ends the text; the bytes 41 00 42
        // 00 give "AB".
        for (std::size_t i = first; i < n / 2; ++i) {
            const unsigned low = units[2 * i + (swapped ? 1 : 0)];
            const unsigned high = units[2 * i + (swapped ? 0 : 1)];
            const char16_t unit = static_cast<char16_t>(low | (high << 8));
            if (unit == 0) {
                break;
            }
            wide.push_back(unit);
        }
        m_text = Utf::Utf16ToUtf8(wide);
        return true;
    }
    return false;
}

bool CImiVarExifComment::ToRaw(void* buffer, int bytes, int) const
{
    if (buffer == nullptr || bytes < GetSize()) {
        return false;
    }
    auto* p = static_cast<char*>(buffer);
    if (NeedsUnicode()) {
        // The header is written without a byte order mark and each unit low byte first, as FromRaw
        // reads it by default; no terminating zero follows.
        std::memcpy(p, kUnicodeHeader, 8);
        const std::u16string wide = Utf::Utf8ToUtf16(m_text);
        for (std::size_t i = 0; i < wide.size(); ++i) {
            p[8 + 2 * i] = static_cast<char>(wide[i] & 0xFF);
            p[8 + 2 * i + 1] = static_cast<char>(wide[i] >> 8);
        }
    } else {
        std::memcpy(p, kAsciiHeader, 8);
        if (!m_text.empty()) {
            std::memcpy(p + 8, m_text.data(), m_text.size());
        }
    }
    return true;
}

// ---------------------------------------------------------------------------

namespace {

// The opening of the stored-bytes text form; the closing '>' follows the hexadecimal pairs.
constexpr std::string_view kBytesOpen = "<bytes ";

} // namespace

std::string CImiVarStoredBytes::TextOf(const std::string& bytes)
{
    return std::string(kBytesOpen) + CText::HexBytes(bytes) + ">";
}

bool CImiVarStoredBytes::ReadText(const std::string& text, std::string& bytes)
{
    // Seven characters of prefix plus two digits and '>' is the shortest text accepted, so "<bytes
    // >", a text with no byte, is refused.
    if (text.size() < kBytesOpen.size() + 3 || text.compare(0, kBytesOpen.size(), kBytesOpen) != 0
        || text.back() != '>') {
        return false;
    }
    // Pairs of hexadecimal digits, one blank between them.
    std::string read;
    const std::size_t end = text.size() - 1;
    // Each step reads two digits and then expects one blank, unless those two digits end right
    // before '>'. "<bytes 32 30>" gives the bytes 0x32 0x30.
    for (std::size_t i = kBytesOpen.size(); i < end; i += 3) {
        // When fewer than two characters remain before '>', both digits count as missing, so a
        // lone trailing digit fails.
        const int high = i + 2 <= end ? FsUtil::HexDigit(text[i]) : -1;
        const int low = i + 2 <= end ? FsUtil::HexDigit(text[i + 1]) : -1;
        if (high < 0 || low < 0 || (i + 2 < end && text[i + 2] != ' ')) {
            return false;
        }
        read += static_cast<char>(high << 4 | low);
    }
    bytes = std::move(read);
    return true;
}

CImiVarPtr CImiVarStoredBytes::Clone() const
{
    return CImiVarPtr(new CImiVarStoredBytes(*this));
}

void CImiVarStoredBytes::CopyTo(CImiVarPtr& dest) const
{
    // Assigns the whole object to the target, not only the byte string.
    CopyContentsOrClone(*this, dest, [this](CImiVarStoredBytes& target) { target = *this; });
}

int CImiVarStoredBytes::Compare(const CImiVar* other) const
{
    if (!IsExactClass<CImiVarStoredBytes>(other)) {
        return 1;
    }
    // std::string compares bytes as unsigned values and, unlike CompareTexts, goes on past zero
    // bytes and compares lengths.
    const int result = m_bytes.compare(static_cast<const CImiVarStoredBytes*>(other)->m_bytes);
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

bool CImiVarStoredBytes::FromRaw(const void* data, int bytes, int, int)
{
    if (data == nullptr || bytes < 0) {
        return false;
    }
    // The stored bytes are taken exactly as given; count is not used.
    m_bytes.assign(static_cast<const char*>(data), static_cast<std::size_t>(bytes));
    return true;
}

bool CImiVarStoredBytes::ToRaw(void* buffer, int bytes, int) const
{
    if (buffer == nullptr || bytes < GetSize()) {
        return false;
    }
    if (!m_bytes.empty()) {
        std::memcpy(buffer, m_bytes.data(), m_bytes.size());
    }
    return true;
}

bool CImiVarStoredBytes::ToString(std::string& out, int) const
{
    out = TextOf(m_bytes);
    return true;
}

bool CImiVarStoredBytes::FromString(const std::string& text, int)
{
    // ReadText assigns only on success, so a text it refuses leaves the bytes unchanged.
    return ReadText(text, m_bytes);
}

} // namespace ZEVUza
