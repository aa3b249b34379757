#include "ui/widgets/TypeAheadKeys.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>

namespace {

class TypeAheadClaim final : public QObject {
public:
    explicit TypeAheadClaim(QAbstractItemView* view) : QObject(view) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers commandKeys = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
            const QString text = key->text();
            if ((key->modifiers() & commandKeys) == 0 && !text.isEmpty() && text.at(0).isPrint()) {
                event->accept();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void ClaimTypeAheadKeys(QAbstractItemView* view)
{
    view->installEventFilter(new TypeAheadClaim(view));
}
