// The display and parse callbacks of special Exif values.
#include "dictionary/ValueCallbacks.h"
#include "metadata/ImiVarNumeric.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEVUza {
namespace {

// Builds an unsigned rational variant with one element per pair. Fill first sizes the array with
// default rationals, then SetRationalAt overwrites each slot. An empty list gives a variant with
// no elements, which the "empty" cases use.
CImiVarPtr Rationals(std::vector<std::pair<std::uint32_t, std::uint32_t>> items)
{
    auto* value = new CImiVarRational;
    value->Fill(static_cast<int>(items.size()), CImiRational());
    for (std::size_t i = 0; i < items.size(); ++i) {
        value->SetRationalAt(CImiRational(items[i].first, items[i].second), static_cast<int>(i));
    }
    return value;
}

// The signed counterpart, built through CImiRational::FromSigned. It feeds the signed callbacks
// (shutter speed and bias) and the cases where a callback refuses the wrong class.
CImiVarPtr SRationals(std::vector<std::pair<std::int32_t, std::int32_t>> items)
{
    auto* value = new CImiVarSRational;
    value->Fill(static_cast<int>(items.size()), CImiRational());
    for (std::size_t i = 0; i < items.size(); ++i) {
        value->SetRationalAt(CImiRational::FromSigned(items[i].first, items[i].second), static_cast<int>(i));
    }
    return value;
}

// An undefined-type variant holding the bytes as given, used by the version and components
// callbacks.
CImiVarPtr Undefined(std::vector<std::uint8_t> bytes)
{
    auto* value = new CImiVarUndefined;
    value->SetBytes(bytes.data(), static_cast<unsigned>(bytes.size()));
    return value;
}

// A byte-type variant. FormatVersionBytes refuses it, so the two byte classes are not
// interchangeable.
CImiVarPtr Bytes(std::vector<std::uint8_t> bytes)
{
    return new CImiVarByte(bytes.data(), static_cast<int>(bytes.size()));
}

// Reads a rational variant back as numerator and denominator pairs. This lets a parser's result,
// or the untouched original, be compared as plain vectors.
std::vector<std::pair<std::uint32_t, std::uint32_t>> RationalItems(const CImiVarPtr& value)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> items;
    for (const CImiRational& r : AsRationalArray(value.Get())->GetRationals()) {
        items.emplace_back(r.numerator, r.denominator);
    }
    return items;
}

struct FormatCase {
    const char* name;
    TagValueToTextFn fn;
    CImiVarPtr value;
    // Each case names itself for failure messages and pairs a callback with its input and expected
    // text.
    const char* expected; // null: the callback refuses
};

// For exposure time, the cases expect values of 1/4 and below to print as 1/N, with N being 1/x
// rounded. 1/3 and values of 1 or more print with two decimals. FNumber prints one decimal.
// Shutter speed shows 2 to the power -v: 7 gives 1/128, -2 gives 4.0. Aperture shows the square
// root of 2 to the power v: 5 gives 5.657, which prints as f/5.7. Bias prints one decimal and
// focal length two.
TEST(ValueCallbacks, Formats)
{
    const FormatCase cases[] = {
        {"exposure 1/4", FormatExposureTime, Rationals({{1, 4}}), "1/4 sec"},
        {"exposure 1/125", FormatExposureTime, Rationals({{1, 125}}), "1/125 sec"},
        {"exposure 1/3", FormatExposureTime, Rationals({{1, 3}}), "0.33 sec"},
        {"exposure 0", FormatExposureTime, Rationals({{0, 1}}), "0.00 sec"},
        {"exposure 2", FormatExposureTime, Rationals({{2, 1}}), "2.00 sec"},
        // 1/x is 4.5 and 5.5 exactly; in single precision both round up.
        {"exposure 2/9", FormatExposureTime, Rationals({{2, 9}}), "1/5 sec"},
        {"exposure 2/11", FormatExposureTime, Rationals({{2, 11}}), "1/6 sec"},
        {"exposure beyond int", FormatExposureTime, Rationals({{1, 3000000000u}}), "1/3000000000 sec"},
        {"exposure empty", FormatExposureTime, Rationals({}), nullptr},
        {"exposure wrong class", FormatExposureTime, SRationals({{1, 4}}), nullptr},
        {"fnumber", FormatFNumber, Rationals({{28, 10}}), "f/2.8"},
        {"fnumber 0", FormatFNumber, Rationals({{0, 1}}), "f/0.0"},
        {"shutter 7", FormatShutterSpeedValue, SRationals({{7, 1}}), "1/128 s"},
        {"shutter 0", FormatShutterSpeedValue, SRationals({{0, 1}}), "1.0 s"},
        {"shutter -2", FormatShutterSpeedValue, SRationals({{-2, 1}}), "4.0 s"},
        {"aperture 5", FormatApertureValue, Rationals({{5, 1}}), "f/5.7"},
        {"aperture 0", FormatApertureValue, Rationals({{0, 1}}), "f/1.0"},
        {"bias -2/3", FormatExposureBias, SRationals({{-2, 3}}), "-0.7 EV"},
        {"focal 50", FormatFocalLength, Rationals({{50, 1}}), "50.00 mm"},
        {"focal 0", FormatFocalLength, Rationals({{0, 1}}), "0.00 mm"},
        {"components", FormatComponentsConfiguration, Undefined({1, 2, 3, 0}), "YCbCr"},
        {"components odd", FormatComponentsConfiguration, Undefined({4, 5, 6, 9}), "RGB?"},
        {"version", FormatVersionBytes, Undefined({'0', '2', '3', '0'}), "0230"},
        {"version short", FormatVersionBytes, Undefined({'0', '2', 0, '1'}), "02"},
        {"version wrong class", FormatVersionBytes, Bytes({'0', '2', '3', '0'}), nullptr},
        {"gps version", FormatGpsVersionId, Bytes({2, 2, 0, 0}), "2.2.0.0"},
        {"gps version 3 bytes", FormatGpsVersionId, Bytes({2, 2, 0}), nullptr},
        {"altitude", FormatGpsAltitude, Rationals({{12345, 100}}), "123.45 m"},
        {"time 23:59:59.99", FormatGpsTimeStamp, Rationals({{23, 1}, {59, 1}, {5999, 100}}), "23:59:60.0"},
        {"time 12:05:07", FormatGpsTimeStamp, Rationals({{12, 1}, {5, 1}, {7, 1}}), "12:05:07"},
        {"time 01:02:03.5", FormatGpsTimeStamp, Rationals({{1, 1}, {2, 1}, {35, 10}}), "01:02:03.5"},
        {"time n/0", FormatGpsTimeStamp, Rationals({{1, 0}, {2, 1}, {3, 1}}), nullptr},
        {"time two elements", FormatGpsTimeStamp, Rationals({{1, 1}, {2, 1}}), nullptr},
        {"time text 15.25", FormatGpsTimeStampText, Rationals({{14, 1}, {30, 1}, {1525, 100}}), "14:30:15.25"},
        // The exchange forms give every pair back as it is stored.
        {"time text thousandths", FormatGpsTimeStampText, Rationals({{12, 1}, {30, 1}, {15254, 1000}}), "12:30:15.254"},
        {"time text no carry", FormatGpsTimeStampText, Rationals({{23, 1}, {59, 1}, {59996, 1000}}), "23:59:59.996"},
        {"time text 59.95", FormatGpsTimeStampText, Rationals({{10, 1}, {59, 1}, {5995, 100}}), "10:59:59.95"},
        {"time text whole seconds", FormatGpsTimeStampText, Rationals({{12, 1}, {5, 1}, {7, 1}}), "12:05:07"},
        {"time text tenths", FormatGpsTimeStampText, Rationals({{1, 1}, {2, 1}, {35, 10}}), "01:02:35/10"},
        {"time text n/0", FormatGpsTimeStampText, Rationals({{12, 1}, {5, 0}, {7, 1}}), "12:5/0:07"},
        {"time text 0/0", FormatGpsTimeStampText, Rationals({{0, 0}, {0, 0}, {0, 0}}),
         "<infinite>:<infinite>:<infinite>"},
        {"time text two elements", FormatGpsTimeStampText, Rationals({{1, 1}, {2, 1}}), nullptr},
        {"altitude text thousandths", FormatGpsAltitudeText, Rationals({{156504, 1000}}), "156.504 m"},
        {"altitude text hundredths", FormatGpsAltitudeText, Rationals({{15650, 100}}), "156.50 m"},
        {"altitude text beyond single precision", FormatGpsAltitudeText, Rationals({{1677721700, 100}}),
         "16777217.00 m"},
        {"altitude text tenths too large for hundredths", FormatGpsAltitudeText, Rationals({{500000000, 10}}),
         "50000000.0 m"},
        {"altitude text whole", FormatGpsAltitudeText, Rationals({{156, 1}}), "156 m"},
        {"altitude text whole hundredths", FormatGpsAltitudeText, Rationals({{15600, 100}}), "156.00 m"},
        {"altitude text tenths", FormatGpsAltitudeText, Rationals({{1565, 10}}), "1565/10 m"},
        {"altitude text third", FormatGpsAltitudeText, Rationals({{1, 3}}), "1/3 m"},
        {"altitude text two elements", FormatGpsAltitudeText, Rationals({{1, 1}, {2, 1}}), "1/1 2/1"},
        {"altitude text empty", FormatGpsAltitudeText, Rationals({}), nullptr},
    };
    for (const FormatCase& c : cases) {
        // The output starts as "untouched" so that a refusing callback can be shown to leave it
        // alone.
        std::string out = "untouched";
        const bool ok = c.fn(c.value, out);
        if (c.expected == nullptr) {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_EQ(out, "untouched") << c.name;
        } else {
            EXPECT_TRUE(ok) << c.name;
            // The altitude exchange forms agree with ParseGpsAltitude below. "156.5" reads back as
            // 15650/100, so 1565/10 stays a pair. "50000000.0" reads back as 500000000/10, since
            // 5000000000 hundredths exceeds 32 bits. A numerator above 2^24 still prints exactly,
            // so no single-precision float is involved.
            EXPECT_EQ(out, c.expected) << c.name;
        }
    }
    std::string out;
    // A null pointer is refused rather than formatted.
    EXPECT_FALSE(FormatFNumber(CImiVarPtr(), out));
}

TEST(ValueCallbacks, RationalParsers)
{
    struct Case {
        const char* name;
        TagTextToValueFn fn;
        const char* text;
        // An empty expected list means the parser refuses the text.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> expected; // empty: refused
    };
    // For altitude, a decimal point always gives at least hundredths: "7." and "7.0" both give
    // 700/100. More decimals are kept as a power of ten, and trailing zeros drop back to two
    // places. A value is stored in tenths when hundredths would overflow 32 bits, and it is
    // refused when even the needed denominator would overflow. Signs, exponents, hexadecimal, nan
    // and inf are refused. A single unsigned pair with an optional "m" is accepted. For the time
    // stamp, exactly three colon-separated fields are needed, and an empty field is skipped. Only
    // the seconds may have decimals or a pair. 24:00:00 is stored as given.
    const Case cases[] = {
        {"altitude", ParseGpsAltitude, "123.45 m", {{12345, 100}}},
        {"altitude blanks", ParseGpsAltitude, "  7", {{7, 1}}},
        {"altitude whole with a point", ParseGpsAltitude, "7.", {{700, 100}}},
        {"altitude whole with zero decimals", ParseGpsAltitude, "7.0", {{700, 100}}},
        {"altitude negative", ParseGpsAltitude, "-12.5", {}},
        {"altitude huge", ParseGpsAltitude, "1e300", {}},
        {"altitude nan", ParseGpsAltitude, "nan", {}},
        {"altitude inf", ParseGpsAltitude, "inf", {}},
        {"altitude text", ParseGpsAltitude, "high", {}},
        // A decimal comma reads as the point does; every decimal is kept.
        {"altitude comma", ParseGpsAltitude, "156,5", {{15650, 100}}},
        {"altitude point", ParseGpsAltitude, "156.5", {{15650, 100}}},
        {"altitude display form with a comma", ParseGpsAltitude, " 156,5 m ", {{15650, 100}}},
        {"altitude three decimals", ParseGpsAltitude, "0.125", {{125, 1000}}},
        {"altitude trailing zeros", ParseGpsAltitude, "10.500000", {{1050, 100}}},
        {"altitude too large for hundredths", ParseGpsAltitude, "50000000.0", {{500000000, 10}}},
        {"altitude whole too large for hundredths", ParseGpsAltitude, "50000000", {{50000000, 1}}},
        {"altitude more decimals than 32 bits hold", ParseGpsAltitude, "0.0000000001", {}},
        // Whatever follows the number refuses it.
        {"altitude letters after", ParseGpsAltitude, "12abc", {}},
        {"altitude exponent", ParseGpsAltitude, "4e+06", {}},
        {"altitude hexadecimal", ParseGpsAltitude, "0x10", {}},
        {"altitude two numbers", ParseGpsAltitude, "156 5", {}},
        {"altitude two separators", ParseGpsAltitude, "1,5.5", {}},
        {"altitude unit alone", ParseGpsAltitude, "m", {}},
        {"altitude pair", ParseGpsAltitude, "156/1 m", {{156, 1}}},
        {"altitude pair third", ParseGpsAltitude, " 1/3", {{1, 3}}},
        {"altitude two pairs", ParseGpsAltitude, "1/3 1/3", {}},
        {"altitude negative pair", ParseGpsAltitude, "-1/3", {}},
        {"time", ParseGpsTimeStamp, "14:30:15.25", {{14, 1}, {30, 1}, {1525, 100}}},
        {"time pairs", ParseGpsTimeStamp, "12:5/0:7/1", {{12, 1}, {5, 0}, {7, 1}}},
        {"time tenths pair", ParseGpsTimeStamp, "01:02:35/10", {{1, 1}, {2, 1}, {35, 10}}},
        {"time comma", ParseGpsTimeStamp, "14:30:15,25", {{14, 1}, {30, 1}, {1525, 100}}},
        {"time blanks around fields", ParseGpsTimeStamp, " 14 : 30 : 15 ", {{14, 1}, {30, 1}, {15, 1}}},
        {"time thousandths", ParseGpsTimeStamp, "14:30:15.125", {{14, 1}, {30, 1}, {15125, 1000}}},
        {"time fraction of an hour", ParseGpsTimeStamp, "14.5:30:00", {}},
        {"time letters after seconds", ParseGpsTimeStamp, "14:30:15abc", {}},
        {"time four fields", ParseGpsTimeStamp, "14:30:15:99", {}},
        {"time empty field", ParseGpsTimeStamp, "12::30:15", {{12, 1}, {30, 1}, {15, 1}}},
        {"time exchange carry", ParseGpsTimeStamp, "24:00:00", {{24, 1}, {0, 1}, {0, 1}}},
        {"time two fields", ParseGpsTimeStamp, "12:30", {}},
        {"time negative", ParseGpsTimeStamp, "-1:30:00", {}},
        {"time nan", ParseGpsTimeStamp, "nan:30:00", {}},
        {"time huge", ParseGpsTimeStamp, "1e12:30:00", {}},
        {"time negative seconds", ParseGpsTimeStamp, "1:30:-5", {}},
    };
    for (const Case& c : cases) {
        // The value starts as 9/9 so that a refusing parser can be shown to leave it unchanged.
        CImiVarPtr value = Rationals({{9, 9}});
        const bool ok = c.fn(value, c.text);
        EXPECT_EQ(ok, !c.expected.empty()) << c.name;
        const std::vector<std::pair<std::uint32_t, std::uint32_t>> untouched = {{9, 9}};
        EXPECT_EQ(RationalItems(value), c.expected.empty() ? untouched : c.expected) << c.name;
    }
    CImiVarPtr wrong = SRationals({{1, 1}});
    // The altitude parser refuses a signed rational variant.
    EXPECT_FALSE(ParseGpsAltitude(wrong, "5"));
}

// The value starts empty, so ParseGpsTimeStamp must size it to three elements itself. The exchange
// text must then reproduce the input exactly, including ".00" and the pair "1/3".
TEST(ValueCallbacks, TimeStampExchangeTextRoundTrips)
{
    for (const char* text :
         {"14:30:15.25", "00:00:00.01", "23:59:59.99", "12:05:07.00", "12:30:15.254", "12:05:07", "12:05:1/3"}) {
        CImiVarPtr value = Rationals({});
        ASSERT_TRUE(ParseGpsTimeStamp(value, text)) << text;
        std::string out;
        ASSERT_TRUE(FormatGpsTimeStampText(value, out)) << text;
        EXPECT_EQ(out, text);
    }
}

TEST(ValueCallbacks, VersionParsers)
{
    CImiVarPtr version = Undefined({});
    // ParseVersionBytes stores exactly four characters as the bytes of an undefined value. Three
    // or five characters are refused.
    EXPECT_TRUE(ParseVersionBytes(version, "0221"));
    EXPECT_EQ(static_cast<CImiVarUndefined*>(version.Get())->GetItems(),
              (std::vector<std::uint8_t>{'0', '2', '2', '1'}));
    EXPECT_FALSE(ParseVersionBytes(version, "230"));
    EXPECT_FALSE(ParseVersionBytes(version, "02300"));

    struct Case {
        const char* text;
        std::vector<std::uint8_t> expected; // empty: refused
    };
    // For the GPS version, four decimal numbers from 0 to 255 are needed, separated by dots or
    // blanks. A fifth number, a missing number, a letter or a sign is refused, and the preset 7s
    // must survive a refusal.
    const Case cases[] = {
        {"2.2.0.0", {2, 2, 0, 0}},
        {"2 3 0 0", {2, 3, 0, 0}},
        {"255.0.1.2", {255, 0, 1, 2}},
        {"2.2.0", {}},
        {"2.2.0.0.1", {}},
        {"256.0.0.0", {}},
        {"2.x.0.0", {}},
        {"-2.2.0.0", {}},
    };
    for (const Case& c : cases) {
        CImiVarPtr value = Bytes({7, 7, 7, 7});
        EXPECT_EQ(ParseGpsVersionId(value, c.text), !c.expected.empty()) << c.text;
        const std::vector<std::uint8_t> untouched = {7, 7, 7, 7};
        EXPECT_EQ(static_cast<CImiVarByte*>(value.Get())->GetItems(), c.expected.empty() ? untouched : c.expected)
            << c.text;
    }
}

} // namespace
} // namespace ZEVUza
