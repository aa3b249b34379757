// Reading an Excel 97-2003 workbook file into sheets of cells.
#pragma once

#include "XlsWorkbook.h"

namespace xlsdriver {

// What the cells of a loaded workbook's sheets are read from on demand.
struct WorkbookSource {
    std::vector<uint8_t> stream;  // the compound file's workbook stream
    std::vector<std::string> sst; // its shared strings, UTF-8
};

// Parses the bytes of a whole .xls file into its sheets' names, each with the
// place of its records in `source`. Worksheets only; chart and macro sheets are
// skipped. Every sheet's records are read through once to find damage and to
// fill `cannotKeep` (what a rewrite would lose, empty when nothing), but no
// cell is kept. Every chain and record is bounded by the file's size, so a
// damaged file fails (Damaged, `error` saying why) in time and memory
// proportional to the file.
XlsWorkbook::LoadResult ParseWorkbook(const std::vector<uint8_t>& file, std::vector<XlsSheet>& sheets,
                                      WorkbookSource& source, std::string& error, std::string& cannotKeep);

// Reads the cells of a sheet that ParseWorkbook gave (formulas give their
// cached results); does nothing for a sheet whose cells are read already.
void ReadSheetCells(const WorkbookSource& source, XlsSheet& sheet);

} // namespace xlsdriver
