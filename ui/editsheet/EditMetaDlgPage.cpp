/*
 * Builds an edit-sheet page from a table of rows and moves values between its controls and its
 * item table. BuildFields creates each row's widgets and item, then loads the items from the set
 * and shows them. Exchange sends each row to a text, list or time exchange by its kind. A load
 * runs under ExchangeGuard, so the change signals it raises mark nothing; a save parses the
 * control back into the item. Controls and buttons share one id map, so their ids must be unique
 * across a page.
 */
#include "ui/editsheet/EditMetaDlgPage.h"

#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QToolButton>

#include "resources/ResourceIds.h"
#include "ui/editsheet/TimeStampPicker.h"
#include "ui/seams/FramePrompts.h"
#include "ui/widgets/Pictures.h"

using namespace ZEVUza;

namespace {

// Shows values without marking them: the guard's page ignores the change
// signals its own exchanges raise.
class ExchangeGuard {
public:
    // The flag's earlier value is restored on destruction, so with nested guards the flag stays
    // set until the outermost one ends.
    explicit ExchangeGuard(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~ExchangeGuard() { m_flag = m_was; }
    ExchangeGuard(const ExchangeGuard&) = delete;
    ExchangeGuard& operator=(const ExchangeGuard&) = delete;

private:
    bool& m_flag;
    bool m_was;
};

// A time of day from a GPS time stamp's text "HH:MM:SS" (seconds may have a
// fraction, which the picker drops); invalid for anything else.
QTime ReadTimeOfDay(const std::string& text)
{
    // "12:30:45.5" gives three parts; the seconds read as 45.5 and are cut to 45 below.
    const QStringList parts = QString::fromStdString(text).split(QLatin1Char(':'));
    if (parts.size() != 3) {
        return {};
    }
    bool okHours = false;
    bool okMinutes = false;
    bool okSeconds = false;
    const int hours = parts[0].trimmed().toInt(&okHours);
    const int minutes = parts[1].trimmed().toInt(&okMinutes);
    const double seconds = parts[2].trimmed().toDouble(&okSeconds);
    // Hours and minutes are not range-checked here; for "25:00:00" QTime yields an invalid time.
    if (!okHours || !okMinutes || !okSeconds || !std::isfinite(seconds) || seconds < 0 || seconds >= 60) {
        return {};
    }
    return QTime(hours, minutes, static_cast<int>(seconds));
}

} // namespace

CEditMetaDlgPage::CEditMetaDlgPage(CImiMetadata& set, IFramePrompts& prompts, IFrameDialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_set(set), m_prompts(prompts), m_dialogs(dialogs)
{
}

QToolButton* CEditMetaDlgPage::MakeButton(unsigned id, unsigned picture, int image)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QString::number(id));
    button->setIcon(QIcon(Pictures::Pixmap(picture, image, QSize(16, 16))));
    button->setIconSize(QSize(16, 16));
    button->setFocusPolicy(Qt::TabFocus);
    // Buttons go into m_controls beside the fields, so a button id equal to a field's edit id
    // would replace that field's entry.
    m_controls[id] = button;
    return button;
}

void CEditMetaDlgPage::BuildFields(const FieldDef* defs, std::size_t count)
{
    const CTagsRegistryServer* registry = CTagsRegistryServer::GetServer();
    m_grid = new QGridLayout(this);
    m_grid->setColumnStretch(1, 1);
    for (std::size_t row = 0; row < count; ++row) {
        const FieldDef& def = defs[row];
        // The row is copied, but its label and path pointers are kept as given.
        m_fields.push_back(def);
        const int r = static_cast<int>(row);
        auto* label = new QLabel(QString::fromUtf8(def.label), this);
        m_grid->addWidget(label, r, 0, def.kind == FieldKind::MultiLine ? Qt::AlignTop : Qt::Alignment());

        QWidget* control = nullptr;
        const unsigned id = def.editId;
        switch (def.kind) {
        case FieldKind::Text:
        case FieldKind::DateTime:
        case FieldKind::Coordinate: {
            auto* edit = new QLineEdit(this);
            // DateTime and Coordinate edits are read-only, so only their dialog button changes
            // them.
            edit->setReadOnly(def.kind != FieldKind::Text);
            connect(edit, &QLineEdit::textChanged, this, [this, id] { OnFieldChange(id); });
            control = edit;
            break;
        }
        case FieldKind::MultiLine: {
            auto* edit = new QPlainTextEdit(this);
            edit->setTabChangesFocus(true);
            // Three lines of text plus 12; with a line spacing of 16 the height is 60.
            edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 3 + 12);
            connect(edit, &QPlainTextEdit::textChanged, this, [this, id] { OnFieldChange(id); });
            control = edit;
            break;
        }
        case FieldKind::EnumCombo: {
            auto* combo = new QComboBox(this);
            connect(combo, &QComboBox::currentIndexChanged, this, [this, id] { OnFieldChange(id); });
            control = combo;
            break;
        }
        case FieldKind::TimeOfDay: {
            auto* picker = new CTimeStampPicker(this);
            connect(picker, &CTimeStampPicker::changed, this, [this, id] { OnFieldChange(id); });
            control = picker;
            break;
        }
        }
        control->setObjectName(QString::number(id));
        label->setBuddy(control);
        m_controls[id] = control;
        m_grid->addWidget(control, r, 1);

        // Only these two kinds get a dialog button, in column 2; its click reports the row's edit
        // id, not buttonId.
        if (def.kind == FieldKind::DateTime || def.kind == FieldKind::Coordinate) {
            QToolButton* button =
                MakeButton(def.buttonId, ResId::IDB_PANE_IMAGES, def.kind == FieldKind::DateTime ? 0 : 3);
            connect(button, &QToolButton::clicked, this, [this, id] { OnValueButton(id); });
            m_grid->addWidget(button, r, 2);
        }
        QToolButton* revert = MakeButton(def.revertId, ResId::IDB_STATE_IMAGES, 0);
        // A revert button starts disabled; UpdateRevertButtons enables it once its item is marked
        // changed.
        revert->setEnabled(false);
        m_reverts[def.revertId] = revert;
        const unsigned revertId = def.revertId;
        connect(revert, &QToolButton::clicked, this, [this, revertId] {
            // The item is found by its revert id; with none found only the buttons are refreshed.
            if (CEditMetaItem* item = m_items.FindByRevert(revertId)) {
                RevertItem(*item);
            }
            UpdateRevertButtons();
        });
        m_grid->addWidget(revert, r, 3, def.kind == FieldKind::MultiLine ? Qt::AlignTop : Qt::Alignment());

        // A path the registry lacks, or no registry at all, gives key 0.
        m_items.AddItem(def.editId, def.revertId, registry != nullptr ? registry->GetTagKey(def.path) : 0);
        // The list is filled only after AddItem, because FillEnumCombo finds the row's item by its
        // control id.
        if (def.kind == FieldKind::EnumCombo) {
            FillEnumCombo(id);
        }
    }
    m_grid->setRowStretch(static_cast<int>(count), 1);

    // The items must be loaded before Exchange(0, false) shows them; the exchange runs under the
    // guard, so the first display marks nothing.
    m_items.LoadItems(m_set);
    Exchange(0, false);
    UpdateRevertButtons();
}

QWidget* CEditMetaDlgPage::Control(unsigned id) const
{
    const auto it = m_controls.find(id);
    return it != m_controls.end() ? it->second : nullptr;
}

const CEditMetaDlgPage::FieldDef* CEditMetaDlgPage::FindField(unsigned id) const
{
    for (const FieldDef& def : m_fields) {
        if (def.editId == id) {
            return &def;
        }
    }
    return nullptr;
}

void CEditMetaDlgPage::Refuse(unsigned id)
{
    m_prompts.Beep();
    m_failingId = id;
}

bool CEditMetaDlgPage::ExchangeField(unsigned id, bool save)
{
    // Each exchange clears the failure first, so FailingControl and the reason refer to the last
    // exchange run.
    m_failingId = 0;
    m_failingReason.clear();
    CEditMetaItem* item = m_items.FindByControl(id);
    const FieldDef* def = FindField(id);
    const CTagsRegistryServer* registry = CTagsRegistryServer::GetServer();
    // A row without an item, table row, registry or registered tag counts as a success, so it
    // never blocks a save.
    if (item == nullptr || def == nullptr || registry == nullptr || registry->FindTagNode(item->key) == nullptr) {
        return true;
    }
    auto* line = qobject_cast<QLineEdit*>(Control(id));
    auto* text = qobject_cast<QPlainTextEdit*>(Control(id));
    if (!save) {
        const QString shown = QString::fromStdString(EditMetaText::FieldText(item->key, item->value.Get()));
        const ExchangeGuard guard(m_exchanging);
        if (text != nullptr) {
            text->setPlainText(shown);
        } else if (line != nullptr) {
            // QLineEdit cuts a text longer than maxLength (32767 by default) on setText, so such a
            // row is made read-only and recorded as failing with a beep.
            if (shown.size() > line->maxLength()) {
                // The field would cut the text: it is shown read-only, so
                // that it can never be stored cut.
                line->setReadOnly(true);
                Refuse(id);
            }
            line->setText(shown);
        }
        return true;
    }
    // The read-only fields keep the value their dialog built.
    if (def->kind == FieldKind::DateTime || def->kind == FieldKind::Coordinate) {
        return true;
    }
    const std::string typed = (text != nullptr   ? text->toPlainText()
                               : line != nullptr ? line->text()
                                                 : QString())
                                  .toStdString();
    // An emptied field leaves the item with no value.
    if (typed.empty()) {
        item->value.Release();
        return true;
    }
    CImiVarPtr parsed;
    // A parsed text replaces the value. A text that does not parse fails only when the user
    // changed the field, so an untouched field keeps its loaded value even if its shown text does
    // not parse back.
    if (EditMetaText::ParseFieldText(item->key, typed, parsed)) {
        item->value = parsed;
    } else if (item->changed) {
        Refuse(id);
        m_failingReason = EditMetaText::RefusalText(item->key, typed);
        return false;
    }
    return true;
}

void CEditMetaDlgPage::FillEnumCombo(unsigned id)
{
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    const CEditMetaItem* item = m_items.FindByControl(id);
    if (combo == nullptr || item == nullptr) {
        return;
    }
    // Clearing and refilling the list raises currentIndexChanged; the guard keeps that from
    // marking the field.
    const ExchangeGuard guard(m_exchanging);
    combo->clear();
    const CTagsRegistryServer* registry = CTagsRegistryServer::GetServer();
    const auto* node =
        dynamic_cast<const CTagsRegNodeEnum*>(registry != nullptr ? registry->FindTagNode(item->key) : nullptr);
    if (node == nullptr) {
        return;
    }
    // The empty first entry carries -1 and stands for no value.
    combo->addItem(QString(), -1);
    for (const CTagsRegNodeEnum::Item& entry : node->GetItems()) {
        combo->addItem(QString::fromStdString(entry.text), static_cast<int>(entry.value));
    }
}

bool CEditMetaDlgPage::ExchangeCombo(unsigned id, bool save)
{
    m_failingId = 0;
    m_failingReason.clear();
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    CEditMetaItem* item = m_items.FindByControl(id);
    if (combo == nullptr || item == nullptr || combo->count() == 0) {
        return true;
    }
    if (!save) {
        const ExchangeGuard guard(m_exchanging);
        int index = 0;
        int number = 0;
        // findData gives -1 for a stored number that is not in the enumeration; max turns that
        // into index 0, the empty entry.
        if (item->value && item->value->GetAt(&number, 0)) {
            index = std::max(0, combo->findData(number));
        }
        combo->setCurrentIndex(index);
        return true;
    }
    // Index 0 (the empty entry) or -1 (no selection) releases the value.
    if (combo->currentIndex() <= 0) {
        item->value.Release();
        return true;
    }
    // The value is built from the entry's number and the current value; a null result fails only a
    // changed field.
    CImiVarPtr value = EditMetaText::EnumNumberValue(item->key, item->value.Get(), combo->currentData().toInt());
    if (value) {
        item->value = value;
    } else if (item->changed) {
        Refuse(id);
        return false;
    }
    return true;
}

bool CEditMetaDlgPage::ExchangeDateTime(unsigned id, bool save)
{
    m_failingId = 0;
    m_failingReason.clear();
    auto* picker = qobject_cast<CTimeStampPicker*>(Control(id));
    CEditMetaItem* item = m_items.FindByControl(id);
    // Key 0 is an inert row, which is neither shown nor read.
    if (picker == nullptr || item == nullptr || item->key == 0) {
        return true;
    }
    if (!save) {
        const ExchangeGuard guard(m_exchanging);
        // A text that is not a valid time gives an invalid QTime for the picker.
        picker->SetTime(ReadTimeOfDay(EditMetaText::FieldText(item->key, item->value.Get())));
        return true;
    }
    if (!picker->HasTime()) {
        item->value.Release();
        return true;
    }
    CImiVarPtr parsed;
    // The time is written with two-digit fields, so 8:05:09 becomes "08:05:09", and is then parsed
    // by the tag's own rule like a typed text.
    if (EditMetaText::ParseFieldText(item->key, picker->Time().toString(QStringLiteral("HH:mm:ss")).toStdString(),
                                     parsed)) {
        item->value = parsed;
    } else if (item->changed) {
        Refuse(id);
        return false;
    }
    return true;
}

bool CEditMetaDlgPage::Exchange(unsigned id, bool save)
{
    for (const FieldDef& def : m_fields) {
        // Id 0 runs every row in table order; any other id runs only its row.
        if (id != 0 && def.editId != id) {
            continue;
        }
        bool ok = true;
        switch (def.kind) {
        case FieldKind::EnumCombo:
            ok = ExchangeCombo(def.editId, save);
            break;
        case FieldKind::TimeOfDay:
            ok = ExchangeDateTime(def.editId, save);
            break;
        default:
            ok = ExchangeField(def.editId, save);
            break;
        }
        // Every load exchange returns true, so only a save stops early, with m_failingId naming
        // the failing row.
        if (!ok) {
            return false;
        }
    }
    return true;
}

void CEditMetaDlgPage::OnFieldChange(unsigned id)
{
    // Changes raised while the page shows values itself mark nothing.
    if (m_exchanging) {
        return;
    }
    if (CEditMetaItem* item = m_items.FindByControl(id)) {
        item->changed = true;
    }
    UpdateRevertButtons();
}

void CEditMetaDlgPage::RevertItem(CEditMetaItem& item)
{
    CEditMetaItemTable::RevertItem(item);
    // The restored value is shown under the guard, so showing it does not mark the field again.
    Exchange(item.editId, false);
}

void CEditMetaDlgPage::UpdateRevertButtons()
{
    for (const CEditMetaItem& item : m_items.Items()) {
        const auto it = m_reverts.find(item.revertId);
        if (it != m_reverts.end()) {
            // The button is enabled exactly while its item is marked changed.
            it->second->setEnabled(item.changed);
        }
    }
}

void CEditMetaDlgPage::SetFieldValue(unsigned editId, CImiVarPtr value)
{
    CEditMetaItem* item = m_items.FindByControl(editId);
    if (item == nullptr) {
        return;
    }
    item->value = std::move(value);
    // Showing the value runs under the guard and marks nothing, so the mark is set explicitly
    // after it.
    Exchange(editId, false);
    item->changed = true;
    UpdateRevertButtons();
}

// Does nothing here; the pages with DateTime or Coordinate rows override it to open their dialog.
void CEditMetaDlgPage::OnValueButton(unsigned) {}

bool CEditMetaDlgPage::SaveFields()
{
    // Id 0 saves every row in table order and stops at the first failure.
    return Exchange(0, true);
}

void CEditMetaDlgPage::ApplyItems(const std::set<TagKey>& skip)
{
    m_items.ApplyItems(m_set, skip);
}

bool CEditMetaDlgPage::SaveAndApply()
{
    if (!SaveFields()) {
        return false;
    }
    // An empty skip set stores every changed field of this page.
    ApplyItems({});
    return true;
}

std::set<TagKey> CEditMetaDlgPage::StoredKeys() const
{
    std::set<TagKey> keys;
    for (const CEditMetaItem& item : m_items.Items()) {
        // Inert rows (key 0) are left out even when they are marked changed.
        if (item.changed && item.key != 0) {
            keys.insert(item.key);
        }
    }
    return keys;
}

void CEditMetaDlgPage::FocusFailingControl()
{
    QWidget* control = Control(m_failingId);
    if (control == nullptr) {
        return;
    }
    control->setFocus(Qt::OtherFocusReason);
    // A line or multi-line edit has its whole text selected; any other control only gets the
    // focus.
    if (auto* line = qobject_cast<QLineEdit*>(control)) {
        line->selectAll();
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(control)) {
        text->selectAll();
    }
    ShowFailingReason();
}

void CEditMetaDlgPage::ShowFailingReason()
{
    // The reason is cleared once it is shown, so a second call shows nothing.
    if (!m_failingReason.empty()) {
        m_prompts.ShowDialogWarning(window(), QString::fromStdString(m_failingReason));
        m_failingReason.clear();
    }
}
