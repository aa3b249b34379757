// The main frame's property pane: showing a file, its tabs and items, the
// description, the value editors, the preview's thumbnail, the category
// states and the Tab cycle of the main window.
#include "ui/frame/MainFrame.h"

#include <algorithm>

#include <QApplication>
#include <QDockWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>

#include "metadata/ImiThumbnail.h"
#include "metadata/ImiVar.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/model/FileWork.h"
#include "ui/editors/ValueEditors.h"
#include "ui/panes/ImagePreviewDockView.h"
#include "ui/panes/PropertyListDialog.h"
#include "ui/seams/FrameDialogs.h"
#include "ui/widgets/PropertyListCtrl.h"

using namespace ZEVUza;

namespace {

// The registry's title of an Xmp property it does not know.
constexpr char kUnknownXmpTitle[] = "XMP_UNKOWN_TAG";

// QString::fromStdString reads the bytes as UTF-8, so registry titles and paths with non-ASCII
// text convert as is.
QString FromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// The group selector (family << 8 | group) of a tag key.
TagGroupSelector GroupOfKey(TagKey key)
{
    // The shift drops the low 16 bits. For example, key 0x0102010F gives selector 0x0102, and its
    // low half 0x010F is the id that OnPropertySelChange shows.
    return static_cast<TagGroupSelector>(key >> 16);
}

// True for the area itself or any descendant of it. A null widget or area gives false, so a
// missing dock widget or central widget never matches the focus.
bool IsWithin(const QWidget* widget, const QWidget* area)
{
    return widget != nullptr && area != nullptr && (widget == area || area->isAncestorOf(widget));
}

} // namespace

// The pane starts with the saved selected-tags-only flag and goes into the properties dock.
// Collapse and expand both go to OnCategoryExpand, which reads the category's state after the
// toggle rather than which signal fired.
void CMainFrame::BuildPropertyPane()
{
    m_propertyPane = new CPropertyListDialog(m_settings.options.bShowSelectedTagsOnly != 0);
    SetPropertiesPane(new CPropertyDockView(m_propertyPane));

    CPropertyListCtrl* list = m_propertyPane->List();
    connect(m_propertyPane, &CPropertyListDialog::tabChanged, this, [this] { OnPropertyTabChange(); });
    connect(m_propertyPane, &CPropertyListDialog::toggleClicked, this, [this] { OnToggleSelectedTags(); });
    connect(m_propertyPane, &CPropertyListDialog::editClicked, this, [this] { OnEditMetadata(); });
    connect(list, &CPropertyListCtrl::selectionChanged, this, [this] { OnPropertySelChange(); });
    connect(list, &CPropertyListCtrl::itemDoubleClicked, this, [this] { OnPropertyDblClk(); });
    connect(list, &CPropertyListCtrl::categoryCollapsed, this, [this](IProperty* item) { OnCategoryExpand(item); });
    connect(list, &CPropertyListCtrl::categoryExpanded, this, [this](IProperty* item) { OnCategoryExpand(item); });
}

// Opens the file through the runner and builds one tab per metadata family, or the single
// selected-tags tab. It fills the list through OnPropertyTabChange, shows the stored thumbnail,
// then closes the file. Redraw stays off until the end, so the pane repaints once. Every path
// returns true, a failed open included.
bool CMainFrame::ShowFileProperties(const std::string& path)
{
    CPropertyListDialog* pane = m_propertyPane;
    pane->EnableEditButton(true);
    pane->SetRedraw(false);
    pane->Reset();
    pane->SetDescriptionTitle({});
    pane->SetDescriptionText({});

    // The old image goes before the open, so a failed open leaves m_currentImage empty. Later tab
    // changes, double-clicks and selections then find no image and show only names or nothing.
    m_currentImage.Release();
    m_currentImage = m_runner->OpenFile(path);
    if (!m_currentImage) {
        m_preview->ClearBitmap();
        pane->SetRedraw(true);
        return true;
    }

    // The pane picks the tab itself: that choice is not the user's, so the
    // tab memory is off, and the list is built once, for the tab picked.
    m_rememberPropertyTab = false;
    const CImiPtr<CImiMetadata> metadata = m_currentImage->GetMetadata();
    int selected = -1;
    {
        // The tab bar's signals are blocked while tabs are added and one is picked. The list is
        // then filled once, by the explicit call below, and not once per added tab.
        const QSignalBlocker blocker(pane->TabBar());
        if (m_settings.options.bShowSelectedTagsOnly != 0) {
            // In selected-tags mode the single tab has value 0, whatever families the file holds.
            selected = pane->AddTab(QString::fromStdString(LoadResString(ResId::IDS_SELECTED_TAGS_TAB)), 0, true);
        } else if (metadata) {
            // Families are kept in order of first appearance, each once: entries of families 3, 1,
            // 3 give the tabs 3 then 1.
            std::vector<TagGroupSelector> families;
            for (CImiMetadata::POSITION pos = metadata->GetFirstItem(kAnyEntry); pos != nullptr;
                 metadata->GetNextItem(pos, kAnyEntry)) {
                const TagGroupSelector family = FamilyOfKey(metadata->GetAt(pos).GetKey());
                if (std::find(families.begin(), families.end(), family) == families.end()) {
                    families.push_back(family);
                }
            }
            // Entries of no family (Xmp properties of a namespace the
            // dictionary lacks) give the tab of value 0, which lists the
            // column tags: it has their title, not the registry's.
            const QString columnTags = QString::fromStdString(LoadResString(ResId::IDS_SELECTED_TAGS_TAB));
            for (const TagGroupSelector family : families) {
                const QString title = family == 0 ? columnTags : FromStd(Registry().GetTagTitle(family));
                const int index = pane->AddTab(title, family, false);
                // The first tab matching the remembered family wins. Otherwise the first tab is
                // used. A file with no entries gets no tab, and selected stays -1.
                if (family == m_settings.options.nLastGroupTab && selected == -1) {
                    selected = index;
                }
            }
            if (!families.empty() && selected == -1) {
                selected = 0;
            }
        }
        if (selected >= 0) {
            pane->TabBar()->setCurrentIndex(selected);
        }
    }
    // This runs after the blocker is gone, with the tab memory still off, so the automatic pick
    // leaves nLastGroupTab as the user left it.
    if (selected >= 0) {
        OnPropertyTabChange();
    }
    m_rememberPropertyTab = true;

    // When a tab was picked, ShowCurrentPreview has already run while the file was open. This
    // shows the stored thumbnail again, or shows it for the first time when no tab was picked.
    const CImiPtr<CImiThumbnail> thumbnail = m_currentImage->GetThumbnail();
    if (thumbnail && thumbnail->IsValid()) {
        m_preview->SetBitmap(thumbnail->GetPicture());
    }
    // The file closes, but the image object and its metadata stay for later tab changes and
    // editors. From now on IsOpen is false, so ShowCurrentPreview shows only a stored thumbnail.
    m_currentImage->Close();
    pane->SetRedraw(true);
    return true;
}

// This empties the pane when no file is shown. Unlike a failed open in ShowFileProperties, it
// disables the edit button.
void CMainFrame::ClearFileProperties()
{
    CPropertyListDialog* pane = m_propertyPane;
    m_currentImage.Release();
    pane->Reset();
    pane->SetDescriptionTitle({});
    pane->SetDescriptionText({});
    pane->EnableEditButton(false);
    m_preview->ClearBitmap();
}

// The preview is cleared first because ShowFileProperties only sets a bitmap when a thumbnail is
// found or built. Without this, the previous file's picture would stay.
void CMainFrame::OnFileListItemChanged(const std::string& path)
{
    m_preview->ClearBitmap();
    ShowFileProperties(path);
}

// Tab value 0 lists the column tags in column order. Any other value lists the family's groups,
// each a category with its entries and its saved collapsed state. The family is saved as the last
// tab only while the tab memory is on. The preview is refreshed at the end.
void CMainFrame::OnPropertyTabChange()
{
    CPropertyListDialog* pane = m_propertyPane;
    const int index = pane->TabBar()->currentIndex();
    // -1 means the tab bar holds no tab, as after Reset.
    if (index < 0) {
        return;
    }
    CPropertyListCtrl* list = pane->List();
    list->setUpdatesEnabled(false);
    // The in-place editor closes before the items it may belong to are removed.
    list->CloseInPlaceEditor();
    list->ResetContent();
    // No item is selected in the new list: nothing is described.
    pane->SetDescriptionTitle({});
    pane->SetDescriptionText({});

    const CImiPtr<CImiMetadata> metadata = m_currentImage ? m_currentImage->GetMetadata() : nullptr;
    if (metadata) {
        const int family = pane->GetTabValue(index);
        if (m_rememberPropertyTab) {
            m_settings.options.nLastGroupTab = family;
        }
        // Column tags the file lacks are skipped, so this tab can come out empty.
        if (family == 0) {
            for (const CColumnInfo& column : m_settings.columns) {
                const CImiVarPtr value = metadata->GetValue(column.key);
                if (!value) {
                    continue;
                }
                list->AddItem(std::make_unique<CPropertyReadOnlyItem>(
                    FromStd(Registry().GetTagTitle(column.key)), FromStd(Registry().FormatTagValue(column.key, value)),
                    column.key));
            }
        } else {
            const auto familySelector = static_cast<TagGroupSelector>(family);
            // Groups are collected in order of first appearance, each once, the same way
            // ShowFileProperties collects families.
            std::vector<TagGroupSelector> groups;
            for (CImiMetadata::POSITION pos = metadata->GetFirstItem(familySelector); pos != nullptr;
                 metadata->GetNextItem(pos, familySelector)) {
                const TagGroupSelector group = GroupOfKey(metadata->GetAt(pos).GetKey());
                if (std::find(groups.begin(), groups.end(), group) == groups.end()) {
                    groups.push_back(group);
                }
            }
            const bool showHidden = m_settings.options.bShowHiddenTags != 0;
            for (const TagGroupSelector group : groups) {
                const int category =
                    list->AddItem(std::make_unique<CCategoryProperty>(FromStd(Registry().GetTagTitle(group)), group));
                for (CImiMetadata::POSITION pos = metadata->GetFirstItem(group); pos != nullptr;
                     metadata->GetNextItem(pos, group)) {
                    const CImiMetadataEntry& entry = metadata->GetAt(pos);
                    const TagKey key = entry.GetKey();
                    const CTagsRegNodeTag* tag = Registry().FindTagNode(key);
                    // Without show-hidden, unknown keys and known tags marked non-exportable are
                    // left out. A known key with no tag node is kept.
                    if (!showHidden && (!Registry().IsKnownTag(key) || (tag != nullptr && !tag->IsExportable()))) {
                        continue;
                    }
                    std::string title = Registry().GetTagTitle(key);
                    // An Xmp property outside the registry shows its own name in place of the
                    // registry's placeholder. An entry with an empty name keeps the placeholder.
                    if (title == kUnknownXmpTitle && !entry.GetName().empty()) {
                        title = entry.GetName();
                    }
                    list->AddItem(std::make_unique<CPropertyReadOnlyItem>(
                        FromStd(title), FromStd(Registry().FormatTagValue(key, entry.Value())), key));
                }
                // The state is looked up by group selector, as OnCategoryExpand stores it. A group
                // with no stored state is not collapsed here.
                const auto state = std::find_if(m_settings.categories.begin(), m_settings.categories.end(),
                                                [group](const CCategoryState& s) { return s.groupSelector == group; });
                if (state != m_settings.categories.end() && state->collapsed != 0) {
                    list->CollapseCategory(category);
                }
            }
        }
    }
    list->setUpdatesEnabled(true);
    ShowCurrentPreview();
}

// The stored thumbnail is used when it decodes. Otherwise, with the thumbnail option on and the
// file still open, one is built from the file's in-memory bytes. Any failing step leaves the
// preview as it was.
void CMainFrame::ShowCurrentPreview()
{
    if (!m_currentImage) {
        return;
    }
    // A thumbnail whose bytes did not decode counts as none.
    const CImiPtr<CImiThumbnail> thumbnail = m_currentImage->GetThumbnail();
    if (thumbnail && thumbnail->IsValid()) {
        m_preview->SetBitmap(thumbnail->GetPicture());
        return;
    }
    if (m_settings.options.bShowThumbnail == 0 || !m_currentImage->IsOpen()) {
        return;
    }
    // A thumbnail needs no more than a reduced picture: a JPEG is decoded at
    // the smallest scale that still covers the thumbnail's long side. The
    // built thumbnail is shown only, not kept in the image.
    const CImiMemFileIo& io = m_currentImage->GetIo();
    CPicture picture;
    // A failed decode and a decoded but invalid picture both end here without a preview.
    if (!picture.DecodeScaled(io.GetData(), static_cast<std::size_t>(io.GetSize()), PictureFormat::Detect,
                              CImiThumbnail::kLongSide, CImiThumbnail::kLongSide)
        || !picture.IsValid()) {
        return;
    }
    const CImiPtr<CImiThumbnail> built = new CImiThumbnailCompressed;
    if (built->CreateFromImage(picture)) {
        m_preview->SetBitmap(built->GetPicture());
    }
}

// An item with data 0, or a frame with no image, shows just the item's name. Otherwise the title
// is the registry's tag name plus, for non-category items, the key's low 16 bits in hex: key
// 0x0102010F gives " ( id = 0x10f )".
void CMainFrame::OnPropertySelChange()
{
    CPropertyListCtrl* list = m_propertyPane->List();
    const IProperty* item = list->GetItem(list->GetCurSel());
    if (item == nullptr) {
        return;
    }
    const std::uint32_t data = item->GetData();
    if (data == 0 || !m_currentImage) {
        m_propertyPane->SetDescriptionTitle(item->GetName());
        m_propertyPane->SetDescriptionText({});
        return;
    }
    QString title = FromStd(Registry().GetTagName(data));
    if (item->GetKind() != IProperty::kCategory) {
        title += QStringLiteral(" ( id = 0x%1 )").arg(data & 0xFFFFu, 0, 16);
    }
    m_propertyPane->SetDescriptionTitle(title);
    m_propertyPane->SetDescriptionText(FromStd(Registry().GetTagDescription(data)));
}

// Opens the value editor on a fresh copy of the shown metadata. Categories, items without a key,
// tags with no editor, and a frame with no image do nothing.
void CMainFrame::OnPropertyDblClk()
{
    CPropertyListCtrl* list = m_propertyPane->List();
    const int sel = list->GetCurSel();
    const IProperty* item = list->GetItem(sel);
    if (item == nullptr || item->GetKind() == IProperty::kCategory || item->GetData() == 0 || !m_currentImage) {
        return;
    }
    const TagKey key = item->GetData();
    if (ValueEditorFor(Registry().FindNodeByKey(key)) == EValueEditor::None) {
        return;
    }
    // Which value of a repeatable tag: the items above with the same key.
    int occurrence = 0;
    // Only non-category items with the same key count. For a key listed at rows 3, 5 and 7, a
    // double-click on row 7 gives occurrence 2.
    for (int i = 0; i < sel; ++i) {
        if (list->GetItem(i)->GetKind() != IProperty::kCategory && list->GetItemData(i) == key) {
            ++occurrence;
        }
    }
    // The copy is cleared first, so if the shown file has no metadata the editor gets an empty
    // copy rather than the previous one.
    m_editCopy->Clear();
    if (const CImiPtr<CImiMetadata> metadata = m_currentImage->GetMetadata()) {
        m_editCopy->CopyFrom(*metadata);
        // The copy marks every entry; only what the editor changes is written.
        m_editCopy->SetAllModified(false);
    }
    // An OK that changed nothing marks nothing: no file is written, and no
    // run claims that the files held the value already.
    if (Dialogs().RunValueEditor(*this, key, occurrence) && ValueEditing::HasMarkedEntry(*m_editCopy)) {
        // One value of a repeated tag is written where each file holds it;
        // the current image may have gone meanwhile (a run started).
        m_editedValue.reset();
        // Without shown metadata, m_editedValue stays empty and the run gets no single-value edit.
        // The marked entries still reach it.
        const CImiPtr<CImiMetadata> shown = m_currentImage ? m_currentImage->GetMetadata() : nullptr;
        if (shown) {
            m_editedValue =
                ValueEditing::RepeatedTagEdit(*shown, *m_editCopy, key, occurrence, m_currentImage->GetPath());
        }
        // StartWork takes the copy's marked entries and m_editedValue now. If a run is going, the
        // new run is queued.
        StartWork(FileWork::kEditMetadata);
    }
}

// Flips the saved flag, keeps the toggle button checked to match it, and rebuilds the pane by
// opening the shown file again from its path.
void CMainFrame::OnToggleSelectedTags()
{
    m_settings.options.bShowSelectedTagsOnly = m_settings.options.bShowSelectedTagsOnly != 0 ? 0 : 1;
    m_propertyPane->ToggleButton()->setChecked(m_settings.options.bShowSelectedTagsOnly != 0);
    if (m_currentImage) {
        ShowFileProperties(m_currentImage->GetPath());
    }
}

// Stores one record per group selector, updated in place or appended the first time. Null items
// and non-category items are ignored.
void CMainFrame::OnCategoryExpand(IProperty* category)
{
    if (category == nullptr || category->GetKind() != IProperty::kCategory) {
        return;
    }
    const std::uint32_t selector = category->GetData();
    const std::int32_t collapsed = static_cast<CCategoryProperty*>(category)->IsExpanded() ? 0 : 1;
    for (CCategoryState& state : m_settings.categories) {
        if (state.groupSelector == selector) {
            state.collapsed = collapsed;
            return;
        }
    }
    m_settings.categories.push_back({selector, collapsed});
}

// Tab cycles folders, files, then the property pane and back to folders; Shift+Tab runs the other
// way. No focus, or focus in another window, keeps Qt's own order. Focus in none of the three goes
// to folders on Tab and to files on Shift+Tab.
bool CMainFrame::focusNextPrevChild(bool next)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || focus->window() != this) {
        return QMainWindow::focusNextPrevChild(next);
    }
    QWidget* folders = m_foldersDock->widget();
    QWidget* files = centralWidget();
    auto focusOn = [](QWidget* widget, Qt::FocusReason reason) {
        if (widget != nullptr) {
            widget->setFocus(reason);
        }
    };
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    if (IsWithin(focus, folders)) {
        focusOn(next ? files : static_cast<QWidget*>(m_propertyPane), reason);
        return true;
    }
    if (IsWithin(focus, files)) {
        focusOn(next ? static_cast<QWidget*>(m_propertyPane) : folders, reason);
        return true;
    }
    // The pane may move focus among its own controls first. When it returns false, focus leaves
    // the pane: to folders on Tab, to files on Shift+Tab.
    if (m_propertyPane != nullptr && m_propertyPane->HandleTab(focus, next)) {
        return true;
    }
    focusOn(next ? folders : files, reason);
    return true;
}
