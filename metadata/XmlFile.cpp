#include "metadata/XmlFile.h"

#include "metadata/ImiResults.h"

#include "platform/AtomicFile.h"
#include "platform/FsUtil.h"
#include "platform/Utf.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace ZEVUza {

namespace {

// TinyXML drops a text that holds only white space, even with condensing
// off, and decides so after reading its references: a value of one blank, of
// "&#x0A;", or the blanks between a comment and a CDATA section would vanish.
// Before parsing, every text inside an element gets this private-use
// character in front, so that none is dropped; afterwards the mark is taken
// off every text again. CDATA sections, comments, processing instructions and
// tags are copied as they stand.
constexpr char16_t kTextMark = u'\uE000';
constexpr char kTextMarkUtf8[] = "\xEE\x80\x80";

bool StartsWith(const std::u16string& text, std::size_t at, std::u16string_view prefix)
{
    return text.compare(at, prefix.size(), prefix) == 0;
}

// The parser's own test: an element's name starts with a letter, "_", or
// any character from U+007F on.
bool IsNameStart(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x7F;
}

// What a piece of markup is, as the parser reads it.
enum class Markup { Other, StartTag, EmptyTag, EndTag };

// Where the markup at `at` (a '<') ends, as the parser reads it: a comment
// past its "-->", a CDATA section past its "]]>", a tag past the first '>'
// outside a quoted attribute value, anything else (a declaration, a
// processing instruction, a DTD) past its first '>'; or the end of the
// text. `kind` says what it is (an unclosed tag is Other).
std::size_t MarkupEnd(const std::u16string& text, std::size_t at, Markup& kind)
{
    kind = Markup::Other;
    const std::u16string_view closes[][2] = {{u"<!--", u"-->"}, {u"<![CDATA[", u"]]>"}};
    for (const auto& markup : closes) {
        if (StartsWith(text, at, markup[0])) {
            const std::size_t close = text.find(markup[1], at + markup[0].size());
            return close == std::u16string::npos ? text.size() : close + markup[1].size();
        }
    }
    const bool endTag = at + 1 < text.size() && text[at + 1] == u'/';
    const bool startTag = !endTag && at + 1 < text.size() && IsNameStart(text[at + 1]);
    char16_t quote = 0;
    std::size_t i = at + 1;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            }
        } else if (startTag && (c == u'"' || c == u'\'')) {
            quote = c;
        } else if (c == u'>') {
            break;
        }
    }
    if (i == text.size()) {
        return i;
    }
    if (endTag) {
        kind = Markup::EndTag;
    } else if (startTag) {
        kind = text[i - 1] == u'/' ? Markup::EmptyTag : Markup::StartTag;
    }
    return i + 1;
}

// Marks every text inside an element (kTextMark) and bounds the nesting, in
// one pass before the parser sees the text: the line of the first element
// nested deeper than kMaxXmlDepth, the text then left as it was; 0 when
// there is none.
std::size_t MarkTexts(std::u16string& text)
{
    std::u16string marked;
    marked.reserve(text.size() + text.size() / 8);
    int depth = 0;
    std::size_t line = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end;
        if (text[i] == u'<') {
            Markup kind = Markup::Other;
            end = MarkupEnd(text, i, kind);
            if (kind == Markup::EndTag) {
                depth = depth > 0 ? depth - 1 : 0;
            } else if (kind == Markup::StartTag || kind == Markup::EmptyTag) {
                if (depth >= kMaxXmlDepth) {
                    return line;
                }
                depth += kind == Markup::StartTag ? 1 : 0;
            }
        } else {
            end = std::min(text.find(u'<', i), text.size());
            if (depth > 0) {
                marked.push_back(kTextMark);
            }
        }
        line += static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(i),
                                                    text.begin() + static_cast<std::ptrdiff_t>(end), u'\n'));
        marked.append(text, i, end - i);
        i = end;
    }
    text.swap(marked);
    return 0;
}

void UnmarkTexts(TiXmlNode* node)
{
    for (TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (TiXmlText* text = child->ToText()) {
            const std::string& value = text->ValueStr();
            if (!text->CDATA() && value.compare(0, 3, kTextMarkUtf8) == 0) {
                text->SetValue(value.substr(3));
            }
        } else {
            UnmarkTexts(child);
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

// The texts of elements marked encoding="base64" get their bytes back, as
// one text in place of the element's texts and comments; a text that is not
// base64, or one with other markup in it, stays as it is.
void DecodeBase64Texts(TiXmlNode* node)
{
    for (TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
        TiXmlElement* element = child->ToElement();
        if (element == nullptr) {
            continue;
        }
        const char* encoding = element->Attribute(kEncodingAttribute);
        if (encoding == nullptr || std::strcmp(encoding, kBase64) != 0) {
            DecodeBase64Texts(element);
            continue;
        }
        const std::optional<std::string> text = XmlElementText(element);
        std::string bytes;
        if (text.has_value() && DecodeBase64(*text, bytes)) {
            element->Clear();
            element->LinkEndChild(new TiXmlText(bytes));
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

bool LoadXmlBytes(TiXmlDocument& document, const std::string& bytes, std::size_t* tooDeepAt)
{
    document.Clear();
    if (tooDeepAt != nullptr) {
        *tooDeepAt = 0;
    }
    if (bytes.size() / 2 <= 2) {
        document.SetError(TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    std::u16string text = XmlUnits(bytes);
    // Values keep their white space exactly: a value of "  two  blanks  ",
    // of one blank or of one line feed must read back as it was written.
    TiXmlBase::SetCondenseWhiteSpace(false);
    // The parser recurses once per level: a document nested deeper than
    // any of ours never reaches it.
    if (const std::size_t line = MarkTexts(text); line != 0) {
        document.SetError(TiXmlBase::TIXML_ERROR_PARSING_ELEMENT, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        if (tooDeepAt != nullptr) {
            *tooDeepAt = line;
        }
        return false;
    }
    // The text is UTF-8 now, whatever the declaration says.
    document.Parse(Utf::Utf16ToUtf8(text).c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error()) {
        return false;
    }
    UnmarkTexts(&document);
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

std::optional<std::string> XmlElementText(const TiXmlElement* element, const TiXmlNode** markup)
{
    if (markup != nullptr) {
        *markup = nullptr;
    }
    if (element == nullptr) {
        return std::nullopt;
    }
    std::string whole;
    bool hasText = false;
    for (const TiXmlNode* child = element->FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (const TiXmlText* text = child->ToText()) {
            whole += text->ValueStr();
            hasText = true;
        } else if (child->ToComment() == nullptr) {
            if (markup != nullptr) {
                *markup = child;
            }
            return std::nullopt;
        }
    }
    if (!hasText) {
        return std::nullopt;
    }
    return whole;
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
