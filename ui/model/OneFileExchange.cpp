#include "ui/model/OneFileExchange.h"

#include <algorithm>

#include "metadata/odbc/DbInterfaces.h"
#include "metadata/ImiResults.h"
#include "metadata/odbc/Odbc.h"
#include "metadata/XmlFile.h"
#include "platform/AtomicFile.h"
#include "platform/CText.h"
#include "ui/model/FileListModel.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

using namespace ZEVUza;

namespace OneFileExchange {

namespace {

std::string Trimmed(const std::string& text)
{
    return std::string(CText::Trim(text, CText::kWhiteSpace));
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

void SetMessage(std::string* message, const std::string& text)
{
    if (message != nullptr) {
        *message = text;
    }
}

// The registry tag of a key when the template exports may use it as a
// column: known, neither System nor Layout.
const CTagsRegNodeTag* ColumnTag(const CTagsRegistryServer& registry, TagKey key)
{
    const CTagsRegNodeTag* tag = registry.FindTagNode(key);
    if (tag == nullptr || !tag->IsExchanged()) {
        return nullptr;
    }
    return tag;
}

bool IsRepeatableIptc(const CTagsRegNodeTag& tag)
{
    return FamilyOfKey(CTagsRegistryServer::GetNodeKey(&tag)) == kFamilyIptc && (tag.GetFlags() & tfRepeatable) != 0;
}

} // namespace

// ------------------------------------------------------------ export

std::vector<TagKey> ExportKeys(const CTagsRegistryServer& registry, const std::vector<TagKey>& templateKeys)
{
    std::vector<TagKey> keys;
    const TagKey filePath = registry.GetTagKey(kFilePathTag);
    if (filePath != 0) {
        keys.push_back(filePath);
    }
    for (const TagKey key : templateKeys) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            keys.push_back(key);
        }
    }
    return keys;
}

std::vector<std::string> TemplateColumns(const CTagsRegistryServer& registry, const std::vector<TagKey>& keys)
{
    std::vector<std::string> columns;
    for (const TagKey key : keys) {
        const CTagsRegNodeTag* tag = ColumnTag(registry, key);
        if (tag == nullptr) {
            continue;
        }
        const std::string name = CTagsRegistryServer::GetNodeColumnName(tag);
        if (name != kFilePathColumn) {
            columns.push_back(SqlName(name));
        }
    }
    return columns;
}

std::string TemplateRowValues(const CTagsRegistryServer& registry, const CImiMetadata& set,
                              const std::vector<TagKey>& keys)
{
    std::string values;
    for (const TagKey key : keys) {
        const CTagsRegNodeTag* tag = ColumnTag(registry, key);
        if (tag == nullptr) {
            continue;
        }
        std::vector<std::string> texts;
        for (CImiMetadata::POSITION pos = set.FindItem(key); pos != nullptr; pos = set.FindItem(key, pos)) {
            const CImiMetadataEntry& entry = set.GetAt(pos);
            std::string text;
            if (entry.Value() && tag->ValueToText(entry.Value(), text)) {
                texts.push_back(std::move(text));
            }
        }
        if (!values.empty()) {
            values += ", ";
        }
        values += '\'' + SqlText(JoinRepeatedValues(texts)) + '\'';
    }
    return values;
}

// ------------------------------------------------------------ import

void ReadXmlGroupRows(const CTagsRegistryServer& registry, const TiXmlElement* first, std::vector<ImportedValue>& rows)
{
    for (const TiXmlElement* properties = first; properties != nullptr; properties = properties->NextSiblingElement()) {
        std::string path;
        std::string value;
        for (const TiXmlElement* child = properties->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement()) {
            const char* text = XmlElementText(child);
            if (text == nullptr || *text == '\0') {
                continue;
            }
            if (child->ValueStr() == "tag") {
                path = text;
            } else if (child->ValueStr() == "value") {
                value = text;
            }
        }
        if (path.empty() || value.empty()) {
            continue;
        }
        const CTagsRegNode* node = registry.FindNodeByPath(path);
        if (node == nullptr || !node->IsKindOf(&CTagsRegNodeTag::s_classInfo)) {
            continue;
        }
        rows.push_back({path, value});
    }
}

HRESULT ReadXmlImportRows(const CTagsRegistryServer& registry, const std::string& path,
                          std::vector<ImportedValue>& rows, std::string* message)
{
    std::string bytes;
    const HRESULT read = ReadWholeFile(path, bytes, message);
    if (FAILED(read)) {
        return read;
    }
    TiXmlDocument document;
    if (!LoadXmlBytes(document, bytes)) {
        SetMessage(message, FormatResString(ResId::IDS_NOT_XML, {path, document.ErrorDesc()}));
        return E_IMI_BAD_FORMAT;
    }
    bool groups = false;
    if (const TiXmlElement* root = document.FirstChildElement()) {
        for (const TiXmlElement* element = root->FirstChildElement(); element != nullptr;
             element = element->NextSiblingElement()) {
            const std::string& name = element->ValueStr();
            if (name == "FileInfo" || name == "ExifInfo" || name == "IptcInfo") {
                groups = true;
                ReadXmlGroupRows(registry, element->FirstChildElement(), rows);
            }
        }
    }
    if (!groups) {
        SetMessage(message, FormatResString(ResId::IDS_XML_NO_GROUPS, {path}));
        return E_IMI_BAD_FORMAT;
    }
    return S_OK;
}

HRESULT ReadTextImportRows(const std::string& path, std::vector<ImportedValue>& rows, std::string* message)
{
    std::string bytes;
    const HRESULT read = ReadWholeFile(path, bytes, message);
    if (FAILED(read)) {
        return read;
    }
    std::vector<ImportedValue> parsed = ParseTextExchange(bytes, true);
    rows.insert(rows.end(), std::make_move_iterator(parsed.begin()), std::make_move_iterator(parsed.end()));
    return S_OK;
}

WorkbookRead ReadExcelImportRows(const std::string& path, std::vector<ImportedValue>& rows, RowForm& form,
                                 std::string* message)
{
    // A name that is no regular file never reaches the driver.
    std::string probe;
    if (const HRESULT hr = ReadWholeFile(path, probe, message); FAILED(hr)) {
        return WorkbookRead::NotOpened;
    }
    probe.clear();
    PrepareOdbcDrivers();
    COdbcSystem system;
    COdbcDatabase database(&system);
    if (!system.Init() || !database.Open(nullptr, ExcelConnectString(path, true), "", "", 0)) {
        SetMessage(message, FirstDatabaseError(database));
        return WorkbookRead::NotOpened;
    }
    COdbcRecordset recordset(&database);
    if (!recordset.Open("SELECT * FROM [Zandrel$]", dbcForwardReadOnly, 0)) {
        SetMessage(message, FirstDatabaseError(database));
        recordset.Close();
        database.Close();
        return WorkbookRead::BadFormat;
    }
    const int columns = recordset.GetFieldCount();
    std::vector<std::string> names(static_cast<std::size_t>(std::max(columns, 0)));
    int filePathColumn = -1;
    for (int i = 0; i < columns; ++i) {
        recordset.GetFieldName(i, names[static_cast<std::size_t>(i)]);
        if (names[static_cast<std::size_t>(i)] == kFilePathColumn && filePathColumn < 0) {
            filePathColumn = i;
        }
    }
    const bool tall = columns >= 2 && names[0] == "Tag" && names[1] == "ValueOfTag";
    if (filePathColumn < 0 && !tall) {
        SetMessage(message, FormatResString(ResId::IDS_SHEET_NO_COLUMNS, {kFilePathColumn}));
        recordset.Close();
        database.Close();
        return WorkbookRead::BadFormat;
    }
    form = filePathColumn >= 0 ? RowForm::Column : RowForm::Path;
    for (bool more = !recordset.IsEOF(); more; more = recordset.MoveNext() && !recordset.IsEOF()) {
        if (form == RowForm::Path) {
            std::string tag;
            std::string text;
            recordset.GetFieldString(0, tag);
            recordset.GetFieldString(1, text);
            rows.push_back({std::move(tag), std::move(text)});
            continue;
        }
        // One record, one image: its file path first, then its cells.
        std::string image;
        recordset.GetFieldString(filePathColumn, image);
        rows.push_back({kFilePathColumn, std::move(image)});
        for (int i = 0; i < columns; ++i) {
            const std::string& name = names[static_cast<std::size_t>(i)];
            if (i == filePathColumn || (!Contains(name, "_Exif_") && !Contains(name, "_Iptc_"))) {
                continue;
            }
            std::string text;
            if (!recordset.GetFieldString(i, text)) {
                continue;
            }
            const CTagsRegNodeTag* tag = FindImportableTag(name);
            if (tag != nullptr && IsRepeatableIptc(*tag)) {
                for (std::string& value : SplitRepeatedValues(text)) {
                    rows.push_back({name, std::move(value)});
                }
            } else {
                rows.push_back({name, std::move(text)});
            }
        }
    }
    recordset.Close();
    database.Close();
    return WorkbookRead::Rows;
}

std::vector<ImportSection> SplitSections(const std::vector<ImportedValue>& rows, RowForm form)
{
    const char* marker = form == RowForm::Path ? kFilePathTag : kFilePathColumn;
    const char* exif = form == RowForm::Path ? "/Exif/" : "_Exif_";
    const char* iptc = form == RowForm::Path ? "/Iptc/" : "_Iptc_";
    std::vector<ImportSection> sections;
    for (const ImportedValue& row : rows) {
        const std::string path = Trimmed(row.path);
        std::string value = Trimmed(row.text);
        if (path == marker) {
            sections.push_back({std::move(value), {}});
            continue;
        }
        if (sections.empty() || (!Contains(path, exif) && !Contains(path, iptc)) || value.empty()
            || value == kNoValueText) {
            continue;
        }
        sections.back().values.push_back({path, std::move(value)});
    }
    return sections;
}

// ------------------------------------------------------------ file list

QHash<QByteArray, int> MapListRowsByPath(const CFileListModel& list)
{
    QHash<QByteArray, int> map;
    const int count = list.rowCount();
    for (int row = 0; row < count; ++row) {
        if (const CFileListRow* record = list.GetRow(row)) {
            const QByteArray key = QByteArray::fromStdString(record->path);
            if (!map.contains(key)) {
                map.insert(key, row);
            }
        }
    }
    return map;
}

} // namespace OneFileExchange
