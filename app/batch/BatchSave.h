// The batch save: an image whose metadata a command changed is rewritten
// through the image save of the metadata library (metadata/ImageSave.h): the
// new file is written beside the old one, read back, and only then put over
// the old path; the old file goes into the Trash, and where no Trash takes
// it the file is not rewritten. A command that changes no value leaves the
// file as it is. Any failure leaves the old file as it was, with an error
// that names the file.
#pragma once

#include "metadata/ImageSave.h"
#include "metadata/ImiRefCounted.h"
#include "platform/SafeReplace.h"

class BatchMessageSink;

namespace ZEVUza {
class CImiImage;
class CImiMetadata;
} // namespace ZEVUza

// Writes the image with its metadata set and replaces its file; a write
// that would change no value writes nothing and succeeds. The caller's
// pointer is null afterwards, whatever happened. On failure it throws text
// IDS_ERROR and a message that begins with the image's path: as
// WriteStopsJob where every later file would fail too
// (SafeReplace::FailsEveryLaterFile), else as FileRefused; a new file in
// place whose folder could not be flushed (a power cut may take it back) is
// refused too, with that reason. A notice goes to `messages` for each
// temporary file of an earlier save of the image that was stopped (it is
// kept). `verify` checks the new file further before it replaces the old one
// (see ImageSaveOptions::verify).
// A test build (ZANDREL_TEST_HOOKS) fails the folder flush after the rename
// of the files that ZANDREL_FAIL_FOLDER_FLUSH names (BatchSave.cpp).
void SaveImageInPlace(ZEVUza::CImiPtr<ZEVUza::CImiImage>& image, BatchMessageSink& messages,
                      const SafeReplace::Verifier& verify = {});

// The same after merging the flagged entries of `changes` into the image's set.
void ApplyAndSaveImageInPlace(ZEVUza::CImiPtr<ZEVUza::CImiImage>& image, const ZEVUza::CImiMetadata* changes,
                              BatchMessageSink& messages);
