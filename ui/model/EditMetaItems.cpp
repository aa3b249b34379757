/*
 * Keeps the fields of an edit page in a deque indexed by three pointer maps (control id, revert
 * id, tag key) and moves values between those fields and a CImiMetadata set. LoadItems fills the
 * fields from the set, the page edits value and changed, RevertItem restores the loaded copy, and
 * ApplyItems writes the changed fields back. Values are cloned at every hand-over. The
 * EditMetaText helpers turn values into text and back through the tag registry.
 */
#include "ui/model/EditMetaItems.h"

#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/model/ValueEditing.h"

using namespace ZEVUza;

namespace {

CImiVarPtr CloneOf(const CImiVar* value)
{
    // A null pointer stays null rather than being dereferenced; an empty pointer is how a field
    // holds no value.
    return value != nullptr ? value->Clone() : CImiVarPtr();
}

const CTagsRegNodeTag* TagNode(TagKey key)
{
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    // Key 0 is never looked up. A missing server also gives null, which callers treat like a key
    // the registry lacks.
    return server != nullptr && key != 0 ? server->FindTagNode(key) : nullptr;
}

} // namespace

// ---------------------------------------------------------------- the table

CEditMetaItem& CEditMetaItemTable::AddItem(unsigned editId, unsigned revertId, TagKey key, const CImiVar* value)
{
    CEditMetaItem& item = m_items.emplace_back();
    item.editId = editId;
    item.revertId = revertId;
    item.key = key;
    item.value = CloneOf(value);
    item.loadedValue = CloneOf(value);
    // A later item with the same id or key overwrites the map entry, so a lookup finds the last
    // item added with it. The deque's emplace_back keeps the addresses of earlier items valid for
    // these pointers.
    m_byControl[editId] = &item;
    m_byRevert[revertId] = &item;
    if (key != 0) {
        m_byKey[key] = &item;
    }
    return item;
}

void CEditMetaItemTable::LoadItems(const CImiMetadata& set)
{
    for (CEditMetaItem& item : m_items) {
        // Only the first entry of the key is read. When the set lacks the tag the position is
        // null, so both values load as null.
        const CImiMetadata::POSITION pos = item.key != 0 ? set.FindItem(item.key) : nullptr;
        const CImiVar* value = pos != nullptr ? set.GetAt(pos).Value().Get() : nullptr;
        item.value = CloneOf(value);
        item.loadedValue = CloneOf(value);
        item.changed = false;
    }
}

CEditMetaItem* CEditMetaItemTable::FindByControl(unsigned id)
{
    const auto it = m_byControl.find(id);
    return it != m_byControl.end() ? it->second : nullptr;
}

CEditMetaItem* CEditMetaItemTable::FindByRevert(unsigned id)
{
    const auto it = m_byRevert.find(id);
    return it != m_byRevert.end() ? it->second : nullptr;
}

CEditMetaItem* CEditMetaItemTable::FindByKey(TagKey key)
{
    const auto it = m_byKey.find(key);
    return it != m_byKey.end() ? it->second : nullptr;
}

void CEditMetaItemTable::RevertItem(CEditMetaItem& item)
{
    item.value = CloneOf(item.loadedValue.Get());
    item.changed = false;
}

void CEditMetaItemTable::ApplyItems(CImiMetadata& set, const std::set<TagKey>& skip) const
{
    for (const CEditMetaItem& item : m_items) {
        // A key in skip is left to the page that stores it, and key 0 has no tag to address in the
        // set.
        if (!item.changed || item.key == 0 || skip.count(item.key) != 0) {
            continue;
        }
        // Stored as a clone so that the set and the field never hold the same object.
        set.SetValue(item.key, CloneOf(item.value.Get()));
    }
}

// ---------------------------------------------------------------- texts

namespace EditMetaText {

std::string FieldText(TagKey key, const CImiVar* value)
{
    return ValueEditing::EditorText(key, value);
}

bool ParseFieldText(TagKey key, const std::string& text, CImiVarPtr& out)
{
    const CTagsRegNodeTag* node = TagNode(key);
    CImiVarPtr parsed;
    // A parser that reports success but leaves the pointer empty counts as a refusal. Because out
    // is assigned only on success, the caller's value survives a failed parse.
    if (node == nullptr || !node->TextToValue(parsed, text.c_str()) || !parsed) {
        return false;
    }
    out = parsed;
    return true;
}

std::string RefusalText(TagKey key, const std::string& text)
{
    const CTagsRegNodeTag* node = TagNode(key);
    const std::string form = node != nullptr ? TagValueForm(*node) : std::string();
    return FormatResString(form.empty() ? ResId::IDS_IMPORT_SKIP_BAD_VALUE : ResId::IDS_VALUE_NOT_OF_FORM,
                           {text, form});
}

int EnumItemIndex(const CTagsRegNodeEnum& node, const CImiVar* value)
{
    int number = 0;
    // Element 0, read as an int, is the enumeration's number; without it no item can match.
    if (value == nullptr || !value->GetAt(&number, 0)) {
        return -1;
    }
    const std::vector<CTagsRegNodeEnum::Item>& items = node.GetItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].value == number) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

CImiVarPtr EnumNumberValue(TagKey key, const CImiVar* current, int number)
{
    const CTagsRegNodeTag* node = TagNode(key);
    if (node == nullptr) {
        return nullptr;
    }
    int check = 0;
    if (current != nullptr) {
        // An existing value keeps its type and its other elements; only element 0 of the clone
        // changes.
        CImiVarPtr value = current->Clone();
        return value->SetAt(number, 0) ? value : nullptr;
    }
    // A new value is read from the number's text, as the file's own would
    // be (a text tag's number is its character code).
    const std::string text =
        node->GetType() == itAscii ? std::string(1, static_cast<char>(number)) : std::to_string(number);
    CImiVarPtr value;
    // The parsed value is kept only when element 0 reads back as the same number. Otherwise a
    // fresh value from CreateVarForTag gets the number set directly.
    if (ParseFieldText(key, text, value) && value->GetAt(&check, 0) && check == number) {
        return value;
    }
    value = CreateVarForTag(key);
    return value && value->SetAt(number, 0) ? value : nullptr;
}

bool IsXpPath(const std::string& path)
{
    static const char* const kXpPaths[] = {"/Exif/Image/XPComment", "/Exif/Image/XPTitle", "/Exif/Image/XPAuthor",
                                           "/Exif/Image/XPSubject", "/Exif/Image/XPKeywords"};
    for (const char* xp : kXpPaths) {
        if (path == xp) {
            return true;
        }
    }
    return false;
}

QString DecodeXp(const CImiVar* value)
{
    QString text;
    if (value == nullptr) {
        return text;
    }
    const int count = value->GetCount();
    // Bytes are taken in pairs, so an odd last byte is never read. A failed element read stops the
    // decoding at the text gathered so far.
    for (int i = 0; i + 1 < count; i += 2) {
        int low = 0;
        int high = 0;
        if (!value->GetAt(&low, i) || !value->GetAt(&high, i + 1)) {
            break;
        }
        // Only the low 8 bits of each element count: the bytes 0x41 and 0x00 give the unit 0x0041,
        // 'A'.
        const auto unit = static_cast<char16_t>((high & 0xFF) << 8 | (low & 0xFF));
        if (unit == 0) {
            break;
        }
        text.append(QChar(unit));
    }
    return text;
}

std::string EncodeXp(const QString& text)
{
    std::string out;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // Low byte first, matching DecodeXp; each unit writes two decimal numbers, for example
        // U+0416 gives "22 4 ".
        out += std::to_string(unit & 0xFF);
        out += ' ';
        out += std::to_string(unit >> 8);
        out += ' ';
    }
    // The terminating pair is appended even for empty text, so the stored bytes always end in 0 0.
    out += "0 0";
    return out;
}

std::vector<TagGroup> AddableGroups(const CTagsRegistryServer& registry)
{
    static const char* const kGroupPaths[] = {"/Exif",     "/Exif/Image", "/Exif/Photo",    "/Exif/Iop",
                                              "/Exif/Gps", "/Iptc",       "/Iptc/Envelope", "/Iptc/Application"};
    std::vector<TagGroup> groups;
    CTagsRegNodeIterator walk(registry.GetRoot(), &CTagsRegNodeContainer::s_classInfo);
    for (CTagsRegNode* node = walk.Current(); node != nullptr; node = walk.Next()) {
        const std::string path = CTagsRegistryServer::GetNodePath(node);
        for (const char* group : kGroupPaths) {
            if (path == group) {
                groups.push_back({path, static_cast<TagGroupSelector>(registry.GetTagKey(path))});
            }
        }
    }
    return groups;
}

std::vector<TagChoice> AddableTags(const CTagsRegistryServer& registry, TagGroupSelector selector)
{
    std::vector<CTagsRegNode*> starts;
    if (selector == 0) {
        // Selector 0 walks both families, and a selector up to 0xFF is a single id. A larger
        // selector packs two ids, high byte first: 0x0102 looks up ids 1 then 2.
        starts = {registry.FindNodeByIds({kFamilyExif}), registry.FindNodeByIds({kFamilyIptc})};
    } else if (selector <= 0xFF) {
        starts = {registry.FindNodeByIds({selector})};
    } else {
        starts = {registry.FindNodeByIds({selector >> 8, selector & 0xFF})};
    }
    std::vector<TagChoice> tags;
    for (CTagsRegNode* start : starts) {
        if (start == nullptr) {
            continue;
        }
        CTagsRegNodeIterator walk(start, &CTagsRegNodeTag::s_classInfo);
        for (CTagsRegNode* node = walk.Current(); node != nullptr; node = walk.Next()) {
            const auto* tag = static_cast<const CTagsRegNodeTag*>(node);
            const TagKey key = CTagsRegistryServer::GetNodeKey(tag);
            // Only the tags a write stores: the rule of the batch edits and
            // the imports.
            if (TagNotSettableReason(*tag) != 0 || !CreateVarForType(static_cast<EImiVarType>(tag->GetType()))) {
                continue;
            }
            tags.push_back({key, registry.GetTagTitle(key)});
        }
    }
    return tags;
}

} // namespace EditMetaText
