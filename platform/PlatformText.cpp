/*
 * Hands a text's number and values to the formatter that was set; when none was set, composes the
 * text from the number and the values instead.
 */
#include "platform/PlatformText.h"

#include <atomic>

namespace {
std::atomic<TextFormatter> g_formatter{nullptr};
} // namespace

void SetTextFormatter(TextFormatter formatter)
{
    g_formatter.store(formatter);
}

std::string PlatformText(TextId id, std::initializer_list<std::string_view> values)
{
    if (const TextFormatter formatter = g_formatter.load()) {
        return formatter(static_cast<unsigned>(id), values);
    }
    // Without a formatter, id 40632 with values "a.jpg" and "gone" gives "#40632 a.jpg gone".
    std::string text = "#" + std::to_string(static_cast<unsigned>(id));
    for (const std::string_view value : values) {
        text += ' ';
        text += value;
    }
    return text;
}
