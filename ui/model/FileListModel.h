// The file list's rows and columns: one row per image file of the folder
// being shown, one column per known tag of the frame's column list. Each row
// keeps the file's place and the values of its column tags, read once when
// the row is added; the cells show them as display texts. Model order is
// view order: a sort reorders the rows themselves.
//
// Columns: entry i of the column list gets a column when the registry knows
// its key; unknown keys get none, so a view column is mapped to its entry
// (ColumnEntry) wherever a width or key is looked up.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QAbstractTableModel>

#include "metadata/ImiImage.h"
#include "metadata/ImiVar.h"
#include "metadata/TagsRegistry.h"
#include "platform/ItemIdList.h"
#include "ui/model/SettingsRecords.h"

// One file of the list.
struct CFileListRow {
    std::string folder; // the folder that holds the file
    CItemIDList pidl;   // the file's one-item id below `folder`
    std::string path;   // the file's full path
    // One value per entry of the column list when the row was made (null:
    // the file has no such tag).
    std::vector<ZEVUza::CImiVarPtr> values;
};

class CFileListModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    // The role under which a row's file path is given (column 0).
    static constexpr int PathRole = Qt::UserRole + 1;

    // `columns` is the frame's column list: read for keys and written for
    // widths. Both outlive the model.
    CFileListModel(const ZEVUza::CTagsRegistryServer& registry, std::vector<CColumnInfo>& columns,
                   QObject* parent = nullptr);
    ~CFileListModel() override;

    // Empties the list and makes the columns anew from the column list.
    void RebuildColumns();
    // Adds a row for the file at the end with the values of `image`'s
    // metadata (none when it has no set). False, nothing added, without an
    // image or an id.
    bool AddFile(const std::string& folder, LPCITEMIDLIST item, const ZEVUza::CImiPtr<ZEVUza::CImiImage>& image);
    // Adds a made row at the end (its values sized to the column list).
    void AddRow(CFileListRow row);
    // Adds made rows at the end, in their order, in one insertion.
    void AddRows(std::vector<CFileListRow> rows);
    void DeleteAllRows();
    // Gives row `row` the values of a rewritten image (none when it has no
    // metadata set). Without an image (the file does not open any more) the
    // row keeps its values.
    void RefreshRow(int row, const ZEVUza::CImiPtr<ZEVUza::CImiImage>& image);

    const CFileListRow* GetRow(int row) const;
    // The column-list entry of view column `column`; -1 when there is none.
    int ColumnEntry(int column) const;
    // The width stored in the entry of view column `column` (-1: the
    // default width; also for no entry).
    int StoredWidth(int column) const;
    // Stores the width of view column `column` in its entry.
    void SetColumnWidth(int column, int width);
    // While locked (a command run addresses rows by index) sort does nothing.
    void SetSortLocked(bool locked) { m_sortLocked = locked; }
    bool IsSortLocked() const { return m_sortLocked; }

    // Where column 0's picture comes from (the file's path in, a QIcon as
    // QVariant out); unset: no picture.
    void SetIconSource(std::function<QVariant(const std::string& path)> source) { m_iconSource = std::move(source); }

    // Compares two values of a column: two missing values are equal, a
    // missing value is less than any other; otherwise the values' own
    // comparison.
    static int CompareValues(const ZEVUza::CImiVar* first, const ZEVUza::CImiVar* second);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A stable sort by the column's values: missing values first in ascending
    // order, last in descending order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct Column {
        int entry = -1;
        Qt::Alignment alignment = Qt::AlignLeft;
        QString title;
    };
    void FillValues(CFileListRow& row, const ZEVUza::CImiPtr<ZEVUza::CImiImage>& image) const;

    const ZEVUza::CTagsRegistryServer& m_registry;
    std::vector<CColumnInfo>& m_columnList;
    std::vector<Column> m_columns;
    std::vector<CFileListRow> m_rows;
    bool m_sortLocked = false;
    std::function<QVariant(const std::string& path)> m_iconSource;
};
