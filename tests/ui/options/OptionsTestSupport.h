// Shared pieces of the options dialog's tests: prompts and file dialogs that
// record instead of showing boxes, the four records the dialog edits over a
// standard registry, and clicks into the dialog's lists.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "dictionary/StandardRegistry.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/options/OptionsPropertyDlg.h"
#include "ui/options/TagChoice.h"
#include "ui/seams/FrameDialogs.h"
#include "ui/seams/FramePrompts.h"

namespace optionstest {

class RecordingPrompts final : public IFramePrompts {
public:
    struct Message {
        QString text;
        Icon icon = Icon::None;
        bool titled = false;
    };

    bool AskYesNo(QWidget*, const QString&) override { return false; }
    void ShowMessage(QWidget*, const QString& text, Icon icon, bool titled) override
    {
        messages.push_back({text, icon, titled});
    }
    void ShowDialogWarning(QWidget*, const QString& text) override { warnings.push_back(text); }
    void Beep() override { ++beeps; }

    std::vector<Message> messages;
    std::vector<QString> warnings;
    int beeps = 0;
};

// Answers the file dialogs with the paths set here (empty: Cancel) and
// records what was asked.
class FileDialogs final : public IFrameDialogs {
public:
    bool RunOptions(CMainFrame&, int) override { return false; }
    bool RunEditSheet(CMainFrame&) override { return false; }
    bool RunValueEditor(CMainFrame&, std::uint32_t, int) override { return false; }
    bool EditDateTime(QWidget*, IFramePrompts&, const ZEVUza::CImiVar*, ZEVUza::CImiVarPtr&) override { return false; }
    bool EditGpsCoord(QWidget*, IFramePrompts&, const ZEVUza::CImiVar*, ZEVUza::CImiVarPtr&) override { return false; }
    bool ChooseOpenFile(QWidget*, const FileDialogRequest& request, QString& path) override
    {
        openRequests.push_back(request);
        path = QString::fromStdString(openPath);
        return !openPath.empty();
    }
    bool ChooseSaveFile(QWidget*, const FileDialogRequest& request, QString& path) override
    {
        saveRequests.push_back(request);
        path = QString::fromStdString(savePath);
        return !savePath.empty();
    }

    std::string openPath;
    std::string savePath;
    std::vector<FileDialogRequest> openRequests;
    std::vector<FileDialogRequest> saveRequests;
};

// The records of one dialog run and the dialog over them.
class OptionsTest : public ::testing::Test {
public:
    ZEVUza::TagKey Key(const std::string& path) const
    {
        const ZEVUza::TagKey key = registry->GetTagKey(path);
        EXPECT_NE(key, 0u) << path;
        return key;
    }
    std::vector<ZEVUza::TagKey> Keys(const std::vector<std::string>& paths) const
    {
        std::vector<ZEVUza::TagKey> keys;
        for (const std::string& path : paths) {
            keys.push_back(Key(path));
        }
        return keys;
    }
    std::vector<std::string> Paths(const std::vector<ZEVUza::TagKey>& keys) const
    {
        std::vector<std::string> paths;
        for (const ZEVUza::TagKey key : keys) {
            const ZEVUza::CTagsRegNode* node = registry->FindNodeByKey(key);
            paths.push_back(node != nullptr ? ZEVUza::CTagsRegistryServer::GetNodePath(node) : "?");
        }
        return paths;
    }
    // The paths of a list's items, top to bottom.
    std::vector<std::string> Paths(const QListWidget* list) const
    {
        std::vector<ZEVUza::TagKey> keys;
        for (int i = 0; i < list->count(); ++i) {
            keys.push_back(ItemKey(list->item(i)));
        }
        return Paths(keys);
    }

    // The dialog over the records, shown.
    COptionsPropertyDlg& Open(int page = 0)
    {
        dialog = std::make_unique<COptionsPropertyDlg>(workingKeys, cameras, options, exportTemplate, page, *registry,
                                                       prompts, dialogs);
        dialog->show();
        QApplication::processEvents();
        return *dialog;
    }

    void TearDown() override { dialog.reset(); }

    ZEVUza::CStandardRegistry registry;
    RecordingPrompts prompts;
    FileDialogs dialogs;
    std::vector<ZEVUza::TagKey> workingKeys;
    CEflList cameras;
    COptions options;
    CExportTemplate exportTemplate;
    std::unique_ptr<COptionsPropertyDlg> dialog;
};

// The child control with the given id (its objectName) inside `parent`.
template <class T>
T* Control(QWidget* parent, unsigned id)
{
    T* control = parent->findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

inline void Click(QWidget* parent, unsigned id)
{
    if (auto* button = Control<QAbstractButton>(parent, id)) {
        button->click();
    }
}

// Chooses the combo's item with this text as the user does.
inline void ChooseGroup(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
}

// A mouse click on the list's first item with this key.
inline void ClickItem(QListWidget* list, ZEVUza::TagKey key)
{
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        if (ItemKey(item) == key) {
            list->scrollToItem(item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
            return;
        }
    }
    ADD_FAILURE() << "no item with key " << key;
}

// Where the tag list and the chosen list disagree: every shown tag that is
// selected but not chosen, or chosen but not selected. Empty when the
// page's rule holds.
inline std::vector<ZEVUza::TagKey> SelectionMismatch(const QListWidget* tags, const QListWidget* chosen)
{
    std::vector<ZEVUza::TagKey> chosenKeys;
    for (int i = 0; i < chosen->count(); ++i) {
        chosenKeys.push_back(ItemKey(chosen->item(i)));
    }
    std::vector<ZEVUza::TagKey> mismatch;
    for (int i = 0; i < tags->count(); ++i) {
        const ZEVUza::TagKey key = ItemKey(tags->item(i));
        const bool isChosen = std::find(chosenKeys.begin(), chosenKeys.end(), key) != chosenKeys.end();
        if (isChosen != tags->item(i)->isSelected()) {
            mismatch.push_back(key);
        }
    }
    return mismatch;
}

} // namespace optionstest
