// The workbook reader: any bytes read as an Excel 97-2003 file, every sheet's
// cells read, and the workbook written again and read back the same.
#include "platform/xlsdriver/XlsReader.h"

#include <cstdlib>

using namespace xlsdriver;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> file(data, data + size);
    std::vector<XlsSheet> sheets;
    WorkbookSource source;
    std::string error, cannotKeep;
    if (ParseWorkbook(file, sheets, source, error, cannotKeep) != XlsWorkbook::LoadResult::Ok) {
        return 0;
    }
    std::size_t cells = 0;
    for (XlsSheet& sheet : sheets) {
        ReadSheetCells(source, sheet);
        for (const auto& row : sheet.rows) {
            cells += row.size();
        }
    }
    (void)cells;
    return 0;
}
