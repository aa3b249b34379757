#include "app/BatchSave.h"


#include "app/BatchMessages.h"
#include "app/Exception.h"
#include "metadata/ImiImage.h"
#include "metadata/ImiMetadata.h"
#include "metadata/ImiResults.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

using namespace ZEVUza;

namespace {

// What was seen of the image file when it was read: the file at its path now,
// and a digest of the bytes the image holds in memory (exactly those read).
// A file that another program changed since then has other bytes, and the
// replace refuses it.
HRESULT ReadStateOf(const CImiImage& image, SafeReplace::FileState& state)
{
    const HRESULT hr = SafeReplace::CaptureFileState(image.GetPath(), state);
    if (FAILED(hr)) {
        return hr;
    }
    const CImiMemFileIo& io = image.GetIo();
    if (io.GetData() == nullptr) {
        return E_IMI_IMAGE_NOT_OPEN;
    }
    SafeReplace::AddContentDigest(state, io.GetData(), static_cast<std::size_t>(io.GetSize()));
    return S_OK;
}

} // namespace

HRESULT VerifyImageFile(const std::string& path, std::string& message)
{
    CImiPtr<CImiImage> check = new CImiImage;
    HRESULT hr = check->Open(path.c_str());
    if (SUCCEEDED(hr)) {
        hr = check->ReadMetadata();
    }
    check->Close();
    if (FAILED(hr)) {
        message = ResultText(hr);
    }
    return hr;
}

void ReplaceImageFile(const std::string& path, const SafeReplace::FileState& readState, const ImageFileWriter& write,
                      const SafeReplace::Verifier& verify)
{
    SafeReplace::Options options;
    options.oldFile = SafeReplace::OldFile::TrashOrDelete;
    options.verify = verify;
    // The image layer writes to a path: the open temporary file's own name.
    const SafeReplace::Writer writer = [&write](int fd, std::string& message) {
        return write("/proc/self/fd/" + std::to_string(fd), message);
    };
    const SafeReplace::Result result = SafeReplace::ReplaceFileWith(path, writer, readState, options);
    if (!result.Succeeded()) {
        throw Exception(LoadResString(ResId::IDS_ERROR), result.message);
    }
    if (!result.warning.empty()) {
        ShowBatchNotice(result.warning);
    }
}

void SaveImageInPlace(CImiPtr<CImiImage>& image, const SafeReplace::Verifier& verify)
{
    if (!image) {
        throw Exception(LoadResString(ResId::IDS_ERROR), "No image to save");
    }
    // The caller's pointer goes whatever happens; the image closes with it.
    CImiPtr<CImiImage> owned = std::move(image);
    const std::string path = owned->GetPath();

    SafeReplace::FileState state;
    const HRESULT hr = ReadStateOf(*owned, state);
    if (FAILED(hr)) {
        owned->Close();
        throw Exception(LoadResString(ResId::IDS_ERROR), path + ": cannot examine it: " + ResultText(hr));
    }
    const ImageFileWriter write = [&owned](const std::string& target, std::string& message) {
        const HRESULT written = owned->SaveToFile(target.c_str());
        if (FAILED(written)) {
            message = ResultText(written);
            if (!owned->GetWriteRefusal().empty()) {
                message += ": " + owned->GetWriteRefusal();
            }
        }
        return written;
    };
    try {
        ReplaceImageFile(path, state, write, verify);
    } catch (...) {
        owned->Close();
        throw;
    }
    owned->Close();
}

void ApplyAndSaveImageInPlace(CImiPtr<CImiImage>& image, const CImiMetadata* changes)
{
    if (image && changes != nullptr) {
        CImiPtr<CImiMetadata> metadata = image->GetMetadata();
        if (!metadata) {
            metadata = CImiMetadata::CreateInstance();
            image->SetMetadata(metadata);
        }
        metadata->ApplyChanges(*changes);
    }
    SaveImageInPlace(image);
}
