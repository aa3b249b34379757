/*
 * Builds the template exports' columns and row values, cuts a many-image import into per-image
 * sections, drops template blanks and maps list rows by path. ExportKeys orders the keys with the
 * file path first. TemplateColumns and TemplateRowValues then filter those keys through the same
 * ColumnTag test, so a row holds the file path's value followed by one value per column.
 * SplitSections cuts at kFilePathTag entries, and DropTemplateBlanks then works on one section's
 * ParsedImport against its image's metadata.
 */
#include "ui/model/OneFileExchange.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "platform/CText.h"
#include "resources/StringTable.h"
#include "ui/model/FileListModel.h"

using namespace ZEVUza;

namespace OneFileExchange {

namespace {

std::string Trimmed(const std::string& text)
{
    return std::string(CText::Trim(text, CText::kWhiteSpace));
}

// The registry tag of a key when the template exports may use it as a
// column: known, neither System nor Layout.
const CTagsRegNodeTag* ColumnTag(const CTagsRegistryServer& registry, TagKey key)
{
    const CTagsRegNodeTag* tag = registry.FindTagNode(key);
    // The test is IsExchanged alone. An unknown key and a key it rejects both give null, and both
    // the columns and the row values skip such keys.
    if (tag == nullptr || !tag->IsExchanged()) {
        return nullptr;
    }
    return tag;
}

} // namespace

// ------------------------------------------------------------ export

std::vector<TagKey> ExportKeys(const CTagsRegistryServer& registry, const std::vector<TagKey>& templateKeys)
{
    std::vector<TagKey> keys;
    const TagKey filePath = registry.GetTagKey(kFilePathTag);
    // The file path leads only when the registry knows its path; a key of 0 is not added.
    if (filePath != 0) {
        keys.push_back(filePath);
    }
    for (const TagKey key : templateKeys) {
        // A linear search keeps the first position. The template {A, P, B, A}, with P the file
        // path, gives {P, A, B}.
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
        // The file path passes ColumnTag but is left out here by its column name, since the wide
        // table's file-path column comes before these.
        if (name != kFilePathColumn) {
            columns.push_back(SqlName(name));
        }
    }
    return columns;
}

std::string TemplateRowValues(const CTagsRegistryServer& registry, const CImiMetadata& set,
                              const std::vector<TagKey>& keys, std::vector<ImportRefusal>* leftOut)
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
            const bool hasText = entry.Value() && tag->ValueToText(entry.Value(), text);
            // Entries without a value add nothing to the cell.
            if (!entry.Value()) {
                continue;
            }
            // A value the workbook cannot carry is named, not cut.
            if (const unsigned why = ExportLeftOutReason(hasText, text, ExportForm::Workbook); why != 0) {
                if (leftOut != nullptr) {
                    leftOut->push_back({CTagsRegistryServer::GetNodePath(tag), 0, LoadResString(why)});
                }
                continue;
            }
            texts.push_back(std::move(text));
        }
        if (!values.empty()) {
            values += ", ";
        }
        // Every key with a column adds a literal even without texts: no entries give '', and
        // entries a and b give 'a; b'.
        values += '\'' + SqlText(JoinRepeatedValues(texts)) + '\'';
    }
    return values;
}

// ------------------------------------------------------------ import

std::vector<ImportSection> SplitSections(const ParsedImport& parsed, ParsedImport* before)
{
    std::vector<ImportSection> sections;
    for (const ImportedValue& value : parsed.values) {
        if (value.path == kFilePathTag) {
            sections.push_back({Trimmed(value.text), value.line, {}});
        } else if (!sections.empty()) {
            sections.back().parsed.values.push_back(value);
        } else if (before != nullptr) {
            before->values.push_back(value);
        }
    }
    for (const ImportRefusal& skipped : parsed.skipped) {
        ImportSection* owner = sections.empty() ? nullptr : &sections.back();
        if (skipped.line > 0) {
            // The sections follow the file's order: the last that begins at
            // or before the entry's line holds it.
            const auto after =
                std::upper_bound(sections.begin(), sections.end(), skipped.line,
                                 [](std::size_t line, const ImportSection& section) { return line < section.line; });
            owner = after == sections.begin() ? nullptr : &*std::prev(after);
        }
        if (owner != nullptr) {
            owner->parsed.skipped.push_back(skipped);
        } else if (before != nullptr) {
            before->skipped.push_back(skipped);
        }
    }
    return sections;
}

void DropTemplateBlanks(const CTagsRegistryServer& registry, const CImiMetadata& set, ParsedImport& parsed)
{
    std::vector<ImportedValue>& values = parsed.values;
    // The keys the image has, gathered once: not a search of the set per row.
    std::unordered_set<TagKey> held;
    for (CImiMetadata::POSITION pos = set.GetFirstItem(0); pos != nullptr; set.GetNextItem(pos, 0)) {
        held.insert(set.GetAt(pos).GetKey());
    }
    // Only blank values, trimmed empty or kNoValueText, are candidates. A blank for a key the
    // image holds stays, so the import can still act on that tag.
    values.erase(std::remove_if(values.begin(), values.end(),
                                [&](const ImportedValue& value) {
                                    const std::string text = Trimmed(value.text);
                                    if (!text.empty() && text != kNoValueText) {
                                        return false;
                                    }
                                    const TagKey key = registry.GetTagKey(value.path);
                                    // GetTagKey's 0 marks an unknown path, which is dropped as
                                    // well.
                                    return key == 0 || held.count(key) == 0;
                                }),
                 values.end());
}

// ------------------------------------------------------------ file list

QHash<QByteArray, int> MapListRowsByPath(const CFileListModel& list)
{
    QHash<QByteArray, int> map;
    const int count = list.rowCount();
    for (int row = 0; row < count; ++row) {
        if (const CFileListRow* record = list.GetRow(row)) {
            const QByteArray key = QByteArray::fromStdString(record->path);
            // The first row of a path wins, and a later duplicate leaves the stored index. Rows
            // for which GetRow gives no record are skipped.
            if (!map.contains(key)) {
                map.insert(key, row);
            }
        }
    }
    return map;
}

} // namespace OneFileExchange
