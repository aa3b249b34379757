// The frame's folder work end to end on JPEGs made here: the start folder
// selected and read at first idle, the status texts, Ctrl+A, F5, a sort
// after the fill and the settings command.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "FoldersTestSupport.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/folders/FileListView.h"
#include "ui/folders/FoldersTreeDockView.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/ModalDialogs.h"
#include "ui/seams/FramePrompts.h"

using namespace folderstest;

namespace {

// Every question is answered No and every message is dropped, so no prompt can block a test.
class SilentPrompts final : public IFramePrompts {
public:
    bool AskYesNo(QWidget*, const QString&) override { return false; }
    void ShowMessage(QWidget*, const QString&, Icon, bool) override {}
};

// The options dialog answers as told and may change the working keys.
class OptionsDialogs final : public CFrameDialogs {
public:
    // Records the page and the keys the frame offered, then lets `edit` change the frame's working
    // keys in place; the return value stands for OK (true) or Cancel (false).
    bool RunOptions(CMainFrame& frame, int page) override
    {
        pages.push_back(page);
        // Copied before `edit` runs, so this holds what the frame offered, not what the edit left.
        keysSeen = frame.WorkingKeys();
        if (edit) {
            edit(frame.WorkingKeys());
        }
        return answer;
    }
    // Only counts calls and always cancels, so a test can prove the edit sheet was never opened.
    bool RunEditSheet(CMainFrame&) override
    {
        ++sheets;
        return false;
    }
    bool answer = false;
    int sheets = 0;
    std::function<void(std::vector<ZEVUza::TagKey>&)> edit;
    std::vector<int> pages;
    std::vector<ZEVUza::TagKey> keysSeen;
};

// A frame whose start folder is `folder`, shown, with its first fill done.
class FrameFoldersTest : public ::testing::Test {
protected:
    // The frame is built first so that Key below can use its registry; the settings are set before
    // show, so the first idle reads the start folder with two columns, Make at 90 and Model at 80.
    void Open(const std::string& folder)
    {
        frame = std::make_unique<CMainFrame>(&prompts, &dialogs);
        frame->Settings().startFolder = folder;
        frame->Settings().columns = {{Key("/Exif/Image/Make"), 90}, {Key("/Exif/Image/Model"), 80}};
        frame->resize(900, 600);
        frame->show();
        frame->activateWindow();
        (void)QTest::qWaitForWindowActive(frame.get());
    }
    // Tests also call this by hand to open a second frame; the null check makes the automatic call
    // after such a test do nothing.
    void TearDown() override
    {
        if (frame != nullptr) {
            frame->close();
            frame.reset();
        }
    }
    // Uses the frame's registry once there is a frame, else the registry server; Keys gives 0 when
    // there is no server either.
    ZEVUza::TagKey Key(const char* path) { return frame != nullptr ? frame->Registry().GetTagKey(path) : Keys(path); }
    static ZEVUza::TagKey Keys(const char* path);
    QString Status(int pane) const { return frame->StatusPane(pane)->text(); }
    // Done only when pane 0 shows the ready text and the reader thread has ended; false after 20
    // s.
    bool WaitRead()
    {
        return WaitUntil(
            [&] { return Status(0) == QString::fromUtf8("Готово ") && !frame->FolderReader().IsRunning(); });
    }
    CFileListView& List() const { return *frame->FileList(); }

    SilentPrompts prompts;
    OptionsDialogs dialogs;
    std::unique_ptr<CMainFrame> frame;
};

ZEVUza::TagKey FrameFoldersTest::Keys(const char* path)
{
    return ZEVUza::CTagsRegistryServer::GetServer() != nullptr
               ? ZEVUza::CTagsRegistryServer::GetServer()->GetTagKey(path)
               : 0;
}

// Two JPEGs and a text file: a.jpg has Make Canon and Model EOS, b.jpg only Make Nikon, and only
// the two JPEGs become rows.
std::string PhotoFolder(const char* name)
{
    const std::string dir = guitest::ScratchDir(name);
    EXPECT_TRUE(guitest::MakeJpeg(dir + "/a.jpg", 16, 12, {{"Exif.Image.Make", "Canon"}, {"Exif.Image.Model", "EOS"}}));
    EXPECT_TRUE(guitest::MakeJpeg(dir + "/b.jpg", 16, 12, {{"Exif.Image.Make", "Nikon"}}));
    MakeFile(dir + "/notes.txt");
    return dir;
}

TEST_F(FrameFoldersTest, StartFolderIsSelectedAndReadAtFirstIdle)
{
    const std::string dir = PhotoFolder("frame-start");
    Open(dir);
    ASSERT_TRUE(WaitRead());
    ASSERT_NE(frame->FoldersPane()->SelectedFolder(), nullptr);
    EXPECT_EQ(frame->FoldersPane()->SelectedFolder()->Path(), dir);
    // notes.txt is not listed, so there are two rows, in name order.
    ASSERT_EQ(List().Model()->rowCount(), 2);
    EXPECT_EQ(List().Model()->index(0, 0).data().toString(), QStringLiteral("Canon"));
    EXPECT_EQ(List().Model()->index(0, 1).data().toString(), QStringLiteral("EOS"));
    EXPECT_EQ(List().Model()->index(1, 0).data().toString(), QStringLiteral("Nikon"));
    // b.jpg has no Model, so its cell is empty.
    EXPECT_EQ(List().Model()->index(1, 1).data().toString(), QString());
    ASSERT_NE(List().GetFocusedRow(), nullptr);
    // After the fill the focus goes to the first row.
    EXPECT_EQ(List().GetFocusedRow()->path, dir + "/a.jpg");
    EXPECT_EQ(Status(1), QStringLiteral("Number of Files: 2"));
    EXPECT_FALSE(frame->IsWaitCursorShown());
    guitest::SaveScreenshot(frame.get(), "main-frame-folders");
}

TEST_F(FrameFoldersTest, EmptyFolderShowsDoneAndNoFiles)
{
    const std::string dir = guitest::ScratchDir("frame-empty");
    Open(dir);
    ASSERT_TRUE(WaitRead());
    EXPECT_EQ(Status(1), QStringLiteral("Number of Files: 0"));
    EXPECT_EQ(List().Model()->rowCount(), 0);
}

TEST_F(FrameFoldersTest, NoStartFolderSelectsNothing)
{
    Open("");
    // With no folder to read there is nothing to wait for, so a fixed 50 ms wait lets the first
    // idle run.
    QTest::qWait(50);
    EXPECT_GT(frame->FoldersPane()->Model()->rowCount(), 0);
    EXPECT_EQ(frame->FoldersPane()->SelectedFolder(), nullptr);
    // Closed and freed by hand so the next Open gets a fresh frame with the missing folder as its
    // start.
    frame->close();
    frame.reset();
    Open(guitest::TestRoot() + "/no-such-folder");
    QTest::qWait(50);
    EXPECT_EQ(frame->FoldersPane()->SelectedFolder(), nullptr);
    EXPECT_EQ(List().Model()->rowCount(), 0);
}

TEST_F(FrameFoldersTest, CtrlASelectsEveryRowOnlyWhenThereAreRows)
{
    const std::string empty = guitest::ScratchDir("frame-keys-empty");
    Open(empty);
    ASSERT_TRUE(WaitRead());
    // Ctrl+A is sent to the focused tree: with no rows the tree keeps the focus and nothing is
    // selected.
    frame->FoldersPane()->Tree()->setFocus();
    QApplication::processEvents();
    QTest::keyClick(frame->FoldersPane()->Tree(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(frame->FoldersPane()->Tree()->hasFocus());
    EXPECT_TRUE(List().SelectedRows().empty());
    // Ends this frame by hand; Open below makes a new one.
    TearDown();

    const std::string dir = PhotoFolder("frame-keys-full");
    Open(dir);
    ASSERT_TRUE(WaitRead());
    frame->FoldersPane()->Tree()->setFocus();
    QApplication::processEvents();
    QTest::keyClick(frame->FoldersPane()->Tree(), Qt::Key_A, Qt::ControlModifier);
    // With rows, both are selected and the focus moves to the list.
    EXPECT_EQ(List().SelectedRows(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(List().hasFocus());
}

TEST_F(FrameFoldersTest, F5ReadsTheFolderAgainOrOnlyRebuildsTheColumns)
{
    const std::string dir = PhotoFolder("frame-f5");
    Open(dir);
    ASSERT_TRUE(WaitRead());
    // Made after the first read, so only the second read can list it: 3 rows.
    ASSERT_TRUE(guitest::MakeJpeg(dir + "/c.jpg", 8, 8));
    QTest::keyClick(frame->FoldersPane()->Tree(), Qt::Key_F5);
    ASSERT_TRUE(WaitRead());
    EXPECT_EQ(List().Model()->rowCount(), 3);
    EXPECT_EQ(Status(1), QStringLiteral("Number of Files: 3"));

    // Without a selected folder only the columns are made anew.
    frame->FoldersPane()->Tree()->selectionModel()->clearCurrentIndex();
    // A third column in the settings: the F5 below builds the columns from them, 3 columns and no
    // rows, since no folder is current.
    frame->Settings().columns.push_back({Key("/Exif/Photo/ExposureTime"), 60});
    QTest::keyClick(frame->FoldersPane()->Tree(), Qt::Key_F5);
    QApplication::processEvents();
    EXPECT_EQ(List().Model()->columnCount(), 3);
    EXPECT_EQ(List().Model()->rowCount(), 0);
    EXPECT_FALSE(frame->FolderReader().IsRunning());
}

// F5 lists the current folder's folders anew, and the count of the last
// fill goes as soon as the next one starts.
TEST_F(FrameFoldersTest, F5ShowsNewFoldersAndTheCountOfTheFillOnScreen)
{
    const std::string dir = PhotoFolder("frame-f5-tree");
    std::filesystem::create_directory(dir + "/old");
    Open(dir);
    ASSERT_TRUE(WaitRead());
    ASSERT_EQ(Status(1), QStringLiteral("Number of Files: 2"));
    QTreeView* tree = frame->FoldersPane()->Tree();
    const QModelIndex current = tree->currentIndex();
    ASSERT_TRUE(current.isValid());
    // Expanded so the check after the refresh can show the node stays open.
    tree->expand(current);
    // Reads the children under the tree's current index at each call, since the refresh may
    // rebuild the nodes.
    const auto Children = [&] {
        std::vector<std::string> names;
        const QModelIndex now = tree->currentIndex();
        for (int row = 0; row < tree->model()->rowCount(now); ++row) {
            names.push_back(tree->model()->index(row, 0, now).data().toString().toStdString());
        }
        return names;
    };
    ASSERT_EQ(Children(), std::vector<std::string>{"old"});

    std::filesystem::create_directory(dir + "/new");
    ASSERT_TRUE(guitest::MakeJpeg(dir + "/c.jpg", 8, 8));
    // Called directly, and the checks below run before any dispatch, so they see the state just
    // after the new fill began.
    frame->OnRefreshFolder();
    // The new fill has begun: no count of the old one.
    EXPECT_NE(Status(1), QStringLiteral("Number of Files: 2"));
    // The new folder comes first: children are in name order.
    EXPECT_EQ(Children(), (std::vector<std::string>{"new", "old"}));
    EXPECT_TRUE(tree->isExpanded(tree->currentIndex()));
    ASSERT_TRUE(WaitRead());
    EXPECT_EQ(Status(1), QStringLiteral("Number of Files: 3"));
}

TEST_F(FrameFoldersTest, ASortAfterTheFillOrdersEveryRowAndTheNextReadClearsIt)
{
    // 300 files read on the reader threads: Nikon, Canon, then none, over
    // and over.
    const std::string dir = guitest::ScratchDir("frame-sort");
    const std::string sources = guitest::ScratchDir("frame-sort-sources");
    ASSERT_TRUE(guitest::MakeJpeg(sources + "/0.jpg", 8, 8, {{"Exif.Image.Make", "Nikon"}}));
    ASSERT_TRUE(guitest::MakeJpeg(sources + "/1.jpg", 8, 8, {{"Exif.Image.Make", "Canon"}}));
    ASSERT_TRUE(guitest::MakeJpeg(sources + "/2.jpg", 8, 8));
    std::vector<std::string> names;
    // File i is a copy of source i % 3: Nikon for 0, Canon for 1, no Make for 2.
    for (int i = 0; i < 300; ++i) {
        char name[16];
        // Zero padded so the name order is the order of i; e.g. 7 gives "p007.jpg", which fits the
        // 16 bytes.
        std::snprintf(name, sizeof name, "p%03d.jpg", i);
        std::filesystem::copy_file(sources + "/" + std::to_string(i % 3) + ".jpg", dir + "/" + name);
        names.push_back(name);
    }
    Open(dir);
    ASSERT_TRUE(WaitRead());
    ASSERT_EQ(List().Model()->rowCount(), 300);
    EXPECT_EQ(Status(1), QStringLiteral("Number of Files: 300"));

    // Descending by Make: the Nikon files, the Canon files, then those
    // without a Make, each kind in the folder's order.
    List().horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    std::vector<std::string> expected;
    // Built kind by kind: Nikon rows p000, p003, p006 and so on up to p297, then Canon from p001,
    // then the files without a Make from p002.
    for (int kind = 0; kind < 3; ++kind) {
        for (int i = kind; i < 300; i += 3) {
            expected.push_back(dir + "/" + names[static_cast<std::size_t>(i)]);
        }
    }
    std::vector<std::string> sorted;
    for (int row = 0; row < 300; ++row) {
        sorted.push_back(List().Model()->GetRow(row)->path);
    }
    EXPECT_EQ(sorted, expected);

    // F5: the folder's order again, without a sort mark.
    QTest::keyClick(frame->FoldersPane()->Tree(), Qt::Key_F5);
    ASSERT_TRUE(WaitRead());
    // -1 means no section shows a sort indicator.
    EXPECT_EQ(List().horizontalHeader()->sortIndicatorSection(), -1);
    ASSERT_EQ(List().Model()->rowCount(), 300);
    for (int row = 0; row < 300; ++row) {
        // Each row must be back in name order; the failing row number is printed.
        ASSERT_EQ(List().Model()->GetRow(row)->path, dir + "/" + names[static_cast<std::size_t>(row)]) << row;
    }
}

TEST_F(FrameFoldersTest, SettingsCommand)
{
    const std::string dir = PhotoFolder("frame-settings");
    Open(dir);
    ASSERT_TRUE(WaitRead());
    const ZEVUza::TagKey make = Key("/Exif/Image/Make");
    const ZEVUza::TagKey model = Key("/Exif/Image/Model");
    // Resizing the section changes the width kept in the settings, as the next assert shows.
    frame->FileList()->horizontalHeader()->resizeSection(0, 130);
    const std::vector<CColumnInfo> before = frame->Settings().columns;
    ASSERT_EQ(before, (std::vector<CColumnInfo>{{make, 130}, {model, 80}}));

    // Cancel: nothing changes.
    dialogs.answer = false;
    // The edit clears the keys but the dialog answers Cancel, so the settings and the list stay as
    // they were.
    dialogs.edit = [](std::vector<ZEVUza::TagKey>& keys) { keys.clear(); };
    frame->OnSettings();
    // Page 0 is the one asked for.
    EXPECT_EQ(dialogs.pages, std::vector<int>{0});
    EXPECT_EQ(dialogs.keysSeen, (std::vector<ZEVUza::TagKey>{make, model}));
    EXPECT_EQ(frame->Settings().columns, before);
    EXPECT_EQ(List().Model()->rowCount(), 2);
    EXPECT_EQ(List().Model()->columnCount(), 2);

    // OK with Model removed, then OK with it added again: it starts at 100,
    // Make keeps its width, and the folder is read again each time.
    ASSERT_TRUE(guitest::MakeJpeg(dir + "/c.jpg", 8, 8));
    const ZEVUza::TagKey exposure = Key("/Exif/Photo/ExposureTime");
    dialogs.answer = true;
    // Model is dropped and the exposure column is new, so it gets width 100 while Make keeps 130.
    dialogs.edit = [&](std::vector<ZEVUza::TagKey>& keys) { keys = {make, exposure}; };
    frame->OnSettings();
    EXPECT_EQ(frame->Settings().columns, (std::vector<CColumnInfo>{{make, 130}, {exposure, 100}}));
    // Each OK reads the folder again, so the wait is needed before the next step.
    ASSERT_TRUE(WaitRead());
    frame->FileList()->horizontalHeader()->resizeSection(1, 70);
    // Model comes back at 100, not its old 80; the exposure column keeps the 70 set just before.
    dialogs.edit = [&](std::vector<ZEVUza::TagKey>& keys) { keys.push_back(model); };
    frame->OnSettings();
    EXPECT_EQ(frame->Settings().columns, (std::vector<CColumnInfo>{{make, 130}, {exposure, 70}, {model, 100}}));
    ASSERT_TRUE(WaitRead());
    EXPECT_EQ(List().Model()->columnCount(), 3);
    // Three rows, since c.jpg was made before the reads.
    EXPECT_EQ(List().Model()->rowCount(), 3);
    EXPECT_EQ(List().columnWidth(0), 130);
}

// The menu a context-menu event on `target` pops up, if any.
QMenu* ContextMenuOf(QWidget* owner, QWidget* target, QContextMenuEvent::Reason reason, QPoint at = {})
{
    // The event carries the point both local to `target` and global; sendEvent delivers it at
    // once, and the dispatch lets the menu show.
    QContextMenuEvent event(reason, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    QApplication::processEvents();
    // Any menu is found by its object name among the owner's children, so an earlier menu still
    // there would also be found.
    return owner->findChild<QMenu*>(QStringLiteral("pathMenu"));
}

QStringList ActionTexts(const QMenu* menu)
{
    // Texts in the menu's order.
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        texts << action->text();
    }
    return texts;
}

TEST_F(FrameFoldersTest, ContextMenusOpenOrCopyThePathOfARowOrFolder)
{
    const std::string dir = PhotoFolder("frame-menus");
    Open(dir);
    ASSERT_TRUE(WaitRead());
    const QStringList texts{QStringLiteral("Открыть"), QStringLiteral("Копировать путь")};

    // The keyboard on the list: the first selected row.
    List().selectRow(1);
    // On the keyboard the menu is for the first selected row, here row 1, b.jpg.
    QMenu* menu = ContextMenuOf(&List(), &List(), QContextMenuEvent::Keyboard);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(ActionTexts(menu), texts);
    QApplication::clipboard()->clear();
    // The second action copies the path to the clipboard.
    menu->actions().at(1)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(dir + "/b.jpg"));
    menu->close();
    QApplication::processEvents();
    // The first menu is deleted so the search for the list's menu below cannot find it again.
    delete List().findChild<QMenu*>(QStringLiteral("pathMenu"));

    // The mouse below the last row: no menu.
    QWidget* viewport = List().viewport();
    // Only two rows, so a point 3 px above the bottom of the viewport is below the last row.
    EXPECT_EQ(ContextMenuOf(&List(), viewport, QContextMenuEvent::Mouse, QPoint(5, viewport->height() - 3)), nullptr);

    // The keyboard on the tree: the selected folder.
    QWidget* tree = frame->FoldersPane()->Tree();
    // The folder menu is a child of the folders pane, not of the tree.
    menu = ContextMenuOf(frame->FoldersPane(), tree, QContextMenuEvent::Keyboard);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(ActionTexts(menu), texts);
    QApplication::clipboard()->clear();
    menu->actions().at(1)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(dir));
    menu->close();
}

// A double-click in the folder tree expands or collapses; it never opens the
// edit sheet, whose OK would rewrite every selected file.
TEST_F(FrameFoldersTest, DoubleClickInTheTreeOnlyExpandsOrCollapses)
{
    const std::string dir = PhotoFolder("frame-dblclick");
    std::filesystem::create_directory(dir + "/inner");
    Open(dir);
    ASSERT_TRUE(WaitRead());
    // Every row is selected, so an edit sheet opened by mistake would have files to act on.
    List().selectAll();
    QTreeView* tree = frame->FoldersPane()->Tree();
    const QModelIndex current = tree->currentIndex();
    ASSERT_TRUE(current.isValid());
    // Scrolled into view so the centre of the item's rectangle is on screen.
    tree->scrollTo(current);
    const QPoint at = tree->visualRect(current).center();
    const bool expanded = tree->isExpanded(current);
    // As a mouse sends it: a click, then the second press as a double-click.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
    // The expanded state has flipped and no edit sheet was asked for.
    EXPECT_NE(tree->isExpanded(current), expanded);
    EXPECT_EQ(dialogs.sheets, 0);
}

} // namespace
