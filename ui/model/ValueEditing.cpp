#include "ui/model/ValueEditing.h"

#include "metadata/ImiVarNumeric.h"
#include "metadata/TagsRegistry.h"

#include <cstdint>
#include <vector>

using namespace ZEVUza;

namespace ValueEditing {

namespace {

const CTagsRegNodeTag* TagNode(TagKey key)
{
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    return server != nullptr ? server->FindTagNode(key) : nullptr;
}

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
    if (!repeatable && CountOf(original, key) < 2) {
        return std::nullopt;
    }
    const CImiMetadata::POSITION was = FindNthItem(original, key, n);
    const CImiMetadata::POSITION now = FindNthItem(edited, key, n);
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
    for (int i = 0; i < n && pos != nullptr; ++i) {
        pos = set.FindItem(key, pos);
    }
    return pos;
}

std::string EditorText(TagKey key, const CImiVar* value)
{
    const CTagsRegNodeTag* node = TagNode(key);
    std::string text;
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
    CImiVarPtr copy = value->Clone();
    if (!node->ReadIntoValue(copy, text.c_str())) {
        return false;
    }
    result = copy;
    return true;
}

bool StoreEditedValue(CImiMetadata& set, TagKey key, int n, const CImiVar& value)
{
    const CTagsRegNodeTag* node = TagNode(key);
    if (node == nullptr || value.GetTypeId() != node->GetType()) {
        return false;
    }
    CImiMetadata::POSITION target = FindNthItem(set, key, n);
    if (target == nullptr) {
        return false;
    }
    set.GetAt(target).AssignValue(&value);
    for (CImiMetadata::POSITION pos = set.FindItem(key); pos != nullptr; pos = set.FindItem(key, pos)) {
        set.GetAt(pos).SetModified(true);
        if (pos == target) {
            break;
        }
    }
    return true;
}

bool RationalToReal(const CImiVar* value, double& out)
{
    const CImiVarRationalBase* array = AsRationalArray(value);
    if (array == nullptr || array->GetCount() < 1) {
        return false;
    }
    const CImiRational first = array->GetRationals().front();
    if (first.denominator == 0 && first.numerator != 0) {
        return false;
    }
    out = value->GetTypeId() == itSRational ? first.ToSignedDouble() : first.ToDouble();
    return true;
}

void RationalLimits(EImiVarType type, double& low, double& high)
{
    high = 99999999.9;
    low = type == itSRational ? -99999999.9 : 0.0;
}

CImiVarPtr RationalFromReal(const CImiVar& value, double real)
{
    CImiRational pair;
    const bool isSigned = value.GetTypeId() == itSRational;
    if (!pair.FromFloat(static_cast<float>(real), isSigned)) {
        return nullptr;
    }
    CImiVarPtr copy = value.Clone();
    CImiVarRationalBase* array = AsRationalArray(copy.Get());
    if (array == nullptr || !array->SetRationalAt(pair, 0)) {
        return nullptr;
    }
    return copy;
}

} // namespace ValueEditing
