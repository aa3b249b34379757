// The frame as the work tests drive it: a folder of real JPEGs read into the
// file list, rows selected, runs through the real command worker, the
// progress log, the test's own Trash, and ExifTool as the reader of the
// results.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPlainTextEdit>
#include <gtest/gtest.h>

class QProcess;

#include "resources/StringTable.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/frame/MainFrame.h"
#include "ui/seams/FrameDialogs.h"
#include "ui/seams/FramePrompts.h"

namespace worktest {

// The string table's text of `id`.
inline std::string Text(unsigned id)
{
    return LoadResString(id);
}

// Answers every question with `answer` and records the questions.
class Prompts final : public IFramePrompts {
public:
    bool AskYesNo(QWidget*, const QString& text) override
    {
        questions.push_back(text.toStdString());
        return answer;
    }
    void ShowMessage(QWidget*, const QString& text, Icon, bool) override { messages.push_back(text.toStdString()); }
    bool answer = true;
    std::vector<std::string> questions;
    std::vector<std::string> messages;
};

// The edit sheet runs `edit` on the frame and answers `answer`; it records
// how many entries of the edit copy carried a mark when it opened.
class Dialogs final : public IFrameDialogs {
public:
    bool RunOptions(CMainFrame&, int) override { return false; }
    bool RunEditSheet(CMainFrame& frame) override;
    bool RunValueEditor(CMainFrame& frame, std::uint32_t key, int repeatIndex) override
    {
        return valueEditor && valueEditor(frame, key, repeatIndex);
    }
    bool EditDateTime(QWidget*, IFramePrompts&, const ZEVUza::CImiVar*, ZEVUza::CImiVarPtr&) override { return false; }
    bool EditGpsCoord(QWidget*, IFramePrompts&, const ZEVUza::CImiVar*, ZEVUza::CImiVarPtr&) override { return false; }
    bool ChooseOpenFile(QWidget*, const FileDialogRequest&, QString&) override
    {
        ++fileDialogs;
        return false;
    }
    bool ChooseSaveFile(QWidget*, const FileDialogRequest&, QString&) override
    {
        ++fileDialogs;
        return false;
    }

    bool answer = true;
    // File dialogs asked for (each answered Cancel).
    int fileDialogs = 0;
    std::function<void(CMainFrame&)> edit;
    // The value editor's work on the frame's edit copy; none: Cancel.
    std::function<bool(CMainFrame&, std::uint32_t, int)> valueEditor;
    int sheets = 0;
    std::vector<int> marksAtOpen;
};

// The program's frame; `beforeStep` runs at the start of each file's step.
class WorkFrame : public CMainFrame {
public:
    WorkFrame(IFramePrompts* prompts, IFrameDialogs* dialogs) : CMainFrame(prompts, dialogs) {}
    HRESULT OnWorkItem(int row, int code) override
    {
        ++steps;
        if (beforeStep) {
            beforeStep(row);
        }
        return CMainFrame::OnWorkItem(row, code);
    }
    std::function<void(int row)> beforeStep;
    int steps = 0;
};

// ExifTool's listing of a file (-j -G1 -a): "Group:Tag" to its value as JSON
// text.
using ToolTags = std::map<std::string, std::string>;
ToolTags ExifTool(const std::string& path);
// The value of `key` in a listing, "<missing>" where it has none.
std::string Tag(const ToolTags& tags, const std::string& key);
// The differences of `after` from `before`, leaving out the file system's
// tags, ExifTool's own, the places of blocks a write may move and the keys
// in `changed`; one line per difference.
std::vector<std::string> Differences(const ToolTags& before, const ToolTags& after,
                                     const std::vector<std::string>& changed);
bool HasGroup(const ToolTags& tags, const std::string& groupPrefix);

// The standard photo of these tests: Exif (Make, Model, Artist), Iptc (City)
// and Xmp (dc:creator, photoshop:Country), mode 0644.
void MakePhoto(const std::string& path, int width = 64, int height = 48);

// Entries of the test's Trash (names in files/), and the Path= of an entry's
// .trashinfo.
std::vector<std::string> TrashEntries();
std::string TrashInfoPath(const std::string& name);
void EmptyTrash();
// Names of the folder's files that begin with "IMI".
std::vector<std::string> ImiFiles(const std::string& folder);
unsigned FileMode(const std::string& path);

class WorkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The frame over `folder`, its files read into the list (columns: Make,
    // Artist); without `waitForRead`, the reader may still be reading them.
    void Open(const std::string& folder, bool waitForRead = true);
    // Selects `rows` (model rows) and makes `current` the current row.
    void Select(const std::vector<int>& rows, int current);
    // The edit sheet sets Artist on the edit copy.
    void EditArtist(const char* artist);
    // Runs `start` and waits until the command worker has ended.
    bool Run(const std::function<void()>& start);
    // The progress log, with "\n" for line breaks; empty when there is no dialog.
    std::string Log() const;
    std::vector<int> SelectedRows() const;
    std::string RowPath(int row) const;
    ZEVUza::TagKey Key(const char* path) const;

    Prompts prompts;
    Dialogs dialogs;
    std::unique_ptr<WorkFrame> frame;
};

// The window's work judged as its user judges it, by the files afterwards:
// the clears and the imports share this group.
class WindowImportTruth : public WorkTest {
protected:
    // A folder of a.jpg and b.jpg (the standard photo), open in the frame,
    // both selected, one-file exchange on.
    void TwoPhotos(const std::string& name)
    {
        dir = guitest::ScratchDir(name);
        a = dir + "/a.jpg";
        b = dir + "/b.jpg";
        MakePhoto(a);
        MakePhoto(b);
        Open(dir);
        frame->Settings().options.bOneFileExchange = 1;
        frame->Settings().options.bRecycleOriginal = 0;
        Select({0, 1}, 0);
    }
    void ClearLog()
    {
        if (CProgressDialog* progress = frame->GetProgressDialog(false)) {
            progress->Log()->clear();
        }
    }
    // The export of both photos into one file of the form `exportTo` writes.
    std::string Export(const std::string& name, HRESULT (CMainFrame::*exportTo)())
    {
        const std::string path = guitest::ScratchDir(dir.substr(dir.rfind('/') + 1) + "-files") + "/" + name;
        frame->SetExportPath(path);
        EXPECT_EQ((frame.get()->*exportTo)(), S_OK) << Log();
        ClearLog();
        Select({0, 1}, 0);
        return path;
    }

    std::string dir;
    std::string a;
    std::string b;
};

// Dispatches events until `done`; false after 60 s.
bool WaitFor(const std::function<bool()>& done);

// Another writer: flock(1) holds `image`'s lock, touches `ready`, and after a
// second ExifTool sets the image's Copyright (it replaces the file by a
// rename). True once it holds the lock.
bool StartLockedWriter(QProcess& other, const std::string& image, const std::string& ready);

} // namespace worktest
