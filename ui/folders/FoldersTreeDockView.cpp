/*
 * Wraps a folder tree view and its model in a dock pane, and marks which tree changes come from
 * the program rather than the user. Each program-driven step holds a ProgramChange guard on
 * m_programChange: filling, refilling, selecting a path and reacting to an expand or collapse.
 * While that counter is above zero, the currentChanged handler emits folderSelected with byUser
 * false. SelectPath walks the id list level by level, or hands off to SelectUnderPlaces when the
 * model has places, and both end in SelectByProgram. Expanding refills a folder's children;
 * collapsing refills the folder and moves the current item up to it when it lay inside.
 */
#include "ui/folders/FoldersTreeDockView.h"

#include <QContextMenuEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/folders/PathMenu.h"
#include "ui/widgets/TypeAheadKeys.h"

namespace {

// Counts a program change for as long as it lives.
class ProgramChange {
public:
    // Guards may nest, each adding one. For example, SelectPath raises the count to 1, its
    // SelectByProgram raises it to 2, and it falls back to 0 only when the outer guard ends.
    explicit ProgramChange(int& depth) : m_depth(depth) { ++m_depth; }
    ~ProgramChange() { --m_depth; }
    ProgramChange(const ProgramChange&) = delete;
    ProgramChange& operator=(const ProgramChange&) = delete;

private:
    int& m_depth;
};

// A tree that does not make its first item current when it gets the focus
// with none current: only the user or the program picks a folder.
class CFolderTreeView final : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        // Checked before the base handler runs, because QTreeView's focus-in can make the first
        // row current when none is.
        const bool hadCurrent = currentIndex().isValid();
        // Selection-model signals are blocked for the whole handler, so a row made current by the
        // focus never reaches currentChanged or folderSelected.
        const QSignalBlocker blocker(selectionModel());
        QTreeView::focusInEvent(event);
        if (!hadCurrent && currentIndex().isValid()) {
            // Undoes only the row the focus picked; a current row set earlier stays.
            selectionModel()->clear();
        }
    }
};

// Walks up through the parents: true when index is ancestor itself or lies below it, false once
// the invalid root is passed.
bool IsWithin(QModelIndex index, const QModelIndex& ancestor)
{
    for (; index.isValid(); index = index.parent()) {
        if (index == ancestor) {
            return true;
        }
    }
    return false;
}

} // namespace

// With an empty rootFolder the model is built over the user's places, given the file-system
// resource string; otherwise it is rooted at rootFolder.
CFoldersTreeDockView::CFoldersTreeDockView(QWidget* parent, const std::string& rootFolder)
    : QWidget(parent), m_tree(new CFolderTreeView(this)),
      m_model(rootFolder.empty() ? new CFolderTreeModel(this, UserFolderPlaces(LoadResString(ResId::IDS_FILE_SYSTEM)))
                                 : new CFolderTreeModel(this, rootFolder))
{
    setObjectName(QStringLiteral("foldersPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    m_tree->setObjectName(QStringLiteral("folderTree"));
    // The model asks the view for each row's icon, and IconFor gives every path the same folder
    // icon.
    m_model->SetIconSource([this](const std::string& path) { return IconFor(path); });
    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setExpandsOnDoubleClick(true);
    m_tree->setContextMenuPolicy(Qt::DefaultContextMenu);
    // Both the viewport and the tree are filtered, so that a context-menu event reaching either of
    // them is answered by eventFilter.
    m_tree->viewport()->installEventFilter(this);
    m_tree->installEventFilter(this);
    setFocusProxy(m_tree);
    ClaimTypeAheadKeys(m_tree);

    connect(m_tree, &QTreeView::expanded, this, &CFoldersTreeDockView::OnExpanded);
    connect(m_tree, &QTreeView::collapsed, this, &CFoldersTreeDockView::OnCollapsed);
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                if (const CFolderTreeItem* folder = m_model->FolderItem(current)) {
                    // byUser is true only when no ProgramChange is alive. A row for which
                    // FolderItem gives null emits nothing.
                    emit folderSelected(folder, m_programChange == 0);
                }
            });
}

QVariant CFoldersTreeDockView::IconFor(const std::string&)
{
    // The icon is looked up once per view and then cached; the provider is a function-local static
    // shared by all views.
    if (!m_folderIcon.isValid()) {
        static const QFileIconProvider provider;
        m_folderIcon = QVariant::fromValue(provider.icon(QFileIconProvider::Folder));
    }
    return m_folderIcon;
}

HRESULT CFoldersTreeDockView::FillChildren(const QModelIndex& parent)
{
    // Any current-row change the fill causes is reported as the program's.
    ProgramChange change(m_programChange);
    return m_model->FillChildren(parent);
}

QModelIndex CFoldersTreeDockView::FindChildItem(LPCITEMIDLIST id, const QModelIndex& parent) const
{
    return m_model->FindChildItem(id, parent);
}

const CFolderTreeItem* CFoldersTreeDockView::SelectedFolder() const
{
    return m_model->FolderItem(m_tree->currentIndex());
}

HRESULT CFoldersTreeDockView::RefillSelected()
{
    const QModelIndex current = m_tree->currentIndex();
    // With no current folder there is nothing to refill, and the call succeeds.
    if (!current.isValid()) {
        return S_OK;
    }
    ProgramChange change(m_programChange);
    return m_model->Refill(current);
}

void CFoldersTreeDockView::SelectByProgram(const QModelIndex& index)
{
    ProgramChange change(m_programChange);
    // ClearAndSelect makes index current and the only selected row; the resulting currentChanged
    // fires inside the guard.
    m_tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_tree->scrollTo(index);
}

bool CFoldersTreeDockView::SelectPath(LPCITEMIDLIST absolute)
{
    ProgramChange change(m_programChange);
    if (m_model->HasPlaces()) {
        return SelectUnderPlaces(absolute);
    }
    const CItemIDList path(absolute);
    QModelIndex current;
    bool haveCurrent = false;
    const int count = PidlCount(path);
    // Starts below the levels the model's root covers. Each level is sought under the last found
    // item, and after a miss the next level is sought at the top level. Example: for levels a/b/c
    // with b missing, a is expanded, b fails, and c is sought among the top-level rows.
    for (int level = m_model->FirstLevelBelowRoot(path); level < count; ++level) {
        const CItemIDList id = path.GetItem(level);
        const QModelIndex parent = haveCurrent ? current : QModelIndex();
        current = m_model->FindChildItem(id, parent);
        haveCurrent = current.isValid();
        if (haveCurrent) {
            m_tree->expand(current);
            // The expansion lists the children anew: find the item again.
            current = m_model->FindChildItem(id, parent);
            haveCurrent = current.isValid();
        }
    }
    // When the last level was not found, or there were no levels, the first top-level row is
    // chosen, even if earlier levels matched.
    if (!haveCurrent) {
        current = m_model->index(0, 0);
    }
    // An empty model has no row 0, so nothing is selected.
    if (!current.isValid()) {
        return false;
    }
    SelectByProgram(current);
    return true;
}

bool CFoldersTreeDockView::SelectUnderPlaces(LPCITEMIDLIST absolute)
{
    std::string path;
    if (absolute != nullptr) {
        // A null id list leaves path empty, and the first top-level row is then chosen.
        GetDisplayName("/", absolute, SHGDN_FORPARSING, path);
    }
    std::vector<std::string> below;
    // PlaceHolding gives the place's index and, in below, the names to descend through one after
    // another.
    QModelIndex current = path.empty() ? QModelIndex() : m_model->PlaceHolding(path, below);
    if (current.isValid()) {
        for (const std::string& name : below) {
            // Each folder is expanded before its child is sought; the expansion runs OnExpanded,
            // which lists that folder's children.
            m_tree->expand(current);
            CItemIDList id;
            id.Attach(PidlFromName(name));
            const QModelIndex child = m_model->FindChildItem(id, current);
            if (!child.isValid()) {
                // A name with no matching child stops the walk, and the deepest folder found is
                // selected.
                break;
            }
            current = child;
        }
    } else {
        current = m_model->index(0, 0);
    }
    if (!current.isValid()) {
        return false;
    }
    SelectByProgram(current);
    return true;
}

void CFoldersTreeDockView::OnExpanded(const QModelIndex& index)
{
    ProgramChange change(m_programChange);
    // A folder whose listing fails is folded back. The collapse then runs OnCollapsed, which
    // refills it once more.
    if (FAILED(m_model->Refill(index))) {
        m_tree->collapse(index);
    }
}

void CFoldersTreeDockView::OnCollapsed(const QModelIndex& index)
{
    const QModelIndex current = m_tree->currentIndex();
    // True when the current item is the collapsed folder or any of its descendants.
    const bool holdsCurrent = current.isValid() && IsWithin(current, index);
    {
        ProgramChange change(m_programChange);
        // The current item, now hidden, moves up to the collapsed folder. Example: with home/a/b
        // current, collapsing home makes home current, reported as a program change.
        if (holdsCurrent && current != index) {
            SelectByProgram(index);
        }
        m_model->Refill(index);
    }
    if (holdsCurrent) {
        // Emitted after the guard has ended, and also when the collapsed folder was itself current
        // and no selection change happened.
        emit collapsedToFolder(m_model->FolderItem(index));
    }
}

void CFoldersTreeDockView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_tree->setFocus();
}

bool CFoldersTreeDockView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu && (watched == m_tree || watched == m_tree->viewport())) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        QModelIndex index;
        QPoint at;
        // A keyboard menu opens at the bottom-left of the current row; a mouse menu opens at the
        // cursor, for the row under it.
        if (menuEvent->reason() == QContextMenuEvent::Keyboard) {
            index = m_tree->currentIndex();
            at = m_tree->viewport()->mapToGlobal(m_tree->visualRect(index).bottomLeft());
        } else {
            index = m_tree->indexAt(m_tree->viewport()->mapFromGlobal(menuEvent->globalPos()));
            at = menuEvent->globalPos();
        }
        // Outside a folder row no menu opens, but the event is still consumed, so the tree's own
        // context-menu handling never runs.
        if (const CFolderTreeItem* folder = m_model->FolderItem(index)) {
            ShowPathMenu(this, QString::fromStdString(folder->Path()), at);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
