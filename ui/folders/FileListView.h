// The file list: the main frame's central widget, a table over
// CFileListModel (model order is view order). Rows are selected whole,
// several at once; a header click sorts by that column's values; a column
// resize is stored in the column list entry the column shows. A column whose
// width the user never chose (its entry still holds the default width) is
// widened to its widest cell and its header, never beyond the view's width;
// that width is not stored. The first row added to an empty list becomes
// current and selected; every change of the current row is announced (the
// property pane shows that file).
#pragma once

#include <vector>

#include <QHash>
#include <QIcon>
#include <QTableView>

#include "ui/model/FileListModel.h"

class CFileListView final : public QTableView {
    Q_OBJECT

public:
    CFileListView(const ZEVUza::CTagsRegistryServer& registry, std::vector<CColumnInfo>& columns,
                  QWidget* parent = nullptr);

    CFileListModel* Model() const { return m_model; }
    // Empties the list and builds the columns from the column list, with the
    // stored widths (-1: the default width).
    void RebuildColumns();
    // Adds the file's row (see CFileListModel::AddFile); the sort mark goes,
    // the new row is not sorted in.
    bool AddFile(const std::string& folder, LPCITEMIDLIST item, const ZEVUza::CImiPtr<ZEVUza::CImiImage>& image);
    // Adds made rows at the end, in one insertion, as AddFile adds one.
    void AddRows(std::vector<CFileListRow> rows);
    void DeleteAllRows();
    // The row of the current item; null when there is none.
    const CFileListRow* GetFocusedRow() const;
    // The selected rows, top to bottom.
    std::vector<int> SelectedRows() const;
    void RefreshFileRow(int row, const ZEVUza::CImiPtr<ZEVUza::CImiImage>& image);
    // Keeps the rows in place while a command run addresses them by index.
    void SetSortLocked(bool locked);

signals:
    // The current row changed; the file's path, or empty for none.
    void focusedRowChanged(const std::string& path);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QVariant IconFor(const std::string& path);
    // The widths of the columns that follow their contents: what their
    // headers need (the rows forgotten), and the widest of that and what row
    // `row` needs.
    void MeasureHeaders();
    void MeasureRow(int row);
    // Gives each column that follows its contents its width.
    void ApplyContentWidths();

    // Per view column: whether it follows its contents, and the widest of
    // its header and cells so far.
    struct ContentWidth {
        bool follows = false;
        int width = 0;
    };
    std::vector<ContentWidth> m_content;

    CFileListModel* m_model = nullptr;
    bool m_building = false;
    QHash<QString, QIcon> m_icons;
};
