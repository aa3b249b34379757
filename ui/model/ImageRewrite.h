// The window mode's rewrite of one image file: the image, with the metadata
// changes it holds, replaces its own file through the safe replace. The old
// file goes into the Trash or is deleted for good, as the caller's policy
// says; whatever fails, the old file stays byte-identical at its path, no
// temporary "IMI" file is left and nothing new is in the Trash.
#pragma once

#include <functional>
#include <string>

#include "platform/HResult.h"
#include "platform/SafeReplace.h"

namespace ZEVUza {
class CImiImage;
}

struct RewriteResult {
    HRESULT hr = S_OK;
    // What failed, naming the file; empty on success.
    std::string message;
    // Success, but with a remark (a folder that could not be flushed).
    std::string warning;
    bool Succeeded() const { return SUCCEEDED(hr); }
};

struct RewritePolicy {
    // Trash: the old file into the Trash, and a failure where no Trash takes
    // it; Delete: deleted for good.
    SafeReplace::OldFile oldFile = SafeReplace::OldFile::Trash;
    // Tests inject faults per step here; empty in the program.
    std::function<HRESULT(SafeReplace::Step)> faultHook;
};

// Writes `image` (open, its file's bytes still held) into a new file beside
// its own, reads that file back as an image, and puts it over the image's
// path. The image stays open; the caller closes it. Results: S_OK; the
// image's write failure (E_IMI_WRITE_NOT_SUPPORTED, E_IMI_WRITE_FAILED, a
// system error) or the safe replace's (E_FILE_CHANGED, E_VERIFY_FAILED,
// Trash::E_TRASH_UNAVAILABLE, a system error), each with its message.
RewriteResult RewriteImageFile(ZEVUza::CImiImage& image, const RewritePolicy& policy);
