// The edit sheet's pages apart from their widgets: the fields of a page and
// what each holds (the value shown, the value loaded, whether the user
// changed it), how the changed ones are stored into the sheet's metadata
// set, and the pieces of the "Add New Tags" page that need no widget: the
// groups and tags it offers, the numbers of enumerated tags and the text
// form of the Windows "XP" tags.
//
// Storing goes through CImiMetadata::SetValue, which marks the stored entry;
// the main frame then writes exactly the marked entries into every selected
// file. Nothing here is stored unless the user changed it.
#pragma once

#include <deque>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <QString>

#include "metadata/ImiMetadata.h"
#include "metadata/TagsRegistry.h"

// One field of a page.
struct CEditMetaItem {
    unsigned editId = 0;    // the control's id
    unsigned revertId = 0;  // the id of the revert button beside it
    ZEVUza::TagKey key = 0; // 0 when the registry has no tag of the field's path
    // The field's current value; null means no value (storing it removes
    // the tag).
    ZEVUza::CImiVarPtr value;
    // A clone of the value the set held when the page was built; null when
    // it held none. Never the same object as `value` or as the set's own.
    ZEVUza::CImiVarPtr loadedValue;
    bool changed = false;
};

// The fields of a page in the order they were added, found by control id,
// revert id or key.
class CEditMetaItemTable {
public:
    // Appends a field (unchanged; value and loaded value separate clones of
    // `value`, null here by default).
    CEditMetaItem& AddItem(unsigned editId, unsigned revertId, ZEVUza::TagKey key,
                           const ZEVUza::CImiVar* value = nullptr);
    // Value and loaded value of every field from the first entry of its key
    // in the set (separate clones); both null when the set has none.
    void LoadItems(const ZEVUza::CImiMetadata& set);

    // Null when no field has this id or key.
    CEditMetaItem* FindByControl(unsigned id);
    CEditMetaItem* FindByRevert(unsigned id);
    CEditMetaItem* FindByKey(ZEVUza::TagKey key);

    // The value becomes a clone of the loaded value (null when none) and the
    // field is unchanged again.
    static void RevertItem(CEditMetaItem& item);

    // Stores every changed field, in field order, with CImiMetadata::SetValue
    // (which marks the entry; a null value asks for the tag's removal).
    // Fields whose key is in `skip` (stored by another page of the same OK)
    // and fields without a key are left out. Unchanged fields are never
    // stored, whatever they show.
    void ApplyItems(ZEVUza::CImiMetadata& set, const std::set<ZEVUza::TagKey>& skip = {}) const;

    std::deque<CEditMetaItem>& Items() { return m_items; }
    const std::deque<CEditMetaItem>& Items() const { return m_items; }

private:
    std::deque<CEditMetaItem> m_items; // a deque: the maps keep pointers
    std::unordered_map<unsigned, CEditMetaItem*> m_byControl;
    std::unordered_map<unsigned, CEditMetaItem*> m_byRevert;
    std::unordered_map<ZEVUza::TagKey, CEditMetaItem*> m_byKey;
};

namespace EditMetaText {

// The tag's full text of a value (its to-text callback, else the value's
// text of all elements); empty for null or a key the registry lacks.
std::string FieldText(ZEVUza::TagKey key, const ZEVUza::CImiVar* value);
// A new value of the tag parsed from `text` by the tag's own parser. False
// when the registry lacks the key or the parser refuses the text.
bool ParseFieldText(ZEVUza::TagKey key, const std::string& text, ZEVUza::CImiVarPtr& out);
// Why a typed text was refused, as the imports name it: the text and the
// form the tag takes ("значение "3.9" не подходит тегу: ожидается целое
// число от 0 до 65535"), or the text alone for a tag without such a form.
std::string RefusalText(ZEVUza::TagKey key, const std::string& text);

// The position of the enumeration item whose number is element 0 of the
// value, among the node's items (0 the first); -1 when the value is null,
// has no element 0 or no item has that number.
int EnumItemIndex(const ZEVUza::CTagsRegNodeEnum& node, const ZEVUza::CImiVar* value);
// A value of the tag with element 0 set to `number`: a clone of `current`
// (which stays as it is), or a new value of the tag when `current` is null
// (a tag without a fixed count gets the one element).
// Null when the registry lacks the key or the element cannot be set.
ZEVUza::CImiVarPtr EnumNumberValue(ZEVUza::TagKey key, const ZEVUza::CImiVar* current, int number);

// The five Windows "XP" tags: byte arrays of UTF-16LE text ending in a
// 0 0 pair.
bool IsXpPath(const std::string& path);
// The text of an XP value: its bytes read as UTF-16LE units (low byte
// first) up to the first 0 0 pair or the end; a lone last byte is dropped.
// Empty for null.
QString DecodeXp(const ZEVUza::CImiVar* value);
// The byte list the byte value's parser reads: "low high " per UTF-16 unit
// of `text`, then "0 0" ("AB" gives "65 0 66 0 0 0", "" gives "0 0").
std::string EncodeXp(const QString& text);

// What the "Add New Tags" page offers. The group list: "All" (selector 0)
// and, in registry order, those of "/Exif", "/Exif/Image", "/Exif/Photo",
// "/Exif/Iop", "/Exif/Gps", "/Iptc", "/Iptc/Envelope", "/Iptc/Application"
// that the registry has, each with its selector (the key of its path).
struct TagGroup {
    std::string path;
    ZEVUza::TagGroupSelector selector = 0;
};
std::vector<TagGroup> AddableGroups(const ZEVUza::CTagsRegistryServer& registry);

// The tags a group offers, in registry order: every tag below the group's
// container (0: the Exif and Iptc families, their maker-note groups
// included) that is neither ReadOnly nor System and whose type has a value
// class. The Xmp family is never written from the set, so it is never offered.
struct TagChoice {
    ZEVUza::TagKey key = 0;
    std::string title;
};
std::vector<TagChoice> AddableTags(const ZEVUza::CTagsRegistryServer& registry, ZEVUza::TagGroupSelector selector);

} // namespace EditMetaText
