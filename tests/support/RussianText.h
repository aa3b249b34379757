// A check on the Russian texts the program composes, shared by the tests of
// both modes (no Qt here: batch tests never link it).
#pragma once

#include <string>

namespace testsupport {

// True when `line` holds a Cyrillic letter (a UTF-8 lead byte 0xD0 to 0xD3).
inline bool HasCyrillic(const std::string& line)
{
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0xD0 && byte <= 0xD3) {
            return true;
        }
    }
    return false;
}

} // namespace testsupport
