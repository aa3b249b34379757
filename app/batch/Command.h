// The batch commands: the work of one job on one opened image whose metadata
// set has been read, and the start folder that Run stores.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/batch/Exception.h"
#include "app/batch/JobImageSource.h"
#include "platform/HResult.h"

class BatchMessageSink;

namespace ZEVUza {
struct ImportRefusal;
struct ParsedImport;
struct ImportPlan;
} // namespace ZEVUza

// Thrown by a command that refuses one file and leaves it as it was (a raw
// file it must not clear, a date shift for a file without that date), and
// by the job for a file it cannot open or read: a folder job reports it and
// goes on with its next file; a job on that one file ends with the error.
struct FileRefused {
    Exception error;
};

// Thrown by a batch save, or the opening of an image, that failed for a
// cause every later file of the folder would meet too (no space, a
// read-only file system, an I/O error at any step, no Trash that takes the
// old file; SafeReplace::FailsEveryLaterFile, SafeReplace::FileSystemGone):
// a folder job stops at once and says so; anywhere else it is the Exception
// it is.
class WriteStopsJob : public Exception {
public:
    using Exception::Exception;
};

class Command {
public:
    virtual ~Command() = default;
    // Does the command's work on the image. Errors that end the job are
    // thrown as Exception; texts that let the job go on (without success, or
    // as a notice) are shown through the job's `messages`. A command that
    // rewrites the image releases it: the caller's pointer is null afterwards.
    virtual void Execute(ZEVUza::CImiPtr<ZEVUza::CImiImage>& image, BatchMessageSink& messages) = 0;
    // Once per job, before its first image (and again on any thread, doing
    // nothing more): reads what the command needs besides the images. Throws
    // the job's Exception when that cannot be had, and the job ends with it
    // before any image is touched.
    virtual void Prepare() {}
    // The values the command did not write, over every image so far (an
    // import's entries it could not set).
    virtual std::size_t ValuesNotWritten() const { return 0; }

protected:
    Command() = default;
    Command(const Command&) = default;
    Command& operator=(const Command&) = default;
};

// "ClearExif": clears the EXIF, IPTC and XMP blocks and saves the image.
class CommandClearMetadata final : public Command {
public:
    void Execute(ZEVUza::CImiPtr<ZEVUza::CImiImage>& image, BatchMessageSink& messages) override;
};

// A tag list: sets each tag from its text and saves the image with the changes.
class CommandEditMetadata final : public Command {
public:
    // Both lists have the same length; tagPaths[i] ("/Exif/Image/Artist")
    // takes values[i].
    CommandEditMetadata(std::vector<std::string> tagPaths, std::vector<std::string> values);
    void Execute(ZEVUza::CImiPtr<ZEVUza::CImiImage>& image, BatchMessageSink& messages) override;

    const std::vector<std::string>& GetTagPaths() const { return tagPaths; }
    const std::vector<std::string>& GetValues() const { return values; }

private:
    std::vector<std::string> tagPaths;
    std::vector<std::string> values;
};

// An export beside the image. The values its file cannot carry are left
// out, named beside the image (with why) and counted: the job does not
// succeed, while the file it wrote counts as done.
class CommandExportFile : public Command {
public:
    std::size_t ValuesNotWritten() const override { return notWritten; }

protected:
    CommandExportFile() = default;
    // Shows and counts the values left out of `exportPath`, when there are.
    void ShowLeftOut(BatchMessageSink& messages, const std::string& image, const std::string& exportPath,
                     const std::vector<ZEVUza::ImportRefusal>& leftOut);

private:
    std::atomic<std::size_t> notWritten{0};
};

// "ExportXML": the image path with ".xml" appended.
class CommandExportXMLMetadata final : public CommandExportFile {
public:
    void Execute(ZEVUza::CImiPtr<ZEVUza::CImiImage>& image, BatchMessageSink& messages) override;
};

// "ExportCSV": the image path with ".txt" appended.
class CommandExportCSVMetadata final : public CommandExportFile {
public:
    void Execute(ZEVUza::CImiPtr<ZEVUza::CImiImage>& image, BatchMessageSink& messages) override;
};

// "ExportExcel": the image path with ".xls" appended.
class CommandExportExcelMetadata final : public CommandExportFile {
public:
    void Execute(ZEVUza::CImiPtr<ZEVUza::CImiImage>& image, BatchMessageSink& messages) override;
};

// An import file of a job: read and checked once, the first time it is
// asked for, and then shared by every image of the job and every thread.
class ImportFileOnce {
public:
    enum class Form { Xml, Text, Workbook };
    ImportFileOnce(std::string path, Form form) : m_path(std::move(path)), m_form(form) {}
    // The file's values and the entries it skips. Throws the Exception of a
    // file refused whole (not readable, not of its form, nothing to import),
    // the same one at every call; StopRequest::Stopped when a signal stops
    // the read (the file is then read again at the next call).
    const ZEVUza::ParsedImport& Get();
    // The file's values grouped by tag (PlanImport), made with the read and
    // shared read-only by every image; call after Get.
    const ZEVUza::ImportPlan& Plan() const { return *m_plan; }
    const std::string& Path() const { return m_path; }
    Form GetForm() const { return m_form; }

private:
    std::string m_path;
    Form m_form;
    std::mutex m_mutex;
    bool m_read = false;
    std::unique_ptr<Exception> m_error;
    std::shared_ptr<const ZEVUza::ParsedImport> m_parsed;
    std::shared_ptr<const ZEVUza::ImportPlan> m_plan;
};

// An import of a file read once per job (XML, text or workbook): every image
// takes the file's values and is saved with the changes. A signal while the
// file is read or its values applied throws StopRequest::Stopped, the image
// left as it was.
class CommandImportFile : public Command {
public:
    void Execute(ZEVUza::CImiPtr<ZEVUza::CImiImage>& image, BatchMessageSink& messages) override;
    void Prepare() override { source.Get(); }
    std::size_t ValuesNotWritten() const override { return notWritten; }
    const std::string& GetImportPath() const { return source.Path(); }

protected:
    CommandImportFile(std::string importPath, ImportFileOnce::Form form) : source(std::move(importPath), form) {}

private:
    ImportFileOnce source;
    std::atomic<std::size_t> notWritten{0};
};

// "ImportXML": imports the given XML file and saves the image with the changes.
class CommandImportXMLMetadata final : public CommandImportFile {
public:
    explicit CommandImportXMLMetadata(std::string importPath);
};

// "ImportCSV": imports the given text file and saves the image with the changes.
class CommandImportCSVMetadata final : public CommandImportFile {
public:
    explicit CommandImportCSVMetadata(std::string importPath);
};

// "ImportExcel": imports the given workbook and saves the image with the
// changes.
class CommandImportExcelMetadata final : public CommandImportFile {
public:
    explicit CommandImportExcelMetadata(std::string importPath);
};

// "StartUpFolder": does nothing on an image; SaveToRegistry stores the folder
// as the settings value "cwd", which the main window selects at start.
class CommandStartUpFolder final : public Command {
public:
    explicit CommandStartUpFolder(std::string folder);
    void Execute(ZEVUza::CImiPtr<ZEVUza::CImiImage>& image, BatchMessageSink& messages) override;
    // The result of storing the folder; Run does not look at it.
    HRESULT SaveToRegistry();
    const std::string& GetFolder() const { return folder; }

private:
    std::string folder;
};

// The command a job's line chose, in the order the parser seeks the verbs.
enum class CommandVerb {
    ClearExif,
    ExportXML,
    ExportExcel,
    ImportExcel,
    ImportXML,
    ExportCSV,
    ImportCSV,
    Edit, // no verb: the line's rest is a tag list
};

// What the job parser found on a line.
struct ParsedCommand {
    CommandVerb verb = CommandVerb::Edit;
    std::string importPath;            // ImportExcel, ImportXML, ImportCSV
    std::vector<std::string> tagPaths; // Edit
    std::vector<std::string> values;   // Edit, parallel to tagPaths
};

// The one form of a tag path: a single leading slash and no empty part
// ("Exif/Photo/Aperture", "/Exif/Photo/Aperture" and "//Exif//Photo/Aperture"
// all give "/Exif/Photo/Aperture"). Every comparison of tag paths uses it.
std::string NormalTagPath(std::string_view path);

// The command class for a parsed line.
std::unique_ptr<Command> CreateCommand(ParsedCommand parsed);
