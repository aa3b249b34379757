// Numbers of Exif fields moved between the numeric types: a datum stored
// with another type than its tag's is read into the tag's type, and a new
// value is written back in the type the file stored, whenever every element
// fits the other type exactly.
#pragma once

#include "metadata/ImiVar.h"

#include <cstdint>
#include <vector>

namespace ZEVUza {

// Byte, Short, Long, SLong, Rational or SRational.
bool IsNumericImiType(EImiVarType t);

// The little-endian raw field `raw` of type `from` as a raw field of type
// `to`, with its number of elements in *count. False when a type is not
// numeric, the field holds no element, or an element does not fit `to`
// exactly (a fraction into an integer, a negative number into an unsigned
// type, a number beyond the type's range).
bool ConvertRawNumbers(const std::vector<std::uint8_t>& raw, EImiVarType from, EImiVarType to,
                       std::vector<std::uint8_t>& out, int* count);

} // namespace ZEVUza
