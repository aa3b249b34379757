/*
 * Assembles the modal options dialog: four pages, each bound to one of the caller's records, added
 * as tabs in the same order as the Page enum, above an OK/Cancel row. OnOK calls each page's Apply
 * and then accept, while Cancel goes straight to reject. The prompts and dialogs services are
 * passed through to the two pages that read or write files.
 */
#include "ui/options/OptionsPropertyDlg.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/options/Customize35mmEquivDlgPage.h"
#include "ui/options/CustomizeColumnsDlgPage.h"
#include "ui/options/CustomizeExportDlgPage.h"
#include "ui/options/SettingsDlgPage.h"
#include "ui/widgets/DialogButtons.h"

COptionsPropertyDlg::COptionsPropertyDlg(std::vector<ZEVUza::TagKey>& workingKeys, CEflList& cameras, COptions& options,
                                         CExportTemplate& exportTemplate, int startPage,
                                         const ZEVUza::CTagsRegistryServer& registry, IFramePrompts& prompts,
                                         IFrameDialogs& dialogs, QWidget* parent)
    : QDialog(parent)
{
    setModal(true);
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Настройки"));

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QString::number(IDC_TABS));
    // The pages are created without a parent, and addTab reparents each one to the tab widget.
    m_columns = new CCustomizeColumnsDlgPage(registry, workingKeys);
    m_cameras = new CCustomize35mmEquivDlgPage(cameras, prompts, dialogs);
    m_settings = new CSettingsDlgPage(options);
    m_export = new CCustomizeExportDlgPage(registry, exportTemplate, prompts, dialogs);
    // The tab captions are the program's own English texts.
    m_tabs->addTab(m_columns, QStringLiteral("Customize columns"));
    m_tabs->addTab(m_cameras, QStringLiteral("Customize 35mm equivalent"));
    m_tabs->addTab(m_settings, QStringLiteral("Settings"));
    m_tabs->addTab(m_export, QStringLiteral("Customize export"));
    // Values outside the page range, such as -1 or 4, leave the first tab current.
    if (startPage >= 0 && startPage < kPageCount) {
        m_tabs->setCurrentIndex(startPage);
    }

    const CDialogButtons buttons = MakeOkCancelButtons(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons.row);
    // OK is not connected to accept directly: OnOK applies every page first.
    connect(buttons.ok, &QPushButton::clicked, this, &COptionsPropertyDlg::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void COptionsPropertyDlg::OnOK()
{
    m_columns->Apply();
    m_cameras->Apply();
    m_settings->Apply();
    m_export->Apply();
    accept();
}
