// The program's modal dialogs behind the frame's seam (IFrameDialogs): the
// options dialog, the edit sheet, the value editors, the date and GPS
// dialogs and the file dialogs, each run modally over the frame.
#pragma once

#include <memory>

#include "ui/seams/FrameDialogs.h"

class COptionsPropertyDlg;
class QFileDialog;

// Prepares a QFileDialog for the request: to read a file (`save` false) or
// to write one.
void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request, bool save);

// The options dialog over the frame's records (working column keys, camera
// list, options, export template), its seams and its registry, opened on
// `page`, not yet shown. RunOptions runs it modally; a test shows it.
std::unique_ptr<COptionsPropertyDlg> CreateOptionsDialog(CMainFrame& frame, int page);

// The program's dialogs.
class CFrameDialogs : public IFrameDialogs {
public:
    bool RunOptions(CMainFrame& frame, int page) override;
    bool RunEditSheet(CMainFrame& frame) override;
    bool RunValueEditor(CMainFrame& frame, std::uint32_t tagKey, int repeatIndex) override;
    bool EditDateTime(QWidget* owner, IFramePrompts& prompts, const ZEVUza::CImiVar* value,
                      ZEVUza::CImiVarPtr& result) override;
    bool EditGpsCoord(QWidget* owner, IFramePrompts& prompts, const ZEVUza::CImiVar* value,
                      ZEVUza::CImiVarPtr& result) override;
    bool ChooseOpenFile(QWidget* owner, const FileDialogRequest& request, QString& path) override;
    bool ChooseSaveFile(QWidget* owner, const FileDialogRequest& request, QString& path) override;
};
