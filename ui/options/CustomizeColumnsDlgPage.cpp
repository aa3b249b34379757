/*
 * Builds the columns page around a CTagChoice, which fills the group combo and tag list from the
 * registry and manages the chosen list. Button clicks and the chosen list's Command signal both
 * arrive in OnCommand, which dispatches by resource id. Select-all and remove-all go to
 * CTagChoice, while move and delete work on the chosen list widget directly. m_keys points at the
 * caller's vector and is written only by OnDefaults and Apply; Apply reads the chosen list back
 * through CTagChoice::Chosen.
 */
#include "ui/options/CustomizeColumnsDlgPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ui/options/SelectedListBox.h"
#include "ui/options/TagChoice.h"

using namespace ZEVUza;

namespace {

// Registry paths of the default columns, in their display order; OnDefaults turns each into a key
// with GetTagKey.
constexpr const char* kDefaultColumns[] = {
    "/File/Main/FileName",  "/Exif/Photo/FocalLength", "/Exif/Photo/ExposureTime",
    "/Exif/Photo/Aperture", "/Exif/Photo/Flash",
};

} // namespace

CCustomizeColumnsDlgPage::CCustomizeColumnsDlgPage(const CTagsRegistryServer& registry, std::vector<TagKey>& keys,
                                                   QWidget* parent)
    : QWidget(parent), m_registry(registry), m_keys(&keys)
{
    setObjectName(QString::number(IDD));
    m_groups = new QComboBox(this);
    m_groups->setObjectName(QString::number(IDC_GROUP));
    m_tags = new QListWidget(this);
    m_tags->setObjectName(QString::number(IDC_TAGS));
    m_chosen = new CSelectedListBox(this);
    m_chosen->setObjectName(QString::number(IDC_CHOSEN));

    // Each button passes its own id to OnCommand, so buttons and the chosen list's keyboard
    // commands share one dispatch.
    const auto button = [this](unsigned id, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::number(id));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
        return b;
    };
    auto* middle = new QVBoxLayout;
    middle->addWidget(button(IDC_SELECT_ALL, "Выбрать все"));
    middle->addWidget(button(IDC_REMOVE_ALL, "Удалить все"));
    middle->addWidget(button(IDC_DEFAULTS, "По умолчанию"));
    middle->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(button(IDC_MOVE_UP, "Вверх"));
    right->addWidget(button(IDC_MOVE_DOWN, "Вниз"));
    right->addWidget(button(IDC_DELETE, "Удалить"));
    right->addStretch(1);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_groups, 0, 0);
    grid->addWidget(m_tags, 1, 0);
    grid->addLayout(middle, 1, 1);
    // The chosen list spans both grid rows, beside both the group combo and the tag list; the
    // move/delete column spans them as well.
    grid->addWidget(m_chosen, 0, 2, 2, 1);
    grid->addLayout(right, 0, 3, 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);

    // Where the export page passes the file-path tag's key, this page passes 0.
    m_choice = new CTagChoice(registry, m_groups, m_tags, m_chosen, 0, this);
    connect(m_chosen, &CSelectedListBox::Command, this, &CCustomizeColumnsDlgPage::OnCommand);

    // The groups are filled before ShowGroup(0) shows the first group's tags, and the record's
    // keys are put in the chosen list before that.
    m_choice->FillGroups();
    m_choice->SetChosen(keys);
    m_choice->ShowGroup(0);
}

void CCustomizeColumnsDlgPage::OnCommand(unsigned id)
{
    switch (id) {
    case IDC_SELECT_ALL:
        m_choice->SelectAll();
        break;
    case IDC_REMOVE_ALL:
        m_choice->RemoveAll();
        break;
    case IDC_DEFAULTS:
        OnDefaults();
        break;
    case IDC_MOVE_UP:
        OnMoveUp();
        break;
    case IDC_MOVE_DOWN:
        OnMoveDown();
        break;
    case IDC_DELETE:
        OnDelete();
        break;
    // Ids that match no case are ignored.
    default:
        break;
    }
}

void CCustomizeColumnsDlgPage::MoveCurrent(int step)
{
    const int row = m_chosen->currentRow();
    const int target = row + step;
    // Moves past either end are ignored. With 5 items, Up on row 0 gives target -1 and Down on row
    // 4 gives 5, and both are rejected; so is a missing current row (-1).
    if (row < 0 || target < 0 || target >= m_chosen->count()) {
        return;
    }
    // Signals are blocked during the take and re-insert, so listeners see neither the brief
    // removal nor the row changes in between.
    const QSignalBlocker block(m_chosen);
    // takeItem removes the item without deleting it, and insertItem puts the same item object back
    // at the target.
    QListWidgetItem* item = m_chosen->takeItem(row);
    m_chosen->insertItem(target, item);
    m_chosen->setCurrentRow(target);
}

void CCustomizeColumnsDlgPage::OnMoveUp()
{
    MoveCurrent(-1);
}

void CCustomizeColumnsDlgPage::OnMoveDown()
{
    MoveCurrent(1);
}

void CCustomizeColumnsDlgPage::OnDelete()
{
    const int row = m_chosen->currentRow();
    if (row < 0) {
        return;
    }
    {
        const QSignalBlocker block(m_chosen);
        // takeItem does not free the item, so it is deleted here.
        delete m_chosen->takeItem(row);
    }
    // This runs after the blocker's scope ends, with the list's signals back on, so the tag list
    // is brought in line with the shorter chosen list.
    m_choice->SelectChosenTags();
}

void CCustomizeColumnsDlgPage::OnDefaults()
{
    // The defaults replace the caller's key list outright, so the earlier columns are lost even if
    // the dialog is later cancelled.
    m_keys->clear();
    for (const char* path : kDefaultColumns) {
        m_keys->push_back(m_registry.GetTagKey(path));
    }
    m_choice->SetChosen(*m_keys);
    m_choice->ShowGroup(0);
}

void CCustomizeColumnsDlgPage::Apply()
{
    *m_keys = m_choice->Chosen();
}
