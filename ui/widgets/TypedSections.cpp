#include "ui/widgets/TypedSections.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>

namespace {

// Keys that only modify others: they leave the typing as it was.
bool IsModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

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
        case QEvent::KeyPress:
            if (OnKey(static_cast<QKeyEvent*>(event))) {
                return true;
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // True when the key is taken here.
    bool OnKey(const QKeyEvent* key)
    {
        if (IsModifierKey(key->key())) {
            return false;
        }
        switch (key->key()) {
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Left:
        case Qt::Key_Right:
            m_placed = true;
            m_digitSection = -1;
            return false;
        default:
            break;
        }
        const QString text = key->text();
        const bool digit = text.size() == 1 && text.at(0).isDigit();
        const bool separator = text.size() == 1 && !digit && text.at(0).isPrint();
        // The last digit filled its section and Qt went on to the next one:
        // the separator typed after it is that step.
        const bool stepped = separator && m_digitSection >= 0 && m_edit->currentSectionIndex() != m_digitSection;
        m_digitSection = -1;
        if (stepped) {
            m_placed = false;
            return true;
        }
        if (separator && TakesSeparator(text.at(0))) {
            m_placed = false;
            NextSection();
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
        return false;
    }

    // Whether `c` parts two sections of this field.
    bool TakesSeparator(QChar c) const
    {
        const int sections = static_cast<int>(m_edit->displayedSections());
        const bool date = (sections & QDateTimeEdit::DateSections_Mask) != 0;
        const bool time = (sections & QDateTimeEdit::TimeSections_Mask) != 0;
        if ((time && c == QLatin1Char(':'))
            || (date && (c == QLatin1Char('.') || c == QLatin1Char('/') || c == QLatin1Char('-')))) {
            return true;
        }
        // The field's own separators (all that is no section letter).
        return !c.isLetterOrNumber() && !c.isSpace() && m_edit->displayFormat().contains(c);
    }

    // Goes on to the section after the current one as Qt does for the
    // field's own separator (the digits typed so far stay as typed);
    // nothing after the last section.
    void NextSection()
    {
        const int index = m_edit->currentSectionIndex();
        if (index >= 0 && index + 1 < m_edit->sectionCount()) {
            m_edit->setSelectedSection(m_edit->sectionAt(index + 1));
        }
    }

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
