/*
 * Keeps a tree of tag descriptions (containers, tags, enumerated tags and aliases under a root
 * container with id -1) and answers lookups on it by numeric key, id list, slash path or
 * underscore column name. A registry server is filled through a stack of current containers:
 * AddContainer, AddTag and AddEnumTag attach a new node to the container on top of the stack, and
 * the caller pushes, pops or replaces that top to move into or out of a container. A key packs up
 * to three ids (family, group and tag), and GetNodeKey, FindNodeByKey and the path walks convert
 * between keys and nodes. Tags convert values to and from text through optional callbacks, with
 * count limits taken from the registry or from exiv2's tables, and texts for tags missing from the
 * tree fall back to exiv2. The last server constructed is reachable through GetServer, and an
 * iterator walks a container's descendants depth first.
 */
#include "metadata/TagsRegistry.h"

#include "metadata/ImiMetadata.h"
#include "metadata/ImiVar.h"
#include "metadata/ImiVarDate.h"
#include "metadata/ImiVarNumeric.h"
#include "platform/HResult.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace ZEVUza {

// Enum tags derive from plain tags, so IsKindOf checks against the tag class also accept them,
// while the IsExactClass checks below match one class only.
IMI_IMPLEMENT_CLASS(CTagsRegNode, CImiRefCounted)
IMI_IMPLEMENT_CLASS(CTagsRegNodeAlias, CTagsRegNode)
IMI_IMPLEMENT_CLASS(CTagsRegNodeContainer, CTagsRegNode)
IMI_IMPLEMENT_CLASS(CTagsRegNodeTag, CTagsRegNode)
IMI_IMPLEMENT_CLASS(CTagsRegNodeEnum, CTagsRegNodeTag)

namespace {

// Set by each server's constructor, so it names the most recently constructed server; a destructor
// clears it only while it still points at that server.
CTagsRegistryServer* g_server = nullptr;
// Set only by MarkStandard and cleared by the destructor of the server it names.
CTagsRegistryServer* g_standardRegistry = nullptr;

// An exact class match: an alias whose target is a container does not count, so callers resolve
// aliases first.
bool IsContainer(const CTagsRegNode* node)
{
    return IsExactClass<CTagsRegNodeContainer>(node);
}

bool IsAlias(const CTagsRegNode* node)
{
    return IsExactClass<CTagsRegNodeAlias>(node);
}

// Follows one step only: an alias whose target is itself an alias comes back as that alias, which
// the walks below then treat as a non-container.
CTagsRegNode* ResolveAlias(CTagsRegNode* node)
{
    return IsAlias(node) ? static_cast<CTagsRegNodeAlias*>(node)->GetTarget() : node;
}

// A parent that is neither null nor the root (id -1, no parent of its own).
CTagsRegNodeContainer* RealParent(const CTagsRegNode* node)
{
    // The root is recognised by having no parent, so RealParent of a node directly under the root
    // is null and keys and paths stop there.
    CTagsRegNodeContainer* parent = node->GetParent();
    if (parent == nullptr || parent->GetParent() == nullptr) {
        return nullptr;
    }
    return parent;
}

// Reads a numeric path component: "0x..." as hexadecimal, anything else as C
// reads an integer with automatic base (a leading 0 makes it octal).
int ParseIdComponent(const std::string& component)
{
    // Example: "0x010F" is read in base 16 as 271 and "017" in base 0 as 15; the cast through
    // uint32 keeps the low 32 bits, so "0xFFFFFFFF" gives -1.
    const int base = (component.size() > 2 && component[1] == 'x') ? 16 : 0;
    const long long value = std::strtoll(component.c_str(), nullptr, base);
    return static_cast<int>(static_cast<std::uint32_t>(value));
}

std::string UnknownTagText(TagKey key)
{
    char buffer[40];
    // Prints the whole key as eight hex digits, e.g. "Unknown tag [02010110]".
    std::snprintf(buffer, sizeof buffer, "Unknown tag [%08x]", key);
    return buffer;
}

struct KeyParts {
    std::uint32_t family;
    int group;
    std::uint32_t tag;
};

// Three forms chosen by which bits are set: with any of the top 16 bits, family is bits 24-31,
// group bits 16-23 and tag the low 16 (0x02010110 gives 2, 1, 0x0110); else with bits 8-15 set,
// those bits are the family and the low byte the group, with tag 0xFFFF; else the low byte is the
// family, with group -1 and tag 0xFFFF.
KeyParts SplitKey(TagKey key)
{
    if ((key & 0xFFFF0000u) != 0) {
        return {key >> 24, static_cast<int>((key >> 16) & 0xFF), key & 0xFFFF};
    }
    if ((key & 0xFF00u) != 0) {
        return {(key >> 8) & 0xFF, static_cast<int>(key & 0xFF), 0xFFFF};
    }
    return {key & 0xFF, -1, 0xFFFF};
}

// exiv2's entry for a tag of one of its groups: the tag's own entry, or the
// closing entry of the group's table when the group lacks the tag; null when
// exiv2 does not know the group.
const Exiv2::TagInfo* ExivTagInfo(const char* groupName, std::uint32_t tag)
{
    // Null when the group id was never registered with the server.
    if (groupName == nullptr) {
        return nullptr;
    }
    const Exiv2::TagInfo* list = nullptr;
    try {
        // exiv2 may throw for a group name it does not know; that is handled like a null table.
        list = Exiv2::ExifTags::tagList(groupName);
    } catch (const std::exception&) {
        return nullptr;
    }
    if (list == nullptr) {
        return nullptr;
    }
    const Exiv2::TagInfo* entry = list;
    // Relies on the table ending in an entry with tag 0xFFFF; a request for tag 0xFFFF itself
    // stops at that closing entry.
    while (entry->tag_ != 0xFFFF && entry->tag_ != tag) {
        ++entry;
    }
    return entry;
}

enum class TagText { Name, Title, Description };

// A value of one of the numeric array classes, whose count a text decides.
bool IsNumericArray(const CImiVar* value)
{
    return IsExactClass<CImiVarByte>(value) || IsExactClass<CImiVarShort>(value) || IsExactClass<CImiVarLong>(value)
           || IsExactClass<CImiVarSLong>(value) || IsExactClass<CImiVarUndefined>(value)
           || IsExactClass<CImiVarRational>(value) || IsExactClass<CImiVarSRational>(value);
}

} // namespace

// ---------------------------------------------------------------- nodes

CTagsRegNode::CTagsRegNode(int id, const char* name, const char* description)
    : m_id(id), m_name(name), m_description(description != nullptr ? description : "")
{
}

// An alias has no description of its own; it only records the target, which the lookups resolve.
CTagsRegNodeAlias::CTagsRegNodeAlias(int id, const char* name, CTagsRegNode* target)
    : CTagsRegNode(id, name, nullptr), m_target(target)
{
}

// Children are reference counted and may outlive this container, so each one still pointing here
// loses its parent link; a child whose parent has since been set to another container is left
// alone.
CTagsRegNodeContainer::~CTagsRegNodeContainer()
{
    for (auto& child : m_children) {
        if (child->GetParent() == this) {
            child->SetParent(nullptr);
        }
    }
}

// Both indexes map to the child's position in m_children. A second child with the same name or id
// takes over that index entry, while the earlier child stays in m_children and is still visited by
// iteration. The child's parent becomes this container even if it had another.
void CTagsRegNodeContainer::AddChild(CTagsRegNode* child)
{
    const std::size_t position = m_children.size();
    m_children.emplace_back(child);
    child->SetParent(this);
    m_byName[child->GetName()] = position;
    m_byId[child->GetId()] = position;
}

// The names "." and ".." mean this container and its parent, as in a file path; ".." of the root
// yields null, and a path walk then fails.
CTagsRegNode* CTagsRegNodeContainer::FindChildByName(const char* name) const
{
    if (std::strcmp(name, ".") == 0) {
        return const_cast<CTagsRegNodeContainer*>(this);
    }
    if (std::strcmp(name, "..") == 0) {
        return GetParent();
    }
    const auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : m_children[it->second].Get();
}

CTagsRegNode* CTagsRegNodeContainer::FindChildById(int id) const
{
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : m_children[it->second].Get();
}

// A maxCount above zero becomes the count limit in TagValueCountLimit; zero leaves the limit to
// exiv2's tables.
CTagsRegNodeTag::CTagsRegNodeTag(int id, const char* name, int type, int flags, int minCount, int maxCount,
                                 const char* description)
    : CTagsRegNode(id, name, description), m_type(static_cast<std::uint32_t>(type)),
      m_flags(static_cast<std::uint32_t>(flags)), m_minCount(minCount), m_maxCount(maxCount)
{
}

// fromTextForm is a string resource id describing the text the fromText callback accepts, read by
// TagValueForm; zero means no description.
void CTagsRegNodeTag::SetCallbacks(TagValueToTextFn toText, TagTextToValueFn fromText, TagValueToTextFn toDisplay,
                                   unsigned fromTextForm)
{
    m_toText = toText;
    m_fromText = fromText;
    m_toDisplay = toDisplay;
    m_fromTextForm = fromTextForm;
}

// Clearing the value makes ReadIntoValue build a fresh value for the tag instead of parsing into
// whatever the caller passed.
bool CTagsRegNodeTag::TextToValue(CImiPtr<CImiVar>& value, const char* text) const
{
    value = nullptr;
    return ReadIntoValue(value, text);
}

bool CTagsRegNodeTag::ReadIntoValue(CImiPtr<CImiVar>& value, const char* text) const
{
    // "300/1 72/1" for a one-value tag is refused, never written. The limit
    // (an exiv2 lookup) matters to number lists alone.
    const auto limitOf = [this](const CImiVar* v) { return IsNumericArray(v) ? TagValueCountLimit(*this) : 0; };
    // With a callback, the parse always starts from a fresh value for the tag's key, and the
    // caller's value is replaced only on success.
    if (m_fromText != nullptr) {
        CImiVarPtr parsed = CreateVarForTag(CTagsRegistryServer::GetNodeKey(this));
        // A callback that reports success but leaves the value null still fails.
        if (!m_fromText(parsed, text) || !parsed) {
            return false;
        }
        const int limit = limitOf(parsed.Get());
        // Example: with a limit of 1, a parsed list of two rationals is refused; a limit of 0
        // means no limit.
        if (limit > 0 && parsed->GetCount() > limit) {
            return false;
        }
        value = parsed;
        return true;
    }
    // Only the callback path accepts a null text.
    if (text == nullptr) {
        return false;
    }
    // A new value may hold the tag's minimum count already: the limit is on
    // the values the text gives, and a text that gives none is refused.
    CImiVarPtr read = value ? value : CreateVarForTag(CTagsRegistryServer::GetNodeKey(this));
    // FromString receives the count limit itself, 0 leaving the count open; on failure value is
    // not reassigned.
    if (!read || !read->FromString(text, limitOf(read.Get()))) {
        return false;
    }
    value = read;
    return true;
}

// Without a to-text callback, the value's own ToString with form 0 is used; a null value fails.
bool CTagsRegNodeTag::ValueToText(CImiPtr<CImiVar> value, std::string& out) const
{
    if (!value) {
        return false;
    }
    if (m_toText != nullptr) {
        return m_toText(value, out);
    }
    return value->ToString(out, 0);
}

// The display form falls back to the value's short string, unlike ValueToText, which uses its full
// text.
bool CTagsRegNodeTag::ValueToDisplayText(CImiPtr<CImiVar> value, std::string& out) const
{
    if (!value) {
        return false;
    }
    if (m_toDisplay != nullptr) {
        return m_toDisplay(value, out);
    }
    return value->ToShortString(out);
}

// Items keep their insertion order for iteration; a repeated value points the lookup at the newer
// item while both stay in the list, and a null text is stored as empty.
void CTagsRegNodeEnum::AddItem(std::int32_t value, const char* text)
{
    m_byValue[value] = m_items.size();
    m_items.push_back({value, text != nullptr ? text : ""});
}

const std::string* CTagsRegNodeEnum::FindItemText(std::int32_t value) const
{
    const auto it = m_byValue.find(value);
    return it == m_byValue.end() ? nullptr : &m_items[it->second].text;
}

// Positions are 1-based indexes into the items, with 0 meaning none: the step after the last item
// gives 0, and stepping from 0 throws.
void CTagsRegNodeEnum::GetNextItem(POSITION& pos) const
{
    if (pos == 0) {
        AtlThrow(E_FAIL);
    }
    pos = pos < m_items.size() ? pos + 1 : 0;
}

const std::string& CTagsRegNodeEnum::GetItemText(POSITION pos) const
{
    // Rejects 0 and positions past the end; position p reads item p - 1.
    if (pos == 0 || pos > m_items.size()) {
        AtlThrow(E_FAIL);
    }
    return m_items[pos - 1].text;
}

std::int32_t CTagsRegNodeEnum::GetItemValue(POSITION pos) const
{
    if (pos == 0 || pos > m_items.size()) {
        AtlThrow(E_FAIL);
    }
    return m_items[pos - 1].value;
}

// Reads the first element as an int and shows the matching item's text; a null value, or one whose
// first element cannot be read as an int, uses the tag's usual display form.
bool CTagsRegNodeEnum::ValueToDisplayText(CImiPtr<CImiVar> value, std::string& out) const
{
    int number = 0;
    if (!value || !value->GetAt(&number, 0)) {
        return CTagsRegNodeTag::ValueToDisplayText(value, out);
    }
    if (const std::string* text = FindItemText(number)) {
        out = *text;
        return true;
    }
    // A value that is none of the items still shows as itself.
    return CTagsRegNodeTag::ValueToDisplayText(value, out);
}

// ---------------------------------------------------------------- server

CTagsRegistryServer::CTagsRegistryServer()
{
    // Constructing a server makes it the global one at once, replacing any earlier server.
    g_server = this;
    // The root's id -1 and its lack of a parent are what RealParent uses to keep it out of keys
    // and paths.
    m_root = new CTagsRegNodeContainer(-1, "dbroot", nullptr);
    // Starts with the root as current container, so the first adds create top-level nodes.
    m_stack.emplace_back(m_root.Get());
}

CTagsRegistryServer::~CTagsRegistryServer()
{
    if (g_server == this) {
        g_server = nullptr;
    }
    if (g_standardRegistry == this) {
        g_standardRegistry = nullptr;
    }
    m_stack.clear();
    m_root.Release();
}

CTagsRegistryServer* CTagsRegistryServer::GetServer()
{
    return g_server;
}

// Returns 0 when no server exists, the same as for an unmatched text.
TagKey KeyOfPath(const std::string& pathOrColumn)
{
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    return server != nullptr ? server->GetTagKey(pathOrColumn) : 0;
}

namespace {

// XMLPacket, the tag of the first directory that holds a TIFF's Xmp packet.
constexpr TagKey kXmlPacketTag = 0x02BC;

// A write stores Exif and Iptc values only: a File or Xmp value set would be
// dropped and the file reported done.
bool IsWrittenFamily(TagKey key)
{
    const TagGroupSelector family = FamilyOfKey(key);
    return family == kFamilyExif || family == kFamilyIptc;
}

} // namespace

// Returns 0 when a value may be set, or else the string resource id of the first reason it may
// not, checked in this order: family, system flag, layout flag, the XMLPacket tag, read-only flag.
// A read-only system tag therefore reports the system reason.
unsigned TagNotSettableReason(const CTagsRegNodeTag& tag)
{
    if (!IsWrittenFamily(CTagsRegistryServer::GetNodeKey(&tag))) {
        return ResId::IDS_IMPORT_SKIP_READ_ONLY_FAMILY;
    }
    // The writer leaves these tags out of what it is given and puts its own
    // values there (ImiImageWrite.cpp): a value set would be lost.
    const std::uint16_t flags = tag.GetFlags();
    if ((flags & tfSystem) != 0) {
        return ResId::IDS_TAG_NOT_SETTABLE_SYSTEM;
    }
    if ((flags & tfLayout) != 0) {
        return ResId::IDS_TAG_NOT_SETTABLE_LAYOUT;
    }
    // A TIFF-based file carries its Xmp block in XMLPacket of the first
    // directory: the write puts the file's packet, or the Xmp block it
    // writes, there (ImiImageWrite.cpp), never a value set for the tag.
    const TagKey key = CTagsRegistryServer::GetNodeKey(&tag);
    // key >> 16 is the family and group pair, compared with the selector of the first Exif image
    // directory; the low 16 bits are the tag number.
    if (static_cast<TagGroupSelector>(key >> 16) == kGroupExifImage && (key & 0xFFFF) == kXmlPacketTag) {
        return ResId::IDS_TAG_NOT_SETTABLE_BLOCK;
    }
    if ((flags & tfReadOnly) != 0) {
        return ResId::IDS_IMPORT_SKIP_READ_ONLY;
    }
    return 0;
}

// A key with no registered tag node is judged by its family alone, so an unregistered Exif or Iptc
// tag counts as settable.
unsigned TagNotSettableReason(TagKey key)
{
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    if (const CTagsRegNodeTag* tag = server != nullptr ? server->FindTagNode(key) : nullptr) {
        return TagNotSettableReason(*tag);
    }
    return IsWrittenFamily(key) ? 0 : ResId::IDS_IMPORT_SKIP_READ_ONLY_FAMILY;
}

// Empty text means settable. A read-only family gets a message with the path alone; every other
// reason is loaded and passed along with the path.
std::string TagNotSettableText(TagKey key, const std::string& path)
{
    const unsigned why = TagNotSettableReason(key);
    if (why == 0) {
        return std::string();
    }
    if (why == ResId::IDS_IMPORT_SKIP_READ_ONLY_FAMILY) {
        return FormatResString(ResId::IDS_BATCH_TAG_READ_ONLY, {path});
    }
    return FormatResString(ResId::IDS_BATCH_TAG_NOT_SETTABLE, {path, LoadResString(why)});
}

// Bytes per element of an Iptc dataset by tag type: 2 for itUShort, 4 for itULong, 1 for any other
// type.
int IptcElementBytes(const CTagsRegNodeTag& tag)
{
    return tag.GetType() == itUShort ? 2 : tag.GetType() == itULong ? 4 : 1;
}

// Returns the largest number of values a text may give, or 0 for no limit; a registered maxCount
// above zero takes precedence over exiv2.
int TagValueCountLimit(const CTagsRegNodeTag& tag)
{
    const TagKey key = CTagsRegistryServer::GetNodeKey(&tag);
    if (tag.GetMaxCount() > 0) {
        if (FamilyOfKey(key) != kFamilyIptc) {
            return tag.GetMaxCount();
        }
        // A dataset's largest size is given in bytes.
        return std::max(1, tag.GetMaxCount() / IptcElementBytes(tag));
    }
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    // Otherwise only Exif tags of registered groups get exiv2's count, and only when the table
    // lists the tag with a count above 0.
    if (server == nullptr || FamilyOfKey(key) != kFamilyExif) {
        return 0;
    }
    // The counts of the standard directories only: a maker note's tags vary
    // from camera to camera beyond what exiv2's tables say.
    const KeyParts parts = SplitKey(key);
    const char* group = server->GetExifGroupName(parts.group);
    if (group == nullptr || Exiv2::ExifTags::isMakerGroup(group)) {
        return 0;
    }
    const Exiv2::TagInfo* info = ExivTagInfo(group, parts.tag);
    return info != nullptr && info->tag_ != 0xFFFF && info->count_ > 0 ? static_cast<int>(info->count_) : 0;
}

// Describes, through string resources, the text a tag accepts. A tag with a from-text callback
// uses that callback's form id. Otherwise a sample value's class picks the range and three
// messages, and the count limit picks one of them: limit 1 the single-value message, above 1 the
// up-to message, 0 the any-count message. Example: a Short tag with limit 3 formats
// IDS_VALUE_FORM_INTEGERS with "0", "65535" and "3". decimals selects the decimal variants for
// rationals only.
std::string TagValueForm(const CTagsRegNodeTag& tag, bool decimals)
{
    if (tag.GetFromTextCallback() != nullptr) {
        return tag.GetFromTextForm() != 0 ? LoadResString(tag.GetFromTextForm()) : std::string();
    }
    const CImiVarPtr sample = CreateVarForTag(CTagsRegistryServer::GetNodeKey(&tag));
    const CImiVar* v = sample.Get();
    std::string low;
    std::string high;
    unsigned one = 0;
    unsigned upTo = 0;
    unsigned any = 0;
    if (IsExactClass<CImiVarByte>(v) || IsExactClass<CImiVarShort>(v) || IsExactClass<CImiVarLong>(v)
        || IsExactClass<CImiVarSLong>(v)) {
        const bool isSigned = IsExactClass<CImiVarSLong>(v);
        low = isSigned ? "-2147483648" : "0";
        high = IsExactClass<CImiVarByte>(v)    ? "255"
               : IsExactClass<CImiVarShort>(v) ? "65535"
               : isSigned                      ? "2147483647"
                                               : "4294967295";
        one = ResId::IDS_VALUE_FORM_INTEGER;
        upTo = ResId::IDS_VALUE_FORM_INTEGERS;
        any = ResId::IDS_VALUE_FORM_ANY_INTEGERS;
    } else if (IsExactClass<CImiVarRational>(v) || IsExactClass<CImiVarSRational>(v)) {
        const bool isSigned = IsExactClass<CImiVarSRational>(v);
        low = isSigned ? "-2147483648" : "0";
        high = isSigned ? "2147483647" : "4294967295";
        one = decimals ? ResId::IDS_VALUE_FORM_DECIMAL_RATIONAL : ResId::IDS_VALUE_FORM_RATIONAL;
        upTo = decimals ? ResId::IDS_VALUE_FORM_DECIMAL_RATIONALS : ResId::IDS_VALUE_FORM_RATIONALS;
        any = decimals ? ResId::IDS_VALUE_FORM_ANY_DECIMAL_RATIONALS : ResId::IDS_VALUE_FORM_ANY_RATIONALS;
    } else if (IsExactClass<CImiVarUndefined>(v)) {
        // The range of an undefined byte is given in hex digits.
        low = "00";
        high = "FF";
        one = ResId::IDS_VALUE_FORM_BYTE;
        upTo = ResId::IDS_VALUE_FORM_BYTES;
        any = ResId::IDS_VALUE_FORM_ANY_BYTES;
    } else if (IsExactClass<CImiVarExifGpsCoord>(v)) {
        return LoadResString(ResId::IDS_VALUE_FORM_GPS_COORD);
    } else {
        // Any other value class gets no form text.
        return std::string();
    }
    const int limit = TagValueCountLimit(tag);
    const std::string count = std::to_string(limit);
    return FormatResString(limit == 1 ? one : limit > 1 ? upTo : any, {low, high, count});
}

CTagsRegistryServer* CTagsRegistryServer::GetStandardRegistry()
{
    return g_standardRegistry;
}

// There is one standard registry at a time; a later call replaces the earlier one.
void CTagsRegistryServer::MarkStandard()
{
    g_standardRegistry = this;
}

// The top of the container stack. The top need not be a container: PushContainer and
// SetCurrentContainer accept any node, and only adding checks it.
CTagsRegNode* CTagsRegistryServer::GetCurrentContainer() const
{
    if (m_stack.empty()) {
        AtlThrow(E_FAIL);
    }
    return m_stack.back();
}

namespace {
// The current container, which must be a container for nodes to be added to it.
CTagsRegNodeContainer* CurrentForAdding(const CTagsRegistryServer& server)
{
    CTagsRegNode* current = server.GetCurrentContainer();
    if (!IsContainer(current)) {
        AtlThrow(E_FAIL);
    }
    return static_cast<CTagsRegNodeContainer*>(current);
}

// Hands the new node to the container, which holds it and becomes its parent, and returns the
// plain pointer for the caller to configure or push.
template <class T>
T* AddTo(CTagsRegNodeContainer* container, T* node)
{
    container->AddChild(node);
    return node;
}
} // namespace

// Adds under the current container without making the new container current; the caller pushes it
// to fill it and pops afterwards.
CTagsRegNodeContainer* CTagsRegistryServer::AddContainer(int id, const char* name, const char* description)
{
    CTagsRegNodeContainer* current = CurrentForAdding(*this);
    return AddTo(current, new CTagsRegNodeContainer(id, name, description));
}

CTagsRegNodeTag* CTagsRegistryServer::AddTag(int id, const char* name, int type, int flags, int minCount, int maxCount,
                                             const char* description)
{
    CTagsRegNodeContainer* current = CurrentForAdding(*this);
    return AddTo(current, new CTagsRegNodeTag(id, name, type, flags, minCount, maxCount, description));
}

// Same as AddTag, but the node can then receive items through AddItem.
CTagsRegNodeEnum* CTagsRegistryServer::AddEnumTag(int id, const char* name, int type, int flags, int minCount,
                                                  int maxCount, const char* description)
{
    CTagsRegNodeContainer* current = CurrentForAdding(*this);
    return AddTo(current, new CTagsRegNodeEnum(id, name, type, flags, minCount, maxCount, description));
}

// Replaces the top of the stack, or pushes when the stack is empty, so the depth does not change.
void CTagsRegistryServer::SetCurrentContainer(CTagsRegNode* node)
{
    if (!m_stack.empty()) {
        m_stack.pop_back();
    }
    m_stack.emplace_back(node);
}

void CTagsRegistryServer::PushContainer(CTagsRegNode* node)
{
    m_stack.emplace_back(node);
}

// Returns the removed entry so the caller can keep it. Popping the root as well leaves the stack
// empty, after which adds and relative path walks throw.
CImiPtr<CTagsRegNode> CTagsRegistryServer::PopContainer()
{
    if (m_stack.empty()) {
        AtlThrow(E_FAIL);
    }
    CImiPtr<CTagsRegNode> last = m_stack.back();
    m_stack.pop_back();
    return last;
}

// Walks from the root, taking ids[i] as a child id at depth i; an alias met on the way is resolved
// before its children are searched, but the node reached after the last id is returned as is,
// alias or not. A tag met before the ids run out is returned with the remaining ids ignored; an
// unknown id gives null, and count 0 gives the root.
CTagsRegNode* CTagsRegistryServer::FindNodeByIdList(int count, const int* ids) const
{
    CTagsRegNode* node = m_root;
    int i = 0;
    while (node != nullptr) {
        if (i == count) {
            return node;
        }
        node = ResolveAlias(node);
        if (node == nullptr || !IsContainer(node)) {
            return node;
        }
        node = static_cast<CTagsRegNodeContainer*>(node)->FindChildById(ids[i]);
        ++i;
    }
    return nullptr;
}

CTagsRegNode* CTagsRegistryServer::FindNodeByIds(std::initializer_list<int> ids) const
{
    return FindNodeByIdList(static_cast<int>(ids.size()), ids.begin());
}

// Same three key forms as SplitKey, but a group key walks two ids and a family key one, so the
// result may be a container or an alias.
CTagsRegNode* CTagsRegistryServer::FindNodeByKey(TagKey key) const
{
    if ((key & 0xFFFF0000u) != 0) {
        return FindNodeByIds(
            {static_cast<int>(key >> 24), static_cast<int>((key >> 16) & 0xFF), static_cast<int>(key & 0xFFFF)});
    }
    if ((key & 0xFF00u) != 0) {
        return FindNodeByIds({static_cast<int>((key >> 8) & 0xFF), static_cast<int>(key & 0xFF)});
    }
    return FindNodeByIds({static_cast<int>(key & 0xFF)});
}

// Only full three-part keys can name a tag; IsKindOf also accepts enum tags, while a container or
// an alias, which is not resolved here, gives null.
CTagsRegNodeTag* CTagsRegistryServer::FindTagNode(TagKey key) const
{
    if ((key & 0xFFFF0000u) == 0) {
        return nullptr;
    }
    CTagsRegNode* node = FindNodeByIds(
        {static_cast<int>(key >> 24), static_cast<int>((key >> 16) & 0xFF), static_cast<int>(key & 0xFFFF)});
    if (node == nullptr || !node->IsKindOf(&CTagsRegNodeTag::s_classInfo)) {
        return nullptr;
    }
    return static_cast<CTagsRegNodeTag*>(node);
}

// A leading separator starts at the root, any other text at the current container. Runs of
// separators count as one, and a trailing one is ignored. Each visited node's id, the start's
// included, is appended to ids: "/2/1/0x010F" appends -1, 2, 1 and 271. A component starting with
// a digit is an id, any other a name.
CTagsRegNode* CTagsRegistryServer::FindNodeBySeparatedPath(const std::string& path, char separator,
                                                           std::vector<int>* ids) const
{
    if (path.empty()) {
        return nullptr;
    }
    CTagsRegNode* node = path[0] == separator ? m_root.Get() : GetCurrentContainer();
    std::size_t pos = 0;
    while (node != nullptr) {
        if (ids != nullptr) {
            ids->push_back(node->GetId());
        }
        while (pos < path.size() && path[pos] == separator) {
            ++pos;
        }
        if (pos >= path.size()) {
            return node;
        }
        std::size_t end = path.find(separator, pos);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string component = path.substr(pos, end - pos);
        pos = end;

        // The id recorded above is the alias's own, while its target's children are searched.
        node = ResolveAlias(node);
        if (node == nullptr) {
            return nullptr;
        }
        if (!IsContainer(node)) {
            continue; // a component after a tag is ignored
        }
        const auto* container = static_cast<const CTagsRegNodeContainer*>(node);
        if (std::isdigit(static_cast<unsigned char>(component[0]))) {
            node = container->FindChildById(ParseIdComponent(component));
        } else {
            node = container->FindChildByName(component.c_str());
        }
    }
    return nullptr;
}

CTagsRegNode* CTagsRegistryServer::FindNodeByPath(const std::string& path, std::vector<int>* ids) const
{
    return FindNodeBySeparatedPath(path, '/', ids);
}

// Column names use '_' as separator, so those built by GetNodeColumnName start with it and are
// walked from the root.
CTagsRegNode* CTagsRegistryServer::FindNodeByColumnName(const std::string& name, std::vector<int>* ids) const
{
    return FindNodeBySeparatedPath(name, '_', ids);
}

namespace {
// Forms a key from the ids a path walk passed: the last is the tag, the one
// before the group and the one before that the family, as far as they exist
// beyond the start container's id.
TagKey KeyFromWalk(std::vector<int>& ids)
{
    const std::uint32_t t = static_cast<std::uint32_t>(ids.back());
    ids.pop_back();
    if (ids.size() > 1) {
        const std::uint32_t g = static_cast<std::uint32_t>(ids.back());
        ids.pop_back();
        if (ids.size() > 1) {
            const std::uint32_t f = static_cast<std::uint32_t>(ids.back());
            ids.pop_back();
            return ((f & 0xFF) << 8 | (g & 0xFF)) << 16 | (t & 0xFFFF);
        }
        return ((g & 0xFF) << 8) | (t & 0xFF);
    }
    return t;
}
} // namespace

// Tries the text first as a '/' path and then as a '_' column name; no match on either gives 0.
TagKey CTagsRegistryServer::GetTagKey(const std::string& text) const
{
    std::vector<int> ids;
    TagKey key = 0;
    if (FindNodeByPath(text, &ids) != nullptr) {
        key = KeyFromWalk(ids);
    }
    if (FindNodeByColumnName(text, &ids) != nullptr) {
        key = KeyFromWalk(ids);
    }
    return key;
}

// Builds the key from the node and up to two real ancestors, the inverse of FindNodeByKey: a tag
// with id 0x010F in group 1 of family 2 gives 0x0201010F, group 1 under family 2 gives 0x0201, and
// a family node gives its own id. A parent with id 0 makes the node's own id the key, and a
// missing grandparent or one with id 0 gives the two-part group form.
TagKey CTagsRegistryServer::GetNodeKey(const CTagsRegNode* node)
{
    const std::uint32_t id = static_cast<std::uint32_t>(node->GetId());
    const CTagsRegNodeContainer* parent = RealParent(node);
    if (parent == nullptr) {
        return id;
    }
    const std::uint32_t pid = static_cast<std::uint32_t>(parent->GetId());
    const CTagsRegNodeContainer* grand = RealParent(parent);
    const std::uint32_t gid = grand != nullptr ? static_cast<std::uint32_t>(grand->GetId()) : 0;
    if (pid == 0) {
        return id;
    }
    if (gid != 0) {
        return ((gid & 0xFF) << 8 | (pid & 0xFF)) << 16 | (id & 0xFFFF);
    }
    return ((pid << 8) & 0xFFFF) | (id & 0xFF);
}

namespace {
// Joins at most three names (grandparent, parent and node), each preceded by the separator and
// without the root, as in "/A/B/C" or "_A_B_C"; deeper nodes lose their higher ancestors. The
// leading separator makes the path walks start again at the root.
std::string JoinedPath(const CTagsRegNode* node, char separator)
{
    std::string s = std::string(1, separator) + node->GetName();
    const CTagsRegNodeContainer* parent = RealParent(node);
    if (parent != nullptr) {
        s = std::string(1, separator) + parent->GetName() + s;
        const CTagsRegNodeContainer* grand = RealParent(parent);
        if (grand != nullptr) {
            s = std::string(1, separator) + grand->GetName() + s;
        }
    }
    return s;
}
} // namespace

std::string CTagsRegistryServer::GetNodePath(const CTagsRegNode* node)
{
    return JoinedPath(node, '/');
}

std::string CTagsRegistryServer::GetNodeColumnName(const CTagsRegNode* node)
{
    return JoinedPath(node, '_');
}

// Unknown keys, and keys that name no tag, give 0 for both type and flags.
std::uint16_t CTagsRegistryServer::GetTagType(TagKey key) const
{
    const CTagsRegNodeTag* tag = FindTagNode(key);
    return tag != nullptr ? tag->GetType() : 0;
}

std::uint16_t CTagsRegistryServer::GetTagFlags(TagKey key) const
{
    const CTagsRegNodeTag* tag = FindTagNode(key);
    return tag != nullptr ? tag->GetFlags() : 0;
}

namespace {
// Name, title or description of a key missing from the tree, taken from exiv2 by family: family 2
// through the Exif table of the group's registered exiv2 name, family 3 as an Iptc dataset with
// the group as record and the tag as dataset number, family 4 with a fixed title only. An empty
// result becomes the unknown-tag text for name and title, while a description may stay empty.
std::string UnregisteredTagText(const CTagsRegistryServer& server, TagKey key, TagText which)
{
    const KeyParts parts = SplitKey(key);
    std::string text;
    switch (parts.family) {
    case 2: {
        const Exiv2::TagInfo* info = ExivTagInfo(server.GetExifGroupName(parts.group), parts.tag);
        if (info != nullptr) {
            // An Exif tag missing from its group's table yields the table's closing entry, whose
            // texts are used as they stand.
            const char* s = which == TagText::Name ? info->name_ : which == TagText::Title ? info->title_ : info->desc_;
            text = s != nullptr ? s : "";
        }
        break;
    }
    case 3:
        // A family-only key has group -1 and gets no Iptc lookup.
        if (parts.group >= 0) {
            const auto number = static_cast<std::uint16_t>(parts.tag);
            const auto record = static_cast<std::uint16_t>(parts.group);
            if (which == TagText::Name) {
                text = Exiv2::IptcDataSets::dataSetName(number, record);
            } else if (which == TagText::Title) {
                text = Exiv2::IptcDataSets::dataSetTitle(number, record);
            } else {
                text = Exiv2::IptcDataSets::dataSetDesc(number, record);
            }
        }
        break;
    case 4:
        if (which == TagText::Title) {
            text = "XMP_UNKOWN_TAG";
        }
        break;
    default:
        break;
    }
    if (text.empty() && which != TagText::Description) {
        text = UnknownTagText(key);
    }
    return text;
}
} // namespace

// For short keys, FindNodeByKey can return a container or an alias, whose name is returned the
// same way.
std::string CTagsRegistryServer::GetTagName(TagKey key) const
{
    if (const CTagsRegNode* node = FindNodeByKey(key)) {
        return node->GetName();
    }
    return UnregisteredTagText(*this, key, TagText::Name);
}

std::string CTagsRegistryServer::GetTagTitle(TagKey key) const
{
    if (const CTagsRegNode* node = FindNodeByKey(key)) {
        // A registered node without a title shows its name.
        return node->GetTitle().empty() ? std::string(node->GetName()) : node->GetTitle();
    }
    return UnregisteredTagText(*this, key, TagText::Title);
}

std::string CTagsRegistryServer::GetTagDescription(TagKey key) const
{
    if (const CTagsRegNode* node = FindNodeByKey(key)) {
        return node->GetDescription();
    }
    return UnregisteredTagText(*this, key, TagText::Description);
}

// Null values and failed display conversions of registered tags show as "<undefined>"; for other
// keys, the value's plain text is returned without checking ToString's result.
std::string CTagsRegistryServer::FormatTagValue(TagKey key, CImiPtr<CImiVar> value) const
{
    static const char kUndefined[] = "<undefined>";
    if (!value) {
        return kUndefined;
    }
    std::string out;
    if (const CTagsRegNodeTag* tag = FindTagNode(key)) {
        return tag->ValueToDisplayText(value, out) ? out : kUndefined;
    }
    value->ToString(out, 0);
    return out;
}

// Known when registered, or when exiv2 gives a non-empty label or dataset name not starting with
// "0x" in either case. Every family 4 key counts as known, and keys of any other family only when
// registered.
bool CTagsRegistryServer::IsKnownTag(TagKey key) const
{
    if (FindNodeByKey(key) != nullptr) {
        return true;
    }
    const KeyParts parts = SplitKey(key);
    std::string name;
    switch (parts.family) {
    case 2: {
        const char* group = GetExifGroupName(parts.group);
        if (group != nullptr) {
            try {
                // exiv2 may throw for a tag or group it does not know; that counts as unknown.
                name = Exiv2::ExifKey(static_cast<std::uint16_t>(parts.tag), group).tagLabel();
            } catch (const std::exception&) {
                name.clear();
            }
        }
        break;
    }
    case 3:
        if (parts.group >= 0) {
            name = Exiv2::IptcDataSets::dataSetName(static_cast<std::uint16_t>(parts.tag),
                                                    static_cast<std::uint16_t>(parts.group));
        }
        break;
    case 4:
        name = "xmp unknown tag";
        break;
    default:
        break;
    }
    return !name.empty() && strncasecmp(name.c_str(), "0x", 2) != 0;
}

// Keeps a two-way map; registering a group id or name again overwrites its entry. The name pointer
// is stored as given and returned by GetExifGroupName, so it must stay valid for as long as the
// server.
void CTagsRegistryServer::RegisterExifGroupName(int groupId, const char* exivGroupName)
{
    m_exifGroupNames[groupId] = exivGroupName;
    m_exifGroupIds[exivGroupName] = groupId;
}

// Null for a group id never registered; TagValueCountLimit and the exiv2 fallbacks then find
// nothing.
const char* CTagsRegistryServer::GetExifGroupName(int groupId) const
{
    const auto it = m_exifGroupNames.find(groupId);
    return it == m_exifGroupNames.end() ? nullptr : it->second;
}

// -1 for a name never registered.
int CTagsRegistryServer::GetExifGroupId(const std::string& exivGroupName) const
{
    const auto it = m_exifGroupIds.find(exivGroupName);
    return it == m_exifGroupIds.end() ? -1 : it->second;
}

// ---------------------------------------------------------------- iterator

CTagsRegNodeIterator::CTagsRegNodeIterator(CTagsRegNode* start, const CImiClassInfo* filter)
    : m_start(start), m_filter(filter)
{
    // Visits the start's descendants depth first, each container before its children, yielding
    // only nodes of the filter class or a subclass; the start itself is never yielded. A start
    // that is not exactly a container gives an empty walk. After construction, the iterator
    // already stands on the first match, so GetNode reads it and Next moves past it.
    if (IsContainer(start)) {
        m_container = static_cast<CTagsRegNodeContainer*>(start);
    }
    // Position on the first match.
    CTagsRegNodeIterator::MoveNext();
}

// m_position is 1-based within m_container, with 0 meaning no node; a null result marks the end of
// the walk.
CTagsRegNode* CTagsRegNodeIterator::NodeAtPosition() const
{
    if (!m_container || m_position == 0 || m_position > m_container->GetChildCount()) {
        return nullptr;
    }
    return m_container->GetChild(m_position - 1);
}

// Throws once the walk has ended or when it never had a match.
CTagsRegNode* CTagsRegNodeIterator::GetNode() const
{
    CTagsRegNode* node = NodeAtPosition();
    if (node == nullptr) {
        AtlThrow(E_FAIL);
    }
    return node;
}

// Moves one step in pre-order: into the current node when it is a container, saving the position
// in m_saved, else to the next sibling. It then climbs out of every exhausted container, restoring
// each saved position and moving past it, until a node is found or the start is reached with
// position 0, which is the end. An empty container just entered gives position 0 and is left at
// once.
void CTagsRegNodeIterator::Step()
{
    if (!m_container) {
        return;
    }
    if (m_position == 0 && m_saved.empty() && m_container.Get() == m_start.Get()) {
        // Not started yet, or finished: only a fresh walk starts at the first child.
        if (m_started) {
            return;
        }
        m_started = true;
        m_position = m_container->GetChildCount() > 0 ? 1 : 0;
        return;
    }
    CTagsRegNode* node = NodeAtPosition();
    if (node != nullptr && IsContainer(node)) {
        m_saved.push_back(m_position);
        m_container = static_cast<CTagsRegNodeContainer*>(node);
        m_position = m_container->GetChildCount() > 0 ? 1 : 0;
    } else if (m_position != 0) {
        m_position = m_position < m_container->GetChildCount() ? m_position + 1 : 0;
    }
    // Each climb needs a saved position above 0 and a parent; otherwise the walk throws E_FAIL.
    while (m_position == 0 && m_container.Get() != m_start.Get()) {
        if (m_saved.empty()) {
            AtlThrow(E_FAIL);
        }
        const std::size_t saved = m_saved.back();
        m_saved.pop_back();
        if (saved == 0) {
            AtlThrow(E_FAIL);
        }
        m_container = m_container->GetParent();
        if (!m_container) {
            AtlThrow(E_FAIL);
        }
        // Resumes after the saved child in the parent, or ends that level too when it was the last
        // child.
        m_position = saved < m_container->GetChildCount() ? saved + 1 : 0;
    }
}

// Steps at least once, then keeps stepping past nodes not of the filter class, stopping on a match
// or at the end.
void CTagsRegNodeIterator::MoveNext()
{
    Step();
    for (;;) {
        CTagsRegNode* node = NodeAtPosition();
        if (node == nullptr || node->IsKindOf(m_filter)) {
            return;
        }
        Step();
    }
}

// Advances before reading, so the first match from the constructor is read through GetNode, not
// Next; null marks the end.
CTagsRegNode* CTagsRegNodeIterator::Next()
{
    MoveNext();
    return NodeAtPosition();
}

} // namespace ZEVUza
