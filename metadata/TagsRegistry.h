// The tag registry: a tree of families, groups and tags that names every
// metadata tag the program knows, turns tag paths into 32-bit keys and back,
// and converts tag values to text through the tags' callbacks.
#pragma once

#include "metadata/ImiRefCounted.h"
#include "platform/HResult.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

namespace ZEVUza {

class CImiVar;
class CImiImage;

// family << 24 | group << 16 | tag for a tag; family << 8 | group for a group;
// the family id for a family.
using TagKey = std::uint32_t;

enum ETagFlags : std::uint16_t {
    tfMandatory = 1,
    tfRepeatable = 2,
    tfReadOnly = 4,
    tfSystem = 8,
    // The value is a position or size of data in the file (a thumbnail, a
    // preview, strips, a part of the maker note): a write rebuilds the file
    // and recomputes it, so it is neither exchanged nor set.
    tfLayout = 16,
};

// Callbacks a tag may carry in place of its values' own text forms.
using TagValueToTextFn = bool (*)(CImiPtr<CImiVar> value, std::string& out);
using TagTextToValueFn = bool (*)(CImiPtr<CImiVar>& value, const char* text);

class CTagsRegNodeContainer;

class CTagsRegNode : public CImiRefCounted {
    IMI_DECLARE_CLASS()
public:
    CTagsRegNode(int id, const char* name, const char* description);

    int GetId() const { return m_id; }
    // The name the node was built with (kept by reference); never null.
    const char* GetName() const { return m_name != nullptr ? m_name : ""; }
    CTagsRegNodeContainer* GetParent() const { return m_parent; }
    void SetParent(CTagsRegNodeContainer* parent) { m_parent = parent; }

    const std::string& GetTitle() const { return m_title; }
    void SetTitle(std::string title) { m_title = std::move(title); }
    std::string GetDescription() const { return m_description; }
    void SetDescription(std::string description) { m_description = std::move(description); }

private:
    int m_id;
    const char* m_name;
    // The parent does not hold a reference: the container owns its children,
    // so the tree has no cycles and is freed with its root.
    CTagsRegNodeContainer* m_parent = nullptr;
    std::string m_title;
    std::string m_description;
};

// Record only: no operation creates an alias, but lookups look through one.
class CTagsRegNodeAlias : public CTagsRegNode {
    IMI_DECLARE_CLASS()
public:
    CTagsRegNodeAlias(int id, const char* name, CTagsRegNode* target);
    CTagsRegNode* GetTarget() const { return m_target; }

private:
    CImiPtr<CTagsRegNode> m_target;
};

class CTagsRegNodeContainer : public CTagsRegNode {
    IMI_DECLARE_CLASS()
public:
    using CTagsRegNode::CTagsRegNode;
    ~CTagsRegNodeContainer() override;

    // Appends the child; a name or id already present now finds the new child.
    void AddChild(CTagsRegNode* child);
    // "." gives the container, ".." its parent, any other name the child of that name.
    CTagsRegNode* FindChildByName(const char* name) const;
    CTagsRegNode* FindChildById(int id) const;

    std::size_t GetChildCount() const { return m_children.size(); }
    CTagsRegNode* GetChild(std::size_t index) const { return m_children[index]; }

private:
    std::vector<CImiPtr<CTagsRegNode>> m_children;
    std::unordered_map<std::string, std::size_t> m_byName;
    std::unordered_map<int, std::size_t> m_byId;
};

class CTagsRegNodeTag : public CTagsRegNode {
    IMI_DECLARE_CLASS()
public:
    CTagsRegNodeTag(int id, const char* name, int type, int flags, int minCount, int maxCount, const char* description);

    std::uint16_t GetType() const { return static_cast<std::uint16_t>(m_type); }
    std::uint16_t GetFlags() const { return static_cast<std::uint16_t>(m_flags); }
    // The one rule for what leaves and what enters a file. The property pane
    // shows every tag but the System ones; the exchange files carry every tag
    // but the System and Layout ones (a Layout value read back from a backup
    // would point into the file as it was before); a value is written only to
    // a tag that is neither ReadOnly, System nor Layout.
    bool IsExportable() const { return (m_flags & tfSystem) == 0; }
    bool IsExchanged() const { return (m_flags & (tfSystem | tfLayout)) == 0; }
    bool IsLayout() const { return (m_flags & tfLayout) != 0; }
    bool IsWritable() const { return (m_flags & (tfReadOnly | tfSystem | tfLayout)) == 0; }
    int GetMinCount() const { return m_minCount; }
    int GetMaxCount() const { return m_maxCount; }

    // `fromTextForm`: the string-table id of what a text the from-text
    // callback reads looks like (TagValueForm), 0 for none.
    void SetCallbacks(TagValueToTextFn toText, TagTextToValueFn fromText, TagValueToTextFn toDisplay,
                      unsigned fromTextForm = 0);
    TagValueToTextFn GetToTextCallback() const { return m_toText; }
    TagTextToValueFn GetFromTextCallback() const { return m_fromText; }
    TagValueToTextFn GetToDisplayCallback() const { return m_toDisplay; }
    unsigned GetFromTextForm() const { return m_fromTextForm; }

    // Replaces `value` by a new value of this tag parsed from `text`. The
    // one reader of every road (edits, imports, the edit sheet): a text is
    // read whole or refused, and a numeric value with more values than the
    // tag holds (TagValueCountLimit) is refused.
    virtual bool TextToValue(CImiPtr<CImiVar>& value, const char* text) const;
    // The same reader for a value the caller holds (the window's value
    // editors, on a copy of the tag's current value): with the tag's
    // from-text callback `value` becomes a new value as TextToValue makes
    // it; otherwise the text is read into `value` in place, so that the
    // elements after the last number typed keep theirs, by the same rule (the
    // whole text or nothing, at most TagValueCountLimit numbers, an empty or
    // blank text no number). A null `value` starts as a new value of the tag.
    // False, `value` as it was, when the text is refused.
    bool ReadIntoValue(CImiPtr<CImiVar>& value, const char* text) const;
    // The full text the exchange files carry.
    virtual bool ValueToText(CImiPtr<CImiVar> value, std::string& out) const;
    // The text the user sees.
    virtual bool ValueToDisplayText(CImiPtr<CImiVar> value, std::string& out) const;

private:
    std::uint32_t m_type;
    std::uint32_t m_flags;
    int m_minCount;
    int m_maxCount;
    TagValueToTextFn m_toText = nullptr;
    TagTextToValueFn m_fromText = nullptr;
    TagValueToTextFn m_toDisplay = nullptr;
    unsigned m_fromTextForm = 0;
};

class CTagsRegNodeEnum : public CTagsRegNodeTag {
    IMI_DECLARE_CLASS()
public:
    using CTagsRegNodeTag::CTagsRegNodeTag;

    struct Item {
        std::int32_t value;
        std::string text;
    };
    // Position of an item: 0 is none, n is the n-th item (1-based).
    using POSITION = std::size_t;

    void AddItem(std::int32_t value, const char* text);
    // The text of the item with this value (the later one where a value
    // occurs twice); null when none has it.
    const std::string* FindItemText(std::int32_t value) const;

    POSITION GetHeadItemPosition() const { return m_items.empty() ? 0 : 1; }
    void GetNextItem(POSITION& pos) const;
    const std::string& GetItemText(POSITION pos) const;
    std::int32_t GetItemValue(POSITION pos) const;
    const std::vector<Item>& GetItems() const { return m_items; }

    bool ValueToDisplayText(CImiPtr<CImiVar> value, std::string& out) const override;

private:
    std::vector<Item> m_items;
    std::unordered_map<std::int32_t, std::size_t> m_byValue;
};

class CTagsRegistryServer {
public:
    CTagsRegistryServer();
    ~CTagsRegistryServer();
    CTagsRegistryServer(const CTagsRegistryServer&) = delete;
    CTagsRegistryServer& operator=(const CTagsRegistryServer&) = delete;

    // The server that exists now, or null.
    static CTagsRegistryServer* GetServer();

    // Build operations.
    CTagsRegNodeContainer* AddContainer(int id, const char* name, const char* description);
    CTagsRegNodeTag* AddTag(int id, const char* name, int type, int flags, int minCount, int maxCount,
                            const char* description);
    CTagsRegNodeEnum* AddEnumTag(int id, const char* name, int type, int flags, int minCount, int maxCount,
                                 const char* description);
    void SetCurrentContainer(CTagsRegNode* node);
    void PushContainer(CTagsRegNode* node);
    CImiPtr<CTagsRegNode> PopContainer();
    CTagsRegNode* GetCurrentContainer() const;
    std::size_t GetContainerDepth() const { return m_stack.size(); }

    CTagsRegNodeContainer* GetRoot() const { return m_root; }

    // Lookups; null when nothing is found.
    CTagsRegNode* FindNodeByIdList(int count, const int* ids) const;
    CTagsRegNode* FindNodeByIds(std::initializer_list<int> ids) const;
    CTagsRegNode* FindNodeByKey(TagKey key) const;
    CTagsRegNode* FindNodeByPath(const std::string& path, std::vector<int>* ids = nullptr) const;
    CTagsRegNode* FindNodeByColumnName(const std::string& name, std::vector<int>* ids = nullptr) const;
    // The tag node of a tag key (three levels), or null.
    CTagsRegNodeTag* FindTagNode(TagKey key) const;

    // Keys and paths.
    TagKey GetTagKey(const std::string& pathOrColumn) const;
    static TagKey GetNodeKey(const CTagsRegNode* node);
    static std::string GetNodePath(const CTagsRegNode* node);
    static std::string GetNodeColumnName(const CTagsRegNode* node);
    std::uint16_t GetTagType(TagKey key) const;
    std::uint16_t GetTagFlags(TagKey key) const;

    // Texts and values.
    std::string GetTagName(TagKey key) const;
    std::string GetTagTitle(TagKey key) const;
    std::string GetTagDescription(TagKey key) const;
    std::string FormatTagValue(TagKey key, CImiPtr<CImiVar> value) const;
    bool IsKnownTag(TagKey key) const;

    // Opens an image file (its bytes read, its format recognised; no
    // metadata read yet). Null on any failure; `result`, when given, gets
    // the reason (S_OK on success).
    CImiPtr<CImiImage> OpenImage(const std::string& path, HRESULT* result = nullptr) const;

    // The exiv2 name of an Exif group id and back. Our group ids are kept in
    // files and settings; exiv2 numbers its groups differently, but the
    // names are the same.
    void RegisterExifGroupName(int groupId, const char* exivGroupName);
    const char* GetExifGroupName(int groupId) const;
    int GetExifGroupId(const std::string& exivGroupName) const;

    // The tag-dictionary file: titles (and descriptions, where the file has
    // them) of the registry's tags. Loading leaves the registry as it is when
    // the file cannot be read; both answer whether the file was read or written.
    // A failed save gives its system error in `result` when asked for.
    bool LoadTagsFile(const std::string& path);
    bool SaveTagsFile(const std::string& path, HRESULT* result = nullptr) const;

    // The standard registry: this server once the family builders have filled it.
    static CTagsRegistryServer* GetStandardRegistry();
    void MarkStandard();

private:
    CTagsRegNode* FindNodeBySeparatedPath(const std::string& path, char separator, std::vector<int>* ids) const;

    CImiPtr<CTagsRegNodeContainer> m_root;
    std::vector<CImiPtr<CTagsRegNode>> m_stack;
    std::unordered_map<int, const char*> m_exifGroupNames;
    std::unordered_map<std::string, int> m_exifGroupIds;
};

// How an Xmp property name becomes its index in its schema's property map.
// The dictionary installs its maps when it registers the Xmp family; without
// them no name has an index.
using XmpPropertyIndexFn = bool (*)(int schema, const std::string& name, std::uint16_t& index);
void SetXmpPropertyIndexLookup(XmpPropertyIndexFn lookup);
bool LookUpXmpPropertyIndex(int schema, const std::string& name, std::uint16_t& index);

// A new value for the tag of `key`, shaped as the tag's type and minimum
// count ask; null for keys without a tag node and types without a value class.
CImiPtr<CImiVar> CreateVarForTag(TagKey key);

// Depth-first walk below a start node, yielding the nodes whose class is (or
// derives from) the filter's.
class CTagsRegNodeIterator {
public:
    CTagsRegNodeIterator(CTagsRegNode* start, const CImiClassInfo* filter);
    virtual ~CTagsRegNodeIterator() = default;

    // The node at the position; raises E_FAIL when there is none.
    CTagsRegNode* GetNode() const;
    // The node at the position, or null at the end.
    CTagsRegNode* Current() const { return NodeAtPosition(); }
    CTagsRegNode* Next();

protected:
    virtual void MoveNext();

private:
    void Step();
    CTagsRegNode* NodeAtPosition() const;

    CImiPtr<CTagsRegNode> m_start;
    CImiPtr<CTagsRegNodeContainer> m_container;
    std::size_t m_position = 0; // 1-based index into the container's children; 0 none
    std::vector<std::size_t> m_saved;
    const CImiClassInfo* m_filter;
    bool m_started = false;
};

// The key of a tag path or Excel column name through the server that exists
// now; 0 when there is no server or the text names no node.
TagKey KeyOfPath(const std::string& pathOrColumn);

// Whether a value may be set for the tag: the one rule of the tag edits,
// the imports and the window's edit sheet and value editors. 0 when it may
// (a tag of the Exif or Iptc family that is neither System, Layout nor
// ReadOnly, nor XMLPacket, which carries a TIFF's Xmp block); else the
// string-table id of why not, a text without fields that follows the tag's
// path ("/Exif/Image/TileOffsets: ...").
unsigned TagNotSettableReason(const CTagsRegNodeTag& tag);
// The same for the tag of `key`, found through the server that exists now;
// a key it holds no tag for is judged by its family alone.
unsigned TagNotSettableReason(TagKey key);
// The refusal of a value for the tag of `key` as the command line gives it,
// naming the tag by `path` ("/Exif/MakerNote/Offset: тег хранит ...; задать
// его нельзя"); empty when a value may be set.
std::string TagNotSettableText(TagKey key, const std::string& path);

// How many values a text may give the tag: its own largest count (for an
// Iptc dataset, its largest size in bytes over the element's), else the
// count exiv2 gives the tag of a standard Exif directory (not of a maker
// note); 0 when any number of values may. Held against the numeric values
// (bytes, integers, rationals, undefined bytes).
int TagValueCountLimit(const CTagsRegNodeTag& tag);
// The bytes of one element of an Iptc dataset of the tag's type: the
// dictionary gives a dataset's sizes in bytes.
int IptcElementBytes(const CTagsRegNodeTag& tag);

// What a text of the tag must look like, the form a refusal names after the
// value ("ожидается целое число от 0 до 65535", "ожидается дробь n/d ..."):
// the form of its from-text callback, else that of its numeric value class
// with the tag's count, or of a GPS coordinate. Empty for a tag whose values
// are texts or dates, which have forms of their own. `decimals`: the form
// of a reader that takes decimal numbers besides n/d for a rational value
// (ReadDecimalOrRationalToken).
std::string TagValueForm(const CTagsRegNodeTag& tag, bool decimals = false);

} // namespace ZEVUza
