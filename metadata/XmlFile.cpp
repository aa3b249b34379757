#include "metadata/XmlFile.h"

#include "metadata/ImiResults.h"

#include "platform/AtomicFile.h"
#include "platform/Utf.h"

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
            if (value.compare(0, 3, kBlankMarkUtf8) == 0 &&
                value.find_first_not_of(" \t", 3) == std::string::npos) {
                text->SetValue(value.substr(3));
            }
        } else {
            UnmarkBlankTexts(child);
        }
    }
}

} // namespace

void InitXmlDocument(TiXmlDocument& document)
{
    document.Clear();
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-16", ""));
}

bool SaveXmlFile(const TiXmlDocument& document, const std::string& path, HRESULT* result)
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
    const HRESULT hr = WriteFileAtomically(path, bytes);
    if (result != nullptr) {
        *result = hr;
    }
    return SUCCEEDED(hr);
}

bool LoadXmlBytes(TiXmlDocument& document, const std::string& bytes)
{
    document.Clear();
    if (bytes.size() / 2 <= 2) {
        document.SetError(TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    // The first two bytes are the byte-order mark. The text ends at the first
    // zero unit; CR LF and a lone CR are line ends.
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                    static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (unit == 0) {
            break;
        }
        if (unit == u'\n' && !text.empty() && text.back() == u'\r') {
            text.back() = u'\n';
            continue;
        }
        text.push_back(unit == u'\r' ? u'\n' : unit);
    }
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
    element->LinkEndChild(new TiXmlText(text));
    parent.LinkEndChild(element);
    return element;
}

} // namespace ZEVUza
