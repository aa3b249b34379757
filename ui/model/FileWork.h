// The work over the selected files: the fifteen work codes, one file's step
// (open, the code's operation, the rewrite or the export beside the image)
// and the texts that close a run in the progress log. The frame paces the
// steps through the command worker and writes the log; everything that
// touches a file is here (the exchange of one file for many images is
// OneFileRunner's, beside it).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "metadata/ImiMetadata.h"
#include "metadata/TagsRegistry.h"
#include "metadata/exchange/ImiExchange.h"
#include "platform/HResult.h"
#include "platform/SafeReplace.h"
#include "ui/model/ValueEditing.h"

namespace ZEVUza {
class CImiImage;
}

namespace FileWork {

// The code a run is started with.
enum WorkCode : int {
    kEditMetadata = 1, // the changed entries of the frame's edit copy
    kClearExif = 2,
    kClearIptc = 3,
    kClearXmp = 4,
    kClearAll = 5,
    kCopyExifToXmp = 6,
    kCopyXmpToExif = 7,
    kCopyIptcToXmp = 8,
    kCopyXmpToIptc = 9,
    kExportXml = 10, // "<image path>.xml" beside each image
    kImportXml = 11,
    kExportExcel = 12, // ".xls"
    kImportExcel = 13,
    kExportCsv = 14, // ".txt"
    kImportCsv = 15,
};

bool IsExport(int code);
bool IsImport(int code);
// The codes that change the metadata in place: the edit, the clears, the copies.
bool IsChange(int code);

// What a step needs of the frame. A run takes its own copy when it starts
// (RunInputs) and reads nothing else of the frame until it ends.
struct StepSettings {
    // Code 1: the entries to write, each marked: the marked entries of the
    // frame's edit copy as they were when the run started.
    ZEVUza::CImiPtr<ZEVUza::CImiMetadata> changes;
    // Code 1 from a value editor that changed one value of a repeated tag:
    // that value, written by ValueEditing::ApplyEditedValue in place of
    // `changes`.
    std::optional<ValueEditing::EditedValue> editedValue;
    // Code 1: a file without thumbnail gets one built from its picture.
    bool createThumbnail = false;
    // Excel exports: one row per image (tag names in the first row).
    bool excelWide = false;
    // Exports: only the template's tags when set.
    bool useTemplate = false;
    std::vector<ZEVUza::TagKey> templateKeys;
    // Imports: the file applied to every image.
    std::string importPath;
    // Replaces the image's file with the image as it now is (the image's
    // safe save with the caller's policy), the new file checked further by
    // the verifier when it is not empty.
    std::function<SafeReplace::Result(ZEVUza::CImiImage&, const SafeReplace::Verifier&)> rewrite;
};

// What a run owns from its start to its end: its code, the rows it works on
// (model rows, in list order, as selected when it was asked for) and its
// step settings.
struct RunInputs {
    int code = 0;
    std::vector<int> rows;
    StepSettings settings;
};

// A set holding a copy of each marked entry of `edit`, in order, marked: what
// ApplyChanges takes from `edit`, independent of it.
ZEVUza::CImiPtr<ZEVUza::CImiMetadata> MarkedEntriesOf(const ZEVUza::CImiMetadata& edit);

struct StepOutcome {
    // S_OK, or why the file was not done.
    HRESULT hr = S_OK;
    // The failure's text (naming the file where the layer below does).
    std::string message;
    // False when the file could not be opened or its metadata not read: then
    // nothing else was tried.
    bool opened = false;
    // The file an export wrote (or tried to write).
    std::string exportPath;
    // The rows of the import file that could not be applied to this image.
    std::vector<std::string> refused;
    // The same with their lines and reasons, in file order. An import that
    // leaves any of them and whose rewrite landed keeps its result (the file
    // counts as written, or unchanged), with `message` RefusalsText: the
    // file's line names them as a failure, and the run counts them.
    std::vector<ZEVUza::ImportRefusal> refusals;
    // The temporary files of earlier saves of the file that were stopped,
    // found beside it by the rewrite and left where they are.
    std::vector<std::string> leftovers;
    // The file was refused by the rule of what a clear or copy may do
    // (metadata/BlockWork.h) and left as it was; `message` says why. The
    // run goes on with the next file.
    bool refusedByRule = false;
    // The work changed nothing in the file, which was left as it was.
    bool unchanged = false;
    // The failure is one that every later file of the run would meet too
    // (SafeReplace::FailsEveryLaterFile: no space, a read-only file system,
    // an I/O error, no Trash; SafeReplace::FileSystemGone at the lock or the
    // read of the file; the import file that cannot be applied; a
    // failure of the layers below that they did not foresee): the run ends
    // with it. Any other failure is this file's own, and the run goes on.
    bool stopsRun = false;
};

// What became of a run's files: all it started with, those written, those
// left unchanged (nothing to change), and those not written (refused,
// failed, not opened). The rest were not reached. `valuesNotSet`: the
// values of an import file not set in the files written or unchanged.
struct RunCount {
    int all = 0;
    int written = 0;
    int unchanged = 0;
    int notWritten = 0;
    int valuesNotSet = 0;
};

// Opens `path` and reads its metadata, as every step does. `forWriting`
// (the codes that may rewrite the file): the file's write lock is taken
// first, waiting while another writer holds it, and held until the image is
// closed, so the rewrite starts from the file that writer left. Results: S_OK
// with `image` open; otherwise `image` is null and the result is that of
// CImiImage::OpenForWriting (E_FILE_IN_USE when the other writer kept the
// lock for the whole wait), CImiImage::Open or ReadMetadata.
// `clearsEveryBlock` (the clear of everything): the file is read as the
// batch ClearExif reads it (CImiImage::SetClearsEveryBlock), with no set.
HRESULT OpenImageForWork(const std::string& path, bool forWriting, ZEVUza::CImiPtr<ZEVUza::CImiImage>& image,
                         bool clearsEveryBlock = false);

// One file's step of run `code`: opens `path` (OpenImageForWork, for
// writing unless the code is an export) and reads its metadata, does
// the code's operation, and for the codes that change the image (1 to 9 and
// imports that succeeded) replaces the file through `settings.rewrite`. A
// clear or copy the rule of metadata/BlockWork.h refuses leaves the file as
// it was (`refusedByRule`, E_IMI_WRITE_NOT_SUPPORTED with the reason); a
// clear's new file must hold none of what it cleared. An edit of one value
// of a repeated tag that finds no such value in the file leaves it as it
// was (`unchanged`). An
// export writes its file beside the image and leaves the image alone; a
// failed import leaves the file alone. Nothing throws: an exception from the
// layers below is this file's failure (E_FAIL with its text). The image is
// closed again before the answer.
StepOutcome RunFileStep(const std::string& path, int code, const StepSettings& settings);

// --- Texts of the progress log (UTF-8, with their "\r\n").

// What a run that ended well appends: the code's text and a line break; for
// exports the two-line text (`oneFileExchange` off) or the one-file export's
// text; for the Excel and text imports the tags no import could edit, one
// line each. An edit, copy or import run that left every file it reached as
// it was (`count`: none written, none failed, some unchanged) says that in
// place of the code's text.
std::string SuccessText(int code, bool oneFileExchange, const std::vector<std::string>& uneditable,
                        const RunCount& count);
// What a failed run appends: "Ошибка(0x...): " with the result, then the
// result's own text where there is one (naming the import file where that
// helps), else `message`, else the result's general text; then a line break.
std::string FailureText(HRESULT result, const std::string& importPath, const std::string& message);
// A file's values that an import could not set: "не записано значений: N",
// then one line per value (its line in the file, path and reason), the
// lines joined by "\r\n", with no line break at the end.
std::string RefusalsText(const std::vector<ZEVUza::ImportRefusal>& refusals);
// What a stopped run appends.
std::string StoppedText();
// The count that ends a run with files not written or values not set, and a
// line break: "2 из 3 файлов записано, 1 не записано", with the files left
// unchanged and those never reached when there are any, and the values not
// set when there are any ("1 из 1 файла записано, не записано значений: 2").
std::string CountText(const RunCount& count);
// What follows a file's result in its log line: each leftover of a stopped
// earlier save with the text that says it was kept; empty without any.
std::string LeftoversText(const std::vector<std::string>& leftovers);

} // namespace FileWork
