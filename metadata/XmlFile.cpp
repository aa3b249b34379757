#include "metadata/XmlFile.h"

#include "metadata/ImiResults.h"

#include "platform/AtomicFile.h"
#include "platform/FsUtil.h"
#include "platform/Utf.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ZEVUza {

namespace {

// TinyXML drops a text that holds only blanks, even with condensing off, so
// a value of one blank would vanish. Before parsing, such a text gets this
// private-use character in front; afterwards the mark is taken off again.
constexpr char16_t kBlankMark = u'\uE000';
constexpr char kBlankMarkUtf8[] = "\xEE\x80\x80";

void MarkBlankTexts(std::u16string& text)
{
    std::u16string marked;
    marked.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        marked.push_back(text[i]);
        if (text[i] != u'>') {
            continue;
        }
        std::size_t end = i + 1;
        while (end < text.size() && (text[end] == u' ' || text[end] == u'\t')) {
            ++end;
        }
        if (end > i + 1 && end + 1 < text.size() && text[end] == u'<' && text[end + 1] == u'/') {
            marked.push_back(kBlankMark);
        }
    }
    text.swap(marked);
}

void UnmarkBlankTexts(TiXmlNode* node)
{
    for (TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (TiXmlText* text = child->ToText()) {
            const std::string& value = text->ValueStr();
            if (value.compare(0, 3, kBlankMarkUtf8) == 0 && value.find_first_not_of(" \t", 3) == std::string::npos) {
                text->SetValue(value.substr(3));
            }
        } else {
            UnmarkBlankTexts(child);
        }
    }
}

// A text that XML 1.0 cannot carry as it stands goes into the file as base64
// of its bytes, its element marked encoding="base64": a control character
// other than tab, line feed and carriage return, the non-characters U+FFFE
// and U+FFFF, and "&#x" (TinyXML passes a character reference through
// unencoded, so the text would read back as the character it names).
constexpr char kEncodingAttribute[] = "encoding";
constexpr char kBase64[] = "base64";
constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool NeedsBase64(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            return true;
        }
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF
            && (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            return true;
        }
    }
    return text.find("&#x") != std::string::npos;
}

std::string EncodeBase64(const std::string& bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            out += k <= n ? kBase64Digits[(group >> (18 - 6 * k)) & 0x3F] : '=';
        }
    }
    return out;
}

// False for a text that is not base64 (white space between the digits is
// allowed).
bool DecodeBase64(const std::string& text, std::string& bytes)
{
    bytes.clear();
    std::uint32_t group = 0;
    int digits = 0;
    int padding = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            continue;
        }
        if (c == '=') {
            ++padding;
            group <<= 6;
            ++digits;
        } else {
            const char* at = std::strchr(kBase64Digits, c);
            if (at == nullptr || c == '\0' || padding != 0) {
                return false;
            }
            group = group << 6 | static_cast<std::uint32_t>(at - kBase64Digits);
            ++digits;
        }
        if (digits == 4) {
            if (padding > 2) {
                return false;
            }
            for (int k = 0; k < 3 - padding; ++k) {
                bytes += static_cast<char>((group >> (16 - 8 * k)) & 0xFF);
            }
            group = 0;
            digits = 0;
        }
    }
    return digits == 0;
}

// The texts of elements marked encoding="base64" get their bytes back; a
// text that is not base64 stays as it is.
void DecodeBase64Texts(TiXmlNode* node)
{
    for (TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
        TiXmlElement* element = child->ToElement();
        if (element == nullptr) {
            continue;
        }
        const char* encoding = element->Attribute(kEncodingAttribute);
        TiXmlNode* first = element->FirstChild();
        if (encoding != nullptr && std::strcmp(encoding, kBase64) == 0 && first != nullptr
            && first->ToText() != nullptr) {
            std::string bytes;
            if (DecodeBase64(first->ValueStr(), bytes)) {
                first->SetValue(bytes);
            }
        } else {
            DecodeBase64Texts(element);
        }
    }
}

} // namespace

void InitXmlDocument(TiXmlDocument& document)
{
    document.Clear();
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-16", ""));
}

bool SaveXmlFile(const TiXmlDocument& document, const std::string& path, HRESULT* result, AtomicLinks links)
{
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\n");
    document.Accept(&printer);

    const std::u16string text = Utf::Utf8ToUtf16(printer.Str());
    std::string bytes;
    bytes.reserve(2 + text.size() * 2 + text.size() / 8);
    bytes.push_back(static_cast<char>(0xFF));
    bytes.push_back(static_cast<char>(0xFE));
    auto put = [&bytes](char16_t unit) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    };
    for (const char16_t unit : text) {
        if (unit == u'\n') {
            put(u'\r');
        }
        put(unit);
    }
    const HRESULT hr = WriteFileAtomically(path, bytes, -1, links);
    if (result != nullptr) {
        *result = hr;
    }
    return SUCCEEDED(hr);
}

namespace {

// The text of the file's bytes: the first two bytes are the byte-order mark.
// The text ends at the first zero unit; CR LF and a lone CR are line ends.
std::u16string XmlUnits(const std::string& bytes)
{
    std::u16string text;
    text.reserve(bytes.size() / 2);
    bool afterCr = false;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const char16_t unit =
            static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (unit == 0) {
            break;
        }
        // The LF of a CR LF: the CR stands for the line end already.
        if (unit == u'\n' && afterCr) {
            afterCr = false;
            continue;
        }
        afterCr = unit == u'\r';
        text.push_back(afterCr ? u'\n' : unit);
    }
    return text;
}

} // namespace

std::string XmlBytesText(const std::string& bytes)
{
    return Utf::Utf16ToUtf8(XmlUnits(bytes));
}

bool LoadXmlBytes(TiXmlDocument& document, const std::string& bytes)
{
    document.Clear();
    if (bytes.size() / 2 <= 2) {
        document.SetError(TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    std::u16string text = XmlUnits(bytes);
    // Values keep their blanks exactly: a value of "  two  blanks  " or of
    // one blank must read back as it was written.
    TiXmlBase::SetCondenseWhiteSpace(false);
    MarkBlankTexts(text);
    // The text is UTF-8 now, whatever the declaration says.
    document.Parse(Utf::Utf16ToUtf8(text).c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error()) {
        return false;
    }
    UnmarkBlankTexts(&document);
    DecodeBase64Texts(&document);
    return true;
}

bool LoadXmlFile(TiXmlDocument& document, const std::string& path)
{
    document.SetValue(path);
    std::string bytes;
    if (FAILED(ReadWholeFile(path, bytes))) {
        document.Clear();
        document.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    return LoadXmlBytes(document, bytes);
}

HRESULT ReadXmlDocument(TiXmlDocument& document, const std::string& path)
{
    std::string bytes;
    const HRESULT hr = ReadWholeFile(path, bytes);
    if (FAILED(hr)) {
        document.Clear();
        return hr;
    }
    if (!LoadXmlBytes(document, bytes) || document.FirstChildElement() == nullptr) {
        return E_IMI_BAD_FORMAT;
    }
    return S_OK;
}

const char* XmlElementText(const TiXmlElement* element)
{
    if (element == nullptr) {
        return nullptr;
    }
    const TiXmlNode* child = element->FirstChild();
    if (child == nullptr || child->ToText() == nullptr) {
        return nullptr;
    }
    return child->Value();
}

TiXmlElement* AppendTextElement(TiXmlNode& parent, const char* name, const std::string& text)
{
    auto* element = new TiXmlElement(name);
    if (NeedsBase64(text)) {
        element->SetAttribute(kEncodingAttribute, kBase64);
        element->LinkEndChild(new TiXmlText(EncodeBase64(text)));
    } else {
        element->LinkEndChild(new TiXmlText(text));
    }
    parent.LinkEndChild(element);
    return element;
}

} // namespace ZEVUza
