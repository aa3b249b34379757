/*
 * Builds the tag picker's behaviour over three borrowed widgets: a group combo, a multi-selection
 * tag list and an ordered chosen list, each item carrying its key under kKeyRole. A group change
 * refills the tag list, and every refill ends in SelectChosenTags, which selects exactly the shown
 * tags that are chosen. A user selection change runs OnAddTag, which removes deselected keys from
 * the chosen list, appends newly selected ones and then reselects. Each programmatic change runs
 * with signals blocked, so OnAddTag fires only for the user's own selection changes or an explicit
 * call.
 */
#include "ui/options/TagChoice.h"

#include <QComboBox>
#include <QItemSelection>
#include <QListWidget>
#include <QSignalBlocker>

#include <unordered_set>

#include "ui/model/TagGroups.h"

using namespace ZEVUza;

namespace {

// Turns a widget's updates off for as long as it lives.
class UpdatesOff {
public:
    // Remembers the earlier state and puts it back rather than switching updates on, so a nested
    // UpdatesOff leaves an outer one in force.
    explicit UpdatesOff(QWidget* widget) : m_widget(widget), m_was(widget->updatesEnabled())
    {
        m_widget->setUpdatesEnabled(false);
    }
    ~UpdatesOff() { m_widget->setUpdatesEnabled(m_was); }
    UpdatesOff(const UpdatesOff&) = delete;
    UpdatesOff& operator=(const UpdatesOff&) = delete;

private:
    QWidget* m_widget;
    bool m_was;
};

// The set of keys in a list, for constant-time lookups while another list is walked.
std::unordered_set<TagKey> KeysOf(const QListWidget* list)
{
    std::unordered_set<TagKey> keys;
    keys.reserve(static_cast<std::size_t>(list->count()));
    for (int i = 0; i < list->count(); ++i) {
        keys.insert(ItemKey(list->item(i)));
    }
    return keys;
}

} // namespace

TagKey ItemKey(const QListWidgetItem* item)
{
    // An item with no key data yields toUInt's 0.
    return item->data(CTagChoice::kKeyRole).toUInt();
}

CTagChoice::CTagChoice(const CTagsRegistryServer& registry, QComboBox* groups, QListWidget* tags, QListWidget* chosen,
                       TagKey pinned, QObject* parent)
    : QObject(parent), m_registry(registry), m_groups(groups), m_tags(tags), m_chosen(chosen), m_pinned(pinned)
{
    // MultiSelection makes each click toggle one item, so each selection change maps to one added
    // or removed tag.
    m_tags->setSelectionMode(QAbstractItemView::MultiSelection);
    // One line per tag: the lists need not measure thousands of items.
    m_tags->setUniformItemSizes(true);
    m_chosen->setUniformItemSizes(true);
    // A group change reaches OnGroupChange only while the combo's signals are not blocked;
    // FillGroups and ShowGroup block them and fill the tags themselves.
    connect(m_groups, &QComboBox::currentIndexChanged, this, &CTagChoice::OnGroupChange);
    connect(m_tags, &QListWidget::itemSelectionChanged, this, &CTagChoice::OnAddTag);
}

QListWidgetItem* CTagChoice::NewItem(TagKey key) const
{
    auto* item = new QListWidgetItem(QString::fromStdString(m_registry.GetTagTitle(key)));
    item->setData(kKeyRole, key);
    return item;
}

void CTagChoice::FillGroups()
{
    // With the combo blocked, setCurrentIndex(0) below does not fill the tag list; ShowGroup does
    // that.
    const QSignalBlocker block(m_groups);
    m_groups->clear();
    for (const TagGroupEntry& group : ListTagGroups(m_registry)) {
        m_groups->addItem(QString::fromStdString(group.text), group.selector);
    }
    m_groups->setCurrentIndex(0);
}

void CTagChoice::SetChosen(const std::vector<TagKey>& keys)
{
    {
        const UpdatesOff updates(m_chosen);
        const QSignalBlocker block(m_chosen);
        m_chosen->clear();
        for (const TagKey key : keys) {
            m_chosen->addItem(NewItem(key));
        }
    }
    SelectChosenTags();
}

std::vector<TagKey> CTagChoice::Chosen() const
{
    std::vector<TagKey> keys;
    keys.reserve(static_cast<std::size_t>(m_chosen->count()));
    for (int i = 0; i < m_chosen->count(); ++i) {
        keys.push_back(ItemKey(m_chosen->item(i)));
    }
    return keys;
}

void CTagChoice::ShowGroup(std::uint32_t selector)
{
    // A selector missing from the combo gives -1, which leaves the combo showing nothing, yet the
    // tags of that selector are still filled.
    const int index = m_groups->findData(selector);
    {
        const QSignalBlocker block(m_groups);
        m_groups->setCurrentIndex(index);
    }
    FillTags(selector);
}

void CTagChoice::OnGroupChange()
{
    // The index is -1 while the combo is empty, for example during clear().
    if (m_groups->currentIndex() >= 0) {
        FillTags(m_groups->currentData().toUInt());
    }
}

void CTagChoice::FillTags(std::uint32_t selector)
{
    {
        const UpdatesOff updates(m_tags);
        const QSignalBlocker block(m_tags);
        m_tags->clear();
        for (const TagKey key : TagsOfGroup(m_registry, selector)) {
            m_tags->addItem(NewItem(key));
        }
    }
    SelectChosenTags();
}

void CTagChoice::SelectChosenTags()
{
    const std::unordered_set<TagKey> chosen = KeysOf(m_chosen);
    // One selection of whole runs, so that thousands of tags are selected at once.
    QItemSelection selection;
    const QAbstractItemModel* model = m_tags->model();
    int first = -1;
    // Going one past the end closes a run that reaches the last row. Example: chosen rows 1, 2 and
    // 4 of five give the runs [1,2] and [4,4].
    for (int i = 0; i <= m_tags->count(); ++i) {
        const bool selected = i < m_tags->count() && chosen.count(ItemKey(m_tags->item(i))) != 0;
        if (selected && first < 0) {
            first = i;
        } else if (!selected && first >= 0) {
            selection.select(model->index(first, 0), model->index(i - 1, 0));
            first = -1;
        }
    }
    const UpdatesOff updates(m_tags);
    const QSignalBlocker block(m_tags);
    // ClearAndSelect drops any selection outside the runs, such as a deselected pinned tag's, and
    // the blocker keeps OnAddTag from running.
    m_tags->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void CTagChoice::SelectAll()
{
    {
        const QSignalBlocker block(m_tags);
        m_tags->selectAll();
    }
    // The blocked selectAll emits nothing, so the chosen list is brought in line once here instead
    // of once per change.
    OnAddTag();
}

void CTagChoice::RemoveAll()
{
    {
        const QSignalBlocker block(m_tags);
        m_tags->clearSelection();
    }
    OnAddTag();
}

void CTagChoice::OnAddTag()
{
    std::unordered_set<TagKey> chosen = KeysOf(m_chosen);
    std::unordered_set<TagKey> removed;
    std::vector<TagKey> added;
    for (int i = 0; i < m_tags->count(); ++i) {
        const QListWidgetItem* item = m_tags->item(i);
        const TagKey key = ItemKey(item);
        const bool selected = item->isSelected();
        // The pinned key is never removed, however its item is selected.
        if (chosen.count(key) != 0 && !selected && key != m_pinned) {
            chosen.erase(key);
            removed.insert(key);
        } else if (chosen.count(key) == 0 && selected) {
            chosen.insert(key);
            removed.erase(key);
            added.push_back(key);
        }
    }
    {
        const UpdatesOff updates(m_chosen);
        const QSignalBlocker block(m_chosen);
        if (!removed.empty()) {
            // Walking backwards means takeItem never shifts an index still to be visited.
            for (int i = m_chosen->count() - 1; i >= 0; --i) {
                if (removed.count(ItemKey(m_chosen->item(i))) != 0) {
                    // takeItem hands the item to the caller, who must delete it.
                    delete m_chosen->takeItem(i);
                }
            }
        }
        // New keys go to the end, in the tag list's order.
        for (const TagKey key : added) {
            m_chosen->addItem(NewItem(key));
        }
    }
    // A pinned tag that was deselected, or a tag shown twice, shows the
    // chosen state again.
    SelectChosenTags();
}
