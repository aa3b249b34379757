// The XML import: any bytes read as an exchange file into a metadata set.
#include "fuzz/FuzzSupport.h"

#include "metadata/exchange/ImiExchange.h"
#include "metadata/ImiMetadata.h"

using namespace ZEVUza;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    const std::string path = fuzz::WriteInput("input.xml", data, size);
    CImiPtr<CImiMetadata> set = CImiMetadata::CreateInstance();
    std::string message;
    if (SUCCEEDED(ImportXmlFile(set.Get(), path, &message))) {
        std::string text;
        set->ExportText(text, 0);
    }
    return 0;
}
