/*
 * Builds the property pane in its constructor: a top row with the tab strip stretched beside the
 * toggle, then the stretching property list, a fixed-height description frame and the edit button.
 * The tab, toggle and edit signals are forwarded as the pane's own. HandleTab moves the focus
 * between the tab strip, the list and the edit button, giving the button the default look only
 * while it has the focus; eventFilter removes that look when the focus leaves. CPropertyDockView
 * reparents a pane into itself and forwards its focus to it.
 */
#include "ui/panes/PropertyListDialog.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/widgets/Pictures.h"
#include "ui/widgets/PropertyListCtrl.h"
#include "ui/widgets/TypeAheadKeys.h"
#include "ui/model/ResText.h"

namespace {

using ResText::Text;

// The toggle's picture: image 2 (check list) of the pane images.
constexpr int kToggleImage = 2;
// Lines of description text the area has room for.
constexpr int kDescriptionLines = 3;

} // namespace

CPropertyListDialog::CPropertyListDialog(bool selectedTagsOnly, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("propertyListDialog"));

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("propertyTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setFocusPolicy(Qt::StrongFocus);

    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("selectedTagsToggle"));
    m_toggle->setCheckable(true);
    m_toggle->setChecked(selectedTagsOnly);
    m_toggle->setIcon(Pictures::Icon(ResId::IDB_PANE_IMAGES, kToggleImage));
    m_toggle->setToolTip(Text(ResId::IDS_SELECTED_TAGS_TIP));
    m_toggle->setAutoRaise(true);
    // Outside the Tab cycle; a click does not take the focus either.
    m_toggle->setFocusPolicy(Qt::NoFocus);

    m_list = new CPropertyListCtrl(this);
    m_list->setObjectName(QStringLiteral("propertyList"));
    // The type-ahead keys are claimed on the list's inner tree, the widget that receives the keys.
    ClaimTypeAheadKeys(m_list->Tree());

    m_description = new QFrame(this);
    m_description->setObjectName(QStringLiteral("descriptionFrame"));
    m_description->setFrameShape(QFrame::StyledPanel);
    m_title = new QLabel(m_description);
    m_title->setObjectName(QStringLiteral("descriptionTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setTextFormat(Qt::PlainText);
    m_text = new QLabel(m_description);
    m_text->setObjectName(QStringLiteral("descriptionText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The height is fixed at three lines whatever the text: a line spacing of 16 pixels gives 48.
    m_text->setFixedHeight(m_text->fontMetrics().lineSpacing() * kDescriptionLines);
    // Ignored horizontal size policies keep long titles and descriptions from widening the pane;
    // the text wraps or is cut instead.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* descriptionLayout = new QVBoxLayout(m_description);
    descriptionLayout->setContentsMargins(5, 4, 5, 4);
    descriptionLayout->setSpacing(2);
    descriptionLayout->addWidget(m_title);
    descriptionLayout->addWidget(m_text);

    m_edit = new QPushButton(Text(ResId::IDS_EDIT_METADATA_BUTTON), this);
    m_edit->setObjectName(QStringLiteral("editMetadataButton"));
    // Without auto-default the button does not take the default look merely by getting the focus;
    // HandleTab gives it that look.
    m_edit->setAutoDefault(false);
    m_edit->setFocusPolicy(Qt::StrongFocus);
    // The filter lets eventFilter see the button's FocusOut.
    m_edit->installEventFilter(this);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    // The strip takes the spare width, keeping the toggle at the right end.
    top->addWidget(m_tabs, 1);
    top->addWidget(m_toggle);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_description);
    layout->addWidget(m_edit);

    setFocusPolicy(Qt::StrongFocus);
    // Focus given to the pane goes to the tab strip.
    setFocusProxy(m_tabs);

    // Signal-to-signal connections: the pane re-emits each signal with its arguments unchanged.
    connect(m_tabs, &QTabBar::currentChanged, this, &CPropertyListDialog::tabChanged);
    connect(m_toggle, &QToolButton::clicked, this, &CPropertyListDialog::toggleClicked);
    connect(m_edit, &QPushButton::clicked, this, &CPropertyListDialog::editClicked);
}

int CPropertyListDialog::AddTab(const QString& text, int value, bool select)
{
    // addTab on an empty strip makes the new tab current, which emits tabChanged through the
    // connection above.
    const int index = m_tabs->addTab(text);
    m_tabs->setTabData(index, value);
    if (select) {
        m_tabs->setCurrentIndex(index);
    }
    return index;
}

int CPropertyListDialog::GetTabValue(int index) const
{
    // Any index outside the strip, -1 included, answers -1.
    if (index < 0 || index >= m_tabs->count()) {
        return -1;
    }
    return m_tabs->tabData(index).toInt();
}

void CPropertyListDialog::Reset()
{
    m_list->ResetContent();
    // Blocked so that removing tabs emits no tabChanged, including the -1 for an empty strip.
    const QSignalBlocker blocker(m_tabs);
    while (m_tabs->count() > 0) {
        m_tabs->removeTab(m_tabs->count() - 1);
    }
}

void CPropertyListDialog::SetDescriptionTitle(const QString& text)
{
    m_title->setText(text);
}

void CPropertyListDialog::SetDescriptionText(const QString& text)
{
    m_text->setText(text);
}

void CPropertyListDialog::EnableEditButton(bool enable)
{
    m_edit->setEnabled(enable);
}

void CPropertyListDialog::SetRedraw(bool redraw)
{
    m_list->setUpdatesEnabled(redraw);
    m_tabs->setUpdatesEnabled(redraw);
}

bool CPropertyListDialog::HandleTab(QWidget* focus, bool next)
{
    if (focus == nullptr) {
        return false;
    }
    if (focus == m_tabs) {
        if (!next) {
            return false;
        }
        // The list must be non-empty before row 0 is selected; -1 means no selection.
        if (m_list->GetCount() > 0 && m_list->GetCurSel() == -1) {
            m_list->SetCurSel(0);
        }
        m_list->setFocus(Qt::TabFocusReason);
        return true;
    }
    // isAncestorOf covers the list's inner widgets, such as its tree or an open editor.
    if (focus == m_list || m_list->isAncestorOf(focus)) {
        if (next) {
            m_edit->setFocus(Qt::TabFocusReason);
            // The default look lets Enter press the button while it has the focus.
            m_edit->setDefault(true);
        } else {
            m_tabs->setFocus(Qt::BacktabFocusReason);
        }
        return true;
    }
    if (focus == m_edit) {
        // Any Tab from the button drops the default look; Tab forward is then left to the main
        // window's cycle.
        m_edit->setDefault(false);
        if (next) {
            return false;
        }
        m_list->setFocus(Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

bool CPropertyListDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The default look stays only while the button has the focus.
    if (watched == m_edit && event->type() == QEvent::FocusOut) {
        // The event is still passed on, so the button handles FocusOut as usual.
        m_edit->setDefault(false);
    }
    return QWidget::eventFilter(watched, event);
}

CPropertyDockView::CPropertyDockView(CPropertyListDialog* dialog, QWidget* parent) : QWidget(parent), m_dialog(dialog)
{
    setObjectName(QStringLiteral("propertyDockView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The dock view becomes the pane's parent, so the pane is deleted with it.
    dialog->setParent(this);
    layout->addWidget(dialog);
    setFocusPolicy(Qt::StrongFocus);
    // The focus chain runs dock view, then pane, then the pane's tab strip.
    setFocusProxy(dialog);
}
