// The context menu of a file or folder: "Открыть" opens it with the desktop's
// program, "Копировать путь" puts its path on the clipboard.
#pragma once

#include <QPoint>
#include <QString>

class QMenu;
class QWidget;

// Pops the menu up at `globalPos` (it deletes itself once closed) and
// answers it.
QMenu* ShowPathMenu(QWidget* owner, const QString& path, const QPoint& globalPos);
