// Rows that give no value ("<undefined>", what the template exports write for
// a tag without value text) applied to a metadata set: they leave the entry
// of their place as it is, are never refused and never become a value.
#include <gtest/gtest.h>

#include "dictionary/StandardRegistry.h"
#include "metadata/ImiMetadata.h"
#include "metadata/exchange/ImiExchange.h"

using namespace ZEVUza;

namespace {

// A fresh standard registry is created before each test and destroyed after it.
class NoValueRows : public ::testing::Test {
protected:
    void SetUp() override { CreateStandardRegistry(registry); }
    void TearDown() override { DestroyStandardRegistry(registry); }
    // Gives back the registry's key unchecked, including for paths it does not know.
    TagKey Key(const char* path) const { return registry->GetTagKey(path); }

    // The texts of the set's entries of `path`, in order ("-" for no value).
    std::vector<std::string> Texts(const CImiMetadata& set, const char* path) const
    {
        std::vector<std::string> texts;
        const TagKey key = Key(path);
        for (auto pos = set.FindItem(key); pos != nullptr; pos = set.FindItem(key, pos)) {
            const CImiMetadataEntry& entry = set.GetAt(pos);
            std::string text;
            // An entry shows "-" when it has no value or when ValueToText fails.
            texts.push_back(entry.Value() && registry->FindTagNode(key)->ValueToText(entry.Value(), text) ? text : "-");
        }
        return texts;
    }

    CTagsRegistryServer* registry = nullptr;
};

} // namespace

TEST_F(NoValueRows, LeaveTheEntryOfTheirPlaceAndAreNoRefusal)
{
    using List = std::vector<std::string>;
    // Each case holds its rows, the count ApplyImportedValues must return, and the expected Artist
    // and Keywords texts afterwards.
    const struct {
        const char* name;
        std::vector<ImportedValue> rows;
        int changed;
        List artist;
        List keywords;
    } cases[] = {
        {"tags the set lacks, of every kind",
         {{"/Exif/Image/Model", "<undefined>"},
          {"/Exif/Photo/FNumber", "<undefined>"},
          {"/Iptc/Application/City", "<undefined>"},
          {"/Exif/Image/SamplesPerPixel", "<undefined>"}, // ReadOnly
          {"/Exif/Image/NoSuchTag", "<undefined>"}},      // unknown
         0,
         {"Ann"},
         {"a", "b"}},
        {"over a value, trimmed or not", {{"/Exif/Image/Artist", " <undefined> "}}, 0, {"Ann"}, {"a", "b"}},
        {"the same values of a repeated tag",
         {{"/Iptc/Application/Keywords", "<undefined>"}, {"/Iptc/Application/Keywords", "b"}},
         0,
         {"Ann"},
         {"a", "b"}},
        {"a repeated tag keeps the value of the place",
         {{"/Iptc/Application/Keywords", "<undefined>"}, {"/Iptc/Application/Keywords", "c"}},
         2,
         {"Ann"},
         {"a", "c"}},
        {"past the last value of a repeated tag",
         {{"/Iptc/Application/Keywords", "a"},
          {"/Iptc/Application/Keywords", "b"},
          {"/Iptc/Application/Keywords", "<undefined>"}},
         0,
         {"Ann"},
         {"a", "b"}},
        {"among rows that change",
         {{"/Exif/Image/Artist", "<undefined>"}, {"/Exif/Image/Make", "Canon"}},
         1,
         {"Ann"},
         {"a", "b"}},
    };
    // Every case starts from the same new set: Artist "Ann" and Keywords "a" and "b".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CImiPtr<CImiMetadata> set = CImiMetadata::CreateInstance();
        ASSERT_TRUE(set->SetValueFromText(Key("/Exif/Image/Artist"), "Ann"));
        for (const char* keyword : {"a", "b"}) {
            CImiVarPtr value;
            ASSERT_TRUE(ParseExchangeText(*registry->FindTagNode(Key("/Iptc/Application/Keywords")), keyword, value));
            set->AddItem(Key("/Iptc/Application/Keywords"), value);
        }
        // Clearing the marks leaves only what ApplyImportedValues does to show as modified.
        set->SetAllModified(false);

        std::vector<std::string> refused;
        // No case may refuse anything, not even the read-only or unknown tag; in "among rows that
        // change" the undefined Artist row keeps "Ann" and only the Make row counts, giving 1.
        EXPECT_EQ(ApplyImportedValues(*set, c.rows, true, &refused), c.changed);
        EXPECT_EQ(refused, std::vector<std::string>{});
        EXPECT_EQ(Texts(*set, "/Exif/Image/Artist"), c.artist);
        EXPECT_EQ(Texts(*set, "/Iptc/Application/Keywords"), c.keywords);
        // An undefined row must never create an entry for a tag the set lacks, and this is checked
        // after every case.
        for (const char* path : {"/Exif/Image/Model", "/Exif/Photo/FNumber", "/Iptc/Application/City"}) {
            EXPECT_EQ(set->FindItem(Key(path)), nullptr) << path;
        }
    }
}
