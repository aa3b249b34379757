#include "metadata/ImageSave.h"

#include "metadata/ImiImage.h"
#include "metadata/ImiResults.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "platform/PlatformText.h"

#include <cstdint>
#include <memory>

namespace ZEVUza {

namespace {

// What was seen of the image file when it was read: the state its
// descriptor gave right after the read, and the bytes the image holds in
// memory: shared where the write leaves them as they are or where the io
// keeps them apart from what exiv2 rewrites in place, else a copy taken
// before the write (exiv2 may rewrite a TIFF's directories in place in the
// bytes it was given). A file that another program changed since then has
// another state or other bytes, and the replace refuses it.
HRESULT ReadStateOf(const CImiImage& image, SafeReplace::FileState& state)
{
    const CImiMemFileIo& io = image.GetIo();
    if (io.GetData() == nullptr || !io.GetSharedBytes()) {
        return E_IMI_IMAGE_NOT_OPEN;
    }
    SafeReplace::CaptureFileState(io.GetStat(), state);
    if (image.WriteLeavesBytes()) {
        state.content = io.GetSharedBytes();
    } else if (std::shared_ptr<const ByteBlock> pristine = io.GetPristineBytes()) {
        // Kept apart from the bytes exiv2 may rewrite in place.
        state.content = std::move(pristine);
    } else {
        SafeReplace::AddContentBytes(state, io.GetData(), static_cast<std::size_t>(io.GetSize()));
    }
    return S_OK;
}

} // namespace

HRESULT VerifyImageFile(const std::string& path, std::string& message, CImiPtr<CImiMetadata>* metadata,
                        std::shared_ptr<const ByteBlock>* bytes)
{
    CImiPtr<CImiImage> check = new CImiImage;
    check->SetDecodeThumbnail(false);
    HRESULT hr = check->Open(path.c_str());
    if (SUCCEEDED(hr)) {
        hr = check->ReadMetadata();
    }
    // Reading the metadata changes no byte read: they are the file's.
    if (SUCCEEDED(hr) && bytes != nullptr) {
        *bytes = check->GetIo().GetSharedBytes();
    }
    check->Close();
    if (FAILED(hr)) {
        message = ResultText(hr);
        return hr;
    }
    if (metadata != nullptr) {
        *metadata = check->GetMetadata();
    }
    return hr;
}

namespace {

// The save up to the check of the new file (`pending` given) or whole.
SafeReplace::Result Save(CImiImage& image, const ImageSaveOptions& options,
                         std::unique_ptr<SafeReplace::Pending>* pending)
{
    const std::string path = image.GetPath();

    SafeReplace::FileState state;
    const HRESULT hr = ReadStateOf(image, state);
    if (FAILED(hr)) {
        SafeReplace::Result result;
        result.hr = hr;
        result.step = SafeReplace::Step::Resolve;
        result.message = PlatformText(TextId::FileCannotExamine, {path, ResultText(hr)});
        result.realPath = path;
        return result;
    }

    // The file rebuilt and checked before anything is made beside it; a
    // write that would change no value leaves the file as it is.
    bool unchanged = false;
    const HRESULT prepared = image.PrepareWrite(unchanged);
    if (SUCCEEDED(prepared) && unchanged) {
        SafeReplace::Result result;
        result.unchanged = true;
        result.realPath = path;
        return result;
    }

    SafeReplace::Options replace;
    replace.oldFile = options.oldFile;
    replace.faultHook = options.faultHook;
    replace.lockWait = options.lockWait;
    // An image opened for writing holds the lock since its read; where the
    // path names another file by now, the replace locks that one (and its
    // change check refuses it).
    replace.callerHoldsLock = image.HoldsWriteLock(state.device, state.inode);
    // The image checked the rebuilt bytes before it wrote them (it read them
    // again and compared every tag with the file's); the new file is read
    // back and must hold exactly those bytes. The caller's own check follows.
    std::shared_ptr<const ByteBlock> bytes;
    replace.verify = [&bytes, &options](const std::string& temp, std::string& message) {
        if (!bytes) {
            message = LoadResString(ResId::IDS_BYTES_NOT_HELD);
            return SafeReplace::E_VERIFY_FAILED;
        }
        HRESULT hr = SafeReplace::VerifyFileHolds(temp, bytes->data(), bytes->size(), message);
        // Done with: the caller's check may read the whole file again.
        bytes.reset();
        if (SUCCEEDED(hr) && options.verify) {
            hr = options.verify(temp, message);
        }
        return hr;
    };
    // A refused rebuild is the write's failure, as the replace reports it
    // (after its own checks of the file and its folder).
    const std::string refusal = FAILED(prepared) ? image.GetLastErrorText() : std::string();
    const SafeReplace::Writer write = [&image, &bytes, prepared, &refusal](int fd, std::string& message) {
        const HRESULT written = FAILED(prepared) ? prepared : image.SaveToDescriptor(fd, bytes);
        if (FAILED(written)) {
            const std::string& reason = FAILED(prepared) ? refusal : image.GetLastErrorText();
            message = ResultText(written);
            if (!reason.empty()) {
                message += ": " + reason;
            }
        }
        return written;
    };
    if (pending != nullptr) {
        return SafeReplace::PrepareReplaceWith(path, write, state, replace, *pending);
    }
    return SafeReplace::ReplaceFileWith(path, write, state, replace);
}

} // namespace

SafeReplace::Result SaveImageFile(CImiImage& image, const ImageSaveOptions& options)
{
    return Save(image, options, nullptr);
}

SafeReplace::Result PrepareImageSave(CImiImage& image, const ImageSaveOptions& options,
                                     std::unique_ptr<SafeReplace::Pending>& pending)
{
    pending.reset();
    return Save(image, options, &pending);
}

} // namespace ZEVUza
