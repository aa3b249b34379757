/*
 * Builds the four-tab edit sheet over one metadata set and runs its OK in two passes. Every page
 * gets the same set, prompts and dialogs, and is added as a tab in Page enum order with its IDD as
 * its object name. On first show the set's modified marks are cleared. OK then asks every page to
 * SaveFields, and only if all succeed calls ApplyItems on each. The last page's stored keys go to
 * the other pages as keys to skip. done records the current tab for LastTab.
 */
#include "ui/editsheet/EditMetadataPropertyDlg.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/editsheet/EditMetaExifGpsDlgPage.h"
#include "ui/editsheet/EditMetaGeneralDlgPage.h"
#include "ui/editsheet/EditMetaIptcGeneralDlgPage.h"
#include "ui/editsheet/EditMetaIptcImageDlgPage.h"
#include "ui/widgets/DialogButtons.h"

using namespace ZEVUza;

CEditMetadataPropertyDlg::CEditMetadataPropertyDlg(CImiMetadata& set, int startTab, IFramePrompts& prompts,
                                                   IFrameDialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_set(set)
{
    setModal(true);
    setWindowTitle(QStringLiteral("Редактировать свойства"));
    setSizeGripEnabled(true);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QString::number(IDC_TABS));
    // The pages are created without a parent; addTab below reparents each one to the tab widget.
    m_pages[kPageExif] = new CEditMetaGeneralDlgPage(set, prompts, dialogs);
    m_pages[kPageGps] = new CEditMetaExifGpsDlgPage(set, prompts, dialogs);
    m_pages[kPageIptc] = new CEditMetaIptcGeneralDlgPage(set, prompts, dialogs);
    m_pages[kPageAddNewTags] = new CEditMetaIptcImageDlgPage(set, prompts, dialogs);
    // Both arrays are indexed by Page, so their order must match the m_pages assignments above.
    const char* const captions[kPageCount] = {"EXIF", "EXIF GPS", "IPTC", "Add New Tags"};
    const unsigned ids[kPageCount] = {CEditMetaGeneralDlgPage::IDD, CEditMetaExifGpsDlgPage::IDD,
                                      CEditMetaIptcGeneralDlgPage::IDD, CEditMetaIptcImageDlgPage::IDD};
    for (int i = 0; i < kPageCount; ++i) {
        m_pages[i]->setObjectName(QString::number(ids[i]));
        m_tabs->addTab(m_pages[i], QString::fromLatin1(captions[i]));
    }
    // An out-of-range start tab, such as -1 or 7, falls back to tab 0.
    m_lastTab = startTab >= 0 && startTab < kPageCount ? startTab : 0;
    m_tabs->setCurrentIndex(m_lastTab);

    const CDialogButtons buttons = MakeOkCancelButtons(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons.row);
    connect(buttons.ok, &QPushButton::clicked, this, &CEditMetadataPropertyDlg::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);

    resize(sizeHint().expandedTo(QSize(640, 440)));
}

CEditMetaDlgPage* CEditMetadataPropertyDlg::GetPage(int index) const
{
    return index >= 0 && index < kPageCount ? m_pages[index] : nullptr;
}

void CEditMetadataPropertyDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // showEvent runs on every show; m_shown limits the mark clearing and minimum size to the first
    // one.
    if (m_shown) {
        return;
    }
    m_shown = true;
    // From here on only what the sheet stores carries a mark.
    m_set.SetAllModified(false);
    // The first laid-out size becomes the minimum, so the sheet can grow but not shrink below it.
    setMinimumSize(size());
}

void CEditMetadataPropertyDlg::OnOK()
{
    // Every page reads its fields back first; nothing is stored unless all
    // pass, so a second OK never stores a field twice.
    for (int i = 0; i < kPageCount; ++i) {
        // The first page that fails is shown with its control focused, and later pages are not
        // asked.
        if (!m_pages[i]->SaveFields()) {
            m_tabs->setCurrentIndex(i);
            m_pages[i]->FocusFailingControl();
            return;
        }
    }
    // A tag the last page stores is stored with its value alone.
    const std::set<TagKey> added = m_pages[kPageAddNewTags]->StoredKeys();
    for (int i = 0; i < kPageCount; ++i) {
        // The last page gets an empty skip set, so its values win. For example, a key it stores is
        // skipped by the EXIF, GPS and IPTC pages.
        m_pages[i]->ApplyItems(i == kPageAddNewTags ? std::set<TagKey>() : added);
    }
    accept();
}

void CEditMetadataPropertyDlg::done(int result)
{
    // done runs for accept, reject and the window's close alike, so LastTab is always the final
    // tab.
    m_lastTab = m_tabs->currentIndex();
    QDialog::done(result);
}
