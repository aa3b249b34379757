// The folder tree's nodes: the folders below the tree's top level, folders
// only (folders after links, no names beginning
// with "."), each carrying its CFolderTreeItem. A node's children are listed
// when it is filled and listed anew on every Refill (the tree refills on
// every expand and collapse), sorted the way people read names: numbers by
// value, case ignored (img2 before img10), ties by bytes. A node shows an
// expand arrow while a first subfolder was seen in it or it has children.
//
// The top level is either the user's places (the program's tree: the home
// folder under its own name, then the whole file system "/", then each
// mounted medium under /media/$USER and /run/media/$USER), or the folders
// of one root folder (a test roots the tree in a folder of its own).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemModel>

#include "platform/HResult.h"
#include "ui/model/FolderTreeItem.h"

// One top-level place of the tree: what it shows and the folder it is.
struct CFolderPlace {
    std::string name;
    std::string path;
    bool operator==(const CFolderPlace&) const = default;
};

// The user's places: the home folder ($HOME, shown under its own name),
// "/" (shown as `fileSystemName`), then the folders of /media/$USER and of
// /run/media/$USER (mounted media, by name, hidden ones left out). A home
// that is not a folder, or that is "/" itself, is left out.
std::vector<CFolderPlace> UserFolderPlaces(const std::string& fileSystemName);

class CFolderTreeModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    // `rootFolder`: an absolute folder path whose folders are the top level.
    explicit CFolderTreeModel(QObject* parent = nullptr, const std::string& rootFolder = "/");
    // The top level is `places`, in this order (those that are not folders
    // when the level is filled are left out).
    CFolderTreeModel(QObject* parent, std::vector<CFolderPlace> places);
    ~CFolderTreeModel() override;

    // The top-level place that holds `path` (an absolute path): the place
    // whose folder is the longest leading part of it; invalid when none does
    // (or the tree is rooted in a folder). `below` receives the names of the
    // levels under that place.
    QModelIndex PlaceHolding(const std::string& path, std::vector<std::string>& below) const;
    bool HasPlaces() const { return !m_places.empty(); }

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
    // Makes the top level from the places (the root's children are gone).
    void FillPlaces();

    std::unique_ptr<Node> m_root;
    std::vector<CFolderPlace> m_places;
    std::function<QVariant(const std::string& path)> m_iconSource;
    // True while FillChildren changes the rows (and tells its listeners).
    bool m_changing = false;
};
