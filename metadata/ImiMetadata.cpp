/*
 * Keeps metadata entries in a doubly linked list of nodes with head, tail and a count; each entry
 * holds a tag key, a value and a modified flag. Lookups walk the list from the head, optionally
 * filtered by a group selector taken from the key's high 16 bits. AddReadItem and GetOrAddItem
 * append unmodified entries, while AddItem, AppendItem and StoreItem leave them modified.
 * ApplyChanges merges another set's modified entries into this one key by key, in list order, and
 * CanMergeValue decides whether a date value may be applied to its target.
 */
#include "metadata/ImiMetadata.h"

#include "metadata/ImiVarDate.h"
#include "platform/HResult.h"

#include <unordered_map>
#include <vector>

namespace ZEVUza {

IMI_IMPLEMENT_CLASS(CImiMetadata, CImiRefCounted)

bool CanMergeValue(const CImiVar* value, const CImiVar* target)
{
    // Only an exact CImiVarExifDateTime can be refused; any other class of value, a derived one
    // included, always merges.
    if (!IsExactClass<CImiVarExifDateTime>(value)) {
        return true;
    }
    const auto* shift = static_cast<const CImiVarExifDateTime*>(value);
    if (shift->GetMode() == '=') {
        return true;
    }
    // A date whose mode is not '=' is applied against its target, so it needs a target holding an
    // '=' date whose time is valid; a target of any other class refuses it.
    if (!IsExactClass<CImiVarExifDateTime>(target)) {
        return false;
    }
    const auto* date = static_cast<const CImiVarExifDateTime*>(target);
    return date->GetMode() == '=' && date->GetDateTime().GetStatus() == COleDateTime::valid;
}

// ---------------------------------------------------------------- entries

bool CImiMetadataEntry::IsInGroup(TagGroupSelector selector) const
{
    // A selector above 0xFF must equal the whole high half of the key. A smaller one is compared
    // with the family: the high half's upper byte when that half is above 0xFF, else its low byte.
    // For key 0x01230045 the high half is 0x0123, so both 0x0123 and 0x01 match. For 0x00070001
    // the family is 0x07.
    const std::uint32_t high = m_key >> 16;
    if (selector > 0xFF) {
        return high == selector;
    }
    const std::uint32_t family = high > 0xFF ? (high >> 8) & 0xFF : high & 0xFF;
    return family == selector;
}

void CImiMetadataEntry::Set(TagKey key, CImiVarPtr value)
{
    m_key = key;
    m_value = std::move(value);
    m_modified = true;
}

void CImiMetadataEntry::SetCopy(TagKey key, const CImiVar* value)
{
    m_key = key;
    m_value = value != nullptr ? value->Clone() : CImiVarPtr();
    m_modified = true;
}

void CImiMetadataEntry::SetClone(TagKey key, const CImiVar& value)
{
    m_key = key;
    m_value = value.Clone();
    m_modified = true;
}

// Copies into the value already held rather than replacing it; a null value releases it. Either
// way the entry counts as changed.
void CImiMetadataEntry::AssignValue(const CImiVar* value)
{
    if (value != nullptr) {
        value->CopyTo(m_value);
    } else {
        m_value.Release();
    }
    m_modified = true;
}

void CImiMetadataEntry::CopyFrom(const CImiMetadataEntry& other)
{
    // Goes through SetCopy, so the entry gets its own clone and is marked modified whatever the
    // other entry's flag was.
    SetCopy(other.m_key, other.m_value);
}

// ---------------------------------------------------------------- the set

CImiMetadata::CImiMetadata(const CImiMetadata& other) : CImiRefCounted()
{
    AppendAll(other);
}

CImiMetadata::~CImiMetadata()
{
    CImiMetadata::Clear();
}

CImiPtr<CImiMetadata> CImiMetadata::CreateInstance()
{
    return CImiPtr<CImiMetadata>(new CImiMetadata);
}

void CImiMetadata::Clear()
{
    Node* node = m_head;
    while (node != nullptr) {
        Node* next = node->next;
        delete node;
        node = next;
    }
    m_head = m_tail = nullptr;
    m_count = 0;
}

bool CImiMetadata::Matches(const Node* node, TagGroupSelector selector) const
{
    return selector == 0 || node->entry.IsInGroup(selector);
}

CImiMetadata::POSITION CImiMetadata::GetFirstItem(TagGroupSelector selector) const
{
    Node* node = m_head;
    while (node != nullptr && !Matches(node, selector)) {
        node = node->next;
    }
    return node;
}

// A null position throws E_FAIL; at the end of the list pos becomes null.
void CImiMetadata::GetNextItem(POSITION& pos, TagGroupSelector selector) const
{
    if (pos == nullptr) {
        AtlThrow(E_FAIL);
    }
    Node* node = pos->next;
    while (node != nullptr && !Matches(node, selector)) {
        node = node->next;
    }
    pos = node;
}

int CImiMetadata::GetItemCount(TagGroupSelector selector) const
{
    // Selector 0 matches every node, so the kept count answers without a walk.
    if (selector == 0) {
        return m_count;
    }
    int count = 0;
    for (const Node* node = m_head; node != nullptr; node = node->next) {
        if (Matches(node, selector)) {
            ++count;
        }
    }
    return count;
}

CImiMetadataEntry& CImiMetadata::GetAt(POSITION pos) const
{
    if (pos == nullptr) {
        AtlThrow(E_FAIL);
    }
    return pos->entry;
}

CImiMetadata::POSITION CImiMetadata::FindItem(TagKey key, POSITION after) const
{
    // Passing a position finds the next entry with the same key after it, which lets a caller step
    // through duplicate keys.
    Node* node = after != nullptr ? after->next : m_head;
    while (node != nullptr && node->entry.GetKey() != key) {
        node = node->next;
    }
    return node;
}

void CImiMetadata::GetValue(CImiVarPtr& out, TagKey key) const
{
    const POSITION pos = FindItem(key);
    out = pos != nullptr ? pos->entry.Value() : CImiVarPtr();
}

CImiVarPtr CImiMetadata::GetValue(TagKey key) const
{
    CImiVarPtr out;
    GetValue(out, key);
    return out;
}

void CImiMetadata::SetAllModified(bool modified)
{
    for (Node* node = m_head; node != nullptr; node = node->next) {
        node->entry.SetModified(modified);
    }
}

CImiMetadata::Node* CImiMetadata::Append(const CImiMetadataEntry& entry, bool modified)
{
    // The entry is copied into the node, and its modified flag is then set from the argument, not
    // from the entry passed.
    Node* node = new Node{entry, m_tail, nullptr};
    node->entry.SetModified(modified);
    if (m_tail != nullptr) {
        m_tail->next = node;
    } else {
        m_head = node;
    }
    m_tail = node;
    ++m_count;
    return node;
}

CImiMetadataEntry& CImiMetadata::AddItem(TagKey key, CImiVarPtr value)
{
    return Append(CImiMetadataEntry(key, std::move(value)), true)->entry;
}

CImiMetadataEntry& CImiMetadata::AddItemCopy(TagKey key, const CImiVar* value)
{
    return Append(CImiMetadataEntry(key, value != nullptr ? value->Clone() : CImiVarPtr()), true)->entry;
}

CImiMetadataEntry& CImiMetadata::AddReadItem(TagKey key, CImiVarPtr value, std::string name)
{
    CImiMetadataEntry& entry = Append(CImiMetadataEntry(key, std::move(value)), false)->entry;
    entry.SetName(std::move(name));
    return entry;
}

CImiMetadataEntry& CImiMetadata::AppendItem(const CImiMetadataEntry& entry)
{
    CImiMetadataEntry copy;
    // Goes through the entry's CopyFrom, so the appended entry holds a clone of the value and is
    // marked modified.
    copy.CopyFrom(entry);
    return Append(copy, true)->entry;
}

void CImiMetadata::AppendAll(const CImiMetadata& other)
{
    // Walk to the other set's tail as it is now, so appending a set to itself ends.
    const Node* last = other.m_tail;
    for (const Node* node = other.m_head; node != nullptr; node = node->next) {
        AppendItem(node->entry);
        if (node == last) {
            break;
        }
    }
}

void CImiMetadata::CopyFrom(const CImiMetadata& other)
{
    // Without this guard, Clear would empty the source before it is copied.
    if (&other == this) {
        return;
    }
    Clear();
    AppendAll(other);
}

CImiMetadataEntry& CImiMetadata::GetOrAddItem(TagKey key, POSITION after)
{
    if (const POSITION pos = FindItem(key, after)) {
        return pos->entry;
    }
    // A missing key gets a new entry at the end, with a null value and not marked modified.
    return Append(CImiMetadataEntry(key, nullptr), false)->entry;
}

void CImiMetadata::RemoveAt(POSITION pos)
{
    // Unlinks the node, moving head or tail when it sits at an end; the position is freed and must
    // not be used afterwards.
    if (pos == nullptr) {
        AtlThrow(E_FAIL);
    }
    (pos->prev != nullptr ? pos->prev->next : m_head) = pos->next;
    (pos->next != nullptr ? pos->next->prev : m_tail) = pos->prev;
    delete pos;
    --m_count;
}

CImiMetadataEntry& CImiMetadata::StoreItem(const CImiMetadataEntry& entry)
{
    const TagKey key = entry.GetKey();
    Node* target = nullptr;
    // The first unmodified entry of the key takes the new value, and every later entry of that key
    // is removed. Modified entries before it stay. For entries A (modified), B (unmodified) and C
    // (modified), all of the key: A stays, B takes the value, C goes. With A alone, a new entry is
    // appended. next is read first because RemoveAt frees the node.
    for (Node* node = m_head; node != nullptr;) {
        Node* next = node->next;
        if (node->entry.GetKey() == key) {
            if (target == nullptr) {
                if (!node->entry.IsModified()) {
                    target = node;
                    target->entry.CopyFrom(entry);
                }
            } else {
                RemoveAt(node);
            }
        }
        node = next;
    }
    if (target != nullptr) {
        return target->entry;
    }
    return AppendItem(entry);
}

bool CImiMetadata::SetValue(TagKey key, CImiVarPtr value)
{
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    const CTagsRegNodeTag* tag = server != nullptr ? server->FindTagNode(key) : nullptr;
    if (tag == nullptr) {
        return false;
    }
    // A null value passes the type check and is stored as is.
    if (value && value->GetTypeId() != tag->GetType()) {
        return false;
    }
    StoreItem(CImiMetadataEntry(key, std::move(value)));
    return true;
}

bool CImiMetadata::SetValueFromText(TagKey key, const char* text)
{
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    const CTagsRegNodeTag* tag = server != nullptr ? server->FindTagNode(key) : nullptr;
    if (tag == nullptr) {
        return false;
    }
    CImiVarPtr value;
    // The tag converts the text, and the result is still checked in SetValue against the tag's
    // type.
    if (!tag->TextToValue(value, text)) {
        return false;
    }
    return SetValue(key, value);
}

void CImiMetadata::ApplyChanges(const CImiMetadata& source)
{
    if (&source == this) {
        return;
    }
    // Clearing the flags first means that afterwards the modified entries are exactly those this
    // pass assigned, because AssignValue marks them.
    SetAllModified(false);
    // The entries of each key in list order, and how many of them this pass
    // has taken: the taken ones are always the first of their key, so the
    // target of a changed entry is the next one not yet taken, or a new one
    // at the end when every entry of the key has been taken. One walk over
    // the set, not a search per changed entry.
    struct KeyTargets {
        std::vector<Node*> entries;
        std::size_t taken = 0;
    };
    std::unordered_map<TagKey, KeyTargets> byKey;
    for (Node* node = m_head; node != nullptr; node = node->next) {
        byKey[node->entry.GetKey()].entries.push_back(node);
    }
    // Unmodified source entries take no target. If this set has X and Y for key k and the source
    // has three modified k entries, they go to X, Y and a new entry at the end.
    for (const Node* changed = source.m_head; changed != nullptr; changed = changed->next) {
        const CImiMetadataEntry& from = changed->entry;
        if (!from.IsModified()) {
            continue;
        }
        KeyTargets& targets = byKey[from.GetKey()];
        Node* target = targets.taken < targets.entries.size() ? targets.entries[targets.taken] : nullptr;
        const CImiVar* value = from.Value();
        // A refused value does not take its target, so the next changed entry of the key tries the
        // same one.
        if (!CanMergeValue(value, target != nullptr ? target->entry.Value().Get() : nullptr)) {
            continue;
        }
        if (target == nullptr) {
            // The new node is not added to the key's list, so any further changed entry of this
            // key also appends a new one.
            target = Append(CImiMetadataEntry(from.GetKey(), nullptr), false);
        } else {
            ++targets.taken;
        }
        target->entry.AssignValue(value);
    }
}

} // namespace ZEVUza
