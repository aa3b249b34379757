#include "metadata/exchange/ImiExchange.h"

#include "metadata/ImiResults.h"
#include "metadata/odbc/Odbc.h"
#include "metadata/XmlFile.h"
#include "platform/AtomicFile.h"
#include "platform/CText.h"
#include "platform/FsUtil.h"
#include "platform/ProgramFiles.h"
#include "platform/StopRequest.h"
#include "platform/Utf.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace ZEVUza {

namespace {

constexpr const char* kDriverSection = "[Microsoft Excel Driver (*.xls)]";

bool IniNamesDriver(const std::string& folder)
{
    std::string text;
    return SUCCEEDED(ReadWholeFile(folder + "/odbcinst.ini", text)) && text.find(kDriverSection) != std::string::npos;
}

void SetMessage(std::string* message, const std::string& text)
{
    if (message != nullptr) {
        *message = text;
    }
}

// The one tail of the three file imports: the read's failure with its
// text, an image without set, or the values applied (ApplyParsedImport),
// each value not set (and each entry the read passed over) given with its
// line and reason in file order, and by its path alone.
HRESULT FinishFileImport(CImiMetadata* set, HRESULT read, const ParsedImport& parsed, const std::string& why,
                         std::string* message, std::vector<std::string>* refused, std::vector<ImportRefusal>* refusals)
{
    if (FAILED(read)) {
        SetMessage(message, why);
        return read;
    }
    if (set == nullptr) {
        SetMessage(message, LoadResString(ResId::IDS_NO_METADATA_TO_IMPORT));
        return E_IMI_NO_METADATA;
    }
    std::vector<ImportRefusal> notSet;
    ApplyParsedImport(*set, parsed, notSet);
    for (ImportRefusal& refusal : notSet) {
        if (refused != nullptr) {
            refused->push_back(refusal.path);
        }
        if (refusals != nullptr) {
            refusals->push_back(std::move(refusal));
        }
    }
    return S_OK;
}

std::string Trim(const std::string& text, std::string_view set = CText::kWhiteSpace)
{
    return std::string(CText::Trim(text, set));
}

// The text with every `quote` character written twice.
std::string DoubleQuotes(const std::string& text, char quote, std::size_t room)
{
    std::string quoted;
    quoted.reserve(text.size() + room);
    for (const char c : text) {
        quoted += c;
        if (c == quote) {
            quoted += quote;
        }
    }
    return quoted;
}

// Removes the private folder of an export in the making, with what the
// driver left in it.
void RemoveFolder(const std::string& folder)
{
    FsUtil::RemoveTempFolder(folder);
}

// The line of `bytes` that position `at` stands on, counting from `from`
// (which is on line `line`).
std::size_t LineAt(const std::string& bytes, std::size_t from, std::size_t line, std::size_t at)
{
    return line
           + static_cast<std::size_t>(std::count(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                                 bytes.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// A refusal of a whole import file: the string table's text `what` with its
// values filled in (the first is the file's name), and E_IMI_BAD_FORMAT.
HRESULT Refuse(std::string& message, unsigned what, std::initializer_list<std::string_view> values)
{
    message = FormatResString(what, values);
    return E_IMI_BAD_FORMAT;
}

// A File line of a text file: the exports write the File family (the file
// the export was made from), which no import sets.
bool IsFileLine(const std::string& tag)
{
    return tag.rfind("/File/", 0) == 0;
}

} // namespace

// ------------------------------------------------------------ pieces

std::string ImportRefusalText(const ImportRefusal& refusal)
{
    return refusal.line > 0 ? FormatResString(ResId::IDS_IMPORT_REFUSED_LINE,
                                              {std::to_string(refusal.line), refusal.path, refusal.reason})
                            : FormatResString(ResId::IDS_IMPORT_REFUSED_ENTRY, {refusal.path, refusal.reason});
}

int ApplyParsedImport(CImiMetadata& set, const ParsedImport& parsed, std::vector<ImportRefusal>& notSet)
{
    return ApplyParsedImport(set, parsed, *PlanImport(parsed.values), notSet);
}

int ApplyParsedImport(CImiMetadata& set, const ParsedImport& parsed, const ImportPlan& plan,
                      std::vector<ImportRefusal>& notSet)
{
    set.SetAllModified(false);
    std::vector<ImportRefusal> refusals = parsed.skipped;
    const int changed = ApplyImportedValues(set, plan, false, refusals);
    notSet.insert(notSet.end(), std::make_move_iterator(refusals.begin()), std::make_move_iterator(refusals.end()));
    return changed;
}

std::string ExcelConnectString(const std::string& path, bool imex)
{
    std::string quoted;
    for (const char c : path) {
        quoted += c;
        if (c == '}') {
            quoted += '}';
        }
    }
    std::string text =
        "ODBC;Provider=MSDASQL;Driver={Microsoft Excel Driver (*.xls)};ReadOnly=false;DBQ={" + quoted + "}";
    if (imex) {
        text += ";IMEX=1";
    }
    return text;
}

void PrepareOdbcDrivers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const char* current = std::getenv("ODBCSYSINI");
        if (current != nullptr && *current != '\0' && IniNamesDriver(current)) {
            return;
        }
        const std::string ini = ProgramFiles::PartPath("odbcinst.ini");
        const std::string folder = ini.empty() ? std::string() : FsUtil::DirName(ini);
        if (!folder.empty() && IniNamesDriver(folder)) {
            ::setenv("ODBCSYSINI", folder.c_str(), 1);
        }
    });
}

std::string QuoteTextValue(const std::string& value)
{
    if (value.find_first_of("\"\r\n") == std::string::npos) {
        return value;
    }
    return DoubleQuotes(value, '"', 8);
}

namespace {

// Where a strict read of a text file stopped, and why (a string-table id).
struct TextFault {
    unsigned what = ResId::IDS_IMPORT_BAD_LINE;
    std::size_t line = 0;
    std::string path;
};

// Reads the lines of a text file (CR LF or LF; empty lines passed over;
// values in CSV quoting may span lines), stopping at the first line that is
// not of the form. Takes every tag line but the File ones; with
// `keepFilePath` also those of kFilePathTag itself (a file over many
// images). `tagLines` counts the tag lines, the File ones included.
bool ScanTextExchange(const std::string& bytes, bool keepFilePath, std::vector<ImportedValue>& values, TextFault& fault,
                      std::size_t& tagLines)
{
    const std::size_t size = bytes.size();
    // A byte-order mark at the start (spreadsheet programs write one) is no
    // part of the first line, as in a command file.
    std::size_t pos = Utf::SkipUtf8Bom(bytes);
    std::size_t line = 1;
    StopRequest::Looks looks("import-read");
    while (pos < size) {
        looks.Step(line);
        // The physical line [pos, lineEnd); next begins after its LF.
        std::size_t newline = bytes.find('\n', pos);
        std::size_t next = newline == std::string::npos ? size : newline + 1;
        std::size_t lineEnd = newline == std::string::npos ? size : newline;
        if (lineEnd > pos && bytes[lineEnd - 1] == '\r') {
            --lineEnd;
        }
        // A view: a line may be as long as the file.
        const std::string_view physical = std::string_view(bytes).substr(pos, lineEnd - pos);
        const std::size_t comma = physical.find(',');
        if (comma == std::string::npos) {
            // Only empty lines go without a comma.
            if (!CText::Trim(physical, CText::kWhiteSpace).empty()) {
                fault = {ResId::IDS_IMPORT_BAD_LINE, line, {}};
                return false;
            }
            line = LineAt(bytes, pos, line, next);
            pos = next;
            continue;
        }
        std::string tag = Trim(std::string(physical.substr(0, comma)));
        // A path in quotes is taken as it stands: some tag names end in a
        // blank ("AutoBracketRelease ").
        const std::string bare = tag.size() >= 2 && tag.front() == '"' && tag.back() == '"'
                                     ? tag.substr(1, tag.size() - 2)
                                     : Trim(tag, CText::kWhiteSpaceOrQuotes);
        if (bare.empty()) {
            fault = {ResId::IDS_IMPORT_BAD_LINE, line, {}};
            return false;
        }
        const bool wanted = !IsFileLine(bare) || (keepFilePath && bare == kFilePathTag);

        // A value in CSV quoting: "" is one double quote; the value may hold
        // line breaks, and only blanks may follow its closing quote.
        std::string value;
        bool quoted = false;
        std::size_t at = pos + comma + 1;
        while (at < size && (bytes[at] == ' ' || bytes[at] == '\t')) {
            ++at;
        }
        if (at < size && bytes[at] == '"') {
            std::string text;
            std::size_t q = at + 1;
            bool closed = false;
            while (q < size) {
                if (bytes[q] == '"') {
                    if (q + 1 < size && bytes[q + 1] == '"') {
                        text += '"';
                        q += 2;
                        continue;
                    }
                    closed = true;
                    ++q;
                    break;
                }
                if (text.size() >= kMaxImportValueBytes) {
                    fault = {ResId::IDS_IMPORT_VALUE_TOO_LONG, line, bare};
                    return false;
                }
                text += bytes[q++];
            }
            if (closed) {
                while (q < size && (bytes[q] == ' ' || bytes[q] == '\t')) {
                    ++q;
                }
                std::size_t after = std::string::npos;
                if (q == size) {
                    after = size;
                } else if (bytes[q] == '\n') {
                    after = q + 1;
                } else if (bytes[q] == '\r' && q + 1 < size && bytes[q + 1] == '\n') {
                    after = q + 2;
                }
                // Text after the closing quote: a file of the first exports,
                // which wrote quotes inside values as they were; the line
                // reads as the plain form below.
                // Inside the quotes every blank is the value's own.
                if (after != std::string::npos) {
                    value = std::move(text);
                    quoted = true;
                    next = after;
                }
            } else {
                fault = {ResId::IDS_IMPORT_UNCLOSED_QUOTE, line, {}};
                return false;
            }
        }
        if (!quoted) {
            // The plain form: blanks, then double quotes at both ends, then
            // blanks again taken off.
            const std::string_view plain = CText::Trim(
                CText::Trim(CText::Trim(physical.substr(comma + 1), CText::kWhiteSpace), CText::kDoubleQuotes),
                CText::kWhiteSpace);
            if (plain.size() > kMaxImportValueBytes) {
                fault = {ResId::IDS_IMPORT_VALUE_TOO_LONG, line, bare};
                return false;
            }
            value = std::string(plain);
        }
        ++tagLines;
        if (wanted) {
            values.push_back({bare, std::move(value), line, !quoted});
        }
        line = LineAt(bytes, pos, line, next);
        pos = next;
    }
    return true;
}

std::string Shortened(const std::string& text)
{
    constexpr std::size_t kShown = 64;
    return text.size() <= kShown ? text : text.substr(0, kShown) + "...";
}

// The reference at `at` (an "&"), up to its ";", when it names no entity an
// XML document has without a DTD: empty when it does.
std::string UndeclaredReference(const std::string& text, std::size_t at)
{
    const std::size_t end = text.find(';', at);
    if (end == std::string::npos || end - at > 40) {
        return text.substr(at, std::min<std::size_t>(text.size() - at, 12));
    }
    const std::string name = text.substr(at + 1, end - at - 1);
    static const char* const kNamed[] = {"amp", "lt", "gt", "quot", "apos"};
    for (const char* named : kNamed) {
        if (name == named) {
            return {};
        }
    }
    if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x';
        const std::string digits = name.substr(hex ? 2 : 1);
        const char* set = hex ? "0123456789abcdefABCDEF" : "0123456789";
        if (!digits.empty() && digits.find_first_not_of(set) == std::string::npos) {
            return {};
        }
    }
    return text.substr(at, end - at + 1);
}

// Whether a character may stand in an XML 1.0 document, also as a
// reference: tab, line feed, carriage return and U+0020 to U+10FFFF but the
// surrogates, U+FFFE and U+FFFF.
bool IsXmlChar(unsigned long c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

// The character reference at `at` ("&#...;" or "&#x...;", as
// UndeclaredReference has found it well-formed), when it names a character
// XML 1.0 forbids: empty when it names an allowed one or is no character
// reference. The exports write values with such characters as base64.
std::string ForbiddenCharReference(const std::string& text, std::size_t at)
{
    if (text.compare(at, 2, "&#") != 0) {
        return {};
    }
    const std::size_t end = text.find(';', at);
    if (end == std::string::npos) {
        return {};
    }
    const bool hex = at + 2 < end && text[at + 2] == 'x';
    const std::size_t first = at + (hex ? 3 : 2);
    unsigned long code = 0;
    for (std::size_t i = first; i < end; ++i) {
        const char c = text[i];
        const unsigned digit = std::isdigit(static_cast<unsigned char>(c)) != 0
                                   ? static_cast<unsigned>(c - '0')
                                   : static_cast<unsigned>((c | 0x20) - 'a' + 10);
        code = code * (hex ? 16 : 10) + digit;
        if (code > 0x10FFFF) {
            break;
        }
    }
    return IsXmlChar(code) ? std::string() : text.substr(at, end - at + 1);
}

// What a document of this kind must not hold, sought before it is parsed: a
// DTD (and with it any entity of its own) and a reference to an entity no
// DTD declares. Comments, CDATA sections and processing instructions are
// passed over. False with the refusal in `message`.
bool CheckXmlMarkup(const std::string& text, const std::string& name, std::string& message)
{
    std::size_t line = 1;
    StopRequest::Looks looks("import-read");
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            looks.Step(line);
            continue;
        }
        if (c == '<') {
            const char* close = nullptr;
            if (text.compare(i, 4, "<!--") == 0) {
                close = "-->";
            } else if (text.compare(i, 9, "<![CDATA[") == 0) {
                close = "]]>";
            } else if (text.compare(i, 2, "<?") == 0) {
                close = "?>";
            } else if (text.compare(i, 9, "<!DOCTYPE") == 0) {
                Refuse(message, ResId::IDS_IMPORT_XML_DTD, {name, std::to_string(line)});
                return false;
            }
            if (close != nullptr) {
                const std::size_t end = text.find(close, i);
                const std::size_t stop = end == std::string::npos ? text.size() : end;
                line += static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(i),
                                                            text.begin() + static_cast<std::ptrdiff_t>(stop), '\n'));
                i = end == std::string::npos ? text.size() : end + std::strlen(close) - 1;
            }
            continue;
        }
        if (c == '&') {
            const std::string reference = UndeclaredReference(text, i);
            if (!reference.empty()) {
                Refuse(message, ResId::IDS_IMPORT_XML_ENTITY, {name, std::to_string(line), reference});
                return false;
            }
            const std::string forbidden = ForbiddenCharReference(text, i);
            if (!forbidden.empty()) {
                Refuse(message, ResId::IDS_IMPORT_XML_MALFORMED,
                       {name, std::to_string(line), FormatResString(ResId::IDS_IMPORT_XML_BAD_CHAR, {forbidden})});
                return false;
            }
        }
    }
    return true;
}

// The first node the parser kept without understanding it (a "<!ELEMENT",
// a stray "<!"): null when there is none.
const TiXmlNode* FindUnknownNode(const TiXmlNode* node)
{
    for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (child->ToUnknown() != nullptr) {
            return child;
        }
        if (const TiXmlNode* found = FindUnknownNode(child)) {
            return found;
        }
    }
    return nullptr;
}

// Markup inside a value as the refusal names it: "<name>" for an element,
// "<?xml ...?>" for a declaration.
std::string MarkupShown(const TiXmlNode& markup)
{
    if (markup.ToDeclaration() != nullptr) {
        return "<?xml ...?>";
    }
    return "<" + Shortened(markup.ValueStr()) + ">";
}

// Where an element of an import document stands: the root's child (a
// group's place), a group's child (a Properties element's place), or
// anywhere else.
enum class MarkupPlace { Root, Group, Other };

bool IsGroupName(const std::string& name)
{
    return name == "FileInfo" || name == "ExifInfo" || name == "IptcInfo";
}

// The first element of the document's own markup out of its place, in
// document order: a group (FileInfo, ExifInfo, IptcInfo) anywhere but under
// the root, a Properties element anywhere but under a group. Null when every
// one stands in its place. `place` is where the children of `parent` stand.
const TiXmlElement* MisplacedMarkup(const TiXmlElement& parent, MarkupPlace place)
{
    for (const TiXmlElement* child = parent.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const std::string& name = child->ValueStr();
        const bool group = IsGroupName(name);
        if ((group && place != MarkupPlace::Root) || (name == "Properties" && place != MarkupPlace::Group)) {
            return child;
        }
        const MarkupPlace below = place == MarkupPlace::Root && group ? MarkupPlace::Group : MarkupPlace::Other;
        if (const TiXmlElement* found = MisplacedMarkup(*child, below)) {
            return found;
        }
    }
    return nullptr;
}

// Reads an import file whole (refused past kMaxImportFileBytes) and hands its
// bytes to parse; the result is parse's, or the read's failure with parsed empty.
HRESULT ReadImportFile(const std::string& path,
                       HRESULT (*parse)(const std::string&, const std::string&, ParsedImport&, std::string&, ImportFor),
                       ParsedImport& parsed, std::string& message, ImportFor use)
{
    parsed = {};
    std::string bytes;
    const HRESULT read = ReadWholeFile(path, bytes, &message, kMaxImportFileBytes);
    if (read == HResultFromErrno(EFBIG)) {
        return Refuse(message, ResId::IDS_IMPORT_FILE_TOO_LARGE, {path, std::to_string(kMaxImportFileBytes)});
    }
    if (FAILED(read)) {
        return read == E_NOT_REGULAR_FILE ? read : E_IMI_FILE_OPEN_FAILED;
    }
    return parse(bytes, path, parsed, message, use);
}

} // namespace

std::string TextFileEncodingFault(std::string_view bytes, const std::string& name)
{
    if (const char* wide = Utf::Utf16Name(bytes)) {
        return FormatResString(ResId::IDS_TEXT_FILE_UTF16, {name, wide});
    }
    const std::size_t bad = Utf::FirstInvalidUtf8(bytes);
    if (bad == std::string_view::npos) {
        return {};
    }
    // The bytes shown: the invalid one and those that follow it up to the
    // next ASCII character (a word of the code page), at most eight.
    std::size_t end = bad + 1;
    while (end < bytes.size() && end < bad + 8 && static_cast<unsigned char>(bytes[end]) >= 0x80) {
        ++end;
    }
    const std::string shown = CText::HexBytes(bytes.substr(bad, end - bad));
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bad), '\n'));
    return FormatResString(ResId::IDS_TEXT_FILE_NOT_UTF8, {name, std::to_string(line), shown});
}

HRESULT ParseTextImport(const std::string& bytes, const std::string& name, ParsedImport& parsed, std::string& message,
                        ImportFor use)
{
    parsed = {};
    // A file in another encoding is refused before anything of it is read:
    // its texts would be stored as other characters.
    if (std::string fault = TextFileEncodingFault(bytes, name); !fault.empty()) {
        message = std::move(fault);
        return E_IMI_BAD_FORMAT;
    }
    if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos) {
        return Refuse(message, ResId::IDS_IMPORT_NUL_BYTE, {name, std::to_string(LineAt(bytes, 0, 1, nul))});
    }
    TextFault fault;
    std::size_t tagLines = 0;
    if (!ScanTextExchange(bytes, use == ImportFor::ManyImages, parsed.values, fault, tagLines)) {
        parsed = {};
        if (fault.what == ResId::IDS_IMPORT_VALUE_TOO_LONG) {
            return Refuse(message, fault.what,
                          {name, std::to_string(fault.line), fault.path, std::to_string(kMaxImportValueBytes)});
        }
        return Refuse(message, fault.what, {name, std::to_string(fault.line)});
    }
    // Not one tag line: nothing to import. The File lines alone (the export
    // of an image without Exif and Iptc) are a file with nothing to change.
    if (tagLines == 0) {
        parsed = {};
        return Refuse(message, ResId::IDS_IMPORT_NOTHING_TEXT, {name});
    }
    return S_OK;
}

HRESULT ReadTextImport(const std::string& path, ParsedImport& parsed, std::string& message, ImportFor use)
{
    return ReadImportFile(path, ParseTextImport, parsed, message, use);
}

HRESULT ParseXmlImport(const std::string& bytes, const std::string& name, ParsedImport& parsed, std::string& message,
                       ImportFor use)
{
    parsed = {};
    const auto byte = [&bytes](std::size_t i) {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 256u;
    };
    if (byte(0) != 0xFF || byte(1) != 0xFE) {
        // Named where the start of the file tells.
        if ((byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) || (byte(0) == '<' && byte(1) != 0)) {
            return Refuse(message, ResId::IDS_IMPORT_XML_ENCODING, {name, "UTF-8"});
        }
        if ((byte(0) == 0xFE && byte(1) == 0xFF) || (byte(0) == 0 && byte(1) == '<')) {
            return Refuse(message, ResId::IDS_IMPORT_XML_ENCODING, {name, "UTF-16BE"});
        }
        return Refuse(message, ResId::IDS_IMPORT_XML_NO_BOM, {name});
    }
    const std::string text = XmlBytesText(bytes);
    if (!CheckXmlMarkup(text, name, message)) {
        return E_IMI_BAD_FORMAT;
    }
    StopRequest::Look();
    TiXmlDocument document;
    document.SetValue(name);
    std::size_t tooDeepAt = 0;
    const bool loaded = LoadXmlBytes(document, bytes, &tooDeepAt);
    StopRequest::Look();
    if (tooDeepAt != 0) {
        return Refuse(message, ResId::IDS_IMPORT_XML_TOO_DEEP,
                      {name, std::to_string(tooDeepAt), std::to_string(kMaxXmlDepth)});
    }
    if (!loaded) {
        return Refuse(message, ResId::IDS_IMPORT_XML_MALFORMED,
                      {name, std::to_string(std::max(document.ErrorRow(), 1)), document.ErrorDesc()});
    }
    // A value marked base64 whose text is not base64 would be taken as the
    // letters of its marking.
    if (const TiXmlElement* undecoded = XmlUndecodedText(document)) {
        return Refuse(message, ResId::IDS_IMPORT_XML_NOT_BASE64,
                      {name, std::to_string(std::max(undecoded->Row(), 1)), "<" + undecoded->ValueStr() + ">"});
    }
    if (const TiXmlNode* unknown = FindUnknownNode(&document)) {
        return Refuse(message, ResId::IDS_IMPORT_XML_MARKUP,
                      {name, std::to_string(unknown->Row()), "<" + Shortened(unknown->ValueStr()) + ">"});
    }
    // The document's own elements stand in their places only.
    const TiXmlElement* root = document.FirstChildElement();
    if (const TiXmlElement* misplaced = root != nullptr ? MisplacedMarkup(*root, MarkupPlace::Root) : nullptr) {
        return Refuse(message, ResId::IDS_IMPORT_XML_MARKUP,
                      {name, std::to_string(misplaced->Row()), "<" + Shortened(misplaced->ValueStr()) + ">"});
    }
    // Every group in document order. Without an ExifInfo or IptcInfo group
    // (for many images, a FileInfo group either): nothing to import. Empty
    // groups (the export of an image without Exif and Iptc) are a document
    // with nothing to change.
    // A value is the whole text of its element: one with an element inside
    // refuses the document, in every group.
    std::size_t groups = 0;
    for (const TiXmlElement* element = root != nullptr ? root->FirstChildElement() : nullptr; element != nullptr;
         element = element->NextSiblingElement()) {
        const std::string& group = element->ValueStr();
        const TiXmlNode* markup = nullptr;
        if (group == "ExifInfo" || group == "IptcInfo") {
            ++groups;
            markup = CollectXmlProperties(element->FirstChildElement(), parsed.values, &parsed.skipped);
        } else if (group == "FileInfo") {
            // The File values describe the file the export was made from;
            // only the image's path, which begins its part, is kept, and only
            // over many images.
            std::vector<ImportedValue> file;
            markup = CollectXmlProperties(element->FirstChildElement(), file, nullptr);
            if (use == ImportFor::ManyImages) {
                ++groups;
                for (ImportedValue& value : file) {
                    if (value.path == kFilePathTag) {
                        parsed.values.push_back(std::move(value));
                    }
                }
            }
        }
        if (markup != nullptr) {
            parsed = {};
            return Refuse(message, ResId::IDS_IMPORT_XML_IN_VALUE,
                          {name, std::to_string(std::max(markup->Row(), 1)), MarkupShown(*markup),
                           MarkupShown(*markup->Parent())});
        }
    }
    if (groups == 0) {
        parsed = {};
        return Refuse(message, use == ImportFor::ManyImages ? ResId::IDS_XML_NO_GROUPS : ResId::IDS_IMPORT_NOTHING_XML,
                      {name});
    }
    for (const ImportedValue& value : parsed.values) {
        if (value.text.size() > kMaxImportValueBytes) {
            const std::string path = value.path;
            const std::size_t line = value.line;
            parsed = {};
            return Refuse(message, ResId::IDS_IMPORT_VALUE_TOO_LONG,
                          {name, std::to_string(line), path, std::to_string(kMaxImportValueBytes)});
        }
    }
    return S_OK;
}

HRESULT ReadXmlImport(const std::string& path, ParsedImport& parsed, std::string& message, ImportFor use)
{
    return ReadImportFile(path, ParseXmlImport, parsed, message, use);
}

std::string SqlText(const std::string& text)
{
    return DoubleQuotes(text, '\'', 4);
}

std::string SqlName(const std::string& name)
{
    std::string quoted = "[";
    for (const char c : name) {
        quoted += c;
        if (c == ']') {
            quoted += ']';
        }
    }
    return quoted + "]";
}

std::string JoinRepeatedValues(const std::vector<std::string>& values)
{
    std::string joined;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            joined += "; ";
        }
        joined += values[i];
    }
    return joined;
}

std::vector<std::string> SplitRepeatedValues(const std::string& cell)
{
    std::vector<std::string> values;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t sep = cell.find("; ", begin);
        if (sep == std::string::npos) {
            values.push_back(cell.substr(begin));
            return values;
        }
        values.push_back(cell.substr(begin, sep - begin));
        begin = sep + 2;
    }
}

// ------------------------------------------------------------ XML

void AppendXmlExportGroups(TiXmlElement& root, CImiMetadata* set, const std::vector<TagKey>* keys,
                           std::vector<ImportRefusal>* leftOut)
{
    static const struct {
        TagGroupSelector family;
        const char* element;
    } groups[] = {{kFamilyFile, "FileInfo"}, {kFamilyExif, "ExifInfo"}, {kFamilyIptc, "IptcInfo"}};
    for (const auto& [family, element] : groups) {
        auto* group = new TiXmlElement(element);
        root.LinkEndChild(group);
        if (set == nullptr) {
            continue;
        }
        if (keys != nullptr) {
            set->ExportXmlTemplate(*group, *keys, family, leftOut);
        } else {
            set->ExportXml(*group, family, leftOut);
        }
    }
}

HRESULT ExportXmlFile(CImiMetadata* set, const std::string& path, const std::vector<TagKey>* keys, std::string* message,
                      std::vector<ImportRefusal>* leftOut)
{
    TiXmlDocument document;
    InitXmlDocument(document);
    auto* root = new TiXmlElement("Export");
    document.LinkEndChild(root);
    AppendXmlExportGroups(*root, set, keys, leftOut);
    HRESULT written = S_OK;
    // Exports are named after the image: a link planted there is replaced,
    // never written through.
    if (!SaveXmlFile(document, path, &written, AtomicLinks::Replace)) {
        if (message != nullptr) {
            *message = FormatResString(ResId::IDS_CANNOT_WRITE_FILE, {path, HResultText(written)});
        }
        return E_IMI_FILE_OPEN_FAILED;
    }
    return S_OK;
}

HRESULT ImportXmlFile(CImiMetadata* set, const std::string& path, std::string* message,
                      std::vector<std::string>* refused, std::vector<ImportRefusal>* refusals)
{
    ParsedImport parsed;
    std::string why;
    const HRESULT read = ReadXmlImport(path, parsed, why);
    return FinishFileImport(set, read, parsed, why, message, refused, refusals);
}

// ------------------------------------------------------------ text

HRESULT ExportTextFile(CImiMetadata* set, const std::string& path, const std::vector<TagKey>* keys,
                       std::vector<ImportRefusal>* leftOut)
{
    std::string text;
    if (set != nullptr) {
        for (TagGroupSelector family = kFamilyFile; family <= kFamilyXmp; ++family) {
            if (keys != nullptr) {
                set->ExportTextTemplate(text, *keys, family, leftOut);
            } else {
                set->ExportText(text, family, leftOut);
            }
        }
    }
    if (FAILED(WriteFileAtomically(path, text, -1, AtomicLinks::Replace))) {
        return E_IMI_FILE_OPEN_FAILED;
    }
    return set != nullptr ? S_OK : E_IMI_NO_METADATA;
}

HRESULT ImportTextFile(CImiMetadata* set, const std::string& path, std::vector<std::string>* refused,
                       std::string* message, std::vector<ImportRefusal>* refusals)
{
    ParsedImport parsed;
    std::string why;
    const HRESULT read = ReadTextImport(path, parsed, why);
    return FinishFileImport(set, read, parsed, why, message, refused, refusals);
}

// ------------------------------------------------------------ Excel

struct CExcelWorkbookWriter::Connection {
    COdbcSystem system;
    COdbcDatabase database{&system};
};

CExcelWorkbookWriter::CExcelWorkbookWriter() = default;
CExcelWorkbookWriter::~CExcelWorkbookWriter()
{
    Discard();
}

void CExcelWorkbookWriter::Discard()
{
    if (m_connection) {
        m_connection->database.Close();
        m_connection.reset();
    }
    if (!m_folder.empty()) {
        RemoveFolder(m_folder);
        m_folder.clear();
        m_file.clear();
    }
}

HRESULT CExcelWorkbookWriter::Open(const std::string& target, std::string* message)
{
    Discard();
    m_target = target;
    // A link at the target is replaced by the rename into place, never
    // followed.
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        SetMessage(message, FormatResString(ResId::IDS_NOT_A_FILE, {target}));
        return E_IMI_FILE_LOCKED;
    }
    // The new workbook is made in a private folder beside the target, so it
    // can be renamed over the old one in one step once it is complete. The
    // folder is held while it is in use: one that a stopped export left is
    // known by its name and by no program holding it, and the next job's
    // sweep removes it.
    std::string folder = FsUtil::TempPatternBeside(target);
    if (FsUtil::CreateTempFolder(folder) != 0) {
        SetMessage(message, FormatResString(ResId::IDS_CANNOT_CREATE_BESIDE, {target, FsUtil::ErrnoText(errno)}));
        return E_IMI_FILE_LOCKED;
    }
    m_folder = folder;
    m_file = folder + "/Zandrel.xls";

    PrepareOdbcDrivers();
    m_connection = std::make_unique<Connection>();
    if (!m_connection->system.Init()) {
        SetMessage(message, LoadResString(ResId::IDS_NO_ODBC));
        Discard();
        return E_IMI_FILE_LOCKED;
    }
    if (!m_connection->database.Open(nullptr, ExcelConnectString(m_file, true), "", "", 0)) {
        SetMessage(message, FirstDatabaseError(m_connection->database));
        Discard();
        return E_IMI_FILE_LOCKED;
    }
    return S_OK;
}

IDbDatabase& CExcelWorkbookWriter::Database()
{
    return m_connection->database;
}

bool CExcelWorkbookWriter::Execute(const std::string& sql, std::string* message)
{
    if (!m_connection || !m_connection->database.Execute(sql, dbcForwardReadOnly, 0, nullptr)) {
        SetMessage(message, LastError());
        return false;
    }
    return true;
}

std::string CExcelWorkbookWriter::LastError()
{
    return m_connection ? FirstDatabaseError(m_connection->database) : LoadResString(ResId::IDS_WORKBOOK_NOT_OPEN);
}

HRESULT CExcelWorkbookWriter::Commit(std::string* message, long rows)
{
    if (!m_connection) {
        SetMessage(message, LoadResString(ResId::IDS_WORKBOOK_NOT_OPEN));
        return E_IMI_FILE_LOCKED;
    }
    // The driver writes the workbook when the connection ends; its reason
    // for a failure there is kept.
    m_connection->database.GetErrors()->Clear();
    m_connection->database.Close();
    if (m_connection->database.GetErrors()->GetCount() > 0) {
        SetMessage(message,
                   FormatResString(ResId::IDS_WORKBOOK_NOT_WRITTEN, {FirstDatabaseError(m_connection->database)}));
        m_connection.reset();
        Discard();
        return E_IMI_FILE_LOCKED;
    }

    // Read it back before it takes the old one's place.
    bool complete = false;
    {
        COdbcDatabase check(&m_connection->system);
        std::string connect = ExcelConnectString(m_file, false);
        connect.replace(connect.find("ReadOnly=false"), 14, "ReadOnly=true");
        complete = check.Open(nullptr, connect, "", "", 0);
        if (complete) {
            COdbcRecordset recordset(&check);
            complete = recordset.Open("SELECT * FROM [Zandrel$]", dbcForwardReadOnly, 0);
            // Every row is there when the caller counted them.
            long found = 0;
            while (complete && rows >= 0 && !recordset.IsEOF()) {
                ++found;
                complete = recordset.MoveNext();
            }
            recordset.Close();
            if (complete && rows >= 0 && found != rows) {
                complete = false;
                SetMessage(message, FormatResString(ResId::IDS_WORKBOOK_ROWS_SHORT,
                                                    {std::to_string(found), std::to_string(rows)}));
            } else if (!complete) {
                SetMessage(message, FormatResString(ResId::IDS_WORKBOOK_INCOMPLETE, {FirstDatabaseError(check)}));
            }
        } else {
            SetMessage(message, FormatResString(ResId::IDS_WORKBOOK_INCOMPLETE, {FirstDatabaseError(check)}));
        }
        check.Close();
    }
    m_connection.reset();
    if (!complete) {
        Discard();
        return E_IMI_FILE_LOCKED;
    }
    if (::rename(m_file.c_str(), m_target.c_str()) != 0) {
        SetMessage(message, FormatResString(ResId::IDS_CANNOT_REPLACE, {m_target, FsUtil::ErrnoText(errno)}));
        Discard();
        return E_IMI_FILE_LOCKED;
    }
    RemoveFolder(m_folder);
    m_folder.clear();
    m_file.clear();
    return S_OK;
}

HRESULT ExportExcelFile(CImiMetadata* set, const std::string& path, bool wide, const std::vector<TagKey>* keys,
                        std::string* message, std::vector<ImportRefusal>* leftOut)
{
    if (set == nullptr) {
        return E_IMI_NO_METADATA;
    }
    CExcelWorkbookWriter workbook;
    const HRESULT opened = workbook.Open(path, message);
    if (FAILED(opened)) {
        return opened;
    }
    const char* create =
        wide ? "CREATE TABLE Zandrel (_File_Main_FilePath TEXT)" : "CREATE TABLE Zandrel (Tag TEXT, ValueOfTag TEXT)";
    HRESULT hr = workbook.Execute(create, nullptr) ? S_OK : E_IMI_BAD_FORMAT;
    std::string row;
    for (TagGroupSelector family = kFamilyFile; family <= kFamilyXmp && SUCCEEDED(hr); ++family) {
        hr = keys != nullptr ? set->ExportExcelTemplate(workbook.Database(), wide, *keys, row, family, leftOut)
                             : set->ExportExcel(workbook.Database(), wide, row, family, leftOut);
    }
    if (SUCCEEDED(hr) && wide) {
        hr = CImiMetadata::InsertExcelRow(workbook.Database(), row);
    }
    if (FAILED(hr)) {
        SetMessage(message, workbook.LastError());
        return hr;
    }
    return workbook.Commit(message);
}

namespace {

// The driver's first diagnostic, or a text that says it gave none.
std::string DriverError(COdbcDatabase& database)
{
    const std::string text = FirstDatabaseError(database);
    return text.empty() ? LoadResString(ResId::IDS_NO_DRIVER_MESSAGE) : text;
}

// The wide layout's images: the columns of the sheet's first data row (row
// 2), the File columns passed over; for many images every record, its file
// path's cell first (under kFilePathTag) whatever the column order. A
// repeatable Iptc dataset's values share one cell. Returns the records read.
std::size_t ReadWideRows(COdbcRecordset& recordset, COdbcDatabase& database, int columns, const std::string& path,
                         ImportFor use, ParsedImport& parsed)
{
    std::vector<std::string> names(static_cast<std::size_t>(std::max(columns, 0)));
    int filePath = -1;
    for (int i = 0; i < columns; ++i) {
        std::string& name = names[static_cast<std::size_t>(i)];
        if (!recordset.GetFieldName(i, name)) {
            name.clear();
        }
        if (name == kFilePathColumn && filePath < 0) {
            filePath = i;
        }
    }
    // Whether a column holds a repeatable Iptc dataset's values, once per
    // column rather than per cell.
    std::vector<bool> repeated(names.size(), false);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const CTagsRegNodeTag* tag = names[i].empty() ? nullptr : FindImportableTag(names[i]);
        repeated[i] = tag != nullptr && FamilyOfKey(CTagsRegistryServer::GetNodeKey(tag)) == kFamilyIptc
                      && (tag->GetFlags() & tfRepeatable) != 0;
    }
    std::size_t records = 0;
    StopRequest::Looks looks("import-read");
    for (std::size_t row = 2; !recordset.IsEOF(); ++row) {
        looks.Step(row);
        ++records;
        const auto cell = [&](int i, std::string& text) {
            recordset.GetFieldString(i, text);
            if (text.size() > kMaxImportValueBytes) {
                throw std::length_error(FormatResString(ResId::IDS_IMPORT_VALUE_TOO_LONG,
                                                        {path, std::to_string(row), names[static_cast<std::size_t>(i)],
                                                         std::to_string(kMaxImportValueBytes)}));
            }
        };
        if (use == ImportFor::ManyImages && filePath >= 0) {
            std::string image;
            cell(filePath, image);
            parsed.values.push_back({kFilePathTag, std::move(image), row});
        }
        for (int i = 0; i < columns; ++i) {
            const std::string& name = names[static_cast<std::size_t>(i)];
            if (name.empty() || name.rfind("_File_", 0) == 0) {
                continue;
            }
            std::string text;
            cell(i, text);
            if (repeated[static_cast<std::size_t>(i)]) {
                for (std::string& value : SplitRepeatedValues(text)) {
                    parsed.values.push_back({name, std::move(value), row});
                }
            } else {
                parsed.values.push_back({name, std::move(text), row});
            }
        }
        if (use == ImportFor::OneImage) {
            break;
        }
        if (!recordset.MoveNext()) {
            throw std::length_error(FormatResString(ResId::IDS_IMPORT_EXCEL_ROWS, {path, DriverError(database)}));
        }
    }
    return records;
}

HRESULT ReadExcelImportUnguarded(const std::string& path, ParsedImport& parsed, std::string& message, bool wide,
                                 ImportFor use)
{
    // Checked as the other import files are, before the driver sees it (the
    // driver would take a missing workbook for a new, empty one, wait on a
    // FIFO, and read a workbook of any size).
    const HRESULT readable = CheckReadableFile(path, &message, kMaxImportFileBytes);
    if (readable == HResultFromErrno(EFBIG)) {
        return Refuse(message, ResId::IDS_IMPORT_FILE_TOO_LARGE, {path, std::to_string(kMaxImportFileBytes)});
    }
    if (FAILED(readable)) {
        return readable == E_NOT_REGULAR_FILE ? readable : E_IMI_FILE_OPEN_FAILED;
    }
    PrepareOdbcDrivers();
    COdbcSystem system;
    if (!system.Init()) {
        message = LoadResString(ResId::IDS_NO_ODBC);
        return E_IMI_FILE_LOCKED;
    }
    COdbcDatabase database(&system);
    if (!database.Open(nullptr, ExcelConnectString(path, false), "", "", 0)) {
        message = DriverError(database);
        return E_IMI_FILE_LOCKED;
    }
    COdbcRecordset recordset(&database);
    if (!recordset.Open("SELECT * FROM [Zandrel$]", dbcForwardReadOnly, 0)) {
        message = path + " " + DriverError(database);
        database.Close();
        return E_IMI_BAD_FORMAT;
    }
    const int columns = recordset.GetFieldCount();
    bool filePathColumn = false;
    std::string first;
    for (int i = 0; i < columns; ++i) {
        std::string name;
        recordset.GetFieldName(i, name);
        if (i == 0) {
            first = name;
        }
        filePathColumn = filePathColumn || name == kFilePathColumn;
    }
    const bool wideSheet = use == ImportFor::ManyImages ? filePathColumn : columns > 2 || first == kFilePathColumn;
    if (wide && wideSheet) {
        std::size_t records = 0;
        try {
            records = ReadWideRows(recordset, database, columns, path, use, parsed);
        } catch (const std::length_error& e) {
            message = e.what();
            recordset.Close();
            database.Close();
            return E_IMI_BAD_FORMAT;
        }
        recordset.Close();
        database.Close();
        system.Free();
        // A record of File columns alone (the export of an image without
        // Exif, Iptc and Xmp) is an image with nothing to change.
        if (records == 0) {
            return Refuse(message, ResId::IDS_IMPORT_NOTHING_EXCEL, {path});
        }
        return S_OK;
    }
    std::size_t tagRows = 0;
    HRESULT hr = S_OK;
    StopRequest::Looks looks("import-read");
    // The header is the sheet's first row; the data begin on its second.
    for (std::size_t row = 2; !recordset.IsEOF(); ++row) {
        looks.Step(row);
        std::string tag;
        std::string text;
        // A cell that gives no text leaves its part empty.
        recordset.GetFieldString(0, tag);
        if (columns > 1) {
            recordset.GetFieldString(1, text);
        }
        if (text.size() > kMaxImportValueBytes) {
            hr = Refuse(message, ResId::IDS_IMPORT_VALUE_TOO_LONG,
                        {path, std::to_string(row), tag, std::to_string(kMaxImportValueBytes)});
            break;
        }
        if (!tag.empty()) {
            ++tagRows;
            // The File rows describe the image the export was made from;
            // for many images the image's path begins its part.
            if (!IsFileLine(tag) || (use == ImportFor::ManyImages && tag == kFilePathTag)) {
                parsed.values.push_back({std::move(tag), std::move(text), row});
            }
        } else if (!text.empty()) {
            parsed.skipped.push_back({"Tag", row, LoadResString(ResId::IDS_IMPORT_SKIP_NO_PATH)});
        }
        if (!recordset.MoveNext()) {
            hr = Refuse(message, ResId::IDS_IMPORT_EXCEL_ROWS, {path, DriverError(database)});
            break;
        }
    }
    recordset.Close();
    database.Close();
    system.Free();
    if (SUCCEEDED(hr) && tagRows == 0) {
        hr = Refuse(message, ResId::IDS_IMPORT_NOTHING_EXCEL, {path});
    }
    return hr;
}

} // namespace

HRESULT ReadExcelImport(const std::string& path, ParsedImport& parsed, std::string& message, bool wide, ImportFor use)
{
    parsed = {};
    // A workbook that exhausts memory, or any other failure thrown below, is a
    // failed import, never the end of the program.
    HRESULT hr = E_IMI_BAD_FORMAT;
    try {
        hr = ReadExcelImportUnguarded(path, parsed, message, wide, use);
    } catch (const std::bad_alloc&) {
        message = FormatResString(ResId::IDS_NO_MEMORY_TO_IMPORT, {path});
        hr = E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        message = FormatResString(ResId::IDS_CANNOT_IMPORT, {path, e.what()});
        hr = E_IMI_BAD_FORMAT;
    }
    if (FAILED(hr)) {
        parsed = {};
    }
    return hr;
}

HRESULT ImportExcelFile(CImiMetadata* set, const std::string& path, std::vector<std::string>* refused,
                        std::string* message, std::vector<ImportRefusal>* refusals)
{
    ParsedImport parsed;
    std::string why;
    const HRESULT read = ReadExcelImport(path, parsed, why, true);
    // A workbook the driver cannot open is most often one open in another
    // program: the window asks for it to be closed.
    if (read == E_IMI_FILE_LOCKED) {
        why = kExcelLockedMessage;
    }
    return FinishFileImport(set, read, parsed, why, message, refused, refusals);
}

} // namespace ZEVUza
