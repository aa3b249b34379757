// The text imports: any bytes read as the one-file exchange text and as the
// batch's text file, and applied to a metadata set.
#include "fuzz/FuzzSupport.h"

#include "app/batch/BatchExchange.h"
#include "metadata/exchange/ImiExchange.h"
#include "metadata/ImiMetadata.h"

using namespace ZEVUza;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CImiPtr<CImiMetadata> set = CImiMetadata::CreateInstance();
    std::vector<std::string> refused;
    ApplyImportedValues(*set, ParseTextExchange(bytes), false, &refused);
    for (const auto& [path, value] : ParseBatchText(bytes)) {
        set->SetValueFromText(CTagsRegistryServer::GetServer()->GetTagKey(path), value.c_str());
    }
    std::string text;
    set->ExportText(text, 0);
    return 0;
}
