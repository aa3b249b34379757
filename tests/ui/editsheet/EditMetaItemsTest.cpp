// The page model without the sheet: the field table (separate clones,
// revert, what ApplyItems stores and skips), a field whose path the
// registry lacks, and the text form of the Windows "XP" tags.
#include <QLineEdit>
#include <QTest>

#include "SheetTestSupport.h"
#include "ui/editsheet/EditMetaDlgPage.h"
#include "ui/model/EditMetaItems.h"

using namespace ZEVUza;

namespace {

// Only reuses the SheetTest setup: image making, Key, Marked, Text and the fake prompts and
// dialogs.
class EditMetaItems : public sheettest::SheetTest {};

// A page of two text fields, one of them bound to a path the registry lacks.
class TwoFieldPage : public CEditMetaDlgPage {
public:
    TwoFieldPage(CImiMetadata& set, IFramePrompts& prompts, IFrameDialogs& dialogs)
        : CEditMetaDlgPage(set, prompts, dialogs)
    {
        // The first id names the field's QLineEdit (found below by object name "1500") and is what
        // FindByControl looks up. The first row's path is absent from the registry.
        static const FieldDef kFields[] = {
            {"Nothing", 1500, 1501, "/Exif/Image/NoSuchTag", FieldKind::Text},
            {"Artist", 1502, 1503, "/Exif/Image/Artist", FieldKind::Text},
        };
        // The count passed must match the number of rows in kFields.
        BuildFields(kFields, 2);
    }
};

} // namespace

TEST_F(EditMetaItems, TableKeepsSeparateValuesRevertsAndStoresOnlyChangedFields)
{
    CImiPtr<CImiImage> image = MakeImage("table");
    ASSERT_TRUE(image);
    CImiPtr<CImiMetadata> set(new CImiMetadata(*image->GetMetadata()));
    // Clears all marks so that Marked afterwards shows only what ApplyItems set.
    set->SetAllModified(false);
    CEditMetaItemTable table;
    table.AddItem(1, 11, Key("/Exif/Image/Artist"));
    table.AddItem(2, 12, Key("/Exif/Image/Copyright"));
    table.AddItem(3, 13, Key("/Exif/Image/Make"));
    table.LoadItems(*set);

    // The same item is reached by control id, by revert id (the second AddItem argument) and by
    // tag key.
    CEditMetaItem* artist = table.FindByControl(1);
    ASSERT_NE(artist, nullptr);
    EXPECT_EQ(table.FindByRevert(11), artist);
    EXPECT_EQ(table.FindByKey(Key("/Exif/Image/Artist")), artist);
    ASSERT_TRUE(artist->value && artist->loadedValue);
    // value and loadedValue are separate objects, and neither is the set's own value. Editing
    // value therefore changes neither the loaded copy nor the set until applied.
    EXPECT_NE(artist->value.Get(), artist->loadedValue.Get());
    EXPECT_NE(artist->value.Get(), set->GetValue(Key("/Exif/Image/Artist")).Get());
    EXPECT_FALSE(table.FindByControl(2)->value);

    // Parsing writes into the item's value, but only the changed flag makes ApplyItems store it,
    // so the test sets the flag by hand.
    ASSERT_TRUE(EditMetaText::ParseFieldText(artist->key, "Kate", artist->value));
    artist->changed = true;
    CEditMetaItem* copyright = table.FindByControl(2);
    ASSERT_TRUE(EditMetaText::ParseFieldText(copyright->key, "(c)", copyright->value));
    copyright->changed = true;
    CEditMetaItemTable::RevertItem(*copyright);
    EXPECT_FALSE(copyright->value);
    EXPECT_FALSE(copyright->changed);
    CEditMetaItem* make = table.FindByControl(3);
    ASSERT_TRUE(EditMetaText::ParseFieldText(make->key, "Nikon", make->value)); // not marked changed

    // Make is both unflagged and named in the second argument. Artist alone is marked, stored with
    // the typed text.
    table.ApplyItems(*set, {Key("/Exif/Image/Make")});
    EXPECT_EQ(Marked(*set), (std::map<std::string, std::string>{{"/Exif/Image/Artist#0", "Kate"}}));
    // The apply leaves loadedValue holding the file's text.
    EXPECT_EQ(Text("/Exif/Image/Artist", artist->loadedValue.Get()), "Ann");

    set->SetAllModified(false);
    // With Artist named in the second argument, a second apply marks nothing, although its item is
    // still flagged changed.
    table.ApplyItems(*set, {Key("/Exif/Image/Artist")});
    EXPECT_TRUE(Marked(*set).empty());
}

TEST_F(EditMetaItems, FieldWhosePathTheRegistryLacksIsInert)
{
    CImiPtr<CImiImage> image = MakeImage("inert");
    ASSERT_TRUE(image);
    CImiPtr<CImiMetadata> set(new CImiMetadata(*image->GetMetadata()));
    set->SetAllModified(false);
    TwoFieldPage page(*set, m_prompts, m_dialogs);
    page.show();
    // The page names each control by its id, which is how both line edits are found.
    auto* nothing = page.findChild<QLineEdit*>(QStringLiteral("1500"));
    auto* artist = page.findChild<QLineEdit*>(QStringLiteral("1502"));
    ASSERT_TRUE(nothing && artist);
    // A path the registry lacks yields key 0, and text typed into that field is neither stored nor
    // refused.
    EXPECT_EQ(page.Items().FindByControl(1500)->key, 0u);
    EXPECT_EQ(artist->text(), "Ann");
    editortest::TypeInto(nothing, "anything");
    editortest::TypeInto(artist, "Kate");
    EXPECT_TRUE(page.SaveAndApply());
    // A failing control of 0 means no field was refused.
    EXPECT_EQ(page.FailingControl(), 0u);
    EXPECT_EQ(Marked(*set), (std::map<std::string, std::string>{{"/Exif/Image/Artist#0", "Kate"}}));
}

TEST_F(EditMetaItems, XpTextIsUtf16LittleEndianWithAClosingZeroPair)
{
    const TagKey xp = Key("/Exif/Image/XPTitle");
    const struct {
        const char* text;
        const char* bytes;
    } encodes[] = {
        {"Test", "84 0 101 0 115 0 116 0 0 0"},
        {"AB", "65 0 66 0 0 0"},
        {"А", "16 4 0 0"},
        {"я", "79 4 0 0"},
        {"é", "233 0 0 0"},
        {"€", "172 32 0 0"},
        {"😀", "61 216 0 222 0 0"},
        {"", "0 0"},
    };
    // Each row is checked both ways: EncodeXp gives the byte list, and that list parsed as the
    // tag's value decodes back to the text.
    for (const auto& c : encodes) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(EditMetaText::EncodeXp(text), c.bytes);
        CImiVarPtr value;
        ASSERT_TRUE(EditMetaText::ParseFieldText(xp, c.bytes, value));
        EXPECT_EQ(EditMetaText::DecodeXp(value.Get()), text);
    }
    // Byte lists that EncodeXp never produces. Decoding still yields text from them instead of
    // failing.
    const struct {
        const char* bytes;
        const char* text;
    } decodes[] = {
        {"65 0 66 0", "AB"},        // no closing pair: the last character stays
        {"65 0 66", "A"},           // a lone last byte is no character
        {"65 0 0 0 66 0 0 0", "A"}, // up to the first closing pair
        {"0 0", ""},
    };
    for (const auto& c : decodes) {
        SCOPED_TRACE(c.bytes);
        CImiVarPtr value;
        ASSERT_TRUE(EditMetaText::ParseFieldText(xp, c.bytes, value));
        EXPECT_EQ(EditMetaText::DecodeXp(value.Get()), QString::fromUtf8(c.text));
    }
    EXPECT_TRUE(EditMetaText::IsXpPath("/Exif/Image/XPKeywords"));
    // The XP path test is an exact match, so a trailing space is enough to reject the path.
    EXPECT_FALSE(EditMetaText::IsXpPath("/Exif/Image/XPKeywords "));
}
