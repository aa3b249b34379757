/*
 * Maps numeric text ids to fixed Russian texts and fills their numbered placeholders with
 * caller-supplied values. Every text sits in one constant array, kStrings, ordered by strictly
 * increasing id. A compile-time check, IsSorted, enforces that order, and the binary search in
 * LoadResString depends on it. FormatText replaces %1 to %9 in any text, and FormatResString joins
 * the lookup and the substitution. A namespace-scope initializer passes FormatResString to
 * SetTextFormatter while the program starts, so the platform's TextId texts are formatted from
 * this same table.
 */
#include "resources/StringTable.h"

#include "resources/ResourceIds.h"

#include "platform/PlatformText.h"

#include <algorithm>
#include <iterator>

namespace {

using namespace ResId;

// Converts a TextId enumerator to its unsigned value, so platform ids and ResId constants share
// one key space in kStrings. It is constexpr so it can appear inside the array's constant
// initializer.
constexpr unsigned T(TextId id)
{
    // The enumerator's number is kept as it is. Its place in the sorted order is decided by that
    // number, not by where TextId declares it.
    return static_cast<unsigned>(id);
}

// One row of the table: a numeric key and a pointer to a string literal with static storage. The
// row does not own the text, and no copy is made until a lookup converts it to std::string.
struct StringEntry {
    // The key that LoadResString searches on. It must be strictly greater than the id of the row
    // before it; the static_assert below rejects a table that breaks this.
    unsigned id;
    // A NUL-terminated literal. When it becomes a std::string, only the characters up to the first
    // NUL are taken.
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
    {IDS_RUN_NOTHING_CHANGED, "Файлы не изменены: в них уже было то же самое "},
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
    {IDS_BATCH_AFTER_QUOTED_PATH, "%1: после закрывающей кавычки пути допустим только пробел, а стоит %2"},
    // 40200-40299: the imports' reasons.
    {IDS_IMPORT_FILE_TOO_LARGE, "%1: файл импорта больше %2 байт"},
    {IDS_IMPORT_NUL_BYTE, "%1, строка %2: нулевой байт; в текстовом файле импорта его быть не может"},
    {IDS_IMPORT_BAD_LINE, "%1, строка %2: строка не в форме \"путь тега\", \"значение\""},
    {IDS_IMPORT_UNCLOSED_QUOTE, "%1, строка %2: кавычки значения не закрыты до конца файла"},
    {IDS_TEXT_FILE_UTF16, "%1: текстовый файл в кодировке %2, а читается только UTF-8: сохраните его в UTF-8"},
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
    {IDS_IMPORT_XML_BAD_CHAR, "ссылка %1 на символ, который XML 1.0 не допускает"},
    {IDS_IMPORT_NOTHING_EXCEL, "%1: нечего импортировать: в листе Zandrel нет ни одной строки тега"},
    {IDS_IMPORT_EXCEL_ROWS, "%1: не удаётся прочитать строки листа Zandrel: %2"},
    {IDS_IMPORT_SKIP_NO_PATH, "строка со значением, но без пути тега"},
    {IDS_IMPORT_XML_IN_VALUE, "%1, строка %2: разметка %3 внутри %4 недопустима: значение тега — только текст"},
    {IDS_IMPORT_XML_TOO_DEEP, "%1, строка %2: элементы вложены глубже %3 уровней; такой документ не импортируется"},
    {IDS_IMPORT_SKIP_UNKNOWN_TAG, "нет такого тега"},
    {IDS_IMPORT_SKIP_READ_ONLY_FAMILY, "задаются только теги Exif и Iptc; значения File и Xmp только для чтения"},
    {IDS_IMPORT_SKIP_READ_ONLY, "тег только для чтения"},
    {IDS_IMPORT_SKIP_BAD_VALUE, "значение \"%1\" не подходит тегу"},
    {IDS_IMPORT_SKIP_NO_TAG, "элемент Properties без пути тега в tag"},
    {IDS_IMPORT_SKIP_BAD_COUNT, "count \"%1\" не является числом"},
    {IDS_IMPORT_SKIP_BAD_TYPE, "type \"%1\" не является именем типа"},
    {IDS_IMPORT_SKIP_NO_DATE, "это сдвиг даты, а у файла нет даты, которую можно сдвинуть"},
    {IDS_IMPORT_XML_NOT_BASE64,
     "%1, строка %2: текст элемента %3 помечен encoding=\"base64\", но не является записью base64"},
    {IDS_EXPORT_NO_TEXT, "у значения нет текстовой формы, в файл обмена оно не попадает"},
    {IDS_IMPORT_REFUSED_HEAD, "%1: из %2 не записано значений: %3"},
    {IDS_IMPORT_REFUSED_LINE, "  строка %1: %2: %3"},
    {IDS_IMPORT_REFUSED_ENTRY, "  %1: %2"},
    {IDS_VALUES_NOT_WRITTEN, "не записано значений: %1"},
    {IDS_EXPORT_NUL_IN_TEXT, "текст с нулевым байтом внутри: в текстовом файле и книге Excel его не записать без "
                             "потерь; его без потерь несёт экспорт XML"},
    {IDS_EXPORT_LEFT_OUT_HEAD, "%1: в %2 не записано значений: %3"},
    {IDS_TEXT_FILE_NOT_UTF8, "%1, строка %2: байты %3 не являются текстом в UTF-8: текстовый файл читается только "
                             "в кодировке UTF-8 (сохраните его в ней)"},
    {IDS_IMPORT_SKIP_NO_IMAGE, "стоит до первой строки /File/Main/FilePath и не относится ни к одному изображению"},
    {IDS_MAKER_NOTE_UNREADABLE, "exiv2 не может прочитать примечание производителя (maker note) этого файла и потому "
                                "не может сохранить его при записи; файл оставлен как был (%1)"},
    {IDS_IPTC_EMPTY_AT_END, "%1 не сохранён: пустой текст Iptc читается снова, только когда после него в блоке "
                            "IPTC стоит непустое значение, а ни одно значение его записи не может встать после него"},
    {IDS_IMPORT_SKIP_EMPTY_IPTC,
     "пустой текст Iptc не сохранится: у изображения нет непустого значения Iptc, которое "
     "встало бы после него в блоке IPTC (пустое значение в конце блока при чтении теряется)"},
    {IDS_TAG_NOT_SETTABLE_SYSTEM, "служебный тег строения файла; его значение пишет сама запись файла"},
    {IDS_TAG_NOT_SETTABLE_LAYOUT, "тег хранит положение или размер данных в файле; запись вычисляет его заново"},
    {IDS_TAG_NOT_SETTABLE_BLOCK, "тег хранит блок XMP файла целиком; запись пишет его из свойств XMP"},
    {IDS_EXIV2_REFUSED, "exiv2 отказался перестроить файл (ошибка exiv2 %1)"},
    {IDS_XML_PACKET_UNREADABLE, "Exif.Image.XMLPacket не содержит пакета XMP, который exiv2 может прочитать"},
    {IDS_VALUE_FORM_INTEGER, "ожидается целое число от %1 до %2"},
    {IDS_VALUE_FORM_INTEGERS, "ожидается не больше %3 целых чисел от %1 до %2 через пробел"},
    {IDS_VALUE_FORM_ANY_INTEGERS, "ожидаются целые числа от %1 до %2 через пробел"},
    {IDS_VALUE_FORM_RATIONAL, "ожидается дробь n/d из целых чисел от %1 до %2, например 300/1"},
    {IDS_VALUE_FORM_RATIONALS,
     "ожидается не больше %3 дробей n/d из целых чисел от %1 до %2 через пробел, например 300/1"},
    {IDS_VALUE_FORM_ANY_RATIONALS, "ожидаются дроби n/d из целых чисел от %1 до %2 через пробел, например 300/1"},
    {IDS_VALUE_FORM_BYTE, "ожидается байт шестнадцатеричными цифрами от %1 до %2"},
    {IDS_VALUE_FORM_BYTES, "ожидается не больше %3 байтов шестнадцатеричными цифрами от %1 до %2 через пробел"},
    {IDS_VALUE_FORM_ANY_BYTES, "ожидаются байты шестнадцатеричными цифрами от %1 до %2 через пробел"},
    {IDS_VALUE_FORM_ALTITUDE, "ожидается высота в метрах, десятичное число не меньше 0, например 156,5 или 156.5"},
    {IDS_VALUE_FORM_TIME_STAMP, "ожидается время ЧЧ:ММ:СС, секунды можно с дробью, например 14:30:15,25"},
    {IDS_VALUE_FORM_VERSION, "ожидаются 4 символа версии, например 0230"},
    {IDS_VALUE_FORM_GPS_VERSION, "ожидаются 4 числа от 0 до 255 через точку, например 2.2.0.0"},
    {IDS_VALUE_NOT_OF_FORM, "значение \"%1\" не подходит тегу: %2"},
    {IDS_BATCH_VALUE_FORM, "%1: %2"},
    {IDS_VALUE_FORM_GPS_COORD, "ожидаются градусы, минуты и секунды десятичными числами не меньше 0, например "
                               "55 45 21,5 или 55,7558, либо три дроби n/d"},
    {IDS_VALUE_FORM_DECIMAL_RATIONAL,
     "ожидается десятичное число или дробь n/d из целых чисел от %1 до %2, например 2,8 или 28/10"},
    {IDS_VALUE_FORM_DECIMAL_RATIONALS, "ожидается не больше %3 десятичных чисел или дробей n/d из целых чисел от %1 "
                                       "до %2 через пробел, например 2.8 или 28/10"},
    {IDS_VALUE_FORM_ANY_DECIMAL_RATIONALS, "ожидаются десятичные числа или дроби n/d из целых чисел от %1 до %2 "
                                           "через пробел, например 2.8 или 28/10"},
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
    {IDS_GPS_NOT_EXACT, "«%1» нельзя сохранить точно: каждое число координаты хранится дробью n/d из целых чисел "
                        "до 4294967295; введите десятичное число с меньшим числом знаков после запятой "
                        "(например 21,3456)"},
    {IDS_DATE_NOT_CHOSEN, "Дата не выбрана: у поля не было даты, и %1 показана вместо неё; выберите дату, к "
                          "которой относится время"},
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
    {IDS_CRASH_DUMP_LIMITED, "Дамп памяти неполный, часть памяти в него не вошла: %1 (открыть: gdb %2 %1)"},
    {IDS_CRASH_DUMP_CUT_SHORT,
     "Дамп памяти неполный, его запись оборвалась (нет места на диске?): %1 (открыть: gdb %2 %1)"},
    {IDS_CRASH_FOLDER_NOT_OPENED, "Не удалось открыть папку %1."},
    {IDS_CRASH_DUMP_NOT_FOUND, "Дамп памяти не найден: %1"},
    // 40500-40999: the other texts the program composes.
    {IDS_BATCH_USAGE,
     "использование:\n"
     "  zandrel <файл или папка> ClearExif\n"
     "  zandrel <файл или папка> /Exif/Image/Artist \"Иван Петров\", /Iptc/Application/Keywords отпуск\n"
     "  zandrel <файл или папка> ExportXML | ExportCSV | ExportExcel\n"
     "  zandrel <файл или папка> ImportXML <файл.xml> | ImportCSV <файл.txt> | ImportExcel <файл.xls>\n"
     "  zandrel <команды>.txt          # по одной такой строке в каждой строке\n"
     "  zandrel StartUpFolder <папка>  # начальная папка оконного режима\n"},
    {IDS_SYNTAX_TARGET_FIRST, "%1: сначала указывается файл или папка, затем команда"},
    {IDS_SYNTAX_NOT_COMMAND, "%1: это не команда"},
    {IDS_SYNTAX_NO_COMMAND, "%1: после файла или папки нет команды"},
    {IDS_SYNTAX_DID_YOU_MEAN, "%1: это не команда (может быть, %2?)"},
    {IDS_BATCH_LINE_OF_FILE, "строка %1 файла %2"},
    {IDS_BATCH_STOPPED_BEFORE_LINE, "%1: остановлено сигналом %2 перед строкой %3, выполнено строк: %4 из %5"},
    {IDS_BATCH_NO_WINDOW, "zandrel: оконный режим пока недоступен"},
    {IDS_BATCH_FILES_DONE, "обработано файлов: %1 из %2"},
    {IDS_BATCH_FILES_DONE_NOT_WRITTEN, "обработано файлов: %1 из %2, не записано: %3"},
    {IDS_BATCH_LEFTOVER_KEPT, "%1; не удалено"},
    {IDS_BATCH_TAG_READ_ONLY, "%1: задать можно только теги Exif и Iptc; значения File и Xmp только для чтения"},
    {IDS_BATCH_STOPPED_BEFORE_FILE, "%1: остановлено сигналом %2 перед %3, %4"},
    {IDS_BATCH_JOB_STOPS_HERE, "работа остановлена здесь, так как каждый следующий файл тоже не удался бы; %1"},
    {IDS_BATCH_STOPPED_AT_FILE, "остановлено на %1, %2"},
    {IDS_BATCH_TEMP_REMOVED, "%1: временный файл, оставленный прерванным ранее сохранением %2; удалён"},
    {IDS_BATCH_TEMP_KEPT, "%1: временный файл, оставленный прерванным ранее сохранением %2; оставлен"},
    {IDS_BATCH_NO_IMAGE, "Нет изображения"},
    {IDS_BATCH_NO_DATE_TO_SHIFT, "%1: нет %2, который можно сдвинуть на %3"},
    {IDS_BATCH_DATE_OUT_OF_RANGE, "%1: сдвиг %3 выводит %2 за пределы лет, которые может хранить дата"},
    {IDS_BATCH_SECOND_SIGNAL, "Остановлено сразу по второму сигналу"},
    {IDS_BATCH_NO_REGISTRY, "нет реестра тегов"},
    {IDS_CANNOT_WRITE_FILE, "Не удаётся записать %1: %2"},
    {IDS_CANNOT_READ_FILE, "Не удаётся прочитать %1: %2"},
    {IDS_NO_ODBC, "не удаётся подготовить среду ODBC"},
    {IDS_NO_DRIVER_MESSAGE, "драйвер не сообщил причину"},
    {IDS_CANNOT_DELETE_OLD, "Не удаётся удалить старый %1: %2"},
    {IDS_CANNOT_WRITE_ROW, "Не удаётся записать строку %1 в %2: %3"},
    {IDS_WORKBOOK_NOT_WHOLE, "Книга %1 сохранена не полностью"},
    {IDS_WORKBOOK_NOT_WHOLE_WHY, "Книга %1 сохранена не полностью: %2"},
    {IDS_CANNOT_READ_ROWS, "Не удаётся прочитать строки %1: %2"},
    {IDS_WINDOW_CANNOT_START, "zandrel: не удаётся запустить оконную программу %1: %2"},
    {IDS_NO_PROGRAM_PATH, "не удаётся прочитать /proc/self/exe: %1"},
    {IDS_BATCH_SIGNAL, "сигнал %1"},
    {IDS_BATCH_TAG_NOT_SETTABLE, "%1: %2; задать его нельзя"},
    {IDS_RAW_CLEAR_EXIF,
     "%1: файл камеры (%2); удаление его Exif разрушило бы его изображение, поэтому он оставлен как был"},
    {IDS_RAW_CLEAR_IPTC_XMP, "%1: файл камеры (%2); его IPTC и XMP хранятся в собственных каталогах файла, которые "
                             "удаление перестроило бы, поэтому он оставлен как был"},
    {IDS_SIDECAR_CLEAR_EXIF,
     "%1: файл XMP-спутник; в нём нет своего Exif, только свойства XMP, поэтому он оставлен как был"},
    {IDS_SIDECAR_CLEAR_IPTC,
     "%1: файл XMP-спутник; в нём нет своего IPTC, только свойства XMP, поэтому он оставлен как был"},
    {IDS_SIDECAR_COPY, "%1: файл XMP-спутник; копирование переписало бы его свойства XMP из их преобразованных форм "
                       "Exif и IPTC, поэтому он оставлен как был"},
    {IDS_BLOCKS_LEFT, "%1 всё ещё остались бы в файле: этот формат их сохраняет"},
    {IDS_TIFF_RAW, "формат камеры на основе TIFF"},
    {IDS_BYTES_NOT_HELD, "записанные байты не сохранены для проверки"},
    {IDS_TAG_WOULD_BE_LOST, "%1 был бы потерян"},
    {IDS_TAG_WOULD_CHANGE_TYPE, "%1 изменился бы с %2 на %3"},
    {IDS_TAG_WOULD_CHANGE, "%1 изменил бы своё значение"},
    {IDS_TAG_WOULD_BE_ADDED, "%1 был бы добавлен"},
    {IDS_BYTE_ORDER_WOULD_CHANGE, "порядок байтов блока Exif изменился бы"},
    {IDS_PICTURES_NOT_COMPARED, "миниатюра и изображения для просмотра не сравнивались"},
    {IDS_THUMBNAIL_WOULD_CHANGE, "миниатюра Exif изменилась бы"},
    {IDS_PREVIEW_WOULD_CHANGE, "изображение для просмотра изменилось бы"},
    {IDS_IPTC_ENCODED_ANEW, "блок Iptc был бы закодирован заново"},
    {IDS_TARGET_IS_OWN_FILE, "целевой файл — это собственный файл изображения"},
    {IDS_JPEG_RISK, "JPEG нельзя переписать без риска для его изображения: %1"},
    {IDS_CANNOT_READ_AGAIN, "файл не удаётся прочитать снова: %1"},
    {IDS_FORMAT_CANNOT_HOLD, "формат не может хранить изменённый блок"},
    {IDS_JPEG_PICTURE_WOULD_CHANGE, "переписанный JPEG изменил бы своё изображение: %1"},
    {IDS_PNG_EXIF_CHUNK, "блок Exif не удаётся сохранить в блоке eXIf файла PNG"},
    {IDS_WRITTEN_NOT_READ_BACK, "записанный файл не читается обратно"},
    {IDS_WRITTEN_READS_WITH_ERROR, "записанный файл читается с ошибкой: %1"},
    {IDS_TAG_NOT_STORED, "%1 не сохранён"},
    {IDS_TAG_STORED_OTHERWISE, "%1 сохранён с другим значением"},
    {IDS_JPEG_NO_START, "файл не начинается с маркера начала JPEG"},
    {IDS_JPEG_ENDS_EARLY, "файл заканчивается до первого скана"},
    {IDS_JPEG_NOT_A_MARKER, "байт %1 со смещением %2 там, где должен быть маркер"},
    {IDS_JPEG_UNKNOWN_MARKER, "маркер %1 со смещением %2, которого нет ни в одном JPEG"},
    {IDS_JPEG_MARKER_BEFORE_SCAN, "маркер %1 со смещением %2 перед первым сканом"},
    {IDS_JPEG_SEGMENT_PAST_END, "сегмент %1 со смещением %2 выходит за конец файла"},
    {IDS_JPEG_FILE_READ, "прочитанный файл: %1"},
    {IDS_JPEG_FILE_WRITTEN, "записанный файл: %1"},
    {IDS_JPEG_HEADERS_DIFFER, "таблицы или заголовок кадра его изображения отличаются от прочитанного файла"},
    {IDS_JPEG_SCAN_DIFFERS, "данные скана его изображения отличаются от прочитанного файла"},
    {IDS_NO_METADATA_TO_IMPORT, "у изображения нет метаданных, в которые можно импортировать"},
    {IDS_NOT_A_FILE, "\"%1\" не является файлом."},
    {IDS_CANNOT_CREATE_BESIDE, "Не удаётся создать файл рядом с \"%1\": %2."},
    {IDS_WORKBOOK_NOT_OPEN, "Книга не открыта."},
    {IDS_WORKBOOK_INCOMPLETE, "Книгу не удалось записать полностью. %1"},
    {IDS_CANNOT_REPLACE, "Не удаётся заменить \"%1\": %2."},
    {IDS_CANNOT_OPEN_PATH, "Не удаётся открыть \"%1\": %2."},
    {IDS_NO_MEMORY_TO_IMPORT, "Недостаточно памяти, чтобы импортировать \"%1\"."},
    {IDS_CANNOT_IMPORT, "Не удаётся импортировать \"%1\": %2."},
    {IDS_SIDECAR_HOLDS_XMP_ALONE, "файл XMP-спутник хранит только XMP: в нём нельзя задать ни одного тега %1"},
    {IDS_FORMAT_HOLDS_NO_BLOCK, "файл этого формата (%1) не содержит блока %2"},
    {IDS_TAG_TOO_LARGE_FOR_JPEG,
     "%1 не сохранён: его значение размером %2 байт не помещается в Exif файла JPEG, который вмещает не более 64 КБ"},
    // 40600-40749: the platform's reasons (platform/PlatformText.h).
    {T(TextId::ResultOutOfMemory), "недостаточно памяти"},
    {T(TextId::ResultInvalidArg), "недопустимый аргумент"},
    {T(TextId::ResultNotOpen), "не открыт"},
    {T(TextId::ResultAccessDenied), "доступ запрещён"},
    {T(TextId::ResultSettingsType), "параметр имеет другой тип"},
    {T(TextId::ResultImageNotOpen), "не удаётся открыть изображение"},
    {T(TextId::ResultAlreadyOpen), "файл уже открыт"},
    {T(TextId::ResultNoData), "файл пуст"},
    {T(TextId::ResultWriteNotSupported), "запись изображений этого формата не поддерживается"},
    {T(TextId::ResultUnknownFormat), "формат изображения не распознан"},
    {T(TextId::ResultNoMetadata), "не удаётся прочитать его метаданные"},
    {T(TextId::ResultWriteFailed), "не удалось записать изображение"},
    {T(TextId::ResultReadFailed), "не удаётся прочитать файл"},
    {T(TextId::ResultDecodeFailed), "не удаётся раскодировать изображение"},
    {T(TextId::ResultCancelled), "остановлено пользователем"},
    {T(TextId::ResultBadFormat), "файл устроен не так, как ожидалось"},
    {T(TextId::ResultFileOpenFailed), "не удаётся создать или открыть файл"},
    {T(TextId::ResultFileLocked), "драйвер не может заменить или открыть файл"},
    {T(TextId::ResultNotRegularFile), "не обычный файл"},
    {T(TextId::ResultFileInUse), "его записывает другая программа"},
    {T(TextId::ResultTrashUnavailable), "для него нет доступной Корзины"},
    {T(TextId::ResultFileChanged), "изменён другой программой после чтения"},
    {T(TextId::ResultVerifyFailed), "новый файл читается не так, как был записан"},
    {T(TextId::ResultOther), "ошибка %1"},
    {T(TextId::FileCannotExamine), "%1: не удаётся получить сведения о файле: %2"},
    {T(TextId::FileNoReadState), "%1: состояние файла не было сохранено при чтении"},
    {T(TextId::FileCannotFind), "%1: не удаётся найти файл: %2"},
    {T(TextId::FileNotRegular), "%1: не обычный файл"},
    {T(TextId::FileCannotWrite), "%1: не удаётся записать файл: %2"},
    {T(TextId::FileCannotWriteFolder), "%1: не удаётся записывать в его папку %2: %3"},
    {T(TextId::FileImmutable), "%1: не удаётся заменить файл: он помечен как неизменяемый или только для дополнения"},
    {T(TextId::FolderImmutable),
     "%1: не удаётся заменить файл: его папка помечена как неизменяемая или только для дополнения"},
    {T(TextId::FileCannotCreateTemp), "%1: не удаётся создать временный файл в %2: %3"},
    {T(TextId::FileCannotWriteNew), "%1: не удаётся записать новый файл: %2"},
    {T(TextId::FileCannotExamineNew), "%1: не удаётся получить сведения о новом файле: %2"},
    {T(TextId::FileCannotOwnNew), "%1: не удаётся передать новому файлу владельца старого: %2"},
    {T(TextId::FileCannotModeNew), "%1: не удаётся передать новому файлу права доступа старого: %2"},
    {T(TextId::FileCannotFlushNew), "%1: не удаётся сохранить новый файл на диске: %2"},
    {T(TextId::FileCannotCloseNew), "%1: не удаётся закрыть новый файл: %2"},
    {T(TextId::FileNewNotReadBack), "%1: новый файл не читается обратно: %2"},
    {T(TextId::FileCannotReadAgain), "%1: не удаётся прочитать файл снова: %2"},
    {T(TextId::FileCannotTrash), "%1: не удаётся поместить файл в Корзину: %2"},
    {T(TextId::FileCannotRename), "%1: не удаётся поставить новый файл на его место: %2"},
    {T(TextId::FolderCannotFlush), "%1: новый файл поставлен на место, но папку %2 не удаётся сохранить на диске (%3): "
                                   "после сбоя питания там может снова оказаться прежний файл"},
    {T(TextId::FileNotReplacedStopped), "%1: не заменён: запись остановилась на файле перед ним"},
    {T(TextId::FileContentDiffers), "его содержимое отличается от записанного"},
    {T(TextId::FileChangedByOther), "%1: изменён другой программой после чтения"},
    {T(TextId::ReplaceCommittedBefore), "Замена уже была выполнена"},
    {T(TextId::TempCannotRemove), "не удаётся удалить временный файл %1: %2"},
    {T(TextId::TempLeftByJob), "временный файл, оставленный прерванной ранее работой"},
    {T(TextId::FileCannotLock), "%1: не удаётся заблокировать файл: %2"},
    {T(TextId::FileCannotRemove), "%1: не удаётся удалить файл: %2"},
    {T(TextId::LockCannotOpen), "не удаётся открыть файл, чтобы заблокировать его: %1"},
    {T(TextId::LockCannotExamine), "не удаётся получить сведения о файле: %1"},
    {T(TextId::LockOwnWriter), "эта программа уже записывает его"},
    {T(TextId::LockCannotLock), "не удаётся заблокировать файл: %1"},
    {T(TextId::LockOtherWriter), "его записывает другая программа (ожидание %1 с)"},
    {T(TextId::ReadCannotOpen), "Не удаётся открыть %1: %2"},
    {T(TextId::ReadCannotExamine), "Не удаётся получить сведения о %1: %2"},
    {T(TextId::ReadCannotRead), "Не удаётся прочитать %1: %2"},
    {T(TextId::ReadNotRegular), "это %1, а не обычный файл"},
    {T(TextId::KindCharDevice), "символьное устройство"},
    {T(TextId::KindBlockDevice), "блочное устройство"},
    {T(TextId::KindFolder), "папка"},
    {T(TextId::KindFifo), "именованный канал"},
    {T(TextId::KindSocket), "сокет"},
    {T(TextId::KindOther), "не файл"},
    {T(TextId::ReadTooLarge), "больше %1 байт"},
    {T(TextId::TrashCannotCreateFolder), "Не удаётся создать папку Корзины %1: %2"},
    {T(TextId::TrashNotAFolder), "Папка Корзины %1 не является папкой"},
    {T(TextId::TrashFolderImmutable), "Папка Корзины %1 помечена как неизменяемая или только для дополнения"},
    {T(TextId::TrashCannotCreate), "не удаётся создать %1: %2"},
    {T(TextId::TrashCannotExamine), "Не удаётся получить сведения о %1: %2"},
    {T(TextId::TrashOtherUser), "%1 принадлежит другому пользователю"},
    {T(TextId::TrashNoMountPoint), "Не удаётся найти точку монтирования для %1"},
    {T(TextId::TrashNoneTakes), "Ни одна Корзина не принимает файлы из %1: %2"},
    {T(TextId::TrashNotAbsolute), "Не абсолютный путь: %1"},
    {T(TextId::TrashCannotResolveFolder), "Не удаётся найти папку %1: %2"},
    {T(TextId::TrashCannotCreateEntry), "Не удаётся создать запись Корзины %1: %2"},
    {T(TextId::TrashCannotWriteEntry), "Не удаётся записать запись Корзины %1: %2"},
    {T(TextId::TrashNoEntryReady), "Запись Корзины не подготовлена"},
    {T(TextId::TrashCannotPut), "Не удаётся поместить %1 в Корзину %2: %3"},
    {T(TextId::TrashNoFreeName), "В Корзине %1 нет свободного имени для %2"},
    {T(TextId::TrashCannotFlush), "Не удаётся сохранить на диске Корзину %1: %2"},
    {T(TextId::TrashEntryGone), "Записи Корзины больше нет: %1: %2"},
    {T(TextId::TrashCannotRemoveEntry), "Не удаётся удалить запись Корзины %1: %2"},
    {T(TextId::TrashCannotRestore), "Не удаётся вернуть %1 из Корзины (он сохранён как %2): %3"},
    {T(TextId::TrashLeftoverRemoved), "%1: %2; удаление выполнено"},
    {T(TextId::TrashUnfinishedEntry), "незаконченная запись Корзины, оставленная прерванной работой"},
    {T(TextId::TrashEntryWithoutFile),
     "%1: запись Корзины о %2 без самого файла, оставленная прерванной работой; удалена"},
    {T(TextId::TrashCopyNeverReplaced),
     "%1: копия %2 в Корзине, которую прерванная работа так и не заменила (тот же файл всё ещё на месте); удалена из "
     "Корзины"},
    {IDS_UNKNOWN_WORK, "неизвестный код работы %1"},
    {IDS_NO_WAY_TO_WRITE, "%1: нет способа записать файл"},
    {IDS_TARGET_IS_FOLDER, "Не удаётся записать %1: это папка"},
    {IDS_TARGET_NOT_REGULAR, "Не удаётся записать %1: это не обычный файл"},
    {IDS_IMPORT_NAMES_NO_IMAGE, "Не удаётся прочитать %1: в нём не названо ни одного изображения"},
    {IDS_XML_NO_GROUPS, "Не удаётся прочитать %1: нет элемента FileInfo, ExifInfo или IptcInfo"},
    {IDS_NO_DISPLAY, "нет дисплея: DISPLAY и WAYLAND_DISPLAY не заданы"},
    {IDS_WORKBOOK_ROWS_SHORT, "Книгу не удалось записать полностью: прочитано строк: %1 из %2."},
    {IDS_IPTC_CHARSET, "в блоке Iptc не указана кодировка, а его тексты %1 выходят за пределы ASCII: пометка блока "
                       "как UTF-8 для нового текста изменила бы то, как они читаются"},
    {IDS_WORKBOOK_NOT_WRITTEN, "Книгу не удалось записать: %1"},
    {IDS_BLOCK_NOT_READ, "блок, который не был прочитан, был бы записан пустым"},
    {IDS_EXIF_KEPT, "его Exif всё ещё остался бы в файле: этот формат его сохраняет (%1)"},
    {IDS_TIFF_PICTURE_LOST, "изображение %1 из %2 (%3×%4) пропало бы из файла TIFF или изменилось бы: в записанном "
                            "файле изображений %5"},
    {IDS_IPTC_READ_OTHERWISE, "кодировка блока Iptc сменилась бы, и его прежние тексты %1 читались бы иначе"},
    {IDS_TIFF_PAGES_REBUILT, "%1: в файле TIFF несколько изображений; удаление перестроило бы каталоги их всех, а "
                             "каталоги после первого (%2) могут сохраниться не целиком, поэтому файл оставлен как был"},
    {IDS_TIFF_PICTURE, "изображение %1 из %2 (%3×%4)"},
    {IDS_TIFF_PAGE_DIRECTORIES, "в файле TIFF есть каталоги, которые запись не сохранила бы (%1): она перестроила бы "
                                "файл, а эти каталоги в нём пропали бы, поэтому файл оставлен как был"},
    {IDS_TIFF_PAGE_TAG_CHANGED, "%1: тег 0x%2 каталога %3 пропал бы из файла TIFF, появился бы в нём или изменился бы"},
    {IDS_TIFF_PAGE_DIRECTORY_LOST, "%1: каталог %2 пропал бы из файла TIFF или не читался бы в нём целиком"},
    {IDS_TIFF_TAG_TYPE_NOT_KEPT, "%1: тег 0x%2 каталога %3 хранит значение типа %4, которое запись не сохранила "
                                 "бы, поэтому файл оставлен как был"},
    {ID_APP_EXIT, "Выход из программы "},
};

// Runs at compile time because the static_assert below calls it. It walks adjacent pairs of
// kStrings and reports whether every id is strictly greater than the one before it.
constexpr bool IsSorted()
{
    // The loop starts at 1 and compares each row with the one before it. A table with a single row
    // passes without any comparison.
    for (std::size_t i = 1; i < std::size(kStrings); ++i) {
        // Using >= rather than > rejects duplicates as well as descending order. For example, ids
        // 40100 and 40100 side by side fail, and so do 40101 followed by 40100.
        if (kStrings[i - 1].id >= kStrings[i].id) {
            // The first bad pair is enough. The static_assert needs only a yes or no, not the
            // position of the bad pair.
            return false;
        }
    }
    // Reached only when no pair failed, so every id appears once, in ascending order.
    return true;
}
// A row added out of order, or a number used twice, becomes a build error. Without this check,
// std::lower_bound in LoadResString would quietly miss some ids, or find one of two texts for a
// repeated id.
static_assert(IsSorted(), "the string table must be sorted by number, each number once");

// The platform's texts come from this table as soon as the program runs.
[[maybe_unused]] const bool g_platformTexts = (SetTextFormatter(&FormatResString), true);

} // namespace

// Returns a copy of the text stored for id. When the table has no row with that id, it returns an
// empty string instead of failing. The search is a binary search over the sorted kStrings, so a
// lookup costs about log2 of the row count in comparisons.
std::string LoadResString(unsigned id)
{
    // The comparator takes a row and a bare key, so lower_bound compares ids without building a
    // StringEntry. It returns the first row whose id is not less than the requested one, or the
    // end of the array when every id is smaller.
    const auto* it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                      [](const StringEntry& e, unsigned key) { return e.id < key; });
    // lower_bound returns the insertion point even for an absent id, so the ids must also be
    // equal. Trace with rows 10, 20, 30: a request for 25 stops at 30, whose id differs, so the
    // lookup misses. A request for 35 reaches the end, and the end check stops it before any
    // dereference.
    if (it != std::end(kStrings) && it->id == id) {
        // The pointer to the literal is copied into a new std::string here. The caller gets its
        // own text and may change it freely.
        return it->text;
    }
    // A missing id gives the same result as an entry whose text is empty. Callers cannot tell the
    // two apart from the return value alone.
    return {};
}

// Copies text, replacing each %N, where N is one digit from 1 to 9, with the N-th value. It also
// turns %% into a single %. Every other percent sequence stays as written, including the
// printf-style %i, %f and %#x used by some texts. Values are inserted as they are and never
// scanned again, so a % inside a value stays literal. For example, "%1 из %2 файлов записано" with
// {"3", "5"} becomes "3 из 5 файлов записано".
std::string FormatText(std::string_view text, std::initializer_list<std::string_view> values)
{
    // The result is built up one character or value at a time. The input view is never changed.
    std::string out;
    // The 32 extra bytes are a rough allowance for the inserted values, meant to avoid early
    // regrowth. Longer results simply let the string grow as needed.
    out.reserve(text.size() + 32);
    // A single left-to-right pass. The index is moved one extra step whenever two characters are
    // consumed together.
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only '%' starts a special case. Every other byte goes straight to the output, so
        // multi-byte characters pass through unchanged.
        const char c = text[i];
        // A % that is the last character has nothing after it to read, so it is copied as a
        // literal. Checking this here also keeps text[i + 1] below inside the view.
        if (c != '%' || i + 1 == text.size()) {
            // Plain characters, and a % at the very end, are copied unchanged.
            out += c;
            continue;
        }
        // The character after the % decides among the three cases: a doubled %, a placeholder, or
        // a literal %.
        const char next = text[i + 1];
        // A doubled % is handled before placeholders. That way "%%1" yields the literal text "%1"
        // and does not insert the first value.
        if (next == '%') {
            // Only one % is written for the pair.
            out += '%';
            // Skipping the second % keeps it from being read as the start of a new sequence on the
            // next pass.
            ++i;
        } else if (next >= '1' && next <= '9' && static_cast<std::size_t>(next - '1') < values.size()) {
            // initializer_list iterators are random-access, so the value at the index is reached
            // directly, and its characters are appended as they are.
            out += *(values.begin() + (next - '1'));
            // Skips the digit so it is not copied after the value.
            ++i;
        } else {
            // For any other character after %, only the % is written here. The following character
            // is copied normally on the next pass, which is how "%i" and "%#x" survive for later
            // printf-style formatting.
            out += c;
        }
    }
    // Every placeholder that had a value has been replaced by this point. Anything left is literal
    // text or an unmatched placeholder.
    return out;
}

// Looks up the text for id and fills its placeholders with values. This is the function handed to
// SetTextFormatter at startup, so platform code that formats a TextId ends up here. An unknown id
// gives an empty result, whatever values are passed.
std::string FormatResString(unsigned id, std::initializer_list<std::string_view> values)
{
    // The std::string returned by LoadResString is a temporary bound to FormatText's string_view
    // parameter. It lives until the end of this full expression, which covers the whole FormatText
    // call. The values' own strings must stay alive only for the length of this call.
    return FormatText(LoadResString(id), values);
}
