/*
 * Builds the 35-mm factor page over a private CEflList copy that is shown through a CEflTableModel
 * in a read-only, single-row table. Each button handler acts on m_copy only, and after a change it
 * calls RowChanged or Reset on the model so the table re-reads the copy. Apply alone writes m_copy
 * back through the m_cameras pointer. Import and export get a path from IFrameDialogs and report a
 * failed read or write through ShowFileMessage. An edit goes through a window-modal
 * CCustomize35mmEquivDlg, whose accepted signal stores the new factor.
 */
#include "ui/options/Customize35mmEquivDlgPage.h"

#include <algorithm>

#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include "resources/ResourceIds.h"
#include "ui/model/CameraTableModel.h"
#include "ui/options/Customize35mmEquivDlg.h"
#include "ui/options/FileMessage.h"
#include "ui/seams/FrameDialogs.h"

namespace {

// The dialogs of the camera-list files.
FileDialogRequest CameraFileRequest(bool save)
{
    FileDialogRequest request;
    request.defaultSuffix = QStringLiteral("xml");
    // Only the save dialog proposes a file name, so the open dialog starts with none.
    if (save) {
        request.defaultName = QStringLiteral("Export_Customize");
    }
    request.filters = {{QStringLiteral("XML Files (*.xml)"), QStringLiteral("*.xml")},
                       {QStringLiteral("All Files (*.*)"), QStringLiteral("*.*")}};
    request.askBeforeOverwrite = true;
    return request;
}

} // namespace

// m_copy is copy-constructed from the caller's list here, so nothing the page does before Apply
// reaches that list.
CCustomize35mmEquivDlgPage::CCustomize35mmEquivDlgPage(CEflList& cameras, IFramePrompts& prompts,
                                                       IFrameDialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_cameras(&cameras), m_prompts(prompts), m_dialogs(dialogs), m_copy(cameras)
{
    // Each widget's object name is its resource id written as a decimal string, so a widget can be
    // looked up by that number.
    setObjectName(QString::number(IDD));

    // 1. The camera of the file read last, added when the list lacks it.
    int lastRow = -1;
    // Both maker and model must be set. Otherwise nothing is looked up or added, and lastRow stays
    // -1, so step 3 selects nothing.
    if (!m_copy.lastMaker.empty() && !m_copy.lastModel.empty()) {
        lastRow = m_copy.Find(m_copy.lastMaker, m_copy.lastModel);
        // A negative Find result means the pair is missing. The code takes the camera that Add
        // appends to be the last item, so a list of 12 cameras gives lastRow 11.
        if (lastRow < 0) {
            m_copy.Add(m_copy.lastMaker, m_copy.lastModel, 1.0);
            lastRow = static_cast<int>(m_copy.items.size()) - 1;
        }
    }

    // 2. The table: one row selected at a time, nothing sorted or edited.
    m_model = new CEflTableModel(m_copy, this);
    m_table = new QTableView(this);
    m_table->setObjectName(QString::number(IDC_CAMERAS));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSortingEnabled(false);
    m_table->setShowGrid(true);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionsClickable(false);
    m_table->horizontalHeader()->setHighlightSections(false);
    // The row height follows the font: a line of text plus 8 pixels, so a 16-pixel font gives
    // 24-pixel rows.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 8);
    // The columns' own widths, or more where a header needs it to be read whole.
    const int widths[CEflTableModel::kColumnCount] = {165, 175, 110};
    // total starts with the frame on both sides plus room for a vertical scroll bar. For example,
    // a 1-pixel frame, a 17-pixel bar and the columns 165 + 175 + 110 give a minimum width of 2 +
    // 17 + 450 = 469.
    int total = 2 * m_table->frameWidth() + m_table->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < CEflTableModel::kColumnCount; ++column) {
        // The header's size hint widens a column only when its caption needs more than the fixed
        // width.
        const int width = std::max(widths[column], m_table->horizontalHeader()->sectionSizeHint(column));
        m_table->setColumnWidth(column, width);
        total += width;
    }
    m_table->setMinimumWidth(total);

    // Buttons are not auto-default, so a focused button on this page does not take Enter away from
    // the dialog's own default button.
    const auto button = [this](unsigned id, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::number(id));
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* import = button(IDC_IMPORT, "Импорт");
    QPushButton* exportButton = button(IDC_EXPORT, "Экспорт");
    QPushButton* edit = button(IDC_EDIT, "Радактировать");
    QPushButton* remove = button(IDC_DELETE, "Удалить");
    connect(import, &QPushButton::clicked, this, &CCustomize35mmEquivDlgPage::OnImport);
    connect(exportButton, &QPushButton::clicked, this, &CCustomize35mmEquivDlgPage::OnExport);
    connect(edit, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(remove, &QPushButton::clicked, this, &CCustomize35mmEquivDlgPage::OnDelete);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(import);
    buttons->addWidget(exportButton);
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_table, 0, 0);
    layout->addLayout(buttons, 0, 1);
    layout->setColumnStretch(0, 1);

    // 3. The last camera selected and in view.
    if (lastRow >= 0) {
        m_table->selectRow(lastRow);
        m_table->setCurrentIndex(m_model->index(lastRow, 0));
        m_table->scrollTo(m_model->index(lastRow, 0));
    }
}

// With single selection at most one row is selected, so the first entry is the only one. An empty
// selection gives -1, which OnEdit and OnDelete treat as nothing to do.
int CCustomize35mmEquivDlgPage::SelectedRow() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

CCustomize35mmEquivDlg* CCustomize35mmEquivDlgPage::OnEdit()
{
    const int row = SelectedRow();
    if (row < 0) {
        return nullptr;
    }
    // The reference only fills the dialog before it opens. The accepted handler captures the row
    // index, not this reference.
    const CEflItem& item = m_copy.items[static_cast<std::size_t>(row)];
    auto* dialog = new CCustomize35mmEquivDlg(m_prompts, this);
    // The dialog frees itself when it closes, so the returned pointer is good only while the
    // dialog is shown.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetCamera(item.maker, item.model, item.factor);
    // The dialog is window-modal: nothing else of the options dialog changes
    // the copy while it is open.
    connect(dialog, &QDialog::accepted, this, [this, dialog, row] {
        // The bound check keeps the row from indexing past the end if the list has become shorter
        // since the dialog opened.
        if (row < static_cast<int>(m_copy.items.size())) {
            m_copy.items[static_cast<std::size_t>(row)].factor = dialog->Factor();
            // Only this row's factor changed and the row count did not, so notifying that one row
            // is enough.
            m_model->RowChanged(row);
        }
    });
    // open returns at once, so OnEdit returns while the dialog is still shown, and the factor
    // arrives later through accepted.
    dialog->open();
    return dialog;
}

void CCustomize35mmEquivDlgPage::OnDelete()
{
    const int row = SelectedRow();
    if (row < 0) {
        return;
    }
    // Erasing moves every later camera up one index. Reset makes the model re-read all rows, and a
    // model reset also clears the table's selection.
    m_copy.items.erase(m_copy.items.begin() + row);
    m_model->Reset();
}

void CCustomize35mmEquivDlgPage::OnExport()
{
    QString path;
    // A cancelled file dialog returns false, and nothing is written.
    if (!m_dialogs.ChooseSaveFile(window(), CameraFileRequest(true), path)) {
        return;
    }
    // The copy is saved as it stands, so edits not yet applied are exported too.
    if (FAILED(m_copy.SaveCameraFactors(path.toStdString()))) {
        ShowFileMessage(m_prompts, window(), ResId::IDS_CANNOT_OPEN_FILE, path);
    }
}

void CCustomize35mmEquivDlgPage::OnImport()
{
    QString path;
    if (!m_dialogs.ChooseOpenFile(window(), CameraFileRequest(false), path)) {
        return;
    }
    // Read into a scratch list, so that a file that does not read leaves
    // the page's cameras as they were.
    CEflList loaded;
    // Any load failure shows the bad-format text, whatever its cause.
    if (FAILED(loaded.LoadCameraFactors(path.toStdString()))) {
        ShowFileMessage(m_prompts, window(), ResId::IDS_BAD_FILE_FORMAT, path);
        return;
    }
    // Only items are taken. m_copy's lastMaker and lastModel stay, and the row added at
    // construction disappears if the file lacks that camera.
    m_copy.items = std::move(loaded.items);
    m_model->Reset();
}

// The row added at construction for the last camera is part of the copy, so it stays in the
// frame's list from then on.
void CCustomize35mmEquivDlgPage::Apply()
{
    *m_cameras = m_copy;
}
