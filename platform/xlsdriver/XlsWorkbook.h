// In-memory model of an Excel 97-2003 workbook as the workbook driver sees it:
// one table per sheet, the first row holding the column names, every cell a
// text (cells that hold numbers keep their number so that a rewrite keeps them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xlsdriver {

// Limits of the file format.
inline constexpr size_t kMaxColumns = 256;
inline constexpr size_t kMaxRows = 65536;        // header row included
inline constexpr size_t kMaxCellChars = 32767;   // UTF-16 code units
inline constexpr size_t kMaxSheetNameChars = 31; // UTF-16 code units

struct XlsCell {
    enum Kind : uint8_t { Absent, Text, Number };
    Kind kind = Absent;
    std::string text; // UTF-8; for numbers the digits a spreadsheet shows (NumberToText)
    double number = 0;

    static XlsCell MakeText(std::string value)
    {
        XlsCell cell;
        cell.kind = Text;
        cell.text = std::move(value);
        return cell;
    }
};

struct XlsSheet {
    static constexpr size_t kCellsRead = SIZE_MAX;

    std::string name;                       // UTF-8
    std::vector<XlsCell> header;            // one cell per column
    std::vector<std::vector<XlsCell>> rows; // data rows, each header.size() cells
    // Where the sheet's records begin in the loaded file while its cells are
    // not read yet (header and rows empty until then); kCellsRead after.
    size_t recordsAt = kCellsRead;

    size_t ColumnCount() const { return header.size(); }
    // The name of a column: the header cell's text, "F<n>" when it is empty.
    std::string ColumnName(size_t index) const;
    // Index of the column with that name (ASCII letters compared without case), or npos.
    size_t FindColumn(std::string_view name) const;
};

struct WorkbookSource;

class XlsWorkbook {
public:
    // NotWorkbook: some other kind of file, or a workbook this driver does not
    // read (older than Excel 97, protected by a password). Damaged: a workbook
    // whose structure contradicts itself or claims more than the file holds.
    enum class LoadResult { Ok, Missing, NotWorkbook, Damaged, IoError };

    // Reads a workbook from disk: the sheets' names, and every sheet's records
    // checked; a sheet's cells are read when FindSheet first gives it. On
    // failure `error` holds a short reason.
    LoadResult Load(const std::string& path, std::string& error);
    // Writes the workbook as BIFF8 in a compound file, through a temporary
    // file in the same folder that is renamed over `path` once complete. A
    // link at `path` is replaced, never written through.
    bool Save(const std::string& path, std::string& error);
    // The whole file as bytes (exposed for tests and for Save); reads the cells
    // of every sheet first.
    std::vector<uint8_t> Serialize();
    // Reads the cells of every sheet not read yet.
    void ReadAllSheets();

    // What the loaded file holds that a rewrite would lose (formulas, charts,
    // notes, hyperlinks), empty when a rewrite keeps every cell's value.
    // Cell formatting is never kept.
    const std::string& CannotKeep() const { return m_cannotKeep; }

    // The sheet of that name (ASCII letters compared without case) with its
    // cells read, or null.
    XlsSheet* FindSheet(std::string_view name);
    XlsSheet& AddSheet(std::string name);
    bool RemoveSheet(std::string_view name);
    // Every sheet; the cells only of those read so far.
    const std::vector<XlsSheet>& Sheets() const { return m_sheets; }

private:
    std::vector<XlsSheet> m_sheets;
    std::string m_cannotKeep;
    // The loaded file's records, while some sheet's cells are not read yet.
    std::shared_ptr<const WorkbookSource> m_source;
};

// Helpers shared by the driver.
std::u16string Utf8ToUtf16(std::string_view text);
size_t Utf16Length(std::string_view utf8);
bool EqualNoCase(std::string_view a, std::string_view b);

} // namespace xlsdriver
