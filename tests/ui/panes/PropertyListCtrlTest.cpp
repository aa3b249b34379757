// The property list on its own: the order and data of its items, the
// category states and their signals, the in-place editors.
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "ui/widgets/PropertyListCtrl.h"

namespace {

class PropertyListCtrlTest : public ::testing::Test {
protected:
    PropertyListCtrlTest()
    {
        list.resize(300, 400);
        list.show();
        (void)QTest::qWaitForWindowExposed(&list);
    }

    // [Loose] [A: a1 a2] [B: b1]
    void Fill()
    {
        list.AddItem(std::make_unique<CPropertyReadOnlyItem>("Loose", "0", 7));
        list.AddItem(std::make_unique<CCategoryProperty>("A", 0x0201));
        list.AddItem(std::make_unique<CPropertyReadOnlyItem>("a1", "one\ntwo", 0x02010001));
        list.AddItem(std::make_unique<CPropertyReadOnlyItem>("a2", "x", 0xFFFFFFFF));
        list.AddItem(std::make_unique<CCategoryProperty>("B", 0x0205));
        list.AddItem(std::make_unique<CPropertyReadOnlyItem>("b1", "y", 0x0205829A));
    }

    QTreeWidgetItem* TreeItem(int index) const
    {
        // Items show in append order: the loose item, then each category with its items.
        QTreeWidget* tree = list.Tree();
        static const int kTop[] = {0, 1, -1, -1, 2, -1};
        static const int kChild[][2] = {{0, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 0}, {2, 0}};
        return kTop[index] >= 0 ? tree->topLevelItem(kTop[index])
                                : tree->topLevelItem(kChild[index][0])->child(kChild[index][1]);
    }

    CPropertyListCtrl list;
};

TEST_F(PropertyListCtrlTest, ItemsKeepTheirOrderDataAndPlaces)
{
    QSignalSpy collapsed(&list, &CPropertyListCtrl::categoryCollapsed);
    QSignalSpy expanded(&list, &CPropertyListCtrl::categoryExpanded);
    QSignalSpy selection(&list, &CPropertyListCtrl::selectionChanged);
    Fill();
    // Appending signals nothing.
    EXPECT_EQ(collapsed.count() + expanded.count() + selection.count(), 0);

    ASSERT_EQ(list.GetCount(), 6);
    const std::uint32_t data[] = {7, 0x0201, 0x02010001, 0xFFFFFFFF, 0x0205, 0x0205829A};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(list.GetItemData(i), data[i]) << i;
    }
    EXPECT_EQ(list.GetItemData(6), 0u);
    EXPECT_EQ(list.GetItem(1)->GetKind(), IProperty::kCategory);
    EXPECT_EQ(list.GetItem(2)->GetKind(), IProperty::kItem);
    // Categories span the row, bold; their items sit under them; a value shows
    // on one line with the whole text as its tooltip.
    QTreeWidget* tree = list.Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_TRUE(tree->topLevelItem(1)->isFirstColumnSpanned());
    EXPECT_TRUE(tree->topLevelItem(1)->font(0).bold());
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(1), QStringLiteral("one two"));
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->toolTip(1), QStringLiteral("one\ntwo"));
    EXPECT_TRUE(list.IsCategoryExpanded(1));
    EXPECT_TRUE(list.IsItemVisible(3));

    EXPECT_EQ(list.GetCurSel(), -1);
    EXPECT_TRUE(list.SetCurSel(3));
    EXPECT_EQ(list.GetCurSel(), 3);
    EXPECT_FALSE(list.SetCurSel(6));
    EXPECT_EQ(list.GetCurSel(), 3);

    list.ResetContent();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCurSel(), -1);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
}

TEST_F(PropertyListCtrlTest, CategoryStateChangesAreSignalledAfterTheChange)
{
    Fill();
    std::vector<std::pair<std::string, bool>> seen;
    auto record = [&](IProperty* item, bool expandedSignal) {
        // The state has changed when the signal comes.
        EXPECT_EQ(static_cast<CCategoryProperty*>(item)->IsExpanded(), expandedSignal);
        seen.emplace_back(item->GetName().toStdString(), expandedSignal);
    };
    QObject::connect(&list, &CPropertyListCtrl::categoryCollapsed, [&](IProperty* item) { record(item, false); });
    QObject::connect(&list, &CPropertyListCtrl::categoryExpanded, [&](IProperty* item) { record(item, true); });

    EXPECT_TRUE(list.CollapseCategory(4));
    EXPECT_TRUE(list.CollapseCategory(4));  // already collapsed: no second signal
    EXPECT_FALSE(list.CollapseCategory(5)); // no category
    EXPECT_FALSE(list.IsItemVisible(5));
    // The user's click on the arrow.
    QTreeWidget* tree = list.Tree();
    const QRect row = tree->visualItemRect(tree->topLevelItem(1));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(tree->indentation() / 2, row.center().y()));
    EXPECT_FALSE(list.IsCategoryExpanded(1));
    EXPECT_TRUE(list.ExpandCategory(4));

    const std::vector<std::pair<std::string, bool>> expected = {{"B", false}, {"A", false}, {"B", true}};
    EXPECT_EQ(seen, expected);

    // An item appended to a collapsed category keeps it collapsed.
    list.CollapseCategory(4);
    list.AddItem(std::make_unique<CPropertyReadOnlyItem>("b2", "z", 1));
    EXPECT_FALSE(list.IsCategoryExpanded(4));
    EXPECT_FALSE(list.IsItemVisible(6));
}

TEST_F(PropertyListCtrlTest, DoubleClickAndSelectionNameTheIndex)
{
    Fill();
    QSignalSpy doubleClicked(&list, &CPropertyListCtrl::itemDoubleClicked);
    QSignalSpy selection(&list, &CPropertyListCtrl::selectionChanged);
    QTreeWidget* tree = list.Tree();
    const QRect row = tree->visualItemRect(tree->topLevelItem(2)->child(0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(list.GetCurSel(), 5);
    EXPECT_GE(selection.count(), 1);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_EQ(doubleClicked.count(), 1);
    EXPECT_EQ(doubleClicked.at(0).at(0).toInt(), 5);
}

TEST_F(PropertyListCtrlTest, InPlaceEditorsCommitToTheItem)
{
    list.AddItem(std::make_unique<CCategoryProperty>("New", 1));
    list.AddItem(std::make_unique<CPropertyEditItem>("Title", "old", 10));
    list.AddItem(std::make_unique<CPropertyListItem>("Mode", QStringList{"Auto", "Manual"}, 0, 11));
    list.AddItem(std::make_unique<CPropertyReadOnlyItem>("Fixed", "v", 12));
    QSignalSpy edited(&list, &CPropertyListCtrl::itemEdited);
    QTreeWidget* tree = list.Tree();
    QTreeWidgetItem* category = tree->topLevelItem(0);

    // A read-only item opens no editor.
    tree->editItem(category->child(2), 1);
    EXPECT_EQ(tree->findChild<QLineEdit*>(), nullptr);

    // The text: typed, then the editor closed by the program keeps it.
    tree->editItem(category->child(0), 1);
    auto* line = tree->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    line->setText(QStringLiteral("new"));
    list.CloseInPlaceEditor();
    QApplication::processEvents();
    EXPECT_EQ(list.GetItem(1)->GetValue(), QStringLiteral("new"));
    EXPECT_EQ(category->child(0)->text(1), QStringLiteral("new"));
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited.at(0).at(0).toInt(), 1);

    // The choice.
    tree->editItem(category->child(1), 1);
    auto* combo = tree->findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Auto"));
    combo->setCurrentIndex(1);
    list.CloseInPlaceEditor();
    QApplication::processEvents();
    EXPECT_EQ(list.GetItem(2)->GetValue(), QStringLiteral("Manual"));
    EXPECT_EQ(static_cast<CPropertyListItem*>(list.GetItem(2))->GetSelected(), 1);
    ASSERT_EQ(edited.count(), 2);
    EXPECT_EQ(edited.at(1).at(0).toInt(), 2);

    // The same text again is no edit.
    tree->editItem(category->child(0), 1);
    list.CloseInPlaceEditor();
    QApplication::processEvents();
    EXPECT_EQ(edited.count(), 2);
}

// The name column is as wide as the longest name needs while the values keep
// room; short names leave the values the rest.
TEST_F(PropertyListCtrlTest, TheNameColumnFitsTheNamesWithinTheView)
{
    QTreeWidget* tree = list.Tree();
    // Whether the name of the tree item shows whole: its cell holds the text
    // and the style's margins on both sides.
    auto whole = [tree](QTreeWidgetItem* item) {
        const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
        const QRect cell = tree->visualRect(tree->indexFromItem(item, 0));
        return tree->fontMetrics().horizontalAdvance(item->text(0)) + 2 * margin <= cell.width();
    };
    const QString longName = QStringLiteral("Focal Plane X Resolution of the Main Picture, in Pixels per Unit");
    list.AddItem(std::make_unique<CCategoryProperty>("Photo", 0x0205));
    list.AddItem(std::make_unique<CPropertyReadOnlyItem>("ISO", "200", 1));
    list.AddItem(std::make_unique<CCategoryProperty>("Image", 0x0201));
    ASSERT_TRUE(list.CollapseCategory(2));
    // A name under a collapsed category counts too.
    list.AddItem(std::make_unique<CPropertyReadOnlyItem>(longName, "3000", 2));
    ASSERT_TRUE(list.ExpandCategory(2));
    QTreeWidgetItem* longItem = tree->topLevelItem(1)->child(0);

    list.resize(700, 400);
    QApplication::processEvents();
    EXPECT_TRUE(whole(longItem)) << tree->columnWidth(0);
    EXPECT_TRUE(whole(tree->topLevelItem(0)->child(0)));
    const int fitted = tree->columnWidth(0);

    // Too narrow for the whole name: the values keep their room.
    list.resize(300, 400);
    QApplication::processEvents();
    EXPECT_LT(tree->columnWidth(0), fitted);
    EXPECT_GE(tree->viewport()->width() - tree->columnWidth(0), 100);

    // Short names only: a narrow name column, every name whole.
    list.resize(700, 400);
    list.ResetContent();
    list.AddItem(std::make_unique<CCategoryProperty>("Photo", 0x0205));
    list.AddItem(std::make_unique<CPropertyReadOnlyItem>("ISO", "200", 1));
    list.AddItem(std::make_unique<CPropertyReadOnlyItem>("Flash", "Fired", 2));
    QApplication::processEvents();
    EXPECT_LT(tree->columnWidth(0), fitted);
    EXPECT_LT(tree->columnWidth(0), 700 / 4);
    EXPECT_TRUE(whole(tree->topLevelItem(0)->child(0)));
    EXPECT_TRUE(whole(tree->topLevelItem(0)->child(1)));
}

} // namespace
