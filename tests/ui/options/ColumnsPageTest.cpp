// The columns page: the tag list and the chosen list kept in line through
// clicks, buttons and keys, and what reaches the working key list.
#include "OptionsTestSupport.h"

#include <QComboBox>
#include <QFocusEvent>

#include <functional>

#include "ui/options/CustomizeColumnsDlgPage.h"
#include "ui/model/TagGroups.h"
#include "ui/options/SelectedListBox.h"

using namespace optionstest;
using namespace ZEVUza;
using Page = CCustomizeColumnsDlgPage;

namespace {

// Fixture for the columns page: page 0 of the options dialog, its group combo, and the count of
// all tags, which is what the tag list shows while "All" is chosen.
class ColumnsPage : public OptionsTest {
public:
    Page& OpenPage() { return *Open(0).ColumnsPage(); }
    QComboBox* Groups(Page& page) const { return Control<QComboBox>(&page, Page::IDC_GROUP); }
    // Selector 0 stands for "All" in TagsOfGroup, so this is the tag list's full length.
    std::size_t TagsOfAll() const { return TagsOfGroup(*registry, 0).size(); }
};

// On opening, the combo shows "All" followed by the groups in registry order. The chosen list
// holds the working keys in their order, titled by the registry, and the tag list shows every tag
// with exactly those two selected.
TEST_F(ColumnsPage, OpensWithTheWorkingKeysAndEveryTag)
{
    workingKeys = Keys({"/Exif/Photo/Flash", "/File/Main/FileName"});
    Page& page = OpenPage();
    QComboBox* groups = Groups(page);
    EXPECT_EQ(groups->currentText(), "All");
    EXPECT_EQ(groups->itemText(1), "/File");
    EXPECT_EQ(groups->itemText(2), "/File/Main");
    EXPECT_EQ(Paths(page.ChosenList()), (std::vector<std::string>{"/Exif/Photo/Flash", "/File/Main/FileName"}));
    EXPECT_EQ(page.ChosenList()->item(1)->text().toStdString(), registry->GetTagTitle(Key("/File/Main/FileName")));
    EXPECT_EQ(page.TagList()->count(), static_cast<int>(TagsOfAll()));
    EXPECT_EQ(page.TagList()->selectedItems().size(), 2);
    // An empty mismatch means the tag list's selection and the chosen list hold the same tags. The
    // action table checks this after every single step.
    EXPECT_TRUE(SelectionMismatch(page.TagList(), page.ChosenList()).empty());
    // Multi-selection lets each click toggle one tag on its own, while the chosen list has one
    // current item at a time for moving and deleting.
    EXPECT_EQ(page.TagList()->selectionMode(), QAbstractItemView::MultiSelection);
    EXPECT_EQ(page.ChosenList()->selectionMode(), QAbstractItemView::SingleSelection);
}

// One step of a sequence the user performs on the page.
using Step = std::function<void(ColumnsPage&, Page&)>;

// Chooses the group whose combo text is `path`, which refills the tag list with that group's tags.
Step Group(const char* path)
{
    return [path](ColumnsPage& t, Page& page) { ChooseGroup(t.Groups(page), path); };
}
// Clicks the tag list item that carries the key of `path`; that item must be visible in the group
// now shown.
Step ClickTag(const char* path)
{
    return [path](ColumnsPage& t, Page& page) { ClickItem(page.TagList(), t.Key(path)); };
}
Step Press(unsigned id)
{
    return [id](ColumnsPage&, Page& page) { Click(&page, id); };
}
// Sets the chosen list's current row; -1 leaves no current item.
Step Current(int row)
{
    return [row](ColumnsPage&, Page& page) { page.ChosenList()->setCurrentRow(row); };
}
// Sends one key press to the chosen list, which is where the move and delete shortcuts are
// handled.
Step Type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return [key, modifiers](ColumnsPage&, Page& page) { QTest::keyClick(page.ChosenList(), key, modifiers); };
}

// Each case opens the page on `start`, runs its steps, and expects `chosen`, which must also reach
// `workingKeys` on OK. For the buttons case: Make, Model, Flash with row 1 current; Move Up gives
// Model, Make, Flash; a second Move Up at the top does nothing; row 1 then moved down gives Model,
// Flash, Make with row 2 current. Shift+Up and Ctrl+Down move a tag and the current row follows
// it, while plain Up moves only the current row.
TEST_F(ColumnsPage, ActionSequencesTable)
{
    const struct {
        const char* name;
        std::vector<std::string> start;
        std::vector<Step> steps;
        std::vector<std::string> chosen;
        int current; // current row of the chosen list afterwards (-2: not checked)
    } cases[] = {
        {"a click appends, a second click removes wherever it stands",
         {"/Exif/Image/Make", "/Exif/Photo/Flash", "/Exif/Image/Model"},
         {Group("/Exif/Image"), ClickTag("/Exif/Image/Artist"), ClickTag("/Exif/Image/Make")},
         {"/Exif/Photo/Flash", "/Exif/Image/Model", "/Exif/Image/Artist"},
         -2},
        {"select in one group, switch, select all and remove all there: the first group's tags stay",
         {},
         {Group("/Exif/Image"), ClickTag("/Exif/Image/Make"), ClickTag("/Exif/Image/Model"), Group("/File/Main"),
          Press(Page::IDC_SELECT_ALL), Press(Page::IDC_REMOVE_ALL)},
         {"/Exif/Image/Make", "/Exif/Image/Model"},
         -2},
        {"select all appends the shown group's missing tags in list order",
         {"/File/Main/FileName"},
         {Group("/File/Main"), Press(Page::IDC_SELECT_ALL)},
         {"/File/Main/FileName", "/File/Main/FilePath", "/File/Main/FileLocation", "/File/Main/FileExtension",
          "/File/Main/FileSize", "/File/Main/DateCreation", "/File/Main/DateLastAccess", "/File/Main/DateLastWrite",
          "/File/Main/FileOSType"},
         -2},
        {"deleted, then another tag clicked: the deleted one does not come back",
         {"/Exif/Image/Make", "/Exif/Image/Model"},
         {Group("/Exif/Image"), Current(0), Press(Page::IDC_DELETE), ClickTag("/Exif/Image/Artist")},
         {"/Exif/Image/Model", "/Exif/Image/Artist"},
         -2},
        {"Shift+Up, Ctrl+Down, Shift+Delete",
         {"/Exif/Image/Make", "/Exif/Image/Model", "/Exif/Photo/Flash"},
         {Current(2), Type(Qt::Key_Up, Qt::ShiftModifier)},
         {"/Exif/Image/Make", "/Exif/Photo/Flash", "/Exif/Image/Model"},
         1},
        {"Ctrl+Down moves the current tag down",
         {"/Exif/Image/Make", "/Exif/Image/Model", "/Exif/Photo/Flash"},
         {Current(0), Type(Qt::Key_Down, Qt::ControlModifier)},
         {"/Exif/Image/Model", "/Exif/Image/Make", "/Exif/Photo/Flash"},
         1},
        {"Shift+Delete deletes the current tag",
         {"/Exif/Image/Make", "/Exif/Image/Model", "/Exif/Photo/Flash"},
         {Current(1), Type(Qt::Key_Delete, Qt::ShiftModifier)},
         {"/Exif/Image/Make", "/Exif/Photo/Flash"},
         -2},
        {"Up alone only moves the current item",
         {"/Exif/Image/Make", "/Exif/Image/Model", "/Exif/Photo/Flash"},
         {Current(2), Type(Qt::Key_Up)},
         {"/Exif/Image/Make", "/Exif/Image/Model", "/Exif/Photo/Flash"},
         1},
        {"Delete alone deletes nothing",
         {"/Exif/Image/Make", "/Exif/Image/Model"},
         {Current(0), Type(Qt::Key_Delete)},
         {"/Exif/Image/Make", "/Exif/Image/Model"},
         0},
        {"the buttons move up and down",
         {"/Exif/Image/Make", "/Exif/Image/Model", "/Exif/Photo/Flash"},
         {Current(1), Press(Page::IDC_MOVE_UP), Press(Page::IDC_MOVE_UP), Current(1), Press(Page::IDC_MOVE_DOWN)},
         {"/Exif/Image/Model", "/Exif/Photo/Flash", "/Exif/Image/Make"},
         2},
        {"up on the first and down on the last do nothing",
         {"/Exif/Image/Make", "/Exif/Image/Model"},
         {Current(0), Press(Page::IDC_MOVE_UP), Type(Qt::Key_Up, Qt::ShiftModifier), Current(1),
          Press(Page::IDC_MOVE_DOWN), Type(Qt::Key_Down, Qt::ControlModifier)},
         {"/Exif/Image/Make", "/Exif/Image/Model"},
         1},
        {"buttons without a current tag do nothing",
         {"/Exif/Image/Make", "/Exif/Image/Model"},
         {Current(-1), Press(Page::IDC_MOVE_UP), Press(Page::IDC_MOVE_DOWN), Press(Page::IDC_DELETE)},
         {"/Exif/Image/Make", "/Exif/Image/Model"},
         -1},
        {"defaults",
         {"/Exif/Image/Make"},
         {Group("/Exif/Image"), Press(Page::IDC_DEFAULTS)},
         {"/File/Main/FileName", "/Exif/Photo/FocalLength", "/Exif/Photo/ExposureTime", "/Exif/Photo/Aperture",
          "/Exif/Photo/Flash"},
         -2},
        {"remove all with every tag shown empties the list",
         {"/Exif/Image/Make", "/Iptc/Application/City"},
         {Press(Page::IDC_REMOVE_ALL)},
         {},
         -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Keys turns the paths into registry keys, so every case starts from its own working list.
        workingKeys = Keys(c.start);
        Page& page = OpenPage();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            c.steps[i](*this, page);
            EXPECT_TRUE(SelectionMismatch(page.TagList(), page.ChosenList()).empty()) << "after step " << i;
        }
        EXPECT_EQ(Paths(page.ChosenList()), c.chosen);
        // -2 marks a case whose current row is not checked.
        if (c.current != -2) {
            EXPECT_EQ(page.ChosenList()->currentRow(), c.current);
        }
        Click(dialog.get(), 1);
        EXPECT_EQ(Paths(workingKeys), c.chosen);
    }
}

// Defaults change `workingKeys` at once, so the Cancel that follows keeps the five default tags.
// The combo also goes back to "All" with every tag listed.
TEST_F(ColumnsPage, DefaultsReachTheRecordAtOnce)
{
    workingKeys = Keys({"/Exif/Image/Make"});
    Page& page = OpenPage();
    ChooseGroup(Groups(page), "/Exif/Image");
    Click(&page, Page::IDC_DEFAULTS);
    const std::vector<std::string> defaults = {"/File/Main/FileName", "/Exif/Photo/FocalLength",
                                               "/Exif/Photo/ExposureTime", "/Exif/Photo/Aperture", "/Exif/Photo/Flash"};
    EXPECT_EQ(Paths(workingKeys), defaults);
    // The tag list shows every tag again, and the combo says so.
    EXPECT_EQ(Groups(page)->currentText(), "All");
    EXPECT_EQ(page.TagList()->count(), static_cast<int>(TagsOfAll()));
    Click(dialog.get(), 2);
    EXPECT_EQ(Paths(workingKeys), defaults);
}

// A FocusIn event sent for a mouse reason makes row 0 current in a filled list that has no current
// item. It leaves an empty list at -1 and leaves an existing current row alone.
TEST_F(ColumnsPage, FocusMakesTheFirstItemCurrent)
{
    // Focus by a mouse click, for which the list itself would set no current item.
    workingKeys = {};
    Page& empty = OpenPage();
    QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(empty.ChosenList(), &focus);
    EXPECT_EQ(empty.ChosenList()->currentRow(), -1);

    workingKeys = Keys({"/Exif/Image/Make", "/Exif/Image/Model"});
    Page& filled = OpenPage();
    filled.ChosenList()->setCurrentRow(-1);
    QApplication::sendEvent(filled.ChosenList(), &focus);
    EXPECT_EQ(filled.ChosenList()->currentRow(), 0);
    // A current item stays current.
    filled.ChosenList()->setCurrentRow(1);
    QApplication::sendEvent(filled.ChosenList(), &focus);
    EXPECT_EQ(filled.ChosenList()->currentRow(), 1);
}

// The page neither merges the repeated Make nor drops the key the test treats as unknown; all
// three come back through OK in their order.
TEST_F(ColumnsPage, AKeyListedTwiceAndAnUnknownKeyAreKept)
{
    // The record may hold anything the settings file held.
    workingKeys = {Key("/Exif/Image/Make"), 0x7F7F0001u, Key("/Exif/Image/Make")};
    Page& page = OpenPage();
    EXPECT_EQ(page.ChosenList()->count(), 3);
    Click(dialog.get(), 1);
    EXPECT_EQ(workingKeys, (std::vector<TagKey>{Key("/Exif/Image/Make"), 0x7F7F0001u, Key("/Exif/Image/Make")}));
}

} // namespace
