// The main frame's export and import commands, and the exchange of one file
// for many images that they run with option [5].
//
// Without option [5] a command starts the command worker's run of its work
// code (after the open dialog, for an import). With it, everything runs here
// on the UI thread: the selected files are taken at the start, and after
// each image the progress dialog may repaint (no user input is handled, so
// a run cannot be stopped halfway). What needs no window (the rows of an
// import file, the sections per image, the template's columns) is
// OneFileExchange's.
#include "ui/frame/MainFrame.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include "metadata/odbc/DbInterfaces.h"
#include "metadata/exchange/ImiExchange.h"
#include "metadata/ImiResults.h"
#include "metadata/XmlFile.h"
#include "platform/AtomicFile.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/folders/FileListView.h"
#include "ui/model/FileWork.h"
#include "ui/seams/FrameDialogs.h"
#include "ui/seams/FramePrompts.h"
#include "ui/model/ResText.h"

using namespace ZEVUza;
using OneFileExchange::ImportSection;
using OneFileExchange::RowForm;

namespace {

using ResText::Text;
QString FromStd(const std::string& text)
{
    return QString::fromStdString(text);
}
const QString kLineEnd = QStringLiteral("\r\n");

// The widest workbook the format allows.
constexpr std::size_t kMaxExcelColumns = 256;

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

// Lets the progress dialog repaint between two images.
void LetDialogRepaint()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

// One export's target: made ready after the run's start, given each image's
// metadata, and put in place at the end. A failure fills `message`.
struct CMainFrame::OneFileExport {
    virtual ~OneFileExport() = default;
    virtual HRESULT Begin(std::string& message) = 0;
    virtual HRESULT Add(CImiMetadata& set, std::string& message) = 0;
    virtual HRESULT Finish(std::string& message) = 0;
};

// ------------------------------------------------------------ commands

bool CMainFrame::ChooseExchangeFile(bool save, const char* suffix, const char* defaultName, const char* filterText,
                                    const char* filterPattern, bool askBeforeOverwrite)
{
    FileDialogRequest request;
    request.defaultSuffix = QString::fromLatin1(suffix);
    request.defaultName = defaultName != nullptr ? QString::fromLatin1(defaultName) : QString();
    request.filters = {{QString::fromLatin1(filterText), QString::fromLatin1(filterPattern)},
                       {QStringLiteral("All Files (*.*)"), QStringLiteral("*.*")}};
    request.askBeforeOverwrite = askBeforeOverwrite;
    request.startFolder = QFile::decodeName(QByteArray::fromStdString(m_settings.startFolder));
    QString path;
    const bool chosen =
        save ? Dialogs().ChooseSaveFile(this, request, path) : Dialogs().ChooseOpenFile(this, request, path);
    if (!chosen || path.isEmpty()) {
        return false;
    }
    (save ? m_exportPath : m_importPath) = QFile::encodeName(path).toStdString();
    return true;
}

void CMainFrame::OnExportXml()
{
    if (m_settings.options.bOneFileExchange == 0) {
        StartWork(FileWork::kExportXml);
        return;
    }
    if (IsRunGoing()) {
        return;
    }
    if (ChooseExchangeFile(true, "xml", "Export_XML", "XML Files (*.xml)", "*.xml", true)) {
        RunOneFileExchange([this] { return ExportXmlToOneFile(); });
    }
}

void CMainFrame::OnExportExcel()
{
    if (m_settings.options.bOneFileExchange == 0) {
        StartWork(FileWork::kExportExcel);
        return;
    }
    if (IsRunGoing()) {
        return;
    }
    // The wide workbook has a column per template tag after the file path's.
    const CExportTemplate& exportTemplate = m_settings.exportTemplate;
    if (m_settings.options.bExcelTagNamesInFirstRow != 0 && exportTemplate.useTemplate != 0) {
        const std::vector<TagKey> keys = OneFileExchange::ExportKeys(*m_registry, exportTemplate.keys);
        if (1 + OneFileExchange::TemplateColumns(*m_registry, keys).size() > kMaxExcelColumns) {
            Prompts().ShowMessage(this, Text(ResId::IDS_TOO_MANY_TAGS), IFramePrompts::Icon::Question, true);
            return;
        }
    }
    if (ChooseExchangeFile(true, "xls", "Export_Excel", "Microsoft Office Excel (*.xls)", "*.xls", false)) {
        RunOneFileExchange([this] { return ExportExcelToOneFile(); });
    }
}

void CMainFrame::OnExportCsv()
{
    if (m_settings.options.bOneFileExchange == 0) {
        StartWork(FileWork::kExportCsv);
        return;
    }
    if (IsRunGoing()) {
        return;
    }
    if (ChooseExchangeFile(true, "txt", "Export_CSV", "Text Files (*.txt)", "*.txt", true)) {
        RunOneFileExchange([this] { return ExportCsvToOneFile(); });
    }
}

void CMainFrame::OnImportXml()
{
    if (m_settings.options.bOneFileExchange != 0 && IsRunGoing()) {
        return;
    }
    if (!ChooseExchangeFile(false, "xml", nullptr, "XML Files (*.xml)", "*.xml", false)) {
        return;
    }
    if (m_settings.options.bOneFileExchange == 0) {
        StartWork(FileWork::kImportXml);
    } else {
        RunOneFileExchange([this] { return ImportXmlFromOneFile(); });
    }
}

void CMainFrame::OnImportExcel()
{
    if (m_settings.options.bOneFileExchange != 0 && IsRunGoing()) {
        return;
    }
    if (!ChooseExchangeFile(false, "xls", nullptr, "Microsoft Office Excel (*.xls)", "*.xls", false)) {
        return;
    }
    if (m_settings.options.bOneFileExchange == 0) {
        StartWork(FileWork::kImportExcel);
    } else {
        RunOneFileExchange([this] { return ImportExcelFromOneFile(); });
    }
}

void CMainFrame::OnImportCsv()
{
    if (m_settings.options.bOneFileExchange != 0 && IsRunGoing()) {
        return;
    }
    if (!ChooseExchangeFile(false, "txt", nullptr, "Text Files (*.txt)", "*.txt", false)) {
        return;
    }
    if (m_settings.options.bOneFileExchange == 0) {
        StartWork(FileWork::kImportCsv);
    } else {
        RunOneFileExchange([this] { return ImportCsvFromOneFile(); });
    }
}

void CMainFrame::RunOneFileExchange(const std::function<HRESULT()>& exchange)
{
    m_oneFileRunGoing = true;
    exchange();
    m_oneFileRunGoing = false;
    EnableRunCommands(!IsRunGoing());
    if (!m_queuedRuns.empty()) {
        QTimer::singleShot(0, this, [this] { StartQueuedRun(); });
    }
}

// ------------------------------------------------------------ the run

std::vector<std::string> CMainFrame::SelectedPaths() const
{
    std::vector<std::string> paths;
    if (const CFileListView* list = FileList()) {
        for (const int row : list->SelectedRows()) {
            if (const CFileListRow* record = list->Model()->GetRow(row)) {
                paths.push_back(record->path);
            }
        }
    }
    return paths;
}

void CMainFrame::NoteRunFailure(HRESULT hr, const std::string& message)
{
    if (SUCCEEDED(m_firstFailure.hr)) {
        m_firstFailure = {hr, message};
    }
}

void CMainFrame::EndOneFileRun(HRESULT result, const std::string& message, int code)
{
    // The failure that ended the run, else the first one met on the way.
    if (FAILED(result)) {
        NoteRunFailure(result, message);
        m_lastFailure = {result, message};
    }
    OnWorkDone(FAILED(result) ? result : S_OK, code);
}

HRESULT CMainFrame::RunOneFileExport(int code, OneFileExport& target)
{
    // 1. The files, taken now; the run starts.
    const std::vector<std::string> paths = SelectedPaths();
    OnWorkStart(static_cast<int>(paths.size()), code);
    auto progress = [this] { return GetProgressDialog(false); };
    if (CProgressDialog* dialog = progress()) {
        dialog->SetText(Text(ResId::IDS_EXPORT_ONE_FILE));
    }

    // 2. The target made ready.
    std::string message;
    HRESULT result = S_OK;
    try {
        result = target.Begin(message);
    } catch (const std::exception& e) {
        result = E_FAIL;
        message = m_exportPath + ": " + e.what();
    }

    // 3. Each image: its part of the target, a line in the log.
    for (std::size_t i = 0; i < paths.size() && SUCCEEDED(result); ++i) {
        const std::string& path = paths[i];
        if (CProgressDialog* dialog = progress()) {
            dialog->SetText(Text(ResId::IDS_EXPORT_ONE_FILE));
        }
        HRESULT hr = S_OK;
        std::string reason;
        bool opened = false;
        try {
            CImiPtr<CImiImage> image = m_registry->OpenImage(path, &hr);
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
        if (CProgressDialog* dialog = progress()) {
            dialog->StepIt();
            dialog->AppendLog(FromStd(path));
            dialog->AppendLog(SUCCEEDED(hr) ? Text(ResId::IDS_LOG_SUCCESS) + kLineEnd
                                            : Text(ResId::IDS_LOG_FAILURE) + FromStd(reason) + kLineEnd);
        }
        if (FAILED(hr)) {
            if (opened) {
                // The target cannot take this image: the export ends, the
                // old target stays.
                result = ExportFailure(hr);
                message = path + ": " + reason;
                break;
            }
            // A file that cannot be read is passed over; the run fails.
            NoteRunFailure(hr, path + ": " + reason);
        } else {
            ++m_runCounter;
        }
        LetDialogRepaint();
    }

    // 4. The complete target in place.
    if (SUCCEEDED(result)) {
        try {
            result = target.Finish(message);
        } catch (const std::exception& e) {
            result = E_FAIL;
            message = m_exportPath + ": " + e.what();
        }
        if (FAILED(result)) {
            result = ExportFailure(result);
        }
    }
    EndOneFileRun(result, message, code);
    return FAILED(result) ? result : m_firstFailure.hr;
}

// ------------------------------------------------------------ exports

namespace {

// A target that cannot be a file: a folder, FIFO or device at its path.
bool TargetIsNoFile(const std::string& path, std::string& message)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        message = "Cannot write " + path + ": " + (S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file");
        return true;
    }
    return false;
}

} // namespace

HRESULT CMainFrame::ExportXmlToOneFile()
{
    struct Xml final : OneFileExport {
        CMainFrame& frame;
        std::vector<TagKey> keys;
        bool useTemplate = false;
        TiXmlDocument document;
        TiXmlElement* root = nullptr;

        explicit Xml(CMainFrame& f) : frame(f) {}
        HRESULT Begin(std::string& message) override
        {
            if (TargetIsNoFile(frame.m_exportPath, message)) {
                return E_NOT_REGULAR_FILE;
            }
            InitXmlDocument(document);
            root = new TiXmlElement("Export");
            document.LinkEndChild(root);
            return S_OK;
        }
        HRESULT Add(CImiMetadata& set, std::string&) override
        {
            static const struct {
                TagGroupSelector family;
                const char* element;
            } groups[] = {{kFamilyFile, "FileInfo"}, {kFamilyExif, "ExifInfo"}, {kFamilyIptc, "IptcInfo"}};
            for (const auto& [family, name] : groups) {
                auto* group = new TiXmlElement(name);
                root->LinkEndChild(group);
                if (useTemplate) {
                    set.ExportXmlTemplate(*group, keys, family);
                } else {
                    set.ExportXml(*group, family);
                }
            }
            return S_OK;
        }
        HRESULT Finish(std::string& message) override
        {
            HRESULT written = S_OK;
            if (!SaveXmlFile(document, frame.m_exportPath, &written)) {
                message = "Cannot write " + frame.m_exportPath + ": " + HResultText(written);
                return FAILED(written) ? written : E_IMI_WRITE_FAILED;
            }
            return S_OK;
        }
    } target(*this);
    target.useTemplate = m_settings.exportTemplate.useTemplate != 0;
    target.keys = OneFileExchange::ExportKeys(*m_registry, m_settings.exportTemplate.keys);
    return RunOneFileExport(FileWork::kExportXml, target);
}

HRESULT CMainFrame::ExportCsvToOneFile()
{
    struct Csv final : OneFileExport {
        CMainFrame& frame;
        std::vector<TagKey> keys;
        bool useTemplate = false;
        std::string text;

        explicit Csv(CMainFrame& f) : frame(f) {}
        HRESULT Begin(std::string& message) override
        {
            return TargetIsNoFile(frame.m_exportPath, message) ? E_NOT_REGULAR_FILE : S_OK;
        }
        HRESULT Add(CImiMetadata& set, std::string&) override
        {
            for (TagGroupSelector family = kFamilyFile; family <= kFamilyXmp; ++family) {
                if (useTemplate) {
                    set.ExportTextTemplate(text, keys, family);
                } else {
                    set.ExportText(text, family);
                }
            }
            text += "\r\n";
            return S_OK;
        }
        HRESULT Finish(std::string& message) override
        {
            const HRESULT written = WriteFileAtomically(frame.m_exportPath, text);
            if (FAILED(written)) {
                message = "Cannot write " + frame.m_exportPath + ": " + HResultText(written);
            }
            return written;
        }
    } target(*this);
    target.useTemplate = m_settings.exportTemplate.useTemplate != 0;
    target.keys = OneFileExchange::ExportKeys(*m_registry, m_settings.exportTemplate.keys);
    return RunOneFileExport(FileWork::kExportCsv, target);
}

HRESULT CMainFrame::AddTemplateColumns(CExcelWorkbookWriter& workbook, std::string& message)
{
    const std::vector<TagKey> keys = OneFileExchange::ExportKeys(*m_registry, m_settings.exportTemplate.keys);
    for (const std::string& column : OneFileExchange::TemplateColumns(*m_registry, keys)) {
        if (!workbook.Execute("ALTER TABLE Zandrel ADD " + column + " TEXT", &message)) {
            message = "ALTER TABLE Zandrel ADD " + column + ": " + message;
            return E_IMI_WRITE_FAILED;
        }
    }
    return S_OK;
}

std::string CMainFrame::CollectTemplateRowValues(const CImiMetadata& set)
{
    const std::vector<TagKey> keys = OneFileExchange::ExportKeys(*m_registry, m_settings.exportTemplate.keys);
    return OneFileExchange::TemplateRowValues(*m_registry, set, keys);
}

HRESULT CMainFrame::ExportExcelToOneFile()
{
    m_runCounter = 0;
    // A target that cannot be replaced: one line, no run.
    struct stat st {};
    const std::string folder = [this] {
        const std::size_t slash = m_exportPath.rfind('/');
        return slash == std::string::npos ? std::string(".") : m_exportPath.substr(0, slash == 0 ? 1 : slash);
    }();
    const bool exists = ::stat(m_exportPath.c_str(), &st) == 0;
    if ((exists && !S_ISREG(st.st_mode)) || ::access(folder.c_str(), W_OK | X_OK) != 0) {
        if (CProgressDialog* dialog = GetProgressDialog(true)) {
            dialog->SetText(Text(ResId::IDS_EXPORT_ONE_FILE));
            const std::string head = LoadResString(ResId::IDS_ERROR_CODE);
            char code[64] = {};
            std::snprintf(code, sizeof code, head.c_str(), static_cast<unsigned>(E_IMI_FILE_LOCKED));
            dialog->AppendLog(QString::fromUtf8(code) + Text(ResId::IDS_FILE_LOCKED) + FromStd(m_exportPath)
                              + Text(ResId::IDS_FILE_LOCKED_END) + kLineEnd);
        }
        return E_IMI_FILE_LOCKED;
    }

    struct Excel final : OneFileExport {
        CMainFrame& frame;
        std::vector<TagKey> keys;
        bool useTemplate = false;
        bool wide = false;
        CExcelWorkbookWriter workbook;

        explicit Excel(CMainFrame& f) : frame(f) {}
        HRESULT Begin(std::string& message) override
        {
            HRESULT hr = workbook.Open(frame.m_exportPath, &message);
            if (FAILED(hr)) {
                return hr;
            }
            const char* create = wide ? "CREATE TABLE Zandrel (_File_Main_FilePath TEXT)"
                                      : "CREATE TABLE Zandrel (Tag TEXT, ValueOfTag TEXT)";
            if (!workbook.Execute(create, &message)) {
                message = std::string(create) + ": " + message;
                return E_IMI_WRITE_FAILED;
            }
            return wide ? frame.AddTemplateColumns(workbook, message) : S_OK;
        }
        HRESULT Add(CImiMetadata& set, std::string& message) override
        {
            if (wide) {
                const std::string sql = "INSERT INTO Zandrel VALUES (" + frame.CollectTemplateRowValues(set) + ")";
                if (!workbook.Execute(sql, &message)) {
                    return E_IMI_WRITE_FAILED;
                }
                return S_OK;
            }
            std::string row;
            for (TagGroupSelector family = kFamilyFile; family <= kFamilyXmp; ++family) {
                const HRESULT hr = useTemplate ? set.ExportExcelTemplate(workbook.Database(), false, keys, row, family)
                                               : set.ExportExcel(workbook.Database(), false, row, family);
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
    target.useTemplate = m_settings.exportTemplate.useTemplate != 0;
    target.wide = target.useTemplate && m_settings.options.bExcelTagNamesInFirstRow != 0;
    target.keys = OneFileExchange::ExportKeys(*m_registry, m_settings.exportTemplate.keys);
    return RunOneFileExport(FileWork::kExportExcel, target);
}

// ------------------------------------------------------------ imports

HRESULT CMainFrame::FailOneFileImport(HRESULT hr, const std::string& message)
{
    // The run of an import file that gives no image: its line and the end.
    OnWorkStart(0, FileWork::kImportCsv);
    if (CProgressDialog* dialog = GetProgressDialog(false)) {
        dialog->SetText(Text(ResId::IDS_IMPORT_ONE_FILE));
        dialog->AppendLog(FromStd(m_importPath) + Text(ResId::IDS_LOG_FAILURE) + FromStd(message) + kLineEnd);
    }
    const HRESULT result = hr == E_IMI_BAD_FORMAT ? E_IMI_BAD_FORMAT : E_IMI_FILE_OPEN_FAILED;
    EndOneFileRun(result, message, FileWork::kImportCsv);
    return result;
}

HRESULT CMainFrame::ReadXmlImportRows(std::vector<ImportedValue>& rows, std::string& message)
{
    return OneFileExchange::ReadXmlImportRows(*m_registry, m_importPath, rows, &message);
}

HRESULT CMainFrame::ReadTextImportRows(std::vector<ImportedValue>& rows, std::string& message)
{
    return OneFileExchange::ReadTextImportRows(m_importPath, rows, &message);
}

HRESULT CMainFrame::ImportXmlFromOneFile()
{
    std::vector<ImportedValue> rows;
    std::string message;
    const HRESULT hr = ReadXmlImportRows(rows, message);
    if (FAILED(hr)) {
        return FailOneFileImport(hr, message);
    }
    return ApplyImportedRows(rows, RowForm::Path);
}

HRESULT CMainFrame::ImportCsvFromOneFile()
{
    std::vector<ImportedValue> rows;
    std::string message;
    const HRESULT hr = ReadTextImportRows(rows, message);
    if (FAILED(hr)) {
        return FailOneFileImport(hr, message);
    }
    return ApplyImportedRows(rows, RowForm::Path);
}

HRESULT CMainFrame::ImportExcelFromOneFile()
{
    std::vector<ImportedValue> rows;
    std::string message;
    RowForm form = RowForm::Path;
    switch (OneFileExchange::ReadExcelImportRows(m_importPath, rows, form, &message)) {
    case OneFileExchange::WorkbookRead::NotOpened:
        Prompts().ShowMessage(this, Text(ResId::IDS_CLOSE_FILE), IFramePrompts::Icon::None, true);
        return E_IMI_FILE_OPEN_FAILED;
    case OneFileExchange::WorkbookRead::BadFormat:
        Prompts().ShowMessage(this, Text(ResId::IDS_BAD_FILE_FORMAT) + FromStd(m_importPath), IFramePrompts::Icon::None,
                              true);
        return E_IMI_BAD_FORMAT;
    case OneFileExchange::WorkbookRead::Rows:
        break;
    }
    return ApplyImportedRows(rows, form);
}

void CMainFrame::MapListRowsByPath(QHash<QByteArray, int>& map) const
{
    map.clear();
    if (const CFileListView* list = FileList()) {
        map = OneFileExchange::MapListRowsByPath(*list->Model());
    }
}

HRESULT CMainFrame::ApplyImportedRows(const std::vector<ImportedValue>& rows, RowForm form)
{
    const std::vector<ImportSection> sections = OneFileExchange::SplitSections(rows, form);
    if (sections.empty()) {
        return FailOneFileImport(E_IMI_BAD_FORMAT, "Cannot read " + m_importPath + ": it names no image");
    }
    OnWorkStart(static_cast<int>(sections.size()), FileWork::kImportCsv);
    for (const ImportSection& section : sections) {
        HRESULT hr = S_OK;
        try {
            hr = ApplyImportToFile(section);
        } catch (const std::exception& e) {
            hr = E_FAIL;
            NoteRunFailure(hr, section.imagePath + ": " + e.what());
        }
        if (CProgressDialog* dialog = GetProgressDialog(false)) {
            dialog->StepIt();
        }
        LetDialogRepaint();
    }
    EndOneFileRun(S_OK, {}, FileWork::kImportCsv);
    return m_firstFailure.hr;
}

HRESULT CMainFrame::ApplyImportToFile(const ImportSection& section)
{
    const std::string& path = section.imagePath;
    CProgressDialog* dialog = GetProgressDialog(false);
    if (dialog != nullptr) {
        dialog->SetText(Text(ResId::IDS_IMPORT_ONE_FILE));
    }
    // 1. Only a file the list shows is opened.
    QHash<QByteArray, int> rows;
    MapListRowsByPath(rows);
    const auto found = rows.constFind(QByteArray::fromStdString(path));
    if (found == rows.constEnd()) {
        if (dialog != nullptr) {
            dialog->AppendLog(Text(ResId::IDS_FILE_NOT_FOUND) + kLineEnd);
            dialog->AppendLog(FromStd(path) + Text(ResId::IDS_FILE_NOT_FOUND_END) + kLineEnd);
        }
        NoteRunFailure(E_IMI_FILE_OPEN_FAILED, path + LoadResString(ResId::IDS_FILE_NOT_FOUND_END));
        return E_IMI_FILE_OPEN_FAILED;
    }
    const int row = found.value();
    if (dialog != nullptr) {
        dialog->AppendLog(FromStd(path));
    }
    // `also`: what the log line tells after the reason.
    auto fail = [&](HRESULT hr, const std::string& reason, const std::string& also = {}) {
        if (CProgressDialog* d = GetProgressDialog(false)) {
            d->AppendLog(Text(ResId::IDS_LOG_FAILURE) + FromStd(reason + also) + kLineEnd);
        }
        NoteRunFailure(hr, path + ": " + reason);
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

    // 3. The rows, as the per-image imports apply theirs: only changed
    // entries carry the mark.
    set->SetAllModified(false);
    std::vector<std::string> refused;
    const int changed = ApplyImportedValues(*set, section.values, true, &refused);
    for (const std::string& name : refused) {
        if (std::find(m_uneditableTags.begin(), m_uneditableTags.end(), name) == m_uneditableTags.end()) {
            m_uneditableTags.push_back(name);
        }
    }

    // 4. The rewrite, only when something changed; the row shows the file.
    std::string leftovers;
    if (changed > 0) {
        const SafeReplace::Result written = RewriteImage(*image, m_settings.options.bRecycleOriginal != 0);
        image->Close();
        leftovers = FileWork::LeftoversText(written.leftovers);
        if (!written.Succeeded()) {
            return fail(written.hr, written.message, leftovers);
        }
        RefreshRowFromDisk(row, path);
    } else {
        image->Close();
    }
    if (CProgressDialog* d = GetProgressDialog(false)) {
        d->AppendLog(Text(ResId::IDS_LOG_SUCCESS) + FromStd(leftovers) + kLineEnd);
    }
    return S_OK;
}
