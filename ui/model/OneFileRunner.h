// The runs of the one-file exchange: the exports of the selected files'
// metadata into one XML, text or workbook file, and the imports of such a
// file into the images it names. A run goes on the calling thread (the UI
// thread, in the window) from its start to its end and reports through a
// sink as a run of the command worker is: the start, a line per image, the
// end with its result. Everything that touches a file is here; the sink is
// the window's side (the progress dialog, the file list, the rewrite with
// the user's options). What needs no run (the rows of an import file, the
// sections per image, the template's columns) is OneFileExchange's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "metadata/ImiImage.h"
#include "metadata/TagsRegistry.h"
#include "platform/HResult.h"
#include "platform/SafeReplace.h"
#include "ui/model/OneFileExchange.h"

namespace OneFileRunner {

// What a run reports to and asks of the window. Texts are UTF-8.
class ISink {
public:
    virtual ~ISink() = default;
    // The run starts with `count` steps: the progress shown, the run's
    // state emptied (its failures, the tags no import could edit).
    virtual void Start(int count, int code) = 0;
    // The progress dialog made or reused and shown, with no run started.
    virtual void ShowProgress() = 0;
    // The progress dialog's text line, its log and its bar (nothing when no
    // dialog is open).
    virtual void SetProgressText(const std::string& text) = 0;
    virtual void AppendLog(const std::string& text) = 0;
    virtual void StepProgress() = 0;
    // Between two images: the progress may repaint (no user input).
    virtual void BetweenImages() = 0;
    // A file's failure that the run goes on after.
    virtual void NoteFailure(HRESULT hr, const std::string& message) = 0;
    // An image written into the export's file.
    virtual void ImageExported() = 0;
    // A tag named by the import file that no import can edit.
    virtual void NoteUneditable(const std::string& tag) = 0;
    // `count` values of the import file not set in a file the import
    // wrote (or left unchanged): counted beside the file.
    virtual void ValuesNotSet(std::size_t count) = 0;
    // A file the import was to change was not written (not found, not
    // opened, its rewrite failed).
    virtual void FileNotWritten() = 0;
    // The row of the file list that shows `path`, or -1 when none does.
    virtual int ListRowOf(const std::string& path) = 0;
    // Replaces the image's file with the image as it is now (the image's
    // safe save with the user's options). The image stays open.
    virtual SafeReplace::Result Rewrite(ZEVUza::CImiImage& image) = 0;
    // The file at `path`, shown in list row `row`, was rewritten.
    virtual void FileRewritten(int row, const std::string& path) = 0;
    // An import left the file as it was: nothing in it to change.
    virtual void FileUnchanged() = 0;
    // A message box that the user closes (a workbook that cannot be read).
    virtual void ShowMessage(const std::string& text) = 0;
    // The run's end: `result` the failure that ended it (with `message`),
    // else S_OK; the first failure noted stands when none ended it.
    virtual void End(HRESULT result, const std::string& message, int code) = 0;
};

// What a run works from, taken when it is asked for.
struct Inputs {
    // The export's target, and the import's file.
    std::string exportPath;
    std::string importPath;
    // The files an export takes, in list order.
    std::vector<std::string> paths;
    // Only the template's tags, when set; a workbook then has one row per
    // image and a column per tag when `excelWide` is set too.
    bool useTemplate = false;
    std::vector<ZEVUza::TagKey> templateKeys;
    bool excelWide = false;
};

// Runs one export or import. Each call is one run, reported through the
// sink from its Start to its End (but for the cases below that start none).
//
// The exports write the metadata of `paths` into `exportPath`, which is
// replaced only when the new file is complete (a failed export leaves the
// old one as it was). The first image that cannot be written into the file
// ends the run; one that cannot be opened is logged as failed and passed
// over. Results: S_OK, or the failure that ended the run, else the first
// file's failure; E_IMI_FILE_LOCKED with one line in the log and no run when
// a workbook's target cannot be replaced (no regular file, or its folder not
// writable).
//
// The imports read `importPath` whole, as every import reads its file
// (metadata/exchange/ImiExchange.h, for many images), cut it into one
// section per image at its "/File/Main/FilePath" entries, then apply each
// image's values: only a file shown in the list is opened; its values are
// applied by the rule of every import (ApplyParsedImport, after the
// template's own: a tag the image lacks given empty or "<undefined>" is no
// value), and the file is rewritten only when a value changed (its line
// then says " ... Успех ", else " ... Без изменений "). A file with values
// not set is logged as a failure naming each with its line and reason
// (" ... Неудача не записано значений: N"), counted as written (or
// unchanged) with its values not set beside it. A file that cannot be read
// or names no image ends the run at once with E_IMI_FILE_OPEN_FAILED or
// E_IMI_BAD_FORMAT; a workbook that cannot be read is reported in a
// message box and starts no run ("Пожалуйста, закройте файл " when the
// driver cannot open it: E_IMI_FILE_OPEN_FAILED; "Неправильный формат
// файла " and why: E_IMI_BAD_FORMAT). Results: S_OK, the first image's
// failure, else E_IMI_WRITE_NOT_SUPPORTED when values were left behind.
//
// Nothing throws: an exception from the layers below is a failure (E_FAIL
// with its text) of the image or the target it came from.
class CRunner {
public:
    CRunner(const ZEVUza::CTagsRegistryServer& registry, Inputs inputs, ISink& sink);

    HRESULT ExportXml();
    HRESULT ExportCsv();
    HRESULT ExportExcel();
    HRESULT ImportXml();
    HRESULT ImportCsv();
    HRESULT ImportExcel();

private:
    struct Target;
    HRESULT RunExport(int code, Target& target);
    HRESULT ApplySections(const ZEVUza::ParsedImport& parsed);
    HRESULT ApplyToFile(OneFileExchange::ImportSection& section);
    HRESULT FailImport(HRESULT hr, const std::string& message);
    void Start(int count, int code);
    void NoteFailure(HRESULT hr, const std::string& message);
    void End(HRESULT result, const std::string& message, int code);

    const ZEVUza::CTagsRegistryServer& m_registry;
    Inputs m_inputs;
    ISink& m_sink;
    // The template's keys as the exports use them.
    std::vector<ZEVUza::TagKey> m_keys;
    // The run's first failure.
    HRESULT m_firstFailure = S_OK;
    // The values an import run left behind in the files it wrote, or an
    // export run left out of its file.
    std::size_t m_valuesNotSet = 0;
};

} // namespace OneFileRunner
