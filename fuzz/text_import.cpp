// The text import: any bytes read as an import file for one image and for
// many, and applied to a metadata set.
#include "fuzz/FuzzSupport.h"

#include "metadata/exchange/ImiExchange.h"
#include "metadata/ImiMetadata.h"

using namespace ZEVUza;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CImiPtr<CImiMetadata> set = CImiMetadata::CreateInstance();
    for (const ImportFor use : {ImportFor::OneImage, ImportFor::ManyImages}) {
        ParsedImport parsed;
        std::string message;
        if (SUCCEEDED(ParseTextImport(bytes, "fuzz.txt", parsed, message, use))) {
            std::vector<ImportRefusal> notSet;
            ApplyParsedImport(*set, parsed, notSet);
        }
    }
    std::string text;
    set->ExportText(text, 0);
    return 0;
}
