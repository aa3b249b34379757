// The metadata library's result codes stand in the program's one result
// table (platform/HResult.h), with their texts.
#pragma once

#include "platform/ResultTable.h"

#include <string>

// A result code as text for messages: the library's own codes in words (the
// table), every other code as HResultText gives it.
inline std::string ResultText(HRESULT hr)
{
    std::string text = ResultTableText(hr, true);
    return !text.empty() ? text : HResultText(hr);
}
