// The date/time dialog: how a value opens it, the day counts and their
// arrows, the results of OK, and the refusals.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimeEdit>

#include "EditorsTestSupport.h"
#include "metadata/ImiVarDate.h"
#include "metadata/ImiVarText.h"
#include "resources/ResourceIds.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/editors/EditDateTimeDlg.h"
#include "ui/widgets/DayCountSpinBox.h"

using namespace ZEVUza;
using editortest::Control;
using editortest::RecordingPrompts;
using Dlg = CEditDateTimeDlg;

namespace {

// Builds a date-time value in shift mode. mode is '+' or '-' and days counts in fractional days,
// so 1 + 2.0/24 is one day and two hours. A failed SetShift is recorded as a test failure, but the
// value is still returned.
CImiVarPtr Shift(char mode, double days)
{
    CImiPtr<CImiVarExifDateTime> value(new CImiVarExifDateTime);
    EXPECT_TRUE(value->SetShift(mode, COleDateTimeSpan(days)));
    // Hands the value on as the generic pointer type that the dialog's SetValue takes.
    return CImiVarPtr(value.Get());
}

// Like Shift, but builds an absolute date and time.
CImiVarPtr DateTime(const COleDateTime& date)
{
    CImiPtr<CImiVarExifDateTime> value(new CImiVarExifDateTime);
    EXPECT_TRUE(value->SetDateTime(date));
    return CImiVarPtr(value.Get());
}

// Gives "<null>" when no result was built, so a case that builds nothing fails on a readable
// string instead of a null dereference.
std::string ResultText(const Dlg& dialog)
{
    const CImiVarPtr result = dialog.GetResult();
    return result ? result->ToStringValue() : std::string("<null>");
}

TEST(EditDateTimeDlg, OpensOnAShift)
{
    // Each case opens the dialog on a shift and checks the chosen mode and what that mode's day
    // and time boxes show. Each mode has its own pair of boxes, which is why each case names the
    // ids.
    const struct {
        const char* name;
        char mode;
        double days;
        unsigned radio;
        unsigned dayBox;
        unsigned timeBox;
        int shownDays;
        QTime shownTime;
    } cases[] = {
        {"PlusOneDayTwoHours", '+', 1 + 2.0 / 24, Dlg::IDC_MODE_ADD, Dlg::IDC_DAYS_ADD, Dlg::IDC_TIME_ADD, 1,
         QTime(2, 0, 0)},
        {"HalfSecondCarries", '+', 0.999995, Dlg::IDC_MODE_ADD, Dlg::IDC_DAYS_ADD, Dlg::IDC_TIME_ADD, 1,
         QTime(0, 0, 0)},
        {"JustBelowADay", '-', 0.99999, Dlg::IDC_MODE_SUBTRACT, Dlg::IDC_DAYS_SUBTRACT, Dlg::IDC_TIME_SUBTRACT, 0,
         QTime(23, 59, 59)},
    };
    // The rounding is traced by two cases. 0.999995 days is 86399.568 s, which rounds to 86400 s,
    // so it shows as 1 day 00:00:00. 0.99999 days is 86399.136 s, which rounds to 86399 s, so it
    // shows as 0 days 23:59:59.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPrompts prompts;
        Dlg dialog(prompts);
        dialog.SetValue(Shift(c.mode, c.days));
        dialog.show();
        EXPECT_TRUE(Control<QRadioButton>(&dialog, c.radio)->isChecked());
        EXPECT_EQ(Control<CDayCountSpinBox>(&dialog, c.dayBox)->value(), c.shownDays);
        EXPECT_EQ(Control<QTimeEdit>(&dialog, c.timeBox)->time(), c.shownTime);
        // The chosen mode's day box is enabled, while the absolute date picker is disabled.
        EXPECT_TRUE(Control<QWidget>(&dialog, c.dayBox)->isEnabled());
        EXPECT_FALSE(Control<QWidget>(&dialog, Dlg::IDC_DATE)->isEnabled());
        // Pickers the value does not set show date zero.
        EXPECT_EQ(Control<QDateEdit>(&dialog, Dlg::IDC_DATE)->date(), QDate(1899, 12, 30));
        EXPECT_EQ(Control<QTimeEdit>(&dialog, Dlg::IDC_TIME)->time(), QTime(0, 0, 0));
    }
}

TEST(EditDateTimeDlg, OpensOnADateOrNothing)
{
    RecordingPrompts prompts;
    Dlg dialog(prompts);
    // A date before the pickers' zero date of 1899-12-30, so a negative date serial must also come
    // through.
    dialog.SetValue(DateTime(COleDateTime(1850, 3, 4, 5, 6, 7)));
    dialog.show();
    EXPECT_TRUE(Control<QRadioButton>(&dialog, Dlg::IDC_MODE_SET)->isChecked());
    EXPECT_EQ(Control<QDateEdit>(&dialog, Dlg::IDC_DATE)->date(), QDate(1850, 3, 4));
    EXPECT_EQ(Control<QTimeEdit>(&dialog, Dlg::IDC_TIME)->time(), QTime(5, 6, 7));
    EXPECT_FALSE(Control<QWidget>(&dialog, Dlg::IDC_DAYS_ADD)->isEnabled());
    // The format carries a four-digit year, so 1850 cannot show as 50.
    EXPECT_TRUE(Dlg::DateFormat().contains(QStringLiteral("yyyy")));
    // OK with nothing changed builds nothing: the field keeps its value.
    editortest::Click(&dialog, ResId::IDOK);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.IsResultBuilt());
    CImiVarPtr result;
    // With nothing built, TakeResult returns false and leaves result empty.
    EXPECT_FALSE(dialog.TakeResult(result));
    EXPECT_FALSE(result);

    // Not a date-time value: mode 0 on date zero.
    Dlg other(prompts);
    CImiPtr<CImiVarAscii> text(new CImiVarAscii("x", 0));
    other.SetValue(text.Get());
    other.show();
    EXPECT_TRUE(Control<QRadioButton>(&other, Dlg::IDC_MODE_SET)->isChecked());
    EXPECT_EQ(Control<QDateEdit>(&other, Dlg::IDC_DATE)->date(), QDate(1899, 12, 30));
}

// The arrows step the count within 0..100, and typing is not held to that cap.
TEST(EditDateTimeDlg, ArrowsStopAtZeroAndAHundredTypedCountsKept)
{
    RecordingPrompts prompts;
    Dlg dialog(prompts);
    dialog.show();
    editortest::Click(&dialog, Dlg::IDC_MODE_ADD);
    auto* days = Control<CDayCountSpinBox>(&dialog, Dlg::IDC_DAYS_ADD);
    ASSERT_TRUE(days->isEnabled());
    // Down at zero stays at zero.
    QTest::keyClick(days, Qt::Key_Down);
    EXPECT_EQ(days->value(), 0);
    // Each Page Up adds 10, so two presses give 20.
    QTest::keyClick(days, Qt::Key_PageUp);
    QTest::keyClick(days, Qt::Key_PageUp);
    EXPECT_EQ(days->value(), 20);
    // Twelve more presses would reach 140 but stop at 100, and Up at 100 stays at 100.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(days, Qt::Key_PageUp);
    }
    EXPECT_EQ(days->value(), 100);
    QTest::keyClick(days, Qt::Key_Up);
    EXPECT_EQ(days->value(), 100);
    // A typed 250 is above the arrow cap and still reaches the result.
    editortest::TypeInto(days->findChild<QLineEdit*>(), QStringLiteral("250"));
    editortest::Click(&dialog, ResId::IDOK);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The result text is the sign, the day count, and the time as hh:mm:ss.
    EXPECT_EQ(ResultText(dialog), "+ 250 / 00:00:00");
}

TEST(EditDateTimeDlg, ResultsAndRefusals)
{
    {
        // Subtracting zero days at midnight is accepted and gives a zero shift, not a refusal.
        SCOPED_TRACE("subtract nothing");
        RecordingPrompts prompts;
        Dlg dialog(prompts);
        dialog.show();
        editortest::Click(&dialog, Dlg::IDC_MODE_SUBTRACT);
        editortest::Click(&dialog, ResId::IDOK);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(ResultText(dialog), "- 0 / 00:00:00");
        guitest::SaveScreenshot(&dialog, "dialog_datetime");
    }
    {
        SCOPED_TRACE("more days than a span holds");
        RecordingPrompts prompts;
        Dlg dialog(prompts);
        dialog.show();
        editortest::Click(&dialog, Dlg::IDC_MODE_ADD);
        auto* days = Control<CDayCountSpinBox>(&dialog, Dlg::IDC_DAYS_ADD);
        // 4000000 is past the largest day count. OK then keeps the dialog open, builds nothing and
        // shows exactly one range warning.
        editortest::TypeInto(days->findChild<QLineEdit*>(), QStringLiteral("4000000"));
        editortest::Click(&dialog, ResId::IDOK);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.IsResultBuilt());
        ASSERT_EQ(prompts.warnings.size(), 1u);
        EXPECT_EQ(prompts.warnings[0].text.toStdString(),
                  "Значение:4000000 должно быть больше, чем 0 и меньше, чем 3615896\n ");
        // After the refusal the focus goes back to the day box.
        EXPECT_EQ(dialog.focusWidget(), days);
        // The largest count is taken.
        editortest::TypeInto(days->findChild<QLineEdit*>(), QStringLiteral("3615896"));
        QTimeEdit* time = Control<QTimeEdit>(&dialog, Dlg::IDC_TIME_ADD);
        // With the largest day count, the last second of the day still fits.
        time->setTime(QTime(23, 59, 59));
        editortest::Click(&dialog, ResId::IDOK);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(ResultText(dialog), "+ 3615896 / 23:59:59");
    }
    {
        SCOPED_TRACE("an empty count");
        RecordingPrompts prompts;
        Dlg dialog(prompts);
        dialog.show();
        editortest::Click(&dialog, Dlg::IDC_MODE_ADD);
        auto* days = Control<CDayCountSpinBox>(&dialog, Dlg::IDC_DAYS_ADD);
        // Clears the count to nothing. This is refused with a beep and no warning, unlike an
        // out-of-range count.
        editortest::TypeInto(days->findChild<QLineEdit*>(), QString());
        editortest::Click(&dialog, ResId::IDOK);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_GE(prompts.beeps, 1);
        EXPECT_TRUE(prompts.warnings.empty());
    }
    {
        SCOPED_TRACE("cancel");
        RecordingPrompts prompts;
        Dlg dialog(prompts);
        // Cancel after a value was set builds no result.
        dialog.SetValue(Shift('+', 1));
        dialog.show();
        editortest::Click(&dialog, ResId::IDCANCEL);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.IsResultBuilt());
    }
}

// Digits typed into the date and time fields (real key events, as the user
// types them under a Russian desktop) reach the result.
TEST(EditDateTimeDlg, TypedDigitsReachTheDateAndTheTime)
{
    // Keeps the default locale so it can be restored after the inner block, where the dialog has
    // already been destroyed.
    const QLocale before;
    // The Russian locale gives the dd.MM.yyyy date format checked below.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    {
        RecordingPrompts prompts;
        Dlg dialog(prompts);
        dialog.SetValue(DateTime(COleDateTime(1850, 3, 4, 5, 6, 7)));
        dialog.show();
        ASSERT_EQ(Dlg::DateFormat(), QStringLiteral("dd.MM.yyyy"));
        // Each field takes focus and Home moves to its first section. The whole text is then
        // typed, separators included.
        for (const auto& [id, typed] :
             {std::make_pair(Dlg::IDC_DATE, "15.06.2021"), std::make_pair(Dlg::IDC_TIME, "12:34:56")}) {
            QDateTimeEdit* edit = Control<QDateTimeEdit>(&dialog, id);
            ASSERT_NE(edit, nullptr);
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_Home);
            QTest::keyClicks(edit, QString::fromUtf8(typed));
        }
        EXPECT_EQ(Control<QDateEdit>(&dialog, Dlg::IDC_DATE)->date(), QDate(2021, 6, 15));
        EXPECT_EQ(Control<QTimeEdit>(&dialog, Dlg::IDC_TIME)->time(), QTime(12, 34, 56));
        editortest::Click(&dialog, ResId::IDOK);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const CImiVarPtr result = dialog.GetResult();
        // Checks the exact class before the static_cast below relies on it.
        ASSERT_TRUE(IsExactClass<CImiVarExifDateTime>(result.Get()));
        const COleDateTime& got = static_cast<CImiVarExifDateTime*>(result.Get())->GetDateTime();
        EXPECT_EQ(got.GetYear(), 2021);
        EXPECT_EQ(got.GetMonth(), 6);
        EXPECT_EQ(got.GetDay(), 15);
        EXPECT_EQ(got.GetHour(), 12);
        EXPECT_EQ(got.GetMinute(), 34);
        EXPECT_EQ(got.GetSecond(), 56);
        // No beep means no key was refused.
        EXPECT_EQ(prompts.beeps, 0);
    }
    QLocale::setDefault(before);
}

// Keys as a keyboard gives them: a digit, "." and "/" on their own keys, ":"
// as Shift held down over the key of ";" (the Shift key's own press and
// release included).
void TypeAsUser(QWidget* target, const std::string& typed)
{
    // Each character becomes a press and a release. A character that is not '.', '/' or ':' is
    // treated as a digit and mapped by its offset from Key_0.
    for (const char c : typed) {
        const QString text(QChar::fromLatin1(c));
        if (c == ':') {
            // Shift goes down, the colon goes down and up with the Shift modifier, then Shift
            // comes up with Shift still reported as held.
            QTest::sendKeyEvent(QTest::Press, target, Qt::Key_Shift, QString(), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Press, target, Qt::Key_Colon, text, Qt::ShiftModifier);
            QTest::sendKeyEvent(QTest::Release, target, Qt::Key_Colon, text, Qt::ShiftModifier);
            QTest::sendKeyEvent(QTest::Release, target, Qt::Key_Shift, QString(), Qt::ShiftModifier);
            continue;
        }
        const Qt::Key key = c == '.'   ? Qt::Key_Period
                            : c == '/' ? Qt::Key_Slash
                                       : static_cast<Qt::Key>(Qt::Key_0 + (c - '0'));
        QTest::sendKeyEvent(QTest::Press, target, key, text, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, key, text, Qt::NoModifier);
    }
}

// Clicks the field's text where the cursor goes before character `at`.
void ClickAt(QDateTimeEdit* edit, int at)
{
    // The date-time edit keeps its text in a child line edit; that is what gets clicked.
    QLineEdit* line = edit->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    const int y = line->height() / 2;
    // Scans the middle row from the left and clicks at the first x whose cursor position is at.
    // The check after the click proves the cursor landed there.
    for (int x = 0; x < line->width(); ++x) {
        if (line->cursorPositionAt(QPoint(x, y)) == at) {
            QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
            ASSERT_EQ(line->cursorPosition(), at);
            return;
        }
    }
    // Reached only when no x in the field's width maps to that position.
    FAIL() << "no place for position " << at << " in " << line->text().toStdString();
}

} // namespace

// The date and time fields typed as a user types under a Russian desktop: a
// click somewhere in a section, then the whole value with its separators
// (":" in a time, "." or "/" in a date), two digits or one per section. Each
// separator goes on to the next section, none is taken twice, and no digit is
// lost or shifted; the result holds the typed date and time.
TEST(WindowTruth, DateAndTimeTypedAsAUserTypes)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // clickAt 0 is before the first digit, 1 is inside the first section, and 2 is after its
    // second digit. The cases also cover two-digit and one-digit sections. "123456" has no
    // separators and relies on the sections filling two digits at a time.
    const struct {
        unsigned id;
        int clickAt; // cursor position of the click
        const char* typed;
        QDate date;
        QTime time;
    } cases[] = {
        {Dlg::IDC_TIME, 1, "12:34:56", {}, QTime(12, 34, 56)},
        {Dlg::IDC_TIME, 0, "08:30:15", {}, QTime(8, 30, 15)},
        {Dlg::IDC_TIME, 2, "12:34:56", {}, QTime(12, 34, 56)},
        {Dlg::IDC_TIME, 1, "8:30:15", {}, QTime(8, 30, 15)},
        {Dlg::IDC_TIME, 1, "123456", {}, QTime(12, 34, 56)},
        {Dlg::IDC_DATE, 1, "15.06.2021", QDate(2021, 6, 15), {}},
        {Dlg::IDC_DATE, 0, "15/06/2021", QDate(2021, 6, 15), {}},
        {Dlg::IDC_DATE, 2, "15/06/2021", QDate(2021, 6, 15), {}},
        {Dlg::IDC_DATE, 1, "5.6.2021", QDate(2021, 6, 5), {}},
        {Dlg::IDC_DATE, 1, "5/6/2021", QDate(2021, 6, 5), {}},
        {Dlg::IDC_DATE, 0, "1/2/2021", QDate(2021, 2, 1), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " after a click at " + std::to_string(c.clickAt));
        RecordingPrompts prompts;
        Dlg dialog(prompts);
        dialog.SetValue(DateTime(COleDateTime(1850, 3, 4, 5, 6, 7)));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QDateTimeEdit* edit = Control<QDateTimeEdit>(&dialog, c.id);
        ASSERT_NE(edit, nullptr);
        // The click comes first so the typing starts from the section the click chose, not from
        // where focus left the cursor.
        ClickAt(edit, c.clickAt);
        TypeAsUser(edit, c.typed);
        editortest::Click(&dialog, ResId::IDOK);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const CImiVarPtr result = dialog.GetResult();
        ASSERT_TRUE(IsExactClass<CImiVarExifDateTime>(result.Get()));
        const COleDateTime& got = static_cast<CImiVarExifDateTime*>(result.Get())->GetDateTime();
        // An invalid date or time in a case means that field was not typed, so it must keep the
        // value the dialog opened with.
        const QDate date = c.date.isValid() ? c.date : QDate(1850, 3, 4);
        const QTime time = c.time.isValid() ? c.time : QTime(5, 6, 7);
        EXPECT_EQ(QDate(got.GetYear(), got.GetMonth(), got.GetDay()), date);
        EXPECT_EQ(QTime(got.GetHour(), got.GetMinute(), got.GetSecond()), time);
        EXPECT_EQ(prompts.beeps, 0);
    }
    QLocale::setDefault(before);
}
