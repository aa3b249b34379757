// The tag picker that the columns page and the export page share: a combo of
// tag groups, the tags of the chosen group (several may be selected) and the
// ordered list of chosen tags. A tag shown in the group's list is selected
// exactly when it is chosen: selecting one appends it to the chosen list,
// deselecting it removes it there. Tags of other groups stay chosen whatever
// is done with the shown group. A pinned key (the export page's file path)
// stays chosen when it is deselected; the list then shows it selected again.
//
// Every item of both lists carries its TagKey (role kKeyRole) and shows the
// tag's title. The lists are filled and brought in line with their signals
// blocked and their updates off, so no handler runs inside a fill.
#pragma once

#include <QObject>

#include <cstdint>
#include <vector>

#include "metadata/TagsRegistry.h"

class QComboBox;
class QListWidget;
class QListWidgetItem;

class CTagChoice : public QObject {
    Q_OBJECT

public:
    static constexpr int kKeyRole = Qt::UserRole;

    // The picker works on the given controls (which it does not own) and
    // connects their signals: a group change fills the tag list, a change of
    // the tag list's selection brings the chosen list in line.
    CTagChoice(const ZEVUza::CTagsRegistryServer& registry, QComboBox* groups, QListWidget* tags, QListWidget* chosen,
               ZEVUza::TagKey pinned, QObject* parent);

    // The group combo: "All" (current), then every container of the registry.
    void FillGroups();
    // The chosen list becomes `keys`, in order; the tag list's selection follows.
    void SetChosen(const std::vector<ZEVUza::TagKey>& keys);
    // The keys of the chosen list from top to bottom.
    std::vector<ZEVUza::TagKey> Chosen() const;
    // The tag list shows every tag of the group (0 "All"); the combo shows it.
    void ShowGroup(std::uint32_t selector);

    // The buttons "Выбрать все" and "Удалить все": every shown tag selected
    // (or none), then the chosen list brought in line.
    void SelectAll();
    void RemoveAll();
    // The chosen list after the tag list's selection changed.
    void OnAddTag();
    // The tag list's selection made to match the chosen list.
    void SelectChosenTags();

    // An item showing the title of `key`, carrying the key.
    QListWidgetItem* NewItem(ZEVUza::TagKey key) const;

private:
    void OnGroupChange();
    void FillTags(std::uint32_t selector);

    const ZEVUza::CTagsRegistryServer& m_registry;
    QComboBox* m_groups;
    QListWidget* m_tags;
    QListWidget* m_chosen;
    ZEVUza::TagKey m_pinned;
};

// The key an item carries.
ZEVUza::TagKey ItemKey(const QListWidgetItem* item);
