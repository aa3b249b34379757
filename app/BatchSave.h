// The batch save: an image whose metadata a command changed is rewritten
// through the program's safe replace. The new file is written beside the old
// one, read back as an image, and only then put over the old path; the old
// file goes into the Trash, or is deleted for good where no Trash takes it.
// Any failure ends the job with an error that names the file, and the old
// file stays as it was.
#pragma once

#include <functional>
#include <string>

#include "metadata/ImiRefCounted.h"
#include "platform/HResult.h"
#include "platform/SafeReplace.h"

namespace ZEVUza {
class CImiImage;
class CImiMetadata;
} // namespace ZEVUza

// Checks that a written file opens as an image and its metadata reads.
HRESULT VerifyImageFile(const std::string& path, std::string& message);

// Writes the image with its metadata set and replaces its file. The caller's
// pointer is null afterwards, whatever happened. Throws Exception (text IDS_ERROR
// and a message that begins with the image's path) on failure. `verify`
// checks the new file before it replaces the old one.
void SaveImageInPlace(ZEVUza::CImiPtr<ZEVUza::CImiImage>& image,
                      const SafeReplace::Verifier& verify = VerifyImageFile);

// The same after merging the flagged entries of `changes` into the image's set.
void ApplyAndSaveImageInPlace(ZEVUza::CImiPtr<ZEVUza::CImiImage>& image, const ZEVUza::CImiMetadata* changes);

// Writes the new image into a file named by `target`; a failure result with
// a message stops the replace.
using ImageFileWriter = std::function<HRESULT(const std::string& target, std::string& message)>;

// The replace itself: `path` is the image's path, `readState` what was seen of
// the file when it was read. Throws Exception (text IDS_ERROR and the message) on
// failure; a notice goes to the error stream when the old file could not be
// put into a Trash and was deleted for good.
void ReplaceImageFile(const std::string& path, const SafeReplace::FileState& readState, const ImageFileWriter& write,
                      const SafeReplace::Verifier& verify);

