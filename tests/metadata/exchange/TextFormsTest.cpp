// The exchange text of a value reads back as the same elements: for every
// Exif and Iptc value an import may set, in every test image, and for the
// values whose text used to lose something.
#include "tests/metadata/exchange/ExchangeTestSupport.h"

#include "metadata/exchange/ImiExchange.h"
#include "metadata/ImiImage.h"
#include "metadata/ImiVarNumeric.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ZEVUza;
using namespace ExchangeTest;

namespace {

std::vector<std::uint8_t> RawOf(const CImiVar& value)
{
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(std::max(value.GetSize(), 0)));
    if (!raw.empty() && !value.ToRaw(raw.data(), static_cast<int>(raw.size()), boLittleEndian)) {
        raw.clear();
    }
    return raw;
}

// Equal as elements: the same type and count, rationals of the same value
// (a pair x/0 only as itself), everything else byte for byte.
bool SameElements(const CImiVar& a, const CImiVar& b, std::string& why)
{
    if (a.GetTypeId() != b.GetTypeId() || a.GetCount() != b.GetCount()) {
        why = "type " + std::to_string(a.GetTypeId()) + " count " + std::to_string(a.GetCount()) + " became type "
              + std::to_string(b.GetTypeId()) + " count " + std::to_string(b.GetCount());
        return false;
    }
    const CImiVarRationalBase* ra = AsRationalArray(&a);
    const CImiVarRationalBase* rb = AsRationalArray(&b);
    if (ra != nullptr && rb != nullptr) {
        const bool isSigned = a.GetTypeId() == itSRational;
        for (int i = 0; i < a.GetCount(); ++i) {
            CImiRational x;
            CImiRational y;
            ra->GetRationalAt(x, static_cast<unsigned>(i));
            rb->GetRationalAt(y, static_cast<unsigned>(i));
            const long long xn = isSigned ? x.SignedNumerator() : static_cast<long long>(x.numerator);
            const long long xd = isSigned ? x.SignedDenominator() : static_cast<long long>(x.denominator);
            const long long yn = isSigned ? y.SignedNumerator() : static_cast<long long>(y.numerator);
            const long long yd = isSigned ? y.SignedDenominator() : static_cast<long long>(y.denominator);
            const bool same = (xd == 0 || yd == 0) ? (xd == yd && xn == yn) : xn * yd == yn * xd;
            if (!same) {
                why = "element " + std::to_string(i) + " " + std::to_string(xn) + "/" + std::to_string(xd) + " became "
                      + std::to_string(yn) + "/" + std::to_string(yd);
                return false;
            }
        }
        return true;
    }
    if (RawOf(a) != RawOf(b)) {
        why = "other bytes";
        return false;
    }
    return true;
}

class TextForms : public ::testing::Test {
protected:
    CStandardRegistry registry;
};

TEST_F(TextForms, EveryValueOfTheTestImagesReadsBackFromItsText)
{
    const std::vector<std::string> images = testsupport::CorpusImages();
    ASSERT_GE(images.size(), 50u) << "the images are missing";
    int checked = 0;
    for (const std::string& relative : images) {
        const std::string file = testsupport::FixturePath("images/" + relative);
        HRESULT hr = E_FAIL;
        CImiPtr<CImiImage> image = registry->OpenImage(file, &hr);
        if (!image || FAILED(image->ReadMetadata()) || !image->GetMetadata()) {
            continue;
        }
        const CImiMetadata& set = *image->GetMetadata();
        for (CImiMetadata::POSITION pos = set.GetFirstItem(0); pos != nullptr; set.GetNextItem(pos, 0)) {
            const CImiMetadataEntry& entry = set.GetAt(pos);
            const CTagsRegNodeTag* tag = registry->FindTagNode(entry.GetKey());
            const std::string path = tag != nullptr ? CTagsRegistryServer::GetNodePath(tag) : std::string();
            std::string text;
            if (!entry.Value() || tag == nullptr || FindImportableTag(path) == nullptr
                || !tag->ValueToText(entry.Value(), text)) {
                continue; // never imported
            }
            ++checked;
            CImiVarPtr back;
            const bool parsed = ParseExchangeText(*tag, text, back);
            if (entry.Value()->GetTypeId() != tag->GetType()) {
                // Stored in another type than the registry's: the text may
                // be refused, but never read as other elements.
                std::string why;
                EXPECT_TRUE(!parsed || back->GetTypeId() != entry.Value()->GetTypeId()
                            || SameElements(*entry.Value(), *back, why))
                    << file << " " << path << " \"" << text << "\": " << why;
                continue;
            }
            ASSERT_TRUE(parsed) << file << " " << path << " \"" << text << "\" does not read back";
            std::string why;
            EXPECT_TRUE(SameElements(*entry.Value(), *back, why))
                << file << " " << path << " \"" << text << "\": " << why;
        }
    }
    EXPECT_GT(checked, 1000);
}

} // namespace

namespace {

// Two tags of one maker-note group share the name "Contrast", so their rows
// carry one path: each row goes back to the entry it was exported from.
TEST_F(TextForms, TwoTagsOfOneNameGoBackToTheirOwnEntries)
{
    const TagKey first = 0x0253002C;  // Panasonic Contrast (an enumeration)
    const TagKey second = 0x02530039; // Panasonic Contrast (a plain number)
    ASSERT_NE(registry->FindTagNode(first), nullptr);
    ASSERT_NE(registry->FindTagNode(second), nullptr);
    ASSERT_EQ(CTagsRegistryServer::GetNodePath(registry->FindTagNode(first)),
              CTagsRegistryServer::GetNodePath(registry->FindTagNode(second)));
    const std::string path = CTagsRegistryServer::GetNodePath(registry->FindTagNode(first));
    for (const bool xml : {false, true}) {
        CImiPtr<CImiMetadata> set = CImiMetadata::CreateInstance();
        set->AddReadItem(first, Value(first, "0"));
        set->AddReadItem(second, Value(second, "65534"));
        const std::string file = NewFolder(xml ? "same-name-xml" : "same-name-txt") + (xml ? "/a.xml" : "/a.txt");
        auto import = [&] { return xml ? ImportXmlFile(set.Get(), file) : ImportTextFile(set.Get(), file, nullptr); };
        ASSERT_EQ(xml ? ExportXmlFile(set.Get(), file, nullptr) : ExportTextFile(set.Get(), file, nullptr), S_OK);
        ASSERT_EQ(import(), S_OK);
        EXPECT_TRUE(Flagged(*set).empty()) << ::testing::PrintToString(Flagged(*set));

        // The second row changed: the second tag takes it, the first stays.
        std::string bytes = ReadFile(file);
        const std::string from = xml ? Utf16File("65534").substr(2) : "65534";
        const std::string to = xml ? Utf16File("65533").substr(2) : "65533";
        bytes.replace(bytes.find(from), from.size(), to);
        WriteFile(file, bytes);
        ASSERT_EQ(import(), S_OK);
        EXPECT_EQ(Flagged(*set), std::vector<std::string>{path});
        EXPECT_EQ(Text(first, set->GetValue(first)), "0");
        EXPECT_EQ(Text(second, set->GetValue(second)), "65533");
        EXPECT_TRUE(set->GetAt(set->FindItem(second)).IsModified());
    }
}

} // namespace
