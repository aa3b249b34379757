#include "app/crash/crashreport/ReportWindow.h"

#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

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

namespace {

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

const CrashReportFiles* g_shown = nullptr;

// While the application object is made, a fatal message means the window
// system cannot be reached: the report goes to standard error instead.
void StartUpMessageHandler(QtMsgType type, const QMessageLogContext&, const QString&)
{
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
    const std::string report = files.reportText.empty()
                                   ? FormatResString(ResId::IDS_CRASH_UNREADABLE, {files.reportPath})
                                   : FormatResString(ResId::IDS_CRASH_REPORT_AT, {files.reportPath});
    const std::string dump = files.dumpPath.empty()
                                 ? LoadResString(ResId::IDS_CRASH_NO_DUMP)
                                 : FormatResString(ResId::IDS_CRASH_DUMP_AT, {files.dumpPath, files.programPath});
    for (const std::string& line : {report, dump, LoadResString(ResId::IDS_CRASH_NOTHING_SENT)}) {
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
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text->setPlainText(shown);
    text->setMinimumSize(640, 320);
    layout->addWidget(text, 1);

    auto* buttons = new QDialogButtonBox(this);
    m_save = buttons->addButton(Text(LoadResString(ResId::IDS_CRASH_SAVE_COPY)), QDialogButtonBox::ActionRole);
    m_folder = buttons->addButton(Text(LoadResString(ResId::IDS_CRASH_OPEN_FOLDER)), QDialogButtonBox::ActionRole);
    m_close = buttons->addButton(Text(LoadResString(ResId::IDS_CRASH_CLOSE)), QDialogButtonBox::RejectRole);
    m_save->setEnabled(!files.reportText.empty());
    m_close->setDefault(true);
    layout->addWidget(buttons);

    connect(m_save, &QPushButton::clicked, this, [this] { SaveCopy(); });
    connect(m_folder, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(Text(m_files.folder))); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CrashReportWindow::SaveCopy()
{
    const QString path = QFileDialog::getSaveFileName(this, Text(LoadResString(ResId::IDS_CRASH_SAVE_COPY)));
    if (path.isEmpty()) {
        return;
    }
    const std::string target = path.toStdString();
    const std::string error = SaveReportCopy(m_files.reportText, target);
    ShowSaveResult(target, error);
}

int ShowCrashWindow(const CrashReportFiles& files, int& argc, char** argv)
{
    g_shown = &files;
    const QtMessageHandler previous = qInstallMessageHandler(StartUpMessageHandler);
    QApplication application(argc, argv);
    qInstallMessageHandler(previous);
    QApplication::setApplicationName(QStringLiteral("Zandrel"));
    CrashReportWindow window(files);
    window.show();
    return QApplication::exec() == 0 ? (files.reportText.empty() ? 1 : 0) : 1;
}
