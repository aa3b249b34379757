// The folder tree's nodes: the folders below a root folder (the program's
// root is "/", so the tree's top level is the folders of "/"; a test roots
// it in a folder of its own), folders only (folders after links, no names beginning
// with "."), each carrying its CFolderTreeItem. A node's children are listed
// when it is filled and listed anew on every Refill (the tree refills on
// every expand and collapse), sorted the way people read names: numbers by
// value, case ignored (img2 before img10), ties by bytes. A node shows an
// expand arrow while a first subfolder was seen in it or it has children.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemModel>

#include "platform/HResult.h"
#include "ui/model/FolderTreeItem.h"

class CFolderTreeModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    // `rootFolder`: an absolute folder path whose folders are the top level.
    explicit CFolderTreeModel(QObject* parent = nullptr, const std::string& rootFolder = "/");
    ~CFolderTreeModel() override;

    // Lists the folders of `parent` (invalid: the top level, the folders of
    // "/") as its children, replacing those it had. S_OK; the system error
    // when the folder cannot be listed (the node then has no children and
    // no arrow).
    HRESULT FillChildren(const QModelIndex& parent);
    // The same as FillChildren (the name the tree's expand and collapse use).
    HRESULT Refill(const QModelIndex& parent) { return FillChildren(parent); }
    // The child of `parent` (invalid: the top level) whose own id is the
    // one-item list `id`; invalid when there is none.
    QModelIndex FindChildItem(LPCITEMIDLIST id, const QModelIndex& parent) const;
    // The node's folder record; null for an invalid index.
    const CFolderTreeItem* FolderItem(const QModelIndex& index) const;
    // The first level of the absolute id list `absolute` that lies below the
    // root folder: the root's own level count when the list starts with the
    // root's levels, otherwise 0 (always 0 for the root "/").
    int FirstLevelBelowRoot(LPCITEMIDLIST absolute) const;
    // True once the node's children have been listed.
    bool IsFilled(const QModelIndex& index) const;

    // Where the pictures come from (a folder path in, a QIcon as QVariant
    // out); unset: none.
    void SetIconSource(std::function<QVariant(const std::string& path)> source) { m_iconSource = std::move(source); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    struct Node;
    Node* NodeOf(const QModelIndex& index) const;

    std::unique_ptr<Node> m_root;
    std::function<QVariant(const std::string& path)> m_iconSource;
    // True while FillChildren changes the rows (and tells its listeners).
    bool m_changing = false;
};
