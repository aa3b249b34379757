// The edit sheet's "Add New Tags" page: any writable Exif or Iptc tag,
// whether or not the file has it. The user picks a group, then a tag of the
// group's list, and the tag joins the property list below its path with the
// file's value (empty when the file lacks it), to be edited in place: a
// text, or for an enumerated tag the choice of its items. The five Windows
// "XP" tags show as plain text.
//
// Only properties the user edited are stored, each with its whole text; an
// emptied text stores nothing. A text the tag's parser rejects stops the
// sheet's OK on this page with that property's editor open.
#pragma once

#include <set>
#include <vector>

#include "ui/editsheet/EditMetaDlgPage.h"

class CPropertyListCtrl;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

class CEditMetaIptcImageDlgPage : public CEditMetaDlgPage {
    Q_OBJECT

public:
    enum : unsigned {
        IDD = 242,
        IDC_REMOVE = 1001,
        IDC_TAGS = 1002,
        IDC_CHOSEN_LABEL = 1003,
        IDC_DESCRIPTION = 1004,
        IDC_ADD = 1098,
        IDC_PROPERTIES = 1100,
        IDC_GROUP = 1200,
    };

    CEditMetaIptcImageDlgPage(ZEVUza::CImiMetadata& set, IFramePrompts& prompts, IFrameDialogs& dialogs,
                              QWidget* parent = nullptr);

    // Tag list 1002 filled with the tags of the group (0: every group).
    void FillTagList(ZEVUza::TagGroupSelector selector);
    // The group list's choice changed.
    void OnGroupChange();
    // Adds the tag selected in list 1002 (button 1098, or a double-click:
    // OnAddTag). Nothing when none is selected or it was added already.
    void OnAddNewTag();
    void OnAddTag();
    // Removes the selected property; its tag may be added again.
    void OnRemoveTag();
    // The description of the selected property's tag.
    void OnTagSelChange();

    // Reads every edited property into a value of its tag; false (a beep,
    // FailingProperty set) at the first text the tag's parser rejects.
    bool SaveFields() override;
    // Stores what SaveFields read (`skip` is not used: this page's values win).
    void ApplyItems(const std::set<ZEVUza::TagKey>& skip) override;
    std::set<ZEVUza::TagKey> StoredKeys() const override;
    // Opens the failing property's editor, its text selected.
    void FocusFailingControl() override;
    // The page's own save: SaveAndApply of this page alone.
    bool ApplyXpTags() { return SaveAndApply(); }

    // The property list's index that failed last; -1 when none.
    int FailingProperty() const { return m_failingProperty; }
    CPropertyListCtrl* PropertyList() const { return m_properties; }

private:
    struct Pending {
        ZEVUza::TagKey key;
        ZEVUza::CImiVarPtr value;
    };

    void AddSelectedTag();
    // The value the set holds for the key (first entry), or null.
    const ZEVUza::CImiVar* SetValueOf(ZEVUza::TagKey key) const;

    QComboBox* m_group = nullptr;
    QListWidget* m_tags = nullptr;
    CPropertyListCtrl* m_properties = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QLabel* m_description = nullptr;
    // The keys of the tags in the property list, and of those the user edited.
    std::set<ZEVUza::TagKey> m_chosen;
    std::set<ZEVUza::TagKey> m_edited;
    std::vector<Pending> m_pending;
    int m_failingProperty = -1;
};
