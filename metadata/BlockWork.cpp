#include "metadata/BlockWork.h"

#include "metadata/ImageKind.h"
#include "metadata/ImageSave.h"
#include "metadata/ImiImage.h"
#include "metadata/ImiMetadata.h"
#include "metadata/ImiResults.h"

namespace ZEVUza {

namespace {

bool ClearsExif(BlockWork work)
{
    return work == BlockWork::ClearExif || work == BlockWork::ClearAll;
}
bool ClearsIptc(BlockWork work)
{
    return work == BlockWork::ClearIptc || work == BlockWork::ClearAll;
}
bool ClearsXmp(BlockWork work)
{
    return work == BlockWork::ClearXmp || work == BlockWork::ClearAll;
}

// The families the new file still holds of those `work` clears ("Exif,
// XMP"); empty when none. Exif tags of a TIFF's picture layout stay.
std::string BlocksLeft(const CImiMetadata& set, BlockWork work)
{
    struct Family {
        TagGroupSelector family;
        const char* name;
        bool cleared;
    };
    const Family families[] = {{kFamilyExif, "Exif", ClearsExif(work)},
                               {kFamilyIptc, "IPTC", ClearsIptc(work)},
                               {kFamilyXmp, "XMP", ClearsXmp(work)}};
    std::string left;
    for (const Family& f : families) {
        if (!f.cleared) {
            continue;
        }
        for (CImiMetadata::POSITION pos = set.GetFirstItem(f.family); pos != nullptr; set.GetNextItem(pos, f.family)) {
            if (!IsImageStructureTag(set.GetAt(pos).GetKey())) {
                left += (left.empty() ? "" : ", ") + std::string(f.name);
                break;
            }
        }
    }
    return left;
}

} // namespace

bool IsClear(BlockWork work)
{
    return ClearsExif(work) || ClearsIptc(work) || ClearsXmp(work);
}

std::string BlockWorkRefusal(const CImiImage& image, BlockWork work)
{
    const std::string path = image.GetPath();
    if (IsClear(work)) {
        const std::string raw = CameraRawFormat(image);
        if (!raw.empty()) {
            if (ClearsExif(work)) {
                return path + ": camera raw file (" + raw
                       + "); clearing its Exif would destroy its picture, so it is left as it was";
            }
            return path + ": camera raw file (" + raw
                   + "); its IPTC and XMP live in the raw's own directories, which a clear would rebuild, so it is "
                     "left as it was";
        }
    }
    if (!IsXmpSidecar(image) || ClearsXmp(work)) {
        return {};
    }
    switch (work) {
    case BlockWork::ClearExif:
        return path + ": an XMP sidecar; it holds no Exif of its own, only XMP properties, so it is left as it was";
    case BlockWork::ClearIptc:
        return path + ": an XMP sidecar; it holds no IPTC of its own, only XMP properties, so it is left as it was";
    default:
        return path
               + ": an XMP sidecar; a copy would rewrite its XMP properties from their converted Exif and IPTC "
                 "forms, so it is left as it was";
    }
}

bool DoBlockWork(CImiImage& image, BlockWork work, std::string& reason)
{
    reason = BlockWorkRefusal(image, work);
    if (!reason.empty()) {
        return false;
    }
    switch (work) {
    case BlockWork::ClearExif:
        image.ClearExif();
        break;
    case BlockWork::ClearIptc:
        image.ClearIptc();
        break;
    case BlockWork::ClearXmp:
        image.ClearXmp();
        break;
    case BlockWork::ClearAll:
        image.ClearMetadata();
        break;
    case BlockWork::CopyExifToXmp:
        image.CopyExifToXmp();
        break;
    case BlockWork::CopyXmpToExif:
        image.CopyXmpToExif();
        break;
    case BlockWork::CopyIptcToXmp:
        image.CopyIptcToXmp();
        break;
    case BlockWork::CopyXmpToIptc:
        image.CopyXmpToIptc();
        break;
    }
    return true;
}

HRESULT VerifyBlockWork(BlockWork work, const std::string& path, std::string& message)
{
    if (!IsClear(work)) {
        return S_OK;
    }
    CImiPtr<CImiMetadata> metadata;
    const HRESULT hr = VerifyImageFile(path, message, &metadata);
    if (FAILED(hr)) {
        return hr;
    }
    const std::string left = metadata ? BlocksLeft(*metadata, work) : std::string();
    if (!left.empty()) {
        message = "its " + left + " would still be there: this format keeps it";
        return E_IMI_WRITE_NOT_SUPPORTED;
    }
    return S_OK;
}

} // namespace ZEVUza
