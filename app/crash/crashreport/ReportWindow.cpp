/*
 * Shows a crash report in a Qt dialog: what stopped and where the report and dump are beside an
 * error icon, the report text read-only in a fixed font, and buttons to save a copy, open the
 * folder or close. ShowCrashWindow falls back to standard error when there is no real display, or
 * when making QApplication raises a fatal Qt message. It then runs the event loop, and the exit
 * status is 0 only when the loop ends normally and the report was read. Each button's outcome goes
 * to a status label, shown only once there is something to say; a save result also goes to
 * standard error.
 */
#include "app/crash/crashreport/ReportWindow.h"

#include "platform/DisplayCheck.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "resources/language/WindowLanguage.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>

namespace {

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// Set just before QApplication is made, so the start-up handler can print the report; it points at
// ShowCrashWindow's argument.
const CrashReportFiles* g_shown = nullptr;

// While the application object is made, a fatal message means the window
// system cannot be reached: the report goes to standard error instead.
void StartUpMessageHandler(QtMsgType type, const QMessageLogContext&, const QString&)
{
    // Every other start-up message is dropped; a fatal one ends the process at once with
    // ShowCrashReport's status, before Qt would abort.
    if (type == QtFatalMsg && g_shown != nullptr) {
        std::_Exit(ShowCrashReport(*g_shown));
    }
}

} // namespace

CrashReportWindow::CrashReportWindow(const CrashReportFiles& files, QWidget* parent) : QDialog(parent), m_files(files)
{
    setWindowTitle(Text(LoadResString(ResId::IDS_CRASH_TITLE)));
    auto* layout = new QVBoxLayout(this);

    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    head->addWidget(icon);

    auto* facts = new QVBoxLayout;
    auto* stopped = new QLabel(Text(FormatResString(ResId::IDS_CRASH_STOPPED, {files.program})), this);
    QFont bold = stopped->font();
    bold.setBold(true);
    stopped->setFont(bold);
    facts->addWidget(stopped);
    // The fact lines are selectable, so a path can be copied; only the headline above them is
    // bold.
    for (const std::string& line : {ReportLine(files), DumpLine(files), LoadResString(ResId::IDS_CRASH_NOTHING_SENT)}) {
        auto* label = new QLabel(Text(line), this);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setWordWrap(true);
        facts->addWidget(label);
    }
    head->addLayout(facts, 1);
    layout->addLayout(head);

    auto* text = new QPlainTextEdit(this);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QString shown = QString::fromUtf8(files.reportText.data(), static_cast<qsizetype>(files.reportText.size()));
    // The report's CRLF line ends become single newlines, so each line breaks once in the editor.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text->setPlainText(shown);
    text->setMinimumSize(640, 320);
    layout->addWidget(text, 1);

    // What the buttons did, when it is worth saying: a copy saved, or why a
    // copy or the folder could not be had.
    m_status = new QLabel(this);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setWordWrap(true);
    m_status->hide();
    layout->addWidget(m_status);

    auto* buttons = new QDialogButtonBox(this);
    m_save = buttons->addButton(Text(LoadResString(ResId::IDS_CRASH_SAVE_COPY)), QDialogButtonBox::ActionRole);
    m_folder = buttons->addButton(Text(LoadResString(ResId::IDS_CRASH_OPEN_FOLDER)), QDialogButtonBox::ActionRole);
    m_close = buttons->addButton(Text(LoadResString(ResId::IDS_CRASH_CLOSE)), QDialogButtonBox::RejectRole);
    // An unreadable report has nothing to copy.
    m_save->setEnabled(!files.reportText.empty());
    m_close->setDefault(true);
    layout->addWidget(buttons);

    connect(m_save, &QPushButton::clicked, this, [this] { SaveCopy(); });
    connect(m_folder, &QPushButton::clicked, this, [this] { OpenFolder(); });
    // The close button's RejectRole ends the dialog through reject, as Escape does.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString CrashReportWindow::Status() const
{
    return m_status->text();
}

void CrashReportWindow::ShowStatus(const std::string& line)
{
    m_status->setText(Text(line));
    m_status->show();
}

void CrashReportWindow::OpenFolder()
{
    // When no handler opens the folder, the status label names it instead.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(Text(m_files.folder)))) {
        ShowStatus(FormatResString(ResId::IDS_CRASH_FOLDER_NOT_OPENED, {m_files.folder}));
    }
}

std::unique_ptr<QFileDialog> CrashReportWindow::MakeSaveDialog()
{
    auto dialog = std::make_unique<QFileDialog>(this, Text(LoadResString(ResId::IDS_CRASH_SAVE_COPY)));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Proposes the report's own file name; with no slash, rfind gives npos and npos + 1 wraps to
    // 0, so the whole path is used.
    dialog->selectFile(Text(m_files.reportPath.substr(m_files.reportPath.rfind('/') + 1)));
    return dialog;
}

void CrashReportWindow::SaveCopy()
{
    QString path;
    // When set, m_askSavePath supplies the path instead of the modal file dialog.
    if (m_askSavePath) {
        path = m_askSavePath(this);
    } else {
        const std::unique_ptr<QFileDialog> dialog = MakeSaveDialog();
        if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
            path = dialog->selectedFiles().front();
        }
    }
    // An empty path means the user cancelled; nothing is written.
    if (path.isEmpty()) {
        return;
    }
    SaveCopyTo(path.toStdString());
}

void CrashReportWindow::SaveCopyTo(const std::string& target)
{
    // The result goes both to standard error and to the window's status label.
    const std::string error = SaveReportCopy(m_files.reportText, target);
    ShowSaveResult(target, error);
    ShowStatus(SaveResultLine(target, error));
}

void SetUpCrashApplication()
{
    QApplication::setApplicationName(QStringLiteral("Zandrel"));
    // Qt's dialogs (the save dialog) and the system's errors in Russian, as the main window's.
    InstallWindowLanguage();
}

int ShowCrashWindow(const CrashReportFiles& files, int& argc, char** argv)
{
    // A window nobody would see (the offscreen platform, no display named):
    // the report goes to standard error and the program ends.
    if (!DisplayCheck::Real()) {
        return ShowCrashReport(files);
    }
    g_shown = &files;
    // The handler is in place only while QApplication is constructed, and the previous one is
    // restored at once, so later messages are handled as before.
    const QtMessageHandler previous = qInstallMessageHandler(StartUpMessageHandler);
    QApplication application(argc, argv);
    qInstallMessageHandler(previous);
    SetUpCrashApplication();
    CrashReportWindow window(files);
    window.show();
    // A normal exit gives 0, or 1 when the report could not be read; any other exit code from the
    // loop gives 1.
    return QApplication::exec() == 0 ? (files.reportText.empty() ? 1 : 0) : 1;
}
