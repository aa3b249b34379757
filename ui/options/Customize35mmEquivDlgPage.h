// The options dialog's "Customize 35mm equivalent" page: the camera list
// with each camera's 35-mm factor. The page works on its own copy of the
// frame's list; edits, deletions and imports change the copy only, and
// Apply (the dialog's OK) copies it back. Export writes the copy as it is.
//
// The camera of the file read last is added to the copy with factor 1.0 when
// the list lacks it, and shown selected, so that the user can set its factor
// at once.
#pragma once

#include <QWidget>

#include "ui/model/CameraList.h"

class CCustomize35mmEquivDlg;
class CEflTableModel;
class IFrameDialogs;
class IFramePrompts;
class QTableView;

class CCustomize35mmEquivDlgPage : public QWidget {
    Q_OBJECT

public:
    enum : unsigned {
        IDD = 103,
        IDC_CAMERAS = 1042,
        IDC_EDIT = 1043,
        IDC_DELETE = 1044,
        IDC_EXPORT = 1045,
        IDC_IMPORT = 1046,
    };

    // The list must outlive the page; the page keeps a pointer to it.
    CCustomize35mmEquivDlgPage(CEflList& cameras, IFramePrompts& prompts, IFrameDialogs& dialogs,
                               QWidget* parent = nullptr);

    // The frame's list becomes a copy of the page's (last camera and items).
    void Apply();

    // "Радактировать": the factor dialog over the selected camera, opened
    // window-modal; its OK stores the new factor into the copy. Null (and
    // nothing opened) when no camera is selected.
    CCustomize35mmEquivDlg* OnEdit();
    // "Удалить": the selected camera leaves the copy, without a question.
    void OnDelete();
    // "Экспорт": the copy saved to a file the user chooses; a failure is
    // reported with the path and changes nothing.
    void OnExport();
    // "Импорт": the cameras of a file the user chooses replace the copy's
    // (the last camera stays). A file that does not read is reported with
    // its path and the copy stays as it was.
    void OnImport();

    const CEflList& Copy() const { return m_copy; }
    QTableView* Table() const { return m_table; }
    // The selected row, or -1.
    int SelectedRow() const;

private:
    CEflList* m_cameras;
    IFramePrompts& m_prompts;
    IFrameDialogs& m_dialogs;
    CEflList m_copy;
    CEflTableModel* m_model = nullptr;
    QTableView* m_table = nullptr;
};
