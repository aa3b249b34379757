// Workbooks whose structure lies (chains that loop or run past the end, sector
// tables naming one sector many times, far cells, shared records), made by the
// forge and read through unixODBC: each connect fails as damage with a reason,
// and nothing is written.
#include "XlsDriverTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/WorkbookForge.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace xlstest;

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

class HostileWorkbook : public ::testing::Test {
protected:
    TestFolder folder;
};

TEST_F(HostileWorkbook, TheForgesSoundWorkbookReads)
{
    const std::string path = folder.Path("sound.xls");
    WriteFile(path, forge::SoundWorkbook());
    EXPECT_EQ(ReadTable(BatchConnect(path), "Zandrel"),
              (Table{{"/Exif/Image/Artist", "Forged Artist"}, {"/Exif/Image/Make", "Forge"}}));
}

TEST_F(HostileWorkbook, EachIsRefusedAsDamageAndLeftAlone)
{
    const std::string path = folder.Path("hostile.xls");
    for (const forge::Hostile& h : forge::HostileWorkbooks()) {
        SCOPED_TRACE(h.name);
        WriteFile(path, h.bytes);
        for (const std::string& connect : {GuiConnect(path), BatchConnect(path)}) {
            Connection db;
            ASSERT_FALSE(db.Open(connect));
            EXPECT_EQ(db.Error().state, "08004");
            EXPECT_NE(db.Error().message.find("The workbook \"" + path + "\" is damaged: "), std::string::npos)
                << db.Error().message;
        }
        EXPECT_EQ(ReadFile(path), h.bytes);
    }
}

// A sheet's cells are read when a statement first names it; a rewrite must
// still carry every other sheet whole.
TEST_F(HostileWorkbook, ARewriteKeepsTheSheetsNoStatementRead)
{
    const std::string path = folder.Path("three.xls");
    std::vector<forge::Sheet> sheets = {{"First", {{0, 0, "a"}, {1, 0, "1"}}},
                                        {"Zandrel", forge::TallCells()},
                                        {"Last", {{0, 0, "x"}, {0, 1, "y"}, {3, 1, "deep"}}}};
    WriteFile(path, forge::CompoundFile(forge::WorkbookStream(sheets)).Bytes());
    {
        Connection db;
        ASSERT_TRUE(db.Open(BatchConnect(path))) << db.Error().message;
        ASSERT_EQ(db.Exec("INSERT INTO Zandrel (Tag, ValueOfTag) VALUES ('k', 'v')"), SQL_SUCCESS)
            << db.Error().message;
        ASSERT_EQ(db.Close(), SQL_SUCCESS) << db.Error().message;
    }
    EXPECT_EQ(ReadTable(BatchConnect(path), "First"), (Table{{"1"}}));
    EXPECT_EQ(ReadTable(BatchConnect(path), "Last"), (Table{{"", ""}, {"", ""}, {"", "deep"}}));
    EXPECT_EQ(ReadTable(BatchConnect(path), "Zandrel"),
              (Table{{"/Exif/Image/Artist", "Forged Artist"}, {"/Exif/Image/Make", "Forge"}, {"k", "v"}}));
}

} // namespace
