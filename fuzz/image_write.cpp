// The image write: any bytes that open as an image get a changed artist and
// are written into a new file, as every edit of the program does.
#include "fuzz/FuzzSupport.h"

#include "metadata/ImiImage.h"
#include "metadata/TagsRegistry.h"

using namespace ZEVUza;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CImiPtr<CImiImage> image = fuzz::OpenInputImage(data, size);
    if (!image) {
        return 0;
    }
    CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    CImiPtr<CImiMetadata> set = image->GetMetadata();
    if (!set) {
        return 0;
    }
    set->SetAllModified(false);
    set->SetValueFromText(server->GetTagKey("/Exif/Image/Artist"), "Fuzz Artist");
    set->SetValueFromText(server->GetTagKey("/Iptc/Application2/Keywords"), "fuzz");
    image->SaveToFile((fuzz::Scratch() + "/output.img").c_str());
    return 0;
}
