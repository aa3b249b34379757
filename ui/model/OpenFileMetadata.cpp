#include "ui/model/OpenFileMetadata.h"

#include "metadata/ImiMetadata.h"
#include "metadata/ImiVarText.h"
#include "ui/model/FolderRowReader.h"

using namespace ZEVUza;

namespace {

// The text of an exact ascii value of `path` in the set; empty otherwise.
std::string AsciiText(const CTagsRegistryServer& registry, const CImiMetadata& metadata, const char* path)
{
    const CImiVarPtr value = metadata.GetValue(registry.GetTagKey(path));
    if (value == nullptr || !IsExactClass<CImiVarAscii>(value.Get())) {
        return {};
    }
    return CameraName(static_cast<const CImiVarAscii*>(value.Get())->GetText());
}

} // namespace

void FileCamera(const CTagsRegistryServer& registry, const CImiMetadata& metadata, std::string& maker,
                std::string& model)
{
    maker = AsciiText(registry, metadata, "/Exif/Image/Make");
    model = AsciiText(registry, metadata, "/Exif/Image/Model");
}

CImiPtr<CImiImage> OpenFileMetadata(const CTagsRegistryServer& registry, CEflList& cameras, const std::string& path)
{
    // 1. The image.
    CImiPtr<CImiImage> image = registry.OpenImage(path);
    if (image == nullptr) {
        return image;
    }
    // 2. - 3. Its metadata; without a set the image is all there is.
    if (FAILED(image->ReadMetadata()) || image->GetMetadata() == nullptr) {
        return image;
    }
    // 4. The camera that took it.
    const CImiMetadata& metadata = *image->GetMetadata();
    FileCamera(registry, metadata, cameras.lastMaker, cameras.lastModel);
    // 5. Known: its factor; new: listed without one.
    if (!cameras.lastMaker.empty() && !cameras.lastModel.empty()) {
        const int index = cameras.Find(cameras.lastMaker, cameras.lastModel);
        if (index >= 0) {
            image->Set35mmFocalLength(cameras.items[static_cast<std::size_t>(index)].factor);
        } else {
            cameras.Add(cameras.lastMaker, cameras.lastModel, 0.0);
        }
    }
    // 6.
    return image;
}
