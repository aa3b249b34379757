/*
 * Turns a shift text for a date tag into the file's shifted date. The tag's parser reads the text,
 * the last absolute, valid date of the key in the set is cloned, the shift is applied to the
 * clone, and the clone's raw form replaces the text.
 */
#include "app/batch/DateShift.h"

#include "metadata/ImiMetadata.h"
#include "metadata/ImiVarDate.h"

using namespace ZEVUza;

DateShiftResult ResolveDateShift(const CImiMetadata& set, TagKey key, std::string& text)
{
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    const CTagsRegNodeTag* node = server != nullptr ? server->FindTagNode(key) : nullptr;
    CImiVarPtr parsed;
    // A text counts as a shift only when it parses as exactly an EXIF date whose mode is not '='
    // (absolute).
    if (node == nullptr || !node->TextToValue(parsed, text.c_str()) || !IsExactClass<CImiVarExifDateTime>(parsed.Get())
        || static_cast<const CImiVarExifDateTime*>(parsed.Get())->GetMode() == '=') {
        return DateShiftResult::NotAShift;
    }
    // The file's own date: the last absolute, valid date of the key (an
    // earlier pair of the same line may have set one).
    const CImiVar* own = nullptr;
    for (CImiMetadata::POSITION pos = set.FindItem(key); pos != nullptr; pos = set.FindItem(key, pos)) {
        const CImiVar* value = set.GetAt(pos).Value().Get();
        if (IsExactClass<CImiVarExifDateTime>(value)) {
            const auto* date = static_cast<const CImiVarExifDateTime*>(value);
            if (date->GetMode() == '=' && date->GetDateTime().GetStatus() == COleDateTime::valid) {
                own = value;
            }
        }
    }
    if (own == nullptr) {
        return DateShiftResult::NoDate;
    }
    // Working on a clone leaves the set's own value as it is.
    CImiVarPtr moved = own->Clone();
    parsed->CopyTo(moved);
    // 19 bytes, the length of "YYYY:MM:DD HH:MM:SS"; the text takes all of them.
    char raw[19];
    if (!moved || !moved->ToRaw(raw, sizeof raw, 0)) {
        return DateShiftResult::OutOfRange;
    }
    text.assign(raw, sizeof raw);
    return DateShiftResult::Resolved;
}
