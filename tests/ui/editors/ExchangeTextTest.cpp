// The dialogs' data exchange: the number readers, the range message texts,
// and the exchange of one control with its failure handling.
#include <clocale>

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>

#include "EditorsTestSupport.h"
#include "tests/support/LocaleEnv.h"
#include "ui/model/ExchangeText.h"
#include "ui/widgets/DataExchange.h"

using namespace ExchangeText;

namespace {

// ReadReal takes decimal or exponent text with surrounding whitespace. It refuses "-0", a leading
// point, hex, nan, inf, trailing text, inner spaces, empty or blank text, and a value that
// overflows as 1e999 does. On refusal the output keeps its prior value, -7 here.
TEST(ExchangeText, RealReaderTable)
{
    const struct {
        const char* text;
        bool read;
        double value;
    } cases[] = {
        {" 1.5\t", true, 1.5},    {"2", true, 2},    {"0", true, 0},      {"0.0", true, 0},  {"1e3", true, 1000},
        {"-2.5E-1", true, -0.25}, {"-0", false, 0},  {".0", false, 0},    {"abc", false, 0}, {"1.5x", false, 0},
        {"", false, 0},           {"  ", false, 0},  {"nan", false, 0},   {"inf", false, 0}, {"0x10", false, 0},
        {"1e", false, 0},         {"1 2", false, 0}, {"1e999", false, 0},
    };
    for (const auto& c : cases) {
        double value = -7;
        EXPECT_EQ(ReadReal(c.text, value), c.read) << '"' << c.text << '"';
        EXPECT_EQ(value, c.read ? c.value : -7) << '"' << c.text << '"';
    }
}

// ReadUnsigned takes decimal digits with surrounding spaces, up to 4294967295, the largest 32-bit
// value. It refuses signs, fractions, trailing text and 4294967296, and leaves 99 in place when it
// does.
TEST(ExchangeText, UnsignedReaderTable)
{
    const struct {
        const char* text;
        bool read;
        std::uint32_t value;
    } cases[] = {
        {"180", true, 180}, {" 7 ", true, 7},  {"4294967295", true, 4294967295u},
        {"-5", false, 0},   {"+5", false, 0},  {"4294967296", false, 0},
        {"", false, 0},     {"1.0", false, 0}, {"12a", false, 0},
    };
    for (const auto& c : cases) {
        std::uint32_t value = 99;
        EXPECT_EQ(ReadUnsigned(c.text, value), c.read) << '"' << c.text << '"';
        EXPECT_EQ(value, c.read ? c.value : 99u) << '"' << c.text << '"';
    }
}

// The user's numeric locale has a decimal comma; the fields show the point
// and take either.
TEST(ExchangeText, RealsIgnoreTheNumericLocale)
{
    std::string error;
    // An empty return fails the test and prints the error text.
    ASSERT_FALSE(testsupport::EnsureTestLocale("ru_RU.UTF-8", error).empty()) << error;
    testsupport::ScopedLocale locale("ru_RU.UTF-8");
    ASSERT_TRUE(locale.Ok()) << locale.Error();
    // setlocale with "" takes the locale from the environment that ScopedLocale set, so the C
    // library now uses the Russian numeric rules.
    ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);
    EXPECT_EQ(FormatReal(0.5), "0.5");
    double value = 0;
    EXPECT_TRUE(ReadReal("1.5", value));
    EXPECT_EQ(value, 1.5);
    EXPECT_TRUE(ReadReal("1,5", value));
    EXPECT_EQ(value, 1.5);
    // Only one decimal separator is taken: two commas, or a point then a comma, are refused.
    EXPECT_FALSE(ReadReal("1,5,0", value));
    EXPECT_FALSE(ReadReal("1.5,0", value));
    // Puts the C library back to the "C" locale so later tests do not run under the Russian rules.
    std::setlocale(LC_ALL, "C");
}

TEST(ExchangeText, FormatsAndMessages)
{
    // FormatReal gives up to 15 significant digits and drops a zero fraction, as 72 shows.
    EXPECT_EQ(FormatReal(1.0 / 3), "0.333333333333333");
    EXPECT_EQ(FormatReal(72), "72");
    // A default RangeError gives the null-data message.
    EXPECT_EQ(RangeMessage(RangeError()), "Данные NULL ");
    // Real values and bounds print with six decimals and integer ones with none. 64-bit counts and
    // negative values print as given.
    EXPECT_EQ(RangeMessage(RangeError::Real(123456789, -99999999.9, 99999999.9)),
              "Значение:123456789.000000 должно быть больше, чем -99999999.900000 и меньше, чем 99999999.900000\n ");
    EXPECT_EQ(RangeMessage(RangeError::Integer(200, 0, 180)),
              "Значение:200 должно быть больше, чем 0 и меньше, чем 180\n ");
    EXPECT_EQ(RangeMessage(RangeError::Integer(4000000000ll, 0, 4294967295ll)),
              "Значение:4000000000 должно быть больше, чем 0 и меньше, чем 4294967295\n ");
    EXPECT_EQ(RangeMessage(RangeError::Integer(-1, 0, 65535)),
              "Значение:-1 должно быть больше, чем 0 и меньше, чем 65535\n ");
}

// A refused field beeps and takes the focus with its text selected; a
// range failure shows the warning owned by the dialog first; the member
// keeps its value either way.
TEST(DataExchange, FailuresBeepFocusAndSelect)
{
    editortest::RecordingPrompts prompts;
    QDialog dialog;
    // Another edit holds the focus first, so moving the focus to edit on failure can be seen.
    auto* other = new QLineEdit(&dialog);
    auto* edit = new QLineEdit(&dialog);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    other->setFocus();

    double real = 4;
    edit->setText(QStringLiteral("abc"));
    // With true the exchange reads from the control into the member. Text that does not parse
    // beeps once, shows no warning and leaves real at 4.
    EXPECT_FALSE(CDataExchange(&dialog, prompts, true).Real(edit, real, 0, 60));
    EXPECT_EQ(real, 4);
    EXPECT_EQ(prompts.beeps, 1);
    EXPECT_TRUE(prompts.warnings.empty());
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->selectedText(), QStringLiteral("abc"));

    other->setFocus();
    edit->setText(QStringLiteral("61"));
    // 61 parses but is above 60. The warning, owned by the dialog, comes with a second beep, and
    // the member still keeps 4.
    EXPECT_FALSE(CDataExchange(&dialog, prompts, true).Real(edit, real, 0, 60));
    EXPECT_EQ(real, 4);
    ASSERT_EQ(prompts.warnings.size(), 1u);
    EXPECT_EQ(prompts.warnings[0].owner, &dialog);
    EXPECT_EQ(prompts.warnings[0].text.toStdString(),
              "Значение:61.000000 должно быть больше, чем 0.000000 и меньше, чем 60.000000\n ");
    EXPECT_EQ(prompts.beeps, 2);
    EXPECT_TRUE(edit->hasFocus());

    std::uint32_t number = 0;
    // The unsigned read trims the spaces around 17.
    edit->setText(QStringLiteral(" 17 "));
    EXPECT_TRUE(CDataExchange(&dialog, prompts, true).Unsigned(edit, number, 0, 180));
    EXPECT_EQ(number, 17u);
    // With false the exchange writes the member into the control, so real, still 4, shows as "4".
    CDataExchange(&dialog, prompts, false).Real(edit, real);
    EXPECT_EQ(edit->text(), QStringLiteral("4"));
}

} // namespace
