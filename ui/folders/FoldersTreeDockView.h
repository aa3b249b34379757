// The folder tree pane: a tree of folders that the user picks the shown
// folder from. The program's tree starts at the user's places (home, the file
// system, mounted media; see CFolderTreeModel). Children are listed when a folder is first
// expanded and listed anew on every expand and collapse; a folder that
// cannot be listed does not expand.
//
// Selection: folderSelected tells whether the user made the change (mouse,
// keyboard) or the program did (SelectPath, a refill); the frame reads the
// folder for the user's changes. Collapsing a folder that holds the current
// one (or is it) makes it current by program and announces
// collapsedToFolder, so that the frame reads it.
#pragma once

#include <QTreeView>
#include <QWidget>

#include "ui/model/FolderTreeModel.h"

class CFoldersTreeDockView final : public QWidget {
    Q_OBJECT

public:
    // `rootFolder`: the folder whose folders are the top level; empty: the
    // user's places (the program's tree).
    explicit CFoldersTreeDockView(QWidget* parent = nullptr, const std::string& rootFolder = {});

    QTreeView* Tree() const { return m_tree; }
    CFolderTreeModel* Model() const { return m_model; }

    // Lists the folders of `parent` (invalid: the top level).
    HRESULT FillChildren(const QModelIndex& parent = {});
    // The child of `parent` with the one-item id `id`; invalid when none.
    QModelIndex FindChildItem(LPCITEMIDLIST id, const QModelIndex& parent) const;
    // Makes the folder of the absolute id list current by program: level by
    // level from the top, each found folder expanded. Under places, from the
    // place that holds the folder (home before the file system for a folder
    // of the home); a level not found (a hidden folder) ends the walk at the
    // folder above it. Under a root folder, the levels of the root itself
    // skipped; a level not found leaves the next one to be sought among the
    // top level. Nothing found (or an empty list): the first top-level
    // folder. False when the tree is empty.
    bool SelectPath(LPCITEMIDLIST absolute);
    // The current folder's record; null when no folder is current.
    const CFolderTreeItem* SelectedFolder() const;
    // Lists the current folder's folders anew (F5): one made or removed
    // since shows or goes. Nothing without a current folder; the listing's
    // failure otherwise (the folder then shows no children).
    HRESULT RefillSelected();

signals:
    void folderSelected(const CFolderTreeItem* folder, bool byUser);
    void collapsedToFolder(const CFolderTreeItem* folder);

protected:
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnExpanded(const QModelIndex& index);
    void OnCollapsed(const QModelIndex& index);
    void SelectByProgram(const QModelIndex& index);
    bool SelectUnderPlaces(LPCITEMIDLIST absolute);
    QVariant IconFor(const std::string& path);

    QTreeView* m_tree = nullptr;
    CFolderTreeModel* m_model = nullptr;
    // Above 0 while the program changes the tree.
    int m_programChange = 0;
    QVariant m_folderIcon;
};
