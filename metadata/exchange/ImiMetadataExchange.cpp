// The exchange operations of the metadata set: the "Properties" elements of a
// metadata XML document, the lines of a comma-separated text file and the
// statements of an Excel workbook.
#include "metadata/exchange/ImiExchange.h"
#include "metadata/ImiMetadata.h"
#include "metadata/ImiResults.h"
#include "metadata/ImiVarDate.h"
#include "metadata/ImiVarText.h"
#include "metadata/IptcBlockEnd.h"
#include "metadata/XmlFile.h"
#include "metadata/odbc/DbInterfaces.h"
#include "platform/CText.h"
#include "platform/StopRequest.h"
#include "platform/Utf.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace ZEVUza {

namespace {

constexpr const char* kUndefined = kNoValueText;

// The registry tag of an entry, when it may be exported (known, neither
// System nor Layout).
const CTagsRegNodeTag* ExportableTag(const CImiMetadataEntry& entry)
{
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    if (server == nullptr) {
        return nullptr;
    }
    const CTagsRegNode* node = server->FindNodeByKey(entry.GetKey());
    if (node == nullptr || !node->IsKindOf(&CTagsRegNodeTag::s_classInfo)) {
        return nullptr;
    }
    const auto* tag = static_cast<const CTagsRegNodeTag*>(node);
    return tag->IsExchanged() ? tag : nullptr;
}

// An exported text is UTF-8 in every form: a byte of an older code page (an
// Iptc text of a block without a character set) is taken as Latin-1, as the
// XML writer takes it (platform/Utf.h).
bool EntryText(const CTagsRegNodeTag& tag, const CImiMetadataEntry& entry, std::string& text)
{
    text.clear();
    if (!entry.Value() || !tag.ValueToText(entry.Value(), text)) {
        return false;
    }
    text = Utf::ToValidUtf8(text);
    return true;
}

// One exported entry: its tag, path and value text (or none).
struct ExportItem {
    const CImiMetadataEntry* entry;
    const CTagsRegNodeTag* tag;
    std::string path;
    bool hasText;
    std::string text;
};

// Whether the form carries the item's value: an item without value (a
// template's tag the image lacks) is no value left out. Otherwise the value
// is named in `leftOut` with why, and false.
bool Carried(const ExportItem& item, ExportForm form, std::vector<ImportRefusal>* leftOut)
{
    if (!item.entry->Value()) {
        return false;
    }
    const unsigned why = ExportLeftOutReason(item.hasText, item.text, form);
    if (why == 0) {
        return true;
    }
    if (leftOut != nullptr) {
        leftOut->push_back({item.path, 0, LoadResString(why)});
    }
    return false;
}

// Adds the item of an entry when its tag may be exported.
void AddExportItem(std::vector<ExportItem>& items, const CImiMetadataEntry& entry)
{
    const CTagsRegNodeTag* tag = ExportableTag(entry);
    if (tag == nullptr) {
        return;
    }
    ExportItem item{&entry, tag, CTagsRegistryServer::GetNodePath(tag), false, {}};
    item.hasText = EntryText(*tag, entry, item.text);
    items.push_back(std::move(item));
}

// The plain selection: matching entries with a value and an exportable tag.
std::vector<ExportItem> PlainItems(const CImiMetadata& set, TagGroupSelector selector)
{
    std::vector<ExportItem> items;
    for (CImiMetadata::POSITION pos = set.GetFirstItem(selector); pos != nullptr; set.GetNextItem(pos, selector)) {
        const CImiMetadataEntry& entry = set.GetAt(pos);
        if (entry.Value()) {
            AddExportItem(items, entry);
        }
    }
    return items;
}

// The template selection: every entry of every listed key, in the set's
// order (one added without value when the set lacks the key), that matches
// the selector. A repeated tag (Iptc keywords) gives all its values, as the
// plain selection does: an import of the file makes the rows of a repeated
// tag exactly its values, so a template file with only the first value would
// remove the others when read back.
std::vector<ExportItem> TemplateItems(CImiMetadata& set, const std::vector<TagKey>& keys, TagGroupSelector selector)
{
    std::vector<ExportItem> items;
    for (const TagKey key : keys) {
        if (set.FindItem(key) == nullptr) {
            set.GetOrAddItem(key);
        }
        for (CImiMetadata::POSITION pos = set.FindItem(key); pos != nullptr; pos = set.FindItem(key, pos)) {
            const CImiMetadataEntry& entry = set.GetAt(pos);
            if (entry.IsInGroup(selector)) {
                AddExportItem(items, entry);
            }
        }
    }
    return items;
}

const char* TypeText(const CTagsRegNodeTag& tag)
{
    switch (tag.GetType()) {
    case itFloat:
        return "float";
    case itDouble:
        return "double";
    default:
        return CImiVarType(static_cast<EImiVarType>(tag.GetType())).GetName();
    }
}

void AppendProperties(TiXmlElement& group, const ExportItem& item, std::vector<ImportRefusal>* leftOut)
{
    auto* properties = new TiXmlElement("Properties");
    group.LinkEndChild(properties);
    AppendTextElement(*properties, "tag", item.path);
    AppendTextElement(*properties, "type", TypeText(*item.tag));
    const unsigned count = item.entry->Value() ? static_cast<unsigned>(item.entry->Value()->GetCount()) : 0u;
    AppendTextElement(*properties, "count", std::to_string(count));
    AppendTextElement(*properties, "value",
                      Carried(item, ExportForm::Xml, leftOut) ? item.text : std::string(kUndefined));
}

void AppendTextLine(std::string& out, const std::string& path, const std::string& value)
{
    out += '"';
    out += path;
    out += "\", \"";
    out += QuoteTextValue(value);
    out += "\"\r\n";
}

bool IsUnsignedText(const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') {
        ++text;
    }
    if (*text == '+' || *text == '-') {
        ++text;
    }
    return std::isdigit(static_cast<unsigned char>(*text)) != 0;
}

// ------------------------------------------------------------ Excel helpers

bool Execute(IDbDatabase& database, const std::string& sql)
{
    return database.Execute(sql, dbcForwardReadOnly, 0, nullptr);
}

// Tall and wide rows of one export call.
HRESULT WriteExcelItems(IDbDatabase& database, bool wide, std::string& row, const std::vector<ExportItem>& items,
                        bool undefinedForMissing, std::vector<ImportRefusal>* leftOut)
{
    // The items the workbook carries; the others are named, and written as
    // kUndefined in the template form.
    std::vector<bool> carried;
    carried.reserve(items.size());
    for (const ExportItem& item : items) {
        carried.push_back(Carried(item, ExportForm::Workbook, leftOut));
    }
    if (!wide) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const ExportItem& item = items[i];
            if (!carried[i] && !undefinedForMissing) {
                continue;
            }
            const std::string sql = "INSERT INTO Zandrel (Tag, ValueOfTag) VALUES ('" + SqlText(item.path) + "', '"
                                    + SqlText(carried[i] ? item.text : std::string(kUndefined)) + "')";
            if (!Execute(database, sql)) {
                return E_IMI_BAD_FORMAT;
            }
        }
        return S_OK;
    }
    // Wide: one column per tag; the entries of a repeated tag share it.
    struct Column {
        const ExportItem* first;
        std::vector<std::string> values;
    };
    std::vector<Column> columns;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ExportItem& item = items[i];
        if (!carried[i] && !undefinedForMissing) {
            continue;
        }
        const std::string& value = carried[i] ? item.text : std::string(kUndefined);
        Column* column = nullptr;
        for (Column& c : columns) {
            if (c.first->entry->GetKey() == item.entry->GetKey()) {
                column = &c;
                break;
            }
        }
        if (column == nullptr) {
            columns.push_back({&item, {}});
            column = &columns.back();
        }
        column->values.push_back(value);
    }
    for (const Column& column : columns) {
        row += '\'';
        row += SqlText(JoinRepeatedValues(column.values));
        row += "', ";
        const std::string name = CTagsRegistryServer::GetNodeColumnName(column.first->tag);
        if (name != kFilePathColumn) {
            if (!Execute(database, "ALTER TABLE Zandrel ADD " + SqlName(name) + " TEXT")) {
                return E_IMI_BAD_FORMAT;
            }
        }
    }
    return S_OK;
}

} // namespace

// ---------------------------------------------------------------- XML

HRESULT CImiMetadata::ExportXml(TiXmlElement& group, TagGroupSelector selector,
                                std::vector<ImportRefusal>* leftOut) const
{
    for (const ExportItem& item : PlainItems(*this, selector)) {
        AppendProperties(group, item, leftOut);
    }
    return S_OK;
}

HRESULT CImiMetadata::ExportXmlTemplate(TiXmlElement& group, const std::vector<TagKey>& keys, TagGroupSelector selector,
                                        std::vector<ImportRefusal>* leftOut)
{
    for (const ExportItem& item : TemplateItems(*this, keys, selector)) {
        AppendProperties(group, item, leftOut);
    }
    return S_OK;
}

const TiXmlNode* CollectXmlProperties(const TiXmlElement* first, std::vector<ImportedValue>& values,
                                      std::vector<ImportRefusal>* skipped)
{
    StopRequest::Looks looks("import-read");
    for (const TiXmlElement* element = first; element != nullptr; element = element->NextSiblingElement()) {
        const std::size_t line = element->Row() > 0 ? static_cast<std::size_t>(element->Row()) : 0;
        looks.Step(line);
        std::optional<std::string> texts[4];
        static const char* const names[4] = {"tag", "type", "count", "value"};
        for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement()) {
            for (int i = 0; i < 4; ++i) {
                if (child->ValueStr() == names[i]) {
                    // The whole text, or the markup that makes it not one.
                    const TiXmlNode* markup = nullptr;
                    texts[i] = XmlElementText(child, &markup).value_or(std::string());
                    if (markup != nullptr) {
                        return markup;
                    }
                }
            }
        }
        const std::optional<std::string>& path = texts[0];
        const std::optional<std::string>& type = texts[1];
        const std::optional<std::string>& count = texts[2];
        auto skip = [&](unsigned why, std::string_view detail) {
            if (skipped != nullptr) {
                const std::string shown(detail);
                skipped->push_back({path.value_or(element->ValueStr()), line, FormatResString(why, {shown})});
            }
        };
        if (!path.has_value() || path->empty()) {
            skip(ResId::IDS_IMPORT_SKIP_NO_TAG, {});
            continue;
        }
        if (!count.has_value() || !IsUnsignedText(count->c_str())) {
            skip(ResId::IDS_IMPORT_SKIP_BAD_COUNT, count.value_or(std::string()));
            continue;
        }
        EImiVarType typeId;
        if (!type.has_value() || type->empty() || !ImiTypeFromName(type->c_str(), &typeId)) {
            skip(ResId::IDS_IMPORT_SKIP_BAD_TYPE, type.value_or(std::string()));
            continue;
        }
        values.push_back({*path, texts[3].value_or(std::string()), line});
    }
    return nullptr;
}

// ---------------------------------------------------------------- text

HRESULT CImiMetadata::ExportText(std::string& out, TagGroupSelector selector, std::vector<ImportRefusal>* leftOut) const
{
    for (const ExportItem& item : PlainItems(*this, selector)) {
        if (Carried(item, ExportForm::Text, leftOut)) {
            AppendTextLine(out, item.path, item.text);
        }
    }
    return S_OK;
}

HRESULT CImiMetadata::ExportTextTemplate(std::string& out, const std::vector<TagKey>& keys, TagGroupSelector selector,
                                         std::vector<ImportRefusal>* leftOut)
{
    for (const ExportItem& item : TemplateItems(*this, keys, selector)) {
        AppendTextLine(out, item.path, Carried(item, ExportForm::Text, leftOut) ? item.text : std::string(kUndefined));
    }
    return S_OK;
}

// ---------------------------------------------------------------- Excel

HRESULT CImiMetadata::ExportExcel(IDbDatabase& database, bool wide, std::string& row, TagGroupSelector selector,
                                  std::vector<ImportRefusal>* leftOut) const
{
    return WriteExcelItems(database, wide, row, PlainItems(*this, selector), false, leftOut);
}

HRESULT CImiMetadata::ExportExcelTemplate(IDbDatabase& database, bool wide, const std::vector<TagKey>& keys,
                                          std::string& row, TagGroupSelector selector,
                                          std::vector<ImportRefusal>* leftOut)
{
    return WriteExcelItems(database, wide, row, TemplateItems(*this, keys, selector), true, leftOut);
}

HRESULT CImiMetadata::InsertExcelRow(IDbDatabase& database, const std::string& row)
{
    const std::string values = row.size() >= 2 ? row.substr(0, row.size() - 2) : std::string();
    return Execute(database, "INSERT INTO Zandrel VALUES (" + values + ")") ? S_OK : E_IMI_BAD_FORMAT;
}

// ---------------------------------------------------------------- imports

namespace {

} // namespace

namespace {

// The tag node a path or column name leads to, whatever its family and flags.
const CTagsRegNodeTag* ResolveTag(const std::string& pathOrColumn)
{
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    if (server == nullptr || pathOrColumn.empty()) {
        return nullptr;
    }
    const CTagsRegNode* node =
        pathOrColumn[0] == '/' ? server->FindNodeByPath(pathOrColumn) : server->FindNodeByColumnName(pathOrColumn);
    if (node == nullptr || !node->IsKindOf(&CTagsRegNodeTag::s_classInfo)) {
        return nullptr;
    }
    return static_cast<const CTagsRegNodeTag*>(node);
}

bool SameText(const CTagsRegNodeTag& tag, const CImiMetadataEntry& entry, const std::string& text, bool trimmed)
{
    return SameExchangeText(tag, entry.Value(), text, trimmed);
}

// A row that gives no value: what the template exports write for a tag
// without value text.
bool IsNoValueRow(const ImportedValue& row)
{
    return CText::Trim(row.text, CText::kWhiteSpace) == kNoValueText;
}

bool IsRepeatableIptc(const CTagsRegNodeTag& tag)
{
    return FamilyOfKey(CTagsRegistryServer::GetNodeKey(&tag)) == kFamilyIptc && (tag.GetFlags() & tfRepeatable) != 0;
}

// The values given for a repeatable dataset become exactly its values, in
// order (a value given as kNoValueText is the entry's own, kept). When they
// are the entries' values one by one (HoldsParsedValue) nothing changes;
// otherwise every entry of the dataset is flagged (so that a merge of this
// set into another lands each value on the entry of the same place), new
// values are appended and surplus entries lose their value (the write drops
// them). Returns the entries flagged.
struct RepeatedValue {
    std::string text;
    CImiVarPtr value;
    bool trimmed;
};

int ReplaceRepeatedValues(CImiMetadata& set, TagKey key, const CTagsRegNodeTag& tag,
                          const std::vector<CImiMetadataEntry*>& entries, const std::vector<RepeatedValue>& values)
{
    bool same = entries.size() == values.size();
    for (std::size_t i = 0; same && i < values.size(); ++i) {
        same = values[i].text == kNoValueText
               || HoldsParsedValue(tag, entries[i]->Value(), values[i].value, values[i].text, values[i].trimmed);
    }
    if (same) {
        return 0;
    }
    int changed = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i < entries.size()) {
            entries[i]->AssignValue(values[i].value);
        } else {
            set.AddItem(key, values[i].value);
        }
        ++changed;
    }
    for (std::size_t i = values.size(); i < entries.size(); ++i) {
        entries[i]->AssignValue(nullptr);
        ++changed;
    }
    return changed;
}

} // namespace

unsigned ExportLeftOutReason(bool hasText, const std::string& text, ExportForm form)
{
    if (!hasText) {
        return ResId::IDS_EXPORT_NO_TEXT;
    }
    if (form != ExportForm::Xml && text.find('\0') != std::string::npos) {
        return ResId::IDS_EXPORT_NUL_IN_TEXT;
    }
    return 0;
}

bool SameExchangeText(const CTagsRegNodeTag& tag, const CImiVarPtr& value, const std::string& text, bool trimmed)
{
    std::string old;
    if (!value || !tag.ValueToText(value, old)) {
        return false;
    }
    const auto same = [&](std::string_view held) {
        return (trimmed ? CText::Trim(held, CText::kWhiteSpace) : held) == text;
    };
    return same(old) || (!Utf::IsValidUtf8(old) && same(Utf::ToValidUtf8(old)));
}

bool HoldsParsedValue(const CTagsRegNodeTag& tag, const CImiVarPtr& held, const CImiVarPtr& parsed,
                      const std::string& text, bool trimmed)
{
    if (!held || !parsed) {
        return false;
    }
    if (SameStoredValue(held.Get(), parsed.Get())) {
        return true;
    }
    // A value the file stores with another type than the tag's (an
    // Undefined maker-note field the dictionary lists as text, a Short for
    // a Long) is compared by its text, so that its own export never changes
    // its type.
    const bool otherType = held->GetClassInfo() != parsed->GetClassInfo() || held->GetTypeId() != parsed->GetTypeId();
    const bool isText = dynamic_cast<const CImiVarTextBase*>(held.Get()) != nullptr;
    return (otherType || isText) && SameExchangeText(tag, held, text, trimmed);
}

bool ParseExchangeText(const CTagsRegNodeTag& tag, const std::string& text, CImiVarPtr& value)
{
    // An Iptc dataset's bytes that its own form cannot carry ("<bytes 32
    // 30>", a text no date, time or number takes).
    std::string bytes;
    if (FamilyOfKey(CTagsRegistryServer::GetNodeKey(&tag)) == kFamilyIptc && tag.GetType() != itAscii
        && CImiVarStoredBytes::ReadText(text, bytes)) {
        value = new CImiVarStoredBytes(static_cast<EImiVarType>(tag.GetType()), std::move(bytes));
        return true;
    }
    // The parsers read a C string: a text holding a NUL byte would be read
    // up to it and the rest dropped. A plain text keeps it (the XML exports
    // carry it as base64); every other form refuses it.
    if (text.find('\0') != std::string::npos) {
        if (tag.GetFromTextCallback() != nullptr || !tag.TextToValue(value, text.c_str()) || !value
            || !IsExactClass<CImiVarAscii>(value.Get())) {
            return false;
        }
        static_cast<CImiVarAscii*>(value.Get())->SetText(text);
        return true;
    }
    if (!tag.TextToValue(value, text.c_str()) || !value) {
        return false;
    }
    if (tag.GetFromTextCallback() != nullptr || value->GetCount() == 0) {
        return true;
    }
    // The factory's value of a fixed count: read the text again into an
    // empty value of the same class.
    CImiVarPtr plain = CreateVarForType(CImiVarType(static_cast<EImiVarType>(value->GetTypeId())));
    if (!plain || plain->GetClassInfo() != value->GetClassInfo() || plain->GetCount() != 0
        || !plain->FromString(text, 0)) {
        return true;
    }
    value = plain;
    return true;
}

const CTagsRegNodeTag* FindImportableTag(const std::string& pathOrColumn)
{
    const CTagsRegNodeTag* tag = ResolveTag(pathOrColumn);
    if (tag == nullptr) {
        return nullptr;
    }
    return TagNotSettableReason(*tag) == 0 ? tag : nullptr;
}

namespace {

// Called for each row not set; `why` is the string-table id of the reason,
// whose %1 is the row's value (shortened) and %2 `form`, the form the tag
// takes (TagValueForm) when the value is not of it.
using RefuseFn = std::function<void(const ImportedValue& row, unsigned why, const std::string& form)>;

// A row whose text the tag does not take: named with the form the tag takes
// when it has one.
void RefuseValue(const RefuseFn& refuse, const ImportedValue& row, const CTagsRegNodeTag& tag)
{
    const std::string form = TagValueForm(tag);
    refuse(row, form.empty() ? ResId::IDS_IMPORT_SKIP_BAD_VALUE : ResId::IDS_VALUE_NOT_OF_FORM, form);
}

// An empty Iptc text this import set, and what its entry held before.
struct EmptyIptcSet {
    const ImportedValue* row;
    TagKey key;
    CImiMetadataEntry* entry;
    bool added;
    CImiVarPtr before;
    bool wasModified;
};

// Takes back the empty Iptc texts that no dataset with bytes could follow
// in the block (metadata/IptcBlockEnd.h), each refused with its row, so that
// the other values are written. Returns the number taken back.
int TakeBackUnreadableEmptyIptc(CImiMetadata& set, std::vector<EmptyIptcSet>& emptyTexts, const RefuseFn& refuse)
{
    int takenBack = 0;
    while (!emptyTexts.empty()) {
        const IptcBlockEnd end = FindIptcBlockEnd(IptcSlotsOf(set));
        if (end.readable) {
            break;
        }
        const auto inLastRecord = [&end](const EmptyIptcSet& e) { return ((e.key >> 16) & 0xFF) == end.lastRecord; };
        if (std::none_of(emptyTexts.begin(), emptyTexts.end(), inLastRecord)) {
            break; // the write refuses the block
        }
        std::unordered_set<const CImiMetadataEntry*> added;
        for (auto it = emptyTexts.rbegin(); it != emptyTexts.rend(); ++it) {
            if (!inLastRecord(*it)) {
                continue;
            }
            if (it->added) {
                added.insert(it->entry);
            } else {
                it->entry->Set(it->key, it->before);
                it->entry->SetModified(it->wasModified);
            }
            refuse(*it->row, ResId::IDS_IMPORT_SKIP_EMPTY_IPTC, std::string());
            ++takenBack;
        }
        // The entries the import added, removed in one walk over the set.
        for (CImiMetadata::POSITION pos = set.GetFirstItem(0); pos != nullptr && !added.empty();) {
            const CImiMetadata::POSITION at = pos;
            set.GetNextItem(pos, 0);
            if (added.erase(&set.GetAt(at)) != 0) {
                set.RemoveAt(at);
            }
        }
        emptyTexts.erase(std::remove_if(emptyTexts.begin(), emptyTexts.end(), inLastRecord), emptyTexts.end());
    }
    return takenBack;
}

} // namespace

// The rows of an import by the tag they set: made once per import file,
// whatever the images it goes to, and read by each of them.
struct ImportPlan {
    // The rows of an importable tag, by its path, in the order of first
    // appearance.
    struct PathRows {
        std::string path;
        const CTagsRegNodeTag* tag;
        std::vector<const ImportedValue*> rows;
    };
    std::vector<PathRows> byPath;
    // The rows of paths that cannot be imported, in file order, each with
    // the tag of its path whatever its flags (null: the registry does not
    // know it); refused unless they repeat what the image holds.
    std::vector<std::pair<const ImportedValue*, const CTagsRegNodeTag*>> others;
};

std::shared_ptr<const ImportPlan> PlanImport(const std::vector<ImportedValue>& values)
{
    auto plan = std::make_shared<ImportPlan>();
    // A path as the file gives it is looked up in the registry once,
    // however many rows give it.
    struct KnownPath {
        const CTagsRegNodeTag* importable; // null: not importable
        const CTagsRegNodeTag* any;        // the tag whatever its flags, or null
        std::size_t rows;                  // its place in byPath (importable only)
    };
    std::unordered_map<std::string, std::size_t> byPathIndex;
    std::unordered_map<std::string, KnownPath> known;
    StopRequest::Looks looks("import-apply");
    for (const ImportedValue& value : values) {
        looks.Step(value.line);
        auto found = known.find(value.path);
        if (found == known.end()) {
            KnownPath entry{nullptr, ResolveTag(value.path), 0};
            if (entry.any != nullptr && TagNotSettableReason(*entry.any) == 0) {
                entry.importable = entry.any; // as FindImportableTag answers
            }
            if (entry.importable != nullptr) {
                const std::string path = CTagsRegistryServer::GetNodePath(entry.importable);
                const auto [at, added] = byPathIndex.try_emplace(path, plan->byPath.size());
                if (added) {
                    plan->byPath.push_back({path, entry.importable, {}});
                }
                entry.rows = at->second;
            }
            found = known.emplace(value.path, entry).first;
        }
        const KnownPath& tags = found->second;
        if (tags.importable != nullptr) {
            plan->byPath[tags.rows].rows.push_back(&value);
            continue;
        }
        // A row without value, and a row of a Layout tag (a backup made
        // before the exports left them out: it describes the file as it
        // was, not a value), are passed over.
        if (IsNoValueRow(value) || (tags.any != nullptr && tags.any->IsLayout())) {
            continue;
        }
        plan->others.emplace_back(&value, tags.any);
    }
    return plan;
}

namespace {

int ApplyValues(CImiMetadata& set, const ImportPlan& plan, bool trimmed, const RefuseFn& refuse)
{
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    if (server == nullptr) {
        return 0;
    }
    // The entries of the set by tag path. Two tags of one group may share a
    // name, and so a path: the rows of such a path stand in the order of the
    // entries they were exported from, and the n-th row goes back to the n-th
    // entry of the path, whichever of the two tags it holds.
    std::map<std::string, std::vector<CImiMetadataEntry*>> entriesByPath;
    for (CImiMetadata::POSITION pos = set.GetFirstItem(0); pos != nullptr; set.GetNextItem(pos, 0)) {
        CImiMetadataEntry& entry = set.GetAt(pos);
        if (const CTagsRegNodeTag* tag = server->FindTagNode(entry.GetKey())) {
            entriesByPath[CTagsRegistryServer::GetNodePath(tag)].push_back(&entry);
        }
    }
    const auto trimmedRow = [trimmed](const ImportedValue& row) { return trimmed || row.trimmed; };
    auto repeatsAnEntry = [&](const std::string& path, const ImportedValue& row) {
        for (const CImiMetadataEntry* entry : entriesByPath[path]) {
            const CTagsRegNodeTag* tag = server->FindTagNode(entry->GetKey());
            if (tag != nullptr && SameText(*tag, *entry, row.text, trimmedRow(row))) {
                return true;
            }
        }
        return false;
    };

    StopRequest::Looks looks("import-apply");
    // A row that repeats what the set holds (a ReadOnly tag as it was
    // exported) changes nothing and is no refusal; any other is.
    for (const auto& [row, any] : plan.others) {
        looks.Step(row->line);
        if (any == nullptr) {
            refuse(*row, ResId::IDS_IMPORT_SKIP_UNKNOWN_TAG, std::string());
        } else if (!repeatsAnEntry(CTagsRegistryServer::GetNodePath(any), *row)) {
            const unsigned why = TagNotSettableReason(*any);
            refuse(*row, why != 0 ? why : ResId::IDS_IMPORT_SKIP_READ_ONLY, std::string());
        }
    }

    int changed = 0;
    std::vector<EmptyIptcSet> emptyIptcTexts;
    for (const ImportPlan::PathRows& p : plan.byPath) {
        const std::vector<CImiMetadataEntry*>& entries = entriesByPath[p.path];
        const TagKey key = CTagsRegistryServer::GetNodeKey(p.tag);
        if (IsRepeatableIptc(*p.tag)) {
            // A row that does not parse keeps the value of its place when it
            // repeats that value's text; otherwise it is refused and left out.
            std::vector<RepeatedValue> parsed;
            for (std::size_t i = 0; i < p.rows.size(); ++i) {
                const ImportedValue& row = *p.rows[i];
                looks.Step(row.line);
                CImiVarPtr value;
                if (IsNoValueRow(row)) {
                    // The value of its place stays; past the entries, nothing.
                    if (i < entries.size() && entries[i]->Value()) {
                        parsed.push_back({kNoValueText, entries[i]->Value()->Clone(), false});
                    }
                } else if (ParseExchangeText(*p.tag, row.text, value) && value->GetTypeId() == p.tag->GetType()) {
                    parsed.push_back({row.text, value, trimmedRow(row)});
                } else if (i < entries.size() && SameText(*p.tag, *entries[i], row.text, trimmedRow(row))) {
                    parsed.push_back({row.text, entries[i]->Value()->Clone(), trimmedRow(row)});
                } else {
                    RefuseValue(refuse, row, *p.tag);
                }
            }
            changed += ReplaceRepeatedValues(set, key, *p.tag, entries, parsed);
            continue;
        }
        // The rows past the path's entries each stand for a further entry
        // of the tag, which the write stores over the one before: one entry
        // added takes them in turn (an empty Iptc text, which the block's end
        // may take back, has one of its own), so that the set holds no more
        // values than the file will.
        CImiMetadataEntry* added = nullptr;
        for (std::size_t i = 0; i < p.rows.size(); ++i) {
            const ImportedValue& row = *p.rows[i];
            looks.Step(row.line);
            CImiMetadataEntry* entry = i < entries.size() ? entries[i] : nullptr;
            const CTagsRegNodeTag* tag = entry != nullptr ? server->FindTagNode(entry->GetKey()) : p.tag;
            if (IsNoValueRow(row)) {
                continue;
            }
            // Unchanged when the value read is the one the entry holds (a
            // text that does not read: when it repeats the entry's text): the
            // file keeps its own bytes.
            CImiVarPtr value;
            const unsigned why = TagNotSettableReason(*tag);
            const bool read =
                why == 0 && ParseExchangeText(*tag, row.text, value) && value->GetTypeId() == tag->GetType();
            if (entry != nullptr
                && (read ? HoldsParsedValue(*tag, entry->Value(), value, row.text, trimmedRow(row))
                         : SameText(*tag, *entry, row.text, trimmedRow(row)))) {
                continue;
            }
            if (why != 0) {
                refuse(row, why, std::string());
                continue;
            }
            if (!read) {
                RefuseValue(refuse, row, *tag);
                continue;
            }
            if (!CanMergeValue(value, entry != nullptr ? entry->Value().Get() : nullptr)) {
                refuse(row, ResId::IDS_IMPORT_SKIP_NO_DATE, std::string());
                continue;
            }
            const bool emptyIptc = FamilyOfKey(key) == kFamilyIptc && IsEmptyIptcText(*value);
            if (entry != nullptr) {
                if (emptyIptc) {
                    emptyIptcTexts.push_back({&row, entry->GetKey(), entry, false,
                                              entry->Value() ? entry->Value()->Clone() : CImiVarPtr(),
                                              entry->IsModified()});
                }
                entry->AssignValue(value);
            } else if (added != nullptr && !emptyIptc) {
                added->AssignValue(value);
                continue;
            } else {
                CImiMetadataEntry& item = set.AddItem(key, value);
                if (emptyIptc) {
                    emptyIptcTexts.push_back({&row, key, &item, true, CImiVarPtr(), false});
                }
                added = emptyIptc ? nullptr : &item;
            }
            ++changed;
        }
    }
    changed -= TakeBackUnreadableEmptyIptc(set, emptyIptcTexts, refuse);
    return changed;
}

} // namespace

int ApplyImportedValues(CImiMetadata& set, const std::vector<ImportedValue>& values, bool trimmed,
                        std::vector<std::string>* refused)
{
    return ApplyValues(set, *PlanImport(values), trimmed,
                       [refused](const ImportedValue& row, unsigned, const std::string&) {
                           if (refused != nullptr) {
                               refused->push_back(row.path);
                           }
                       });
}

int ApplyImportedValues(CImiMetadata& set, const std::vector<ImportedValue>& values, bool trimmed,
                        std::vector<ImportRefusal>& refusals)
{
    return ApplyImportedValues(set, *PlanImport(values), trimmed, refusals);
}

int ApplyImportedValues(CImiMetadata& set, const ImportPlan& plan, bool trimmed, std::vector<ImportRefusal>& refusals)
{
    const int changed =
        ApplyValues(set, plan, trimmed, [&refusals](const ImportedValue& row, unsigned why, const std::string& form) {
            constexpr std::size_t kShown = 64;
            const std::string shown = row.text.size() <= kShown ? row.text : row.text.substr(0, kShown) + "...";
            refusals.push_back({row.path, row.line, FormatResString(why, {shown, form})});
        });
    // The values are taken tag by tag: the refusals are put back in the
    // order of the file.
    std::stable_sort(refusals.begin(), refusals.end(), [](const ImportRefusal& a, const ImportRefusal& b) {
        return (a.line == 0 ? SIZE_MAX : a.line) < (b.line == 0 ? SIZE_MAX : b.line);
    });
    return changed;
}

} // namespace ZEVUza
