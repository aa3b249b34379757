#include "ui/widgets/TypedSections.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>

namespace {

class CTypedSections final : public QObject {
public:
    explicit CTypedSections(QDateTimeEdit* edit) : QObject(edit), m_edit(edit) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            m_placed = true;
            break;
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_Left:
            case Qt::Key_Right:
                m_placed = true;
                m_digitSection = -1;
                break;
            default: {
                const bool digit = key->text().size() == 1 && key->text().at(0).isDigit();
                const bool separator = key->text().size() == 1 && !digit && key->text().at(0).isPrint();
                // The last digit filled its section and Qt went on to the
                // next one: the separator typed after it is that step.
                const bool stepped =
                    separator && m_digitSection >= 0 && m_edit->currentSectionIndex() != m_digitSection;
                m_digitSection = -1;
                if (stepped) {
                    m_placed = false;
                    return true;
                }
                if (digit) {
                    const QLineEdit* line = m_edit->findChild<QLineEdit*>();
                    if (m_placed && line != nullptr && !line->hasSelectedText()) {
                        m_edit->setSelectedSection(m_edit->currentSection());
                    }
                    m_digitSection = m_edit->currentSectionIndex();
                }
                m_placed = false;
                break;
            }
            }
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QDateTimeEdit* m_edit;
    // The cursor was placed and nothing typed since.
    bool m_placed = false;
    // The section the last key, a digit, was typed into; -1 after any other.
    int m_digitSection = -1;
};

} // namespace

void TypeOverSections(QDateTimeEdit* edit)
{
    if (edit == nullptr) {
        return;
    }
    auto* filter = new CTypedSections(edit);
    edit->installEventFilter(filter);
    if (QLineEdit* line = edit->findChild<QLineEdit*>()) {
        line->installEventFilter(filter);
    }
}
