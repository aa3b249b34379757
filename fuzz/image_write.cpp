// The image write: any bytes that open as an image get a changed artist and
// are written into a new file, as every edit of the program does.
#include "fuzz/FuzzSupport.h"

#include "metadata/ImiImage.h"
#include "metadata/TagsRegistry.h"

using namespace ZEVUza;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    const std::string path = fuzz::WriteInput("input.img", data, size);
    CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    CImiPtr<CImiImage> image = server->OpenImage(path);
    if (!image || FAILED(image->ReadMetadata())) {
        return 0;
    }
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
