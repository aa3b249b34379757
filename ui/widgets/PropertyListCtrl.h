// The property list: named items with values, some of them categories that
// collapse and expand. The property pane shows a file's tags in it and the
// "Add New Tags" page the tags to add.
//
// The items sit in one flat list in the order they were appended; that
// position (the index) is what every operation and signal uses. An item
// appended after a category belongs to it (it hides when the category
// collapses); items appended before the first category stand alone.
// Categories span both columns and are drawn bold; the arrow or a click in
// the indent collapses and expands them. The name column is as wide as the
// widest item's name (collapsed ones included) while the view leaves the
// values room; the values take the rest.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

// One item of the list: what the owner reads and sets.
class IProperty {
public:
    enum Kind { kItem = 0, kCategory = 1 };

    virtual ~IProperty() = default;

    virtual int GetKind() const = 0;
    const QString& GetName() const { return m_name; }
    // The data is returned exactly as it was set.
    std::uint32_t GetData() const { return m_data; }
    // The value as text (empty for a category).
    virtual QString GetValue() const { return m_value; }
    virtual void SetValue(const QString& value) { m_value = value; }
    // Whether the value is edited in place.
    virtual bool IsEditable() const { return false; }

protected:
    IProperty(QString name, std::uint32_t data) : m_name(std::move(name)), m_data(data) {}

    QString m_name;
    std::uint32_t m_data = 0;
    QString m_value;
};

// A category: the items appended after it, until the next category.
class CCategoryProperty : public IProperty {
public:
    CCategoryProperty(QString name, std::uint32_t data) : IProperty(std::move(name), data) {}
    int GetKind() const override { return kCategory; }
    QString GetValue() const override { return {}; }
    void SetValue(const QString&) override {}
    bool IsExpanded() const { return m_expanded; }

private:
    friend class CPropertyListCtrl;
    bool m_expanded = true;
};

// A value shown on one line, cut at the right with an ellipsis; the whole
// text is the item's tooltip.
class CPropertyReadOnlyItem : public IProperty {
public:
    CPropertyReadOnlyItem(QString name, QString value, std::uint32_t data) : IProperty(std::move(name), data)
    {
        m_value = std::move(value);
    }
    int GetKind() const override { return kItem; }
};

// A text edited in place.
class CPropertyEditItem : public IProperty {
public:
    CPropertyEditItem(QString name, QString value, std::uint32_t data) : IProperty(std::move(name), data)
    {
        m_value = std::move(value);
    }
    int GetKind() const override { return kItem; }
    bool IsEditable() const override { return true; }
};

// A choice from a list of texts, edited in place; the value is the chosen text.
class CPropertyListItem : public IProperty {
public:
    CPropertyListItem(QString name, QStringList choices, int selected, std::uint32_t data)
        : IProperty(std::move(name), data), m_choices(std::move(choices))
    {
        m_value = selected >= 0 && selected < m_choices.size() ? m_choices[selected] : QString();
    }
    int GetKind() const override { return kItem; }
    bool IsEditable() const override { return true; }
    const QStringList& GetChoices() const { return m_choices; }
    // The index of the value among the choices, or -1.
    int GetSelected() const { return static_cast<int>(m_choices.indexOf(m_value)); }

private:
    QStringList m_choices;
};

class CPropertyListCtrl : public QWidget {
    Q_OBJECT

public:
    explicit CPropertyListCtrl(QWidget* parent = nullptr);
    ~CPropertyListCtrl() override;

    // Appends `item` (the list owns it from now on) and answers its index;
    // -1 for a null item. Appending sends no signal.
    int AddItem(std::unique_ptr<IProperty> item);
    // The selected (current) item's index, or -1.
    int GetCurSel() const;
    // Selects item `index` (-1: none); false for an index out of range.
    bool SetCurSel(int index);
    int GetCount() const { return static_cast<int>(m_items.size()); }
    // The item at `index`, or null.
    IProperty* GetItem(int index) const;
    // The data of item `index`; 0 out of range.
    std::uint32_t GetItemData(int index) const;
    // Closes an open in-place editor (its text is kept), then removes every
    // item.
    void ResetContent();
    // Closes an open in-place editor, keeping what it holds.
    void CloseInPlaceEditor();
    // Removes item `index` (any open in-place editor is closed first, keeping
    // what it holds); the items after it move up one index. False for an
    // index out of range or a category.
    bool DeleteItem(int index);
    // Selects item `index` and opens its in-place editor with the focus in
    // it, a text editor with its whole text selected. False when the item
    // is not edited in place.
    bool EditItem(int index);
    // The open in-place editor (a QLineEdit or a QComboBox), or null.
    QWidget* InPlaceEditor() const;
    // Collapses category `index` (signals categoryCollapsed when it was
    // expanded); false when `index` is no category.
    bool CollapseCategory(int index);
    // Expands category `index` likewise.
    bool ExpandCategory(int index);
    bool IsCategoryExpanded(int index) const;
    // Whether item `index` is shown (its category is expanded).
    bool IsItemVisible(int index) const;
    // The index of the item shown at `pos` of the tree's viewport, or -1.
    int IndexAt(const QPoint& pos) const;

    // The tree that draws the list (for focus, keys and tests).
    QTreeWidget* Tree() const { return m_tree; }

protected:
    // Fits the name column again when the tree's view changes its width.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // After the category's state changed, by the user or the program.
    void categoryCollapsed(IProperty* item);
    void categoryExpanded(IProperty* item);
    void itemDoubleClicked(int index);
    void selectionChanged();
    // An in-place editor committed another text or choice for item `index`.
    void itemEdited(int index);

private:
    class Delegate;
    struct Row {
        std::unique_ptr<IProperty> property;
        QTreeWidgetItem* item = nullptr;
    };

    int IndexOf(const QTreeWidgetItem* item) const;
    // The width item `item`'s name needs in the name column, its indent
    // included.
    int NameWidth(const QTreeWidgetItem* item) const;
    // The name column: m_nameWidth, within the tree's view.
    void FitNameColumn();
    void OnExpandedChanged(QTreeWidgetItem* item, bool expanded);
    // Expands or collapses category `index`; false when it is no category.
    bool SetCategoryExpanded(int index, bool expanded);
    void CommitEdit(int index, const QString& text);
    static void ShowValue(QTreeWidgetItem* item, const IProperty& property);

    QTreeWidget* m_tree = nullptr;
    Delegate* m_delegate = nullptr;
    std::vector<Row> m_items;
    // The category that items appended now belong to, or null.
    QTreeWidgetItem* m_lastCategory = nullptr;
    // The widest NameWidth of the items that are no categories.
    int m_nameWidth = 0;
};
