/*
 * Builds the OK and cancel buttons as children of `dialog`, with OK as the default button and each
 * named by its resource id so it can be found by object name. They are returned with an unparented
 * row layout that the caller must place.
 */
#include "ui/widgets/DialogButtons.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QString>

#include "resources/ResourceIds.h"

CDialogButtons MakeOkCancelButtons(QWidget* dialog)
{
    CDialogButtons buttons;
    buttons.ok = new QPushButton(QStringLiteral("OK"), dialog);
    buttons.ok->setObjectName(QString::number(ResId::IDOK));
    buttons.ok->setDefault(true);
    buttons.cancel = new QPushButton(QStringLiteral("Отмена"), dialog);
    buttons.cancel->setObjectName(QString::number(ResId::IDCANCEL));
    buttons.row = new QHBoxLayout;
    buttons.row->addStretch(1);
    buttons.row->addWidget(buttons.ok);
    buttons.row->addWidget(buttons.cancel);
    return buttons;
}
