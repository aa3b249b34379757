/*
 * Holds one process-wide composer pointer, read atomically. Without one, the values are joined
 * with ": ", e.g. {"a.txt", "12"} gives "a.txt: 12".
 */
#include "metadata/LibraryText.h"

#include <atomic>

namespace ZEVUza {

namespace {

std::atomic<LibraryTextFn> g_libraryTextComposer{nullptr};

} // namespace

void SetLibraryTextComposer(LibraryTextFn composer)
{
    g_libraryTextComposer.store(composer);
}

std::string ComposeLibraryText(LibraryText what, std::initializer_list<std::string_view> values)
{
    if (const LibraryTextFn composer = g_libraryTextComposer.load()) {
        return composer(what, values);
    }
    std::string text;
    for (const std::string_view value : values) {
        // No separator is added while the text is still empty, so {"", "x"} gives "x".
        text += text.empty() ? "" : ": ";
        text += value;
    }
    return text;
}

} // namespace ZEVUza
