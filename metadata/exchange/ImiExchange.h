// The metadata exchange files of one image: a metadata XML document, a
// comma-separated text file and an Excel 97-2003 workbook reached through
// ODBC. The operations work on the image's metadata set (null when the image
// has none); CImiImage's file operations call them.
#pragma once

#include "metadata/ImiMetadata.h"
#include "platform/HResult.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TiXmlNode;

namespace ZEVUza {

// The Excel wide layout's first column, created with the table.
inline constexpr const char* kFilePathColumn = "_File_Main_FilePath";
// What the caller shows when a workbook to import cannot be opened.
inline constexpr const char* kExcelLockedMessage = "You close the file(.xls), please";

// The value text the template exports write for a tag without value text
// (among them every tag the image lacks). An import takes such a row as no
// value at all: it is neither applied nor refused.
inline constexpr const char* kNoValueText = "<undefined>";

// One value read from an exchange file: a tag path (or column name) and its
// text, and the line of the file it begins on (a workbook: its row; 0: the
// file has no lines). `trimmed`: the file cannot carry blanks at the ends of
// this value (a text file's value outside quotes), so an entry whose text
// differs from it only there holds it already.
struct ImportedValue {
    std::string path;
    std::string text;
    std::size_t line = 0;
    bool trimmed = false;
};

// An entry of an import file that was not set, and why: its path (or
// column) as the file gives it, its line (0: none) and the reason, a whole
// text for the user. The exports name the values they leave out so too
// (line 0).
struct ImportRefusal {
    std::string path;
    std::size_t line = 0;
    std::string reason;
};

// An entry not set as the logs of both modes show it, one line without its
// line break: its line in the file where it has one, its path and why.
std::string ImportRefusalText(const ImportRefusal& refusal);

// An import file read and checked once, to be applied to any number of
// images: the values it gives, in file order, and the entries it passed over
// already (a "Properties" element without a tag, ...).
struct ParsedImport {
    std::vector<ImportedValue> values;
    std::vector<ImportRefusal> skipped;
};

// What an import file is read for. One image: the File entries (the file an
// export was made from) are passed over. Many images (the one-file import):
// each image's part begins with its kFilePathTag entry, which is kept (a
// wide workbook's kFilePathColumn cell given under kFilePathTag), and a wide
// workbook gives every record, not only its first.
enum class ImportFor { OneImage, ManyImages };

// The reads of an import file (ReadTextImport, ReadXmlImport,
// ReadExcelImport and their Parse forms) and its apply (ApplyParsedImport,
// ApplyImportedValues) look at the stop request between their lines
// (platform/StopRequest.h) and throw StopRequest::Stopped when there is one:
// the values read so far are dropped, and a set being applied to is left
// half changed, for the caller to throw away. Each runs in time in
// proportion to its lines.

// The bounds of an import file, checked before anything of it is held: the
// whole file, and one value's text (no tag of an image file the program
// writes takes more).
inline constexpr std::size_t kMaxImportFileBytes = std::size_t{256} << 20;
inline constexpr std::size_t kMaxImportValueBytes = std::size_t{16} << 20;

// Why the bytes of a text file (a text import, a command file) named `name`
// cannot be read as its text: it begins with a UTF-16 byte-order mark, or a
// byte is not part of a UTF-8 character (a file saved in a Windows code
// page): the line and the bytes named, and the encoding it must have. Empty
// when the text is UTF-8 (after a UTF-8 byte-order mark, if any).
std::string TextFileEncodingFault(std::string_view bytes, const std::string& name);

// Reads and checks a text import file ("path", "value" per line). S_OK with
// the values; E_NOT_REGULAR_FILE or E_IMI_FILE_OPEN_FAILED when it cannot be
// read; E_IMI_BAD_FORMAT when it is larger than kMaxImportFileBytes, holds
// a NUL byte, a line that is not of the form, a value longer than
// kMaxImportValueBytes, or not one tag line. `message` says why, with the
// line where there is one. The File lines that the exports write (the file
// the export was made from) are passed over, and so is a UTF-8 byte-order
// mark at the start. A value in quotes keeps every blank inside them; one
// outside quotes is trimmed (ImportedValue::trimmed). A file larger than the
// bound is refused by its size, before it is read.
HRESULT ReadTextImport(const std::string& path, ParsedImport& parsed, std::string& message,
                       ImportFor use = ImportFor::OneImage);
// The same over the file's bytes; `name` names the file in messages.
HRESULT ParseTextImport(const std::string& bytes, const std::string& name, ParsedImport& parsed, std::string& message,
                        ImportFor use = ImportFor::OneImage);
// Reads and checks a metadata XML document: the values of every ExifInfo
// and IptcInfo group below the root, in document order. E_IMI_BAD_FORMAT,
// with `message`, for a file that is not UTF-16LE with a byte-order mark
// (the encoding it names), that is larger than kMaxImportFileBytes, that
// holds a DTD or other markup XML documents of this kind have not (also a
// group anywhere but under the root, or a Properties element anywhere but
// under a group: named with its line), an undeclared entity, that is not
// well-formed (a character reference to a character XML 1.0 forbids among
// it), that nests elements deeper than kMaxXmlDepth (named with the line of
// the first too deep, refused before it is parsed), a value longer than kMaxImportValueBytes, or neither an ExifInfo nor
// an IptcInfo group (nothing to import; empty groups are no error; for many
// images a FileInfo group counts too). Elements that cannot be applied (no
// tag, a count or type that does not read) are in `parsed.skipped` with
// their lines.
HRESULT ReadXmlImport(const std::string& path, ParsedImport& parsed, std::string& message,
                      ImportFor use = ImportFor::OneImage);
HRESULT ParseXmlImport(const std::string& bytes, const std::string& name, ParsedImport& parsed, std::string& message,
                       ImportFor use = ImportFor::OneImage);
// Reads and checks a workbook (the sheet "Zandrel", tall: a tag path and its
// value text in the first two columns of every row, whatever the number of
// columns). The rows keep their sheet row numbers as lines; a row without a
// path and value (the empty rows between images) and the File rows are
// passed over, a row with a value but no path is in `parsed.skipped`.
// E_NOT_REGULAR_FILE or E_IMI_FILE_OPEN_FAILED when it cannot be read,
// E_IMI_BAD_FORMAT when it is larger than kMaxImportFileBytes (refused by
// its size before the driver opens it), E_IMI_FILE_LOCKED when the driver
// cannot open it, E_IMI_BAD_FORMAT when it has no sheet "Zandrel", its rows
// cannot be read through, a value is longer than kMaxImportValueBytes, or it
// holds not one tag row (a wide sheet: no record). `message` says why. With
// `wide`, a workbook of the wide layout (more than two columns, or the first
// one kFilePathColumn; for many images, a kFilePathColumn anywhere) is read
// by its columns: for one image the columns of its first data row (row 2),
// the File columns passed over; for many images every record, its file
// path first. The values of a repeatable Iptc dataset are split out of
// their cell. A record of File columns alone is an image with nothing to
// change.
HRESULT ReadExcelImport(const std::string& path, ParsedImport& parsed, std::string& message, bool wide = false,
                        ImportFor use = ImportFor::OneImage);

// The values of an import grouped by the tag each sets (the registry asked
// once per path): made once per import file and read by every image it is
// applied to, on any thread. It points into the values, which must outlive
// it.
struct ImportPlan;
std::shared_ptr<const ImportPlan> PlanImport(const std::vector<ImportedValue>& values);

// The one apply of every import, per image, in both modes: the set's
// modified flags cleared, then the values stored as ApplyImportedValues
// stores them, so that only changed entries carry the flag. `notSet`
// receives the entries the read passed over and the values not set, each
// with its line and reason, in file order. Returns the entries changed.
// Takes time in proportion to the values, and holds no more of them than
// the set will: the rows of a tag that takes one value, past its entries,
// go to one new entry in turn (the last one's value is the one written).
int ApplyParsedImport(CImiMetadata& set, const ParsedImport& parsed, std::vector<ImportRefusal>& notSet);
// The same with the import's plan (PlanImport of `parsed.values`), made
// once for many images.
int ApplyParsedImport(CImiMetadata& set, const ParsedImport& parsed, const ImportPlan& plan,
                      std::vector<ImportRefusal>& notSet);

// ------------------------------------------------------------ file operations
// `keys` selects the template form (null: the plain form). `message`, when
// given, receives a text that explains a failure (the driver's diagnostics).

// One image's part of an XML export, appended to the root element `root`:
// its FileInfo, ExifInfo and IptcInfo elements (families File, Exif, Iptc),
// each empty without a `set`.
void AppendXmlExportGroups(TiXmlElement& root, CImiMetadata* set, const std::vector<TagKey>* keys,
                           std::vector<ImportRefusal>* leftOut = nullptr);

// Families File, Exif, Iptc. E_IMI_FILE_OPEN_FAILED when the file cannot be
// written (the old file is then left as it was). The exports' `leftOut`,
// when given, receives the values left out of the file, with why
// (CImiMetadata::ExportXml); the export still succeeds.
HRESULT ExportXmlFile(CImiMetadata* set, const std::string& path, const std::vector<TagKey>* keys,
                      std::string* message = nullptr, std::vector<ImportRefusal>* leftOut = nullptr);
// Applies the Exif and Iptc groups. E_NOT_REGULAR_FILE when the path names
// a folder, FIFO or device (nothing is read from it), E_IMI_FILE_OPEN_FAILED
// when the file cannot be read, E_IMI_BAD_FORMAT when it is no XML document,
// E_IMI_NO_METADATA without set. `message`, when given, receives why.
// Entries not applied are added to `refused` (their paths) and to
// `refusals` (with their lines and reasons, in file order).
HRESULT ImportXmlFile(CImiMetadata* set, const std::string& path, std::string* message = nullptr,
                      std::vector<std::string>* refused = nullptr, std::vector<ImportRefusal>* refusals = nullptr);
// Families File, Exif, Iptc, Xmp. E_IMI_FILE_OPEN_FAILED, E_IMI_NO_METADATA
// (an empty file is written).
HRESULT ExportTextFile(CImiMetadata* set, const std::string& path, const std::vector<TagKey>* keys,
                       std::vector<ImportRefusal>* leftOut = nullptr);
// Reads the file as ReadTextImport does and applies its values by the rule
// of the other two imports (ApplyParsedImport): ReadTextImport's refusals
// (E_NOT_REGULAR_FILE, E_IMI_FILE_OPEN_FAILED, E_IMI_BAD_FORMAT: not one tag
// line, a NUL byte, a line not of the form, ...), E_IMI_NO_METADATA without
// set; `message` says why. Paths that cannot be applied are added to
// `refused`, and with their lines and reasons to `refusals`.
HRESULT ImportTextFile(CImiMetadata* set, const std::string& path, std::vector<std::string>* refused,
                       std::string* message = nullptr, std::vector<ImportRefusal>* refusals = nullptr);
// Families File, Exif, Iptc, Xmp into the sheet "Zandrel", tall or wide. The
// workbook is built beside the target and replaces it only when complete.
// E_IMI_FILE_LOCKED (the target cannot be replaced or the driver cannot
// make the workbook), E_IMI_BAD_FORMAT (a statement failed),
// E_IMI_NO_METADATA (nothing is written).
HRESULT ExportExcelFile(CImiMetadata* set, const std::string& path, bool wide, const std::vector<TagKey>* keys,
                        std::string* message, std::vector<ImportRefusal>* leftOut = nullptr);
// Reads the workbook as ReadExcelImport does (either layout) and applies
// its values by the rule of the other two imports: ReadExcelImport's
// refusals (a missing or unreadable workbook, no sheet "Zandrel", nothing to
// import, ...; `message` says why; E_IMI_FILE_LOCKED with
// kExcelLockedMessage when the driver cannot open it), E_IMI_NO_METADATA. Rows that cannot be
// applied (an Xmp or File path, a path the registry does not know, one
// without its leading slash or in another case, a value without a path, a
// text that does not parse) are added to `refused` (their paths) and, with
// their rows and reasons, to `refusals`.
HRESULT ImportExcelFile(CImiMetadata* set, const std::string& path, std::vector<std::string>* refused,
                        std::string* message, std::vector<ImportRefusal>* refusals = nullptr);

// ------------------------------------------------------------ pieces

// A workbook in the making: made in a private folder beside its target and
// put in the target's place only when complete and read back, so that a
// failed export leaves the old target as it was. Destroyed without Commit,
// it removes everything it made.
class CExcelWorkbookWriter {
public:
    CExcelWorkbookWriter();
    ~CExcelWorkbookWriter();
    CExcelWorkbookWriter(const CExcelWorkbookWriter&) = delete;
    CExcelWorkbookWriter& operator=(const CExcelWorkbookWriter&) = delete;

    // Makes the private folder and connects to the new workbook.
    // E_IMI_FILE_LOCKED when the target is there but no regular file, when
    // no file can be made beside it or the driver cannot make the workbook;
    // `message` says why.
    HRESULT Open(const std::string& target, std::string* message);
    // The connection, valid between a successful Open and Commit.
    IDbDatabase& Database();
    // Runs a statement; false with `message` the driver's diagnostic.
    bool Execute(const std::string& sql, std::string* message);
    // The driver's first diagnostic of the last failed call.
    std::string LastError();
    // Ends the connection, reads the workbook back (with `rows` at 0 or
    // more, it must hold that many rows) and renames it over the target.
    // E_IMI_FILE_LOCKED with `message` when any of it fails (the target is
    // then untouched).
    HRESULT Commit(std::string* message, long rows = -1);

private:
    void Discard();

    struct Connection;
    std::unique_ptr<Connection> m_connection;
    std::string m_target;
    std::string m_folder;
    std::string m_file;
};

// The connect string of a workbook, the path in braces ("}" doubled); `imex`
// adds ";IMEX=1" (the form of the one-image exports and imports).
std::string ExcelConnectString(const std::string& path, bool imex);
// Points the ODBC driver manager at the odbcinst.ini that names the workbook
// driver (beside the program in the build tree, in lib/zandrel installed),
// unless ODBCSYSINI already names a folder whose odbcinst.ini has it. Call
// before the first ODBC call; later calls do nothing.
void PrepareOdbcDrivers();

// A value as the text file carries it between its double quotes: unchanged,
// or with every double quote doubled when it holds a double quote or a line break.
std::string QuoteTextValue(const std::string& value);
// The tag path that starts an image's part of a file over many images.
inline constexpr const char* kFilePathTag = "/File/Main/FilePath";
// The values of the elements `first` and its following siblings (each a
// "Properties" element: its "tag", "type", "count" and "value" children),
// in order; each text is the whole text of its element (XmlElementText). An
// element without a tag text, or whose count or type does not read, is left
// out, and added to `skipped` with its line and why when given. Null; or the
// first markup found inside one of those texts (an element), which makes the
// document one that is not imported: `values` is then incomplete.
const TiXmlNode* CollectXmlProperties(const TiXmlElement* first, std::vector<ImportedValue>& values,
                                      std::vector<ImportRefusal>* skipped);

// A text for an SQL literal (apostrophes doubled) and a name in [brackets].
std::string SqlText(const std::string& text);
std::string SqlName(const std::string& name);
// The values of a repeated tag in one wide cell, and back.
std::string JoinRepeatedValues(const std::vector<std::string>& values);
std::vector<std::string> SplitRepeatedValues(const std::string& cell);

// The three exchange files.
enum class ExportForm { Xml, Text, Workbook };
// Why an export of that form leaves out a value (a string-table id), 0 when
// it carries it: a value without text form (`hasText` false), or, in a
// text file or workbook, a text holding a NUL byte (the XML form carries it
// as base64).
unsigned ExportLeftOutReason(bool hasText, const std::string& text, ExportForm form);

// A value of the tag from an exchange text (or a text the user typed): the
// tag's own parser, except that a plain number list holds exactly the
// numbers the text gives, not the tag's fixed count filled up with zeros (so
// that the text of a value reads back as the same elements). False when the
// text does not parse or holds a NUL byte.
bool ParseExchangeText(const CTagsRegNodeTag& tag, const std::string& text, CImiVarPtr& value);

// Whether the value holds `text` already: its text as the exports give it
// (an older code page's byte taken as Latin-1, platform/Utf.h) or as it
// stands is `text`; with `trimmed`, once blanks are taken off both ends of
// it. The one answer to "did the value change" of imports and edits, so that
// an image's own export, or a value set to what the image holds, leaves the
// image as it is.
bool SameExchangeText(const CTagsRegNodeTag& tag, const CImiVarPtr& value, const std::string& text,
                      bool trimmed = false);

// Whether setting the tag to `parsed`, read from `text` (ParseExchangeText),
// leaves `held` as it is: the same stored value (SameStoredValue: type, count
// and bytes, never a display text), or, for a text value or one the file
// stores with another type than the tag's, `text` is the value's own
// exchange text as SameExchangeText compares it (an older code page's bytes
// taken as Latin-1; with `trimmed`, blanks at the ends left out). The one
// answer to "no change" of the imports and the command line's edits.
bool HoldsParsedValue(const CTagsRegNodeTag& tag, const CImiVarPtr& held, const CImiVarPtr& parsed,
                      const std::string& text, bool trimmed = false);

// The tag a path or column name names when an import may set it
// (TagNotSettableReason: a tag of the Exif or Iptc family that is neither
// System, Layout nor ReadOnly); else null.
const CTagsRegNodeTag* FindImportableTag(const std::string& pathOrColumn);
// Stores the values into the set: the n-th value of a key goes to the n-th
// entry of that key (a new entry past the last). An entry that holds the
// imported value already (HoldsParsedValue; blanks at the ends of a text not
// compared when `trimmed` or the value's own `trimmed`), or repeats a text
// that does not read as its own (SameExchangeText), is left as it is, so
// only changed entries carry the modified flag afterwards. The
// values given for a repeatable Iptc dataset become exactly its values: when
// they differ from its entries in any way, every entry of the dataset is
// flagged and the entries past the last value lose their value. Values
// that cannot be applied are added to `refused`, unless they repeat the text
// of an entry of their tag (a ReadOnly tag as exported). A row whose text is
// kNoValueText leaves the entry of its place as it is and is no refusal.
// Returns the entries changed.
int ApplyImportedValues(CImiMetadata& set, const std::vector<ImportedValue>& values, bool trimmed,
                        std::vector<std::string>* refused);
// The same, each value not applied given with its line and the reason (a tag
// the registry does not know, a File, Xmp or ReadOnly tag, a text that does
// not parse). `refusals` (which may hold the file's own skipped entries
// already) is then in file order: by line, entries without a line last.
int ApplyImportedValues(CImiMetadata& set, const std::vector<ImportedValue>& values, bool trimmed,
                        std::vector<ImportRefusal>& refusals);
int ApplyImportedValues(CImiMetadata& set, const ImportPlan& plan, bool trimmed, std::vector<ImportRefusal>& refusals);

} // namespace ZEVUza
