#include "metadata/BlockWork.h"

#include "metadata/ImageKind.h"
#include "metadata/ImageSave.h"
#include "metadata/ImiImage.h"
#include "metadata/ImiMetadata.h"
#include "metadata/ImiResults.h"
#include "metadata/ExivWriteCheck.h"
#include "metadata/TiffLayout.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <memory>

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

// The pictures after the first of a TIFF of several ("изображение 2 из 3
// (72×72), ..."); empty for one picture and for a file that is no TIFF.
std::string LaterTiffPictures(const CImiImage& image)
{
    const CImiMemFileIo& io = image.GetIo();
    const std::vector<TiffPictureDirectory> pictures =
        ListTiffPictures(io.GetData(), static_cast<std::size_t>(io.GetSize()));
    std::string later;
    for (std::size_t i = 1; i < pictures.size(); ++i) {
        later +=
            (later.empty() ? "" : ", ") + TiffPictureName(i, pictures.size(), pictures[i].width, pictures[i].height);
    }
    return later;
}

// Whether the image holds the one block that `work` clears (a packet that
// exiv2 could not parse counts for the Xmp).
bool HoldsBlockCleared(const CImiImage& image, BlockWork work)
{
    const CImiPtr<CImiMetadata> set = image.GetMetadata();
    if (work == BlockWork::ClearIptc) {
        return set && set->GetItemCount(kFamilyIptc) > 0;
    }
    const CImiMemFileIo& io = image.GetIo();
    return (set && set->GetItemCount(kFamilyXmp) > 0)
           || HoldsXmpPacket(io.GetData(), static_cast<std::size_t>(io.GetSize()));
}

} // namespace

bool IsClear(BlockWork work)
{
    return ClearsExif(work) || ClearsIptc(work) || ClearsXmp(work);
}

std::string BlockWorkRefusal(const CImiImage& image, BlockWork work)
{
    const std::string path = image.GetPath();
    // A copy rebuilds the directories of a raw as a clear of its target
    // block would.
    const std::string raw = CameraRawFormat(image);
    if (!raw.empty()) {
        if (ClearsExif(work)) {
            return FormatResString(ResId::IDS_RAW_CLEAR_EXIF, {path, raw});
        }
        if (IsClear(work)) {
            return FormatResString(ResId::IDS_RAW_CLEAR_IPTC_XMP, {path, raw});
        }
        return FormatResString(work == BlockWork::CopyXmpToExif ? ResId::IDS_RAW_COPY_EXIF : ResId::IDS_RAW_COPY_OTHER,
                               {path, raw});
    }
    if ((work == BlockWork::ClearIptc || work == BlockWork::ClearXmp) && HoldsBlockCleared(image, work)) {
        const std::string later = LaterTiffPictures(image);
        if (!later.empty()) {
            return FormatResString(ResId::IDS_TIFF_PAGES_REBUILT, {path, later});
        }
    }
    if (!IsXmpSidecar(image) || ClearsXmp(work)) {
        return {};
    }
    switch (work) {
    case BlockWork::ClearExif:
        return FormatResString(ResId::IDS_SIDECAR_CLEAR_EXIF, {path});
    case BlockWork::ClearIptc:
        return FormatResString(ResId::IDS_SIDECAR_CLEAR_IPTC, {path});
    default:
        return FormatResString(ResId::IDS_SIDECAR_COPY, {path});
    }
}

bool DoBlockWork(CImiImage& image, BlockWork work, std::string& reason)
{
    reason = BlockWorkRefusal(image, work);
    if (!reason.empty()) {
        return false;
    }
    HRESULT copied = S_OK;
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
        copied = image.CopyExifToXmp();
        break;
    case BlockWork::CopyXmpToExif:
        copied = image.CopyXmpToExif();
        break;
    case BlockWork::CopyIptcToXmp:
        copied = image.CopyIptcToXmp();
        break;
    case BlockWork::CopyXmpToIptc:
        copied = image.CopyXmpToIptc();
        break;
    }
    if (FAILED(copied)) {
        reason = image.GetLastErrorText();
        return false;
    }
    return true;
}

HRESULT VerifyBlockWork(BlockWork work, const std::string& path, std::string& message)
{
    if (!IsClear(work)) {
        return S_OK;
    }
    // One read of the new file serves both checks; an I/O error is the
    // system's (it stops a job as every other step's does).
    CImiPtr<CImiMetadata> metadata;
    std::shared_ptr<const ByteBlock> bytes;
    const HRESULT hr = VerifyImageFile(path, message, &metadata, &bytes);
    if (FAILED(hr)) {
        return hr;
    }
    const std::string left = metadata ? BlocksLeft(*metadata, work) : std::string();
    if (!left.empty()) {
        message = FormatResString(ResId::IDS_BLOCKS_LEFT, {left});
        return E_IMI_WRITE_NOT_SUPPORTED;
    }
    // exiv2 shows no XMP of a packet it cannot parse: the bytes tell.
    if (ClearsXmp(work) && bytes) {
        if (HoldsXmpPacket(bytes->data(), bytes->size())) {
            message = LoadResString(ResId::IDS_XMP_PACKET_LEFT);
            return E_IMI_WRITE_NOT_SUPPORTED;
        }
    }
    return S_OK;
}

} // namespace ZEVUza
