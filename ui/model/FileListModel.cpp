/*
 * Serves the file list as a Qt table model over rows of CFileListRow and columns built from the
 * frame's column list. RebuildColumns resets the model and makes one Column for each list entry
 * whose key names a tag node, recording that entry's index so that view columns map back to the
 * list. Row values are indexed by list entry, not by view column. Rows are appended through
 * AddFile, AddRow or AddRows, refreshed in place by RefreshRow, and formatted through the registry
 * on each data request. sort moves the rows themselves and remaps persistent indexes, so
 * selections follow their files.
 */
#include "ui/model/FileListModel.h"

#include <algorithm>

#include "metadata/ImiMetadata.h"

using namespace ZEVUza;

namespace {

// Value types shown right-aligned (numbers), unless the tag is an
// enumeration: ushort, ulong, urational, slong, srational.
bool IsRightAligned(const CTagsRegNodeTag& node)
{
    // Enumerations show named values as text, so they stay left-aligned whatever their value type.
    if (node.IsKindOf(&CTagsRegNodeEnum::s_classInfo)) {
        return false;
    }
    switch (node.GetType()) {
    case 3:
    case 4:
    case 5:
    case 9:
    case 10:
        return true;
    default:
        return false;
    }
}

} // namespace

CFileListModel::CFileListModel(const CTagsRegistryServer& registry, std::vector<CColumnInfo>& columns, QObject* parent)
    : QAbstractTableModel(parent), m_registry(registry), m_columnList(columns)
{
}

CFileListModel::~CFileListModel() = default;

void CFileListModel::RebuildColumns()
{
    // Rows are cleared along with the columns because their values were sized to and indexed by
    // the old list.
    beginResetModel();
    m_rows.clear();
    m_columns.clear();
    for (std::size_t i = 0; i < m_columnList.size(); ++i) {
        const TagKey key = m_columnList[i].key;
        // The key's three ids are bits 24 and up, bits 16 to 23, and the low 16 bits; key
        // 0x01020003 gives {1, 2, 3}.
        const CTagsRegNode* node = m_registry.FindNodeByIds(
            {static_cast<int>(key >> 24), static_cast<int>((key >> 16) & 0xFF), static_cast<int>(key & 0xFFFF)});
        const auto* tag = node != nullptr && node->IsKindOf(&CTagsRegNodeTag::s_classInfo)
                              ? static_cast<const CTagsRegNodeTag*>(node)
                              : nullptr;
        // An entry without a tag node gets no view column but keeps its index in the list, so
        // entry indexes and view column numbers can differ.
        if (tag == nullptr) {
            continue;
        }
        Column column;
        column.entry = static_cast<int>(i);
        column.alignment = (IsRightAligned(*tag) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        column.title = QString::fromStdString(m_registry.GetTagTitle(key));
        m_columns.push_back(column);
    }
    endResetModel();
}

void CFileListModel::FillValues(CFileListRow& row, const CImiPtr<CImiImage>& image) const
{
    // Every slot starts null, so a file without metadata shows empty cells and no value from an
    // earlier fill remains.
    row.values.assign(m_columnList.size(), CImiVarPtr());
    const CImiPtr<CImiMetadata> metadata = image != nullptr ? image->GetMetadata() : CImiPtr<CImiMetadata>();
    if (metadata == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < m_columnList.size(); ++i) {
        row.values[i] = metadata->GetValue(m_columnList[i].key);
    }
}

bool CFileListModel::AddFile(const std::string& folder, LPCITEMIDLIST item, const CImiPtr<CImiImage>& image)
{
    CFileListRow row;
    if (image == nullptr || item == nullptr || !GetDisplayName(folder, item, SHGDN_FORPARSING, row.path)) {
        return false;
    }
    row.folder = folder;
    row.pidl = item;
    FillValues(row, image);
    AddRow(std::move(row));
    return true;
}

void CFileListModel::AddRow(CFileListRow row)
{
    // Values are padded with nulls, or cut, to the list's size so that data can index them by
    // entry.
    row.values.resize(m_columnList.size());
    const int at = static_cast<int>(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.push_back(std::move(row));
    endInsertRows();
}

void CFileListModel::AddRows(std::vector<CFileListRow> rows)
{
    if (rows.empty()) {
        return;
    }
    const int at = static_cast<int>(m_rows.size());
    // All rows go in as one insertion: appending 3 rows to 5 signals rows 5 to 7.
    beginInsertRows({}, at, at + static_cast<int>(rows.size()) - 1);
    for (CFileListRow& row : rows) {
        row.values.resize(m_columnList.size());
        m_rows.push_back(std::move(row));
    }
    endInsertRows();
}

void CFileListModel::DeleteAllRows()
{
    if (m_rows.empty()) {
        return;
    }
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void CFileListModel::RefreshRow(int row, const CImiPtr<CImiImage>& image)
{
    // A file that no longer opens (deleted or moved away meanwhile) keeps
    // what the row showed: a row of empty cells would name no file at all.
    if (row < 0 || row >= rowCount() || image == nullptr) {
        return;
    }
    FillValues(m_rows[static_cast<std::size_t>(row)], image);
    // With no view columns there is no valid index range to signal.
    if (!m_columns.empty()) {
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
}

const CFileListRow* CFileListModel::GetRow(int row) const
{
    return row >= 0 && row < rowCount() ? &m_rows[static_cast<std::size_t>(row)] : nullptr;
}

int CFileListModel::ColumnEntry(int column) const
{
    return column >= 0 && column < columnCount() ? m_columns[static_cast<std::size_t>(column)].entry : -1;
}

int CFileListModel::StoredWidth(int column) const
{
    const int entry = ColumnEntry(column);
    return entry >= 0 && entry < static_cast<int>(m_columnList.size())
               ? m_columnList[static_cast<std::size_t>(entry)].width
               : -1;
}

void CFileListModel::SetColumnWidth(int column, int width)
{
    const int entry = ColumnEntry(column);
    if (entry >= 0 && entry < static_cast<int>(m_columnList.size())) {
        m_columnList[static_cast<std::size_t>(entry)].width = width;
    }
}

int CFileListModel::CompareValues(const CImiVar* first, const CImiVar* second)
{
    if (first == nullptr || second == nullptr) {
        // Null sorts below non-null: (null, x) gives 0 - 1 = -1, (x, null) gives 1, and (null,
        // null) gives 0.
        return (first != nullptr ? 1 : 0) - (second != nullptr ? 1 : 0);
    }
    const int result = first->Compare(second);
    // The value's own comparison result is reduced to -1, 0 or 1.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int CFileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CFileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant CFileListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const CFileListRow& row = m_rows[static_cast<std::size_t>(index.row())];
    const Column& column = m_columns[static_cast<std::size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole: {
        const std::size_t entry = static_cast<std::size_t>(column.entry);
        // An entry beyond the row's values, or a null value, shows as an empty cell.
        if (entry >= row.values.size() || row.values[entry] == nullptr) {
            return QString();
        }
        return QString::fromStdString(m_registry.FormatTagValue(m_columnList[entry].key, row.values[entry]));
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column.alignment);
    case Qt::DecorationRole:
        // Only column 0 carries a picture, and only while an icon source is set; the source is
        // called with the row's path on each request.
        if (index.column() == 0 && m_iconSource) {
            return m_iconSource(row.path);
        }
        return {};
    // The path is given for any column of the row, not only column 0.
    case PathRole:
        return QString::fromStdString(row.path);
    default:
        return {};
    }
}

QVariant CFileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    const Column& column = m_columns[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole) {
        return column.title;
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(column.alignment);
    }
    return {};
}

void CFileListModel::sort(int column, Qt::SortOrder order)
{
    const int entry = ColumnEntry(column);
    // A locked sort, a view column without an entry, or fewer than two rows leaves the order as it
    // is and sends no layout signals.
    if (m_sortLocked || entry < 0 || m_rows.size() < 2) {
        return;
    }
    const std::size_t slot = static_cast<std::size_t>(entry);
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> order_(m_rows.size());
    for (std::size_t i = 0; i < order_.size(); ++i) {
        order_[i] = static_cast<int>(i);
    }
    auto valueOf = [&](int row) -> const CImiVar* {
        const CFileListRow& r = m_rows[static_cast<std::size_t>(row)];
        return slot < r.values.size() ? r.values[slot].Get() : nullptr;
    };
    // stable_sort keeps equal values in their current order. Descending order tests result > 0
    // instead of reversing the sorted list, so ties still keep that order and nulls land last.
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
        const int result = CompareValues(valueOf(a), valueOf(b));
        return order == Qt::AscendingOrder ? result < 0 : result > 0;
    });
    std::vector<CFileListRow> sorted;
    sorted.reserve(m_rows.size());
    // newPlace maps each old row to its new row: if order_ is {2, 0, 1}, row 2 goes to 0, row 0 to
    // 1 and row 1 to 2.
    std::vector<int> newPlace(m_rows.size());
    for (std::size_t i = 0; i < order_.size(); ++i) {
        sorted.push_back(std::move(m_rows[static_cast<std::size_t>(order_[i])]));
        newPlace[static_cast<std::size_t>(order_[i])] = static_cast<int>(i);
    }
    m_rows = std::move(sorted);
    // Persistent indexes still hold the old row numbers here, so each one is moved to the newPlace
    // of its row and keeps its column.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        after.push_back(this->index(newPlace[static_cast<std::size_t>(index.row())], index.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
