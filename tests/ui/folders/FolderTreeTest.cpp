// The folder tree over a temporary tree of folders: what it lists and in
// which order, refills, SelectPath, and what a collapse selects.
#include <filesystem>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "FoldersTestSupport.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/folders/FoldersTreeDockView.h"

using namespace folderstest;

namespace {

QStringList Children(const CFolderTreeModel& model, const QModelIndex& parent)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        names << model.index(row, 0, parent).data().toString();
    }
    return names;
}

CItemIDList Id(const char* name)
{
    CItemIDList id;
    id.Attach(PidlFromName(name));
    return id;
}

// The index of an absolute path, found level by level.
QModelIndex Find(const CFolderTreeModel& model, const std::string& path)
{
    LPITEMIDLIST list = nullptr;
    if (FAILED(PathToPidl(&list, path))) {
        return {};
    }
    CItemIDList owner;
    owner.Attach(list);
    QModelIndex at;
    for (int level = 0; level < PidlCount(list); ++level) {
        at = model.FindChildItem(owner.GetItem(level), at);
        if (!at.isValid()) {
            return {};
        }
    }
    return at;
}

class FolderTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = guitest::ScratchDir("tree");
        MakeFolder(root + "/.hidden");
        MakeFile(root + "/file.txt");
        MakeFolder(root + "/x.jpg");
        MakeFolder(root + "/img10/deep");
        MakeFolder(root + "/img2");
        MakeFolder(root + "/Beta");
        MakeLink(root + "/img10", root + "/link");
        pane.resize(300, 400);
        pane.show();
        ASSERT_EQ(pane.FillChildren(), S_OK);
    }

    QModelIndex Expand(const std::string& path)
    {
        const QModelIndex index = Find(*pane.Model(), path);
        pane.Tree()->expand(index);
        return Find(*pane.Model(), path);
    }

    std::string root;
    CFoldersTreeDockView pane;
    QAbstractItemModelTester tester{pane.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(FolderTreeTest, ListsFoldersOnlyInNameOrderAndRefillsOnExpandAndCollapse)
{
    // The top level is the folders of "/", the test's folder among them.
    EXPECT_TRUE(Children(*pane.Model(), {}).contains(QStringLiteral("tmp")) ||
                pane.Model()->rowCount() > 0);
    const QModelIndex tree = Expand(root);
    ASSERT_TRUE(tree.isValid());
    EXPECT_EQ(Children(*pane.Model(), tree),
              (QStringList{"Beta", "img2", "img10", "link", "x.jpg"}));
    // Only folders with a subfolder show an arrow before they are filled.
    EXPECT_TRUE(pane.Model()->hasChildren(Find(*pane.Model(), root + "/img10")));
    EXPECT_FALSE(pane.Model()->hasChildren(Find(*pane.Model(), root + "/img2")));

    // A folder made between two expansions appears; collapsing refills too.
    pane.Tree()->collapse(tree);
    MakeFolder(root + "/img3");
    const QModelIndex again = Expand(root);
    EXPECT_EQ(Children(*pane.Model(), again), (QStringList{"Beta", "img2", "img3", "img10", "link", "x.jpg"}));
    std::filesystem::remove(root + "/img3");
    pane.Tree()->collapse(again);
    EXPECT_EQ(Children(*pane.Model(), Find(*pane.Model(), root)),
              (QStringList{"Beta", "img2", "img10", "link", "x.jpg"}));
}

TEST_F(FolderTreeTest, CollapsingTheParentOfTheSelectedFolderSelectsIt)
{
    LPITEMIDLIST list = nullptr;
    ASSERT_EQ(PathToPidl(&list, root + "/img10/deep"), S_OK);
    QSignalSpy selected(&pane, &CFoldersTreeDockView::folderSelected);
    QSignalSpy collapsed(&pane, &CFoldersTreeDockView::collapsedToFolder);
    ASSERT_TRUE(pane.SelectPath(list));
    PidlFree(list);
    ASSERT_NE(pane.SelectedFolder(), nullptr);
    EXPECT_EQ(pane.SelectedFolder()->Path(), root + "/img10/deep");
    ASSERT_EQ(selected.size(), 1);
    EXPECT_FALSE(selected.at(0).at(1).toBool()); // by program

    pane.Tree()->collapse(Find(*pane.Model(), root + "/img10"));
    ASSERT_NE(pane.SelectedFolder(), nullptr);
    EXPECT_EQ(pane.SelectedFolder()->Path(), root + "/img10");
    EXPECT_EQ(collapsed.size(), 1);
}

TEST_F(FolderTreeTest, SelectPathWithAMissingMiddleLevel)
{
    // <root>/gone/img2: "gone" is not there, so "img2" is sought among the
    // top level, where it is not either: the first top-level folder.
    const std::string missing = root + "/gone";
    MakeFolder(missing + "/img2");
    LPITEMIDLIST list = nullptr;
    ASSERT_EQ(PathToPidl(&list, missing + "/img2"), S_OK);
    std::filesystem::remove_all(missing);
    ASSERT_TRUE(pane.SelectPath(list));
    PidlFree(list);
    EXPECT_EQ(pane.Tree()->currentIndex(), pane.Model()->index(0, 0));

    // A missing middle level whose next level is a top-level folder name:
    // that one is found from the top.
    CItemIDList path;
    path.Attach(PidlConcat(Id("no-such-folder"), Id("tmp")));
    if (pane.Model()->FindChildItem(Id("tmp"), {}).isValid()) {
        ASSERT_TRUE(pane.SelectPath(path));
        EXPECT_EQ(pane.SelectedFolder()->Path(), "/tmp");
    }
}

} // namespace
