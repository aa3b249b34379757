// Edits through the standard registry: texts parsed by the tags' own
// classes and callbacks, and changes merged into an image's set.
#include "dictionary/StandardRegistry.h"
#include "metadata/ImiMetadata.h"
#include "metadata/ImiVarDate.h"
#include "metadata/ImiVarNumeric.h"

#include <gtest/gtest.h>

namespace ZEVUza {
namespace {

constexpr TagKey kDateTimeOriginal = 0x02059003;
constexpr TagKey kGpsVersion = 0x02060000;
constexpr TagKey kGpsTimeStamp = 0x02060007;

class EditProtocol : public ::testing::Test {
protected:
    std::string ExportText(TagKey key, const CImiVarPtr& value)
    {
        std::string out;
        EXPECT_TRUE(registry->FindTagNode(key)->ValueToText(value, out));
        return out;
    }
    CStandardRegistry registry;
};

TEST_F(EditProtocol, ExchangeTextsReadBack)
{
    struct Case {
        TagKey key;
        const char* text;
    };
    for (const Case& c : {Case{kGpsVersion, "2.2.0.0"}, Case{kGpsTimeStamp, "14:30:15.25"}, Case{0x02059000, "0230"},
                          Case{0x02060006, "123.45 m"}}) {
        CImiVarPtr value;
        ASSERT_TRUE(registry->FindTagNode(c.key)->TextToValue(value, c.text)) << c.text;
        EXPECT_EQ(ExportText(c.key, value), c.text);
    }
    CImiVarPtr version;
    ASSERT_TRUE(registry->FindTagNode(kGpsVersion)->TextToValue(version, "2 3 0 0"));
    EXPECT_EQ(static_cast<CImiVarByte*>(version.Get())->GetItems(), (std::vector<std::uint8_t>{2, 3, 0, 0}));
}

TEST_F(EditProtocol, DateShiftChangesOnlySetsThatHaveTheDate)
{
    CImiPtr<CImiVarExifDateTime> shift = new CImiVarExifDateTime;
    ASSERT_TRUE(shift->SetShift('+', COleDateTimeSpan(1, 2, 0, 0)));

    // An image whose set lacks the date: the shift adds nothing.
    CImiPtr<CImiMetadata> without = CImiMetadata::CreateInstance();
    without->AddReadItem(0x0201010F, CImiVarPtr());
    CImiMetadata edit(*without);
    edit.SetAllModified(false);
    ASSERT_TRUE(edit.SetValue(kDateTimeOriginal, shift.Get()));
    without->ApplyChanges(edit);
    EXPECT_EQ(without->FindItem(kDateTimeOriginal), nullptr);
    for (auto pos = without->GetFirstItem(0); pos != nullptr; without->GetNextItem(pos, 0)) {
        EXPECT_FALSE(without->GetAt(pos).IsModified());
    }

    // An image with the date: it moves by the span and is marked.
    CImiPtr<CImiVarExifDateTime> date = new CImiVarExifDateTime;
    ASSERT_TRUE(date->FromString("2020:05:06 10:00:00", 0));
    CImiPtr<CImiMetadata> with = CImiMetadata::CreateInstance();
    with->AddReadItem(kDateTimeOriginal, date.Get());
    CImiMetadata edit2(*with);
    edit2.SetAllModified(false);
    ASSERT_TRUE(edit2.SetValue(kDateTimeOriginal, shift.Get()));
    with->ApplyChanges(edit2);
    const auto pos = with->FindItem(kDateTimeOriginal);
    ASSERT_NE(pos, nullptr);
    EXPECT_TRUE(with->GetAt(pos).IsModified());
    char raw[19];
    ASSERT_TRUE(with->GetAt(pos).Value()->ToRaw(raw, sizeof raw, 1));
    EXPECT_EQ(std::string(raw, 19), "2020:05:07 12:00:00");
}

} // namespace
} // namespace ZEVUza
