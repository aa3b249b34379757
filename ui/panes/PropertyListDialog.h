// The property pane: the tabs of the shown file's metadata families (or the
// one tab of the column tags), the toggle between the two, the property list,
// the description of the selected item and the button of the edit sheet.
//
// The pane only shows; the main frame fills it and answers its signals
// (MainFramePane.cpp). CPropertyDockView is what the properties dock holds.
#pragma once

#include <QString>
#include <QWidget>

class CPropertyListCtrl;
class QFrame;
class QLabel;
class QPushButton;
class QTabBar;
class QToolButton;

class CPropertyListDialog : public QWidget {
    Q_OBJECT

public:
    // `selectedTagsOnly` is the toggle's start state.
    explicit CPropertyListDialog(bool selectedTagsOnly, QWidget* parent = nullptr);

    // Appends a tab with `text` whose value is `value` (the family, 0 for the
    // column tags) and answers its index; selected when `select` is set.
    // The first tab of an empty strip is selected by itself, and says so
    // (tabChanged) like every change of the selected tab.
    int AddTab(const QString& text, int value, bool select);
    // The value of tab `index`, or -1.
    int GetTabValue(int index) const;
    // Closes the list's in-place editor, empties the list and removes every
    // tab, without a signal.
    void Reset();

    void SetDescriptionTitle(const QString& text);
    void SetDescriptionText(const QString& text);
    void EnableEditButton(bool enable);
    // Switches drawing of the list and the tab strip off and on together.
    void SetRedraw(bool redraw);

    // The pane's part of the main window's Tab cycle, for a Tab (`next`) or
    // Shift+Tab that reached `focus`: true when the pane took the key (and
    // moved the focus).
    //   tab strip:  Tab to the list (its first item selected when none is);
    //               Shift+Tab not taken
    //   list:       Tab to the edit button, which gets the default look (Enter
    //               presses it); Shift+Tab to the tab strip
    //   edit button: loses the default look; Tab not taken, Shift+Tab to the list
    bool HandleTab(QWidget* focus, bool next);

    CPropertyListCtrl* List() const { return m_list; }
    QTabBar* TabBar() const { return m_tabs; }
    QToolButton* ToggleButton() const { return m_toggle; }
    QPushButton* EditButton() const { return m_edit; }
    QLabel* DescriptionTitle() const { return m_title; }
    QLabel* DescriptionText() const { return m_text; }

signals:
    // The selected tab changed (the user's choice or the program's); -1 when
    // none is left.
    void tabChanged(int index);
    // The toggle was clicked; `checked` is its new state.
    void toggleClicked(bool checked);
    void editClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTabBar* m_tabs = nullptr;
    QToolButton* m_toggle = nullptr;
    CPropertyListCtrl* m_list = nullptr;
    QFrame* m_description = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_edit = nullptr;
};

// The properties dock's content: the pane, over the whole area; the focus
// given to it goes to the pane's tab strip.
class CPropertyDockView : public QWidget {
    Q_OBJECT

public:
    explicit CPropertyDockView(CPropertyListDialog* dialog, QWidget* parent = nullptr);
    CPropertyListDialog* Dialog() const { return m_dialog; }

private:
    CPropertyListDialog* m_dialog;
};
