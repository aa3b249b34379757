// The one table of the program's own result codes and their texts
// (platform/HResult.h defines the codes, HResult.cpp holds the table).
#pragma once

#include "platform/HResult.h"

#include <string>

// The text of one of the program's own codes in the table, or an empty text
// for any other code. HResultText (the platform) takes the platform's codes from it,
// the metadata library's ResultText (`libraryCodes`) its own as well.
std::string ResultTableText(HRESULT hr, bool libraryCodes);
