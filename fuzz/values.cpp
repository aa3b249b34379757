// The value parsers: the first two bytes choose a tag of the standard
// registry, the rest is the text a user or an exchange file gives for it. The
// tag's parser (the dictionary's callbacks included) reads it, and a value
// read is turned into its texts again; the plain value classes read the same
// text too.
#include "fuzz/FuzzSupport.h"

#include "metadata/ImiVar.h"
#include "metadata/TagsRegistry.h"

#include <vector>

using namespace ZEVUza;

namespace {

const std::vector<CTagsRegNodeTag*>& Tags()
{
    static const std::vector<CTagsRegNodeTag*> tags = [] {
        std::vector<CTagsRegNodeTag*> found;
        CTagsRegNodeIterator it(CTagsRegistryServer::GetServer()->GetRoot(), &CTagsRegNodeTag::s_classInfo);
        for (CTagsRegNode* node = it.Current(); node != nullptr; node = it.Next()) {
            found.push_back(static_cast<CTagsRegNodeTag*>(node));
        }
        return found;
    }();
    return tags;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    if (size < 2 || Tags().empty()) {
        return 0;
    }
    const std::size_t choice = (std::size_t(data[0]) << 8 | data[1]);
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    const CTagsRegNodeTag* tag = Tags()[choice % Tags().size()];
    CImiPtr<CImiVar> value = CreateVarForTag(CTagsRegistryServer::GetNodeKey(tag));
    if (tag->TextToValue(value, text.c_str()) && value) {
        std::string out;
        tag->ValueToText(value, out);
        tag->ValueToDisplayText(value, out);
        value->ToShortString(out);
    }
    CImiVarPtr plain = CreateVarForType(CImiVarType(static_cast<EImiVarType>(data[0] % 19)));
    if (plain && plain->FromString(text, data[1] % 4)) {
        std::string out;
        plain->ToString(out, 0);
    }
    return 0;
}
