// The modal dialogs that the main frame's commands open. The frame and the
// windows it opens reach them only through this interface, so that a test
// answers them without a modal window; the program uses CFrameDialogs
// (ui/frame/ModalDialogs.h).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <QString>

#include "metadata/ImiVar.h"

class CMainFrame;
class IFramePrompts;
class QWidget;

// What a file dialog asks for. `filters` are pairs {description, patterns},
// the patterns separated by ';' ("*.jpg;*.jpeg"); the first is chosen at
// first. `defaultSuffix` (without the dot) is added to a typed name that
// has none. `startFolder` empty: the folder of `defaultName`, else the
// current one.
struct FileDialogRequest {
    QString caption;
    QString defaultSuffix;
    QString defaultName;
    std::vector<std::pair<QString, QString>> filters;
    bool askBeforeOverwrite = true;
    QString startFolder;
};

class IFrameDialogs {
public:
    virtual ~IFrameDialogs() = default;

    // The options dialog over the frame's settings records, opened on `page`
    // (0 the first page). True when it ended with OK; the records then hold
    // what the user chose.
    virtual bool RunOptions(CMainFrame& frame, int page) = 0;
    // The edit sheet over the frame's edit copy, opened on the frame's start
    // tab (ui/editsheet/EditMetadataPropertyDlg.h). True when it ended with
    // OK; the copy then carries the user's changes as modified entries.
    // However it ends, the frame's start tab becomes the sheet's last tab.
    virtual bool RunEditSheet(CMainFrame& frame) = 0;
    // The value editor of one tag of the frame's edit copy, chosen by the
    // tag's kind and type (see ui/editors/ValueEditors.h); `repeatIndex` is
    // the value of a repeatable tag that is edited (0 the first). True when
    // it ended with OK: the copy then holds the new value, marked modified,
    // and only what is to be written carries a mark. False for Cancel and
    // for a tag that has no editor.
    virtual bool RunValueEditor(CMainFrame& frame, std::uint32_t tagKey, int repeatIndex) = 0;
    // The date/time dialog over an EXIF date-time field (`value` may be null
    // or of another class: the dialog then opens on date zero). True when it
    // ended with OK and the user changed the value; `result` is then the new
    // value (an absolute date-time or a shift). False for Cancel and for an
    // OK with nothing changed: the field keeps its value.
    virtual bool EditDateTime(QWidget* owner, IFramePrompts& prompts, const ZEVUza::CImiVar* value,
                              ZEVUza::CImiVarPtr& result) = 0;
    // The GPS coordinate dialog over a coordinate field. True when it ended
    // with OK and the user changed the coordinate; `result` is then the new
    // coordinate, or null for none (the tag is to be removed). False for
    // Cancel and for an OK with nothing typed: the field keeps its value.
    virtual bool EditGpsCoord(QWidget* owner, IFramePrompts& prompts, const ZEVUza::CImiVar* value,
                              ZEVUza::CImiVarPtr& result) = 0;

    // A file to read, or to write. True with `path` set when the user chose
    // one.
    virtual bool ChooseOpenFile(QWidget* owner, const FileDialogRequest& request, QString& path) = 0;
    virtual bool ChooseSaveFile(QWidget* owner, const FileDialogRequest& request, QString& path) = 0;
};
