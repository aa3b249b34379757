// The "OK" and "Отмена" buttons at the bottom right of the window mode's
// dialogs: ids as object names, "OK" the default button.
#pragma once

class QHBoxLayout;
class QPushButton;
class QWidget;

struct CDialogButtons {
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    // The row: a stretch, then the two buttons; the caller places it.
    QHBoxLayout* row = nullptr;
};

CDialogButtons MakeOkCancelButtons(QWidget* dialog);
