/*
 * Shows a flat vector of owned IProperty rows in a two-column QTreeWidget. Each tree item stores
 * its row's position under kIndexRole, so tree events map back to indices. Categories become
 * top-level items, and later items are nested under the most recent category. A private delegate
 * creates line-edit or combo editors and routes commits to CommitEdit instead of the model. The
 * name column follows the widest non-category name, recomputed on append and delete and refitted
 * on viewport resizes, while structural changes run with the tree's signals blocked.
 */
#include "ui/widgets/PropertyListCtrl.h"

#include <algorithm>

#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kNameColumn = 0;
constexpr int kValueColumn = 1;
// The tree item's role that holds the item's index in the flat list.
constexpr int kIndexRole = Qt::UserRole + 1;
// The name column is never narrower than this, and leaves the values at
// least kLeastValueWidth where the view is wide enough for both.
constexpr int kLeastNameWidth = 80;
constexpr int kLeastValueWidth = 100;

// A value shows on one line: line breaks become blanks.
QString OneLine(QString text)
{
    // The "\r\n" pair is replaced first so that one line break becomes one blank: "a\r\nb" gives
    // "a b", not "a  b".
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

// The in-place editors: a line edit for a text item, a combo box for a
// choice. What they commit goes to the item, not to the tree's model.
class CPropertyListCtrl::Delegate : public QStyledItemDelegate {
public:
    // The delegate is parented to the control, so it is deleted with it.
    explicit Delegate(CPropertyListCtrl* owner) : QStyledItemDelegate(owner), m_owner(owner) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const IProperty* property = PropertyOf(index);
        // Only the value column of an editable property opens an editor; categories, read-only
        // items and name-column clicks get none.
        if (property == nullptr || !property->IsEditable() || index.column() != kValueColumn) {
            return nullptr;
        }
        QWidget* editor = nullptr;
        // The editor is chosen by the property's dynamic type: choice lists get a combo box, and
        // every other editable property gets a line edit holding its full, unflattened value.
        if (const auto* list = dynamic_cast<const CPropertyListItem*>(property)) {
            auto* combo = new QComboBox(parent);
            combo->addItems(list->GetChoices());
            // GetSelected answers -1 when the value is not among the choices, which leaves the
            // combo without a current entry.
            combo->setCurrentIndex(list->GetSelected());
            editor = combo;
        } else {
            auto* line = new QLineEdit(parent);
            line->setText(property->GetValue());
            editor = line;
        }
        // The editor is remembered so that CloseEditor and InPlaceEditor can reach it after the
        // view has taken it.
        m_editor = editor;
        return editor;
    }

    // This is left empty because createEditor already filled the editor from the property. The
    // tree item holds only the one-line display text, which would drop the value's line breaks.
    void setEditorData(QWidget*, const QModelIndex&) const override {}

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        QString text;
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            text = combo->currentText();
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            text = line->text();
        }
        // The row index is read from kIndexRole, which both columns carry, so a value-column index
        // resolves directly.
        m_owner->CommitEdit(index.data(kIndexRole).toInt(), text);
    }

    // QPointer turns null once the editor widget is destroyed, so a closed editor reads as none
    // here.
    QWidget* OpenEditor() const { return m_editor.data(); }

    // Commits and closes the open editor, if any.
    void CloseEditor()
    {
        if (QWidget* editor = m_editor.data()) {
            // The pointer is cleared before emitting, so a call re-entered during commitData finds
            // no editor and does not commit twice.
            m_editor = nullptr;
            // commitData makes the view call setModelData, so the text reaches CommitEdit before
            // closeEditor removes the editor.
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }

private:
    const IProperty* PropertyOf(const QModelIndex& index) const
    {
        // GetItem bounds-checks the stored index, so an item with a stale or missing index yields
        // null.
        return index.isValid() ? m_owner->GetItem(index.data(kIndexRole).toInt()) : nullptr;
    }

    CPropertyListCtrl* m_owner;
    // The pointer is mutable because createEditor, which sets it, is a const override.
    mutable QPointer<QWidget> m_editor;
};

CPropertyListCtrl::CPropertyListCtrl(QWidget* parent) : QWidget(parent)
{
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("propertyTree"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderHidden(true);
    // With the last section stretched, the value column takes whatever width the name column
    // leaves.
    m_tree->header()->setStretchLastSection(true);
    // The name column is interactive so that FitNameColumn can set its width explicitly.
    m_tree->header()->setSectionResizeMode(kNameColumn, QHeaderView::Interactive);
    m_tree->setRootIsDecorated(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setWordWrap(false);
    m_tree->setTextElideMode(Qt::ElideRight);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                            | QAbstractItemView::EditKeyPressed);
    m_tree->setFrameShape(QFrame::StyledPanel);
    m_delegate = new Delegate(this);
    m_tree->setItemDelegate(m_delegate);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    setFocusProxy(m_tree);
    // The viewport is watched rather than the tree, because its width is the room both columns
    // share; its resize events drive FitNameColumn.
    m_tree->viewport()->installEventFilter(this);
    // With no items yet, m_nameWidth is 0, so this gives the name column kLeastNameWidth.
    FitNameColumn();

    // Expanding or collapsing, whether by the user or through SetCategoryExpanded, reaches
    // OnExpandedChanged, which keeps the category's m_expanded in step.
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { OnExpandedChanged(item, true); });
    connect(m_tree, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* item) { OnExpandedChanged(item, false); });
    // A double click on an item whose index cannot be resolved emits nothing.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        const int index = IndexOf(item);
        if (index >= 0) {
            emit itemDoubleClicked(index);
        }
    });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { emit selectionChanged(); });
}

CPropertyListCtrl::~CPropertyListCtrl()
{
    // The tree's items go first, so that no signal reaches a half-destroyed list.
    const QSignalBlocker blocker(m_tree);
    m_tree->clear();
}

void CPropertyListCtrl::ShowValue(QTreeWidgetItem* item, const IProperty& property)
{
    const QString value = property.GetValue();
    // The cell shows the flattened text, while the tooltip keeps the value with its line breaks;
    // the name also gets a tooltip since elision may cut it.
    item->setText(kValueColumn, OneLine(value));
    item->setToolTip(kValueColumn, value);
    item->setToolTip(kNameColumn, property.GetName());
}

int CPropertyListCtrl::AddItem(std::unique_ptr<IProperty> property)
{
    if (!property) {
        return -1;
    }
    // Blocking the tree's signals keeps addTopLevelItem, addChild and setExpanded from emitting
    // expansion or current-item signals while appending.
    const QSignalBlocker blocker(m_tree);
    // The new row's index is the count before push_back: the first item appended gets 0.
    const int index = GetCount();
    auto* item = new QTreeWidgetItem;
    item->setText(kNameColumn, property->GetName());
    // Both columns store the index so that IndexOf (name column) and the delegate (value column)
    // can each read it.
    item->setData(kNameColumn, kIndexRole, index);
    item->setData(kValueColumn, kIndexRole, index);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (property->GetKind() == IProperty::kCategory) {
        QFont bold = m_tree->font();
        bold.setBold(true);
        item->setFont(kNameColumn, bold);
        item->setToolTip(kNameColumn, property->GetName());
        item->setFlags(flags);
        m_tree->addTopLevelItem(item);
        // setFirstColumnSpanned and setExpanded act only on an item that is already in a view, so
        // they follow addTopLevelItem.
        item->setFirstColumnSpanned(true);
        item->setExpanded(true);
        m_lastCategory = item;
    } else {
        if (property->IsEditable()) {
            flags |= Qt::ItemIsEditable;
        }
        item->setFlags(flags);
        ShowValue(item, *property);
        if (m_lastCategory != nullptr) {
            m_lastCategory->addChild(item);
            // A category keeps the state it had before this item came.
            const auto* category = static_cast<const CCategoryProperty*>(
                m_items[static_cast<std::size_t>(IndexOf(m_lastCategory))].property.get());
            if (m_lastCategory->isExpanded() != category->IsExpanded()) {
                m_lastCategory->setExpanded(category->IsExpanded());
            }
        } else {
            // Items appended before any category stay top-level, as siblings of later categories.
            m_tree->addTopLevelItem(item);
        }
    }
    // The kind is read before the move, because `property` is null afterwards.
    const bool category = property->GetKind() == IProperty::kCategory;
    m_items.push_back({std::move(property), item});
    if (!category) {
        // Categories are skipped since they span both columns. The width only grows here;
        // shrinking needs the full rescan in DeleteItem.
        const int width = NameWidth(item);
        if (width > m_nameWidth) {
            m_nameWidth = width;
            FitNameColumn();
        }
    }
    return index;
}

int CPropertyListCtrl::NameWidth(const QTreeWidgetItem* item) const
{
    QStyleOptionViewItem option;
    option.widget = m_tree;
    option.font = m_tree->font();
    option.fontMetrics = QFontMetrics(option.font);
    const QModelIndex index = m_tree->indexFromItem(item, kNameColumn);
    // Indent counts one level for the root decoration plus one per ancestor. For a category's
    // child with indentation 20, that gives 2 × 20 = 40 pixels before the delegate's text width.
    int level = m_tree->rootIsDecorated() ? 1 : 0;
    for (const QTreeWidgetItem* parent = item->parent(); parent != nullptr; parent = parent->parent()) {
        ++level;
    }
    return level * m_tree->indentation() + m_tree->itemDelegate()->sizeHint(option, index).width();
}

void CPropertyListCtrl::FitNameColumn()
{
    // The name column gets at most the viewport width minus kLeastValueWidth, and never less than
    // kLeastNameWidth. A 300-pixel viewport with names needing 250 gives min(250, 200) = 200; a
    // 150-pixel viewport gives room 50, so 80 wins and the values get less than 100.
    const int room = m_tree->viewport()->width() - kLeastValueWidth;
    const int width = std::max(kLeastNameWidth, std::min(m_nameWidth, room));
    if (m_tree->columnWidth(kNameColumn) != width) {
        m_tree->setColumnWidth(kNameColumn, width);
    }
}

bool CPropertyListCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tree->viewport() && event->type() == QEvent::Resize) {
        FitNameColumn();
    }
    // The event is never consumed; the filter only refits and passes it on.
    return QWidget::eventFilter(watched, event);
}

int CPropertyListCtrl::IndexOf(const QTreeWidgetItem* item) const
{
    if (item == nullptr) {
        return -1;
    }
    bool ok = false;
    // toInt with `ok` turns an item without the role into -1, and the range check does the same
    // for a stale index.
    const int index = item->data(kNameColumn, kIndexRole).toInt(&ok);
    return ok && index >= 0 && index < GetCount() ? index : -1;
}

int CPropertyListCtrl::GetCurSel() const
{
    return IndexOf(m_tree->currentItem());
}

bool CPropertyListCtrl::SetCurSel(int index)
{
    // Only -1 clears the current item and the selection; any other negative index is refused.
    if (index == -1) {
        m_tree->setCurrentItem(nullptr);
        m_tree->clearSelection();
        return true;
    }
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    m_tree->setCurrentItem(m_items[static_cast<std::size_t>(index)].item);
    return true;
}

IProperty* CPropertyListCtrl::GetItem(int index) const
{
    return index >= 0 && index < GetCount() ? m_items[static_cast<std::size_t>(index)].property.get() : nullptr;
}

std::uint32_t CPropertyListCtrl::GetItemData(int index) const
{
    const IProperty* property = GetItem(index);
    // Out of range this answers 0, which cannot be told apart from an item whose data is 0.
    return property != nullptr ? property->GetData() : 0;
}

void CPropertyListCtrl::ResetContent()
{
    // The editor is closed first, so its commit reaches a row that still exists.
    CloseInPlaceEditor();
    const QSignalBlocker blocker(m_tree);
    m_tree->clear();
    m_items.clear();
    // Resetting this keeps the next appended items from attaching to a deleted tree item.
    m_lastCategory = nullptr;
    m_nameWidth = 0;
    FitNameColumn();
}

void CPropertyListCtrl::CloseInPlaceEditor()
{
    m_delegate->CloseEditor();
}

bool CPropertyListCtrl::DeleteItem(int index)
{
    const IProperty* property = GetItem(index);
    // Categories are refused: deleting their tree item would delete its children too and could
    // leave m_lastCategory pointing at freed memory.
    if (property == nullptr || property->GetKind() == IProperty::kCategory) {
        return false;
    }
    // The open editor commits here, while its stored index still names the right row.
    CloseInPlaceEditor();
    const QSignalBlocker blocker(m_tree);
    const auto at = m_items.begin() + index;
    delete at->item;
    m_items.erase(at);
    // Rows after the removed one move down, so their stored index is rewritten. Deleting index 2
    // of 5 renumbers old rows 3 and 4 to 2 and 3.
    for (std::size_t i = static_cast<std::size_t>(index); i < m_items.size(); ++i) {
        m_items[i].item->setData(kNameColumn, kIndexRole, static_cast<int>(i));
        m_items[i].item->setData(kValueColumn, kIndexRole, static_cast<int>(i));
    }
    // A full rescan is needed since the removed name may have been the widest one.
    m_nameWidth = 0;
    for (const Row& row : m_items) {
        if (row.property->GetKind() != IProperty::kCategory) {
            m_nameWidth = std::max(m_nameWidth, NameWidth(row.item));
        }
    }
    FitNameColumn();
    // This is emitted explicitly because the tree's own signals are blocked during the removal.
    emit selectionChanged();
    return true;
}

bool CPropertyListCtrl::EditItem(int index)
{
    const IProperty* property = GetItem(index);
    if (property == nullptr || !property->IsEditable()) {
        return false;
    }
    CloseInPlaceEditor();
    QTreeWidgetItem* item = m_items[static_cast<std::size_t>(index)].item;
    m_tree->setCurrentItem(item);
    m_tree->scrollToItem(item);
    // editItem goes through the delegate's createEditor, which may create nothing, so the result
    // is checked through InPlaceEditor.
    m_tree->editItem(item, kValueColumn);
    QWidget* editor = InPlaceEditor();
    if (editor == nullptr) {
        return false;
    }
    editor->setFocus();
    // Only a line edit gets its text selected; a combo box just takes the focus.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->selectAll();
    }
    return true;
}

QWidget* CPropertyListCtrl::InPlaceEditor() const
{
    return m_delegate->OpenEditor();
}

bool CPropertyListCtrl::CollapseCategory(int index)
{
    return SetCategoryExpanded(index, false);
}

bool CPropertyListCtrl::ExpandCategory(int index)
{
    return SetCategoryExpanded(index, true);
}

bool CPropertyListCtrl::SetCategoryExpanded(int index, bool expanded)
{
    const IProperty* property = GetItem(index);
    if (property == nullptr || property->GetKind() != IProperty::kCategory) {
        return false;
    }
    // When the state really changes, the tree's itemExpanded or itemCollapsed signal carries it to
    // OnExpandedChanged, which updates m_expanded and emits.
    m_items[static_cast<std::size_t>(index)].item->setExpanded(expanded);
    return true;
}

bool CPropertyListCtrl::IsCategoryExpanded(int index) const
{
    // This answers from the property's m_expanded, not from the tree item.
    const auto* category = dynamic_cast<const CCategoryProperty*>(GetItem(index));
    return category != nullptr && category->IsExpanded();
}

bool CPropertyListCtrl::IsItemVisible(int index) const
{
    if (GetItem(index) == nullptr) {
        return false;
    }
    // Items nest only one level deep, so an item is visible when it is top-level or its category
    // is expanded.
    const QTreeWidgetItem* parent = m_items[static_cast<std::size_t>(index)].item->parent();
    return parent == nullptr || parent->isExpanded();
}

int CPropertyListCtrl::IndexAt(const QPoint& pos) const
{
    return IndexOf(m_tree->itemAt(pos));
}

void CPropertyListCtrl::OnExpandedChanged(QTreeWidgetItem* item, bool expanded)
{
    const int index = IndexOf(item);
    auto* category = dynamic_cast<CCategoryProperty*>(GetItem(index));
    // The equality check stops a repeated or unchanged state from emitting again; non-categories
    // are ignored.
    if (category == nullptr || category->m_expanded == expanded) {
        return;
    }
    category->m_expanded = expanded;
    if (expanded) {
        emit categoryExpanded(category);
    } else {
        emit categoryCollapsed(category);
    }
}

void CPropertyListCtrl::CommitEdit(int index, const QString& text)
{
    IProperty* property = GetItem(index);
    // Unchanged text is ignored, so closing an editor without edits emits no itemEdited.
    if (property == nullptr || property->GetValue() == text) {
        return;
    }
    property->SetValue(text);
    // The row is redrawn from the property, since setModelData wrote nothing to the tree.
    ShowValue(m_items[static_cast<std::size_t>(index)].item, *property);
    emit itemEdited(index);
}
