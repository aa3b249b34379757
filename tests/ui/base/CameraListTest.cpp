// The camera list: the reader's rules, the lookup, the exact bytes of a
// saved list, numbers under a comma locale.
#include "UiBaseTestSupport.h"

#include "tests/support/LocaleEnv.h"
#include "metadata/ImiResults.h"
#include "platform/Settings.h"

#include <clocale>
#include <cstdio>

using namespace uibase;

namespace {

// A row of the load table: its name goes to SCOPED_TRACE, its body is written after the UTF-16
// declaration, and its items are the list expected after the load, in order.
struct LoadCase {
    const char* name;
    std::string body; // the document below the declaration
    std::vector<CEflItem> items;
};

// Wraps the children in one eflitem element, so that each row below spells out only what differs.
std::string Item(const std::string& inner)
{
    return "<eflitem>" + inner + "</eflitem>";
}

// The rows pin these rules. An item with no model or an empty maker is dropped. A missing factor,
// or one that reads as text, NaN, infinity or a negative number, becomes 0. Text after a number is
// ignored (" 1.62x" gives 1.62). The root may be efls or cameras. A camera named again, trailing
// blanks aside, folds into its first item, which keeps the first factor given (1.5, not 1.6).
const LoadCase kLoadCases[] = {
    {"complete item",
     "<efls>" + Item("<maker>Canon</maker><model>EOS 5D</model><factor>1.5</factor>") + "</efls>",
     {{"Canon", "EOS 5D", 1.5}}},
    {"no model", "<efls>" + Item("<maker>Canon</maker><factor>1.5</factor>") + "</efls>", {}},
    {"empty maker", "<efls>" + Item("<maker></maker><model>EOS 5D</model>") + "</efls>", {}},
    {"no factor", "<efls>" + Item("<maker>Canon</maker><model>EOS 5D</model>") + "</efls>", {{"Canon", "EOS 5D", 0.0}}},
    {"two maker children: the later wins",
     "<efls>" + Item("<maker>Canon</maker><model>EOS 5D</model><maker>CANON INC.</maker>") + "</efls>",
     {{"CANON INC.", "EOS 5D", 0.0}}},
    {"root cameras",
     "<cameras>" + Item("<maker>Canon</maker><model>EOS 5D</model>") + "</cameras>",
     {{"Canon", "EOS 5D", 0.0}}},
    {"factor abc",
     "<efls>" + Item("<maker>A</maker><model>B</model><factor>abc</factor>") + "</efls>",
     {{"A", "B", 0.0}}},
    {"factor nan",
     "<efls>" + Item("<maker>A</maker><model>B</model><factor>nan</factor>") + "</efls>",
     {{"A", "B", 0.0}}},
    {"factor inf",
     "<efls>" + Item("<maker>A</maker><model>B</model><factor>inf</factor>") + "</efls>",
     {{"A", "B", 0.0}}},
    {"factor -2",
     "<efls>" + Item("<maker>A</maker><model>B</model><factor>-2</factor>") + "</efls>",
     {{"A", "B", 0.0}}},
    {"factor with trailing text",
     "<efls>" + Item("<maker>A</maker><model>B</model><factor> 1.62x</factor>") + "</efls>",
     {{"A", "B", 1.62}}},
    {"elements before the first eflitem are skipped, every one after it is an item",
     "<efls><note><maker>X</maker><model>Y</model></note>" + Item("<maker>A</maker><model>B</model>")
         + "<camera><maker>C</maker><model>D</model></camera></efls>",
     {{"A", "B", 0.0}, {"C", "D", 0.0}}},
    {"other children are ignored, texts kept whole but for the blanks at the end",
     "<efls>" + Item("<maker>Ёлка  </maker><note>x</note><model>" + std::string(3000, 'm') + "</model>") + "</efls>",
     {{"Ёлка", std::string(3000, 'm'), 0.0}}},
    {"a camera named again (blanks at the end aside) is the first one, which takes the first factor set",
     "<efls>" + Item("<maker>PENTAX</maker><model>PENTAX K-7</model>")
         + Item("<maker>PENTAX  </maker><model>PENTAX K-7   </model><factor>1.5</factor>")
         + Item("<maker>PENTAX</maker><model>PENTAX K-7</model><factor>1.6</factor>") + "</efls>",
     {{"PENTAX", "PENTAX K-7", 1.5}}},
    {"root without children", "<efls/>", {}},
};

using CameraListTest = UiBaseTest;

// The size is checked with ASSERT first, so the loop never indexes past list.items. Each failure
// names the index, and factors are compared with EXPECT_DOUBLE_EQ, which allows for rounding.
void ExpectItems(const CEflList& list, const std::vector<CEflItem>& expected)
{
    ASSERT_EQ(list.items.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(list.items[i].maker, expected[i].maker) << i;
        EXPECT_EQ(list.items[i].model, expected[i].model) << i;
        EXPECT_DOUBLE_EQ(list.items[i].factor, expected[i].factor) << i;
    }
}

// Every row rewrites the same file into a list that already holds an item and a last maker and
// model. The expected items then show that a load replaces the items rather than adding to them,
// and the checks below show that it leaves lastMaker and lastModel alone.
TEST_F(CameraListTest, LoadRules)
{
    const std::string path = Folder() + "/efl.xml";
    for (const LoadCase& c : kLoadCases) {
        SCOPED_TRACE(c.name);
        // Utf16File gives UTF-16 bytes with the FF FE mark, as the check in SavedBytesAreExact
        // shows.
        ASSERT_TRUE(testsupport::WriteFile(path, Utf16File("<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\n" + c.body)));
        CEflList list;
        list.Add("old", "item", 2.0);
        list.lastMaker = "last maker";
        list.lastModel = "last model";
        EXPECT_EQ(list.LoadCameraFactors(path), S_OK);
        ExpectItems(list, c.items);
        EXPECT_EQ(list.lastMaker, "last maker");
        EXPECT_EQ(list.lastModel, "last model");
    }
}

// Each failing load also empties the list, so the old item is added again before each one.
TEST_F(CameraListTest, MissingAndUnreadableFilesGiveAnEmptyListAndSayWhy)
{
    CEflList list;
    list.Add("old", "item", 2.0);
    EXPECT_EQ(list.LoadCameraFactors(Folder() + "/none.xml"), E_SETTINGS_NOT_FOUND);
    EXPECT_TRUE(list.items.empty());

    list.Add("old", "item", 2.0);
    // Written as plain bytes and left unclosed, so the reader cannot parse it.
    ASSERT_TRUE(testsupport::WriteFile(Folder() + "/bad.xml", "<efls><eflitem>"));
    EXPECT_EQ(list.LoadCameraFactors(Folder() + "/bad.xml"), E_IMI_BAD_FORMAT);
    EXPECT_TRUE(list.items.empty());

    list.Add("old", "item", 2.0);
    // A folder in place of a file: only the failure is pinned, not which code it gives.
    EXPECT_TRUE(FAILED(list.LoadCameraFactors(Folder())));
    EXPECT_TRUE(list.items.empty());
}

// Find gives the index of the first match or -1. It is case-sensitive and ignores only trailing
// blanks in the names it is given, so the second "Canon"/"EOS 5D" at index 2 is never found.
TEST_F(CameraListTest, FindIsExactButForBlanksAtTheEndAndFirst)
{
    CEflList list;
    EXPECT_EQ(list.Find("Canon", "EOS 5D"), -1);
    list.Add("Canon", "EOS 5D", 1.0);
    list.Add("NIKON", "D70", 1.5);
    list.Add("Canon", "EOS 5D", 2.0);
    EXPECT_EQ(list.Find("Canon", "EOS 5D"), 0);
    EXPECT_EQ(list.Find("NIKON", "D70"), 1);
    EXPECT_EQ(list.Find("canon", "EOS 5D"), -1);
    EXPECT_EQ(list.Find("Canon", "eos 5d"), -1);
    EXPECT_EQ(list.Find("Nikon", "D70"), -1);
    // Blanks at the end do not count (cameras pad their names); others do.
    EXPECT_EQ(list.Find("Canon ", "EOS 5D  "), 0);
    EXPECT_EQ(list.Find(" Canon", "EOS 5D"), -1);
    EXPECT_EQ(list.Find("Canon", ""), -1);
}

// The saved layout is pinned to the byte: four-space indents, factors with six decimals (0.0 as
// 0.000000) and UTF-16 with its mark. Saving an empty list still gives a file that loads with S_OK
// and no items.
TEST_F(CameraListTest, SavedBytesAreExact)
{
    CEflList list;
    list.Add("Canon", "Canon EOS 20D", 1.62);
    list.Add("NIKON", "D70", 0.0);
    const std::string path = Folder() + "/efl.xml";
    ASSERT_EQ(list.SaveCameraFactors(path), S_OK);
    const std::string expected = Utf16File("<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\n"
                                           "<efls>\n"
                                           "    <eflitem>\n"
                                           "        <maker>Canon</maker>\n"
                                           "        <model>Canon EOS 20D</model>\n"
                                           "        <factor>1.620000</factor>\n"
                                           "    </eflitem>\n"
                                           "    <eflitem>\n"
                                           "        <maker>NIKON</maker>\n"
                                           "        <model>D70</model>\n"
                                           "        <factor>0.000000</factor>\n"
                                           "    </eflitem>\n"
                                           "</efls>\n");
    EXPECT_EQ(Text(testsupport::ReadBytes(path)), expected);
    // Pins Utf16File itself: little-endian after the FF FE mark, so the comparison above checks
    // that encoding.
    ASSERT_EQ(expected.substr(0, 4), std::string("\xFF\xFE<\0", 4));

    CEflList empty;
    ASSERT_EQ(empty.SaveCameraFactors(path), S_OK);
    CEflList reread;
    reread.Add("x", "y", 1.0);
    EXPECT_EQ(reread.LoadCameraFactors(path), S_OK);
    EXPECT_TRUE(reread.items.empty());
}

// The save does not make the missing folder, and the system's ENOENT comes back as an HRESULT.
TEST_F(CameraListTest, SaveIntoAMissingFolderFailsWithTheSystemError)
{
    CEflList list;
    list.Add("Canon", "EOS 5D", 1.0);
    EXPECT_EQ(list.SaveCameraFactors(Folder() + "/missing/efl.xml"), HResultFromErrno(ENOENT));
}

// The probe stops the test from passing without meaning anything on a system whose ru_RU locale is
// missing or uses the point.
TEST_F(CameraListTest, FactorsUnderACommaLocaleUseThePoint)
{
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    {
        testsupport::ScopedLocale locale("ru_RU.UTF-8");
        ASSERT_TRUE(locale.Ok()) << locale.Error();
        // As QCoreApplication does at start.
        ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.2f", 1.62);
        ASSERT_STREQ(probe, "1,62") << "the locale must use the decimal comma for this test to mean anything";

        CEflList list;
        list.Add("Canon", "EOS 5D", 1.62);
        const std::string path = Folder() + "/efl.xml";
        ASSERT_EQ(list.SaveCameraFactors(path), S_OK);
        // substr(2) drops the byte-order mark, so that the fragment can be found in the middle of
        // the file.
        EXPECT_NE(Text(testsupport::ReadBytes(path)).find(Utf16File("<factor>1.620000</factor>").substr(2)),
                  std::string::npos);
        CEflList reread;
        ASSERT_EQ(reread.LoadCameraFactors(path), S_OK);
        ASSERT_EQ(reread.items.size(), 1u);
        EXPECT_DOUBLE_EQ(reread.items[0].factor, 1.62);
    }
    // Puts back the locale that was current before the test, then sets the numeric category to "C"
    // in any case.
    std::setlocale(LC_ALL, saved.c_str());
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace
