#include "platform/DisplayCheck.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace DisplayCheck {

namespace {

bool Set(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Whether Qt's platform `name` (its options cut off) shows windows on a screen here.
bool PlatformShows(std::string_view name)
{
    if (name.empty() || name == "offscreen" || name.rfind("minimal", 0) == 0) {
        return false;
    }
    if (name == "xcb") {
        return Set("DISPLAY");
    }
    if (name.rfind("wayland", 0) == 0) {
        return Set("WAYLAND_DISPLAY");
    }
    return true;
}

} // namespace

bool Named()
{
    return Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

bool Real()
{
    if (!Set("QT_QPA_PLATFORM")) {
        return Set("DISPLAY") || Set("WAYLAND_DISPLAY");
    }
    // Qt tries the platforms of the list in turn: one that shows is enough.
    const std::string list = std::getenv("QT_QPA_PLATFORM");
    for (std::size_t at = 0; at <= list.size();) {
        std::size_t end = list.find(';', at);
        end = end == std::string::npos ? list.size() : end;
        const std::string_view entry = std::string_view(list).substr(at, end - at);
        if (PlatformShows(entry.substr(0, entry.find(':')))) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

} // namespace DisplayCheck
