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

CItemIDList PathId(const std::string& path)
{
    LPITEMIDLIST list = nullptr;
    CItemIDList id;
    if (SUCCEEDED(PathToPidl(&list, path))) {
        id.Attach(list);
    }
    return id;
}

CItemIDList Concat(const CItemIDList& first, const CItemIDList& second)
{
    CItemIDList id;
    id.Attach(PidlConcat(first, second));
    return id;
}

// The index of an absolute path below the tree's root, found level by level.
QModelIndex Find(const CFolderTreeModel& model, const std::string& path)
{
    const CItemIDList owner = PathId(path);
    if (owner.IsEmpty()) {
        return {};
    }
    QModelIndex at;
    for (int level = model.FirstLevelBelowRoot(owner); level < PidlCount(owner); ++level) {
        at = model.FindChildItem(owner.GetItem(level), at);
        if (!at.isValid()) {
            return {};
        }
    }
    return at;
}

class FolderTreeTest : public ::testing::Test {
protected:
    // The tree's top level is the folders of `base` (the program's is "/"),
    // so that the model tester walks a small tree: the one folder `root`.
    void SetUp() override
    {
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

    std::string base = guitest::ScratchDir("tree");
    std::string root = base + "/top";
    CFoldersTreeDockView pane{nullptr, base};
    QAbstractItemModelTester tester{pane.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(FolderTreeTest, ListsFoldersOnlyInNameOrderAndRefillsOnExpandAndCollapse)
{
    EXPECT_EQ(Children(*pane.Model(), {}), QStringList{"top"});
    const QModelIndex tree = Expand(root);
    ASSERT_TRUE(tree.isValid());
    EXPECT_EQ(Children(*pane.Model(), tree), (QStringList{"Beta", "img2", "img10", "link", "x.jpg"}));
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

TEST_F(FolderTreeTest, SelectPathWithAMissingLevel)
{
    // <root>/gone/img2: "gone" is not there, so "img2" is sought among the
    // top level, where it is not either: the first top-level folder.
    const std::string missing = root + "/gone";
    MakeFolder(missing + "/img2");
    const CItemIDList gone = PathId(missing + "/img2");
    ASSERT_FALSE(gone.IsEmpty());
    std::filesystem::remove_all(missing);
    ASSERT_TRUE(pane.SelectPath(gone));
    EXPECT_EQ(pane.Tree()->currentIndex(), pane.Model()->index(0, 0));

    // A missing level whose next level is a top-level folder: the search
    // goes on from there.
    const CItemIDList resumed = Concat(Concat(Concat(PathId(base), Id("no-such-folder")), Id("top")), Id("img2"));
    ASSERT_TRUE(pane.SelectPath(resumed));
    ASSERT_NE(pane.SelectedFolder(), nullptr);
    EXPECT_EQ(pane.SelectedFolder()->Path(), root + "/img2");

    // An empty list: the first top-level folder.
    ASSERT_TRUE(pane.SelectPath(nullptr));
    EXPECT_EQ(pane.SelectedFolder()->Path(), root);
}

} // namespace
