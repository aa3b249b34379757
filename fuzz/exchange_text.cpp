// The exchange texts of the tags an import may set (an Exif or Iptc tag that
// is neither System, Layout nor ReadOnly). The input is a line that names the
// tag, then the text for it: a tag path ("/Exif/Gps/Altitude"), "*" for every
// such tag of the dictionary in turn, or anything else, which picks one by
// its bytes. A text the tag takes, written as the exports write it
// (ValueToText) and read again as the imports read it (ParseExchangeText),
// must give the same stored value (type, count and bytes) and the same text,
// and a value read must have an exchange text. Anything else is a fault: the
// target names the tag and the texts and aborts.
#include "fuzz/FuzzSupport.h"

#include "metadata/ImiVar.h"
#include "metadata/TagsRegistry.h"
#include "metadata/exchange/ImiExchange.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ZEVUza;

namespace {

const std::vector<const CTagsRegNodeTag*>& ImportableTags()
{
    static const std::vector<const CTagsRegNodeTag*> tags = [] {
        std::vector<const CTagsRegNodeTag*> found;
        CTagsRegNodeIterator it(CTagsRegistryServer::GetServer()->GetRoot(), &CTagsRegNodeTag::s_classInfo);
        for (CTagsRegNode* node = it.Current(); node != nullptr; node = it.Next()) {
            const auto* tag = static_cast<const CTagsRegNodeTag*>(node);
            if (TagNotSettableReason(*tag) == 0) {
                found.push_back(tag);
            }
        }
        return found;
    }();
    return tags;
}

std::string Printable(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

[[noreturn]] void Fault(const CTagsRegNodeTag& tag, const char* what, const std::string& text,
                        const std::string& exported, const std::string& again)
{
    std::fprintf(stderr, "%s: %s\n  text     \"%s\"\n  exported \"%s\"\n  again    \"%s\"\n",
                 CTagsRegistryServer::GetNodePath(&tag).c_str(), what, Printable(text).c_str(),
                 Printable(exported).c_str(), Printable(again).c_str());
    std::abort();
}

void RoundTrip(const CTagsRegNodeTag& tag, const std::string& text)
{
    CImiVarPtr value;
    if (!ParseExchangeText(tag, text, value) || value->GetTypeId() != tag.GetType()) {
        return; // not a text the tag takes: the imports refuse it
    }
    std::string exported;
    if (!tag.ValueToText(value, exported)) {
        Fault(tag, "a value read has no exchange text", text, "", "");
    }
    CImiVarPtr again;
    if (!ParseExchangeText(tag, exported, again) || again->GetTypeId() != tag.GetType()) {
        Fault(tag, "the exchange text does not read back", text, exported, "");
    }
    std::string exportedAgain;
    tag.ValueToText(again, exportedAgain);
    if (!SameStoredValue(value.Get(), again.Get())) {
        Fault(tag, "the exchange text reads back as another value", text, exported, exportedAgain);
    }
    if (exportedAgain != exported) {
        Fault(tag, "the value read back has another exchange text", text, exported, exportedAgain);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    const std::vector<const CTagsRegNodeTag*>& tags = ImportableTags();
    if (tags.empty()) {
        return 0;
    }
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string name = input.substr(0, newline);
    const std::string text = newline == std::string::npos ? std::string() : input.substr(newline + 1);
    if (name == "*") {
        for (const CTagsRegNodeTag* tag : tags) {
            RoundTrip(*tag, text);
        }
        return 0;
    }
    const CTagsRegNodeTag* tag = FindImportableTag(name);
    if (tag == nullptr) {
        std::size_t choice = 0;
        for (const char c : name) {
            choice = choice * 31 + static_cast<unsigned char>(c);
        }
        tag = tags[choice % tags.size()];
    }
    RoundTrip(*tag, text);
    return 0;
}
