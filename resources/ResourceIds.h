// The numbers of the program's resources: strings, the main menu and its
// commands, dialogs and their controls, pictures. The numbers are the
// program's own and never change: settings, help topics and the string table
// are keyed by them. Code names a resource by these constants, never by its
// bare number.
#pragma once

namespace ResId {

// --- The main frame's common number: window title (string "Zandrel"), main
// menu, accelerator table and the program's icon.
constexpr unsigned IDR_MAINFRAME = 128;

// --- Pictures.
constexpr unsigned IDB_PANE_IMAGES = 205;   // 16-pixel images: 0 clock, 1 column grid, 2 check list, 3 globe
constexpr unsigned IDB_STATE_IMAGES = 207;  // 16-pixel images: 0 green undo arrow, 1 grey undo arrow
constexpr unsigned IDR_ABOUT_PICTURE = 232; // the About dialog's background picture

// --- Dialogs.
constexpr unsigned IDD_ABOUTBOX = 100;
constexpr unsigned IDD_PROGRESS = 204;
constexpr unsigned IDD_EDIT_DATETIME = 208;
constexpr unsigned IDD_EDIT_GPS_COORD = 239;
constexpr unsigned IDD_EDIT_ENUM = 245;
constexpr unsigned IDD_EDIT_STRING = 246;
constexpr unsigned IDD_EDIT_INTEGER = 247;
constexpr unsigned IDD_EDIT_RATIONAL = 248;
// The options dialog and its pages, and the camera factor dialog.
constexpr unsigned IDD_OPTIONS = 202;
constexpr unsigned IDD_CUSTOMIZE_COLUMNS = 102;
constexpr unsigned IDD_CUSTOMIZE_35MM_EQUIV = 103;
constexpr unsigned IDD_SETTINGS = 104;
constexpr unsigned IDD_CUSTOMIZE_EXPORT = 244;
constexpr unsigned IDD_EDIT_35MM_FACTOR = 234;

// --- Standard dialog buttons.
constexpr unsigned IDOK = 1;
constexpr unsigned IDCANCEL = 2;

// --- Controls of the progress dialog.
constexpr unsigned IDC_PROGRESS_BAR = 1010;
constexpr unsigned IDC_PROGRESS_TEXT = 1011;
constexpr unsigned IDC_PROGRESS_LOG = 1077;

// --- Controls of the About dialog.
constexpr unsigned IDC_ABOUT_VERSION = 1044;
constexpr unsigned IDC_ABOUT_SUPPORT_LINK = 1046;
constexpr unsigned IDC_ABOUT_ORDER_LINK = 1047;
constexpr unsigned IDC_ABOUT_PRODUCT_LINK = 1080;

// --- Controls of the options dialog's settings page (one per option).
constexpr unsigned IDC_SETTINGS_RECYCLE_ORIGINAL = 1041;
constexpr unsigned IDC_SETTINGS_FIT_PREVIEW = 1042;
constexpr unsigned IDC_SETTINGS_SHOW_THUMBNAIL = 1043;
constexpr unsigned IDC_SETTINGS_SHOW_HIDDEN_TAGS = 1044;
constexpr unsigned IDC_SETTINGS_CREATE_THUMBNAIL = 1050;
constexpr unsigned IDC_SETTINGS_ONE_FILE_EXCHANGE = 1081;
constexpr unsigned IDC_SETTINGS_EXCEL_NAMES_IN_FIRST_ROW = 1082;

// --- Controls of the property pane.
constexpr unsigned IDC_PROPERTY_TABS = 10001;
constexpr unsigned IDC_DESCRIPTION_FRAME = 10003;
constexpr unsigned IDC_DESCRIPTION_TITLE = 10004;
constexpr unsigned IDC_DESCRIPTION_TEXT = 10005;
constexpr unsigned IDC_PROPERTY_LIST = 10006;
constexpr unsigned IDC_EDIT_METADATA_BUTTON = 10007;
constexpr unsigned IDC_SELECTED_TAGS_TOGGLE = 10008;

// --- Commands of the main menu. The string of the same number is the
// command's status-bar text.
constexpr unsigned ID_VIEW_FOLDERS = 32772;
constexpr unsigned ID_VIEW_PROPERTIES = 32773;
constexpr unsigned ID_IMPORT_XML = 32778;
constexpr unsigned ID_EXPORT_XML = 32779;
constexpr unsigned ID_DELETE_EXIF = 32781;
constexpr unsigned ID_VIEW_DEFAULT_LAYOUT = 32782;
constexpr unsigned ID_VIEW_PREVIEW = 32783;
constexpr unsigned ID_HELP_CONTENTS = 32784;
constexpr unsigned ID_SETTINGS = 32785;
constexpr unsigned ID_IMPORT_EXCEL = 32787;
constexpr unsigned ID_EXPORT_EXCEL = 32788;
constexpr unsigned ID_IMPORT_CSV = 32789;
constexpr unsigned ID_EXPORT_CSV = 32790;
constexpr unsigned ID_EDIT_METADATA = 32793;
constexpr unsigned ID_CREATE_EXPORT_TEMPLATE = 32794;
constexpr unsigned ID_COPY_EXIF_TO_XMP = 32799;
constexpr unsigned ID_COPY_XMP_TO_EXIF = 32801;
constexpr unsigned ID_COPY_IPTC_TO_XMP = 32802;
constexpr unsigned ID_COPY_XMP_TO_IPTC = 32804;
constexpr unsigned ID_DELETE_ALL = 32809;
constexpr unsigned ID_DELETE_IPTC = 32810;
constexpr unsigned ID_DELETE_XMP = 32811;
constexpr unsigned ID_HELP_FIRST_STEPS = 32815;
constexpr unsigned ID_HELP_SUPPORT = 32816;
constexpr unsigned ID_APP_ABOUT = 32817;
constexpr unsigned ID_HELP_ORDERING = 32820;
constexpr unsigned ID_HELP_PRODUCTS = 32832; // "Информация" on the menu bar itself
constexpr unsigned ID_APP_EXIT = 57665;
// Commands without a menu item.
constexpr unsigned ID_VIEW_TOOLBAR = 59392;
constexpr unsigned ID_VIEW_STATUS_BAR = 59393; // also the status bar's window id
// Commands of the accelerator table that nothing handles.
constexpr unsigned ID_EDIT_COPY = 57634;
constexpr unsigned ID_EDIT_CUT = 57635;
constexpr unsigned ID_EDIT_PASTE = 57637;
constexpr unsigned ID_EDIT_UNDO = 57643;

// --- Strings of the window mode.
constexpr unsigned IDS_EDIT_DONE = 130; // "EXIF и IPTC данные были успешно записаны "
constexpr unsigned IDS_EXPORT_DONE_SEPARATE = 131; // first line of the per-file export result
constexpr unsigned IDS_IMPORT_DONE = 132;
constexpr unsigned IDS_DELETE_ALL_DONE = 133;
constexpr unsigned IDS_VERSION = 134; // "Версия ", followed by the version number
constexpr unsigned IDS_NOT_SUPPORTED = 141;
constexpr unsigned IDS_EXPORT_DONE_SEPARATE_2 = 150; // second line of the per-file export result
constexpr unsigned IDS_EXPORT_DONE_ONE_FILE = 151;
constexpr unsigned IDS_COPY_EXIF_TO_XMP_DONE = 248;
constexpr unsigned IDS_COPY_XMP_TO_EXIF_DONE = 249;
constexpr unsigned IDS_COPY_IPTC_TO_XMP_DONE = 250;
constexpr unsigned IDS_COPY_XMP_TO_IPTC_DONE = 251;
constexpr unsigned IDS_DELETE_EXIF_DONE = 32812;
constexpr unsigned IDS_DELETE_IPTC_DONE = 32813;
constexpr unsigned IDS_DELETE_XMP_DONE = 32814;
// The options dialog's camera page: the factor field that does not read as a
// number, and the headers of the camera table.
constexpr unsigned IDS_REAL_FIELD_ERROR = 32854;
constexpr unsigned IDS_EFL_MAKER = 32859;
constexpr unsigned IDS_EFL_MODEL = 32860;
constexpr unsigned IDS_EFL_FACTOR = 32861;
constexpr unsigned IDS_VALIDATE_NULL = 32862; // range message of the value dialogs: no data
constexpr unsigned IDS_VALIDATE_INTEGER = 32863; // "Значение:%i должно быть больше, чем %i и меньше, чем %i\n "
constexpr unsigned IDS_VALIDATE_REAL = 32864;     // the same with "%f"
constexpr unsigned IDS_SELECTED_TAGS_TIP = 32865; // tooltip of the property pane's toggle
constexpr unsigned IDS_EDIT_TAG_CAPTION = 32866;  // value editor caption, followed by the tag's name
constexpr unsigned IDS_EDIT_TAG_ENUM = 32867;     // ... and the editor's type text
constexpr unsigned IDS_EDIT_TAG_INTEGER = 32868;
constexpr unsigned IDS_EDIT_TAG_RATIONAL = 32869;
constexpr unsigned IDS_EDIT_TAG_STRING = 32870;
constexpr unsigned IDS_PANE_FOLDERS = 32871;
constexpr unsigned IDS_PANE_PROPERTIES = 32872;
constexpr unsigned IDS_PANE_PREVIEW = 32873;
constexpr unsigned IDS_ASK_DELETE_ALL = 32874;
constexpr unsigned IDS_ASK_DELETE_EXIF = 32875;
constexpr unsigned IDS_ASK_DELETE_IPTC = 32876;
constexpr unsigned IDS_ASK_DELETE_XMP = 32877;
constexpr unsigned IDS_TOO_MANY_TAGS = 32878; // the wide workbook's limit of template tags
constexpr unsigned IDS_FOLDER_READ_START = 32880;
constexpr unsigned IDS_FOLDER_READING = 32881;
constexpr unsigned IDS_FOLDER_READ_DONE = 32882;
constexpr unsigned IDS_EXPORT_SEPARATE_FILES = 32884;
constexpr unsigned IDS_IMPORT_SEPARATE_FILES = 32885;
constexpr unsigned IDS_LOG_SUCCESS = 32886;      // " ... Успех "
constexpr unsigned IDS_LOG_FAILURE = 32887;      // " ... Неудача "
constexpr unsigned IDS_TAG_NOT_EDITABLE = 32888; // "Этот тег ", the tag's name, then 32889
constexpr unsigned IDS_TAG_NOT_EDITABLE_END = 32889;
constexpr unsigned IDS_FILE_LOCKED = 32890; // text, the file's path, then 32891
constexpr unsigned IDS_FILE_LOCKED_END = 32891;
constexpr unsigned IDS_ERROR_CODE = 32892; // "Ошибка(%#x): "
constexpr unsigned IDS_HELP_NOT_FOUND = 32893;
constexpr unsigned IDS_EXPORT_ONE_FILE = 32894;    // the progress text of a one-file export
constexpr unsigned IDS_IMPORT_ONE_FILE = 32895;    // ... and of a one-file import
constexpr unsigned IDS_FILE_NOT_FOUND = 32898;     // "Ошибка: файл не найден! "
constexpr unsigned IDS_FILE_NOT_FOUND_END = 32899; // follows the file's path
constexpr unsigned IDS_SELECTED_TAGS_TAB = 32900;
constexpr unsigned IDS_EDIT_METADATA_BUTTON = 32901;
// The frame's report at close: files that did not read at start (left as they
// were) and files that could not be written; each heads its list of files.
constexpr unsigned IDS_SETTINGS_NOT_READ = 32910;
constexpr unsigned IDS_SETTINGS_NOT_SAVED = 32911;
// The context menu of a file-list row or a folder.
constexpr unsigned IDS_MENU_OPEN = 40001;
constexpr unsigned IDS_MENU_COPY_PATH = 40002;
// The end of a run over the selected files that was stopped before its last file.
constexpr unsigned IDS_WORK_STOPPED = 40003;
// Follows a file's result in the progress log, once per temporary file of an
// earlier save of the file that was stopped (kept where it is): its path.
constexpr unsigned IDS_LOG_LEFTOVER = 40004;
// The end of a run over the selected files when no file was selected.
constexpr unsigned IDS_WORK_NO_FILES = 40010;
// Ends a file's line in the progress log when the work changed nothing in the
// file, which was left as it was.
constexpr unsigned IDS_LOG_UNCHANGED = 40011;
// Ends an edit, copy or import run that left every file it reached as it
// was (nothing to change in any of them).
constexpr unsigned IDS_RUN_NOTHING_CHANGED = 40012;
// The window mode's texts of the common system errors, in place of the C
// library's English ones (in the progress log and the messages).
constexpr unsigned IDS_ERRNO_ENOENT = 40020;
constexpr unsigned IDS_ERRNO_EACCES = 40021;
constexpr unsigned IDS_ERRNO_EPERM = 40022;
constexpr unsigned IDS_ERRNO_ENOSPC = 40023;
constexpr unsigned IDS_ERRNO_EROFS = 40024;
constexpr unsigned IDS_ERRNO_EFBIG = 40025;
constexpr unsigned IDS_ERRNO_EIO = 40026;
// A help page that exists but that no program of the desktop can show; the
// page's path follows on the next line.
constexpr unsigned IDS_NO_HTML_VIEWER = 40027;
// The folder tree's item of the whole file system.
constexpr unsigned IDS_FILE_SYSTEM = 40028;
// The texts the program composes itself, built by FormatResString, by range:
// 40100-40199: batch mode's reasons, counts and usage.
// 40200-40299: the imports' reasons.
// 40300-40399: the window run's reasons and counts.
// A copy between the blocks refused for a camera raw file: its path, its
// format; the copy into Exif, and the copies into IPTC or XMP.
constexpr unsigned IDS_RAW_COPY_EXIF = 40300;
constexpr unsigned IDS_RAW_COPY_OTHER = 40301;
// A copy from or into an XMP packet exiv2 cannot parse: the path, exiv2's reason.
constexpr unsigned IDS_XMP_UNREADABLE_SOURCE = 40302;
constexpr unsigned IDS_XMP_UNREADABLE_TARGET = 40303;
// A copy whose conversion failed: the path, exiv2's reason.
constexpr unsigned IDS_COPY_FAILED = 40304;
// The check of a cleared file: an XMP packet is still in its bytes.
constexpr unsigned IDS_XMP_PACKET_LEFT = 40305;
// The count that ends a run with files not written: written, of all (one
// text for "из 1 файла", "из 21 файла", one for the other numbers), then the
// parts that are not zero: left unchanged, never reached (the run ended
// before them), and always those not written.
constexpr unsigned IDS_RUN_COUNT_ONE = 40310;
constexpr unsigned IDS_RUN_COUNT_MANY = 40311;
constexpr unsigned IDS_RUN_COUNT_UNCHANGED = 40312;
constexpr unsigned IDS_RUN_COUNT_NOT_REACHED = 40313;
constexpr unsigned IDS_RUN_COUNT_NOT_WRITTEN = 40314;
// The GPS dialog's refusal of a text that is no number (a number out of
// range gets the dialogs' range message): the text typed; a field of
// decimals, a field of whole degrees or minutes.
constexpr unsigned IDS_GPS_NOT_A_NUMBER = 40320;
constexpr unsigned IDS_GPS_NOT_A_WHOLE_NUMBER = 40321;
// The GPS dialog's refusal of a number that no pair of 32-bit numbers holds
// exactly: the text typed.
constexpr unsigned IDS_GPS_NOT_EXACT = 40345;
// The date/time dialog's refusal of a new time on the date it shows when
// the field had no date: the date shown.
constexpr unsigned IDS_DATE_NOT_CHOSEN = 40346;
// 40400-40499: the crash report.
// 40500-40999: the other texts the program composes.
// Batch mode's syntax errors name the word at fault with these details.
constexpr unsigned IDS_BATCH_NO_VALUE = 40100; // a tag item without its value: the tag
constexpr unsigned IDS_BATCH_UNCLOSED_QUOTE =
    40101; // a quoted value, path or target without its closing quote: the text as written
constexpr unsigned IDS_BATCH_AFTER_QUOTE = 40102;    // text after a quoted value's closing quote: the item, the text
constexpr unsigned IDS_BATCH_COMMAND_FIRST = 40103;  // a command word where the target belongs: the word
constexpr unsigned IDS_BATCH_NO_TAG = 40104;         // an item of the tag list without a tag: its number
constexpr unsigned IDS_BATCH_NO_IMPORT_PATH = 40105; // an import command without its file: the command
constexpr unsigned IDS_BATCH_TOO_MANY_ITEMS =
    40106; // a tag list of more items than a line holds: the first item too many, the limit
constexpr unsigned IDS_BATCH_NO_TARGET = 40107; // a line without a target: the line
// Text right after the closing quote of a quoted target or import path: the
// quoted text as written, the text after it.
constexpr unsigned IDS_BATCH_AFTER_QUOTED_PATH = 40120;
// A folder job's folder that holds no image file: the folder.
constexpr unsigned IDS_BATCH_NO_IMAGES = 40108;
// ZANDREL_WORKERS set to a value the program does not take: the value, the
// most it takes.
constexpr unsigned IDS_BATCH_BAD_WORKERS = 40109;
// A date tag's value that is neither a date nor a shift: the value.
constexpr unsigned IDS_BATCH_DATE_FORM = 40110;
// A date shift of the accepted form whose span no date can take: the shift.
constexpr unsigned IDS_BATCH_SHIFT_RANGE = 40111;
// The imports' reasons: a file refused whole (its name, the line, ...).
constexpr unsigned IDS_IMPORT_FILE_TOO_LARGE = 40200;
constexpr unsigned IDS_IMPORT_NUL_BYTE = 40201;
constexpr unsigned IDS_IMPORT_BAD_LINE = 40202;
constexpr unsigned IDS_IMPORT_UNCLOSED_QUOTE = 40203;
constexpr unsigned IDS_IMPORT_VALUE_TOO_LONG = 40205;
constexpr unsigned IDS_IMPORT_NOTHING_TEXT = 40206;
constexpr unsigned IDS_IMPORT_NOTHING_XML = 40207;
constexpr unsigned IDS_IMPORT_XML_ENCODING = 40208;
constexpr unsigned IDS_IMPORT_XML_NO_BOM = 40209;
constexpr unsigned IDS_IMPORT_XML_DTD = 40210;
constexpr unsigned IDS_IMPORT_XML_ENTITY = 40211;
constexpr unsigned IDS_IMPORT_XML_MARKUP = 40212;
constexpr unsigned IDS_IMPORT_XML_MALFORMED = 40213;
constexpr unsigned IDS_IMPORT_XML_BAD_CHAR = 40214;  // %1 the reference; the detail of IDS_IMPORT_XML_MALFORMED
constexpr unsigned IDS_IMPORT_NOTHING_EXCEL = 40215; // %1 the workbook
constexpr unsigned IDS_IMPORT_EXCEL_ROWS = 40216;    // %1 the workbook, %2 the driver's reason
constexpr unsigned IDS_IMPORT_SKIP_NO_PATH = 40217;  // a workbook row: why it was not set
constexpr unsigned IDS_IMPORT_XML_IN_VALUE = 40218;  // %3 the markup, %4 the element whose text it breaks
constexpr unsigned IDS_IMPORT_XML_TOO_DEEP = 40219;  // %3 the deepest nesting taken
// A text file (a text import, a command file) not in UTF-8: %1 the file, %2
// the encoding its byte-order mark names; or %2 the line, %3 the bytes.
constexpr unsigned IDS_TEXT_FILE_UTF16 = 40204;
constexpr unsigned IDS_TEXT_FILE_NOT_UTF8 = 40236;
// An XML element marked encoding="base64" whose text is not base64: %1 the
// file, %2 the line, %3 the element.
constexpr unsigned IDS_IMPORT_XML_NOT_BASE64 = 40228;
// Why an export leaves a value out of its file.
constexpr unsigned IDS_EXPORT_NO_TEXT = 40229;
constexpr unsigned IDS_EXPORT_NUL_IN_TEXT = 40234;
// The values an export left out of its file: %1 the image, %2 the export
// file, %3 how many.
constexpr unsigned IDS_EXPORT_LEFT_OUT_HEAD = 40235;
// Why one entry of an import was not set.
constexpr unsigned IDS_IMPORT_SKIP_UNKNOWN_TAG = 40220;
constexpr unsigned IDS_IMPORT_SKIP_READ_ONLY_FAMILY = 40221;
constexpr unsigned IDS_IMPORT_SKIP_READ_ONLY = 40222;
constexpr unsigned IDS_IMPORT_SKIP_BAD_VALUE = 40223;
constexpr unsigned IDS_IMPORT_SKIP_NO_TAG = 40224;
constexpr unsigned IDS_IMPORT_SKIP_BAD_COUNT = 40225;
constexpr unsigned IDS_IMPORT_SKIP_BAD_TYPE = 40226;
constexpr unsigned IDS_IMPORT_SKIP_NO_DATE = 40227;
// Why no value may be set for a tag (TagNotSettableReason), besides a File
// or Xmp tag (40221) and a ReadOnly one (40222): a System tag, a Layout tag.
constexpr unsigned IDS_TAG_NOT_SETTABLE_SYSTEM = 40250;
constexpr unsigned IDS_TAG_NOT_SETTABLE_LAYOUT = 40251;
// A tag in which a TIFF-based file carries a whole block (XMLPacket).
constexpr unsigned IDS_TAG_NOT_SETTABLE_BLOCK = 40252;
// exiv2 refused a rebuild without a text of its own: %1 its error code.
constexpr unsigned IDS_EXIV2_REFUSED = 40253;
// A TIFF's XMLPacket that holds no Xmp packet exiv2 can read.
constexpr unsigned IDS_XML_PACKET_UNREADABLE = 40254;
// What a text of a tag must look like (TagValueForm): %1 and %2 the range of
// one number, %3 how many values the tag holds.
constexpr unsigned IDS_VALUE_FORM_INTEGER = 40270;
constexpr unsigned IDS_VALUE_FORM_INTEGERS = 40271;
constexpr unsigned IDS_VALUE_FORM_ANY_INTEGERS = 40272;
constexpr unsigned IDS_VALUE_FORM_RATIONAL = 40273;
constexpr unsigned IDS_VALUE_FORM_RATIONALS = 40274;
constexpr unsigned IDS_VALUE_FORM_ANY_RATIONALS = 40275;
constexpr unsigned IDS_VALUE_FORM_BYTE = 40276;
constexpr unsigned IDS_VALUE_FORM_BYTES = 40277;
constexpr unsigned IDS_VALUE_FORM_ANY_BYTES = 40278;
// The forms of the tags that read their texts with callbacks of their own.
constexpr unsigned IDS_VALUE_FORM_ALTITUDE = 40279;
constexpr unsigned IDS_VALUE_FORM_TIME_STAMP = 40280;
constexpr unsigned IDS_VALUE_FORM_VERSION = 40281;
constexpr unsigned IDS_VALUE_FORM_GPS_VERSION = 40282;
// A value refused with the form its tag takes: %1 the value, %2 the form.
// The imports' and the edit sheet's line, and the batch edit's detail.
constexpr unsigned IDS_VALUE_NOT_OF_FORM = 40283;
constexpr unsigned IDS_BATCH_VALUE_FORM = 40284;
// The form of a GPS coordinate's text.
constexpr unsigned IDS_VALUE_FORM_GPS_COORD = 40285;
// The form of a rational value typed into the window's rational editor,
// which takes decimal numbers besides n/d (%1..%3 as above).
constexpr unsigned IDS_VALUE_FORM_DECIMAL_RATIONAL = 40296;
constexpr unsigned IDS_VALUE_FORM_DECIMAL_RATIONALS = 40297;
constexpr unsigned IDS_VALUE_FORM_ANY_DECIMAL_RATIONALS = 40298;
// The entries of an import not set in one image, and their count in a job.
constexpr unsigned IDS_IMPORT_REFUSED_HEAD = 40230;
constexpr unsigned IDS_IMPORT_REFUSED_LINE = 40231;
constexpr unsigned IDS_IMPORT_REFUSED_ENTRY = 40232;
constexpr unsigned IDS_VALUES_NOT_WRITTEN = 40233;
// A value of a file over many images that stands before its first image.
constexpr unsigned IDS_IMPORT_SKIP_NO_IMAGE = 40237;
// A maker note exiv2 cannot read, and so cannot keep in a rewritten file.
constexpr unsigned IDS_MAKER_NOTE_UNREADABLE = 40240;
// An empty Iptc text that ends the Iptc block, where exiv2 does not read it
// back: the write's refusal (%1 the key) and an import row's reason.
constexpr unsigned IDS_IPTC_EMPTY_AT_END = 40241;
constexpr unsigned IDS_IMPORT_SKIP_EMPTY_IPTC = 40242;
//
// The crash report (40400-40499): the notice on standard error and the
// report window. The program's file name; the paths of the report and the
// dump, the program's path.
constexpr unsigned IDS_CRASH_STOPPED = 40400;
constexpr unsigned IDS_CRASH_REPORT_AT = 40401;
constexpr unsigned IDS_CRASH_DUMP_AT = 40402;
constexpr unsigned IDS_CRASH_NO_DUMP = 40403;
// No folder could take the report: it follows on standard error.
constexpr unsigned IDS_CRASH_REPORT_BELOW = 40404;
constexpr unsigned IDS_CRASH_NOTHING_SENT = 40405;
// The report window: its title and buttons.
constexpr unsigned IDS_CRASH_TITLE = 40410;
constexpr unsigned IDS_CRASH_SAVE_COPY = 40411;
constexpr unsigned IDS_CRASH_OPEN_FOLDER = 40412;
constexpr unsigned IDS_CRASH_CLOSE = 40413;
// The report's path.
constexpr unsigned IDS_CRASH_UNREADABLE = 40414;
// The copy's path; then the system's reason.
constexpr unsigned IDS_CRASH_SAVED = 40415;
constexpr unsigned IDS_CRASH_NOT_SAVED = 40416;
constexpr unsigned IDS_CRASH_USAGE = 40417;
// A dump that is not whole: the size bound left memory out of it, or its
// writing stopped short (a full disk). The dump's path, the program's path.
constexpr unsigned IDS_CRASH_DUMP_LIMITED = 40418;
constexpr unsigned IDS_CRASH_DUMP_CUT_SHORT = 40419;
// The report window could not have the folder opened: its path.
constexpr unsigned IDS_CRASH_FOLDER_NOT_OPENED = 40420;
// A dump that was named but is not in its folder (any more): its path.
constexpr unsigned IDS_CRASH_DUMP_NOT_FOUND = 40421;
// 40500-40549: batch mode's own lines.
// The usage lines shown after a syntax error.
constexpr unsigned IDS_BATCH_USAGE = 40500;
// Why a line takes no road: %1 the token at fault (%2 the command it is like).
constexpr unsigned IDS_SYNTAX_TARGET_FIRST = 40501;
constexpr unsigned IDS_SYNTAX_NOT_COMMAND = 40502;
constexpr unsigned IDS_SYNTAX_NO_COMMAND = 40503;
constexpr unsigned IDS_SYNTAX_DID_YOU_MEAN = 40504;
// Where a command file's failure happened: %1 the line's number, %2 the file.
constexpr unsigned IDS_BATCH_LINE_OF_FILE = 40505;
// A command file stopped by a signal: %1 the file, %2 the signal, %3 the
// next line's number, %4 the lines done, %5 all its lines.
constexpr unsigned IDS_BATCH_STOPPED_BEFORE_LINE = 40506;
// The batch program asked for the window mode it does not have.
constexpr unsigned IDS_BATCH_NO_WINDOW = 40507;
// A folder job's count: %1 files done of %2 (and %3 refused, left as they were).
constexpr unsigned IDS_BATCH_FILES_DONE = 40508;
constexpr unsigned IDS_BATCH_FILES_DONE_NOT_WRITTEN = 40509;
// A leftover of a stopped job that could not be removed: %1 why.
constexpr unsigned IDS_BATCH_LEFTOVER_KEPT = 40510;
// An edit that names a File or Xmp tag: %1 the tag's path.
constexpr unsigned IDS_BATCH_TAG_READ_ONLY = 40511;
// An edit that names an Exif or Iptc tag no value may be set for: %1 the
// tag's path, %2 why (TagNotSettableReason).
constexpr unsigned IDS_BATCH_TAG_NOT_SETTABLE = 40546;
// A folder job stopped by a signal: %1 the folder, %2 the signal, %3 the next
// file, %4 the count (40508).
constexpr unsigned IDS_BATCH_STOPPED_BEFORE_FILE = 40512;
// A failure every later file would meet too: %1 the count.
constexpr unsigned IDS_BATCH_JOB_STOPS_HERE = 40513;
// Any other failure that ends a folder job: %1 the file, %2 the count.
constexpr unsigned IDS_BATCH_STOPPED_AT_FILE = 40514;
// A temporary file of an earlier save that was stopped: %1 it, %2 the image.
constexpr unsigned IDS_BATCH_TEMP_REMOVED = 40515;
constexpr unsigned IDS_BATCH_TEMP_KEPT = 40516;
constexpr unsigned IDS_BATCH_NO_IMAGE = 40517;
// A date shift: %1 the file, %2 the tag's path, %3 the shift.
constexpr unsigned IDS_BATCH_NO_DATE_TO_SHIFT = 40518;
constexpr unsigned IDS_BATCH_DATE_OUT_OF_RANGE = 40519;
// A second stop signal ends the program at once.
constexpr unsigned IDS_BATCH_SECOND_SIGNAL = 40520;
constexpr unsigned IDS_BATCH_NO_REGISTRY = 40521;
// Writing an export or other file: %1 the file, %2 the reason.
constexpr unsigned IDS_CANNOT_WRITE_FILE = 40522;
// Reading an import or other file: %1 the file, %2 the reason.
constexpr unsigned IDS_CANNOT_READ_FILE = 40523;
constexpr unsigned IDS_NO_ODBC = 40524;
constexpr unsigned IDS_NO_DRIVER_MESSAGE = 40525;
// The old workbook of an export: %1 it, %2 the system's reason.
constexpr unsigned IDS_CANNOT_DELETE_OLD = 40526;
// %1 the tag's path, %2 the workbook, %3 the driver's reason.
constexpr unsigned IDS_CANNOT_WRITE_ROW = 40527;
// %1 the workbook (%2 the driver's reason).
constexpr unsigned IDS_WORKBOOK_NOT_WHOLE = 40528;
constexpr unsigned IDS_WORKBOOK_NOT_WHOLE_WHY = 40529;
constexpr unsigned IDS_CANNOT_READ_ROWS = 40530; // %1 the workbook, %2 the reason
// The window program that cannot be started: %1 the system's reason.
constexpr unsigned IDS_WINDOW_CANNOT_START = 40531;
constexpr unsigned IDS_NO_PROGRAM_PATH = 40532; // %1 the system's reason
// A stop signal other than SIGINT and SIGTERM: %1 its number.
constexpr unsigned IDS_BATCH_SIGNAL = 40533;
// 40550-40599: the metadata library's reasons.
// A clear or copy refused: %1 the file (%2 the raw format).
constexpr unsigned IDS_RAW_CLEAR_EXIF = 40550;
constexpr unsigned IDS_RAW_CLEAR_IPTC_XMP = 40551;
constexpr unsigned IDS_SIDECAR_CLEAR_EXIF = 40552;
constexpr unsigned IDS_SIDECAR_CLEAR_IPTC = 40553;
constexpr unsigned IDS_SIDECAR_COPY = 40554;
// A clear that a format undoes: %1 the blocks left.
constexpr unsigned IDS_BLOCKS_LEFT = 40555;
// The raw format that no extension names.
constexpr unsigned IDS_TIFF_RAW = 40556;
constexpr unsigned IDS_BYTES_NOT_HELD = 40557;
// The written file compared with the file read: %1 the tag (and %2, %3 its
// type and count before and after).
constexpr unsigned IDS_TAG_WOULD_BE_LOST = 40558;
constexpr unsigned IDS_TAG_WOULD_CHANGE_TYPE = 40559;
constexpr unsigned IDS_TAG_WOULD_CHANGE = 40560;
constexpr unsigned IDS_TAG_WOULD_BE_ADDED = 40561;
constexpr unsigned IDS_BYTE_ORDER_WOULD_CHANGE = 40562;
constexpr unsigned IDS_PICTURES_NOT_COMPARED = 40563;
constexpr unsigned IDS_THUMBNAIL_WOULD_CHANGE = 40564;
constexpr unsigned IDS_PREVIEW_WOULD_CHANGE = 40565;
constexpr unsigned IDS_IPTC_ENCODED_ANEW = 40566;
constexpr unsigned IDS_TARGET_IS_OWN_FILE = 40567;
// %1 the JPEG reader's problem.
constexpr unsigned IDS_JPEG_RISK = 40568;
constexpr unsigned IDS_CANNOT_READ_AGAIN = 40569; // %1 exiv2's reason
constexpr unsigned IDS_FORMAT_CANNOT_HOLD = 40570;
constexpr unsigned IDS_JPEG_PICTURE_WOULD_CHANGE = 40571; // %1 the difference
constexpr unsigned IDS_PNG_EXIF_CHUNK = 40572;
constexpr unsigned IDS_WRITTEN_NOT_READ_BACK = 40573;
constexpr unsigned IDS_WRITTEN_READS_WITH_ERROR = 40574; // %1 exiv2's message
constexpr unsigned IDS_TAG_NOT_STORED = 40575;           // %1 the tag's key
constexpr unsigned IDS_TAG_STORED_OTHERWISE = 40576;     // %1 the tag's key
// A JPEG's layout: %1 the byte or marker, %2 its offset.
constexpr unsigned IDS_JPEG_NO_START = 40577;
constexpr unsigned IDS_JPEG_ENDS_EARLY = 40578;
constexpr unsigned IDS_JPEG_NOT_A_MARKER = 40579;
constexpr unsigned IDS_JPEG_UNKNOWN_MARKER = 40580;
constexpr unsigned IDS_JPEG_MARKER_BEFORE_SCAN = 40581;
constexpr unsigned IDS_JPEG_SEGMENT_PAST_END = 40582;
constexpr unsigned IDS_JPEG_FILE_READ = 40583;    // %1 the problem
constexpr unsigned IDS_JPEG_FILE_WRITTEN = 40584; // %1 the problem
constexpr unsigned IDS_JPEG_HEADERS_DIFFER = 40585;
constexpr unsigned IDS_JPEG_SCAN_DIFFERS = 40586;
// The exchange files: %1 the file (%2 the reason).
constexpr unsigned IDS_NO_METADATA_TO_IMPORT = 40588;
constexpr unsigned IDS_NOT_A_FILE = 40589;
constexpr unsigned IDS_CANNOT_CREATE_BESIDE = 40590;
constexpr unsigned IDS_WORKBOOK_NOT_OPEN = 40591;
constexpr unsigned IDS_WORKBOOK_INCOMPLETE = 40592; // %1 the driver's reason
constexpr unsigned IDS_CANNOT_REPLACE = 40593;
constexpr unsigned IDS_CANNOT_OPEN_PATH = 40594;
constexpr unsigned IDS_NO_MEMORY_TO_IMPORT = 40595;
constexpr unsigned IDS_CANNOT_IMPORT = 40596;
// A block a file cannot hold: %1 the block (%2 the file's type).
constexpr unsigned IDS_SIDECAR_HOLDS_XMP_ALONE = 40597;
constexpr unsigned IDS_FORMAT_HOLDS_NO_BLOCK = 40598; // %1 the type, %2 the block
// A tag too large for a JPEG's Exif: %1 the tag's key, %2 its size in bytes.
constexpr unsigned IDS_TAG_TOO_LARGE_FOR_JPEG = 40599;
// 40800-40899: more of the metadata library's and the exchanges' reasons.
// A workbook that reads back short: %1 rows read, %2 written.
constexpr unsigned IDS_WORKBOOK_ROWS_SHORT = 40800;
// An Iptc block without a character set whose old texts go beyond ASCII: %1 them.
constexpr unsigned IDS_IPTC_CHARSET = 40801;
constexpr unsigned IDS_WORKBOOK_NOT_WRITTEN = 40802; // %1 the driver's reason
constexpr unsigned IDS_BLOCK_NOT_READ = 40803;
constexpr unsigned IDS_EXIF_KEPT = 40804; // %1 the tag kept
// A TIFF's picture the rebuilt file lacks: %1 its number, %2 the pictures
// read, %3 and %4 its width and height, %5 the pictures written.
constexpr unsigned IDS_TIFF_PICTURE_LOST = 40805;
// Old Iptc texts beyond ASCII that a write would leave under another
// character set: %1 their keys.
constexpr unsigned IDS_IPTC_READ_OTHERWISE = 40820;
// The clear of one block refused for a TIFF of several pictures: %1 the
// file, %2 its pictures after the first (IDS_TIFF_PICTURE, joined).
constexpr unsigned IDS_TIFF_PAGES_REBUILT = 40830;
// One picture of a TIFF: %1 its number, %2 the pictures, %3 and %4 its
// width and height.
constexpr unsigned IDS_TIFF_PICTURE = 40831;
// A write refused for the directories of a TIFF that the rebuilt file
// would not keep: %1 the pages, each with those directories
// ("изображение 2 из 3 (16×8): Exif, GPS", joined by "; ").
constexpr unsigned IDS_TIFF_PAGE_DIRECTORIES = 40850;
// A tag of a TIFF's later page that the rebuilt file lacks or holds
// otherwise: %1 the page (IDS_TIFF_PICTURE), %2 the tag's number, %3 its
// directory ("IFD1/Exif").
constexpr unsigned IDS_TIFF_PAGE_TAG_CHANGED = 40851;
// A directory of a TIFF's later page that the rebuilt file lacks or holds
// otherwise: %1 the page (IDS_TIFF_PICTURE), %2 the directory.
constexpr unsigned IDS_TIFF_PAGE_DIRECTORY_LOST = 40852;
// A write refused for a TIFF's tag of a type whose value the rebuilt file
// would not keep: %1 the page (IDS_TIFF_PICTURE), %2 the tag's number, %3
// its directory, %4 the type's number.
constexpr unsigned IDS_TIFF_TAG_TYPE_NOT_KEPT = 40856;
// 40600-40749: the platform's reasons, numbered in platform/PlatformText.h
// (the platform lies below this table).
// 40750-40799: the window mode's reasons.
constexpr unsigned IDS_UNKNOWN_WORK = 40750;    // %1 the work's code
constexpr unsigned IDS_NO_WAY_TO_WRITE = 40751; // %1 the file
// An export's target that is no file: %1 the target.
constexpr unsigned IDS_TARGET_IS_FOLDER = 40752;
constexpr unsigned IDS_TARGET_NOT_REGULAR = 40753;
constexpr unsigned IDS_IMPORT_NAMES_NO_IMAGE = 40754; // %1 the import file
constexpr unsigned IDS_XML_NO_GROUPS = 40755;         // %1 the import file
constexpr unsigned IDS_NO_DISPLAY = 40757;
// The status bar's start text; the table has no such string, so it is empty.
constexpr unsigned IDS_IDLE_MESSAGE = 57345;

// --- Strings of batch mode.
constexpr unsigned IDS_BAD_FILE_NAME = 32833;
constexpr unsigned IDS_BATCH_SUCCESS = 32834;
constexpr unsigned IDS_MAIN_WINDOW_FAILED = 32835;
constexpr unsigned IDS_FOLDER_MISSING = 32836;
constexpr unsigned IDS_SYNTAX_ERROR = 32837;
constexpr unsigned IDS_SYNTAX_PATH = 32838;
constexpr unsigned IDS_SYNTAX_EXCEL_PATH = 32839;
constexpr unsigned IDS_SYNTAX_XML_PATH = 32840;
constexpr unsigned IDS_SYNTAX_CSV_PATH = 32841;
constexpr unsigned IDS_SYNTAX_TAG_NAME = 32842;
constexpr unsigned IDS_SYNTAX_VALUE = 32843;
constexpr unsigned IDS_BAD_TAG_NAME = 32844;
constexpr unsigned IDS_PATH_NOT_FOUND = 32845;
constexpr unsigned IDS_CANNOT_OPEN_FILE = 32846;
constexpr unsigned IDS_ERROR = 32847;
constexpr unsigned IDS_CANNOT_SET_VALUE = 32848;
constexpr unsigned IDS_CLOSE_FILE = 32849;
constexpr unsigned IDS_EXCEL_TABLE_EXISTS = 32850;
constexpr unsigned IDS_CANNOT_BE_OPENED = 32851; // follows the file's path
constexpr unsigned IDS_BAD_FILE_FORMAT = 32852;
constexpr unsigned IDS_CANNOT_IMPORT_XML = 32853;

} // namespace ResId
