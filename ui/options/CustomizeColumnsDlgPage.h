// The options dialog's "Customize columns" page: which tags the file list
// shows as columns, and in which order. The page edits the frame's working
// key list: the record changes on Apply (the dialog's OK) and at once on
// "По умолчанию".
#pragma once

#include <QWidget>

#include <vector>

#include "metadata/TagsRegistry.h"

class CSelectedListBox;
class CTagChoice;
class QComboBox;
class QListWidget;

class CCustomizeColumnsDlgPage : public QWidget {
    Q_OBJECT

public:
    enum : unsigned {
        IDD = 102,
        IDC_GROUP = 1009,
        IDC_SELECT_ALL = 1012,
        IDC_REMOVE_ALL = 1013,
        IDC_MOVE_UP = 1014,
        IDC_MOVE_DOWN = 1015,
        IDC_TAGS = 1016,
        IDC_CHOSEN = 1017,
        IDC_DEFAULTS = 1018,
        IDC_DELETE = 1044,
    };

    // Shows `keys` in the chosen list and every tag in the tag list. The
    // page keeps a pointer to the list; it must outlive the page.
    CCustomizeColumnsDlgPage(const ZEVUza::CTagsRegistryServer& registry, std::vector<ZEVUza::TagKey>& keys,
                             QWidget* parent = nullptr);

    // The working key list becomes the chosen list, top to bottom.
    void Apply();

    // The buttons' handlers.
    void OnMoveUp();
    void OnMoveDown();
    void OnDelete();
    // The five default columns, written into the working key list at once;
    // the tag list shows every tag.
    void OnDefaults();

    CSelectedListBox* ChosenList() const { return m_chosen; }
    QListWidget* TagList() const { return m_tags; }

private:
    void OnCommand(unsigned id);
    void MoveCurrent(int step);

    const ZEVUza::CTagsRegistryServer& m_registry;
    std::vector<ZEVUza::TagKey>* m_keys;
    QComboBox* m_groups = nullptr;
    QListWidget* m_tags = nullptr;
    CSelectedListBox* m_chosen = nullptr;
    CTagChoice* m_choice = nullptr;
};
