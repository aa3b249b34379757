// One exchange file for many images: the pieces of the one-file exports and
// imports that need no window. The exports' template columns and row values;
// the import files (read by the one reader of every import,
// metadata/exchange/ImiExchange.h) cut into one section per image; the file
// list's rows by path. The runs of the exports and imports, which open the
// images, write the files and report each image, are OneFileRunner's
// (ui/model/OneFileRunner.h).
//
// The files are those the one-file exports write: an XML document with a
// FileInfo/ExifInfo/IptcInfo triple per image, a text file with each image's
// lines and an empty line after them, and a workbook with the sheet
// "Zandrel", tall (Tag, ValueOfTag; an empty row after each image) or wide
// ("_File_Main_FilePath", then one column per template tag; a row per image).
// Each image's part begins with its "/File/Main/FilePath" entry.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <QByteArray>
#include <QHash>

#include "metadata/exchange/ImiExchange.h"
#include "metadata/ImiMetadata.h"
#include "metadata/TagsRegistry.h"
#include "platform/HResult.h"

class CFileListModel;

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
// lacks gives ''; the entries of a repeated tag share one cell, their texts
// joined by "; ". A value the workbook cannot carry (no text form, a NUL
// byte) is left out of its cell and named in `leftOut`, when given.
std::string TemplateRowValues(const ZEVUza::CTagsRegistryServer& registry, const ZEVUza::CImiMetadata& set,
                              const std::vector<ZEVUza::TagKey>& keys,
                              std::vector<ZEVUza::ImportRefusal>* leftOut = nullptr);

// ------------------------------------------------------------ import

// One image's part of an import file read for many images
// (ZEVUza::ImportFor::ManyImages): the image's path (its kFilePathTag
// entry's value, trimmed of white space), the line of that entry, and the
// values and passed-over entries of its part, to be applied by the one rule
// of every import (ZEVUza::ApplyParsedImport).
struct ImportSection {
    std::string imagePath;
    std::size_t line = 0;
    ZEVUza::ParsedImport parsed;
};

// Cuts an import file read for many images into sections: a section begins
// at each kFilePathTag entry and holds the values after it and the
// passed-over entries from its line on (those without a line go to the last
// section). What comes before the first section belongs to no image: it
// goes to `before` when given (the values, and the entries passed over
// before the first section's line), else it is left out.
std::vector<ImportSection> SplitSections(const ZEVUza::ParsedImport& parsed, ZEVUza::ParsedImport* before = nullptr);

// The template exports' rule: they write a tag an image lacks as an empty
// cell (wide workbook) or "<undefined>". Such a value, for a tag the set
// has no entry of (or a path the registry does not know), is no value and
// is taken out of `parsed`; every other value stays, to be set or named.
void DropTemplateBlanks(const ZEVUza::CTagsRegistryServer& registry, const ZEVUza::CImiMetadata& set,
                        ZEVUza::ParsedImport& parsed);

// ------------------------------------------------------------ file list

// The path of every row of the list, to the row's index (the first row of a
// path when two share it). Paths compare byte for byte.
QHash<QByteArray, int> MapListRowsByPath(const CFileListModel& list);

} // namespace OneFileExchange
