// The main frame's help pages, About dialog, the opening of the shown file
// and the progress dialog.
#include "ui/frame/MainFrame.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/widgets/HelpTopic.h"

void CMainFrame::ShowHelpTopic(unsigned topic)
{
    ::ShowHelpTopic(topic, Prompts(), this);
}

void CMainFrame::OnAbout()
{
    QWidget* owner = QApplication::activeWindow();
    CAboutDlg dialog(Prompts(), owner != nullptr ? owner : this);
    dialog.exec();
}

void CMainFrame::OnOpenFocusedFile()
{
    // The file whose metadata the panes show, not whichever row happens to
    // be selected first.
    if (m_currentImage) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(m_currentImage->GetPath())));
    }
}

CProgressDialog* CMainFrame::GetProgressDialog(bool create)
{
    if (!m_progress && create) {
        m_progress = new CProgressDialog(this);
        connect(m_progress.data(), &CProgressDialog::closed, this, &CMainFrame::OnProgressClosed);
    }
    if (m_progress && create) {
        m_progress->show();
        m_progress->raise();
        m_progress->activateWindow();
    }
    return m_progress.data();
}
