/*
 * Converts between a tag's stored value and the text a value editor shows, and stores the edited
 * value back with marks. Every conversion goes through the registry's tag node for the key, and a
 * missing node means empty text or failure. RepeatedTagEdit captures one changed value of a
 * repeated tag from the focused file's set, and ApplyEditedValue later applies it to each selected
 * file's set. The rational editor rewrites each typed number as the pair text a rational value
 * reads, then hands the text to the common reader, ReadEditorText.
 */
#include "ui/model/ValueEditing.h"

#include "metadata/ImiVarNumeric.h"
#include "metadata/TagsRegistry.h"
#include "platform/CText.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <cstdint>
#include <vector>

using namespace ZEVUza;

namespace ValueEditing {

namespace {

// Null when there is no registry server or the key has no tag node; callers treat null as "no
// text" or failure.
const CTagsRegNodeTag* TagNode(TagKey key)
{
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    return server != nullptr ? server->FindTagNode(key) : nullptr;
}

// Counts entries by chaining FindItem from the previous position; 0 when the key is absent.
int CountOf(const CImiMetadata& set, TagKey key)
{
    int count = 0;
    for (CImiMetadata::POSITION pos = set.FindItem(key); pos != nullptr; pos = set.FindItem(key, pos)) {
        ++count;
    }
    return count;
}

} // namespace

std::optional<EditedValue> RepeatedTagEdit(const CImiMetadata& original, const CImiMetadata& edited, TagKey key, int n,
                                           const std::string& focusedPath)
{
    const CTagsRegNodeTag* node = TagNode(key);
    const bool repeatable = node != nullptr && (node->GetFlags() & tfRepeatable) != 0;
    // A tag the registry marks repeatable qualifies even with a single entry; otherwise the
    // focused file needs two or more entries of the key.
    if (!repeatable && CountOf(original, key) < 2) {
        return std::nullopt;
    }
    const CImiMetadata::POSITION was = FindNthItem(original, key, n);
    const CImiMetadata::POSITION now = FindNthItem(edited, key, n);
    // Both sets must hold an (n+1)-th entry with a non-null value, because both values are cloned
    // below.
    if (was == nullptr || now == nullptr || !original.GetAt(was).Value() || !edited.GetAt(now).Value()) {
        return std::nullopt;
    }
    EditedValue edit;
    edit.key = key;
    edit.n = n;
    edit.before = original.GetAt(was).Value()->Clone();
    edit.after = edited.GetAt(now).Value()->Clone();
    edit.focusedPath = focusedPath;
    return edit;
}

bool ApplyEditedValue(CImiMetadata& set, const EditedValue& edit, const std::string& path)
{
    CImiMetadata::POSITION target = nullptr;
    // The focused file is matched by position. Any other file uses the first entry equal to
    // `before` in FindItem order: with values A, B, A and before = A, the entry at index 0
    // changes.
    if (path == edit.focusedPath) {
        target = FindNthItem(set, edit.key, edit.n);
    } else {
        for (CImiMetadata::POSITION pos = set.FindItem(edit.key); pos != nullptr; pos = set.FindItem(edit.key, pos)) {
            if (SameStoredValue(set.GetAt(pos).Value().Get(), edit.before.Get())) {
                target = pos;
                break;
            }
        }
    }
    // No matching entry, or an empty `after`, leaves the set untouched.
    if (target == nullptr || !edit.after) {
        return false;
    }
    set.GetAt(target).AssignValue(edit.after.Get());
    set.GetAt(target).SetModified(true);
    return true;
}

CImiMetadata::POSITION FindNthItem(const CImiMetadata& set, TagKey key, int n)
{
    CImiMetadata::POSITION pos = set.FindItem(key);
    // Each pass advances one entry of the key, so n = 0 returns the first entry. A negative n also
    // returns the first, and n beyond the last entry returns null.
    for (int i = 0; i < n && pos != nullptr; ++i) {
        pos = set.FindItem(key, pos);
    }
    return pos;
}

std::string EditorText(TagKey key, const CImiVar* value)
{
    const CTagsRegNodeTag* node = TagNode(key);
    std::string text;
    // The const_cast is needed only because CImiVarPtr is built from a non-const pointer. A failed
    // ValueToText gives empty text, as a missing node does.
    if (node == nullptr || value == nullptr || !node->ValueToText(CImiVarPtr(const_cast<CImiVar*>(value)), text)) {
        return {};
    }
    return text;
}

bool ReadEditorText(TagKey key, const CImiVar* value, const std::string& text, CImiVarPtr& result)
{
    const CTagsRegNodeTag* node = TagNode(key);
    if (node == nullptr || value == nullptr) {
        return false;
    }
    // A value the file stores with another type than the tag's (a Short for
    // a Long) becomes a new value of the tag's type, as on every other road.
    CImiVarPtr copy = value->GetTypeId() == node->GetType() ? value->Clone() : CImiVarPtr();
    if (!node->ReadIntoValue(copy, text.c_str())) {
        return false;
    }
    // `result` is assigned only on success, so a refused text leaves the caller's pointer as it
    // was.
    result = copy;
    return true;
}

bool StoreEditedValue(CImiMetadata& set, TagKey key, int n, const CImiVar& value)
{
    const CTagsRegNodeTag* node = TagNode(key);
    // The value must already have the tag's type; ReadEditorText produces such values.
    if (node == nullptr || value.GetTypeId() != node->GetType()) {
        return false;
    }
    CImiMetadata::POSITION target = FindNthItem(set, key, n);
    if (target == nullptr) {
        return false;
    }
    set.GetAt(target).AssignValue(&value);
    // Marks run from the key's first entry up to the target and stop there. For n = 2, entries 0
    // to 2 are marked and later entries keep their marks, so the merge sees the edited value as
    // the third marked entry.
    for (CImiMetadata::POSITION pos = set.FindItem(key); pos != nullptr; pos = set.FindItem(key, pos)) {
        set.GetAt(pos).SetModified(true);
        if (pos == target) {
            break;
        }
    }
    return true;
}

namespace {

// A value of the plain rational classes, read and shown pair by pair; null
// for a GPS coordinate and any other value.
const CImiVarRationalBase* PlainRationals(const CImiVar* value)
{
    // The exact-class test keeps classes derived from the plain rationals out, so they take the
    // full-text path.
    return IsExactClass<CImiVarRational>(value) || IsExactClass<CImiVarSRational>(value) ? AsRationalArray(value)
                                                                                         : nullptr;
}

// One pair as the rational classes write it ("123456789/100"), which their
// reader takes back as the same pair.
std::string PairText(const CImiRational& r, bool isSigned)
{
    // A one-element value of the matching signedness writes the pair, so the text is in the form
    // that class's reader accepts.
    CImiVarPtr one = isSigned ? CImiVarPtr(new CImiVarSRational) : CImiVarPtr(new CImiVarRational);
    AsRationalArray(one.Get())->Fill(1, r);
    std::string text;
    one->ToString(text, 0);
    return text;
}

// Whether the rational editor reads and shows the tag's value pair by pair.
bool PairByPair(const CTagsRegNodeTag* node, const CImiVar* value)
{
    // A tag with a from-text callback reads its own text, so pair-by-pair handling applies only
    // without one.
    return node != nullptr && node->GetFromTextCallback() == nullptr && PlainRationals(value) != nullptr;
}

} // namespace

std::string RationalEditorText(TagKey key, const CImiVar* value)
{
    if (!PairByPair(TagNode(key), value)) {
        return EditorText(key, value);
    }
    // Signedness comes from the stored value's type id, and each element is joined by one blank,
    // e.g. 14/5 and 180/1 give "2.8 180".
    const bool isSigned = value->GetTypeId() == itSRational;
    std::string text;
    for (const CImiRational& r : PlainRationals(value)->GetRationals()) {
        if (!text.empty()) {
            text += ' ';
        }
        text += DecimalOrRationalText(r, isSigned);
    }
    return text;
}

bool ReadRationalEditorText(TagKey key, const CImiVar* value, const std::string& text, CImiVarPtr& result)
{
    const CTagsRegNodeTag* node = TagNode(key);
    if (!PairByPair(node, value)) {
        return ReadEditorText(key, value, text, result);
    }
    const bool isSigned = value->GetTypeId() == itSRational;
    // A tag of one value takes a decimal comma ("2,8"): its text is one
    // number, and a blank still makes it two.
    std::vector<std::string> tokens = SplitNumberList(text);
    // For a one-value tag, a text that split into several tokens but contains no whitespace is
    // kept as one token. "2,8" stays one number, while "2 8" stays two and is refused as too many
    // for the tag.
    const std::string_view trimmed = CText::Trim(text, kNumberListSeparators);
    if (TagValueCountLimit(*node) == 1 && tokens.size() > 1
        && trimmed.find_first_of(" \t\r\n") == std::string_view::npos) {
        tokens = {std::string(trimmed)};
    }
    // Each number as the pair the value's own reader takes; a token that is
    // no number stays as typed, so that the reader refuses the text.
    std::string pairs;
    for (const std::string& token : tokens) {
        CImiRational r;
        if (!pairs.empty()) {
            pairs += ' ';
        }
        // An unreadable token is passed on unchanged, so ReadEditorText refuses the whole text
        // rather than reading part of it.
        if (ReadDecimalOrRationalToken(token, isSigned, r)) {
            pairs += PairText(r, isSigned);
        } else {
            pairs += token;
        }
    }
    // The rebuilt text goes through the common reader, so type and count rules are the same as in
    // the plain editor.
    return ReadEditorText(key, value, pairs, result);
}

std::string RationalRefusalText(TagKey key, const std::string& text)
{
    const CTagsRegNodeTag* node = TagNode(key);
    const std::string form = node != nullptr ? TagValueForm(*node, true) : std::string();
    // Without a node, or with an empty form, the message falls back to the bad-value string; both
    // strings are formatted with the text and the form.
    return FormatResString(form.empty() ? ResId::IDS_IMPORT_SKIP_BAD_VALUE : ResId::IDS_VALUE_NOT_OF_FORM,
                           {text, form});
}

std::string NotSettableText(TagKey key)
{
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    const CTagsRegNode* node = server != nullptr ? server->FindNodeByKey(key) : nullptr;
    // The path is empty when there is no server or no node for the key.
    return TagNotSettableText(key, node != nullptr ? CTagsRegistryServer::GetNodePath(node) : std::string());
}

bool HasMarkedEntry(const CImiMetadata& set)
{
    // Walks every entry (kAnyEntry) and stops at the first one marked modified.
    for (CImiMetadata::POSITION pos = set.GetFirstItem(kAnyEntry); pos != nullptr; set.GetNextItem(pos, kAnyEntry)) {
        if (set.GetAt(pos).IsModified()) {
            return true;
        }
    }
    return false;
}

} // namespace ValueEditing
