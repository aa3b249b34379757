/*
 * Presents a CEflList read-only through Qt's table model interface. rowCount and data read the
 * list's items directly by row, so the model holds only a reference and every call sees the list
 * as it is now. Because nothing is copied, whoever adds, removes or edits items must call Reset or
 * RowChanged afterwards so attached views refresh, and the list must outlive the model.
 */
#include "ui/model/CameraTableModel.h"

#include "platform/CNumbers.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

std::string FormatCameraFactor(double factor)
{
    // Written as a negated >= so that NaN, which fails every comparison, lands here too, along
    // with negative factors and factors under 0.00001 such as 0.000005.
    if (!(factor >= 0.00001)) {
        return "Not Defined";
    }
    return CNumbers::FormatFixed(factor, 4);
}

CEflTableModel::CEflTableModel(const CEflList& list, QObject* parent) : QAbstractTableModel(parent), m_list(list) {}

int CEflTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_list.items.size());
}

int CEflTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant CEflTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const CEflItem& item = m_list.items[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case kMaker:
            return QString::fromStdString(item.maker);
        case kModel:
            return QString::fromStdString(item.model);
        default:
            // Any column past kModel is the factor. checkIndex has already limited columns to
            // below kColumnCount, so only kFactor reaches this branch.
            return QString::fromStdString(FormatCameraFactor(item.factor));
        }
    }
    if (role == Qt::TextAlignmentRole) {
        return index.column() == kFactor ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                         : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

QVariant CEflTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        static constexpr unsigned kHeaders[kColumnCount] = {ResId::IDS_EFL_MAKER, ResId::IDS_EFL_MODEL,
                                                            ResId::IDS_EFL_FACTOR};
        return QString::fromStdString(LoadResString(kHeaders[section]));
    }
    if (role == Qt::TextAlignmentRole) {
        return section == kFactor ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                  : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

Qt::ItemFlags CEflTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void CEflTableModel::Reset()
{
    // An empty reset pair is enough because the data lives in the list. Views simply query
    // rowCount and data again after endResetModel.
    beginResetModel();
    endResetModel();
}

void CEflTableModel::RowChanged(int row)
{
    if (row >= 0 && row < rowCount()) {
        emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
    }
}
