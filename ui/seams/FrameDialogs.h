// The modal dialogs that the main frame's commands open. The frame reaches
// them only through this interface, so that a test answers them without a
// modal window; the program uses CFrameDialogs.
//
// Each window of its own (options dialog, edit sheet, value editors) comes
// with its own folder and fills in its call here; until then the call
// answers Cancel.
#pragma once

#include <cstdint>

#include <QString>

class CMainFrame;
class QWidget;

class IFrameDialogs {
public:
    virtual ~IFrameDialogs() = default;

    // The options dialog over the frame's settings records, opened on `page`
    // (0 the first page). True when it ended with OK; the records then hold
    // what the user chose.
    virtual bool RunOptions(CMainFrame& frame, int page) = 0;
    // The edit sheet over the frame's edit copy, opened on the frame's start
    // tab. True when it ended with OK; the copy then carries the user's
    // changes as modified entries.
    virtual bool RunEditSheet(CMainFrame& frame) = 0;
    // The value editor of one tag of the frame's edit copy. True when it
    // ended with OK and the copy holds the new value.
    virtual bool RunValueEditor(CMainFrame& frame, std::uint32_t tagKey) = 0;

    // A file to read, or to write. True with `path` set when the user chose
    // one; `path` on entry is the proposed file.
    virtual bool ChooseOpenFile(QWidget* owner, const QString& caption, const QString& filter, QString& path) = 0;
    virtual bool ChooseSaveFile(QWidget* owner, const QString& caption, const QString& filter, QString& path) = 0;
};

// The program's dialogs.
class CFrameDialogs : public IFrameDialogs {
public:
    bool RunOptions(CMainFrame& frame, int page) override;
    bool RunEditSheet(CMainFrame& frame) override;
    bool RunValueEditor(CMainFrame& frame, std::uint32_t tagKey) override;
    bool ChooseOpenFile(QWidget* owner, const QString& caption, const QString& filter, QString& path) override;
    bool ChooseSaveFile(QWidget* owner, const QString& caption, const QString& filter, QString& path) override;
};
