// The GPS coordinate dialog: how coordinates open, the notations following
// each other, the range messages and the results.
#include <clocale>
#include <tuple>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>

#include "EditorsTestSupport.h"
#include "metadata/ImiVarDate.h"
#include "resources/ResourceIds.h"
#include "tests/support/LocaleEnv.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/editors/EditGpsCoordDlg.h"

using namespace ZEVUza;
using editortest::Control;
using editortest::RecordingPrompts;
using Dlg = CEditGpsCoordDlg;

namespace {

// Builds a GPS coordinate whose elements are `parts` in order. Fill first sizes it to parts.size()
// default rationals, then each is set by its index. Any count is accepted, so the two-element and
// zero-denominator cases below can be built too.
CImiVarPtr Coord(std::vector<CImiRational> parts)
{
    CImiPtr<CImiVarExifGpsCoord> value(new CImiVarExifGpsCoord);
    value->Fill(static_cast<int>(parts.size()), CImiRational());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        value->SetRationalAt(parts[i], static_cast<int>(i));
    }
    return CImiVarPtr(value.Get());
}

// Texts of the six line edits whose ids run from IDC_DMS_DEGREES through IDC_DEC_DEGREES; the loop
// relies on those ids being consecutive. The cases show the order: degrees, minutes and seconds,
// then degrees and decimal minutes, then decimal degrees.
std::vector<std::string> Fields(Dlg& dialog)
{
    std::vector<std::string> texts;
    for (unsigned id = Dlg::IDC_DMS_DEGREES; id <= Dlg::IDC_DEC_DEGREES; ++id) {
        texts.push_back(Control<QLineEdit>(&dialog, id)->text().toStdString());
    }
    return texts;
}

// Renders a coordinate as its numerator/denominator pairs joined by spaces, for example "55/1 45/1
// 21123/1000", or as "<null>" when there is no value. The cast assumes the value is a GPS
// coordinate.
std::string Raw(const CImiVarPtr& value)
{
    if (!value) {
        return "<null>";
    }
    std::string out;
    for (const CImiRational& r : static_cast<CImiVarExifGpsCoord*>(value.Get())->GetRationals()) {
        out += (out.empty() ? "" : " ") + std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
    }
    return out;
}

// Every case opens a coordinate, checks which notation radio is chosen and the six fields, then
// presses OK with nothing typed. The dialog must accept, give back the opened pairs untouched,
// report no change and not beep. Worked: 21.123 seconds are 0.35205 minutes, giving 45.35205,
// which is 0.7558675 degrees, giving 55.7558675. A zero seconds element selects degrees and
// minutes. 5575/100 is 55.75 degrees, whose 0.75 becomes 45 minutes. Two elements or a zero
// denominator open as no coordinate, with every field "0", and OK then gives null.
TEST(EditGpsCoordDlg, OpensTable)
{
    const struct {
        const char* name;
        std::vector<CImiRational> parts;
        // The radio expected to be checked right after the dialog is shown.
        unsigned radio;
        std::vector<std::string> fields; // 1034 .. 1039
        const char* okResult;            // OK with nothing typed: the value as it opened
    } cases[] = {
        {"WithSeconds",
         {{55, 1}, {45, 1}, {21123, 1000}},
         Dlg::IDC_DEG_MIN_SEC,
         {"55", "45", "21.123", "55", "45.35205", "55.7558675"},
         "55/1 45/1 21123/1000"},
        {"WithoutSeconds",
         {{55, 1}, {30000, 1000}, {0, 1}},
         Dlg::IDC_DEG_MIN,
         {"55", "30", "0", "55", "30", "55.5"},
         "55/1 30000/1000 0/1"},
        {"FractionOfDegreesCarried",
         {{5575, 100}, {0, 1}, {0, 1}},
         Dlg::IDC_DEG_MIN,
         {"55", "45", "0", "55", "45", "55.75"},
         "5575/100 0/1 0/1"},
        {"TwoElements", {{55, 1}, {30, 1}}, Dlg::IDC_NONE, {"0", "0", "0", "0", "0", "0"}, "<null>"},
        {"DivisionByZero", {{55, 0}, {30, 1}, {0, 1}}, Dlg::IDC_NONE, {"0", "0", "0", "0", "0", "0"}, "<null>"},
    };
    // Each case gets its own prompts and dialog, so beeps and state never carry over from the case
    // before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPrompts prompts;
        Dlg dialog(prompts);
        dialog.SetCoordinate(Coord(c.parts));
        dialog.show();
        EXPECT_TRUE(Control<QRadioButton>(&dialog, c.radio)->isChecked());
        EXPECT_EQ(Fields(dialog), c.fields);
        editortest::Click(&dialog, ResId::IDOK);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(Raw(dialog.GetResult()), c.okResult);
        EXPECT_FALSE(dialog.IsChanged());
        EXPECT_EQ(prompts.beeps, 0);
    }
}

// A dialog opened without SetCoordinate starts on "none" with the decimal field disabled. Choosing
// decimal degrees enables that field and disables the degrees-minutes-seconds ones.
TEST(EditGpsCoordDlg, DecimalDegreesTyped)
{
    RecordingPrompts prompts;
    Dlg dialog(prompts);
    dialog.show();
    EXPECT_TRUE(Control<QRadioButton>(&dialog, Dlg::IDC_NONE)->isChecked());
    EXPECT_FALSE(Control<QWidget>(&dialog, Dlg::IDC_DEC_DEGREES)->isEnabled());
    editortest::Click(&dialog, Dlg::IDC_DEGREES);
    ASSERT_TRUE(Control<QWidget>(&dialog, Dlg::IDC_DEC_DEGREES)->isEnabled());
    EXPECT_FALSE(Control<QWidget>(&dialog, Dlg::IDC_DMS_DEGREES)->isEnabled());
    editortest::TypeInto(Control<QLineEdit>(&dialog, Dlg::IDC_DEC_DEGREES), QStringLiteral("55.5"));
    // 0.5 degree is 30 minutes and no seconds, so the other two notations follow as 55/30/0 and
    // 55/30.
    EXPECT_EQ(Fields(dialog), (std::vector<std::string>{"55", "30", "0", "55", "30", "55.5"}));
    guitest::SaveScreenshot(&dialog, "dialog_gps");
    editortest::Click(&dialog, ResId::IDOK);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The typed degrees exactly, in lowest terms.
    EXPECT_EQ(Raw(dialog.GetResult()), "55/1 30/1 0/1");
    // Unlike the untouched cases of OpensTable, a typed field makes IsChanged true.
    EXPECT_TRUE(dialog.IsChanged());
}

TEST(EditGpsCoordDlg, OutOfRangeDegrees)
{
    // The exact warning text, trailing newline and space included, is expected both while typing
    // and on OK. It says the value 200 must be greater than 0 and less than 180.
    const std::string message = "Значение:200 должно быть больше, чем 0 и меньше, чем 180\n ";
    RecordingPrompts prompts;
    Dlg dialog(prompts);
    dialog.SetCoordinate(Coord({{55, 1}, {45, 1}, {21123, 1000}}));
    dialog.show();
    QLineEdit* degrees = Control<QLineEdit>(&dialog, Dlg::IDC_DMS_DEGREES);
    editortest::TypeInto(degrees, QStringLiteral("200"));
    // At once, with the last keystroke; the other notations keep 20's.
    ASSERT_EQ(prompts.warnings.size(), 1u);
    EXPECT_EQ(prompts.warnings[0].text.toStdString(), message);
    EXPECT_EQ(prompts.warnings[0].owner, &dialog);
    EXPECT_EQ(Control<QLineEdit>(&dialog, Dlg::IDC_DM_DEGREES)->text(), QStringLiteral("20"));
    EXPECT_EQ(degrees->text(), QStringLiteral("200"));
    // OK refuses it the same way.
    editortest::Click(&dialog, ResId::IDOK);
    // A refused OK leaves the dialog shown, puts focus back into the degrees field and selects its
    // whole text, so the next keystroke replaces it.
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(prompts.warnings.size(), 2u);
    EXPECT_EQ(prompts.warnings[1].text.toStdString(), message);
    EXPECT_EQ(dialog.focusWidget(), degrees);
    EXPECT_EQ(degrees->selectedText(), QStringLiteral("200"));
    // "ничего" removes the coordinate whatever the fields hold.
    editortest::Click(&dialog, Dlg::IDC_NONE);
    EXPECT_TRUE(Control<QRadioButton>(&dialog, Dlg::IDC_NONE)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(&dialog, Dlg::IDC_NONE)->isVisible());
    // Notation() reports 0 while "none" is checked.
    EXPECT_EQ(dialog.Notation(), 0);
    editortest::Click(&dialog, ResId::IDOK);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Raw(dialog.GetResult()), "<null>");
    // There are still two warnings: with "none" chosen, OK does not check the fields.
    EXPECT_EQ(prompts.warnings.size(), 2u);
}

// "1x" typed into the decimal minutes beeps for a text that is no number. No warning is shown, and
// the text stays as typed until Cancel rejects the dialog.
TEST(EditGpsCoordDlg, TextThatIsNoNumberBeeps)
{
    RecordingPrompts prompts;
    Dlg dialog(prompts);
    dialog.SetCoordinate(Coord({{55, 1}, {30000, 1000}, {0, 1}}));
    dialog.show();
    QLineEdit* minutes = Control<QLineEdit>(&dialog, Dlg::IDC_DM_MINUTES);
    editortest::TypeInto(minutes, QStringLiteral("1x"));
    EXPECT_GE(prompts.beeps, 1);
    EXPECT_TRUE(prompts.warnings.empty());
    EXPECT_EQ(minutes->text(), QStringLiteral("1x"));
    editortest::Click(&dialog, ResId::IDCANCEL);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// Under a Russian locale the user types a decimal comma: the dialog takes it
// as it takes the point, and says why when a text is no number at all.
TEST(EditGpsCoordDlg, DecimalCommaAndPointAlike)
{
    std::string error;
    // The test needs a ru_RU.UTF-8 locale. EnsureTestLocale must give a non-empty result, or the
    // test stops with its error text.
    ASSERT_FALSE(testsupport::EnsureTestLocale("ru_RU.UTF-8", error).empty()) << error;
    testsupport::ScopedLocale locale("ru_RU.UTF-8");
    ASSERT_TRUE(locale.Ok()) << locale.Error();
    // setlocale(LC_ALL, "") makes the C library take its locale from the environment that
    // ScopedLocale set; the C locale is set back at the end.
    ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);
    // A comma, a point, and a comma with spaces around it must all give the same result. Worked:
    // 0.7558 degrees are 45.348 minutes, whose 0.348 are 20.88 seconds; 45.348 is 11337/250 in
    // lowest terms.
    for (const char* typed : {"55,7558", "55.7558", " 55,7558 "}) {
        SCOPED_TRACE(typed);
        RecordingPrompts prompts;
        Dlg dialog(prompts);
        dialog.show();
        QTest::mouseClick(Control<QRadioButton>(&dialog, Dlg::IDC_DEGREES), Qt::LeftButton);
        QLineEdit* degrees = Control<QLineEdit>(&dialog, Dlg::IDC_DEC_DEGREES);
        editortest::TypeInto(degrees, QString::fromUtf8(typed));
        EXPECT_EQ(degrees->text().toStdString(), typed);
        // The other notations follow the whole number, not its part before the comma.
        EXPECT_EQ(Fields(dialog), (std::vector<std::string>{"55", "45", "20.88", "55", "45.348", typed}));
        editortest::Click(&dialog, ResId::IDOK);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // 0.7558 degrees are exactly 45.348 minutes.
        EXPECT_EQ(Raw(dialog.GetResult()), "55/1 11337/250 0/1");
    }
    // No number: OK says why and keeps the dialog open.
    for (const auto& [id, typed, because] : {std::make_tuple(Dlg::IDC_DEC_DEGREES, "55,75,58", "не число"),
                                             std::make_tuple(Dlg::IDC_DMS_DEGREES, "55,5", "не целое число")}) {
        SCOPED_TRACE(typed);
        RecordingPrompts prompts;
        Dlg dialog(prompts);
        dialog.show();
        // Clicks the radio that enables the field under test: decimal degrees for IDC_DEC_DEGREES,
        // degrees-minutes-seconds for the DMS degrees field.
        QTest::mouseClick(
            Control<QRadioButton>(&dialog, id == Dlg::IDC_DEC_DEGREES ? Dlg::IDC_DEGREES : Dlg::IDC_DEG_MIN_SEC),
            Qt::LeftButton);
        editortest::TypeInto(Control<QLineEdit>(&dialog, id), QString::fromUtf8(typed));
        // Clearing after typing leaves only what OK itself produced, so the single warning and the
        // beep counted are OK's.
        prompts.Clear();
        editortest::Click(&dialog, ResId::IDOK);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        ASSERT_EQ(prompts.warnings.size(), 1u);
        const std::string text = prompts.warnings[0].text.toStdString();
        // The warning quotes the typed text in «» and follows it with the reason: "не число" (not
        // a number) or "не целое число" (not a whole number).
        EXPECT_NE(text.find(std::string("«") + typed + "» " + because), std::string::npos) << text;
        EXPECT_GE(prompts.beeps, 1);
    }
    std::setlocale(LC_ALL, "C");
}

} // namespace
