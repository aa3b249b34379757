/*
 * Shows CFileListModel rows as a table and keeps auto-sized columns as wide as their contents.
 * m_content holds, per column, whether it follows its contents and the widest header or cell seen
 * so far. MeasureHeaders resets those widths, MeasureRow widens them for each added or refreshed
 * row, and ApplyContentWidths sets them on the header. m_building marks widths set by the code, so
 * the sectionResized handler stores, and stops auto-sizing, only widths the user drags. Adding
 * rows clears the sort mark and makes row 0 current when the list was empty.
 */
#include "ui/folders/FileListView.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QStyleOptionViewItem>

#include "ui/folders/PathMenu.h"
#include "ui/widgets/TypeAheadKeys.h"

CFileListView::CFileListView(const ZEVUza::CTagsRegistryServer& registry, std::vector<CColumnInfo>& columns,
                             QWidget* parent)
    : QTableView(parent), m_model(new CFileListModel(registry, columns, this))
{
    setObjectName(QStringLiteral("fileList"));
    // The model asks the view for each row's icon by path; IconFor caches the icons.
    m_model->SetIconSource([this](const std::string& path) { return IconFor(path); });
    setModel(m_model);
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setTabKeyNavigation(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView* header = horizontalHeader();
    header->setSectionsMovable(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // -1 shows no sort mark at first.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    // A cleared indicator reports column -1 and does not sort.
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
        if (column >= 0) {
            m_model->sort(column, order);
        }
    });
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (!m_building) {
            // The user's width: stored, and the column no longer follows
            // its contents.
            m_model->SetColumnWidth(column, width);
            if (column >= 0 && column < static_cast<int>(m_content.size())) {
                m_content[static_cast<std::size_t>(column)].follows = false;
            }
        }
    });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                // With no current row, GetRow gives null and an empty path is announced.
                const CFileListRow* row = m_model->GetRow(current.row());
                emit focusedRowChanged(row != nullptr ? row->path : std::string());
            });
    ClaimTypeAheadKeys(this);
}

QVariant CFileListView::IconFor(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    const QString suffix = info.suffix().toLower();
    auto it = m_icons.find(suffix);
    if (it == m_icons.end()) {
        // Icons are cached per lowercase suffix, so "a.JPG" and "b.jpg" share one entry. The
        // provider is built once and shared by every view.
        static const QFileIconProvider provider;
        it = m_icons.insert(suffix, provider.icon(info));
    }
    return QVariant::fromValue(it.value());
}

void CFileListView::RebuildColumns()
{
    m_building = true;
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_model->RebuildColumns();
    // Every column's measurement is reset to the new column count.
    m_content.assign(static_cast<std::size_t>(m_model->columnCount()), {});
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const int width = m_model->StoredWidth(column);
        setColumnWidth(column, width >= 0 ? width : horizontalHeader()->defaultSectionSize());
        // A column follows its contents only while its stored width is -1 or the default width.
        m_content[static_cast<std::size_t>(column)].follows = width == -1 || width == CColumnInfo::kDefaultWidth;
    }
    m_building = false;
    MeasureHeaders();
    ApplyContentWidths();
}

void CFileListView::MeasureHeaders()
{
    for (std::size_t column = 0; column < m_content.size(); ++column) {
        // Header widths replace the earlier measurements, so the widths of rows already measured
        // are forgotten.
        m_content[column].width = horizontalHeader()->sectionSizeHint(static_cast<int>(column));
    }
}

void CFileListView::MeasureRow(int row)
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // One pixel is added for the grid line when the grid is shown.
    const int grid = showGrid() ? 1 : 0;
    for (std::size_t column = 0; column < m_content.size(); ++column) {
        ContentWidth& content = m_content[column];
        if (!content.follows) {
            continue;
        }
        const QModelIndex index = m_model->index(row, static_cast<int>(column));
        const int width = itemDelegateForIndex(index)->sizeHint(option, index).width() + grid;
        content.width = std::max(content.width, width);
    }
}

void CFileListView::ApplyContentWidths()
{
    // The flag is restored rather than cleared, so calls made during a build keep it set.
    const bool building = m_building;
    m_building = true;
    const int room = viewport()->width();
    for (std::size_t column = 0; column < m_content.size(); ++column) {
        const ContentWidth& content = m_content[column];
        if (!content.follows) {
            continue;
        }
        const int stored = m_model->StoredWidth(static_cast<int>(column));
        const int least = stored >= 0 ? stored : horizontalHeader()->defaultSectionSize();
        // The content width is capped at the viewport width but kept at least the stored or
        // default width. For example, content 900 in a 600 viewport with a least of 80 gives 600,
        // and content 50 gives 80.
        const int width = std::max(least, std::min(content.width, room));
        if (columnWidth(static_cast<int>(column)) != width) {
            setColumnWidth(static_cast<int>(column), width);
        }
    }
    m_building = building;
}

void CFileListView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // A change of viewport width changes the cap, so the widths are applied again.
    ApplyContentWidths();
}

bool CFileListView::AddFile(const std::string& folder, LPCITEMIDLIST item,
                            const ZEVUza::CImiPtr<ZEVUza::CImiImage>& image)
{
    m_building = true;
    // The new row is appended unsorted, so the sort mark goes.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_building = false;
    if (!m_model->AddFile(folder, item, image)) {
        return false;
    }
    // Only the new last row is measured.
    MeasureRow(m_model->rowCount() - 1);
    ApplyContentWidths();
    // The first row in an empty list becomes current and selected, which announces its path
    // through currentRowChanged.
    if (m_model->rowCount() == 1 && !currentIndex().isValid()) {
        selectionModel()->setCurrentIndex(m_model->index(0, 0),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    return true;
}

void CFileListView::AddRows(std::vector<CFileListRow> rows)
{
    if (rows.empty()) {
        return;
    }
    m_building = true;
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_building = false;
    // The new rows are first..rowCount()-1.
    const int first = m_model->rowCount();
    m_model->AddRows(std::move(rows));
    for (int row = first; row < m_model->rowCount(); ++row) {
        MeasureRow(row);
    }
    ApplyContentWidths();
    if (first == 0 && !currentIndex().isValid()) {
        selectionModel()->setCurrentIndex(m_model->index(0, 0),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void CFileListView::DeleteAllRows()
{
    m_model->DeleteAllRows();
    // Once the list is empty, only header widths remain, so following columns shrink back.
    MeasureHeaders();
    ApplyContentWidths();
}

const CFileListRow* CFileListView::GetFocusedRow() const
{
    return m_model->GetRow(currentIndex().row());
}

std::vector<int> CFileListView::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    // selectedRows follows selection order, so the rows are sorted top to bottom.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CFileListView::RefreshFileRow(int row, const ZEVUza::CImiPtr<ZEVUza::CImiImage>& image)
{
    m_model->RefreshRow(row, image);
    // Only a row inside the model is measured.
    if (row >= 0 && row < m_model->rowCount()) {
        MeasureRow(row);
        ApplyContentWidths();
    }
    // A refreshed row other than the current one loses its selection; the current row keeps it.
    if (row != currentIndex().row()) {
        selectionModel()->select(m_model->index(row, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
}

void CFileListView::SetSortLocked(bool locked)
{
    m_model->SetSortLocked(locked);
    // Header clicks are switched off while locked, so the user cannot re-sort.
    horizontalHeader()->setSectionsClickable(!locked);
}

void CFileListView::contextMenuEvent(QContextMenuEvent* event)
{
    // The keyboard: the first selected row, below its cells; the mouse: only
    // on a row.
    int row = -1;
    QPoint at;
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const std::vector<int> rows = SelectedRows();
        if (rows.empty()) {
            return;
        }
        row = rows.front();
        const QRect rect = visualRect(m_model->index(row, 0));
        at = viewport()->mapToGlobal(rect.bottomLeft());
    } else {
        // A click off the rows gives row -1, GetRow gives null, and no menu is shown.
        row = indexAt(viewport()->mapFromGlobal(event->globalPos())).row();
        at = event->globalPos();
    }
    if (const CFileListRow* record = m_model->GetRow(row)) {
        ShowPathMenu(this, QString::fromStdString(record->path), at);
    }
}
