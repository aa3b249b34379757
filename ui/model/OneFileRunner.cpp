#include "ui/model/OneFileRunner.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <sys/stat.h>
#include <unistd.h>

#include "metadata/exchange/ImiExchange.h"
#include "metadata/ImiResults.h"
#include "metadata/XmlFile.h"
#include "platform/AtomicFile.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/model/FileWork.h"

using namespace ZEVUza;
using OneFileExchange::ImportSection;

namespace OneFileRunner {

namespace {

const std::string kLineEnd = "\r\n";

// A failure of an export as the run's end reports it: the codes whose
// failure text speaks of the import file become a write failure (the
// message then says what happened).
HRESULT ExportFailure(HRESULT hr)
{
    switch (static_cast<std::uint32_t>(hr)) {
    case static_cast<std::uint32_t>(E_IMI_BAD_FORMAT):
    case static_cast<std::uint32_t>(E_IMI_FILE_OPEN_FAILED):
    case static_cast<std::uint32_t>(E_IMI_FILE_LOCKED):
        return E_IMI_WRITE_FAILED;
    default:
        return FAILED(hr) ? hr : E_FAIL;
    }
}

// A target that cannot be a file: a folder, FIFO or device at its path.
bool TargetIsNoFile(const std::string& path, std::string& message)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        message =
            FormatResString(S_ISDIR(st.st_mode) ? ResId::IDS_TARGET_IS_FOLDER : ResId::IDS_TARGET_NOT_REGULAR, {path});
        return true;
    }
    return false;
}

// A workbook's target that cannot be replaced: something else than a
// regular file at its path, or a folder this process cannot write in.
bool WorkbookTargetLocked(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    return (exists && !S_ISREG(st.st_mode)) || ::access(folder.c_str(), W_OK | X_OK) != 0;
}

} // namespace

// One export's target: made ready after the run's start, given each image's
// metadata, and put in place at the end. A failure fills `message`.
struct CRunner::Target {
    virtual ~Target() = default;
    virtual HRESULT Begin(std::string& message) = 0;
    // Adds an image's part; the values the target cannot carry go into
    // `leftOut`, with why.
    virtual HRESULT Add(CImiMetadata& set, std::string& message) = 0;
    virtual HRESULT Finish(std::string& message) = 0;
    std::vector<ImportRefusal> leftOut;
};

CRunner::CRunner(const CTagsRegistryServer& registry, Inputs inputs, ISink& sink)
    : m_registry(registry), m_inputs(std::move(inputs)), m_sink(sink),
      m_keys(OneFileExchange::ExportKeys(registry, m_inputs.templateKeys))
{
}

void CRunner::Start(int count, int code)
{
    m_firstFailure = S_OK;
    m_sink.Start(count, code);
}

void CRunner::NoteFailure(HRESULT hr, const std::string& message)
{
    if (SUCCEEDED(m_firstFailure)) {
        m_firstFailure = hr;
    }
    m_sink.NoteFailure(hr, message);
}

void CRunner::End(HRESULT result, const std::string& message, int code)
{
    // The failure that ended the run, else the first one met on the way.
    if (FAILED(result)) {
        NoteFailure(result, message);
    }
    m_sink.End(FAILED(result) ? result : S_OK, message, code);
}

// ------------------------------------------------------------ exports

HRESULT CRunner::RunExport(int code, Target& target)
{
    const std::string& exportPath = m_inputs.exportPath;
    // 1. The run starts over the files taken when it was asked for.
    const std::vector<std::string>& paths = m_inputs.paths;
    Start(static_cast<int>(paths.size()), code);
    m_sink.SetProgressText(LoadResString(ResId::IDS_EXPORT_ONE_FILE));
    m_valuesNotSet = 0;

    // 2. The target made ready.
    std::string message;
    HRESULT result = S_OK;
    try {
        result = target.Begin(message);
    } catch (const std::exception& e) {
        result = E_FAIL;
        message = exportPath + ": " + e.what();
    }

    // 3. Each image: its part of the target, a line in the log.
    for (std::size_t i = 0; i < paths.size() && SUCCEEDED(result); ++i) {
        const std::string& path = paths[i];
        m_sink.SetProgressText(LoadResString(ResId::IDS_EXPORT_ONE_FILE));
        HRESULT hr = S_OK;
        std::string reason;
        bool opened = false;
        try {
            CImiPtr<CImiImage> image = m_registry.OpenImage(path, &hr);
            if (image) {
                hr = image->ReadMetadata();
            } else if (SUCCEEDED(hr)) {
                hr = E_IMI_IMAGE_NOT_OPEN;
            }
            const CImiPtr<CImiMetadata> set = image ? image->GetMetadata() : nullptr;
            if (SUCCEEDED(hr) && !set) {
                hr = E_IMI_NO_METADATA;
            }
            if (FAILED(hr)) {
                reason = ResultText(hr);
            } else {
                opened = true;
                hr = target.Add(*set, reason);
            }
            if (image) {
                image->Close();
            }
        } catch (const std::exception& e) {
            hr = E_FAIL;
            reason = e.what();
        }
        m_sink.StepProgress();
        m_sink.AppendLog(path);
        if (SUCCEEDED(hr) && !target.leftOut.empty()) {
            // The values the target cannot carry: the image's line names
            // them as a failure, and the run counts them.
            m_valuesNotSet += target.leftOut.size();
            m_sink.ValuesNotSet(target.leftOut.size());
            m_sink.AppendLog(LoadResString(ResId::IDS_LOG_FAILURE) + FileWork::RefusalsText(target.leftOut) + kLineEnd);
        } else {
            m_sink.AppendLog(SUCCEEDED(hr) ? LoadResString(ResId::IDS_LOG_SUCCESS) + kLineEnd
                                           : LoadResString(ResId::IDS_LOG_FAILURE) + reason + kLineEnd);
        }
        target.leftOut.clear();
        if (FAILED(hr)) {
            if (opened) {
                // The target cannot take this image: the export ends, the
                // old target stays.
                result = ExportFailure(hr);
                message = path + ": " + reason;
                break;
            }
            // A file that cannot be read is passed over; the run fails.
            NoteFailure(hr, path + ": " + reason);
        } else {
            m_sink.ImageExported();
        }
        m_sink.BetweenImages();
    }

    // 4. The complete target in place.
    if (SUCCEEDED(result)) {
        try {
            result = target.Finish(message);
        } catch (const std::exception& e) {
            result = E_FAIL;
            message = exportPath + ": " + e.what();
        }
        if (FAILED(result)) {
            result = ExportFailure(result);
        }
    }
    End(result, message, code);
    // A run that left values out did not do all that was asked.
    return FAILED(result)                                  ? result
           : FAILED(m_firstFailure) || m_valuesNotSet == 0 ? m_firstFailure
                                                           : E_IMI_WRITE_NOT_SUPPORTED;
}

HRESULT CRunner::ExportXml()
{
    struct Xml final : Target {
        const CRunner& run;
        TiXmlDocument document;
        TiXmlElement* root = nullptr;

        explicit Xml(const CRunner& r) : run(r) {}
        HRESULT Begin(std::string& message) override
        {
            if (TargetIsNoFile(run.m_inputs.exportPath, message)) {
                return E_NOT_REGULAR_FILE;
            }
            InitXmlDocument(document);
            root = new TiXmlElement("Export");
            document.LinkEndChild(root);
            return S_OK;
        }
        HRESULT Add(CImiMetadata& set, std::string&) override
        {
            AppendXmlExportGroups(*root, &set, run.m_inputs.useTemplate ? &run.m_keys : nullptr, &leftOut);
            return S_OK;
        }
        HRESULT Finish(std::string& message) override
        {
            HRESULT written = S_OK;
            if (!SaveXmlFile(document, run.m_inputs.exportPath, &written)) {
                message =
                    FormatResString(ResId::IDS_CANNOT_WRITE_FILE, {run.m_inputs.exportPath, HResultText(written)});
                return FAILED(written) ? written : E_IMI_WRITE_FAILED;
            }
            return S_OK;
        }
    } target(*this);
    return RunExport(FileWork::kExportXml, target);
}

HRESULT CRunner::ExportCsv()
{
    struct Csv final : Target {
        const CRunner& run;
        std::string text;

        explicit Csv(const CRunner& r) : run(r) {}
        HRESULT Begin(std::string& message) override
        {
            return TargetIsNoFile(run.m_inputs.exportPath, message) ? E_NOT_REGULAR_FILE : S_OK;
        }
        HRESULT Add(CImiMetadata& set, std::string&) override
        {
            for (TagGroupSelector family = kFamilyFile; family <= kFamilyXmp; ++family) {
                if (run.m_inputs.useTemplate) {
                    set.ExportTextTemplate(text, run.m_keys, family, &leftOut);
                } else {
                    set.ExportText(text, family, &leftOut);
                }
            }
            text += "\r\n";
            return S_OK;
        }
        HRESULT Finish(std::string& message) override
        {
            const HRESULT written = WriteFileAtomically(run.m_inputs.exportPath, text);
            if (FAILED(written)) {
                message =
                    FormatResString(ResId::IDS_CANNOT_WRITE_FILE, {run.m_inputs.exportPath, HResultText(written)});
            }
            return written;
        }
    } target(*this);
    return RunExport(FileWork::kExportCsv, target);
}

HRESULT CRunner::ExportExcel()
{
    // A target that cannot be replaced: one line, no run.
    if (WorkbookTargetLocked(m_inputs.exportPath)) {
        m_sink.ShowProgress();
        m_sink.SetProgressText(LoadResString(ResId::IDS_EXPORT_ONE_FILE));
        const std::string head = LoadResString(ResId::IDS_ERROR_CODE);
        char code[64] = {};
        std::snprintf(code, sizeof code, head.c_str(), static_cast<unsigned>(E_IMI_FILE_LOCKED));
        m_sink.AppendLog(code + LoadResString(ResId::IDS_FILE_LOCKED) + m_inputs.exportPath
                         + LoadResString(ResId::IDS_FILE_LOCKED_END) + kLineEnd);
        return E_IMI_FILE_LOCKED;
    }

    struct Excel final : Target {
        const CRunner& run;
        // One row per image, a column per template tag.
        bool wide = false;
        CExcelWorkbookWriter workbook;

        explicit Excel(const CRunner& r) : run(r), wide(r.m_inputs.useTemplate && r.m_inputs.excelWide) {}
        HRESULT Begin(std::string& message) override
        {
            HRESULT hr = workbook.Open(run.m_inputs.exportPath, &message);
            if (FAILED(hr)) {
                return hr;
            }
            const char* create = wide ? "CREATE TABLE Zandrel (_File_Main_FilePath TEXT)"
                                      : "CREATE TABLE Zandrel (Tag TEXT, ValueOfTag TEXT)";
            if (!workbook.Execute(create, &message)) {
                message = std::string(create) + ": " + message;
                return E_IMI_WRITE_FAILED;
            }
            if (!wide) {
                return S_OK;
            }
            // The wide workbook's columns after the file path's.
            for (const std::string& column : OneFileExchange::TemplateColumns(run.m_registry, run.m_keys)) {
                if (!workbook.Execute("ALTER TABLE Zandrel ADD " + column + " TEXT", &message)) {
                    message = "ALTER TABLE Zandrel ADD " + column + ": " + message;
                    return E_IMI_WRITE_FAILED;
                }
            }
            return S_OK;
        }
        HRESULT Add(CImiMetadata& set, std::string& message) override
        {
            if (wide) {
                const std::string sql = "INSERT INTO Zandrel VALUES ("
                                        + OneFileExchange::TemplateRowValues(run.m_registry, set, run.m_keys, &leftOut)
                                        + ")";
                return workbook.Execute(sql, &message) ? S_OK : E_IMI_WRITE_FAILED;
            }
            std::string row;
            for (TagGroupSelector family = kFamilyFile; family <= kFamilyXmp; ++family) {
                const HRESULT hr =
                    run.m_inputs.useTemplate
                        ? set.ExportExcelTemplate(workbook.Database(), false, run.m_keys, row, family, &leftOut)
                        : set.ExportExcel(workbook.Database(), false, row, family, &leftOut);
                if (FAILED(hr)) {
                    message = workbook.LastError();
                    return E_IMI_WRITE_FAILED;
                }
            }
            // An empty row after each image.
            return workbook.Execute("INSERT INTO Zandrel (Tag, ValueOfTag) VALUES ('', '')", &message)
                       ? S_OK
                       : E_IMI_WRITE_FAILED;
        }
        HRESULT Finish(std::string& message) override { return workbook.Commit(&message); }
    } target(*this);
    return RunExport(FileWork::kExportExcel, target);
}

// ------------------------------------------------------------ imports

HRESULT CRunner::FailImport(HRESULT hr, const std::string& message)
{
    // The run of an import file that gives no image: its line and the end.
    Start(0, FileWork::kImportCsv);
    m_sink.SetProgressText(LoadResString(ResId::IDS_IMPORT_ONE_FILE));
    m_sink.AppendLog(m_inputs.importPath + LoadResString(ResId::IDS_LOG_FAILURE) + message + kLineEnd);
    const HRESULT result = hr == E_IMI_BAD_FORMAT ? E_IMI_BAD_FORMAT : E_IMI_FILE_OPEN_FAILED;
    End(result, message, FileWork::kImportCsv);
    return result;
}

HRESULT CRunner::ImportXml()
{
    ParsedImport parsed;
    std::string message;
    const HRESULT hr = ReadXmlImport(m_inputs.importPath, parsed, message, ImportFor::ManyImages);
    return FAILED(hr) ? FailImport(hr, message) : ApplySections(parsed);
}

HRESULT CRunner::ImportCsv()
{
    ParsedImport parsed;
    std::string message;
    const HRESULT hr = ReadTextImport(m_inputs.importPath, parsed, message, ImportFor::ManyImages);
    return FAILED(hr) ? FailImport(hr, message) : ApplySections(parsed);
}

HRESULT CRunner::ImportExcel()
{
    // Read as every import reads a workbook, each record of the wide
    // layout one image. A workbook that cannot be read is told in a message
    // box and starts no run.
    ParsedImport parsed;
    std::string message;
    const HRESULT hr = ReadExcelImport(m_inputs.importPath, parsed, message, true, ImportFor::ManyImages);
    if (hr == E_IMI_FILE_LOCKED) {
        m_sink.ShowMessage(LoadResString(ResId::IDS_CLOSE_FILE));
        return E_IMI_FILE_OPEN_FAILED;
    }
    if (hr == E_IMI_BAD_FORMAT || hr == E_OUTOFMEMORY) {
        m_sink.ShowMessage(LoadResString(ResId::IDS_BAD_FILE_FORMAT) + message);
        return E_IMI_BAD_FORMAT;
    }
    if (FAILED(hr)) {
        m_sink.ShowMessage(m_inputs.importPath + LoadResString(ResId::IDS_CANNOT_BE_OPENED) + message);
        return E_IMI_FILE_OPEN_FAILED;
    }
    return ApplySections(parsed);
}

HRESULT CRunner::ApplySections(const ParsedImport& parsed)
{
    ParsedImport before;
    std::vector<ImportSection> sections = OneFileExchange::SplitSections(parsed, &before);
    if (sections.empty()) {
        return FailImport(E_IMI_BAD_FORMAT, FormatResString(ResId::IDS_IMPORT_NAMES_NO_IMAGE, {m_inputs.importPath}));
    }
    Start(static_cast<int>(sections.size()), FileWork::kImportCsv);
    m_valuesNotSet = 0;
    // What stands before the first image's path belongs to no image: named
    // under the import file, with its lines.
    std::vector<ImportRefusal> noImage = before.skipped;
    for (const ImportedValue& value : before.values) {
        noImage.push_back({value.path, value.line, LoadResString(ResId::IDS_IMPORT_SKIP_NO_IMAGE)});
    }
    if (!noImage.empty()) {
        std::stable_sort(noImage.begin(), noImage.end(),
                         [](const ImportRefusal& x, const ImportRefusal& y) { return x.line < y.line; });
        m_valuesNotSet += noImage.size();
        m_sink.ValuesNotSet(noImage.size());
        m_sink.AppendLog(m_inputs.importPath + LoadResString(ResId::IDS_LOG_FAILURE) + FileWork::RefusalsText(noImage)
                         + kLineEnd);
    }
    for (ImportSection& section : sections) {
        try {
            ApplyToFile(section);
        } catch (const std::exception& e) {
            NoteFailure(E_FAIL, section.imagePath + ": " + e.what());
            m_sink.FileNotWritten();
        }
        m_sink.StepProgress();
        m_sink.BetweenImages();
    }
    End(S_OK, {}, FileWork::kImportCsv);
    // A run that left values behind did not do all that was asked.
    return FAILED(m_firstFailure) || m_valuesNotSet == 0 ? m_firstFailure : E_IMI_WRITE_NOT_SUPPORTED;
}

HRESULT CRunner::ApplyToFile(ImportSection& section)
{
    const std::string& path = section.imagePath;
    m_sink.SetProgressText(LoadResString(ResId::IDS_IMPORT_ONE_FILE));
    // 1. Only a file the list shows is opened.
    const int row = m_sink.ListRowOf(path);
    if (row < 0) {
        m_sink.AppendLog(LoadResString(ResId::IDS_FILE_NOT_FOUND) + kLineEnd);
        m_sink.AppendLog(path + LoadResString(ResId::IDS_FILE_NOT_FOUND_END) + kLineEnd);
        NoteFailure(E_IMI_FILE_OPEN_FAILED, path + LoadResString(ResId::IDS_FILE_NOT_FOUND_END));
        m_sink.FileNotWritten();
        return E_IMI_FILE_OPEN_FAILED;
    }
    m_sink.AppendLog(path);
    // `also`: what the log line tells after the reason.
    auto fail = [&](HRESULT hr, const std::string& reason, const std::string& also = {}) {
        m_sink.AppendLog(LoadResString(ResId::IDS_LOG_FAILURE) + reason + also + kLineEnd);
        NoteFailure(hr, path + ": " + reason);
        m_sink.FileNotWritten();
        return hr;
    };

    // 2. The image and its metadata, read once another writer of the file
    // is done.
    CImiPtr<CImiImage> image;
    HRESULT hr = FileWork::OpenImageForWork(path, true, image);
    const CImiPtr<CImiMetadata> set = image ? image->GetMetadata() : nullptr;
    if (SUCCEEDED(hr) && !set) {
        hr = E_IMI_NO_METADATA;
    }
    if (FAILED(hr)) {
        if (image) {
            image->Close();
        }
        return fail(hr, ResultText(hr));
    }

    // 3. The image's values by the rule of every import, after the
    // template's own: a tag the image lacks, written empty or
    // "<undefined>", is no value.
    OneFileExchange::DropTemplateBlanks(m_registry, *set, section.parsed);
    std::vector<ImportRefusal> notSet;
    const int changed = ApplyParsedImport(*set, section.parsed, notSet);
    for (const ImportRefusal& refusal : notSet) {
        m_sink.NoteUneditable(refusal.path);
    }

    // 4. The rewrite, only when something changed; the row shows the file.
    // A write that would change no value writes nothing (metadata/ImageSave.h).
    std::string leftovers;
    bool unchanged = changed == 0;
    if (!unchanged) {
        const SafeReplace::Result written = m_sink.Rewrite(*image);
        image->Close();
        leftovers = FileWork::LeftoversText(written.leftovers);
        if (!written.Succeeded()) {
            return fail(written.hr, written.message, leftovers);
        }
        unchanged = written.unchanged;
        // In place, but a power cut may still take it back: not written as asked.
        if (FAILED(written.folderFlush)) {
            m_sink.FileRewritten(row, path);
            return fail(written.folderFlush, written.warning, leftovers);
        }
    } else {
        image->Close();
    }
    if (unchanged) {
        m_sink.FileUnchanged();
    } else {
        m_sink.FileRewritten(row, path);
    }
    // 5. The file's line: the values not set, each with its line and
    // reason, make it a failure, counted beside the file as written.
    if (!notSet.empty()) {
        m_valuesNotSet += notSet.size();
        m_sink.ValuesNotSet(notSet.size());
        m_sink.AppendLog(LoadResString(ResId::IDS_LOG_FAILURE) + FileWork::RefusalsText(notSet) + leftovers + kLineEnd);
        return S_OK;
    }
    m_sink.AppendLog(LoadResString(unchanged ? ResId::IDS_LOG_UNCHANGED : ResId::IDS_LOG_SUCCESS) + leftovers
                     + kLineEnd);
    return S_OK;
}

} // namespace OneFileRunner
