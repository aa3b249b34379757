#include "platform/CText.h"

namespace CText {

bool IsWhiteSpace(char c)
{
    return kWhiteSpace.find(c) != std::string_view::npos;
}

std::string_view TrimLeft(std::string_view text, std::string_view set)
{
    const std::size_t start = text.find_first_not_of(set);
    return start == std::string_view::npos ? text.substr(text.size()) : text.substr(start);
}

std::string_view TrimRight(std::string_view text, std::string_view set)
{
    const std::size_t last = text.find_last_not_of(set);
    return last == std::string_view::npos ? text.substr(0, 0) : text.substr(0, last + 1);
}

std::string_view Trim(std::string_view text, std::string_view set)
{
    return TrimRight(TrimLeft(text, set), set);
}

} // namespace CText
