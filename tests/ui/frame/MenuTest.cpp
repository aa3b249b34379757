// The menu bar against the command table: popups, order, separators, texts,
// status tips, keys, and the slot each item reaches. The status bar's panes.
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "FrameTestSupport.h"

using namespace frametest;

namespace {

// One row of the command table. `separator` marks a separator line; `slot`
// is what the item reaches: a slot's name, "close", or "toggle <dock>".
struct Row {
    // Text of the top-level menu holding the item; empty for an item placed on the bar itself, as
    // the table's last row is.
    std::string popup;
    // Command id, read back from the action's data(); 0 for separators.
    unsigned command = 0;
    std::string text;
    // Shortcut in portable text form such as "Ctrl+O"; empty when the item has none.
    std::string key;
    // Status tips are compared exactly, so the trailing spaces in the table's tips are part of the
    // expectation.
    std::string status;
    // MenuRows always leaves this empty, so only the table's rows supply a slot.
    std::string slot;
    bool separator = false;
};

Row Separator(const std::string& popup)
{
    // Only popup and separator are compared for separator rows, so the other fields stay empty.
    return {popup, 0, "", "", "", "", true};
}

// Rows are in the order MenuRows walks the bar: each popup's items in sequence, separators
// included, then the bar-level item. The walk matches rows by index, so adding, removing or moving
// a menu item needs the same change at the same position here.
std::vector<Row> CommandTable()
{
    return {
        {"Файл", 57665, "Выход", "", "Выход из программы ", "close"},
        {"Вид", 32772, "Папки", "", "Показать или скрыть панель Папки ", "toggle folders"},
        {"Вид", 32773, "Свойства", "", "Показать или скрыть панель Свойства изображения ", "toggle properties"},
        {"Вид", 32783, "Предварительный просмотр", "", "Показать или скрыть панель Предварительного просмотра ",
         "toggle preview"},
        Separator("Вид"),
        {"Вид", 32782, "По умолчанию", "", "Показать панели Папки/Свойства/Предварительный просмотр ",
         "OnDefaultLayout"},
        {"Редактировать EXIF/IPTC", 32793, "Редактировать EXIF/IPTC", "", "Редактировать EXIF и IPTC информацию ",
         "OnEditMetadata"},
        Separator("Редактировать EXIF/IPTC"),
        {"Редактировать EXIF/IPTC", 32781, "Удалить EXIF", "", "Удалить EXIF информацию выбранного файла ",
         "OnDeleteExif"},
        {"Редактировать EXIF/IPTC", 32810, "Удалить IPTC", "", "Удалить IPTC информацию выбранного файла ",
         "OnDeleteIptc"},
        {"Редактировать EXIF/IPTC", 32811, "Удалить XMP", "", "Удалить XMP информацию выбранного файла ",
         "OnDeleteXmp"},
        {"Редактировать EXIF/IPTC", 32809, "Удалить EXIF/IPTC/XMP", "",
         "Удалить EXIF, IPTC и XMP информацию выбранного файла ", "OnDeleteAllMetadata"},
        Separator("Редактировать EXIF/IPTC"),
        {"Редактировать EXIF/IPTC", 32799, "Копировать EXIF в XMP", "", "Копировать EXIF информацию в XMP информацию ",
         "OnCopyExifToXmp"},
        {"Редактировать EXIF/IPTC", 32801, "Копировать XMP в EXIF", "", "Копировать XMP информацию в EXIF информацию ",
         "OnCopyXmpToExif"},
        {"Редактировать EXIF/IPTC", 32802, "Копировать IPTC в XMP", "", "Копировать IPTC информацию в XMP информацию ",
         "OnCopyIptcToXmp"},
        {"Редактировать EXIF/IPTC", 32804, "Копировать XMP в IPTC", "", "Копировать XMP информацию в IPTC информацию ",
         "OnCopyXmpToIptc"},
        {"Импорт/Экспорт", 32778, "Импорт EXIF/IPTC из XML", "", "Загрузить EXIF и IPTC информацию из XML файла ",
         "OnImportXml"},
        {"Импорт/Экспорт", 32779, "Экспорт EXIF/IPTC в XML", "", "Сохранить EXIF и IPTC информацию в XML файл ",
         "OnExportXml"},
        Separator("Импорт/Экспорт"),
        {"Импорт/Экспорт", 32787, "Импорт EXIF/IPTC из MS Excel", "",
         "Загрузить EXIF и IPTC информацию из MS Excel файла ", "OnImportExcel"},
        {"Импорт/Экспорт", 32788, "Экспорт EXIF/IPTC в MS Excel", "",
         "Сохранить EXIF и IPTC информацию в MS Excel файл ", "OnExportExcel"},
        Separator("Импорт/Экспорт"),
        {"Импорт/Экспорт", 32789, "Импорт EXIF/IPTC из CSV", "",
         "Загрузить EXIF и IPTC информацию из текстового файла ", "OnImportCsv"},
        {"Импорт/Экспорт", 32790, "Экспорт EXIF/IPTC в CSV", "", "Сохранить EXIF и IPTC информацию в текстовый файл ",
         "OnExportCsv"},
        Separator("Импорт/Экспорт"),
        {"Импорт/Экспорт", 32794, "Создание шаблона для экспорта", "", "Создать шаблон для экспорта ",
         "OnCreateExportTemplate"},
        {"Настройки", 32785, "Настройки...", "Ctrl+O", "Изменить настройки ", "OnSettings"},
        {"Помощь", 32784, "Помощь", "F1", "Открыть файл справки ", "ShowHelpTopic(1)"},
        Separator("Помощь"),
        {"Помощь", 32815, "Первый шаг", "G", "Первые шаги", "ShowHelpTopic(2)"},
        Separator("Помощь"),
        {"Помощь", 32816, "Техническая поддержка ", "T", "Техническая поддержка ", "ShowHelpTopic(9)"},
        Separator("Помощь"),
        {"Помощь", 32820, "Информация для заказа ", "O", "Показать информацию для заказа ", "ShowHelpTopic(8)"},
        Separator("Помощь"),
        {"Помощь", 32817, "О Программе Zandrel", "A",
         "Показать информацию о программе, номер версии и авторские права ", "OnAbout"},
        {"", 32832, "Информация", "", "Показать информацию о других продуктах компании ", "ShowHelpTopic(15)"},
    };
}

// Uses a RecordingFrame, so triggering a command item records the slot's name instead of opening
// dialogs or touching files.
class MenuTest : public ::testing::Test {
protected:
    MenuTest() : frame(&prompts, &dialogs)
    {
        frame.resize(800, 600);
        frame.show();
        (void)QTest::qWaitForWindowExposed(&frame);
        QApplication::processEvents();
    }

    // Declared before frame: members are built in declaration order, so the frame gets pointers to
    // existing seams and is destroyed before them.
    RecordingPrompts prompts;
    CFrameDialogs dialogs;
    RecordingFrame frame;
};

// The menu bar as rows in the table's form, each item's action beside it.
std::vector<std::pair<Row, QAction*>> MenuRows(QMenuBar* bar)
{
    // A top action with a menu becomes one row per action in that menu, separators included; a top
    // action without a menu becomes one row with an empty popup. A submenu inside a popup would
    // appear as a single row, not expanded.
    std::vector<std::pair<Row, QAction*>> rows;
    auto keep = [](const QString& s) { return s.toStdString(); };
    for (QAction* top : bar->actions()) {
        if (QMenu* menu = top->menu()) {
            const std::string popup = keep(top->text());
            for (QAction* action : menu->actions()) {
                if (action->isSeparator()) {
                    rows.push_back({Separator(popup), action});
                } else {
                    // The slot field stays empty here; the test takes the slot from the table
                    // instead.
                    rows.push_back(
                        {{popup, action->data().toUInt(), keep(action->text()),
                          keep(action->shortcut().toString(QKeySequence::PortableText)), keep(action->statusTip()), ""},
                         action});
                }
            }
        } else {
            rows.push_back({{"", top->data().toUInt(), keep(top->text()),
                             keep(top->shortcut().toString(QKeySequence::PortableText)), keep(top->statusTip()), ""},
                            top});
        }
    }
    return rows;
}

TEST_F(MenuTest, MenuWalkAgainstTheCommandTable)
{
    const std::vector<Row> table = CommandTable();
    const std::vector<std::pair<Row, QAction*>> rows = MenuRows(frame.menuBar());
    // Sizes are checked first so rows[i] stays in range inside the loop.
    ASSERT_EQ(rows.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Row& want = table[i];
        const Row& got = rows[i].first;
        SCOPED_TRACE(std::to_string(i) + " " + want.text);
        EXPECT_EQ(got.popup, want.popup);
        EXPECT_EQ(got.separator, want.separator);
        // Separators carry no command, text or slot, so the remaining checks are skipped.
        if (want.separator) {
            continue;
        }
        EXPECT_EQ(got.command, want.command);
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ(got.key, want.key);
        EXPECT_EQ(got.status, want.status);
        QAction* action = rows[i].second;
        // ApplicationShortcut lets the key fire while any window of the application is active, not
        // only when the frame has focus.
        if (!want.key.empty()) {
            EXPECT_EQ(action->shortcutContext(), Qt::ApplicationShortcut);
        }

        // The item reaches its slot.
        const std::string slot = want.slot;
        frame.calls.clear();
        // rfind at position 0 is a prefix test, true only when slot starts with "toggle ";
        // substr(7) drops that prefix, so "toggle folders" looks up the dock named "folders".
        if (slot.rfind("toggle ", 0) == 0) {
            QDockWidget* dock = frame.findChild<QDockWidget*>(QString::fromStdString(slot.substr(7)));
            ASSERT_NE(dock, nullptr);
            // The item must be the dock's own toggle action, not a separate action wired to it.
            EXPECT_EQ(action, dock->toggleViewAction());
            // The first trigger is expected to hide the dock and the second to show it again,
            // leaving the frame as found for later rows; processEvents lets each change settle
            // before visibility is read.
            action->trigger();
            QApplication::processEvents();
            EXPECT_FALSE(dock->isVisible());
            action->trigger();
            QApplication::processEvents();
            EXPECT_TRUE(dock->isVisible());
            // Dock toggling runs through Qt's toggle action, so no recorded slot may have run.
            EXPECT_TRUE(frame.calls.empty());
        } else if (slot == "close") {
            // Exit closes the frame, which would spoil the remaining rows, so it is triggered once
            // after the loop.
            continue; // last, below
        } else {
            action->trigger();
            EXPECT_EQ(frame.calls, std::vector<std::string>{slot});
        }
    }
    frame.calls.clear();
    // rows.front() is the Exit item, the table's first row; RecordingFrame::closeEvent records
    // "close" and then lets the frame close for real.
    rows.front().second->trigger();
    EXPECT_EQ(frame.calls, std::vector<std::string>{"close"});
    EXPECT_FALSE(frame.isVisible());
}

// No action is bound to the edit keys: nothing shadows a text field's copy.
TEST_F(MenuTest, EditKeysAreNotBound)
{
    // Checks every QAction under the frame, not only the menu items, and every shortcut of each,
    // against each edit key parsed from portable text.
    for (QAction* action : frame.findChildren<QAction*>()) {
        for (const QKeySequence& key : action->shortcuts()) {
            for (const char* edit :
                 {"Ctrl+C", "Ctrl+Ins", "Ctrl+X", "Shift+Del", "Ctrl+V", "Shift+Ins", "Ctrl+Z", "Alt+Backspace"}) {
                EXPECT_NE(key, QKeySequence::fromString(QString::fromLatin1(edit), QKeySequence::PortableText))
                    << action->text().toStdString();
            }
        }
    }
}

TEST_F(MenuTest, StatusTipHidesPaneZeroWhileShown)
{
    // Pane 0 carries text set through SetStatusText; pane 1 is expected to keep a width of at
    // least 200 pixels throughout.
    QLabel* pane0 = frame.StatusPane(0);
    QLabel* pane1 = frame.StatusPane(1);
    ASSERT_NE(pane0, nullptr);
    ASSERT_NE(pane1, nullptr);
    EXPECT_TRUE(pane0->text().isEmpty());
    EXPECT_GE(pane1->width(), 200);
    frame.SetStatusText(0, QStringLiteral("Чтение папки"));
    EXPECT_TRUE(pane0->isVisible());

    // Highlighting an item sends its status tip up from the menu bar that
    // opened its popup.
    QAction* settings = frame.findChild<QAction*>(QStringLiteral("command32785"));
    ASSERT_NE(settings, nullptr);
    QWidget* menu = frame.menuBar();
    // showStatusText sends a status tip event to the given widget; the frame is expected to show
    // it as the status bar's temporary message and hide pane 0 while it stands, leaving pane 1
    // shown.
    settings->showStatusText(menu);
    EXPECT_EQ(frame.statusBar()->currentMessage(), QStringLiteral("Изменить настройки "));
    EXPECT_FALSE(pane0->isVisible());
    EXPECT_TRUE(pane1->isVisible());

    // A status tip event with an empty text ends the message: pane 0 must return with its earlier
    // text and pane 1 keep its width.
    QStatusTipEvent leave{QString()};
    QApplication::sendEvent(menu, &leave);
    EXPECT_TRUE(frame.statusBar()->currentMessage().isEmpty());
    EXPECT_TRUE(pane0->isVisible());
    EXPECT_EQ(pane0->text(), QStringLiteral("Чтение папки"));
    EXPECT_GE(pane1->width(), 200);
}

} // namespace
