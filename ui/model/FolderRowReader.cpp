#include "ui/model/FolderRowReader.h"

#include "metadata/ImiMetadata.h"
#include "ui/model/OpenFileMetadata.h"

using namespace ZEVUza;

CFolderReadRow ReadFolderRow(const CFolderReadSpec& spec, const std::string& folder, LPCITEMIDLIST item)
{
    CFolderReadRow read;
    if (spec.registry == nullptr || item == nullptr || !GetDisplayName(folder, item, SHGDN_FORPARSING, read.row.path)) {
        return read;
    }
    // 1. The image. A row shows no thumbnail: it is not decoded.
    CImiPtr<CImiImage> image = spec.registry->OpenImage(read.row.path);
    if (image == nullptr) {
        return read;
    }
    read.opened = true;
    read.row.folder = folder;
    read.row.pidl = item;
    read.row.values.assign(spec.keys.size(), CImiVarPtr());
    image->SetDecodeThumbnail(false);
    // 2. Its metadata. A read that failed may still leave a set (the File
    // group): the row shows what it holds; the camera only after a read.
    const HRESULT result = image->ReadMetadata();
    const CImiPtr<CImiMetadata> metadata = image->GetMetadata();
    if (metadata == nullptr) {
        image->Close();
        return read;
    }
    if (SUCCEEDED(result)) {
        read.metadataRead = true;
        // 3. The camera and, when the list as the read began knows it, its
        // 35-mm equivalent.
        FileCamera(*spec.registry, *metadata, read.maker, read.model);
        if (!read.maker.empty() && !read.model.empty()) {
            for (const CEflItem& camera : spec.cameras) {
                if (CameraName(camera.maker) == read.maker && CameraName(camera.model) == read.model) {
                    image->Set35mmFocalLength(camera.factor);
                    break;
                }
            }
        }
    }
    // 4. The column values.
    for (std::size_t i = 0; i < spec.keys.size(); ++i) {
        read.row.values[i] = metadata->GetValue(spec.keys[i]);
    }
    image->Close();
    return read;
}

void NoteFolderReadCamera(const CFolderReadRow& read, CEflList& cameras)
{
    if (!read.opened || !read.metadataRead) {
        return;
    }
    cameras.lastMaker = read.maker;
    cameras.lastModel = read.model;
    if (!read.maker.empty() && !read.model.empty() && cameras.Find(read.maker, read.model) < 0) {
        cameras.Add(read.maker, read.model, 0.0);
    }
}
