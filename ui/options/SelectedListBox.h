// The list of chosen columns on the options dialog's columns page: a list
// that the keyboard reorders and shortens. With Shift or Ctrl held, Up, Down
// and Delete ask the page to move the current item up, down or to delete
// it (the key goes no further); without them every key acts as in any
// list. Taking the focus with no current item makes the first item current.
#pragma once

#include <QListWidget>

class CSelectedListBox : public QListWidget {
    Q_OBJECT

public:
    explicit CSelectedListBox(QWidget* parent = nullptr);

signals:
    // The page's button of this id is to act (the move and delete buttons).
    void Command(unsigned id);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};
