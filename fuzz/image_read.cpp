// The image read: any bytes opened as an image file, its metadata read and
// every value turned into the texts the program shows and exports.
#include "fuzz/FuzzSupport.h"

#include "metadata/ImiImage.h"

using namespace ZEVUza;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const CImiPtr<CImiImage> image = fuzz::OpenInputImage(data, size);
    if (!image) {
        return 0;
    }
    if (CImiPtr<CImiMetadata> set = image->GetMetadata()) {
        std::string text;
        set->ExportText(text, 0);
    }
    return 0;
}
