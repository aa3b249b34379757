// The "Add New Tags" page: what a chosen tag shows, what OK stores for it
// (only what the user edited, whole, through the tag's own text form), a
// rejected text, removing and adding again, and which tags are offered.
#include <map>
#include <set>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "SheetTestSupport.h"
#include "ui/editsheet/EditMetaIptcImageDlgPage.h"
#include "ui/model/EditMetaItems.h"
#include "ui/widgets/PropertyListCtrl.h"

using namespace ZEVUza;
using Sheet = CEditMetadataPropertyDlg;

namespace {

// Copies the shared sheettest::kExif entries and appends an XPTitle entry in its byte-list text
// form, so the XP rows have a loaded value to show. The XpShownDecoded row expects that entry to
// show as "Test". The lambda runs once, at static initialisation.
const guitest::Entries kExifWithXp = [] {
    guitest::Entries exif = sheettest::kExif;
    exif.push_back({"Exif.Image.XPTitle", "84 0 101 0 115 0 116 0 0 0"});
    return exif;
}();

// Adds the page-specific helpers. OpenSheet, Control, Key, Marked, PathOf and m_prompts all come
// from sheettest::SheetTest.
class AddNewTags : public sheettest::SheetTest {
protected:
    CEditMetaIptcImageDlgPage* Page(Sheet& sheet)
    {
        // static_cast does no check: it relies on the page at kPageAddNewTags being a
        // CEditMetaIptcImageDlgPage.
        return static_cast<CEditMetaIptcImageDlgPage*>(sheet.GetPage(Sheet::kPageAddNewTags));
    }
    QListWidget* TagList(Sheet& sheet) { return Control<QListWidget>(sheet, Sheet::kPageAddNewTags, 1002); }

    // Selects the tag in list 1002 (by key) and clicks "Добавить новый тег".
    void Add(Sheet& sheet, TagKey key)
    {
        QListWidget* tags = TagList(sheet);
        for (int i = 0; i < tags->count(); ++i) {
            // Each row carries its TagKey in Qt::UserRole. Matching by key rather than by the
            // shown title still tells apart two tags that share a title, as the twins test needs.
            if (tags->item(i)->data(Qt::UserRole).toUInt() == key) {
                tags->setCurrentRow(i);
                Control<QPushButton>(sheet, Sheet::kPageAddNewTags, 1098)->click();
                return;
            }
        }
        // ADD_FAILURE is non-fatal, so the caller goes on, and its following count check reports
        // the missing property too.
        ADD_FAILURE() << "not offered: " << PathOf(key);
    }
};

// Opens the in-place editor of property `index` and commits `text` (a
// line) or the choice at `choice` (a list).
void EditProperty(CPropertyListCtrl* list, int index, const QString& text, int choice = -1)
{
    // An ASSERT inside a void helper returns only from the helper, so the test carries on. Its
    // later count and marked checks then show the failure.
    ASSERT_TRUE(list->EditItem(index));
    QWidget* editor = list->InPlaceEditor();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // For an enumeration only `choice` counts and `text` is ignored. Callers reach this with
        // choice >= 0, because rows with neither text nor choice never call the helper.
        combo->setCurrentIndex(choice);
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // Typed as one insertion: the key simulation knows no Cyrillic keys.
        line->selectAll();
        // Selecting everything first makes the insertion replace the whole old text, so an empty
        // `text` empties the field.
        line->insert(text);
    } else {
        FAIL() << "no editor";
    }
    // Closing the in-place editor is the step that commits the value into the property list.
    // Without it, OK would see the old value.
    list->CloseInPlaceEditor();
}

// One row: the tag added, the text its property shows, what the user does
// (`typed` null: nothing; `choice` >= 0: that item of an enumeration), and
// the marked entries after OK; `refused` rows keep the sheet open.
struct AddCase {
    const char* name;
    // The registry path of the tag to add. The added property must also show it as its name.
    const char* path;
    // The value text the property shows right after adding. It comes from the loaded file, or is
    // empty where the file lacks the tag.
    const char* shown;
    const char* typed;
    int choice;
    bool refused;
    // The expected result of Marked on the copied set after OK, keyed "path#index". It must stay
    // empty for refused rows: a refusal stores nothing.
    std::map<std::string, std::string> marked;
};

} // namespace

TEST_F(AddNewTags, StoresOnlyEditedPropertiesThroughTheTagsTextForm)
{
    // Sixty characters, so the LongTextStoredWhole row can check that a longer text is stored as
    // typed, not cut.
    const std::string sixty(60, 'd');
    // The stored text is each tag's own text form, not the shown one. Choice 1 stores "1" for
    // AltitudeRef but "M" for DestBearingRef, and a typed "11:12:13.5" stores "11:12:13.50".
    // Emptying an XP field the file has marks nothing.
    const AddCase cases[] = {
        {"XpShownDecoded", "/Exif/Image/XPTitle", "Test", nullptr, -1, false, {}},
        {"XpEdited",
         "/Exif/Image/XPTitle",
         "Test",
         "Tent",
         -1,
         false,
         {{"/Exif/Image/XPTitle#0", "84 0 101 0 110 0 116 0 0 0"}}},
        {"XpCyrillic", "/Exif/Image/XPComment", "", "А", -1, false, {{"/Exif/Image/XPComment#0", "16 4 0 0"}}},
        {"XpAccent", "/Exif/Image/XPSubject", "", "é", -1, false, {{"/Exif/Image/XPSubject#0", "233 0 0 0"}}},
        {"XpEmptiedStoresNothing", "/Exif/Image/XPTitle", "Test", "", -1, false, {}},
        {"EnumStoresItsNumber",
         "/Exif/Gps/AltitudeRef",
         "Above sea level",
         nullptr,
         1,
         false,
         {{"/Exif/Gps/AltitudeRef#0", "1"}}},
        {"EnumFileLacksIsEmptyAndUntouchedStoresNothing", "/Exif/Gps/DestBearingRef", "", nullptr, -1, false, {}},
        {"EnumFileLacksChosen",
         "/Exif/Gps/DestBearingRef",
         "",
         nullptr,
         1,
         false,
         {{"/Exif/Gps/DestBearingRef#0", "M"}}},
        {"UntouchedStoresNothing", "/Exif/Image/Artist", "Ann", nullptr, -1, false, {}},
        {"AsciiFileLacksStartsEmpty", "/Exif/Image/Copyright", "", nullptr, -1, false, {}},
        {"LongTextStoredWhole",
         "/Exif/Image/Description",
         "",
         sixty.c_str(),
         -1,
         false,
         {{"/Exif/Image/Description#0", sixty}}},
        {"GpsTimeStampShownAsItsText",
         "/Exif/Gps/TimeStamp",
         "10:20:30",
         "11:12:13.5",
         -1,
         false,
         {{"/Exif/Gps/TimeStamp#0", "11:12:13.50"}}},
        {"GpsVersionShownAsItsText", "/Exif/Gps/VersionID", "2.2.0.0", nullptr, -1, false, {}},
        {"RejectedTextBlocksOk", "/Exif/Gps/Altitude", "220 m", "abc", -1, true, {}},
    };

    // One image serves every row. Each row works on its own copy of the metadata (142), so one
    // row's edits never reach the next.
    CImiPtr<CImiImage> image = MakeImage("addcases", kExifWithXp);
    ASSERT_TRUE(image);
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        CImiPtr<CImiMetadata> set(new CImiMetadata(*image->GetMetadata()));
        // Cleared per row because the refused row counts beeps.
        m_prompts.Clear();
        auto sheet = OpenSheet(*set, Sheet::kPageAddNewTags);
        sheet->activateWindow();
        // The refused row checks the editor's focus, which requires the sheet to be the active
        // window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        CPropertyListCtrl* list = Page(*sheet)->PropertyList();
        Add(*sheet, Key(c.path));
        // A fresh sheet starts with an empty property list, so a single add must give exactly one
        // property.
        ASSERT_EQ(list->GetCount(), 1);
        EXPECT_EQ(list->GetItem(0)->GetName().toStdString(), c.path);
        EXPECT_EQ(list->GetItem(0)->GetValue().toStdString(), c.shown);
        // Rows with neither text nor choice leave the added property untouched. This checks that
        // merely adding a tag stores nothing.
        if (c.typed != nullptr || c.choice >= 0) {
            EditProperty(list, 0, QString::fromUtf8(c.typed != nullptr ? c.typed : ""), c.choice);
        }
        // Switching to another tab before OK lets the refused row prove that OK itself brings the
        // Add New Tags page back.
        sheet->Tabs()->setCurrentIndex(Sheet::kPageExif);
        ClickOk(*sheet);
        // An accepted sheet closes, so visibility after OK must equal `refused`.
        EXPECT_EQ(sheet->isVisible(), c.refused);
        if (c.refused) {
            EXPECT_EQ(sheet->Tabs()->currentIndex(), Sheet::kPageAddNewTags);
            // Index 0 is the only property, the one whose text was rejected.
            EXPECT_EQ(Page(*sheet)->FailingProperty(), 0);
            EXPECT_GE(m_prompts.beeps, 1);
            auto* editor = qobject_cast<QLineEdit*>(list->InPlaceEditor());
            ASSERT_NE(editor, nullptr);
            EXPECT_TRUE(editor->hasFocus());
            // After a refusal, the reopened in-place editor holds the rejected text fully
            // selected. Its selection therefore equals what was typed.
            EXPECT_EQ(editor->selectedText().toStdString(), c.typed);
        }
        EXPECT_EQ(Marked(*set), c.marked);
    }
}

TEST_F(AddNewTags, RemoveThenAddAgainAndTheDescriptionFollowsTheSelection)
{
    CImiPtr<CImiImage> image = MakeImage("remove");
    ASSERT_TRUE(image);
    CImiPtr<CImiMetadata> set(new CImiMetadata(*image->GetMetadata()));
    auto sheet = OpenSheet(*set, Sheet::kPageAddNewTags);
    CPropertyListCtrl* list = Page(*sheet)->PropertyList();
    auto* description = Control<QLabel>(*sheet, Sheet::kPageAddNewTags, 1004);
    // Before any property is selected, the label shows its placeholder text.
    EXPECT_EQ(description->text(), "Description");

    Add(*sheet, Key("/Exif/Image/Artist"));
    // A double-click in the tag list adds as the button does.
    QListWidget* tags = TagList(*sheet);
    // The view is scrolled so the item has an on-screen rectangle. QTest clicks need viewport
    // coordinates inside it.
    tags->scrollToTop();
    QListWidgetItem* make = nullptr;
    for (int i = 0; i < tags->count() && make == nullptr; ++i) {
        if (tags->item(i)->data(Qt::UserRole).toUInt() == Key("/Exif/Image/Make")) {
            make = tags->item(i);
        }
    }
    ASSERT_NE(make, nullptr);
    tags->scrollToItem(make);
    const QPoint at = tags->visualItemRect(make).center();
    // The single click selects the item first. The double-click at the same point then adds it
    // without the add button.
    QTest::mouseClick(tags->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tags->viewport(), Qt::LeftButton, {}, at);
    // Adding a tag already in the list adds no second property, so the count stays at 2.
    Add(*sheet, Key("/Exif/Image/Artist")); // already there: nothing
    ASSERT_EQ(list->GetCount(), 2);
    list->SetCurSel(0);
    // Selecting the artist property makes the label show the registry's description for that tag.
    EXPECT_EQ(description->text().toStdString(), (*s_registry)->GetTagDescription(Key("/Exif/Image/Artist")));
    // Button 1001 removes the selected property. With the artist selected, only Make remains.
    Control<QPushButton>(*sheet, Sheet::kPageAddNewTags, 1001)->click();
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->GetItem(0)->GetName(), "/Exif/Image/Make");
    // Adding it again appends it at the end and shows the file's value once more. Nothing from
    // before the removal is kept.
    Add(*sheet, Key("/Exif/Image/Artist"));
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetItem(1)->GetName(), "/Exif/Image/Artist");
    EXPECT_EQ(list->GetItem(1)->GetValue(), "Ann");
    EditProperty(list, 1, QStringLiteral("Bob"));
    ClickOk(*sheet);
    // Make was added but never edited, so only the artist edit is marked.
    EXPECT_EQ(Marked(*set), (std::map<std::string, std::string>{{"/Exif/Image/Artist#0", "Bob"}}));
}

TEST_F(AddNewTags, OffersOnlyWritableExifAndIptcTags)
{
    CImiPtr<CImiImage> image = MakeImage("offered");
    ASSERT_TRUE(image);
    CImiPtr<CImiMetadata> set(new CImiMetadata(*image->GetMetadata()));
    auto sheet = OpenSheet(*set, Sheet::kPageAddNewTags);
    auto* groups = Control<QComboBox>(*sheet, Sheet::kPageAddNewTags, 1200);
    std::vector<std::string> groupTexts;
    for (int i = 0; i < groups->count(); ++i) {
        groupTexts.push_back(groups->itemText(i).toStdString());
    }
    // "All" comes first, then each family path followed by its groups, in this order.
    EXPECT_EQ(groupTexts, (std::vector<std::string>{"All", "/Exif", "/Exif/Image", "/Exif/Photo", "/Exif/Gps",
                                                    "/Exif/Iop", "/Iptc", "/Iptc/Envelope", "/Iptc/Application"}));
    EXPECT_EQ(groups->itemData(1).toInt(), 2);
    EXPECT_EQ(groups->itemData(2).toInt(), 0x201);
    EXPECT_EQ(groups->itemData(8).toInt(), 0x302);

    QListWidget* tags = TagList(*sheet);
    std::set<TagGroupSelector> groupsSeen;
    for (int i = 0; i < tags->count(); ++i) {
        // Each key is read back from Qt::UserRole as the unsigned TagKey the page stored.
        const TagKey key = tags->item(i)->data(Qt::UserRole).toUInt();
        const TagGroupSelector family = FamilyOfKey(key);
        EXPECT_TRUE(family == kFamilyExif || family == kFamilyIptc) << PathOf(key);
        // No offered tag may carry tfReadOnly or tfSystem.
        EXPECT_EQ((*s_registry)->GetTagFlags(key) & (tfReadOnly | tfSystem), 0) << PathOf(key);
        // Rows show the registry title rather than the path, which is why titles can repeat.
        EXPECT_EQ(tags->item(i)->text().toStdString(), (*s_registry)->GetTagTitle(key));
        // The upper 16 bits of a key are compared as its group selector, here and in the Gps
        // filter check below.
        groupsSeen.insert(static_cast<TagGroupSelector>(key >> 16));
    }
    // The maker-note groups are there with the standard ones.
    EXPECT_GT(groupsSeen.size(), 6u);
    EXPECT_EQ(groupsSeen.count(kGroupExifGps), 1u);
    EXPECT_EQ(groupsSeen.count(kGroupIptcApplication), 1u);

    // Choosing a group filters the list. Every remaining key must have kGroupExifGps in its upper
    // 16 bits.
    groups->setCurrentIndex(groups->findText(QStringLiteral("/Exif/Gps")));
    // Guards against the loop below passing vacuously on an empty list.
    ASSERT_GT(tags->count(), 0);
    for (int i = 0; i < tags->count(); ++i) {
        EXPECT_EQ(tags->item(i)->data(Qt::UserRole).toUInt() >> 16, kGroupExifGps);
    }
}

TEST_F(AddNewTags, TwoTagsWithTheSameTitleCanBothBeAdded)
{
    std::map<std::string, std::vector<TagKey>> byTitle;
    // The twin titles are found from the same model that fills the list, so the test does not
    // depend on which tags they are. The std::map orders titles, making the pick repeatable.
    for (const EditMetaText::TagChoice& tag : EditMetaText::AddableTags(**s_registry, 0)) {
        byTitle[tag.title].push_back(tag.key);
    }
    std::vector<TagKey> twins;
    for (const auto& [title, keys] : byTitle) {
        if (keys.size() >= 2) {
            twins = {keys[0], keys[1]};
            break;
        }
    }
    // Fails outright rather than passing with nothing checked when the registry has no such pair.
    ASSERT_EQ(twins.size(), 2u) << "the registry has no two writable tags of one title";

    CImiPtr<CImiImage> image = MakeImage("twins");
    ASSERT_TRUE(image);
    CImiPtr<CImiMetadata> set(new CImiMetadata(*image->GetMetadata()));
    auto sheet = OpenSheet(*set, Sheet::kPageAddNewTags);
    // Add selects by key, so the second call cannot pick the first twin again by its equal title.
    Add(*sheet, twins[0]);
    Add(*sheet, twins[1]);
    CPropertyListCtrl* list = Page(*sheet)->PropertyList();
    ASSERT_EQ(list->GetCount(), 2);
    // The list keeps the order of adding and names each property by its path, so the two twins
    // stay distinct.
    EXPECT_EQ(list->GetItem(0)->GetName().toStdString(), PathOf(twins[0]));
    EXPECT_EQ(list->GetItem(1)->GetName().toStdString(), PathOf(twins[1]));
}
