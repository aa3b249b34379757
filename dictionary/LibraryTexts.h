// The texts of the metadata library (metadata/LibraryText.h), from the
// string table: the standard registry installs them, so both modes give the
// same words.
#pragma once

#include "metadata/LibraryText.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace ZEVUza {

// The text of `what` with its values filled in (FormatResString).
std::string LibraryTextOf(LibraryText what, std::initializer_list<std::string_view> values);

} // namespace ZEVUza
