// A date shift in a tag edit ("+ 0 / 01:00:00" for DateTimeOriginal) moves
// each file's own date by the same span. The batch resolves it against the
// file's value before setting it, so that what is set and written is the
// file's shifted date.
#pragma once

#include <string>

#include "metadata/TagsRegistry.h"

namespace ZEVUza {
class CImiMetadata;
}

enum class DateShiftResult {
    NotAShift,  // the text is no shift of a date tag: set it as it is
    Resolved,   // the text is now the shifted date ("YYYY:MM:DD HH:MM:SS")
    NoDate,     // the set holds no valid date of the tag to shift
    OutOfRange, // the shifted date lies outside the years a date can hold
};

// Resolves `text` for the tag `key` against the last valid date of that key
// in `set`. Only a text that the tag's parser reads as a shift is changed.
DateShiftResult ResolveDateShift(const ZEVUza::CImiMetadata& set, ZEVUza::TagKey key, std::string& text);
