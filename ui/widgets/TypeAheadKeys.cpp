#include "ui/widgets/TypeAheadKeys.h"

#include <QAbstractItemView>
#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>

namespace {

// True when an enabled action of `widget` or of a widget that holds it has
// `key` among its shortcuts.
bool IsCommandKey(const QWidget* widget, const QKeySequence& key)
{
    for (; widget != nullptr; widget = widget->parentWidget()) {
        for (const QAction* action : widget->actions()) {
            if (action->isEnabled() && action->shortcuts().contains(key)) {
                return true;
            }
        }
    }
    return false;
}

class TypeAheadClaim final : public QObject {
public:
    explicit TypeAheadClaim(QAbstractItemView* view) : QObject(view), m_view(view) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers commandKeys = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
            const QString text = key->text();
            if ((key->modifiers() & commandKeys) == 0 && !text.isEmpty() && text.at(0).isPrint()) {
                // A command key goes to its command whatever the view would
                // make of it; any other printable key to the view.
                if (IsCommandKey(m_view, QKeySequence(key->keyCombination()))) {
                    event->ignore();
                } else {
                    event->accept();
                }
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractItemView* m_view;
};

} // namespace

void ClaimTypeAheadKeys(QAbstractItemView* view)
{
    view->installEventFilter(new TypeAheadClaim(view));
}
