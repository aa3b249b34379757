#include "resources/StringTable.h"

#include "resources/ResourceIds.h"

#include <algorithm>
#include <iterator>

namespace {

using namespace ResId;

struct StringEntry {
    unsigned id;
    const char* text;
};

// Sorted by number (checked below). Texts keep their trailing blanks: callers
// join them with details. A menu command's string is its status-bar text.
constexpr StringEntry kStrings[] = {
    {0, ""},
    {IDR_MAINFRAME, "Zandrel"},
    {IDS_EDIT_DONE, "EXIF и IPTC данные были успешно записаны "},
    {IDS_EXPORT_DONE_SEPARATE, "Экспорт закончен. Полученный файл имеет то же имя, что и "},
    {IDS_IMPORT_DONE, "Импорт закончен "},
    {IDS_DELETE_ALL_DONE, "EXIF, IPTC и  XMP данные были успешно удалены "},
    {IDS_VERSION, "Версия "},
    {IDS_NOT_SUPPORTED, "Особенность не поддержана "},
    {IDS_EXPORT_DONE_SEPARATE_2, "исходное изображение, но с другим расширением "},
    {IDS_EXPORT_DONE_ONE_FILE, "Экспорт успешно завершен "},
    {IDS_COPY_EXIF_TO_XMP_DONE, "EXIF данные были успешно скопированы "},
    {IDS_COPY_XMP_TO_EXIF_DONE, "XMP данные были успешно скопированы "},
    {IDS_COPY_IPTC_TO_XMP_DONE, "IPTC данные были успешно скопированы "},
    {IDS_COPY_XMP_TO_IPTC_DONE, "XMP данные были успешно скопированы "},
    {ID_VIEW_FOLDERS, "Показать или скрыть панель Папки "},
    {ID_VIEW_PROPERTIES, "Показать или скрыть панель Свойства изображения "},
    {ID_IMPORT_XML, "Загрузить EXIF и IPTC информацию из XML файла "},
    {ID_EXPORT_XML, "Сохранить EXIF и IPTC информацию в XML файл "},
    {ID_DELETE_EXIF, "Удалить EXIF информацию выбранного файла "},
    {ID_VIEW_DEFAULT_LAYOUT, "Показать панели Папки/Свойства/Предварительный просмотр "},
    {ID_VIEW_PREVIEW, "Показать или скрыть панель Предварительного просмотра "},
    {ID_HELP_CONTENTS, "Открыть файл справки "},
    {ID_SETTINGS, "Изменить настройки "},
    {ID_IMPORT_EXCEL, "Загрузить EXIF и IPTC информацию из MS Excel файла "},
    {ID_EXPORT_EXCEL, "Сохранить EXIF и IPTC информацию в MS Excel файл "},
    {ID_IMPORT_CSV, "Загрузить EXIF и IPTC информацию из текстового файла "},
    {ID_EXPORT_CSV, "Сохранить EXIF и IPTC информацию в текстовый файл "},
    {ID_EDIT_METADATA, "Редактировать EXIF и IPTC информацию "},
    {ID_CREATE_EXPORT_TEMPLATE, "Создать шаблон для экспорта "},
    {ID_COPY_EXIF_TO_XMP, "Копировать EXIF информацию в XMP информацию "},
    {ID_COPY_XMP_TO_EXIF, "Копировать XMP информацию в EXIF информацию "},
    {ID_COPY_IPTC_TO_XMP, "Копировать IPTC информацию в XMP информацию "},
    {ID_COPY_XMP_TO_IPTC, "Копировать XMP информацию в IPTC информацию "},
    {ID_DELETE_ALL, "Удалить EXIF, IPTC и XMP информацию выбранного файла "},
    {ID_DELETE_IPTC, "Удалить IPTC информацию выбранного файла "},
    {ID_DELETE_XMP, "Удалить XMP информацию выбранного файла "},
    {IDS_DELETE_EXIF_DONE, "EXIF данные были успешно удалены "},
    {IDS_DELETE_IPTC_DONE, "IPTC данные были успешно удалены "},
    {IDS_DELETE_XMP_DONE, "XMP данные были успешно удалены "},
    {ID_HELP_FIRST_STEPS, "Первые шаги"},
    {ID_HELP_SUPPORT, "Техническая поддержка "},
    {ID_APP_ABOUT, "Показать информацию о программе, номер версии и авторские права "},
    {ID_HELP_ORDERING, "Показать информацию для заказа "},
    {ID_HELP_PRODUCTS, "Показать информацию о других продуктах компании "},
    {IDS_BAD_FILE_NAME, "Недопустимое имя файла: "},
    {IDS_BATCH_SUCCESS, "Операция была успешно завершена "},
    {IDS_MAIN_WINDOW_FAILED, "Ошибка создания главного окна!\n "},
    {IDS_FOLDER_MISSING, "Каталог не существует "},
    {IDS_SYNTAX_ERROR, "Синтаксическая ошибка "},
    {IDS_SYNTAX_PATH, "Синтаксическая ошибка в параметре путь "},
    {IDS_SYNTAX_EXCEL_PATH, "Синтаксическая ошибка в параметре путь к MS Excel file "},
    {IDS_SYNTAX_XML_PATH, "Синтаксическая ошибка в параметре путь к XML file "},
    {IDS_SYNTAX_CSV_PATH, "Синтаксическая ошибка в параметре путь к CSV file "},
    {IDS_SYNTAX_TAG_NAME, "Синтаксическая ошибка в параметре имя тега "},
    {IDS_SYNTAX_VALUE, "Синтаксическая ошибка в параметре значение "},
    {IDS_BAD_TAG_NAME, "Недопустимое имя тега: "},
    {IDS_PATH_NOT_FOUND, "Не удается найти путь "},
    {IDS_CANNOT_OPEN_FILE, "Не удается открыть файл "},
    {IDS_ERROR, "Ошибка "},
    {IDS_CANNOT_SET_VALUE, "Невозможно установить значение "},
    {IDS_CLOSE_FILE, "Пожалуйста, закройте файл "},
    {IDS_EXCEL_TABLE_EXISTS, "Таблица Zandrel уже существует в файле MS Excel "},
    {IDS_CANNOT_BE_OPENED, " не может быть открыт "},
    {IDS_BAD_FILE_FORMAT, "Неправильный формат файла "},
    {IDS_CANNOT_IMPORT_XML, "Невозможно импортировать из XML "},
    {IDS_REAL_FIELD_ERROR, "Ошибка вещественного типа "},
    {IDS_EFL_MAKER, "Производитель "},
    {IDS_EFL_MODEL, "Модель "},
    {IDS_EFL_FACTOR, "Коэффициент резкости "},
    {IDS_VALIDATE_NULL, "Данные NULL "},
    {IDS_VALIDATE_INTEGER, "Значение:%i должно быть больше, чем %i и меньше, чем %i\n "},
    {IDS_VALIDATE_REAL, "Значение:%f должно быть больше, чем %f и меньше, чем %f\n "},
    {IDS_SELECTED_TAGS_TIP, "Показать только выбранные теги "},
    {IDS_EDIT_TAG_CAPTION, "Редактировать < "},
    {IDS_EDIT_TAG_ENUM, " > тег. Тег имеет тип данных - ПЕРЕЧИСЛЕНИЕ "},
    {IDS_EDIT_TAG_INTEGER, " > тег. Тег имеет тип данных - ЦЕЛОЕ ЧИСЛО "},
    {IDS_EDIT_TAG_RATIONAL, " > тег. Тег имеет тип данных - РАЦИОНАЛЬНОЕ ЧИСЛО "},
    {IDS_EDIT_TAG_STRING, " > тег. Тег имеет тип данных - СТРОКА "},
    {IDS_PANE_FOLDERS, "Папки "},
    {IDS_PANE_PROPERTIES, "Свойства "},
    {IDS_PANE_PREVIEW, "Предварительный просмотр "},
    {IDS_ASK_DELETE_ALL, "Вы действительно хотите удалить EXIF/IPTC/XMP данные в выбранных файлах? "},
    {IDS_ASK_DELETE_EXIF, "Вы действительно хотите удалить EXIF данные в выбранных файлах? "},
    {IDS_ASK_DELETE_IPTC, "Вы действительно хотите удалить IPTC данные в выбранных файлах? "},
    {IDS_ASK_DELETE_XMP, "Вы действительно хотите удалить XMP данные в выбранных файлах? "},
    {IDS_TOO_MANY_TAGS, "Допустимое количество тегов не должно превышать 256 "},
    {IDS_FOLDER_READ_START, "Начните читать EXIF и IPTC информацию "},
    {IDS_FOLDER_READING, "Чтение EXIF и IPTC информации "},
    {IDS_FOLDER_READ_DONE, "Готово "},
    {IDS_EXPORT_SEPARATE_FILES, "Экспорт в отдельные файлы"},
    {IDS_IMPORT_SEPARATE_FILES, "Импорт из отдельных файлов"},
    {IDS_LOG_SUCCESS, " ... Успех "},
    {IDS_LOG_FAILURE, " ... Неудача "},
    {IDS_TAG_NOT_EDITABLE, "Этот тег "},
    {IDS_TAG_NOT_EDITABLE_END, " не доступен для редактирования "},
    {IDS_FILE_LOCKED, "Программа не может получить доступ к файлу "},
    {IDS_FILE_LOCKED_END, ". Этот файл должен быть закрыт "},
    {IDS_ERROR_CODE, "Ошибка(%#x): "},
    {IDS_HELP_NOT_FOUND, "Zandrel.chm не найден "},
    {IDS_EXPORT_ONE_FILE, "Экспорт в один файл "},
    {IDS_IMPORT_ONE_FILE, "Импорт из одного файла "},
    {IDS_FILE_NOT_FOUND, "Ошибка: файл не найден! "},
    {IDS_FILE_NOT_FOUND_END, " не найден! "},
    {IDS_SELECTED_TAGS_TAB, "Выбранные теги "},
    {IDS_EDIT_METADATA_BUTTON, "Редактировать EXIF/IPTC"},
    {IDS_SETTINGS_NOT_READ, "Эти файлы не прочитаны и оставлены без изменений:"},
    {IDS_SETTINGS_NOT_SAVED, "Эти файлы не записаны:"},
    {IDS_MENU_OPEN, "Открыть"},
    {IDS_MENU_COPY_PATH, "Копировать путь"},
    {IDS_WORK_STOPPED, "Операция прервана "},
    {IDS_LOG_LEFTOVER, " Оставлен временный файл прерванной записи: "},
    {IDS_WORK_NO_FILES, "Нет выбранных файлов "},
    {IDS_LOG_UNCHANGED, " ... Без изменений "},
    {IDS_ERRNO_ENOENT, "Нет такого файла или каталога"},
    {IDS_ERRNO_EACCES, "Отказано в доступе"},
    {IDS_ERRNO_EPERM, "Операция не позволена"},
    {IDS_ERRNO_ENOSPC, "На устройстве не осталось свободного места"},
    {IDS_ERRNO_EROFS, "Файловая система доступна только для чтения"},
    {IDS_ERRNO_EFBIG, "Файл слишком велик"},
    {IDS_ERRNO_EIO, "Ошибка ввода-вывода"},
    {IDS_NO_HTML_VIEWER, "Не найдена программа, которая может показать HTML-страницу "},
    {IDS_FILE_SYSTEM, "Файловая система"},
    // 40100-40199: batch mode's reasons, counts and usage.
    {IDS_BATCH_NO_VALUE, "%1: нет значения"},
    {IDS_BATCH_UNCLOSED_QUOTE, "%1: нет закрывающей кавычки"},
    {IDS_BATCH_AFTER_QUOTE, "%1: после закрывающей кавычки допустима только запятая, а стоит %2"},
    {IDS_BATCH_COMMAND_FIRST, "%1: сначала указывается файл или папка, затем команда"},
    {IDS_BATCH_NO_TAG, "элемент %1 списка тегов не содержит имени тега"},
    {IDS_BATCH_NO_IMPORT_PATH, "%1: после команды нет пути к файлу"},
    {IDS_BATCH_TOO_MANY_ITEMS, "%1: в строке не может быть больше %2 тегов"},
    {IDS_BATCH_NO_TARGET, "в строке %1 нет пути к файлу или папке"},
    {IDS_BATCH_NO_IMAGES, "%1: в папке нет файлов изображений"},
    {IDS_BATCH_BAD_WORKERS, "ZANDREL_WORKERS=%1: допустимо целое число от 1 до %2"},
    {IDS_BATCH_DATE_FORM,
     "%1: дата задаётся как «ГГГГ:ММ:ДД ЧЧ:ММ:СС», сдвиг даты — как «+ Д / ЧЧ:ММ:СС» или «- Д / ЧЧ:ММ:СС»"},
    {IDS_BATCH_SHIFT_RANGE, "%1: такой сдвиг выводит любую дату за пределы допустимых лет"},
    // 40200-40299: the imports' reasons.
    {IDS_IMPORT_FILE_TOO_LARGE, "%1: файл импорта больше %2 байт"},
    {IDS_IMPORT_NUL_BYTE, "%1, строка %2: нулевой байт; в текстовом файле импорта его быть не может"},
    {IDS_IMPORT_BAD_LINE, "%1, строка %2: строка не в форме \"путь тега\", \"значение\""},
    {IDS_IMPORT_UNCLOSED_QUOTE, "%1, строка %2: кавычки значения не закрыты до конца файла"},
    {IDS_IMPORT_VALUE_TOO_LONG, "%1, строка %2: значение %3 длиннее %4 байт: столько не принимает ни один тег"},
    {IDS_IMPORT_NOTHING_TEXT, "%1: нечего импортировать: в файле нет ни одной строки тега"},
    {IDS_IMPORT_NOTHING_XML, "%1: нечего импортировать: в документе нет элемента ExifInfo или IptcInfo"},
    {IDS_IMPORT_XML_ENCODING,
     "%1: импорт XML читает текст в UTF-16LE с меткой порядка байтов, как его пишет экспорт, а этот файл в %2"},
    {IDS_IMPORT_XML_NO_BOM,
     "%1: импорт XML читает текст в UTF-16LE с меткой порядка байтов, как его пишет экспорт, а этот файл "
     "начинается не с неё"},
    {IDS_IMPORT_XML_DTD, "%1, строка %2: документ с DTD (<!DOCTYPE>) не импортируется"},
    {IDS_IMPORT_XML_ENTITY, "%1, строка %2: ссылка на необъявленную сущность %3: документ не является правильно "
                            "построенным XML"},
    {IDS_IMPORT_XML_MARKUP, "%1, строка %2: разметка %3 недопустима в документе импорта"},
    {IDS_IMPORT_XML_MALFORMED, "%1, строка %2: документ не является правильно построенным XML (%3)"},
    {IDS_IMPORT_SKIP_UNKNOWN_TAG, "нет такого тега"},
    {IDS_IMPORT_SKIP_READ_ONLY_FAMILY, "задаются только теги Exif и Iptc; значения File и Xmp только для чтения"},
    {IDS_IMPORT_SKIP_READ_ONLY, "тег только для чтения"},
    {IDS_IMPORT_SKIP_BAD_VALUE, "значение \"%1\" не подходит тегу"},
    {IDS_IMPORT_SKIP_NO_TAG, "элемент Properties без пути тега в tag"},
    {IDS_IMPORT_SKIP_BAD_COUNT, "count \"%1\" не является числом"},
    {IDS_IMPORT_SKIP_BAD_TYPE, "type \"%1\" не является именем типа"},
    {IDS_IMPORT_SKIP_NO_DATE, "это сдвиг даты, а у файла нет даты, которую можно сдвинуть"},
    {IDS_IMPORT_REFUSED_HEAD, "%1: из %2 не записано значений: %3"},
    {IDS_IMPORT_REFUSED_LINE, "  строка %1: %2: %3"},
    {IDS_IMPORT_REFUSED_ENTRY, "  %1: %2"},
    {IDS_VALUES_NOT_WRITTEN, "не записано значений: %1"},
    {IDS_MAKER_NOTE_UNREADABLE, "exiv2 не может прочитать примечание производителя (maker note) этого файла и потому "
                                "не может сохранить его при записи; файл оставлен как был (%1)"},
    // 40300-40399: the window run's reasons and counts.
    {IDS_RAW_COPY_EXIF, "%1: файл камеры (%2): копирование в Exif перестроило бы каталоги Exif, в которых лежат само "
                        "изображение и устройство файла, поэтому файл оставлен как был"},
    {IDS_RAW_COPY_OTHER, "%1: файл камеры (%2): его IPTC и XMP лежат в собственных каталогах файла, которые "
                         "копирование перестроило бы, поэтому файл оставлен как был"},
    {IDS_XMP_UNREADABLE_SOURCE,
     "%1: пакет XMP файла не читается (%2), копировать из него нечего; файл оставлен как был"},
    {IDS_XMP_UNREADABLE_TARGET, "%1: пакет XMP файла не читается (%2); копирование в него заменило бы весь пакет, "
                                "поэтому файл оставлен как был"},
    {IDS_COPY_FAILED, "%1: копирование не удалось: %2; файл оставлен как был"},
    {IDS_XMP_PACKET_LEFT, "в новом файле остался бы пакет XMP"},
    {IDS_RUN_COUNT_ONE, "%1 из %2 файла записано"},
    {IDS_RUN_COUNT_MANY, "%1 из %2 файлов записано"},
    {IDS_RUN_COUNT_UNCHANGED, ", %1 без изменений"},
    {IDS_RUN_COUNT_NOT_REACHED, ", %1 не обработано"},
    {IDS_RUN_COUNT_NOT_WRITTEN, ", %1 не записано"},
    {IDS_GPS_NOT_A_NUMBER, "«%1» не число: введите число цифрами, дробную часть через запятую или точку "
                           "(55,7558 или 55.7558)"},
    {IDS_GPS_NOT_A_WHOLE_NUMBER, "«%1» не целое число: введите целое число цифрами, без знака и дробной части"},
    // 40400-40499: the crash report.
    {IDS_CRASH_STOPPED, "Программа %1 аварийно завершилась из-за внутренней ошибки."},
    {IDS_CRASH_REPORT_AT, "Отчёт об ошибке: %1"},
    {IDS_CRASH_DUMP_AT, "Дамп памяти: %1 (открыть: gdb %2 %1)"},
    {IDS_CRASH_NO_DUMP, "Дамп памяти не записан."},
    {IDS_CRASH_REPORT_BELOW, "Отчёт не удалось записать ни в одну папку, он следует ниже."},
    {IDS_CRASH_NOTHING_SENT, "Отчёт никуда не отправлен."},
    {IDS_CRASH_TITLE, "Zandrel: аварийное завершение"},
    {IDS_CRASH_SAVE_COPY, "Сохранить копию..."},
    {IDS_CRASH_OPEN_FOLDER, "Открыть папку"},
    {IDS_CRASH_CLOSE, "Закрыть"},
    {IDS_CRASH_UNREADABLE, "Отчёт об ошибке %1 не удалось прочитать."},
    {IDS_CRASH_SAVED, "Копия отчёта сохранена: %1"},
    {IDS_CRASH_NOT_SAVED, "Не удалось сохранить копию отчёта %1: %2"},
    {IDS_CRASH_USAGE, "Использование: CrashReport <программа> <папка>/ [<отчёт> [<дамп>]] [--window] [--save <файл>]"},
    // 40500-40999: the other texts the program composes.
    {ID_APP_EXIT, "Выход из программы "},
};

constexpr bool IsSorted()
{
    for (std::size_t i = 1; i < std::size(kStrings); ++i) {
        if (kStrings[i - 1].id >= kStrings[i].id) {
            return false;
        }
    }
    return true;
}
static_assert(IsSorted(), "the string table must be sorted by number, each number once");

} // namespace

std::string LoadResString(unsigned id)
{
    const auto* it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                      [](const StringEntry& e, unsigned key) { return e.id < key; });
    if (it != std::end(kStrings) && it->id == id) {
        return it->text;
    }
    return {};
}

std::string FormatText(std::string_view text, std::initializer_list<std::string_view> values)
{
    std::string out;
    out.reserve(text.size() + 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '%' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const char next = text[i + 1];
        if (next == '%') {
            out += '%';
            ++i;
        } else if (next >= '1' && next <= '9' && static_cast<std::size_t>(next - '1') < values.size()) {
            out += *(values.begin() + (next - '1'));
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::string FormatResString(unsigned id, std::initializer_list<std::string_view> values)
{
    return FormatText(LoadResString(id), values);
}
