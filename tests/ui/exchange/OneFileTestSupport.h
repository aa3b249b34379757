// The frame as the one-file exchange tests drive it: a folder of three real
// JPEGs in the file list, the file dialogs answered with a chosen path, and
// independent readers of what the exports wrote (Python's XML parser and
// xlrd, ExifTool for the images).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Oracles.h"
#include "tests/ui/work/WorkTestSupport.h"
#include "ui/frame/MainFrame.h"
#include "ui/seams/FrameDialogs.h"

namespace exchangetest {

// Answers the file dialogs with `answer` (empty: Cancel) and records them.
class Dialogs final : public IFrameDialogs {
public:
    struct Request {
        bool save = false;
        FileDialogRequest request;
    };
    bool RunOptions(CMainFrame&, int) override { return false; }
    bool RunEditSheet(CMainFrame&) override { return false; }
    bool RunValueEditor(CMainFrame&, std::uint32_t, int) override { return false; }
    bool EditDateTime(QWidget*, IFramePrompts&, const ZEVUza::CImiVar*, ZEVUza::CImiVarPtr&) override { return false; }
    bool EditGpsCoord(QWidget*, IFramePrompts&, const ZEVUza::CImiVar*, ZEVUza::CImiVarPtr&) override { return false; }
    bool ChooseOpenFile(QWidget*, const FileDialogRequest& request, QString& path) override;
    bool ChooseSaveFile(QWidget*, const FileDialogRequest& request, QString& path) override;

    QString answer;
    std::vector<Request> requests;
};

// The program's frame; StartWork is recorded (and not run).
class Frame : public CMainFrame {
public:
    Frame(IFramePrompts* prompts, IFrameDialogs* dialogs) : CMainFrame(prompts, dialogs) {}
    void StartWork(int code) override { started.push_back(code); }
    std::vector<int> started;
};

// The three images: "a.jpg" (Make Canon; Artist with a comma, an apostrophe,
// a double quote, a line break and Cyrillic; City Minsk), "b.jpg" (Make
// Nikon; Keywords a, b, c) and "c 100%.jpg" (Make Pentax, no Iptc).
extern const char* const kArtist;

class OneFileTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The frame over the folder, every row selected, option [5] on.
    void Open();
    void SelectAll();
    void SelectNone();
    void SelectRows(const std::vector<int>& rows);
    std::string Log() const;
    std::string Path(const char* name) const { return folder + "/" + name; }
    ZEVUza::TagKey Key(const char* path) const;
    // The template: its keys by path, in use.
    void UseTemplate(const std::vector<const char*>& paths);

    worktest::Prompts prompts;
    Dialogs dialogs;
    std::unique_ptr<Frame> frame;
    std::string folder; // the images
    std::string out;    // the exchange files
};

// Runs `command` in a shell; its standard output. Fails the test when it
// exits with another status than 0.
std::string Shell(const std::string& command);
// The XML document as Python's parser reads it: the root's name, its child
// elements' names, and per child the (tag, value) pairs of its Properties.
struct XmlRead {
    std::string root;
    std::vector<std::string> children;
    std::vector<std::vector<std::pair<std::string, std::string>>> groups;
};
XmlRead ReadXml(const std::string& path);
// The first sheet of a workbook as xlrd reads it: its name and every row's
// cell texts.
struct SheetRead {
    std::string name;
    std::vector<std::vector<std::string>> rows;
};
SheetRead ReadSheet(const std::string& path);
// A workbook written through our driver: the sheet "Zandrel" with the
// columns of `rows[0]` and the other rows as records.
void WriteWorkbook(const std::string& path, const std::vector<std::vector<std::string>>& rows);
using testsupport::ReadFile;
struct FileStamp {
    std::string bytes;
    long long mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp Stamp(const std::string& path);

} // namespace exchangetest
