// The property pane of the main frame: its tabs and the remembered tab, the
// items and what the options hide, the category states, the description and
// the value editors of a double-click.
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "PaneTestSupport.h"
#include "metadata/ImiMetadata.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/panes/ImagePreviewDockView.h"
#include "ui/panes/PropertyListDialog.h"
#include "ui/widgets/PropertyListCtrl.h"

using namespace panetest;
using namespace ZEVUza;

namespace {

// Gives the registry's title for a key, so expected tab texts and item names come from whatever
// text the registry gives rather than fixed strings.
std::string Title(const PaneFrame& f, TagKey key)
{
    return f.frame->Registry().GetTagTitle(key);
}

// Each test builds a fresh PaneFrame, so the columns, category states and options a test sets do
// not leak into the next one.
class PropertyPaneTest : public ::testing::Test {
protected:
    // File, Exif (Image and Photo) and Xmp; no Iptc.
    std::string ExifXmpFile(const std::string& name)
    {
        // Two Image tags and two Photo tags give the Exif tab both categories, and one Xmp
        // property adds the Xmp tab; with no Iptc the tabs are File, Exif and Xmp.
        return MakeJpeg(Folder() + "/" + name, 64, 48,
                        {{"Exif.Image.Make", "Canon"},
                         {"Exif.Image.Orientation", "1"},
                         {"Exif.Photo.ExposureTime", "1/125"},
                         {"Exif.Photo.ISOSpeedRatings", "200"}},
                        {}, {{"Xmp.dc.format", "image/jpeg"}});
    }

    PaneFrame f;
};

// The remembered family only picks the opening tab: showing a file never rewrites it, and only a
// click on a tab does.
TEST_F(PropertyPaneTest, TabsFollowTheFamiliesAndOnlyTheUsersChoiceIsRemembered)
{
    const std::string first = ExifXmpFile("first.jpg");
    const std::string exifOnly = MakeJpeg(Folder() + "/exif.jpg", 64, 48, {{"Exif.Image.Make", "Canon"}});
    // This is set before Show, because the pane reads the remembered family when it builds the
    // tabs.
    f.frame->Settings().options.nLastGroupTab = kFamilyExif;

    f.Show(first);
    const std::vector<std::string> tabs = {Title(f, kFamilyFile), Title(f, kFamilyExif), Title(f, kFamilyXmp)};
    EXPECT_EQ(f.Tabs(), tabs);
    // Exif is index 1 because the File tab comes first.
    EXPECT_EQ(f.Pane().TabBar()->currentIndex(), 1);
    EXPECT_EQ(f.Pane().GetTabValue(2), kFamilyXmp);
    EXPECT_EQ(f.Items().front(), "[" + Title(f, kGroupExifImage) + "]");
    EXPECT_EQ(f.frame->Settings().options.nLastGroupTab, kFamilyExif);

    // The user picks Xmp: remembered, and the list shows the Xmp groups.
    QTabBar* bar = f.Pane().TabBar();
    // A real click on the tab, so the path a user takes records the choice.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(bar->currentIndex(), 2);
    EXPECT_EQ(f.frame->Settings().options.nLastGroupTab, kFamilyXmp);
    ASSERT_GT(f.List().GetCount(), 0);
    // A row's data is shifted left by 16 before FamilyOfKey: a selector such as 0x0201 becomes key
    // 0x02010000, which names the family the first Xmp row belongs to.
    EXPECT_EQ(FamilyOfKey(static_cast<TagKey>(f.List().GetItemData(0)) << 16), kFamilyXmp);

    // The next file with Xmp opens on Xmp; one without on its first tab; the
    // remembered family stays what the user chose.
    f.Show(ExifXmpFile("second.jpg"));
    // second.jpg has an Xmp tab, so the remembered Xmp family opens it at index 2.
    EXPECT_EQ(bar->currentIndex(), 2);
    f.Show(exifOnly);
    // exifOnly has no Xmp tab, so the pane falls back to index 0 and leaves the remembered family
    // alone.
    EXPECT_EQ(bar->currentIndex(), 0);
    EXPECT_EQ(f.frame->Settings().options.nLastGroupTab, kFamilyXmp);
}

// With only the selected tags shown, the list follows the columns: a column whose tag the file
// lacks is dropped, and the rest keep column order rather than group order.
TEST_F(PropertyPaneTest, SelectedTagsShowTheColumnsTheFileHasInColumnOrder)
{
    const std::string path = ExifXmpFile("a.jpg");
    const TagKey iso = f.Key("/Exif/Photo/ISOSpeedRatings");
    const TagKey make = f.Key("/Exif/Image/Make");
    const TagKey city = f.Key("/Iptc/Application/City");
    // city is an Iptc tag and the file has no Iptc, so it has no row; make comes after iso here
    // although it sits in the Image group.
    f.frame->Settings().columns = {{iso, 100}, {city, 100}, {make, 100}};
    f.frame->Settings().options.bShowSelectedTagsOnly = 1;
    f.frame->Settings().options.nLastGroupTab = kFamilyExif;

    f.Show(path);
    EXPECT_EQ(f.Tabs(), std::vector<std::string>{LoadResString(ResId::IDS_SELECTED_TAGS_TAB)});
    // The single tab stands for no family, so its value is 0.
    EXPECT_EQ(f.Pane().GetTabValue(0), 0);
    const std::vector<std::string> items = {Title(f, iso) + "=200", Title(f, make) + "=Canon"};
    EXPECT_EQ(f.Items(), items);
    EXPECT_EQ(f.List().GetItemData(0), iso);
    // Showing the selected tags leaves the remembered family as it was, so the toggle can return
    // to it.
    EXPECT_EQ(f.frame->Settings().options.nLastGroupTab, kFamilyExif);

    // The toggle goes back to the families and shows the file again.
    QTest::mouseClick(f.Pane().ToggleButton(), Qt::LeftButton);
    // The toggle clears the option itself, then rebuilds the family tabs and opens on the
    // remembered Exif tab.
    EXPECT_EQ(f.frame->Settings().options.bShowSelectedTagsOnly, 0);
    EXPECT_FALSE(f.Pane().ToggleButton()->isChecked());
    EXPECT_EQ(f.Tabs().size(), 3u);
    EXPECT_EQ(f.Pane().TabBar()->currentIndex(), 1);
}

TEST_F(PropertyPaneTest, HiddenTagsAndXmpPropertiesOfTheirOwn)
{
    // ExifTag (the pointer to the Photo directory) is a System tag; 0x9999 is
    // no tag of the registry; dc:mood no property of it.
    const std::string path =
        MakeJpeg(Folder() + "/a.jpg", 64, 48,
                 {{"Exif.Image.Make", "Canon"}, {"Exif.Image.0x9999", "42"}, {"Exif.Photo.ExposureTime", "1/125"}}, {},
                 {{"Xmp.dc.mood", "calm"}});
    // ExifTag points to the Photo directory; it is in the registry but flagged as a System tag.
    const TagKey exifTag = f.Key("/Exif/Image/ExifTag");
    // The group selector sits in the high 16 bits and the file's tag id 0x9999 in the low 16.
    const TagKey unknown = 0x02019999;
    // These preconditions make a changed registry fail here instead of passing the hiding checks
    // below for the wrong reason.
    ASSERT_TRUE(f.frame->Registry().GetTagFlags(exifTag) & tfSystem);
    ASSERT_FALSE(f.frame->Registry().IsKnownTag(unknown));
    f.frame->Settings().options.nLastGroupTab = kFamilyExif;

    // A linear scan over the item data of every row, categories included.
    auto hasData = [&](TagKey key) {
        for (int i = 0; i < f.List().GetCount(); ++i) {
            if (f.List().GetItemData(i) == key) {
                return true;
            }
        }
        return false;
    };
    f.Show(path);
    EXPECT_TRUE(hasData(f.Key("/Exif/Image/Make")));
    EXPECT_FALSE(hasData(exifTag));
    EXPECT_FALSE(hasData(unknown));

    // The option is read when a file is shown, so the same path is shown again after it changes.
    f.frame->Settings().options.bShowHiddenTags = 1;
    f.Show(path);
    EXPECT_TRUE(hasData(exifTag));
    ASSERT_TRUE(hasData(unknown));
    // A tag the registry lacks still gets a titled row, under the title the registry gives for its
    // key.
    EXPECT_GE(f.IndexOf(Title(f, unknown)), 0);

    // The Xmp tab: the property the registry lacks under its own name.
    QTest::mouseClick(f.Pane().TabBar(), Qt::LeftButton, {}, f.Pane().TabBar()->tabRect(2).center());
    // The Xmp row must carry the property's own name and its value, not the placeholder text.
    bool found = false;
    for (const std::string& item : f.Items()) {
        found = found
                || (item.find("mood") != std::string::npos && item.find("XMP_UNKOWN_TAG") == std::string::npos
                    && item.find("=calm") != std::string::npos);
    }
    EXPECT_TRUE(found) << ::testing::PrintToString(f.Items());
}

// Category states are recorded only when a category changes state, so showing files adds no
// entries, while a collapse or expand records one entry per category.
TEST_F(PropertyPaneTest, CategoryStatesFollowTheUserOnly)
{
    const std::string path = ExifXmpFile("a.jpg");
    f.frame->Settings().options.nLastGroupTab = kFamilyExif;
    f.Show(path);
    // Showing twice checks that building the list, even over an existing one, records nothing.
    f.Show(path);
    EXPECT_TRUE(f.frame->Settings().categories.empty());

    // The user collapses Photo with a click on its arrow.
    const int photo = f.IndexOf(Title(f, kGroupExifPhoto));
    ASSERT_GE(photo, 0);
    QTreeWidget* tree = f.List().Tree();
    QTreeWidgetItem* photoRow = nullptr;
    // The list index of Photo is not its tree row, so the row is found by its text among the
    // top-level items.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0).toStdString() == Title(f, kGroupExifPhoto)) {
            photoRow = tree->topLevelItem(i);
        }
    }
    ASSERT_NE(photoRow, nullptr);
    const QRect row = tree->visualItemRect(photoRow);
    // x at half the indentation lands on the branch arrow, the place a user clicks to collapse.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(tree->indentation() / 2, row.center().y()));
    // State 1 stands for collapsed, 0 for expanded.
    const std::vector<CCategoryState> collapsed = {{kGroupExifPhoto, 1}};
    EXPECT_EQ(f.frame->Settings().categories, collapsed);

    // The next file shows it collapsed, and showing records nothing new.
    f.Show(ExifXmpFile("b.jpg"));
    const int again = f.IndexOf(Title(f, kGroupExifPhoto));
    EXPECT_FALSE(f.List().IsCategoryExpanded(again));
    // again + 1 is the first item under Photo, hidden while Photo is collapsed.
    EXPECT_FALSE(f.List().IsItemVisible(again + 1));
    EXPECT_TRUE(f.List().IsCategoryExpanded(f.IndexOf(Title(f, kGroupExifImage))));
    EXPECT_EQ(f.frame->Settings().categories, collapsed);

    // Expanding replaces the Photo entry instead of adding a second one.
    f.List().ExpandCategory(again);
    const std::vector<CCategoryState> expanded = {{kGroupExifPhoto, 0}};
    EXPECT_EQ(f.frame->Settings().categories, expanded);
}

// Selecting a row fills the description: a tag shows its name with its hex id, and a category
// shows the registry name of its selector; both show the registry's description.
TEST_F(PropertyPaneTest, DescriptionOfATagAndOfACategory)
{
    f.frame->Settings().options.nLastGroupTab = kFamilyExif;
    f.Show(ExifXmpFile("a.jpg"));
    const TagKey exposure = f.Key("/Exif/Photo/ExposureTime");
    const struct {
        int index;
        std::string title;
        std::string text;
    } cases[] = {
        {f.IndexOf(Title(f, exposure)), "ExposureTime ( id = 0x829a )",
         f.frame->Registry().GetTagDescription(exposure)},
        {f.IndexOf(Title(f, kGroupExifPhoto)), f.frame->Registry().GetTagName(kGroupExifPhoto),
         f.frame->Registry().GetTagDescription(kGroupExifPhoto)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_GE(c.index, 0);
        f.List().SetCurSel(c.index);
        EXPECT_EQ(f.Pane().DescriptionTitle()->text().toStdString(), c.title);
        EXPECT_EQ(f.Pane().DescriptionText()->text().toStdString(), c.text);
    }
    // This guards against both sides being empty, which would make the text check pass without any
    // description.
    EXPECT_FALSE(cases[0].text.empty());
}

// Each case shows the file on one family, selects an item and emits the double-click; editable
// types must reach the dialog with the key and occurrence, while the rest open nothing and start
// no run.
TEST_F(PropertyPaneTest, DoubleClickOpensTheEditorOfTheTagsType)
{
    const std::string path = MakeJpeg(
        Folder() + "/a.jpg", 64, 48,
        {{"Exif.Image.Orientation", "1"}, {"Exif.Photo.ExposureTime", "1/125"}, {"Exif.Photo.ISOSpeedRatings", "200"}},
        {}, {{"Xmp.dc.format", "image/jpeg"}});
    // Three Keywords datasets make nth 2 the third occurrence.
    AddIptcValues(path, "Iptc.Application2.Keywords", {"sea", "sky", "sand"});
    const TagKey keywords = f.Key("/Iptc/Application/Keywords");
    const TagKey toneCurve = f.Key("/Exif/Image/ProfileToneCurve");
    // The case named float relies on the registry giving this tag this type.
    ASSERT_EQ(f.frame->Registry().GetTagType(toneCurve), 17);

    struct Case {
        const char* name;
        TagGroupSelector family;
        // The item: the n-th one with this key, or the category with this
        // selector; key 0: the first tag of the tab.
        TagKey key;
        // Counts only rows that match, from 0.
        int nth;
        bool editor;
    };
    const Case cases[] = {
        {"Orientation: enumeration", kFamilyExif, f.Key("/Exif/Image/Orientation"), 0, true},
        {"third Keywords: text, occurrence 2", kFamilyIptc, keywords, 2, true},
        {"ExposureTime: rational", kFamilyExif, f.Key("/Exif/Photo/ExposureTime"), 0, true},
        {"ISOSpeedRatings: integer", kFamilyExif, f.Key("/Exif/Photo/ISOSpeedRatings"), 0, true},
        {"Xmp property: none", kFamilyXmp, 0, 0, false},
        {"float: none", kFamilyExif, toneCurve, 0, false},
        {"category: none", kFamilyExif, kGroupExifPhoto, 0, false},
    };
    // Every editor answers OK and, with changes still true, marks its entry modified.
    f.dialogs.answer = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.frame->Settings().options.nLastGroupTab = c.family;
        f.Show(path);
        // AddReadItem adds the tag to the current set, and OnPropertyTabChange rebuilds the list
        // so a row exists for it.
        if (c.key == toneCurve) {
            // The reader keeps no float tag of this file: the set gets one as
            // a reader would add it.
            f.frame->CurrentImage()->GetMetadata()->AddReadItem(toneCurve, nullptr);
            f.frame->OnPropertyTabChange();
        }
        int index = -1;
        // seen counts matching rows only, and the loop stops once index is set; with key 0, any
        // non-category row matches, so the first tag of the tab is taken.
        for (int i = 0, seen = 0; i < f.List().GetCount() && index < 0; ++i) {
            const bool match =
                c.key != 0 ? f.List().GetItemData(i) == c.key : f.List().GetItem(i)->GetKind() != IProperty::kCategory;
            if (match && seen++ == c.nth) {
                index = i;
            }
        }
        ASSERT_GE(index, 0) << ::testing::PrintToString(f.Items()) << std::hex << c.key;
        f.dialogs.editors.clear();
        f.frame->works.clear();
        f.List().SetCurSel(index);
        // The signal is emitted directly, so no row geometry is needed to reach the handler.
        emit f.List().itemDoubleClicked(index);
        if (c.editor) {
            // For the third Keywords the editor is asked for key keywords with repeat index 2.
            const std::vector<FakeDialogs::Editor> expected = {{c.key, c.nth}};
            EXPECT_EQ(f.dialogs.editors, expected);
            // The editor works on a copy of the file's set; its OK starts the edit run.
            EXPECT_EQ(f.dialogs.editCopyEntries.back(), f.frame->CurrentImage()->GetMetadata()->GetItemCount(0));
            // One OK with a changed entry starts exactly one run, with work code 1.
            EXPECT_EQ(f.frame->works, std::vector<int>{1});
        } else {
            EXPECT_TRUE(f.dialogs.editors.empty());
            EXPECT_TRUE(f.frame->works.empty());
        }
    }

    // An OK that changed nothing starts nothing either.
    f.frame->Settings().options.nLastGroupTab = kFamilyExif;
    f.Show(path);
    // With changes false the editor does not mark its entry, so the OK leaves nothing modified.
    f.dialogs.changes = false;
    const int isoRow = f.IndexOf(Title(f, f.Key("/Exif/Photo/ISOSpeedRatings")));
    f.List().SetCurSel(isoRow);
    f.frame->works.clear();
    emit f.List().itemDoubleClicked(isoRow);
    EXPECT_TRUE(f.frame->works.empty());
    // Restores the defaults for the cancel case below.
    f.dialogs.changes = true;
    f.dialogs.editors.clear();

    // Cancel starts nothing.
    f.dialogs.answer = false;
    f.frame->Settings().options.nLastGroupTab = kFamilyExif;
    f.Show(path);
    const int iso = f.IndexOf(Title(f, f.Key("/Exif/Photo/ISOSpeedRatings")));
    f.List().SetCurSel(iso);
    f.frame->works.clear();
    emit f.List().itemDoubleClicked(iso);
    // The editors were cleared at 632, so this single record shows the editor opened even though
    // it was cancelled.
    EXPECT_EQ(f.dialogs.editors.size(), 1u);
    EXPECT_TRUE(f.frame->works.empty());
}

} // namespace
