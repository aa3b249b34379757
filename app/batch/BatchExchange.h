// The batch's own exchange files beside an image: the text file (".txt") and
// the Excel workbook (".xls") of the File, Exif and Iptc entries of an image's
// metadata set, and the job's check of a workbook to import (read by the one
// reader of every import, metadata/exchange/ImiExchange.h). The XML files
// are the image's own operations.
//
// Every call here answers whether it did its work and, when it did not, a
// reason; it shows nothing: the command decides whether a failure ends the
// job or is shown and the job goes on.
#pragma once

#include "app/batch/Exception.h"

#include <string>
#include <utility>
#include <vector>

namespace ZEVUza {
class CImiMetadata;
struct ImportRefusal;
struct ParsedImport;
} // namespace ZEVUza

using TagTextPairs = std::vector<std::pair<std::string, std::string>>;

// The entries the batch exports, in the set's order: File, then Exif, then
// Iptc; each with a value, a tag node in the registry that is not System, and a
// value text. Pairs of (tag path, value text). A value the text file and the
// workbook cannot carry (no text form, a text with a NUL byte) is left out
// and named in `leftOut`, with why.
TagTextPairs CollectBatchExportPairs(const ZEVUza::CImiMetadata* metadata,
                                     std::vector<ZEVUza::ImportRefusal>* leftOut = nullptr);

// The text file: one line per pair, `"path", "value"` and CR LF; a value that
// holds a double quote or a line break has its double quotes doubled (the
// quoting of the one-image text file).
std::string FormatBatchText(const TagTextPairs& pairs);

// Writes the text file of the set at `path` (replacing an existing file in one
// step: a failed write leaves the old file as it was). False with `reason`
// naming the file when it cannot be written.
bool WriteBatchTextFile(const std::string& path, const ZEVUza::CImiMetadata* metadata, std::string& reason,
                        std::vector<ZEVUza::ImportRefusal>* leftOut = nullptr);

// Writes the workbook of the set at `workbook`: the table Zandrel with the
// columns Tag and ValueOfTag, one row per pair, made in a temporary folder
// beside it and renamed over the old workbook only once it is complete and
// read back whole (CExcelWorkbookWriter). False at the first failure, which
// ends the export and leaves the old workbook as it was, with `reason` the
// whole text to show (the failures of a workbook have texts of their own in
// the string table); true when the whole workbook was written.
bool ExportBatchExcel(const std::string& workbook, const ZEVUza::CImiMetadata* metadata, std::string& reason,
                      std::vector<ZEVUza::ImportRefusal>* leftOut = nullptr);

// Reads and checks the workbook to import once (ReadExcelImport: the first
// two columns of every row of the sheet Zandrel; the File rows passed over,
// every other row given, to be set or named). False, with nothing parsed and
// `refusal` the job's error, for a workbook that cannot be opened or read,
// that has no such sheet, is too large or holds nothing to import.
bool ReadBatchExcel(const std::string& workbook, ZEVUza::ParsedImport& parsed, Exception& refusal);
