// The main frame's menu bar and keys, built from the menu data.
//
// Every item is a QAction with its status tip; the View items are the docks'
// own toggle actions, so their checks follow the docks. The keys of the
// accelerator table act in the main window and in its modeless windows (the
// progress dialog), never past a modal dialog. Keys of commands without a
// menu item (the edit keys) are not bound: they would shadow the log's own
// copy.
#include "ui/frame/MainFrame.h"

#include <functional>

#include <QAction>
#include <QDockWidget>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "resources/MainMenu.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/widgets/HelpTopic.h"
#include "ui/model/ResText.h"

namespace {

using ResText::Text;

// The item's text for a Qt menu. A text padded with blanks up to its key
// ("Помощь             F1 ") loses the padding and the key: Qt shows the
// key in its own column.
QString MenuText(const MainMenu::Item& item)
{
    QString text = QString::fromUtf8(item.text);
    const QString key = QString::fromUtf8(item.key);
    if (!key.isEmpty()) {
        const QString trimmed = text.trimmed();
        if (trimmed.endsWith(key) && trimmed.size() > key.size()
            && trimmed.at(trimmed.size() - key.size() - 1).isSpace()) {
            text = trimmed.left(trimmed.size() - key.size()).trimmed();
        }
    }
    return text;
}

} // namespace

void CMainFrame::BuildMenus()
{
    // The command each item runs.
    const auto handler = [this](unsigned command) -> std::function<void()> {
        switch (command) {
        case ResId::ID_APP_EXIT:
            return [this] { close(); };
        case ResId::ID_VIEW_DEFAULT_LAYOUT:
            return [this] { OnDefaultLayout(); };
        case ResId::ID_EDIT_METADATA:
            return [this] { OnEditMetadata(); };
        case ResId::ID_DELETE_EXIF:
            return [this] { OnDeleteExif(); };
        case ResId::ID_DELETE_IPTC:
            return [this] { OnDeleteIptc(); };
        case ResId::ID_DELETE_XMP:
            return [this] { OnDeleteXmp(); };
        case ResId::ID_DELETE_ALL:
            return [this] { OnDeleteAllMetadata(); };
        case ResId::ID_COPY_EXIF_TO_XMP:
            return [this] { OnCopyExifToXmp(); };
        case ResId::ID_COPY_XMP_TO_EXIF:
            return [this] { OnCopyXmpToExif(); };
        case ResId::ID_COPY_IPTC_TO_XMP:
            return [this] { OnCopyIptcToXmp(); };
        case ResId::ID_COPY_XMP_TO_IPTC:
            return [this] { OnCopyXmpToIptc(); };
        case ResId::ID_IMPORT_XML:
            return [this] { OnImportXml(); };
        case ResId::ID_EXPORT_XML:
            return [this] { OnExportXml(); };
        case ResId::ID_IMPORT_EXCEL:
            return [this] { OnImportExcel(); };
        case ResId::ID_EXPORT_EXCEL:
            return [this] { OnExportExcel(); };
        case ResId::ID_IMPORT_CSV:
            return [this] { OnImportCsv(); };
        case ResId::ID_EXPORT_CSV:
            return [this] { OnExportCsv(); };
        case ResId::ID_CREATE_EXPORT_TEMPLATE:
            return [this] { OnCreateExportTemplate(); };
        case ResId::ID_SETTINGS:
            return [this] { OnSettings(); };
        case ResId::ID_HELP_CONTENTS:
            return [this] { ShowHelpTopic(HelpTopic::kHelp); };
        case ResId::ID_HELP_FIRST_STEPS:
            return [this] { ShowHelpTopic(HelpTopic::kFirstSteps); };
        case ResId::ID_HELP_SUPPORT:
            return [this] { ShowHelpTopic(HelpTopic::kSupport); };
        case ResId::ID_HELP_ORDERING:
            return [this] { ShowHelpTopic(HelpTopic::kOrdering); };
        case ResId::ID_HELP_PRODUCTS:
            return [this] { ShowHelpTopic(HelpTopic::kInformation); };
        case ResId::ID_APP_ABOUT:
            return [this] { OnAbout(); };
        default:
            return {};
        }
    };

    const auto makeAction = [this, &handler](const MainMenu::Item& item, QWidget* owner) {
        QAction* action = nullptr;
        switch (item.command) {
        case ResId::ID_VIEW_FOLDERS:
            action = m_foldersDock->toggleViewAction();
            break;
        case ResId::ID_VIEW_PROPERTIES:
            action = m_propertiesDock->toggleViewAction();
            break;
        case ResId::ID_VIEW_PREVIEW:
            action = m_previewDock->toggleViewAction();
            break;
        default:
            action = new QAction(owner);
            if (std::function<void()> run = handler(item.command)) {
                connect(action, &QAction::triggered, this, std::move(run));
            }
            break;
        }
        action->setText(MenuText(item));
        action->setStatusTip(Text(item.statusString));
        action->setObjectName(QStringLiteral("command%1").arg(item.command));
        action->setData(item.command);
        // The keys of the command, in the accelerator table's order.
        QList<QKeySequence> keys;
        for (const MainMenu::Accelerator& accelerator : MainMenu::Accelerators()) {
            if (accelerator.command == item.command) {
                keys.append(QKeySequence::fromString(QString::fromUtf8(accelerator.key), QKeySequence::PortableText));
            }
        }
        if (!keys.isEmpty()) {
            action->setShortcuts(keys);
            action->setShortcutContext(Qt::ApplicationShortcut);
            // Reachable while the menu bar is hidden too.
            addAction(action);
        }
        return action;
    };

    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    for (const MainMenu::Popup& popup : MainMenu::Popups()) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(popup.text));
        for (const MainMenu::Item& item : popup.items) {
            menu->addAction(makeAction(item, menu));
            if (item.separatorAfter) {
                menu->addSeparator();
            }
        }
    }
    bar->addAction(makeAction(MainMenu::BarItem(), bar));
}
