// Tab and Shift+Tab in the main window: folder tree, file list, the property
// pane's tab strip, its list and its edit button, and back.
#include <QApplication>
#include <QDockWidget>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "PaneTestSupport.h"
#include "ui/folders/FileListView.h"
#include "ui/folders/FoldersTreeDockView.h"
#include "ui/panes/ImagePreviewDockView.h"
#include "ui/panes/PropertyListDialog.h"
#include "ui/widgets/PropertyListCtrl.h"

using namespace panetest;

namespace {

// Five places form the Tab cycle; Toggle and Preview are places outside it, checked separately.
enum class Place { Folders, Files, TabBar, List, EditButton, Toggle, Preview };

const char* Name(Place place)
{
    // Indexed by the enum value, so this order must match the enum's.
    static const char* const names[] = {"folders", "files", "tab bar", "list", "edit button", "toggle", "preview"};
    return names[static_cast<int>(place)];
}

class TabCycleTest : public ::testing::Test {
protected:
    TabCycleTest()
    {
        // Opening on Exif with a one-tag file gives the list items to select.
        f.frame->Settings().options.nLastGroupTab = ZEVUza::kFamilyExif;
        f.Show(MakeJpeg(Folder() + "/a.jpg", 64, 48, {{"Exif.Image.Make", "Canon"}}));
        // Lets the window settle before any focus is set.
        QApplication::processEvents();
    }

    QWidget* Widget(Place place) const
    {
        switch (place) {
        case Place::Folders:
            // The tree inside the folders pane, the widget that takes the focus.
            return f.frame->FoldersPane()->Tree();
        case Place::Files:
            return f.frame->FileList();
        case Place::TabBar:
            return f.Pane().TabBar();
        case Place::List:
            return f.List().Tree();
        case Place::EditButton:
            return f.Pane().EditButton();
        case Place::Toggle:
            return f.Pane().ToggleButton();
        case Place::Preview:
            return f.frame->PreviewPane();
        }
        // Reached only for a value outside the enum.
        return nullptr;
    }

    void FocusOn(Place place) const
    {
        QWidget* widget = Widget(place);
        widget->setFocus(Qt::OtherFocusReason);
        // Events are processed so focus-in handlers run before the test checks the focus.
        QApplication::processEvents();
    }

    PaneFrame f;
};

// Forward, Tab goes Folders, Files, tab bar, list, edit button and back to Folders; Shift+Tab goes
// back along that ring, except that from Folders it lands on the tab bar.
TEST_F(TabCycleTest, TabAndShiftTabMoveRoundTheWindow)
{
    const struct {
        Place from;
        bool shift;
        Place to;
    } rows[] = {
        {Place::Folders, false, Place::Files},      {Place::Files, false, Place::TabBar},
        {Place::TabBar, false, Place::List},        {Place::List, false, Place::EditButton},
        {Place::EditButton, false, Place::Folders}, {Place::Folders, true, Place::TabBar},
        {Place::Files, true, Place::Folders},       {Place::TabBar, true, Place::Files},
        {Place::List, true, Place::TabBar},         {Place::EditButton, true, Place::List},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(Name(row.from)) + (row.shift ? " Shift+Tab" : " Tab"));
        FocusOn(row.from);
        // Asserting the start first makes a failed move name its starting place.
        ASSERT_EQ(QApplication::focusWidget(), Widget(row.from));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, row.shift ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(QApplication::focusWidget(), Widget(row.to)) << "focus on " << Name(row.to) << " expected";
    }
}

TEST_F(TabCycleTest, EnteringTheListSelectsItsFirstItemAndTheButtonTakesEnter)
{
    QPushButton* edit = f.Pane().EditButton();
    ASSERT_GT(f.List().GetCount(), 0);
    // -1 clears the selection, so entering the list must select row 0.
    f.List().SetCurSel(-1);
    FocusOn(Place::TabBar);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(f.List().GetCurSel(), 0);
    // A selection that is there stays.
    const int last = f.List().GetCount() - 1;
    ASSERT_GT(last, 0);
    f.List().SetCurSel(last);
    FocusOn(Place::TabBar);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(f.List().GetCurSel(), last);

    // The edit button reached by Tab has the default look; Enter presses it.
    EXPECT_FALSE(edit->isDefault());
    // Focus is still on the list after the second entry, so Tab moves on to the edit button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), edit);
    EXPECT_TRUE(edit->isDefault());
    int pressed = 0;
    QObject::connect(edit, &QPushButton::clicked, [&] { ++pressed; });
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(pressed, 1);
    // Leaving by Tab, by Shift+Tab or by a click drops the look.
    for (const bool shift : {false, true}) {
        FocusOn(Place::List);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(edit->isDefault());
        QTest::keyClick(edit, Qt::Key_Tab, shift ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_FALSE(edit->isDefault());
    }
    FocusOn(Place::List);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Focus moved by the program to the file list, as a click would move it.
    FocusOn(Place::Files);
    EXPECT_FALSE(edit->isDefault());
}

TEST_F(TabCycleTest, EmptyListAndPlacesOutsideTheCycle)
{
    // An empty list: nothing to select, Tab still goes on.
    f.Show(Folder() + "/missing.jpg");
    FocusOn(Place::TabBar);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Widget(Place::List));
    EXPECT_EQ(f.List().GetCurSel(), -1);

    // The toggle takes no focus; from the preview Tab goes to the folders.
    EXPECT_EQ(Widget(Place::Toggle)->focusPolicy(), Qt::NoFocus);
    // The preview is given click focus here so it can hold the focus; where it still cannot take
    // it, the check is skipped.
    Widget(Place::Preview)->setFocusPolicy(Qt::ClickFocus);
    FocusOn(Place::Preview);
    if (QApplication::focusWidget() == Widget(Place::Preview)) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Widget(Place::Folders));
    }
}

} // namespace
