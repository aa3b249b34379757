/*
 * Lets the user pick any registry tag by group, edit it in a property list, and turn the edited
 * texts into tag values on OK. FillTagList fills the tag list from the group combo's selector.
 * AddSelectedTag moves the chosen tag into the property list and records its key in m_chosen, and
 * an in-place edit records the key in m_edited. SaveFields converts edited properties into
 * m_pending, which StoredKeys reports and ApplyItems writes into the set, so SaveFields must run
 * before either of them. After a refused text, FailingProperty and FocusFailingControl lead back
 * to it.
 */
#include "ui/editsheet/EditMetaIptcImageDlgPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "ui/seams/FramePrompts.h"
#include "ui/widgets/PropertyListCtrl.h"

using namespace ZEVUza;

CEditMetaIptcImageDlgPage::CEditMetaIptcImageDlgPage(CImiMetadata& set, IFramePrompts& prompts, IFrameDialogs& dialogs,
                                                     QWidget* parent)
    : CEditMetaDlgPage(set, prompts, dialogs, parent)
{
    // Each widget's object name is its numeric IDC id, so it can be found by that id.
    m_group = new QComboBox(this);
    m_group->setObjectName(QString::number(IDC_GROUP));
    m_tags = new QListWidget(this);
    m_tags->setObjectName(QString::number(IDC_TAGS));
    auto* chosenLabel = new QLabel(QStringLiteral("Последние добавленные теги:"), this);
    chosenLabel->setObjectName(QString::number(IDC_CHOSEN_LABEL));
    m_properties = new CPropertyListCtrl(this);
    m_properties->setObjectName(QString::number(IDC_PROPERTIES));
    m_add = new QPushButton(QStringLiteral("Добавить новый тег"), this);
    m_add->setObjectName(QString::number(IDC_ADD));
    m_remove = new QPushButton(QStringLiteral("Удалить"), this);
    m_remove->setObjectName(QString::number(IDC_REMOVE));
    m_description = new QLabel(QStringLiteral("Description"), this);
    m_description->setObjectName(QString::number(IDC_DESCRIPTION));
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Reserves three text lines so a longer description does not change the layout's height.
    m_description->setMinimumHeight(m_description->fontMetrics().lineSpacing() * 3);

    // Row 0 holds the group combo and label, row 1 the tag list and property list, row 2 the two
    // buttons at opposite ends, and row 3 the description across all three columns. Extra width
    // splits 2:3 between the lists, and only row 1 grows vertically.
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_group, 0, 0);
    grid->addWidget(chosenLabel, 0, 1, 1, 2);
    grid->addWidget(m_tags, 1, 0);
    grid->addWidget(m_properties, 1, 1, 1, 2);
    grid->addWidget(m_add, 2, 0, Qt::AlignLeft);
    grid->addWidget(m_remove, 2, 2, Qt::AlignRight);
    grid->addWidget(m_description, 3, 0, 1, 3);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
    grid->setRowStretch(1, 1);

    // "All" carries selector 0, which FillTagList reads as every group. The registry's groups are
    // added only when a registry exists; otherwise the combo holds "All" alone.
    const CTagsRegistryServer* registry = CTagsRegistryServer::GetServer();
    m_group->addItem(QStringLiteral("All"), 0);
    if (registry != nullptr) {
        for (const EditMetaText::TagGroup& group : EditMetaText::AddableGroups(*registry)) {
            m_group->addItem(QString::fromStdString(group.path), static_cast<int>(group.selector));
        }
    }
    m_group->setCurrentIndex(0);
    // The fill happens before the connections below, so the initial setCurrentIndex(0) does not
    // also run OnGroupChange.
    FillTagList(0);

    connect(m_group, &QComboBox::currentIndexChanged, this, &CEditMetaIptcImageDlgPage::OnGroupChange);
    connect(m_tags, &QListWidget::itemDoubleClicked, this, &CEditMetaIptcImageDlgPage::OnAddTag);
    connect(m_add, &QPushButton::clicked, this, &CEditMetaIptcImageDlgPage::OnAddNewTag);
    connect(m_remove, &QPushButton::clicked, this, &CEditMetaIptcImageDlgPage::OnRemoveTag);
    connect(m_properties, &CPropertyListCtrl::selectionChanged, this, &CEditMetaIptcImageDlgPage::OnTagSelChange);
    // Only this signal marks a key as edited. A property added with the file's value but never
    // edited is skipped by SaveFields.
    connect(m_properties, &CPropertyListCtrl::itemEdited, this,
            [this](int index) { m_edited.insert(m_properties->GetItemData(index)); });
}

void CEditMetaIptcImageDlgPage::FillTagList(TagGroupSelector selector)
{
    // Repainting is switched off during the clear and refill so the list is not redrawn once per
    // item.
    m_tags->setUpdatesEnabled(false);
    m_tags->clear();
    if (const CTagsRegistryServer* registry = CTagsRegistryServer::GetServer()) {
        for (const EditMetaText::TagChoice& tag : EditMetaText::AddableTags(*registry, selector)) {
            auto* item = new QListWidgetItem(QString::fromStdString(tag.title), m_tags);
            // The tag key travels in Qt::UserRole as a uint, and AddSelectedTag reads it back with
            // toUInt.
            item->setData(Qt::UserRole, static_cast<uint>(tag.key));
        }
    }
    m_tags->setUpdatesEnabled(true);
}

void CEditMetaIptcImageDlgPage::OnGroupChange()
{
    // The combo reports -1 when it has no current item, and then the list is left as it is.
    if (m_group->currentIndex() >= 0) {
        FillTagList(static_cast<TagGroupSelector>(m_group->currentData().toInt()));
    }
}

void CEditMetaIptcImageDlgPage::OnAddNewTag()
{
    AddSelectedTag();
}

void CEditMetaIptcImageDlgPage::OnAddTag()
{
    AddSelectedTag();
}

const CImiVar* CEditMetaIptcImageDlgPage::SetValueOf(TagKey key) const
{
    const CImiMetadata::POSITION pos = m_set.FindItem(key);
    // A null position means the set lacks the tag, and callers then get null as the value.
    return pos != nullptr ? m_set.GetAt(pos).Value().Get() : nullptr;
}

void CEditMetaIptcImageDlgPage::AddSelectedTag()
{
    const QListWidgetItem* selected = m_tags->currentItem();
    const CTagsRegistryServer* registry = CTagsRegistryServer::GetServer();
    if (selected == nullptr || registry == nullptr) {
        return;
    }
    const TagKey key = selected->data(Qt::UserRole).toUInt();
    const CTagsRegNodeTag* node = registry->FindTagNode(key);
    // m_chosen makes a second add of the same key do nothing, and so does a key the registry does
    // not know.
    if (node == nullptr || m_chosen.count(key) != 0) {
        return;
    }
    const std::string path = CTagsRegistryServer::GetNodePath(node);
    const QString name = QString::fromStdString(path);
    const CImiVar* value = SetValueOf(key);
    std::unique_ptr<IProperty> property;
    // An enumerated tag becomes a choice among its item texts, with the selection derived from the
    // file's value. Any other tag becomes an edit text, decoded from the XP form when its path is
    // an XP path.
    if (const auto* enumeration = dynamic_cast<const CTagsRegNodeEnum*>(node)) {
        QStringList texts;
        for (const CTagsRegNodeEnum::Item& item : enumeration->GetItems()) {
            texts << QString::fromStdString(item.text);
        }
        property =
            std::make_unique<CPropertyListItem>(name, texts, EditMetaText::EnumItemIndex(*enumeration, value), key);
    } else {
        const QString text = EditMetaText::IsXpPath(path) ? EditMetaText::DecodeXp(value)
                                                          : QString::fromStdString(EditMetaText::FieldText(key, value));
        property = std::make_unique<CPropertyEditItem>(name, text, key);
    }
    // The key is recorded only once the property is built, and the new row becomes the selected
    // one.
    m_chosen.insert(key);
    const int index = m_properties->AddItem(std::move(property));
    m_properties->SetCurSel(index);
}

void CEditMetaIptcImageDlgPage::OnRemoveTag()
{
    const int index = m_properties->GetCurSel();
    // Returns when the list is empty or nothing is selected.
    if (m_properties->GetCount() == 0 || index < 0) {
        return;
    }
    // The item data is the key given to the property's constructor. Erasing it from both sets lets
    // the tag be added again later as a fresh, unedited property.
    const TagKey key = m_properties->GetItemData(index);
    m_chosen.erase(key);
    m_edited.erase(key);
    m_properties->DeleteItem(index);
}

void CEditMetaIptcImageDlgPage::OnTagSelChange()
{
    const IProperty* property = m_properties->GetItem(m_properties->GetCurSel());
    const CTagsRegistryServer* registry = CTagsRegistryServer::GetServer();
    if (property == nullptr || registry == nullptr) {
        return;
    }
    // The key is looked up again from the property's name, which is the node path. Key 0 means the
    // name is not found, and then the previous description stays.
    const TagKey key = registry->GetTagKey(property->GetName().toStdString());
    if (key != 0) {
        m_description->setText(QString::fromStdString(registry->GetTagDescription(key)));
    }
}

bool CEditMetaIptcImageDlgPage::SaveFields()
{
    // Clears the results of any earlier call, so an OK retried after a failure starts clean.
    m_failingProperty = -1;
    m_failingReason.clear();
    m_pending.clear();
    // An editor still open holds what the user typed last.
    m_properties->CloseInPlaceEditor();
    const CTagsRegistryServer* registry = CTagsRegistryServer::GetServer();
    if (registry == nullptr) {
        // Without a registry nothing can be converted. The call succeeds with an empty m_pending,
        // so ApplyItems stores nothing.
        return true;
    }
    for (int i = 0; i < m_properties->GetCount(); ++i) {
        const IProperty* property = m_properties->GetItem(i);
        const TagKey key = property->GetData();
        const CTagsRegNodeTag* node = registry->FindTagNode(key);
        // Skips unknown keys, properties never edited and emptied texts. An emptied text therefore
        // stores nothing; it does not clear the tag.
        if (node == nullptr || m_edited.count(key) == 0 || property->GetValue().isEmpty()) {
            continue;
        }
        CImiVarPtr value;
        if (const auto* list = dynamic_cast<const CPropertyListItem*>(property)) {
            const auto* enumeration = dynamic_cast<const CTagsRegNodeEnum*>(node);
            const int chosen = list->GetSelected();
            // The selection must index an existing item. Otherwise value stays empty and the check
            // below treats it as a failure.
            if (enumeration != nullptr && chosen >= 0
                && static_cast<std::size_t>(chosen) < enumeration->GetItems().size()) {
                value = EditMetaText::EnumNumberValue(key, SetValueOf(key),
                                                      enumeration->GetItems()[static_cast<std::size_t>(chosen)].value);
            }
        } else {
            const std::string path = CTagsRegistryServer::GetNodePath(node);
            const std::string text = EditMetaText::IsXpPath(path) ? EditMetaText::EncodeXp(property->GetValue())
                                                                  : property->GetValue().toStdString();
            // A rejected text records the refusal reason. Whether the property fails is decided by
            // value still being empty below.
            if (!EditMetaText::ParseFieldText(key, text, value)) {
                m_failingReason = EditMetaText::RefusalText(key, property->GetValue().toStdString());
            }
        }
        // Stops at the first empty value: a beep, the property's index recorded, and any values
        // already gathered dropped, so none of this page's values are stored. Properties after it
        // are not checked.
        if (!value) {
            m_prompts.Beep();
            m_failingProperty = i;
            m_pending.clear();
            return false;
        }
        // Values are gathered in property-list order.
        m_pending.push_back({key, value});
    }
    return true;
}

void CEditMetaIptcImageDlgPage::ApplyItems(const std::set<TagKey>&)
{
    // The skip set is not consulted. Clearing m_pending afterwards makes a second call store
    // nothing.
    for (const Pending& pending : m_pending) {
        m_set.SetValue(pending.key, pending.value);
    }
    m_pending.clear();
}

// These keys are the ones the sheet passes to the other pages' ApplyItems as keys to skip.
std::set<TagKey> CEditMetaIptcImageDlgPage::StoredKeys() const
{
    std::set<TagKey> keys;
    for (const Pending& pending : m_pending) {
        keys.insert(pending.key);
    }
    return keys;
}

void CEditMetaIptcImageDlgPage::FocusFailingControl()
{
    // -1 means no property failed, and then only the reason is shown.
    if (m_failingProperty >= 0) {
        m_properties->EditItem(m_failingProperty);
    }
    ShowFailingReason();
}
