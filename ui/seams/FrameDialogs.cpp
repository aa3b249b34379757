/*
 * Wraps QFileDialog's static open and save choosers: each starts at `path`, and `path` is
 * overwritten only when the user picked a file.
 */
#include "ui/seams/FrameDialogs.h"

#include <QFileDialog>

bool CFrameDialogs::RunOptions(CMainFrame&, int) { return false; }

bool CFrameDialogs::RunEditSheet(CMainFrame&) { return false; }

bool CFrameDialogs::RunValueEditor(CMainFrame&, std::uint32_t) { return false; }

bool CFrameDialogs::ChooseOpenFile(QWidget* owner, const QString& caption, const QString& filter, QString& path)
{
    const QString chosen = QFileDialog::getOpenFileName(owner, caption, path, filter);
    // An empty result means the dialog was cancelled; `path` then keeps the start value.
    if (chosen.isEmpty()) {
        return false;
    }
    path = chosen;
    return true;
}

bool CFrameDialogs::ChooseSaveFile(QWidget* owner, const QString& caption, const QString& filter, QString& path)
{
    const QString chosen = QFileDialog::getSaveFileName(owner, caption, path, filter);
    if (chosen.isEmpty()) {
        return false;
    }
    path = chosen;
    return true;
}
