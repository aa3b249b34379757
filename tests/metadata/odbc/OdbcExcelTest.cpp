// The ODBC access layer driving our workbook driver with the connect strings
// and statements of the Excel exchange files, exactly as the exchange code
// sends them.
#include "tests/metadata/odbc/OdbcTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using OdbcTest::ReadError;
using OdbcTest::TempDir;
using Table = std::vector<std::vector<std::string>>;

std::string GuiConnect(const std::string& path)
{
    return "ODBC;Provider=MSDASQL;Driver={Microsoft Excel Driver (*.xls)};ReadOnly=false;DBQ=" + path + ";IMEX=1";
}

std::string BatchConnect(const std::string& path)
{
    return "ODBC;Provider=MSDASQL;Driver={Microsoft Excel Driver (*.xls)};ReadOnly=false;DBQ=" + path + ";";
}

// Apostrophes doubled, as the exchange code puts values into SQL.
std::string Quote(const std::string& value)
{
    std::string quoted;
    for (char c : value) {
        quoted += c;
        if (c == '\'') {
            quoted += '\'';
        }
    }
    return quoted;
}

// What the exchange code does to read a sheet: header, then GetFieldString per
// column while not at the end.
Table ReadSheet(COdbcDatabase& db, std::vector<std::string>& names)
{
    Table rows;
    COdbcRecordset rs(&db);
    EXPECT_TRUE(rs.Open("SELECT * FROM [Zandrel$]", dbcForwardReadOnly, 0)) << OdbcTest::FirstError(db);
    names.clear();
    for (int i = 0; i < rs.GetFieldCount(); ++i) {
        char name[64] = {};
        EXPECT_TRUE(rs.GetFieldName(i, name, sizeof(name)));
        names.push_back(name);
    }
    while (!rs.IsEOF()) {
        std::vector<std::string> row;
        for (int i = 0; i < rs.GetFieldCount(); ++i) {
            std::string value = "<no text>";
            EXPECT_TRUE(rs.GetFieldString(i, value));
            row.push_back(value);
        }
        rows.push_back(row);
        if (!rs.MoveNext()) {
            ADD_FAILURE() << OdbcTest::FirstError(db);
            break;
        }
    }
    rs.Close();
    return rows;
}

TEST(OdbcExcel, TallRoundTripThroughTheSystemsConnectStrings)
{
    const std::string path = TempDir() + "/Export folder/tall.xls";
    std::filesystem::create_directories(TempDir() + "/Export folder");
    std::string longValue;
    while (longValue.size() < 9000) {
        longValue += "Длинный текст O'Neil; ";
    }
    const Table rows = {{"/File/Main/FilePath", "/home/user/Фото/IMG 0001.jpg"},
                        {"/Exif/Image/Artist", "Анна O'Brien"},
                        {"", ""}, // the empty separator row is a real row
                        {"/Exif/Photo/UserComment", longValue},
                        {"/Iptc/Application2/Caption", "it's ''quoted'' [x] (y)"}};

    COdbcSystem system;
    ASSERT_TRUE(system.Init());
    {
        COdbcDatabase db(&system);
        ASSERT_TRUE(db.Open(nullptr, GuiConnect(path), "", "", 0)) << OdbcTest::FirstError(db);
        ASSERT_TRUE(db.Execute("CREATE TABLE Zandrel (Tag TEXT, ValueOfTag TEXT)", dbcForwardReadOnly, 0))
            << OdbcTest::FirstError(db);
        for (const auto& row : rows) {
            ASSERT_TRUE(db.Execute("INSERT INTO Zandrel (Tag, ValueOfTag) VALUES ('" + Quote(row[0]) + "', '"
                                       + Quote(row[1]) + "')",
                                   dbcForwardReadOnly, 0))
                << OdbcTest::FirstError(db);
        }
        // A second CREATE of the same sheet fails with the driver's own state,
        // its message split into source and description.
        EXPECT_FALSE(db.Execute("CREATE TABLE Zandrel (Tag TEXT, ValueOfTag TEXT)", dbcForwardReadOnly, 0));
        ASSERT_GE(db.GetErrors()->GetCount(), 1);
        const OdbcTest::ErrorText error = ReadError(db.GetErrors()->GetError(0));
        EXPECT_EQ(error.state, "42S01");
        EXPECT_EQ(error.source.empty(), false) << error.message;
        EXPECT_EQ(error.source.front(), '[');
        EXPECT_EQ(error.message.rfind(error.source, 0), 0u);
        EXPECT_FALSE(error.description.empty());
        EXPECT_NE(error.description.front(), '[');
        db.Close(); // the workbook is written here
    }
    ASSERT_TRUE(OdbcTest::FileExists(path));

    // Read back through the batch form of the connect string.
    COdbcDatabase db(&system);
    ASSERT_TRUE(db.Open(nullptr, BatchConnect(path), "", "", 0)) << OdbcTest::FirstError(db);
    std::vector<std::string> names;
    EXPECT_EQ(ReadSheet(db, names), rows);
    EXPECT_EQ(names, (std::vector<std::string>{"Tag", "ValueOfTag"}));
    db.Close();
    system.Free();
}

TEST(OdbcExcel, WideRoundTripWithAddedColumns)
{
    const std::string path = TempDir() + "/wide.xls";
    COdbcSystem system;
    ASSERT_TRUE(system.Init());
    {
        COdbcDatabase db(&system);
        ASSERT_TRUE(db.Open(nullptr, BatchConnect(path), "", "", 0)) << OdbcTest::FirstError(db);
        ASSERT_TRUE(db.Execute("CREATE TABLE Zandrel (_File_Main_FilePath TEXT)", dbcForwardReadOnly, 0))
            << OdbcTest::FirstError(db);
        ASSERT_TRUE(db.Execute("ALTER TABLE Zandrel ADD _Exif_Image_Artist TEXT", dbcForwardReadOnly, 0))
            << OdbcTest::FirstError(db);
        ASSERT_TRUE(db.Execute("ALTER TABLE Zandrel ADD [Name with blank 'and' (parens)] TEXT", dbcForwardReadOnly, 0))
            << OdbcTest::FirstError(db);
        ASSERT_TRUE(db.Execute("INSERT INTO Zandrel VALUES ('/a/1.jpg', 'Пётр', '')", dbcForwardReadOnly, 0))
            << OdbcTest::FirstError(db);
        ASSERT_TRUE(db.Execute("INSERT INTO Zandrel VALUES ('/a/2.jpg', '', 'x''y')", dbcForwardReadOnly, 0))
            << OdbcTest::FirstError(db);
        // A row with the wrong number of values fails and adds nothing.
        EXPECT_FALSE(db.Execute("INSERT INTO Zandrel VALUES ('/a/3.jpg', 'too few')", dbcForwardReadOnly, 0));
        EXPECT_EQ(ReadError(db.GetErrors()->GetError(0)).state, "21S01");
        db.Close();
    }
    COdbcDatabase db(&system);
    ASSERT_TRUE(db.Open(nullptr, GuiConnect(path), "", "", 0)) << OdbcTest::FirstError(db);
    std::vector<std::string> names;
    EXPECT_EQ(ReadSheet(db, names), (Table{{"/a/1.jpg", "Пётр", ""}, {"/a/2.jpg", "", "x'y"}}));
    EXPECT_EQ(names, (std::vector<std::string>{"_File_Main_FilePath", "_Exif_Image_Artist",
                                               "Name with blank 'and' (parens)"}));
    // A sheet that is not there.
    COdbcRecordset rs(&db);
    EXPECT_FALSE(rs.Open("SELECT * FROM [Missing$]", dbcForwardReadOnly, 0));
    EXPECT_EQ(ReadError(db.GetErrors()->GetError(0)).state, "42S02");
    db.Close();
    system.Free();
}

} // namespace
