#include "metadata/exchange/ImiExchange.h"

#include "metadata/ImiResults.h"
#include "metadata/odbc/Odbc.h"
#include "metadata/XmlFile.h"
#include "platform/AtomicFile.h"
#include "platform/CText.h"
#include "platform/FsUtil.h"
#include "platform/ProgramFiles.h"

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

std::string Trim(const std::string& text, std::string_view set = CText::kWhiteSpace)
{
    return std::string(CText::Trim(text, set));
}

// The value part of a line as the plain form has it: blanks, then double
// quotes at both ends, then blanks again taken off.
std::string PlainValue(const std::string& part)
{
    return Trim(Trim(Trim(part), CText::kDoubleQuotes));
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

} // namespace

// ------------------------------------------------------------ pieces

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

std::vector<ImportedValue> ParseTextExchange(const std::string& bytes, bool keepFilePath)
{
    std::vector<ImportedValue> values;
    const std::size_t size = bytes.size();
    std::size_t pos = 0;
    while (pos < size) {
        // The physical line [pos, lineEnd); next begins after its LF.
        std::size_t newline = bytes.find('\n', pos);
        std::size_t next = newline == std::string::npos ? size : newline + 1;
        std::size_t lineEnd = newline == std::string::npos ? size : newline;
        if (lineEnd > pos && bytes[lineEnd - 1] == '\r') {
            --lineEnd;
        }
        const std::string line = bytes.substr(pos, lineEnd - pos);
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos) {
            pos = next; // empty lines and lines without a comma
            continue;
        }
        std::string tag = Trim(line.substr(0, comma));
        const bool wanted = tag.find("/Exif/") != std::string::npos || tag.find("/Iptc/") != std::string::npos
                            || (keepFilePath && Trim(tag, CText::kWhiteSpaceOrQuotes) == kFilePathTag);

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
                if (after != std::string::npos) {
                    value = Trim(text);
                    quoted = true;
                    next = after;
                }
            }
        }
        if (!quoted) {
            value = PlainValue(line.substr(comma + 1));
        }
        if (wanted) {
            values.push_back({Trim(tag, CText::kWhiteSpaceOrQuotes), std::move(value)});
        }
        pos = next;
    }
    return values;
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

void AppendXmlExportGroups(TiXmlElement& root, CImiMetadata* set, const std::vector<TagKey>* keys)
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
            set->ExportXmlTemplate(*group, *keys, family);
        } else {
            set->ExportXml(*group, family);
        }
    }
}

HRESULT ExportXmlFile(CImiMetadata* set, const std::string& path, const std::vector<TagKey>* keys, std::string* message)
{
    TiXmlDocument document;
    InitXmlDocument(document);
    auto* root = new TiXmlElement("Export");
    document.LinkEndChild(root);
    AppendXmlExportGroups(*root, set, keys);
    HRESULT written = S_OK;
    // Exports are named after the image: a link planted there is replaced,
    // never written through.
    if (!SaveXmlFile(document, path, &written, AtomicLinks::Replace)) {
        if (message != nullptr) {
            *message = "Cannot write " + path + ": " + HResultText(written);
        }
        return E_IMI_FILE_OPEN_FAILED;
    }
    return S_OK;
}

HRESULT ImportXmlFile(CImiMetadata* set, const std::string& path, std::string* message)
{
    std::string bytes;
    const HRESULT read = ReadWholeFile(path, bytes, message);
    if (FAILED(read)) {
        return read == E_NOT_REGULAR_FILE ? read : E_IMI_FILE_OPEN_FAILED;
    }
    TiXmlDocument document;
    document.SetValue(path);
    if (!LoadXmlBytes(document, bytes)) {
        if (message != nullptr) {
            *message = "Cannot read " + path + ": not an XML document (" + document.ErrorDesc() + ")";
        }
        return E_IMI_BAD_FORMAT;
    }
    if (set == nullptr) {
        if (message != nullptr) {
            *message = "the image has no metadata to import into";
        }
        return E_IMI_NO_METADATA;
    }
    set->SetAllModified(false);
    const TiXmlElement* root = document.FirstChildElement();
    if (root == nullptr) {
        return S_OK;
    }
    for (const char* name : {"ExifInfo", "IptcInfo"}) {
        if (const TiXmlElement* group = root->FirstChildElement(name)) {
            if (const TiXmlElement* first = group->FirstChildElement()) {
                set->ImportXml(first);
            }
        }
    }
    return S_OK;
}

// ------------------------------------------------------------ text

HRESULT ExportTextFile(CImiMetadata* set, const std::string& path, const std::vector<TagKey>* keys)
{
    std::string text;
    if (set != nullptr) {
        for (TagGroupSelector family = kFamilyFile; family <= kFamilyXmp; ++family) {
            if (keys != nullptr) {
                set->ExportTextTemplate(text, *keys, family);
            } else {
                set->ExportText(text, family);
            }
        }
    }
    if (FAILED(WriteFileAtomically(path, text, -1, AtomicLinks::Replace))) {
        return E_IMI_FILE_OPEN_FAILED;
    }
    return set != nullptr ? S_OK : E_IMI_NO_METADATA;
}

HRESULT ImportTextFile(CImiMetadata* set, const std::string& path, std::vector<std::string>* refused)
{
    std::string bytes;
    if (FAILED(ReadWholeFile(path, bytes))) {
        return E_IMI_FILE_OPEN_FAILED;
    }
    const std::vector<ImportedValue> values = ParseTextExchange(bytes);
    if (values.empty()) {
        return E_IMI_BAD_FORMAT;
    }
    if (set == nullptr) {
        return E_IMI_NO_METADATA;
    }
    set->SetAllModified(false);
    ApplyImportedValues(*set, values, true, refused);
    return S_OK;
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
        SetMessage(message, "\"" + target + "\" is not a file.");
        return E_IMI_FILE_LOCKED;
    }
    // The new workbook is made in a private folder beside the target, so it
    // can be renamed over the old one in one step once it is complete. The
    // folder is held while it is in use: one that a stopped export left is
    // known by its name and by no program holding it, and the next job's
    // sweep removes it.
    std::string folder = FsUtil::TempPatternBeside(target);
    if (FsUtil::CreateTempFolder(folder) != 0) {
        SetMessage(message, "Cannot create a file beside \"" + target + "\": " + std::strerror(errno) + ".");
        return E_IMI_FILE_LOCKED;
    }
    m_folder = folder;
    m_file = folder + "/Zandrel.xls";

    PrepareOdbcDrivers();
    m_connection = std::make_unique<Connection>();
    if (!m_connection->system.Init()) {
        SetMessage(message, "The ODBC environment cannot be set up.");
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
    return m_connection ? FirstDatabaseError(m_connection->database) : std::string("The workbook is not open.");
}

HRESULT CExcelWorkbookWriter::Commit(std::string* message, long rows)
{
    if (!m_connection) {
        SetMessage(message, "The workbook is not open.");
        return E_IMI_FILE_LOCKED;
    }
    // The driver writes the workbook when the connection ends; its reason
    // for a failure there is kept.
    m_connection->database.GetErrors()->Clear();
    m_connection->database.Close();
    if (m_connection->database.GetErrors()->GetCount() > 0) {
        SetMessage(message, "The workbook could not be written: " + FirstDatabaseError(m_connection->database));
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
                SetMessage(message, "The workbook could not be written completely: " + std::to_string(found) + " of "
                                        + std::to_string(rows) + " rows read back.");
            } else if (!complete) {
                SetMessage(message, "The workbook could not be written completely. " + FirstDatabaseError(check));
            }
        } else {
            SetMessage(message, "The workbook could not be written completely. " + FirstDatabaseError(check));
        }
        check.Close();
    }
    m_connection.reset();
    if (!complete) {
        Discard();
        return E_IMI_FILE_LOCKED;
    }
    if (::rename(m_file.c_str(), m_target.c_str()) != 0) {
        SetMessage(message, "Cannot replace \"" + m_target + "\": " + std::strerror(errno) + ".");
        Discard();
        return E_IMI_FILE_LOCKED;
    }
    RemoveFolder(m_folder);
    m_folder.clear();
    m_file.clear();
    return S_OK;
}

HRESULT ExportExcelFile(CImiMetadata* set, const std::string& path, bool wide, const std::vector<TagKey>* keys,
                        std::string* message)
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
        hr = keys != nullptr ? set->ExportExcelTemplate(workbook.Database(), wide, *keys, row, family)
                             : set->ExportExcel(workbook.Database(), wide, row, family);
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

HRESULT ImportExcelFileUnguarded(CImiMetadata* set, const std::string& path, std::vector<std::string>* refused,
                                 std::string* message)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        SetMessage(message, "Cannot open \"" + path + "\": " + std::strerror(errno) + ".");
        return E_IMI_FILE_OPEN_FAILED;
    }
    PrepareOdbcDrivers();
    std::vector<ImportedValue> values;
    {
        COdbcSystem system;
        COdbcDatabase database(&system);
        if (!system.Init() || !database.Open(nullptr, ExcelConnectString(path, true), "", "", 0)) {
            SetMessage(message, kExcelLockedMessage);
            return E_IMI_FILE_LOCKED;
        }
        COdbcRecordset recordset(&database);
        if (!recordset.Open("SELECT * FROM [Zandrel$]", dbcForwardReadOnly, 0)) {
            SetMessage(message, FirstDatabaseError(database));
            recordset.Close();
            database.Close();
            return E_IMI_BAD_FORMAT;
        }
        const int columns = recordset.GetFieldCount();
        std::string first;
        if (columns > 0) {
            recordset.GetFieldName(0, first);
        }
        const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
        if (columns > 2 || first == kFilePathColumn) {
            // Wide: the first data row only.
            for (int i = 0; i < columns && !recordset.IsEOF(); ++i) {
                std::string name;
                std::string text;
                if (!recordset.GetFieldName(i, name) || !recordset.GetFieldString(i, text)) {
                    continue;
                }
                if (name.find("_Exif_") == std::string::npos && name.find("_Iptc_") == std::string::npos) {
                    continue;
                }
                // The values of a repeatable Iptc dataset share one cell.
                const CTagsRegNodeTag* tag = FindImportableTag(name);
                const bool repeated = tag != nullptr && server != nullptr
                                      && FamilyOfKey(CTagsRegistryServer::GetNodeKey(tag)) == kFamilyIptc
                                      && (tag->GetFlags() & tfRepeatable) != 0;
                if (repeated) {
                    for (std::string& value : SplitRepeatedValues(text)) {
                        values.push_back({name, std::move(value)});
                    }
                } else {
                    values.push_back({name, std::move(text)});
                }
            }
        } else {
            while (!recordset.IsEOF()) {
                std::string tag;
                std::string text;
                if (recordset.GetFieldString(0, tag) && (columns < 2 || recordset.GetFieldString(1, text))
                    && (tag.find("/Exif/") != std::string::npos || tag.find("/Iptc/") != std::string::npos)) {
                    values.push_back({tag, text});
                }
                if (!recordset.MoveNext()) {
                    break;
                }
            }
        }
        recordset.Close();
        database.Close();
    }
    if (set == nullptr) {
        return E_IMI_NO_METADATA;
    }
    set->SetAllModified(false);
    ApplyImportedValues(*set, values, false, refused);
    return S_OK;
}

} // namespace

HRESULT ImportExcelFile(CImiMetadata* set, const std::string& path, std::vector<std::string>* refused,
                        std::string* message)
{
    // A workbook that exhausts memory, or any other failure thrown below, is a
    // failed import, never the end of the program.
    try {
        return ImportExcelFileUnguarded(set, path, refused, message);
    } catch (const std::bad_alloc&) {
        SetMessage(message, "Not enough memory to import \"" + path + "\".");
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        SetMessage(message, "Cannot import \"" + path + "\": " + e.what() + ".");
        return E_IMI_BAD_FORMAT;
    }
}

} // namespace ZEVUza
