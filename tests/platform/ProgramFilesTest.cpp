// Where the program's parts are looked for: beside the running program
// first (the build's bin/), then where an install puts them, from either of
// the install's program folders; and the first folder that holds a part wins.
#include "platform/ProgramFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Folders = std::vector<std::string>;

TEST(ProgramFiles, FoldersTriedInTurn)
{
    struct Case {
        const char* program;
        Folders parts;
        Folders data;
    };
    const Case cases[] = {
        {"/home/u/zandrel/build/release/bin",
         {"/home/u/zandrel/build/release/bin", "/home/u/zandrel/build/release/lib/zandrel"},
         {"/home/u/zandrel/build/release/bin", "/home/u/zandrel/build/release/share/zandrel"}},
        {"/usr/bin", {"/usr/bin", "/usr/lib/zandrel"}, {"/usr/bin", "/usr/share/zandrel"}},
        {"/usr/lib/zandrel", {"/usr/lib/zandrel"}, {"/usr/lib/zandrel", "/usr/share/zandrel"}},
        {"/opt/photo tools/lib/zandrel",
         {"/opt/photo tools/lib/zandrel"},
         {"/opt/photo tools/lib/zandrel", "/opt/photo tools/share/zandrel"}},
        {"/bin", {"/bin", "/lib/zandrel"}, {"/bin", "/share/zandrel"}},
        {"/lib/zandrel", {"/lib/zandrel"}, {"/lib/zandrel", "/share/zandrel"}},
        // Folders that are no install's: the folder alone.
        {"/home/u/tools", {"/home/u/tools"}, {"/home/u/tools"}},
        {"/home/u/mybin", {"/home/u/mybin"}, {"/home/u/mybin"}},
        {"/home/u/zandrel", {"/home/u/zandrel"}, {"/home/u/zandrel"}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgramFiles::PartFolders(c.program), c.parts) << c.program;
        EXPECT_EQ(ProgramFiles::DataFolders(c.program), c.data) << c.program;
    }
}

// This test program runs in the build's bin/, where the build puts every part.
TEST(ProgramFiles, BuildFolderHoldsEveryPart)
{
    const std::string bin = std::filesystem::canonical(ZANDREL_BIN_DIR).string();
    EXPECT_EQ(ProgramFiles::ProgramFolder(), bin);
    for (const char* part : {"zandrel-window", "CrashReport", "libzandrel_xlsodbc.so", "odbcinst.ini"}) {
        EXPECT_EQ(ProgramFiles::PartPath(part), bin + "/" + part);
    }
    EXPECT_EQ(ProgramFiles::DataPath("help"), bin + "/help");
    // What is nowhere is named where it was looked for first.
    EXPECT_EQ(ProgramFiles::PartPath("no-such-part"), bin + "/no-such-part");
}

} // namespace
