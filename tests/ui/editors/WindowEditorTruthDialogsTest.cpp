// The edit sheet's date/time and GPS coordinate dialogs judged by what they
// store: a text typed into a field is stored exactly as typed or refused
// with the reason, and a dialog closed with OK where the user changed
// nothing stores nothing, with one file or many selected. The dialogs are
// shown and clicked, the sheet opens over the frame's edit copy, the real
// write runs over the selected files, and exiv2 reads them afterwards.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include "EditorsTestSupport.h"
#include "metadata/ImiVarDate.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "tests/support/Oracles.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "tests/ui/work/WorkTestSupport.h"
#include "ui/editors/EditDateTimeDlg.h"
#include "ui/editors/EditGpsCoordDlg.h"
#include "ui/editsheet/EditMetaDlgPage.h"
#include "ui/editsheet/EditMetadataPropertyDlg.h"
#include "ui/folders/FileListView.h"

using namespace ZEVUza;
using editortest::Control;
using editortest::RecordingPrompts;
using Gps = CEditGpsCoordDlg;
using Date = CEditDateTimeDlg;

namespace {

namespace fs = std::filesystem;

// What a dialog gave its field after OK.
const std::string kUnchanged = "<unchanged>";
// The outcomes OkOutcome can give besides pairs and refusals. kUnchanged means TakeResult reported
// nothing to store. kNone means it gave a null value, which Pairs renders this way.
const std::string kNone = "<none>";

// The expected outcome of a refusal: the resource message filled with `values`, behind the same
// "refused: " prefix that OkOutcome puts before the last warning.
std::string Refused(unsigned id, std::initializer_list<std::string_view> values)
{
    return "refused: " + FormatResString(id, values);
}

// A coordinate's numerator/denominator pairs joined by spaces, e.g. "18/1 7/1 1/3", or kNone for a
// null value. The cast assumes a GPS coordinate.
std::string Pairs(const CImiVar* value)
{
    if (value == nullptr) {
        return kNone;
    }
    std::string out;
    for (const CImiRational& r : static_cast<const CImiVarExifGpsCoord*>(value)->GetRationals()) {
        out += (out.empty() ? "" : " ") + std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
    }
    return out;
}

// Parses pairs text such as "37/1 30000/1000 0/1" into a coordinate. A parse failure is reported,
// but the value is still returned.
CImiVarPtr CoordOf(const char* pairs)
{
    CImiPtr<CImiVarExifGpsCoord> value(new CImiVarExifGpsCoord);
    EXPECT_TRUE(value->FromString(pairs, 3)) << pairs;
    return CImiVarPtr(value.Get());
}

// Clicks OK and tells what the field takes: the pairs, kNone, kUnchanged,
// or the refusal the user was shown (the dialog stays open then).
template <class Dialog>
std::string OkOutcome(Dialog& dialog, RecordingPrompts& prompts, const std::function<std::string(const CImiVar*)>& text)
{
    // Prompts are cleared first, so a refusal's text is the one OK produced. A dialog still
    // visible after OK has refused; otherwise TakeResult decides between kUnchanged and the stored
    // value rendered by `text`.
    prompts.Clear();
    editortest::Click(&dialog, ResId::IDOK);
    if (dialog.isVisible()) {
        return prompts.warnings.empty() ? "refused without a word"
                                        : "refused: " + prompts.warnings.back().text.toStdString();
    }
    CImiVarPtr result;
    return dialog.TakeResult(result) ? text(result.Get()) : kUnchanged;
}

// Each case opens the dialog on `opened`, may click a notation, types into fields and reads
// OkOutcome. Worked: an untouched 213456/10000 stays as it is, but typing "21.3456" stores
// 13341/625, the same number with both parts divided by 16. "30,25" minutes become 121/4. A
// decimal no pair holds exactly, such as 21.12345678901, is refused as not exact. "18,5" in the
// whole-degrees field is refused as not a whole number. 180 degrees 30 minutes is refused with the
// coordinate form.
TEST(WindowEditorTruth, CoordinateDialogStoresWhatWasTypedOrNothing)
{
    // The coordinate form quoted in the out-of-range refusal.
    const std::string form = LoadResString(ResId::IDS_VALUE_FORM_GPS_COORD);
    const struct {
        const char* name;
        const char* opened; // the field's pairs; null: no coordinate
        unsigned notation;  // a radio the user clicks first (0: none)
        std::vector<std::pair<unsigned, const char*>> typed;
        std::string outcome;
    } cases[] = {
        // OK with nothing typed keeps the coordinate whatever it is.
        {"UntouchedSeconds213456", "55/1 45/1 213456/10000", 0, {}, kUnchanged},
        {"UntouchedThirdOfASecond", "18/1 7/1 1/3", 0, {}, kUnchanged},
        {"UntouchedDecimalMinutes", "37/1 30000/1000 0/1", 0, {}, kUnchanged},
        {"OtherNotationChosenNothingTyped", "55/1 45/1 213456/10000", Gps::IDC_DEGREES, {}, kUnchanged},
        {"NoCoordinateNothingTyped", nullptr, Gps::IDC_DEG_MIN_SEC, {}, kUnchanged},
        {"NoCoordinateLeftNone", nullptr, 0, {}, kUnchanged},
        {"NoneChosen", "18/1 7/1 1/3", Gps::IDC_NONE, {}, kNone},
        // Typed fields are stored exactly; fields left as they opened keep their pairs.
        {"SecondsTyped", "55/1 45/1 213456/10000", 0, {{Gps::IDC_DMS_SECONDS, "21,3457"}}, "55/1 45/1 213457/10000"},
        {"SecondsRetyped", "55/1 45/1 213456/10000", 0, {{Gps::IDC_DMS_SECONDS, "21.3456"}}, "55/1 45/1 13341/625"},
        {"DegreesTypedThirdOfASecondKept", "18/1 7/1 1/3", 0, {{Gps::IDC_DMS_DEGREES, "19"}}, "19/1 7/1 1/3"},
        {"DecimalMinutesTyped", "37/1 30000/1000 0/1", 0, {{Gps::IDC_DM_MINUTES, "30,25"}}, "37/1 121/4 0/1"},
        {"DegreesMinutesSecondsTyped",
         nullptr,
         Gps::IDC_DEG_MIN_SEC,
         {{Gps::IDC_DMS_DEGREES, "55"}, {Gps::IDC_DMS_MINUTES, "45"}, {Gps::IDC_DMS_SECONDS, "21.3456"}},
         "55/1 45/1 13341/625"},
        {"DecimalDegreesTyped", nullptr, Gps::IDC_DEGREES, {{Gps::IDC_DEC_DEGREES, "55,7558"}}, "55/1 11337/250 0/1"},
        // Refused with the reason, the dialog open.
        {"SecondsNoPairHolds",
         nullptr,
         Gps::IDC_DEG_MIN_SEC,
         {{Gps::IDC_DMS_DEGREES, "55"}, {Gps::IDC_DMS_MINUTES, "45"}, {Gps::IDC_DMS_SECONDS, "21.12345678901"}},
         Refused(ResId::IDS_GPS_NOT_EXACT, {"21.12345678901"})},
        {"DecimalDegreesNoPairHolds",
         nullptr,
         Gps::IDC_DEGREES,
         {{Gps::IDC_DEC_DEGREES, "55.12345678901"}},
         Refused(ResId::IDS_GPS_NOT_EXACT, {"55.12345678901"})},
        {"DecimalMinutesNoPairHolds",
         "37/1 30000/1000 0/1",
         0,
         {{Gps::IDC_DM_MINUTES, "30.00000000001"}},
         Refused(ResId::IDS_GPS_NOT_EXACT, {"30.00000000001"})},
        {"WholeDegreesWithAFraction",
         "18/1 7/1 1/3",
         0,
         {{Gps::IDC_DMS_DEGREES, "18,5"}},
         Refused(ResId::IDS_GPS_NOT_A_WHOLE_NUMBER, {"18,5"})},
        {"BeyondHalfACircle",
         nullptr,
         Gps::IDC_DEG_MIN,
         {{Gps::IDC_DM_DEGREES, "180"}, {Gps::IDC_DM_MINUTES, "30"}},
         Refused(ResId::IDS_VALUE_NOT_OF_FORM, {"180 30", form})},
    };
    // A fresh dialog per case; it must be exposed on screen before clicks land.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPrompts prompts;
        Gps dialog(prompts);
        if (c.opened != nullptr) {
            dialog.SetCoordinate(CoordOf(c.opened));
        }
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // A notation of 0 means the user clicks no radio; otherwise the clicked radio must end up
        // checked.
        if (c.notation != 0) {
            editortest::Click(&dialog, c.notation);
            ASSERT_TRUE(Control<QAbstractButton>(&dialog, c.notation)->isChecked());
        }
        for (const auto& [id, text] : c.typed) {
            editortest::TypeInto(Control<QLineEdit>(&dialog, id), QString::fromUtf8(text));
        }
        EXPECT_EQ(OkOutcome(dialog, prompts, Pairs), c.outcome);
    }
}

// The value's 19-character raw form, as in "2023:12:31 23:59:59"; "<no date>" for a null value or
// a failed ToRaw.
std::string DateText(const CImiVar* value)
{
    std::string raw(19, ' ');
    return value != nullptr && value->ToRaw(raw.data(), 19, 0) ? raw : std::string("<no date>");
}

TEST(WindowEditorTruth, DateDialogStoresOnlyWhatTheUserSet)
{
    // The default QLocale is saved, then set to Russian so the date edit takes day.month.year
    // texts such as "01.02.2024". It is restored at the end.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    CImiPtr<CImiVarExifDateTime> date(new CImiVarExifDateTime);
    ASSERT_TRUE(date->SetDateTime(COleDateTime(2023, 12, 31, 23, 59, 59)));
    // Worked: "08:15:00" typed over 2023-12-31 23:59:59 keeps the date and replaces the time.
    // "01.02.2024" typed with no date gives that day at 00:00:00. A time typed with no date is
    // refused, and the message names 30.12.1899, the date the empty dialog shows.
    const struct {
        const char* name;
        bool hasDate;
        unsigned typedInto; // 0: nothing typed
        const char* typed;
        std::string outcome;
    } cases[] = {
        {"UntouchedOnADate", true, 0, "", kUnchanged},
        {"UntouchedWithoutADate", false, 0, "", kUnchanged},
        {"TimeTypedOnADate", true, Date::IDC_TIME, "08:15:00", "2023:12:31 08:15:00"},
        {"DateTypedWithoutADate", false, Date::IDC_DATE, "01.02.2024", "2024:02:01 00:00:00"},
        // Date zero stands for no date: a time alone is refused.
        {"TimeAloneWithoutADate", false, Date::IDC_TIME, "08:15:00",
         Refused(ResId::IDS_DATE_NOT_CHOSEN, {"30.12.1899"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPrompts prompts;
        Date dialog(prompts);
        dialog.SetValue(c.hasDate ? date.Get() : nullptr);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        if (c.typedInto != 0) {
            // Home puts the cursor in the first section, so the typed characters fill the sections
            // from the start.
            auto* edit = Control<QDateTimeEdit>(&dialog, c.typedInto);
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_Home);
            QTest::keyClicks(edit, QString::fromUtf8(c.typed));
        }
        EXPECT_EQ(OkOutcome(dialog, prompts, DateText), c.outcome);
    }
    QLocale::setDefault(before);
}

// --- The sheet over the selected files, through the real write ---------------

// The frame of the work tests, driven from plain tests.
class Window final : public worktest::WorkTest {
public:
    // TestBody is defined empty so Window can be built outside gtest's test registry. The using
    // declarations open the fixture's protected members, and SetUp and TearDown are called by
    // hand.
    void TestBody() override {}
    using WorkTest::dialogs;
    using WorkTest::frame;
    using WorkTest::Log;
    using WorkTest::Open;
    using WorkTest::Run;
    using WorkTest::Select;
    using WorkTest::SetUp;
    using WorkTest::TearDown;
};

// The value dialogs as the user meets them: each opens for real and is
// shown; `onDate` / `onCoord` do what the user does (none: OK at once); the
// field takes what the program's own rule gives it (TakeResult).
class ShownValueDialogs final : public IFrameDialogs {
public:
    // The frame's other dialogs are not used by these tests and report false.
    bool RunOptions(CMainFrame&, int) override { return false; }
    bool RunEditSheet(CMainFrame&) override { return false; }
    bool RunValueEditor(CMainFrame&, std::uint32_t, int) override { return false; }
    bool EditDateTime(QWidget* owner, IFramePrompts& prompts, const CImiVar* value, CImiVarPtr& result) override
    {
        // Each value dialog is built over the given owner and prompts, shown, and recorded in
        // `shown`. It is then handed to onDate or onCoord and closed with OK. TakeResult's answer
        // is what the frame receives.
        Date dialog(prompts, owner);
        dialog.SetValue(value);
        dialog.show();
        // The date and time texts as the dialog opened, joined by a space.
        shown.push_back(Control<QDateEdit>(&dialog, Date::IDC_DATE)->text().toStdString() + " "
                        + Control<QTimeEdit>(&dialog, Date::IDC_TIME)->text().toStdString());
        if (onDate) {
            onDate(dialog);
        }
        editortest::Click(&dialog, ResId::IDOK);
        return dialog.TakeResult(result);
    }
    bool EditGpsCoord(QWidget* owner, IFramePrompts& prompts, const CImiVar* value, CImiVarPtr& result) override
    {
        Gps dialog(prompts, owner);
        dialog.SetCoordinate(value);
        dialog.show();
        QStringList fields;
        // The six field texts as they opened, in id order, joined by "|".
        for (unsigned id = Gps::IDC_DMS_DEGREES; id <= Gps::IDC_DEC_DEGREES; ++id) {
            fields << Control<QLineEdit>(&dialog, id)->text();
        }
        shown.push_back(fields.join(QLatin1Char('|')).toStdString());
        if (onCoord) {
            onCoord(dialog);
        }
        editortest::Click(&dialog, ResId::IDOK);
        return dialog.TakeResult(result);
    }
    bool ChooseOpenFile(QWidget*, const FileDialogRequest&, QString&) override { return false; }
    bool ChooseSaveFile(QWidget*, const FileDialogRequest&, QString&) override { return false; }

    // Called once for each dialog opened, before OK; empty means OK at once.
    std::function<void(Date&)> onDate;
    std::function<void(Gps&)> onCoord;
    // What each dialog showed when it opened.
    std::vector<std::string> shown;
};

// A copy of the Canon JPEG of tests/data changed with the exiv2 tool.
std::string MakeFile(const std::string& dir, const std::string& name, const std::vector<std::string>& sets)
{
    // copy_file fails when the target exists, so each name is used once per folder. Every set is
    // passed to exiv2 as its own -M command, and a non-zero exit is reported.
    const std::string path = dir + "/" + name;
    fs::copy_file(std::string(ZANDREL_TEST_DATA) + "/images/jpeg/canon_powershot_a80.jpg", path);
    std::string command = "exiv2";
    for (const std::string& set : sets) {
        command += " -M" + testsupport::ShellQuote(set);
    }
    EXPECT_EQ(testsupport::RunShell(command + " " + testsupport::ShellQuote(path)).status, 0) << command;
    return path;
}

std::string Bytes(const std::string& path)
{
    // The file's whole contents, for byte-for-byte comparisons.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// exiv2's value of `key` in the file ("<missing>" when it has none).
std::string Exiv2Value(const std::string& path, const std::string& key)
{
    // -Pv prints the value alone and -K picks the key; stderr is discarded. Trailing newlines and
    // spaces are stripped, so an empty value also reads as "<missing>".
    const testsupport::ShellResult r =
        testsupport::RunShell("exiv2 -q -Pv -K " + key + " " + testsupport::ShellQuote(path) + " 2>/dev/null");
    std::string value = r.out;
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) {
        value.pop_back();
    }
    return value.empty() ? std::string("<missing>") : value;
}

// One user session: `rows` selected (`current` focused), «Редактировать
// EXIF/IPTC», then `user` on the shown sheet; the write runs when the user
// ended the sheet with OK.
void EditSheet(Window& window, const std::vector<int>& rows, int current, ShownValueDialogs& values,
               const std::function<void(CEditMetadataPropertyDlg&)>& user)
{
    // The sheet is built inside the frame's edit hook, over the frame's edit copy and sheet tab.
    // `answer` tells the frame whether the sheet ended with OK and closed, which decides whether
    // the write runs. Run drives OnEditMetadata and must report success.
    window.Select(rows, current);
    window.dialogs.edit = [&](CMainFrame& frame) {
        CEditMetadataPropertyDlg sheet(*frame.EditCopy(), frame.EditSheetTab(), frame.Prompts(), values, &frame);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        user(sheet);
        window.dialogs.answer = sheet.result() == QDialog::Accepted && !sheet.isVisible();
        sheet.close();
    };
    ASSERT_TRUE(window.Run([&] { window.frame->OnEditMetadata(); }));
}

// The user shows `page` and clicks the buttons `ids` on it, then OK.
std::function<void(CEditMetadataPropertyDlg&)> ClickOnPage(int page, std::vector<unsigned> ids)
{
    // Captures page and ids by value, so the returned function outlives this call.
    return [page, ids](CEditMetadataPropertyDlg& sheet) {
        QTabBar* bar = sheet.Tabs()->tabBar();
        // A real mouse click at the tab's centre, so the tab bar's own handling switches the page.
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(page).center());
        ASSERT_EQ(sheet.Tabs()->currentIndex(), page);
        for (const unsigned id : ids) {
            // Buttons are found by object name, which is the id as a decimal number, and must be
            // shown before they are clicked.
            auto* button = sheet.GetPage(page)->findChild<QToolButton*>(QString::number(id));
            ASSERT_NE(button, nullptr) << id;
            ASSERT_TRUE(button->isVisible()) << id;
            QTest::mouseClick(button, Qt::LeftButton);
        }
        guitest::SaveScreenshot(&sheet, "editor_truth_sheet_page" + std::to_string(page));
        editortest::Click(&sheet, ResId::IDOK);
    };
}

// Object names of the sheet's tool buttons. Latitude and longitude are on the GPS page. The
// DateTime, original and digitized date buttons are on the EXIF page.
constexpr unsigned kLatitudeButton = 1066;
constexpr unsigned kLongitudeButton = 1065;
constexpr unsigned kDateTimeButton = 1028;
constexpr unsigned kOriginalButton = 1029;
constexpr unsigned kDigitizedButton = 1030;
constexpr unsigned kTimeStamp = 1063;

// Five files are made and their bytes kept. Each case selects rows, opens the sheet, clicks the
// buttons, and gives every dialog OK at once. Nothing may change: the bytes stay the same, nothing
// goes to the trash, and the log has no "Успех" (success).
TEST(WindowEditorTruth, UntouchedDialogsOnTheSheetWriteNothing)
{
    Window window;
    window.SetUp();
    const std::string dir = guitest::ScratchDir("editor-truth-untouched");
    const std::vector<std::string> files = {
        MakeFile(
            dir, "g1.jpg",
            {"set Exif.GPSInfo.GPSLatitudeRef Ascii N", "set Exif.GPSInfo.GPSLatitude Rational 55/1 45/1 213456/10000",
             "set Exif.GPSInfo.GPSLongitudeRef Ascii E", "set Exif.GPSInfo.GPSLongitude Rational 37/1 30000/1000 0/1",
             "set Exif.GPSInfo.GPSAltitudeRef Byte 0", "set Exif.GPSInfo.GPSAltitude Rational 2205/10",
             "set Exif.GPSInfo.GPSTimeStamp Rational 10/1 20/1 31/1"}),
        MakeFile(dir, "g2.jpg",
                 {"set Exif.GPSInfo.GPSLatitudeRef Ascii S", "set Exif.GPSInfo.GPSLatitude Rational 18/1 7/1 1/3",
                  "set Exif.GPSInfo.GPSLongitudeRef Ascii W", "set Exif.GPSInfo.GPSLongitude Rational 37/1 30/1 0/1"}),
        MakeFile(dir, "j01.jpg",
                 {"set Exif.Photo.DateTimeOriginal 2024:02:28 23:30:00", "set Exif.Photo.SubSecTimeOriginal 123",
                  "set Exif.Photo.OffsetTimeOriginal +03:00"}),
        MakeFile(dir, "j03.jpg", {"set Exif.Photo.DateTimeOriginal 2023:12:31 23:59:59"}),
        MakeFile(dir, "j04.jpg",
                 {"del Exif.Photo.DateTimeOriginal", "del Exif.Photo.DateTimeDigitized", "del Exif.Image.DateTime"}),
    };
    std::map<std::string, std::string> before;
    for (const std::string& path : files) {
        before[path] = Bytes(path);
    }
    window.Open(dir);
    // The cases' row numbers assume the order g1, g2, j01, j03, j04.
    ASSERT_EQ(window.frame->FileList()->Model()->rowCount(), 5);

    // The dialogs show the focused file's value: rows {0, 1} with current 1 show g2's 18/1 7/1
    // 1/3. Worked: 1/3 second is 0.0055555556 minute, giving 7.0055555556 minutes, which is
    // 0.1167592593 degree. j04 has no date tags, so with it focused all three date dialogs show
    // 30.12.1899 00:00:00.
    const struct {
        const char* name;
        std::vector<int> rows;
        int current;
        int page;
        std::vector<unsigned> buttons;
        std::vector<std::string> shown; // what the dialogs showed
    } cases[] = {
        {"Coordinates213456And30000",
         {0},
         0,
         CEditMetadataPropertyDlg::kPageGps,
         {kLatitudeButton, kLongitudeButton},
         {"55|45|21.3456|55|45.35576|55.7559293333", "37|30|0|37|30|37.5"}},
        {"ThirdOfASecondOnTwoFiles",
         {0, 1},
         1,
         CEditMetadataPropertyDlg::kPageGps,
         {kLatitudeButton, kLongitudeButton},
         {"18|7|0.333333333333333|18|7.0055555556|18.1167592593", "37|30|0|37|30|37.5"}},
        {"TwoFilesOfDifferentDates",
         {2, 3},
         3,
         CEditMetadataPropertyDlg::kPageExif,
         {kOriginalButton},
         {"31.12.2023 23:59:59"}},
        {"FileWithoutADateAmongOthers",
         {2, 3, 4},
         4,
         CEditMetadataPropertyDlg::kPageExif,
         {kDateTimeButton, kOriginalButton, kDigitizedButton},
         {"30.12.1899 00:00:00", "30.12.1899 00:00:00", "30.12.1899 00:00:00"}},
        // The time stamp, the altitude and every other field of both pages
        // left alone.
        {"WholeGpsPageUntouched", {0, 1, 2, 3, 4}, 0, CEditMetadataPropertyDlg::kPageGps, {}, {}},
        {"WholeExifPageUntouched", {0, 1, 2, 3, 4}, 2, CEditMetadataPropertyDlg::kPageExif, {}, {}},
    };
    // Russian default locale, so the date fields show day.month.year as `shown` expects.
    const QLocale locale;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShownValueDialogs values;
        EditSheet(window, c.rows, c.current, values, ClickOnPage(c.page, c.buttons));
        EXPECT_EQ(values.shown, c.shown);
        for (const std::string& path : files) {
            // Byte equality means not even an identical value may be rewritten.
            EXPECT_TRUE(Bytes(path) == before[path]) << path << " changed";
        }
        // Nothing may have been moved to the trash either.
        EXPECT_EQ(worktest::TrashEntries(), std::vector<std::string>{});
        const std::string log = window.Log();
        EXPECT_EQ(log.find("Успех"), std::string::npos) << log;
    }
    QLocale::setDefault(locale);
    window.TearDown();
}

// Three files take rows 0 (g1), 1 (j01) and 2 (j03). The first session types into both coordinate
// dialogs of g1. The second types a date on j01 and j03 together.
TEST(WindowEditorTruth, TypedValuesReachEverySelectedFileExactly)
{
    Window window;
    window.SetUp();
    const std::string dir = guitest::ScratchDir("editor-truth-typed");
    const std::string g1 = MakeFile(
        dir, "g1.jpg",
        {"set Exif.GPSInfo.GPSLatitudeRef Ascii N", "set Exif.GPSInfo.GPSLatitude Rational 55/1 45/1 213456/10000",
         "set Exif.GPSInfo.GPSLongitudeRef Ascii E", "set Exif.GPSInfo.GPSLongitude Rational 18/1 7/1 1/3"});
    const std::string j01 =
        MakeFile(dir, "j01.jpg",
                 {"set Exif.Photo.DateTimeOriginal 2024:02:28 23:30:00", "set Exif.Photo.SubSecTimeOriginal 123",
                  "set Exif.Photo.OffsetTimeOriginal +03:00"});
    const std::string j03 = MakeFile(dir, "j03.jpg", {"set Exif.Photo.DateTimeOriginal 2023:12:31 23:59:59"});
    // Read before any edit, to show afterwards that a date tag the user did not touch stayed as it
    // was.
    const std::string j01Date = Exiv2Value(j01, "Exif.Image.DateTime");
    window.Open(dir);
    const QLocale locale;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    {
        SCOPED_TRACE("seconds typed into the latitude, the longitude's degrees typed");
        ShownValueDialogs values;
        // The latitude's seconds, then the longitude's degrees.
        std::vector<std::pair<unsigned, const char*>> typing = {{Gps::IDC_DMS_SECONDS, "21,3457"},
                                                                {Gps::IDC_DMS_DEGREES, "19"}};
        // Each coordinate dialog takes the next typing in turn: the latitude dialog opens first
        // and gets the seconds, the longitude dialog the degrees. 21,3457 seconds become
        // 213457/10000, and 19 degrees keep the longitude's 7/1 1/3.
        values.onCoord = [&typing](Gps& coord) {
            ASSERT_FALSE(typing.empty());
            editortest::TypeInto(Control<QLineEdit>(&coord, typing.front().first),
                                 QString::fromUtf8(typing.front().second));
            typing.erase(typing.begin());
        };
        EditSheet(window, {0}, 0, values,
                  ClickOnPage(CEditMetadataPropertyDlg::kPageGps, {kLatitudeButton, kLongitudeButton}));
        EXPECT_EQ(Exiv2Value(g1, "Exif.GPSInfo.GPSLatitude"), "55/1 45/1 213457/10000");
        EXPECT_EQ(Exiv2Value(g1, "Exif.GPSInfo.GPSLongitude"), "19/1 7/1 1/3");
        // The reference is a separate tag and stays N.
        EXPECT_EQ(Exiv2Value(g1, "Exif.GPSInfo.GPSLatitudeRef"), "N");
    }
    {
        SCOPED_TRACE("a date typed on two files");
        ShownValueDialogs values;
        // The date typed over the focused file's 31.12.2023 23:59:59 keeps that time. Both files
        // therefore get 2024:06:05 23:59:59, replacing j01's own 23:30:00 as well.
        values.onDate = [](Date& date) {
            auto* edit = Control<QDateTimeEdit>(&date, Date::IDC_DATE);
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_Home);
            QTest::keyClicks(edit, QStringLiteral("05.06.2024"));
        };
        EditSheet(window, {1, 2}, 2, values, ClickOnPage(CEditMetadataPropertyDlg::kPageExif, {kOriginalButton}));
        EXPECT_EQ(values.shown, std::vector<std::string>{"31.12.2023 23:59:59"});
        for (const std::string& path : {j01, j03}) {
            EXPECT_EQ(Exiv2Value(path, "Exif.Photo.DateTimeOriginal"), "2024:06:05 23:59:59") << path;
        }
        // Only the field the user changed.
        EXPECT_EQ(Exiv2Value(j01, "Exif.Image.DateTime"), j01Date);
        // j01's sub-seconds, a separate tag, survive too.
        EXPECT_EQ(Exiv2Value(j01, "Exif.Photo.SubSecTimeOriginal"), "123");
    }
    QLocale::setDefault(locale);
    window.TearDown();
}

} // namespace
