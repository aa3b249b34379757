// The metadata set: the tags of one image file as an ordered list of
// entries {modified flag, tag key, value, name}. One key may occur in several
// entries (each value of a repeatable IPTC dataset is an entry of its own).
// A write stores exactly the entries that carry the modified flag; a flagged
// entry without a value deletes its tag.
#pragma once

#include "metadata/ImiRefCounted.h"
#include "metadata/ImiVar.h"
#include "metadata/TagsRegistry.h"
#include "platform/HResult.h"

#include <cstdint>
#include <string>
#include <vector>

class TiXmlElement;
class IDbDatabase;

namespace ZEVUza {

struct ImportRefusal;

// 0 any entry; 1..255 one family; family << 8 | group one group (0x0206 Exif Gps).
using TagGroupSelector = std::uint16_t;

// The selectors by name. A family's selector is its number, bits 24-31 of
// the keys of its tags.
constexpr TagGroupSelector kAnyEntry = 0;
constexpr TagGroupSelector kFamilyFile = 1;
constexpr TagGroupSelector kFamilyExif = 2;
constexpr TagGroupSelector kFamilyIptc = 3;
constexpr TagGroupSelector kFamilyXmp = 4;
// One group of one family: for Exif the IFD number, for Iptc the record.
constexpr TagGroupSelector GroupSelector(TagGroupSelector family, unsigned group)
{
    return static_cast<TagGroupSelector>(family << 8 | (group & 0xFF));
}
constexpr TagGroupSelector kGroupExifImage = GroupSelector(kFamilyExif, 1);
constexpr TagGroupSelector kGroupExifPhoto = GroupSelector(kFamilyExif, 5);
constexpr TagGroupSelector kGroupExifGps = GroupSelector(kFamilyExif, 6);
constexpr TagGroupSelector kGroupExifIop = GroupSelector(kFamilyExif, 7);
constexpr TagGroupSelector kGroupIptcEnvelope = GroupSelector(kFamilyIptc, 1);
constexpr TagGroupSelector kGroupIptcApplication = GroupSelector(kFamilyIptc, 2);
// The family selector of a tag key.
constexpr TagGroupSelector FamilyOfKey(TagKey key)
{
    return static_cast<TagGroupSelector>(key >> 24);
}

class CImiMetadataEntry {
public:
    CImiMetadataEntry() = default;
    CImiMetadataEntry(TagKey key, CImiVarPtr value) : m_key(key), m_value(std::move(value)) {}
    // Copies key and value (shared); the flag is clear and the name empty.
    CImiMetadataEntry(const CImiMetadataEntry& other) : m_key(other.m_key), m_value(other.m_value) {}
    CImiMetadataEntry& operator=(const CImiMetadataEntry& other) = default;

    bool IsInGroup(TagGroupSelector selector) const;

    // Stores the key and shares the value.
    void Set(TagKey key, CImiVarPtr value);
    // Stores the key and a clone of the value (or no value).
    void SetCopy(TagKey key, const CImiVar* value);
    // Stores the key and a clone of the (non-null) value.
    void SetClone(TagKey key, const CImiVar& value);
    // Copies a value into this entry's value (in place when of the same
    // class); a null value leaves the entry without one. The key stays.
    void AssignValue(const CImiVar* value);
    // SetCopy of the other entry's key and value; flag and name are not copied.
    void CopyFrom(const CImiMetadataEntry& other);

    void GetValue(CImiVarPtr& out) const { out = m_value; }
    const CImiVarPtr& Value() const { return m_value; }
    TagKey GetKey() const { return m_key; }
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }
    const std::string& GetName() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

private:
    bool m_modified = false;
    TagKey m_key = 0;
    CImiVarPtr m_value;
    std::string m_name;
};

// Whether a changed value may be merged into a target entry's value. A date
// shift moves a date the target has; with no date there is nothing to shift,
// so the target is left as it is (and is not written).
bool CanMergeValue(const CImiVar* value, const CImiVar* target);

class CImiMetadata : public CImiRefCounted {
    IMI_DECLARE_CLASS()
public:
    struct Node;
    // Names an entry; stays valid until that entry is removed. Null is none.
    using POSITION = Node*;

    CImiMetadata() = default;
    // Every entry of a copy carries the modified flag.
    CImiMetadata(const CImiMetadata& other);
    CImiMetadata& operator=(const CImiMetadata&) = delete;
    ~CImiMetadata() override;

    static CImiPtr<CImiMetadata> CreateInstance();

    virtual void Clear();

    POSITION GetFirstItem(TagGroupSelector selector) const;
    // Advances to the next (matching) entry; null at the end. A null
    // position raises E_FAIL.
    void GetNextItem(POSITION& pos, TagGroupSelector selector) const;
    int GetItemCount(TagGroupSelector selector) const;
    CImiMetadataEntry& GetAt(POSITION pos) const;
    // The first entry with the key after `after` (from the head when null).
    POSITION FindItem(TagKey key, POSITION after = nullptr) const;
    // The value of the first entry with this key, or null.
    void GetValue(CImiVarPtr& out, TagKey key) const;
    CImiVarPtr GetValue(TagKey key) const;

    void SetAllModified(bool modified);
    // Appends {flag set, key, value shared}.
    CImiMetadataEntry& AddItem(TagKey key, CImiVarPtr value);
    // Appends {flag set, key, a clone of the value}.
    CImiMetadataEntry& AddItemCopy(TagKey key, const CImiVar* value);
    // Appends {flag clear, key, value shared, name} as the image reader does.
    CImiMetadataEntry& AddReadItem(TagKey key, CImiVarPtr value, std::string name = {});
    // Appends a copy (flag set, value cloned).
    CImiMetadataEntry& AppendItem(const CImiMetadataEntry& entry);
    void AppendAll(const CImiMetadata& other);
    void CopyFrom(const CImiMetadata& other);
    // The first entry with the key after `after`; appended {flag clear, key,
    // no value} when there is none.
    CImiMetadataEntry& GetOrAddItem(TagKey key, POSITION after = nullptr);
    // Removes one entry.
    void RemoveAt(POSITION pos);

    // Overwrites the first unflagged entry of the entry's key and removes the
    // later entries of that key; appends when every entry of the key is flagged.
    CImiMetadataEntry& StoreItem(const CImiMetadataEntry& entry);
    // False, nothing stored, when the registry has no tag for the key or the
    // value's type differs from the tag's. A null value marks a deletion.
    bool SetValue(TagKey key, CImiVarPtr value);
    bool SetValueFromText(TagKey key, const char* text);
    // Merges the flagged entries of `source` into this set: the n-th flagged
    // source entry of a key lands in the n-th entry of that key here (a new
    // one at the end past the last). One walk over each set.
    void ApplyChanges(const CImiMetadata& source);

    // Exchange formats (ImiMetadataExchange.cpp). The plain forms write the
    // selected entries (0: any) that have a value and a registry tag that is
    // not System; the template forms write the first entry of every listed
    // key that matches the selector, appending a valueless entry for a key
    // the set lacks.
    //
    //
    // Every value goes into the file as a text its import reads back as the
    // same bytes. One that the form cannot carry (no text form; in a text
    // file or workbook a text holding a NUL byte, which the XML form
    // carries as base64) is left out (the template forms write kNoValueText
    // for it) and named in `leftOut`, when given, with why.
    //
    // Appends one "Properties" element per exported entry under `group`.
    virtual HRESULT ExportXml(TiXmlElement& group, TagGroupSelector selector,
                              std::vector<ImportRefusal>* leftOut = nullptr) const;
    virtual HRESULT ExportXmlTemplate(TiXmlElement& group, const std::vector<TagKey>& keys, TagGroupSelector selector,
                                      std::vector<ImportRefusal>* leftOut = nullptr);
    // Tall: one INSERT per entry. Wide: the values go into `row` (each as
    // 'value', followed by ", ") and their columns are added to the table;
    // the entries of one key share one column, their values joined by "; ".
    // A failed statement ends the export with E_IMI_BAD_FORMAT.
    virtual HRESULT ExportExcel(IDbDatabase& database, bool wide, std::string& row, TagGroupSelector selector,
                                std::vector<ImportRefusal>* leftOut = nullptr) const;
    virtual HRESULT ExportExcelTemplate(IDbDatabase& database, bool wide, const std::vector<TagKey>& keys,
                                        std::string& row, TagGroupSelector selector,
                                        std::vector<ImportRefusal>* leftOut = nullptr);
    // Appends the lines "path", "value" CR LF of the exported entries to `out`.
    virtual HRESULT ExportText(std::string& out, TagGroupSelector selector,
                               std::vector<ImportRefusal>* leftOut = nullptr) const;
    virtual HRESULT ExportTextTemplate(std::string& out, const std::vector<TagKey>& keys, TagGroupSelector selector,
                                       std::vector<ImportRefusal>* leftOut = nullptr);
    // Runs the wide layout's INSERT for a row collected by ExportExcel.
    static HRESULT InsertExcelRow(IDbDatabase& database, const std::string& row);

private:
    Node* Append(const CImiMetadataEntry& entry, bool modified);
    bool Matches(const Node* node, TagGroupSelector selector) const;

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int m_count = 0;
};

struct CImiMetadata::Node {
    CImiMetadataEntry entry;
    Node* prev = nullptr;
    Node* next = nullptr;
};

} // namespace ZEVUza
