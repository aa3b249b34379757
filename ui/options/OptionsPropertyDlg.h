// The options dialog ("Настройки"): four tab pages over the frame's records
// (the working column keys, the camera list, the option block, the export
// template). The dialog holds no settings of its own: each page edits one
// record, and OK lets the pages write their controls back, in the order
// columns, 35-mm, settings, export. Cancel and the close box write nothing
// (the settings page has already set option values outside 0..2 to 0, and a
// saved template or the column defaults are already in their records).
#pragma once

#include <QDialog>

#include <vector>

#include "metadata/TagsRegistry.h"
#include "ui/model/SettingsRecords.h"

class CCustomize35mmEquivDlgPage;
class CCustomizeColumnsDlgPage;
class CCustomizeExportDlgPage;
class CSettingsDlgPage;
class IFrameDialogs;
class IFramePrompts;
class QTabWidget;

class COptionsPropertyDlg : public QDialog {
    Q_OBJECT

public:
    enum : unsigned { IDD = 202, IDC_TABS = 1006 };
    enum Page { kColumnsPage, kCamerasPage, kSettingsPage, kExportPage, kPageCount };

    // The records must outlive the dialog. `startPage` (0..3) is the tab
    // shown first; another number leaves the first tab shown.
    COptionsPropertyDlg(std::vector<ZEVUza::TagKey>& workingKeys, CEflList& cameras, COptions& options,
                        CExportTemplate& exportTemplate, int startPage, const ZEVUza::CTagsRegistryServer& registry,
                        IFramePrompts& prompts, IFrameDialogs& dialogs, QWidget* parent = nullptr);

    // Applies the four pages, then ends with Accepted.
    void OnOK();

    QTabWidget* Tabs() const { return m_tabs; }
    CCustomizeColumnsDlgPage* ColumnsPage() const { return m_columns; }
    CCustomize35mmEquivDlgPage* CamerasPage() const { return m_cameras; }
    CSettingsDlgPage* SettingsPage() const { return m_settings; }
    CCustomizeExportDlgPage* ExportPage() const { return m_export; }

private:
    QTabWidget* m_tabs = nullptr;
    CCustomizeColumnsDlgPage* m_columns = nullptr;
    CCustomize35mmEquivDlgPage* m_cameras = nullptr;
    CSettingsDlgPage* m_settings = nullptr;
    CCustomizeExportDlgPage* m_export = nullptr;
};
