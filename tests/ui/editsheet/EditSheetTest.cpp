// The edit sheet over a JPEG made here: what each kind of field stores and
// marks after OK, what a refused field does to OK, the file without GPS
// data, the start tab, Cancel, and the edited set written into the file
// with the library's edit protocol and read back by ExifTool.
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include "SheetTestSupport.h"
#include "metadata/ImiVarDate.h"
#include "metadata/ImiVarNumeric.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "tests/support/Oracles.h"
#include "ui/editsheet/EditMetaDlgPage.h"
#include "ui/editsheet/EditMetaIptcImageDlgPage.h"
#include "ui/editsheet/TimeStampPicker.h"
#include "ui/model/EditMetaItems.h"
#include "ui/widgets/PropertyListCtrl.h"

using namespace ZEVUza;
using sheettest::FakeValueDialogs;
using Sheet = CEditMetadataPropertyDlg;

namespace {

class EditSheet : public sheettest::SheetTest {
public:
    // Finds a line edit by page index and control id through the shared Control helper.
    QLineEdit* Line(Sheet& sheet, int page, unsigned id) { return Control<QLineEdit>(sheet, page, id); }
};

void TypeText(QPlainTextEdit* edit, const QString& text)
{
    // Deletes the selection first, so the typed text replaces the field's whole content.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Lines are typed separately with a Return press between them, so each break arrives as a key
    // press in the editor. "Line one\nLine two" gives Return once.
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            QTest::keyClick(edit, Qt::Key_Return);
        }
        QTest::keyClicks(edit, lines[i]);
    }
}

void Pick(QComboBox* combo, const char* text)
{
    ASSERT_NE(combo, nullptr);
    // findText returns -1 for an absent entry. The assertion then ends this helper only, not the
    // calling test.
    const int index = combo->findText(QString::fromUtf8(text));
    ASSERT_GE(index, 0) << text;
    combo->setFocus();
    combo->setCurrentIndex(index);
}

CImiVarPtr NewDate(int year, int month, int day, int hour, int minute, int second)
{
    // The new value is handed to CImiVarPtr, which the caller then holds.
    auto* date = new CImiVarExifDateTime;
    date->SetDateTime(COleDateTime(year, month, day, hour, minute, second));
    return CImiVarPtr(date);
}

CImiVarPtr NewShift(char mode, long days, int hours)
{
    auto* shift = new CImiVarExifDateTime;
    // A shift rather than a date: `mode` and a span of whole days and hours. The
    // DateDialogShiftIsKeptAsShift row expects the stored text to be this value's own text form.
    shift->SetShift(mode, COleDateTimeSpan(days, hours, 0, 0));
    return CImiVarPtr(shift);
}

// One row: what the user does on the shown sheet, then the marked entries
// of the set after OK ("path#i" -> text; "<none>" asks for the tag's
// removal; "$date" is the text of the date dialog's result).
struct FieldCase {
    const char* name;
    // Acts on the shown sheet through the fixture, the sheet and the fake dialogs of the current
    // row.
    std::function<void(EditSheet&, Sheet&, FakeValueDialogs&)> act;
    std::map<std::string, std::string> marked;
};

} // namespace

TEST_F(EditSheet, EachFieldKindStoresOnlyWhatTheUserChanged)
{
    using P = Sheet::Page;
    // Every row must be accepted by OK. Rows with an empty map check that reverted or cancelled
    // edits store nothing. EmptyThenSameTextStillStores shows that retyping the loaded text after
    // emptying it still counts as an edit.
    const FieldCase cases[] = {
        {"TypeArtist",
         [](EditSheet& t, Sheet& s, FakeValueDialogs&) { editortest::TypeInto(t.Line(s, P::kPageExif, 1021), "Jane"); },
         {{"/Exif/Image/Artist#0", "Jane"}}},
        {"EmptyLoadedModelRemovesIt",
         [](EditSheet& t, Sheet& s, FakeValueDialogs&) { editortest::TypeInto(t.Line(s, P::kPageExif, 1018), ""); },
         {{"/Exif/Image/Model#0", "<none>"}}},
        {"EmptyThenSameTextStillStores",
         [](EditSheet& t, Sheet& s, FakeValueDialogs&) {
             editortest::TypeInto(t.Line(s, P::kPageExif, 1018), "");
             editortest::TypeInto(t.Line(s, P::kPageExif, 1018), "EOS 5D");
         },
         {{"/Exif/Image/Model#0", "EOS 5D"}}},
        {"RevertTypedMake",
         [](EditSheet& t, Sheet& s, FakeValueDialogs&) {
             QLineEdit* make = t.Line(s, P::kPageExif, 1019);
             editortest::TypeInto(make, "Nikon");
             // The revert button enables once the field differs from its loaded text. Clicking it
             // restores that text and disables the button again.
             auto* revert = Control<QToolButton>(s, P::kPageExif, 1032);
             EXPECT_TRUE(revert->isEnabled());
             revert->click();
             EXPECT_EQ(make->text(), "Canon");
             EXPECT_FALSE(revert->isEnabled());
         },
         {}},
        {"RevertFieldWithoutValueEmptiesIt",
         [](EditSheet& t, Sheet& s, FakeValueDialogs&) {
             QLineEdit* copyright = t.Line(s, P::kPageExif, 1022);
             editortest::TypeInto(copyright, "(c) Ann");
             Control<QToolButton>(s, P::kPageExif, 1035)->click();
             EXPECT_EQ(copyright->text(), "");
             EXPECT_FALSE(Control<QToolButton>(s, P::kPageExif, 1035)->isEnabled());
         },
         {}},
        {"DateDialogSetsDate",
         [](EditSheet&, Sheet& s, FakeValueDialogs& d) {
             // The fake date dialog returns dateResult. Setting it before the click decides what
             // the field receives.
             d.dateResult = NewDate(2021, 1, 2, 3, 4, 5);
             Control<QToolButton>(s, P::kPageExif, 1028)->click();
             EXPECT_EQ(d.dateCalls, 1);
             // The field shows the dialog's value in the tag's text form, and its revert button
             // (1038) enables.
             EXPECT_EQ(Control<QLineEdit>(s, P::kPageExif, 1025)->text().toStdString(),
                       Text("/Exif/Image/DateTime", d.dateResult.Get()));
             EXPECT_TRUE(Control<QToolButton>(s, P::kPageExif, 1038)->isEnabled());
         },
         {{"/Exif/Image/DateTime#0", "$date"}}},
        {"DateDialogShiftIsKeptAsShift",
         [](EditSheet&, Sheet& s, FakeValueDialogs& d) {
             d.dateResult = NewShift('+', 1, 2);
             Control<QToolButton>(s, P::kPageExif, 1029)->click();
         },
         {{"/Exif/Photo/DateTimeOriginal#0", "$date"}}},
        {"DateDialogThenRevert",
         [](EditSheet&, Sheet& s, FakeValueDialogs& d) {
             const QString loaded = Control<QLineEdit>(s, P::kPageExif, 1025)->text();
             d.dateResult = NewDate(2021, 1, 2, 3, 4, 5);
             Control<QToolButton>(s, P::kPageExif, 1028)->click();
             Control<QToolButton>(s, P::kPageExif, 1038)->click();
             EXPECT_EQ(Control<QLineEdit>(s, P::kPageExif, 1025)->text(), loaded);
             EXPECT_FALSE(Control<QToolButton>(s, P::kPageExif, 1038)->isEnabled());
         },
         {}},
        {"DateDialogCancelled",
         [](EditSheet&, Sheet& s, FakeValueDialogs& d) {
             // With answer false the fake dialog reports a cancel, so the set date is never used
             // and nothing is marked.
             d.answer = false;
             d.dateResult = NewDate(2021, 1, 2, 3, 4, 5);
             Control<QToolButton>(s, P::kPageExif, 1030)->click();
         },
         {}},
        {"CoordinateDialogNothingRemovesLatitude",
         [](EditSheet&, Sheet& s, FakeValueDialogs& d) {
             // The fake coordinate dialog gives no value here. The latitude field empties, and OK
             // asks for the tag's removal.
             Control<QToolButton>(s, P::kPageGps, 1066)->click();
             EXPECT_EQ(d.coordCalls, 1);
             EXPECT_TRUE(d.coordShown);
             EXPECT_EQ(Control<QLineEdit>(s, P::kPageGps, 1060)->text(), "");
         },
         {{"/Exif/Gps/Latitude#0", "<none>"}}},
        {"PickNorthLatitude",
         [](EditSheet&, Sheet& s, FakeValueDialogs&) {
             Pick(Control<QComboBox>(s, P::kPageGps, 1055), "North latitude");
         },
         {{"/Exif/Gps/LatitudeRef#0", "N"}}},
        {"EmptyEntryRemovesAltitudeRef",
         [](EditSheet&, Sheet& s, FakeValueDialogs&) { Control<QComboBox>(s, P::kPageGps, 1057)->setCurrentIndex(0); },
         {{"/Exif/Gps/AltitudeRef#0", "<none>"}}},
        {"UntickTimeStamp",
         [](EditSheet&, Sheet& s, FakeValueDialogs&) {
             // Unticking the time stamp's check box removes the tag.
             Control<CTimeStampPicker>(s, P::kPageGps, 1063)->CheckBox()->click();
         },
         {{"/Exif/Gps/TimeStamp#0", "<none>"}}},
        {"UntickTickAndSetTime",
         [](EditSheet&, Sheet& s, FakeValueDialogs&) {
             auto* picker = Control<CTimeStampPicker>(s, P::kPageGps, 1063);
             // Unticking and ticking again, then setting a time, stores the new time rather than a
             // removal.
             picker->CheckBox()->click();
             picker->CheckBox()->click();
             picker->TimeEdit()->setTime(QTime(11, 12, 13));
         },
         {{"/Exif/Gps/TimeStamp#0", "11:12:13"}}},
        {"AltitudeTypedThenReverted",
         [](EditSheet& t, Sheet& s, FakeValueDialogs&) {
             editortest::TypeInto(t.Line(s, P::kPageGps, 1062), "abc");
             // Reverting the invalid text means OK is not refused and nothing is stored.
             Control<QToolButton>(s, P::kPageGps, 1076)->click();
         },
         {}},
        {"CaptionWithLineBreaks",
         [](EditSheet&, Sheet& s, FakeValueDialogs&) {
             TypeText(Control<QPlainTextEdit>(s, P::kPageIptc, 1088), "Line one\nLine two");
         },
         {{"/Iptc/Application/Caption#0", "Line one\nLine two"}}},
        {"FirstBylineReplaced",
         [](EditSheet& t, Sheet& s, FakeValueDialogs&) {
             // The file holds two bylines and the field shows the first. Replacing it marks only
             // index 0.
             EXPECT_EQ(t.Line(s, P::kPageIptc, 1082)->text(), "First");
             editortest::TypeInto(t.Line(s, P::kPageIptc, 1082), "Third");
         },
         {{"/Iptc/Application/Byline#0", "Third"}}},
    };

    CImiPtr<CImiImage> image = MakeImage("fields");
    ASSERT_TRUE(image);
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a fresh copy of the loaded metadata and fresh fake dialogs, so call
        // counts and results never carry over.
        CImiPtr<CImiMetadata> set(new CImiMetadata(*image->GetMetadata()));
        m_dialogs = FakeValueDialogs();
        auto sheet = OpenSheet(*set);
        c.act(*this, *sheet, m_dialogs);
        ClickOk(*sheet);
        EXPECT_EQ(sheet->result(), QDialog::Accepted);
        EXPECT_FALSE(sheet->isVisible());
        std::map<std::string, std::string> expected = c.marked;
        for (auto& [path, text] : expected) {
            // "$date" is resolved only after the row ran, since the action sets dateResult. Both
            // date tags use the DateTime path's text form.
            if (text == "$date") {
                text = Text("/Exif/Image/DateTime", m_dialogs.dateResult.Get());
            }
        }
        EXPECT_EQ(Marked(*set), expected);
    }
}

TEST_F(EditSheet, UntouchedFieldThatDoesNotReadBackNeitherBlocksNorStores)
{
    CImiPtr<CImiImage> image = MakeImage("unreadable");
    ASSERT_TRUE(image);
    CImiPtr<CImiMetadata> set(new CImiMetadata(*image->GetMetadata()));
    // An altitude of two pairs: its text is not an altitude the parser reads.
    CImiVarPtr altitude = set->GetValue(Key("/Exif/Gps/Altitude"))->Clone();
    ASSERT_TRUE(altitude->FromString("1/1 2/1", 0));
    set->GetAt(set->FindItem(Key("/Exif/Gps/Altitude"))).AssignValue(altitude.Get());
    const std::string shown = Text("/Exif/Gps/Altitude", altitude.Get());
    CImiVarPtr parsed;
    ASSERT_FALSE(EditMetaText::ParseFieldText(Key("/Exif/Gps/Altitude"), shown, parsed)) << shown;

    auto sheet = OpenSheet(*set);
    EXPECT_EQ(Line(*sheet, Sheet::kPageGps, 1062)->text().toStdString(), shown);
    // Only another field is edited. OK is accepted with no beep, so an untouched field's text is
    // never parsed back.
    editortest::TypeInto(Line(*sheet, Sheet::kPageExif, 1021), "Jane");
    ClickOk(*sheet);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(m_prompts.beeps, 0);
    EXPECT_EQ(Marked(*set), (std::map<std::string, std::string>{{"/Exif/Image/Artist#0", "Jane"}}));
}

TEST_F(EditSheet, FailingOkShowsTheFieldAndStoresNothingUntilAllRead)
{
    CImiPtr<CImiImage> image = MakeImage("failing");
    ASSERT_TRUE(image);
    CImiPtr<CImiMetadata> set(new CImiMetadata(*image->GetMetadata()));
    auto sheet = OpenSheet(*set);
    sheet->activateWindow();
    // The focus check below requires the sheet to be the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));

    editortest::TypeInto(Line(*sheet, Sheet::kPageExif, 1021), "Kate");
    sheet->Tabs()->setCurrentIndex(Sheet::kPageGps);
    QLineEdit* altitude = Line(*sheet, Sheet::kPageGps, 1062);
    editortest::TypeInto(altitude, "abc");
    // Leaving the Gps tab before OK shows that the refusal switches back to the failing page on
    // its own.
    sheet->Tabs()->setCurrentIndex(Sheet::kPageExif);
    ClickOk(*sheet);

    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->Tabs()->currentIndex(), Sheet::kPageGps);
    EXPECT_EQ(sheet->GetPage(Sheet::kPageGps)->FailingControl(), 1062u);
    EXPECT_TRUE(altitude->hasFocus());
    EXPECT_EQ(altitude->selectedText(), "abc");
    EXPECT_GE(m_prompts.beeps, 1);
    // The valid artist edit is not stored either: a refusal stores nothing from any page.
    EXPECT_TRUE(Marked(*set).empty());

    // What the user does after the refusal is tracked like anything else.
    editortest::TypeInto(altitude, "250");
    Pick(Control<QComboBox>(*sheet, Sheet::kPageGps, 1055), "North latitude");
    ClickOk(*sheet);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(Marked(*set), (std::map<std::string, std::string>{{"/Exif/Image/Artist#0", "Kate"},
                                                                {"/Exif/Gps/Altitude#0", "250 m"},
                                                                {"/Exif/Gps/LatitudeRef#0", "N"}}));
    EXPECT_EQ(Texts(*set, "/Exif/Image/Artist"), std::vector<std::string>{"Kate"});
    EXPECT_EQ(Texts(*set, "/Exif/Gps/Altitude"), std::vector<std::string>{"250 m"});
    EXPECT_EQ(Texts(*set, "/Exif/Gps/LatitudeRef"), std::vector<std::string>{"N"});
}

// The altitude as a Russian user types it: the decimal comma reads as the
// point does and the number is stored exactly; text after a number is
// refused, the sheet stays open on the field and says what the tag takes.
TEST_F(EditSheet, AltitudeTakesTheDecimalCommaAndNamesWhatItRefuses)
{
    struct Case {
        const char* name;
        const char* typed;
        // A 0/0 rational marks a row whose text must be refused.
        CImiRational stored; // 0/0: refused
    };
    const Case cases[] = {
        {"decimal comma", "156,5", CImiRational(15650, 100)},
        {"decimal point", "156.25", CImiRational(15625, 100)},
        {"display form with a comma", "156,5 m", CImiRational(15650, 100)},
        {"three decimals", "0,125", CImiRational(125, 1000)},
        {"letters after the number", "12abc", CImiRational(0, 0)},
        {"exponent", "1e3", CImiRational(0, 0)},
        {"two numbers", "156 5", CImiRational(0, 0)},
    };
    CImiPtr<CImiImage> image = MakeImage("altitude");
    ASSERT_TRUE(image);
    const TagKey key = Key("/Exif/Gps/Altitude");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImiPtr<CImiMetadata> set(new CImiMetadata(*image->GetMetadata()));
        m_prompts.Clear();
        auto sheet = OpenSheet(*set, Sheet::kPageGps);
        QLineEdit* altitude = Line(*sheet, Sheet::kPageGps, 1062);
        editortest::TypeInto(altitude, QString::fromUtf8(c.typed));
        ClickOk(*sheet);
        if (c.stored.denominator == 0) {
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_EQ(sheet->GetPage(Sheet::kPageGps)->FailingControl(), 1062u);
            // Exactly one warning, owned by the sheet, whose text is the resource message filled
            // with the typed text and the altitude's expected form.
            ASSERT_EQ(m_prompts.warnings.size(), 1u);
            EXPECT_EQ(m_prompts.warnings[0].text.toStdString(),
                      FormatResString(ResId::IDS_VALUE_NOT_OF_FORM,
                                      {c.typed, LoadResString(ResId::IDS_VALUE_FORM_ALTITUDE)}));
            EXPECT_EQ(m_prompts.warnings[0].owner, sheet.get());
            EXPECT_TRUE(Marked(*set).empty());
            continue;
        }
        EXPECT_EQ(sheet->result(), QDialog::Accepted);
        EXPECT_TRUE(m_prompts.warnings.empty());
        ASSERT_EQ(Marked(*set).count("/Exif/Gps/Altitude#0"), 1u);
        const CImiVarPtr value = set->GetValue(key);
        // The stored altitude must be a rational array with a single entry.
        ASSERT_NE(AsRationalArray(value.Get()), nullptr);
        ASSERT_EQ(value->GetCount(), 1);
        CImiRational stored;
        AsRationalArray(value.Get())->GetRationalAt(stored, 0);
        EXPECT_EQ(stored.numerator, c.stored.numerator);
        EXPECT_EQ(stored.denominator, c.stored.denominator);
    }
}

TEST_F(EditSheet, FileWithoutGpsShowsEmptyFieldsAndStoresNothing)
{
    // A file with no GPS data, only one Image entry.
    CImiPtr<CImiImage> image = MakeImage("nogps", {{"Exif.Image.Make", "Canon"}}, {}, false);
    ASSERT_TRUE(image);
    CImiPtr<CImiMetadata> set(new CImiMetadata(*image->GetMetadata()));
    auto sheet = OpenSheet(*set, Sheet::kPageGps);
    EXPECT_EQ(sheet->Tabs()->currentIndex(), Sheet::kPageGps);
    // The three reference combos each show their empty entry 0, out of three entries.
    for (const unsigned id : {1055u, 1056u, 1057u}) {
        auto* combo = Control<QComboBox>(*sheet, Sheet::kPageGps, id);
        EXPECT_EQ(combo->currentIndex(), 0) << id;
        EXPECT_EQ(combo->currentText(), "") << id;
        EXPECT_EQ(combo->count(), 3) << id;
    }
    for (const unsigned id : {1060u, 1061u, 1062u}) {
        EXPECT_EQ(Line(*sheet, Sheet::kPageGps, id)->text(), "") << id;
    }
    EXPECT_FALSE(Control<CTimeStampPicker>(*sheet, Sheet::kPageGps, 1063)->HasTime());
    // With no loaded GPS values, none of the page's revert buttons 1071 to 1077 is enabled.
    for (unsigned id = 1071; id <= 1077; ++id) {
        EXPECT_FALSE(Control<QToolButton>(*sheet, Sheet::kPageGps, id)->isEnabled()) << id;
    }
    ClickOk(*sheet);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_TRUE(Marked(*set).empty());

    // The references the file lacks are made when chosen.
    auto again = OpenSheet(*set, Sheet::kPageGps);
    Pick(Control<QComboBox>(*again, Sheet::kPageGps, 1055), "North latitude");
    Pick(Control<QComboBox>(*again, Sheet::kPageGps, 1056), "West longitude");
    Pick(Control<QComboBox>(*again, Sheet::kPageGps, 1057), "Below sea level");
    ClickOk(*again);
    EXPECT_EQ(again->result(), QDialog::Accepted);
    // Chosen references are stored in each tag's own text form, so "Below sea level" becomes "1".
    EXPECT_EQ(Marked(*set), (std::map<std::string, std::string>{{"/Exif/Gps/LatitudeRef#0", "N"},
                                                                {"/Exif/Gps/LongitudeRef#0", "W"},
                                                                {"/Exif/Gps/AltitudeRef#0", "1"}}));
}

TEST_F(EditSheet, StartTabIsTheLastTabAndCancelStoresNothing)
{
    CImiPtr<CImiImage> image = MakeImage("tabs");
    ASSERT_TRUE(image);
    CImiPtr<CImiMetadata> set(new CImiMetadata(*image->GetMetadata()));
    int startTab = 7; // out of range: the first tab
    {
        // Each sheet lives in its own scope, so it is destroyed before the checks that follow.
        auto sheet = OpenSheet(*set, startTab);
        EXPECT_EQ(sheet->Tabs()->currentIndex(), Sheet::kPageExif);
        EXPECT_EQ(Marked(*set).size(), 0u) << "the sheet clears the marks when shown";
        sheet->Tabs()->setCurrentIndex(Sheet::kPageIptc);
        editortest::TypeInto(Line(*sheet, Sheet::kPageIptc, 1080), "Quay");
        // Button 2 rejects the sheet, so the typed object name is not stored.
        editortest::Click(sheet.get(), 2);
        EXPECT_EQ(sheet->result(), QDialog::Rejected);
        // LastTab gives the tab shown when the sheet closed. The caller feeds it back as the next
        // start tab.
        startTab = sheet->LastTab();
    }
    EXPECT_EQ(startTab, Sheet::kPageIptc);
    EXPECT_TRUE(Marked(*set).empty());
    EXPECT_EQ(Texts(*set, "/Iptc/Application/ObjectName"), std::vector<std::string>{"Harbour"});
    {
        auto sheet = OpenSheet(*set, startTab);
        EXPECT_EQ(sheet->Tabs()->currentIndex(), Sheet::kPageIptc);
        sheet->Tabs()->setCurrentIndex(Sheet::kPageAddNewTags);
        // Closing the window, like Cancel or OK, also records the tab last shown.
        sheet->close();
        startTab = sheet->LastTab();
    }
    EXPECT_EQ(startTab, Sheet::kPageAddNewTags);
    {
        auto sheet = OpenSheet(*set, startTab);
        EXPECT_EQ(sheet->Tabs()->currentIndex(), Sheet::kPageAddNewTags);
        sheet->Tabs()->setCurrentIndex(Sheet::kPageGps);
        ClickOk(*sheet);
        EXPECT_EQ(sheet->LastTab(), Sheet::kPageGps);
    }
}

TEST_F(EditSheet, ValueTooLongForALineIsShownReadOnlyAndNeverStored)
{
    CImiPtr<CImiImage> image = MakeImage("long");
    ASSERT_TRUE(image);
    CImiPtr<CImiMetadata> set(new CImiMetadata(*image->GetMetadata()));
    const std::string longText(40000, 'x');
    CImiVarPtr artist;
    ASSERT_TRUE(EditMetaText::ParseFieldText(Key("/Exif/Image/Artist"), longText, artist));
    set->SetAllModified(false);
    // This SetValue marks the tag, but the sheet clears marks when shown, so that mark never
    // reaches the final check.
    ASSERT_TRUE(set->SetValue(Key("/Exif/Image/Artist"), artist));
    auto sheet = OpenSheet(*set);
    QLineEdit* field = Line(*sheet, Sheet::kPageExif, 1021);
    // The long value opens read-only with a beep. Keys typed into it change nothing, and OK stores
    // nothing.
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_GE(m_prompts.beeps, 1);
    QTest::keyClicks(field, "more");
    ClickOk(*sheet);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_TRUE(Marked(*set).empty());
    const std::vector<std::string> artists = Texts(*set, "/Exif/Image/Artist");
    ASSERT_EQ(artists.size(), 1u);
    // A plain comparison with a short message avoids printing 40000 characters on failure.
    EXPECT_TRUE(artists[0] == longText) << "the long text was changed";
}

TEST_F(EditSheet, TagAlsoEditedOnAddNewTagsIsStoredOnceWithThatValue)
{
    CImiPtr<CImiImage> image = MakeImage("twice");
    ASSERT_TRUE(image);
    CImiPtr<CImiMetadata> set(new CImiMetadata(*image->GetMetadata()));
    auto sheet = OpenSheet(*set);
    editortest::TypeInto(Line(*sheet, Sheet::kPageExif, 1021), "From the first page");
    auto* page = static_cast<CEditMetaIptcImageDlgPage*>(sheet->GetPage(Sheet::kPageAddNewTags));
    sheet->Tabs()->setCurrentIndex(Sheet::kPageAddNewTags);
    auto* tags = Control<QListWidget>(*sheet, Sheet::kPageAddNewTags, 1002);
    const auto found = tags->findItems(QString::fromStdString((*s_registry)->GetTagTitle(Key("/Exif/Image/Artist"))),
                                       Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty());
    tags->setCurrentItem(found.front());
    Control<QPushButton>(*sheet, Sheet::kPageAddNewTags, 1098)->click();
    CPropertyListCtrl* list = page->PropertyList();
    ASSERT_EQ(list->GetCount(), 1);
    // The added property shows the file's value, not the text typed on the first page.
    EXPECT_EQ(list->GetItem(0)->GetValue(), "Ann");
    ASSERT_TRUE(list->EditItem(0));
    auto* editor = qobject_cast<QLineEdit*>(list->InPlaceEditor());
    ASSERT_NE(editor, nullptr);
    editor->setText("From the last page");
    list->CloseInPlaceEditor();
    ClickOk(*sheet);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    // The tag is marked once, with the value from the Add New Tags page.
    EXPECT_EQ(Marked(*set), (std::map<std::string, std::string>{{"/Exif/Image/Artist#0", "From the last page"}}));
    EXPECT_EQ(Texts(*set, "/Exif/Image/Artist"), std::vector<std::string>{"From the last page"});
}

TEST_F(EditSheet, EditedSetWrittenIntoTheFileChangesOnlyWhatWasEdited)
{
    CImiPtr<CImiImage> image = MakeImage("written");
    ASSERT_TRUE(image);
    // ExifToolRead returns, for each file path, a map from group-qualified tag name to text.
    const auto before = testsupport::ExifToolRead({m_path})[m_path];
    ASSERT_EQ(before.at("IPTC:By-line"), "First|Second");

    CImiPtr<CImiMetadata> set(new CImiMetadata(*image->GetMetadata()));
    auto sheet = OpenSheet(*set);
    editortest::TypeInto(Line(*sheet, Sheet::kPageExif, 1021), "Kate");
    m_dialogs.dateResult = NewDate(2021, 1, 2, 3, 4, 5);
    Control<QToolButton>(*sheet, Sheet::kPageExif, 1028)->click();
    Pick(Control<QComboBox>(*sheet, Sheet::kPageGps, 1055), "North latitude");
    editortest::TypeInto(Line(*sheet, Sheet::kPageIptc, 1082), "Third");
    TypeText(Control<QPlainTextEdit>(*sheet, Sheet::kPageIptc, 1088), "Line one\nLine two");
    ClickOk(*sheet);
    ASSERT_EQ(sheet->result(), QDialog::Accepted);

    // The library's edit protocol: merge the marked entries, write.
    image->GetMetadata()->ApplyChanges(*set);
    const std::string written = m_folder + "/written.out.jpg";
    ASSERT_EQ(image->SaveToFile(written.c_str()), S_OK) << image->GetLastErrorText();
    // operator[] gives an empty text for a tag missing after writing, so a dropped tag fails as
    // empty.
    auto after = testsupport::ExifToolRead({written})[written];
    const std::map<std::string, std::string> changed = {
        {"IFD0:Artist", "Kate"},
        {"IFD0:ModifyDate", "2021:01:02 03:04:05"},
        {"GPS:GPSLatitudeRef", "North"},
        {"IPTC:By-line", "Third|Second"},
        {"IPTC:Caption-Abstract", "Line one\nLine two"},
    };
    for (const auto& [tag, value] : changed) {
        EXPECT_EQ(after[tag], value) << tag;
    }
    for (const auto& [tag, value] : before) {
        // File, system and composite entries, the source path and ApplicationRecordVersion are
        // left out of the comparison. Every other tag must read back as it did before.
        if (changed.count(tag) != 0 || tag.rfind("System:", 0) == 0 || tag == "SourceFile" || tag.rfind("File:", 0) == 0
            || tag.rfind("Composite:", 0) == 0 || tag == "IPTC:ApplicationRecordVersion") {
            continue;
        }
        EXPECT_EQ(after[tag], value) << tag;
    }
}

TEST_F(EditSheet, ScreenshotsOfTheFourPages)
{
    CImiPtr<CImiImage> image = MakeImage("screens");
    ASSERT_TRUE(image);
    CImiPtr<CImiMetadata> set(new CImiMetadata(*image->GetMetadata()));
    auto sheet = OpenSheet(*set);
    auto* page = static_cast<CEditMetaIptcImageDlgPage*>(sheet->GetPage(Sheet::kPageAddNewTags));
    auto* tags = page->findChild<QListWidget*>(QStringLiteral("1002"));
    // Adds three tags by calling the page's add handler directly, so the last page has rows to
    // show.
    for (const char* path : {"/Exif/Image/XPTitle", "/Exif/Gps/AltitudeRef", "/Iptc/Application/City"}) {
        const auto found =
            tags->findItems(QString::fromStdString((*s_registry)->GetTagTitle(Key(path))), Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << path;
        tags->setCurrentItem(found.front());
        page->OnAddNewTag();
    }
    editortest::TypeInto(Line(*sheet, Sheet::kPageExif, 1021), "Kate");
    const char* const names[] = {"editsheet-exif", "editsheet-gps", "editsheet-iptc", "editsheet-add-new-tags"};
    // names follows the page order and must hold kPageCount entries. Events are processed so each
    // page is painted before it is captured.
    for (int i = 0; i < Sheet::kPageCount; ++i) {
        sheet->Tabs()->setCurrentIndex(i);
        QApplication::processEvents();
        EXPECT_FALSE(guitest::SaveScreenshot(sheet.get(), names[i]).empty());
    }
}
