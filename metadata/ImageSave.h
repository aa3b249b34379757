// Saving an opened image over its own file: the one way the program rewrites
// an image, used by the batch commands and by the window's work over selected
// files. The image writes its rebuilt file into the safe replace's temporary
// file (see platform/SafeReplace.h), the new file is checked, and only then
// does it take the old file's place; the old file goes where the caller's
// options say. The caller decides what to tell the user and whether to go on.
#pragma once

#include "metadata/ImiRefCounted.h"
#include "platform/HResult.h"
#include "platform/SafeReplace.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace ZEVUza {

class CImiImage;
class CImiMetadata;

// Checks that a written file opens as an image and its metadata reads (its
// thumbnail is not decoded). Results: S_OK, with `metadata` and `bytes`,
// when asked for, the set read and the file's bytes as read; the failure of
// CImiImage::Open or ReadMetadata, with `message` its text: a file that
// cannot be read fails with the system's error (an I/O error of a failing
// disk as HResultFromErrno(EIO)). Never throws.
HRESULT VerifyImageFile(const std::string& path, std::string& message, CImiPtr<CImiMetadata>* metadata = nullptr,
                        std::shared_ptr<const ByteBlock>* bytes = nullptr);

struct ImageSaveOptions {
    // What becomes of the old file: the Trash (where none takes it, the
    // replace fails), or, where the user chose so, deleted for good.
    SafeReplace::OldFile oldFile = SafeReplace::OldFile::Trash;
    // A further check of the new file before it replaces the old one, after
    // it is read back and found to hold exactly the bytes the image rebuilt
    // and checked in memory; null: none.
    SafeReplace::Verifier verify;
    // For tests: see SafeReplace::Options::faultHook.
    std::function<HRESULT(SafeReplace::Step)> faultHook;
    // How long to wait for another writer of the file (SafeReplace::Options).
    std::chrono::milliseconds lockWait = FileLock::kDefaultWait;
};

// Writes `image` with its metadata set over the file it was opened from.
// A write that would change no value (CImiImage::PrepareWrite) writes
// nothing: the file keeps its bytes, inode and times, nothing goes into the
// Trash, and the result succeeds with `unchanged` set. Otherwise the replace
// is refused when the file on disk no longer holds the bytes the image read. The file's write lock is held from the change check to the
// rename, or from the read for an image opened with OpenForWriting.
// Result (never throws): Succeeded() when the new file is in place (or,
// `unchanged`, when none was needed), `warning` then non-empty when the
// folder could not be flushed. Otherwise `hr` and `step` say what
// failed and `message` names the file and the reason (for a write the image
// refused, its result text and GetLastErrorText), and the old file is
// byte-identical at its path with nothing left beside it or in the Trash:
// E_IMI_IMAGE_NOT_OPEN (step Resolve) for an image that is not open;
// E_FILE_IN_USE (step Lock) when another writer kept the file's write lock
// for the whole `lockWait`; E_IMI_WRITE_FAILED (step Write) for a JPEG whose
// picture a rewrite could not keep byte for byte, among the image's other
// refusals. Either way `leftovers` lists the temporary files of earlier saves
// of the file that were stopped (kept where they are).
// The image stays open either way; it still holds the old file's bytes, so
// a further save needs the image opened again.
SafeReplace::Result SaveImageFile(CImiImage& image, const ImageSaveOptions& options = {});

// SaveImageFile up to the check of the new file: a failure result is final
// and the same as SaveImageFile's, and so is an `unchanged` one (`pending`
// stays null); on any other success `pending` holds the rest (the change
// check, the Trash and the rename; SafeReplace::Pending).
SafeReplace::Result PrepareImageSave(CImiImage& image, const ImageSaveOptions& options,
                                     std::unique_ptr<SafeReplace::Pending>& pending);

} // namespace ZEVUza
