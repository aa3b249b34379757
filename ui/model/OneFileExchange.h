// One exchange file for many images: the pieces of the one-file exports and
// imports that need no window. The exports' template columns and row values;
// the import files read into rows (tag path or column name, value) and cut
// into one section per image; the file list's rows by path. The runs of the
// exports and imports, which open the images, write the files and report
// each image, are OneFileRunner's (ui/model/OneFileRunner.h).
//
// The files are those the one-file exports write: an XML document with a
// FileInfo/ExifInfo/IptcInfo triple per image, a text file with each image's
// lines and an empty line after them, and a workbook with the sheet
// "Zandrel", tall (Tag, ValueOfTag; an empty row after each image) or wide
// ("_File_Main_FilePath", then one column per template tag; a row per image).
// Each image's part begins with its "/File/Main/FilePath" entry.
#pragma once

#include <string>
#include <vector>

#include <QByteArray>
#include <QHash>

#include "metadata/exchange/ImiExchange.h"
#include "metadata/ImiMetadata.h"
#include "metadata/TagsRegistry.h"
#include "platform/HResult.h"

class CFileListModel;
class TiXmlElement;

namespace OneFileExchange {

// ------------------------------------------------------------ export

// The template's keys as the exports use them: "/File/Main/FilePath" first,
// then every other key once, in template order (a later repeat is dropped).
std::vector<ZEVUza::TagKey> ExportKeys(const ZEVUza::CTagsRegistryServer& registry,
                                       const std::vector<ZEVUza::TagKey>& templateKeys);
// The wide table's columns after "_File_Main_FilePath", one per key of
// `keys` (see ExportKeys) in order, as "[name]": keys the registry does not
// know, System tags and the file path itself are left out.
std::vector<std::string> TemplateColumns(const ZEVUza::CTagsRegistryServer& registry,
                                         const std::vector<ZEVUza::TagKey>& keys);
// One wide row's values for the statement "INSERT INTO Zandrel VALUES (...)",
// one per key that has a column (the file path's first): each as an SQL
// literal ('text', apostrophes doubled), joined by ", ". A tag the image
// lacks, or whose value has no text, gives ''; the entries of a repeated tag
// share one cell, their texts joined by "; ".
std::string TemplateRowValues(const ZEVUza::CTagsRegistryServer& registry, const ZEVUza::CImiMetadata& set,
                              const std::vector<ZEVUza::TagKey>& keys);

// ------------------------------------------------------------ import

// What a row is keyed by: tag paths (XML, text, tall workbook) or column
// names (wide workbook).
enum class RowForm { Path, Column };

// One image's part of an import file: the image's path and its rows that an
// import may apply (those naming an Exif or Iptc tag or column).
struct ImportSection {
    std::string imagePath;
    std::vector<ZEVUza::ImportedValue> values;
};

// Rows of an XML document: the "Properties" elements of every FileInfo,
// ExifInfo and IptcInfo element below the root, in document order. A row
// needs a "tag" naming a tag of the registry and a non-empty "value" (the
// last such child counts). S_OK; the system error when the file cannot be
// read (E_NOT_REGULAR_FILE for a folder, FIFO or device: nothing is read);
// E_IMI_BAD_FORMAT when it is no XML document or holds no FileInfo,
// ExifInfo or IptcInfo element. `message` says why.
HRESULT ReadXmlImportRows(const ZEVUza::CTagsRegistryServer& registry, const std::string& path,
                          std::vector<ZEVUza::ImportedValue>& rows, std::string* message);
// The rows of `first` and its following sibling elements (one "Properties"
// element each), appended to `rows`.
void ReadXmlGroupRows(const ZEVUza::CTagsRegistryServer& registry, const TiXmlElement* first,
                      std::vector<ZEVUza::ImportedValue>& rows);
// Rows of a text file, read whole with the text form's quoting (values may
// hold commas, quotes and line breaks): the "/File/Main/FilePath" lines and
// the Exif and Iptc lines. Results as ReadXmlImportRows (no E_IMI_BAD_FORMAT:
// a file without such lines gives no rows).
HRESULT ReadTextImportRows(const std::string& path, std::vector<ZEVUza::ImportedValue>& rows, std::string* message);

// What reading a workbook came to.
enum class WorkbookRead {
    Rows,      // `rows` and `form` are set
    NotOpened, // the driver could not open the file
    BadFormat, // no sheet "Zandrel", or neither layout's header
};
// Rows of a workbook. The layout comes from the header: a column
// "_File_Main_FilePath" makes it wide (column form; each record one image,
// its file path's cell first whatever the column order; the cell of a
// repeatable Iptc column split at "; "), the columns Tag and ValueOfTag
// tall (path form). `message` says why when no rows are read.
WorkbookRead ReadExcelImportRows(const std::string& path, std::vector<ZEVUza::ImportedValue>& rows, RowForm& form,
                                 std::string* message);

// Cuts rows into sections. A section begins at a row whose path (column
// name) is the file path marker itself; its value is the image's path. Rows
// before the first section, rows of other families and the values that the
// exports write for a tag the image lacks (empty, "<undefined>") are left out;
// paths and values keep their own text (the text form's quotes are already
// gone), trimmed of white space.
std::vector<ImportSection> SplitSections(const std::vector<ZEVUza::ImportedValue>& rows, RowForm form);

// ------------------------------------------------------------ file list

// The path of every row of the list, to the row's index (the first row of a
// path when two share it). Paths compare byte for byte.
QHash<QByteArray, int> MapListRowsByPath(const CFileListModel& list);

} // namespace OneFileExchange
