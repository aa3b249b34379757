/*
 * Runs the frame's modal dialogs: each CFrameDialogs method builds a dialog from the frame's data
 * or from the caller's arguments, runs it with exec and reports whether it was accepted. Both file
 * choosers go through RunFileDialog, which sets up a QFileDialog with ConfigureFileDialog and
 * hands back the first selected path. The edit sheet and the value editor work on the frame's edit
 * copy and refuse when there is none.
 */
#include "ui/frame/ModalDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "ui/editors/EditDateTimeDlg.h"
#include "ui/editors/EditGpsCoordDlg.h"
#include "ui/editors/ValueEditors.h"
#include "ui/editsheet/EditMetadataPropertyDlg.h"
#include "ui/frame/MainFrame.h"
#include "ui/options/OptionsPropertyDlg.h"

using namespace ZEVUza;

namespace {

// "Description (*.a *.b)" for the pair {"Description", "*.a;*.b"}; the
// description alone when it already names its patterns.
QString NameFilter(const std::pair<QString, QString>& filter)
{
    QString patterns = filter.second;
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString named = QLatin1Char('(') + patterns + QLatin1Char(')');
    // The check is a plain substring match on the exact parenthesised list, so {"Images (*.jpg
    // *.png)", "*.jpg;*.png"} stays as it is, while {"Images", "*.jpg;*.png"} becomes "Images
    // (*.jpg *.png)".
    if (filter.first.contains(named)) {
        return filter.first;
    }
    return filter.first + QLatin1Char(' ') + named;
}

bool RunFileDialog(QWidget* owner, const FileDialogRequest& request, bool save, QString& path)
{
    QFileDialog dialog(owner);
    ConfigureFileDialog(dialog, request, save);
    // An accepted dialog with nothing selected counts as a cancel, and `path` is left untouched
    // whenever the result is false.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    path = dialog.selectedFiles().constFirst();
    return true;
}

} // namespace

void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request, bool save)
{
    dialog.setWindowTitle(request.caption);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.askBeforeOverwrite);
    dialog.setDefaultSuffix(request.defaultSuffix);
    QStringList filters;
    for (const auto& filter : request.filters) {
        filters << NameFilter(filter);
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // The first filter from the request is the one shown when the dialog opens.
        dialog.selectNameFilter(filters.constFirst());
    }
    const QFileInfo name(request.defaultName);
    // An explicit start folder wins; otherwise only an absolute default name supplies the folder,
    // and a relative one leaves the dialog's own directory.
    if (!request.startFolder.isEmpty()) {
        dialog.setDirectory(request.startFolder);
    } else if (!request.defaultName.isEmpty() && name.isAbsolute()) {
        dialog.setDirectory(name.absolutePath());
    }
    if (!request.defaultName.isEmpty()) {
        // Only the file-name part is preselected, so any folder inside defaultName takes effect
        // through setDirectory above.
        dialog.selectFile(name.fileName());
    }
}

std::unique_ptr<COptionsPropertyDlg> CreateOptionsDialog(CMainFrame& frame, int page)
{
    return std::make_unique<COptionsPropertyDlg>(frame.WorkingKeys(), frame.Settings().cameras,
                                                 frame.Settings().options, frame.Settings().exportTemplate, page,
                                                 frame.Registry(), frame.Prompts(), frame.Dialogs(), &frame);
}

bool CFrameDialogs::RunOptions(CMainFrame& frame, int page)
{
    // The dialog object is destroyed at the end of this statement, once exec has returned.
    return CreateOptionsDialog(frame, page)->exec() == QDialog::Accepted;
}

bool CFrameDialogs::RunEditSheet(CMainFrame& frame)
{
    if (!frame.EditCopy()) {
        return false;
    }
    CEditMetadataPropertyDlg sheet(*frame.EditCopy(), frame.EditSheetTab(), frame.Prompts(), frame.Dialogs(), &frame);
    const bool ok = sheet.exec() == QDialog::Accepted;
    // The tab is stored whether the sheet was accepted or cancelled, so the next sheet opens on
    // the tab that was last shown.
    frame.SetEditSheetTab(sheet.LastTab());
    return ok;
}

bool CFrameDialogs::RunValueEditor(CMainFrame& frame, std::uint32_t tagKey, int repeatIndex)
{
    if (!frame.EditCopy()) {
        return false;
    }
    return RunValueEditorDialog(&frame, frame.Prompts(), tagKey, *frame.EditCopy(), repeatIndex) == QDialog::Accepted;
}

bool CFrameDialogs::EditDateTime(QWidget* owner, IFramePrompts& prompts, const CImiVar* value, CImiVarPtr& result)
{
    CEditDateTimeDlg dialog(prompts, owner);
    dialog.SetValue(value);
    dialog.exec();
    // The return value and `result` come from TakeResult; the exec result is not consulted.
    return dialog.TakeResult(result);
}

bool CFrameDialogs::EditGpsCoord(QWidget* owner, IFramePrompts& prompts, const CImiVar* value, CImiVarPtr& result)
{
    CEditGpsCoordDlg dialog(prompts, owner);
    dialog.SetCoordinate(value);
    dialog.exec();
    return dialog.TakeResult(result);
}

bool CFrameDialogs::ChooseOpenFile(QWidget* owner, const FileDialogRequest& request, QString& path)
{
    return RunFileDialog(owner, request, false, path);
}

bool CFrameDialogs::ChooseSaveFile(QWidget* owner, const FileDialogRequest& request, QString& path)
{
    return RunFileDialog(owner, request, true, path);
}
