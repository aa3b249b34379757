// The edit sheet "Редактировать свойства": four pages over the metadata set
// of the focused file ("EXIF", "EXIF GPS", "IPTC", "Add New Tags") above
// "OK" and "Отмена".
//
// Contract with the caller:
// - The set is the caller's (the main frame's edit copy) and must hold the
//   file's metadata when the sheet is constructed: the pages load from it
//   then. The sheet never touches an image file.
// - When the sheet is shown it clears every modified mark of the set. On OK
//   the set then carries exactly what the user changed as marked entries
//   (each changed tag stored once; a marked entry without a value asks for
//   the tag's removal), ready to be written into the selected files. Cancel
//   and closing the window leave the set as it was when shown, marks cleared.
// - OK stores nothing unless every page's changed fields read back: the
//   first page that fails is shown with its failing control focused, and
//   the sheet stays open.
// - The start tab (0..3, anything else is 0) is the tab shown first; the
//   tab current when the sheet closes (OK, Cancel or the window's close)
//   is LastTab(), which the caller keeps as the next start tab.
#pragma once

#include <QDialog>

#include "metadata/ImiMetadata.h"

class CEditMetaDlgPage;
class IFrameDialogs;
class IFramePrompts;
class QTabWidget;

class CEditMetadataPropertyDlg : public QDialog {
    Q_OBJECT

public:
    enum : unsigned { IDD = 236, IDC_TABS = 1006 };
    enum Page { kPageExif = 0, kPageGps = 1, kPageIptc = 2, kPageAddNewTags = 3, kPageCount = 4 };

    // `prompts` gives the beeps of refused fields, `dialogs` the date/time
    // and GPS coordinate dialogs the pages open. All stay the caller's.
    CEditMetadataPropertyDlg(ZEVUza::CImiMetadata& set, int startTab, IFramePrompts& prompts, IFrameDialogs& dialogs,
                             QWidget* parent = nullptr);

    // The tab that was current when the sheet closed; the start tab until then.
    int LastTab() const { return m_lastTab; }

    QTabWidget* Tabs() const { return m_tabs; }
    CEditMetaDlgPage* GetPage(int index) const;

    // Records the current tab whichever way the sheet closes.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnOK();

    ZEVUza::CImiMetadata& m_set;
    QTabWidget* m_tabs = nullptr;
    CEditMetaDlgPage* m_pages[kPageCount] = {};
    int m_lastTab = 0;
    bool m_shown = false;
};
