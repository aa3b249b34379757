/*
 * Turns modified arrow and Delete key presses into the columns page's command ids, emitted through
 * Command, which the page connects to its OnCommand. It also makes sure the list has a current row
 * when it gains focus.
 */
#include "ui/options/SelectedListBox.h"

#include <QKeyEvent>

#include "ui/options/CustomizeColumnsDlgPage.h"

CSelectedListBox::CSelectedListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void CSelectedListBox::keyPressEvent(QKeyEvent* event)
{
    // Either modifier is enough: Ctrl+Up and Shift+Up both mean up. Any other key with these
    // modifiers leaves id at 0 and goes on to the base handler.
    if ((event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) != 0) {
        unsigned id = 0;
        switch (event->key()) {
        case Qt::Key_Up:
            id = CCustomizeColumnsDlgPage::IDC_MOVE_UP;
            break;
        case Qt::Key_Down:
            id = CCustomizeColumnsDlgPage::IDC_MOVE_DOWN;
            break;
        case Qt::Key_Delete:
            id = CCustomizeColumnsDlgPage::IDC_DELETE;
            break;
        default:
            break;
        }
        if (id != 0) {
            event->accept();
            emit Command(id);
            return;
        }
    }
    QListWidget::keyPressEvent(event);
}

void CSelectedListBox::focusInEvent(QFocusEvent* event)
{
    // Focusing the list gives the move and delete commands a current row to act on at once.
    if (currentItem() == nullptr && count() > 0) {
        setCurrentRow(0);
    }
    QListWidget::focusInEvent(event);
}
