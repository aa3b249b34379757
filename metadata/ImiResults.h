// The metadata library's result codes stand in the program's one result
// table (platform/HResult.h), with their texts; ResultText is the library's
// name for HResultText.
#pragma once

#include "platform/HResult.h"

#include <string>

// A result code as text for messages (HResultText).
inline std::string ResultText(HRESULT hr)
{
    return HResultText(hr);
}
