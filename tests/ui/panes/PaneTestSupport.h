// The main frame as the property pane's tests use it: fake dialogs that
// record the value editors asked for, a frame that records the runs it is
// asked to start, and JPEGs with or without an embedded thumbnail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/frame/MainFrame.h"
#include "ui/model/ValueEditing.h"
#include "ui/seams/FrameDialogs.h"
#include "ui/seams/FramePrompts.h"

class CPropertyListCtrl;
class CPropertyListDialog;

namespace panetest {

class SilentPrompts final : public IFramePrompts {
public:
    bool AskYesNo(QWidget*, const QString&) override { return false; }
    void ShowMessage(QWidget*, const QString&, Icon, bool) override {}
};

// Records every value editor asked for and answers with `answer`; an OK
// (`answer`) with `changes` marks the edited entry, as an editor whose value
// was changed does.
class FakeDialogs final : public IFrameDialogs {
public:
    struct Editor {
        std::uint32_t key = 0;
        int repeatIndex = 0;
        bool operator==(const Editor&) const = default;
    };

    bool RunOptions(CMainFrame&, int) override { return false; }
    bool RunEditSheet(CMainFrame&) override { return false; }
    bool RunValueEditor(CMainFrame& frame, std::uint32_t key, int repeatIndex) override
    {
        editors.push_back({key, repeatIndex});
        editCopyEntries.push_back(frame.EditCopy()->GetItemCount(0));
        if (answer && changes) {
            if (ZEVUza::CImiMetadata::POSITION pos = ValueEditing::FindNthItem(*frame.EditCopy(), key, repeatIndex)) {
                frame.EditCopy()->GetAt(pos).SetModified(true);
            }
        }
        return answer;
    }
    bool EditDateTime(QWidget*, IFramePrompts&, const ZEVUza::CImiVar*, ZEVUza::CImiVarPtr&) override { return false; }
    bool EditGpsCoord(QWidget*, IFramePrompts&, const ZEVUza::CImiVar*, ZEVUza::CImiVarPtr&) override { return false; }
    bool ChooseOpenFile(QWidget*, const FileDialogRequest&, QString&) override { return false; }
    bool ChooseSaveFile(QWidget*, const FileDialogRequest&, QString&) override { return false; }

    bool answer = false;
    bool changes = true;
    std::vector<Editor> editors;
    // The entries of the edit copy when each editor opened.
    std::vector<int> editCopyEntries;
};

// Records the runs it is asked to start.
class WorkRecordingFrame : public CMainFrame {
public:
    WorkRecordingFrame(IFramePrompts* prompts, IFrameDialogs* dialogs) : CMainFrame(prompts, dialogs) {}
    void StartWork(int workCode) override { works.push_back(workCode); }
    std::vector<int> works;
};

// The frame, shown and active, with the start options, no columns and no
// category states (the settings of an earlier test in this process are
// dropped).
struct PaneFrame {
    SilentPrompts prompts;
    FakeDialogs dialogs;
    std::unique_ptr<WorkRecordingFrame> frame;

    PaneFrame();
    ~PaneFrame();

    CPropertyListDialog& Pane() const;
    CPropertyListCtrl& List() const;
    // The key of a registry path; a path the registry lacks fails the test.
    ZEVUza::TagKey Key(const std::string& path) const;
    // Shows `path` as the file list's focused row does.
    void Show(const std::string& path) const { frame->OnFileListItemChanged(path); }
    // Texts of the tabs, in order.
    std::vector<std::string> Tabs() const;
    // "name=value" of every list item, categories as "[name]".
    std::vector<std::string> Items() const;
    // The index of the first item with this name, or -1.
    int IndexOf(const std::string& name) const;
};

// A JPEG of width x height with the metadata; `thumbnail` (JPEG bytes, or any
// bytes) is stored as its embedded thumbnail when not empty.
std::string MakeJpeg(const std::string& path, int width, int height, const guitest::Entries& exif,
                     const guitest::Entries& iptc = {}, const guitest::Entries& xmp = {},
                     const std::vector<std::uint8_t>& thumbnail = {});

// Appends one Iptc dataset `key` per value to the file's Iptc data.
void AddIptcValues(const std::string& path, const std::string& key, const std::vector<std::string>& values);

// The bytes of a w x h JPEG without metadata.
std::vector<std::uint8_t> JpegBytes(int width, int height);

// A scratch folder of this test.
std::string Folder();

} // namespace panetest
