// The window mode's texts as the string table gives them, byte for byte
// (trailing blanks included), and the main menu's data: popups, items,
// accelerator keys and separators.
#include "resources/MainMenu.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// One expected string: a resource id and the exact text LoadResString must give for it.
struct TextCase {
    unsigned id;
    const char* text;
};

// Every string the main frame, the workers, the work over files, the panes,
// the progress and About dialogs, the folder tree and the file list show.
const TextCase kWindowTexts[] = {
    {128, "Zandrel"},
    {130, "EXIF и IPTC данные были успешно записаны "},
    {131, "Экспорт закончен. Полученный файл имеет то же имя, что и "},
    {132, "Импорт закончен "},
    {133, "EXIF, IPTC и  XMP данные были успешно удалены "},
    {134, "Версия "},
    {141, "Особенность не поддержана "},
    {150, "исходное изображение, но с другим расширением "},
    {151, "Экспорт успешно завершен "},
    {248, "EXIF данные были успешно скопированы "},
    {249, "XMP данные были успешно скопированы "},
    {250, "IPTC данные были успешно скопированы "},
    {251, "XMP данные были успешно скопированы "},
    {32812, "EXIF данные были успешно удалены "},
    {32813, "IPTC данные были успешно удалены "},
    {32814, "XMP данные были успешно удалены "},
    {32851, " не может быть открыт "},
    {32852, "Неправильный формат файла "},
    {32865, "Показать только выбранные теги "},
    {32871, "Папки "},
    {32872, "Свойства "},
    {32873, "Предварительный просмотр "},
    {32874, "Вы действительно хотите удалить EXIF/IPTC/XMP данные в выбранных файлах? "},
    {32875, "Вы действительно хотите удалить EXIF данные в выбранных файлах? "},
    {32876, "Вы действительно хотите удалить IPTC данные в выбранных файлах? "},
    {32877, "Вы действительно хотите удалить XMP данные в выбранных файлах? "},
    {32880, "Начните читать EXIF и IPTC информацию "},
    {32881, "Чтение EXIF и IPTC информации "},
    {32882, "Готово "},
    {32884, "Экспорт в отдельные файлы"},
    {32885, "Импорт из отдельных файлов"},
    {32886, " ... Успех "},
    {32887, " ... Неудача "},
    {32888, "Этот тег "},
    {32889, " не доступен для редактирования "},
    {32890, "Программа не может получить доступ к файлу "},
    {32891, ". Этот файл должен быть закрыт "},
    {32892, "Ошибка(%#x): "},
    {32893, "Zandrel.chm не найден "},
    {32878, "Допустимое количество тегов не должно превышать 256 "},
    {32894, "Экспорт в один файл "},
    {32895, "Импорт из одного файла "},
    {32898, "Ошибка: файл не найден! "},
    {32899, " не найден! "},
    {32900, "Выбранные теги "},
    {32901, "Редактировать EXIF/IPTC"},
    // The status-bar text of every menu command, under the command's number.
    {57665, "Выход из программы "},
    {32772, "Показать или скрыть панель Папки "},
    {32773, "Показать или скрыть панель Свойства изображения "},
    {32783, "Показать или скрыть панель Предварительного просмотра "},
    {32782, "Показать панели Папки/Свойства/Предварительный просмотр "},
    {32793, "Редактировать EXIF и IPTC информацию "},
    {32781, "Удалить EXIF информацию выбранного файла "},
    {32810, "Удалить IPTC информацию выбранного файла "},
    {32811, "Удалить XMP информацию выбранного файла "},
    {32809, "Удалить EXIF, IPTC и XMP информацию выбранного файла "},
    {32799, "Копировать EXIF информацию в XMP информацию "},
    {32801, "Копировать XMP информацию в EXIF информацию "},
    {32802, "Копировать IPTC информацию в XMP информацию "},
    {32804, "Копировать XMP информацию в IPTC информацию "},
    {32778, "Загрузить EXIF и IPTC информацию из XML файла "},
    {32779, "Сохранить EXIF и IPTC информацию в XML файл "},
    {32787, "Загрузить EXIF и IPTC информацию из MS Excel файла "},
    {32788, "Сохранить EXIF и IPTC информацию в MS Excel файл "},
    {32789, "Загрузить EXIF и IPTC информацию из текстового файла "},
    {32790, "Сохранить EXIF и IPTC информацию в текстовый файл "},
    {32794, "Создать шаблон для экспорта "},
    {32785, "Изменить настройки "},
    {32784, "Открыть файл справки "},
    {32815, "Первые шаги"},
    {32816, "Техническая поддержка "},
    {32820, "Показать информацию для заказа "},
    {32817, "Показать информацию о программе, номер версии и авторские права "},
    {32832, "Показать информацию о других продуктах компании "},
};

// Every entry is checked even after a failure, and each failure names the id. Texts with a
// trailing blank, those without one (such as 32815 and 32884) and the doubled blank in 133 must
// all match as listed. 249 and 251 are separate ids with the same text.
TEST(StringTable, WindowTextsByteForByte)
{
    for (const TextCase& c : kWindowTexts) {
        EXPECT_EQ(LoadResString(c.id), c.text) << "string " << c.id;
    }
}

TEST(StringTable, StatusBarStartTextIsAbsent)
{
    // The idle-message id and 57345 both load as empty strings. That is the same result the menu
    // test below treats as a missing status text.
    EXPECT_EQ(LoadResString(ResId::IDS_IDLE_MESSAGE), "");
    EXPECT_EQ(LoadResString(57345), "");
}

// One expected menu item: its command number, label, key text ("" when it has none) and whether a
// separator line follows it.
struct MenuCase {
    unsigned command;
    const char* text;
    const char* key;
    bool separatorAfter;
};

// One expected popup: its title and its items in display order.
struct PopupCase {
    const char* text;
    std::vector<MenuCase> items;
};

// The expected main menu, popups in bar order. The help item's label carries its key and trailing
// blanks inside the text itself, while its key field holds "F1" separately.
const PopupCase kMenu[] = {
    {"Файл", {{57665, "Выход", "", false}}},
    {"Вид",
     {{32772, "Папки", "", false},
      {32773, "Свойства", "", false},
      {32783, "Предварительный просмотр", "", true},
      {32782, "По умолчанию", "", false}}},
    {"Редактировать EXIF/IPTC",
     {{32793, "Редактировать EXIF/IPTC", "", true},
      {32781, "Удалить EXIF", "", false},
      {32810, "Удалить IPTC", "", false},
      {32811, "Удалить XMP", "", false},
      {32809, "Удалить EXIF/IPTC/XMP", "", true},
      {32799, "Копировать EXIF в XMP", "", false},
      {32801, "Копировать XMP в EXIF", "", false},
      {32802, "Копировать IPTC в XMP", "", false},
      {32804, "Копировать XMP в IPTC", "", false}}},
    {"Импорт/Экспорт",
     {{32778, "Импорт EXIF/IPTC из XML", "", false},
      {32779, "Экспорт EXIF/IPTC в XML", "", true},
      {32787, "Импорт EXIF/IPTC из MS Excel", "", false},
      {32788, "Экспорт EXIF/IPTC в MS Excel", "", true},
      {32789, "Импорт EXIF/IPTC из CSV", "", false},
      {32790, "Экспорт EXIF/IPTC в CSV", "", true},
      {32794, "Создание шаблона для экспорта", "", false}}},
    {"Настройки", {{32785, "Настройки...", "Ctrl+O", false}}},
    {"Помощь",
     {{32784, "Помощь             F1 ", "F1", true},
      {32815, "Первый шаг", "G", true},
      {32816, "Техническая поддержка ", "T", true},
      {32820, "Информация для заказа ", "O", true},
      {32817, "О Программе Zandrel", "A", false}}},
};

// Compares the real menu with kMenu position by position. Sizes are asserted before indexing, so
// neither list is read past its end, and an added or reordered item fails at the first differing
// position.
TEST(MainMenu, PopupsItemsKeysAndSeparators)
{
    const auto popups = MainMenu::Popups();
    ASSERT_EQ(popups.size(), std::size(kMenu));
    for (std::size_t p = 0; p < popups.size(); ++p) {
        // Every failure in this loop is tagged with the popup's expected title.
        SCOPED_TRACE(kMenu[p].text);
        // STREQ compares the C-string contents, not the pointers.
        EXPECT_STREQ(popups[p].text, kMenu[p].text);
        ASSERT_EQ(popups[p].items.size(), kMenu[p].items.size());
        for (std::size_t i = 0; i < popups[p].items.size(); ++i) {
            const MainMenu::Item& item = popups[p].items[i];
            const MenuCase& expected = kMenu[p].items[i];
            EXPECT_EQ(item.command, expected.command);
            EXPECT_STREQ(item.text, expected.text);
            EXPECT_STREQ(item.key, expected.key);
            EXPECT_EQ(item.separatorAfter, expected.separatorAfter) << item.text;
            // The status-bar text is the string of the command's own number.
            EXPECT_EQ(item.statusString, item.command);
            EXPECT_NE(LoadResString(item.statusString), "") << item.command;
            // Each command must be found by FindItem at the same address as the item iterated
            // here.
            EXPECT_EQ(MainMenu::FindItem(item.command), &item);
        }
    }
    // An item outside the popups is reached through BarItem, with its own command and status text.
    // The status-bar view command has no item, so FindItem gives null for it.
    const MainMenu::Item& bar = MainMenu::BarItem();
    EXPECT_EQ(bar.command, 32832u);
    EXPECT_STREQ(bar.text, "Информация");
    EXPECT_EQ(LoadResString(bar.statusString), "Показать информацию о других продуктах компании ");
    EXPECT_EQ(MainMenu::FindItem(ResId::ID_VIEW_STATUS_BAR), nullptr);
}

// Gathers the accelerator table as (key, command) pairs in a set, so table order and repeated
// entries do not matter, and compares it with the expected set. Several commands have two keys,
// for example 57634 under both Ctrl+C and Ctrl+Insert.
TEST(MainMenu, AcceleratorTable)
{
    const std::set<std::pair<std::string, unsigned>> expected = {
        {"A", 32817},
        {"G", 32815},
        {"T", 32816},
        {"O", 32820},
        {"F1", 32784},
        {"Ctrl+O", 32785},
        {"Ctrl+C", 57634},
        {"Ctrl+Insert", 57634},
        {"Shift+Delete", 57635},
        {"Ctrl+X", 57635},
        {"Ctrl+V", 57637},
        {"Shift+Insert", 57637},
        {"Alt+Backspace", 57643},
        {"Ctrl+Z", 57643},
    };
    std::set<std::pair<std::string, unsigned>> actual;
    for (const MainMenu::Accelerator& a : MainMenu::Accelerators()) {
        actual.emplace(a.key, a.command);
    }
    EXPECT_EQ(actual, expected);
    // A menu item's key is the one the table gives its command.
    for (const MainMenu::Popup& popup : MainMenu::Popups()) {
        for (const MainMenu::Item& item : popup.items) {
            // Only items with a non-empty key are checked. Each such key must appear in the table
            // paired with that item's own command, so a key shown in the menu but missing from the
            // table fails.
            if (item.key[0] != '\0') {
                EXPECT_TRUE(actual.count({item.key, item.command})) << item.text;
            }
        }
    }
}

} // namespace
