#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FormatCase {
    const char* name;
    const char* text;
    std::string expected;
};

// Places are filled by number, whatever their order; what is not a place is
// kept as written, so a value holding "%1" is never filled a second time.
TEST(FormatText, FillsPlacesByNumber)
{
    const FormatCase cases[] = {
        {"in order", "%1 из %2 файлов", "3 из 5 файлов"},
        {"reordered", "%2: %1", "5: 3"},
        {"repeated", "%1-%1", "3-3"},
        {"percent", "100%% и %1", "100% и 3"},
        {"place without value", "%1 %7", "3 %7"},
        {"trailing percent", "50%", "50%"},
        {"percent before a letter", "%d %1", "%d 3"},
        {"no places", "Без изменений", "Без изменений"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatText(c.text, {"3", "5"}), c.expected);
    }
    EXPECT_EQ(FormatText("%1 и %2", {"%2", "x"}), "%2 и x");
}

TEST(FormatText, LoadsTheTextByNumber)
{
    EXPECT_EQ(FormatResString(ResId::IDS_FILE_SYSTEM, {}), "Файловая система");
    EXPECT_EQ(FormatResString(0xFFFFFFF0u, {"x"}), "");
}

} // namespace
