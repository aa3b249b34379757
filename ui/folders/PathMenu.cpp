/*
 * Builds a two-action menu for one path and pops it up without blocking. The path is copied into
 * each action's lambda, and the menu is the context of both connections, so they end when the menu
 * closes and deletes itself.
 */
#include "ui/folders/PathMenu.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QUrl>

#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

QMenu* ShowPathMenu(QWidget* owner, const QString& path, const QPoint& globalPos)
{
    auto* menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("pathMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* open = menu->addAction(QString::fromStdString(LoadResString(ResId::IDS_MENU_OPEN)));
    QObject::connect(open, &QAction::triggered, menu, [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
    QAction* copy = menu->addAction(QString::fromStdString(LoadResString(ResId::IDS_MENU_COPY_PATH)));
    QObject::connect(copy, &QAction::triggered, menu, [path] { QGuiApplication::clipboard()->setText(path); });
    // popup returns at once; the returned pointer is valid only until the menu closes.
    menu->popup(globalPos);
    return menu;
}
