/*
 * Loads an Excel 97-2003 workbook file into sheets whose cells are read on demand, and writes
 * sheets back as a BIFF8 record stream wrapped in a compound file. Load reads the whole file into
 * memory and passes it to ParseWorkbook, keeping the parsed source only when the parse succeeds
 * with at least one sheet. FindSheet reads a sheet's cells from that source, and ReadAllSheets
 * reads every sheet and then drops the source. Save calls Serialize, which builds the global
 * records, the shared string table and one substream per sheet, then lays them out in sectors with
 * a FAT. The bytes go to a temporary file beside the target, which is synced and then renamed over
 * it.
 */
#include "XlsWorkbook.h"

#include "XlsReader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace xlsdriver {

// ---------------------------------------------------------------- text helpers

namespace {

// Decodes one UTF-8 sequence at `i`; a byte that does not start a valid
// sequence stands for the code point of its own value.
char32_t DecodeOne(std::string_view s, size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    // Returns the low 6 bits of the byte k places after i, or -1 when that byte is past the end or
    // is not of the form 10xxxxxx.
    auto cont = [&](size_t k) -> int {
        if (i + k >= s.size()) {
            return -1;
        }
        const auto b = static_cast<unsigned char>(s[i + k]);
        return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
    };
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    // Two-byte leads start at 0xC2, so the overlong leads 0xC0 and 0xC1 fall through to the
    // one-byte fallback at the end.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        const int c1 = cont(1);
        if (c1 >= 0) {
            i += 2;
            return (char32_t(b0 & 0x1F) << 6) | char32_t(c1);
        }
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        const int c1 = cont(1), c2 = c1 >= 0 ? cont(2) : -1;
        if (c1 >= 0 && c2 >= 0) {
            const char32_t cp = (char32_t(b0 & 0x0F) << 12) | (char32_t(c1) << 6) | char32_t(c2);
            // Rejects overlong three-byte forms and surrogates; for example ED A0 80 would give
            // 0xD800, so only ED is consumed here, as U+00ED, and A0 and 80 are then decoded on
            // their own.
            if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
                i += 3;
                return cp;
            }
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        const int c1 = cont(1), c2 = c1 >= 0 ? cont(2) : -1, c3 = c2 >= 0 ? cont(3) : -1;
        if (c1 >= 0 && c2 >= 0 && c3 >= 0) {
            const char32_t cp = (char32_t(b0 & 0x07) << 18) | (char32_t(c1) << 12) | (char32_t(c2) << 6) | char32_t(c3);
            if (cp >= 0x10000 && cp <= 0x10FFFF) {
                i += 4;
                return cp;
            }
        }
    }
    // Fallback: exactly one byte is consumed and its value returned, so a lone 0xFF becomes U+00FF
    // and decoding always advances.
    ++i;
    return b0;
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // Each UTF-16 unit comes from at least one input byte (a 4-byte sequence gives 2 units), so
    // this reserve is never exceeded.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t cp = DecodeOne(text, i);
        // Supplementary code points become a surrogate pair; U+1F600 gives 0xF600 after
        // subtracting 0x10000, hence 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

// Counts the same units that Utf8ToUtf16 would produce, using the same lenient decoding, without
// building the string.
size_t Utf16Length(std::string_view utf8)
{
    size_t n = 0;
    for (size_t i = 0; i < utf8.size();) {
        n += DecodeOne(utf8, i) >= 0x10000 ? 2 : 1;
    }
    return n;
}

// Only ASCII letters are folded; bytes of multibyte UTF-8 must match exactly, so "É" and "é"
// differ.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = char(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = char(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- sheets

std::string XlsSheet::ColumnName(size_t index) const
{
    // A header cell with non-empty text names the column, whether it is text or a number's digits;
    // otherwise the name is "F" plus the 1-based index, e.g. index 2 gives "F3".
    if (index < header.size() && header[index].kind != XlsCell::Absent && !header[index].text.empty()) {
        return header[index].text;
    }
    std::string name = "F";
    name += std::to_string(index + 1);
    return name;
}

// The first match wins, so of two columns with equal names only the leftmost is found; names are
// compared in the form ColumnName returns.
size_t XlsSheet::FindColumn(std::string_view name) const
{
    for (size_t i = 0; i < header.size(); ++i) {
        if (EqualNoCase(ColumnName(i), name)) {
            return i;
        }
    }
    return std::string::npos;
}

// The returned pointer points into m_sheets, so AddSheet or RemoveSheet may invalidate it; while a
// source is kept, the sheet is passed to ReadSheetCells before it is returned.
XlsSheet* XlsWorkbook::FindSheet(std::string_view name)
{
    for (auto& sheet : m_sheets) {
        if (!EqualNoCase(sheet.name, name)) {
            continue;
        }
        if (m_source) {
            ReadSheetCells(*m_source, sheet);
        }
        return &sheet;
    }
    return nullptr;
}

void XlsWorkbook::ReadAllSheets()
{
    if (!m_source) {
        return;
    }
    for (auto& sheet : m_sheets) {
        ReadSheetCells(*m_source, sheet);
    }
    // After every sheet is read, the workbook drops its reference to the loaded records, so later
    // FindSheet calls do no reading.
    m_source.reset();
}

// The reference stays valid only until m_sheets next grows or has an element erased.
XlsSheet& XlsWorkbook::AddSheet(std::string name)
{
    m_sheets.emplace_back();
    m_sheets.back().name = std::move(name);
    return m_sheets.back();
}

// Removes only the first sheet whose name matches.
bool XlsWorkbook::RemoveSheet(std::string_view name)
{
    for (auto it = m_sheets.begin(); it != m_sheets.end(); ++it) {
        if (EqualNoCase(it->name, name)) {
            m_sheets.erase(it);
            return true;
        }
    }
    return false;
}

XlsWorkbook::LoadResult XlsWorkbook::Load(const std::string& path, std::string& error)
{
    // Clears everything from an earlier load first, so no state from a previous file survives this
    // call.
    m_sheets.clear();
    m_cannotKeep.clear();
    m_source.reset();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // An absent file is reported as Missing without setting `error`; every other open failure
        // carries the system's message.
        if (errno == ENOENT) {
            return LoadResult::Missing;
        }
        error = std::strerror(errno);
        return LoadResult::IoError;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "not a regular file";
        return LoadResult::NotWorkbook;
    }
    // Far more than 65,536 rows of 256 cells of text take in this format.
    constexpr off_t kMaxFileBytes = off_t(1) << 30;
    // The limit is 1 << 30 bytes; a larger file is rejected before any reading.
    if (st.st_size > kMaxFileBytes) {
        ::close(fd);
        error = "the file is larger than any Excel 97-2003 workbook this driver reads (1 GB)";
        return LoadResult::NotWorkbook;
    }
    // The whole file is read at once; a mapping would fault if it shrank under us.
    std::vector<uint8_t> bytes;
    // The size from fstat is only a hint; the loop reads until end of file even if the file
    // changed size.
    bytes.reserve(size_t(st.st_size));
    uint8_t buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = std::strerror(errno);
            ::close(fd);
            return LoadResult::IoError;
        }
        if (n == 0) {
            break;
        }
        bytes.insert(bytes.end(), buf, buf + n);
    }
    ::close(fd);
    auto source = std::make_shared<WorkbookSource>();
    const LoadResult result = ParseWorkbook(bytes, m_sheets, *source, error, m_cannotKeep);
    // On any other result the local source is released here, and m_source stays empty.
    if (result == LoadResult::Ok && !m_sheets.empty()) {
        m_source = std::move(source);
    }
    return result;
}

// ---------------------------------------------------------------- BIFF8 writing

namespace {

// Builds a little-endian byte buffer. Begin writes a 4-byte record header with a zero length, and
// End patches in the data size: Begin at 100 plus 6 data bytes gives 110 - 100 - 4 = 6.
class Bytes {
public:
    std::vector<uint8_t> data;
    void U8(uint8_t v) { data.push_back(v); }
    void U16(uint16_t v)
    {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    // Copies the IEEE-754 bits through memcpy and writes the low 32 bits first.
    void F64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        U32(uint32_t(bits));
        U32(uint32_t(bits >> 32));
    }
    // Writes `count` units starting at `from`; callers keep from + count within s.size().
    void Chars16(const std::u16string& s, size_t from, size_t count)
    {
        for (size_t i = from; i < from + count; ++i) {
            U16(uint16_t(s[i]));
        }
    }
    void Patch16(size_t at, uint16_t v)
    {
        data[at] = uint8_t(v);
        data[at + 1] = uint8_t(v >> 8);
    }
    void Patch32(size_t at, uint32_t v)
    {
        Patch16(at, uint16_t(v));
        Patch16(at + 2, uint16_t(v >> 16));
    }
    size_t Size() const { return data.size(); }

    // Starts a record; returns the position of its header for End.
    size_t Begin(uint16_t type)
    {
        const size_t at = data.size();
        U16(type);
        U16(0);
        return at;
    }
    void End(size_t at) { Patch16(at + 2, uint16_t(data.size() - at - 4)); }
};

// The most data bytes one BIFF8 record may carry; WriteSst starts a CONTINUE record before passing
// it.
constexpr size_t kMaxRecordData = 8224;
// The cell XF index: the 15 style XFs written first occupy 0 to 14.
constexpr uint16_t kCellXf = 15;

// `kind` selects the substream type; BuildWorkbookStream passes 0x0005 for the globals and
// WriteSheet passes 0x0010.
void WriteBof(Bytes& b, uint16_t kind)
{
    const size_t r = b.Begin(0x0809);
    b.U16(0x0600);
    b.U16(kind);
    b.U16(0x0DBB);
    b.U16(0x07CC);
    b.U32(0);
    b.U32(0x00000006);
    b.End(r);
}

void WriteEof(Bytes& b)
{
    b.End(b.Begin(0x000A));
}

// `style` picks between a style XF, with no parent, and the single cell XF used by every cell.
void WriteXf(Bytes& b, bool style)
{
    const size_t r = b.Begin(0x00E0);
    b.U16(0);                       // font
    b.U16(0);                       // number format: General
    b.U16(style ? 0xFFF5 : 0x0001); // locked; style XFs have no parent
    b.U8(0x20);                     // bottom aligned
    b.U8(0);
    b.U8(0);
    b.U8(style ? 0xF4 : 0x00);
    b.U32(0); // no borders
    b.U32(0);
    b.U16(0x20C0); // default pattern colours
    b.End(r);
}

// The shared string table with its CONTINUE records; fills the EXTSST buckets.
struct SstBucket {
    // Absolute position of the bucket's first string in the stream.
    uint32_t streamPos;
    // Position of that string measured from the start of the current record's 4-byte header.
    uint16_t recordOffset;
};

void WriteSst(Bytes& b, const std::vector<std::u16string>& strings, uint32_t totalRefs, size_t perBucket,
              std::vector<SstBucket>& buckets)
{
    size_t rec = b.Begin(0x00FC);
    b.U32(totalRefs);
    b.U32(uint32_t(strings.size()));
    // Bytes still free in the current record, counting only data written after its header.
    auto space = [&] { return kMaxRecordData - (b.Size() - rec - 4); };
    auto next = [&] {
        b.End(rec);
        rec = b.Begin(0x003C);
    };
    for (size_t i = 0; i < strings.size(); ++i) {
        const std::u16string& s = strings[i];
        // With fewer than 5 bytes free, a new CONTINUE record starts, so the 2-byte length, the
        // flag byte and one 2-byte character land in one record. This applies even to empty
        // strings.
        if (space() < 5) {
            next(); // the 3-byte string header and one character stay together
        }
        // The bucket is recorded after any record switch, so its position points at this string's
        // length field.
        if (i % perBucket == 0) {
            buckets.push_back({uint32_t(b.Size()), uint16_t(b.Size() - rec)});
        }
        b.U16(uint16_t(s.size()));
        b.U8(0x01); // UTF-16
        size_t pos = 0;
        for (;;) {
            // Whole characters only: with 101 bytes free and 300 characters left, 50 are written,
            // and the rest go into a CONTINUE record after its repeated flag byte.
            const size_t n = std::min(s.size() - pos, space() / 2);
            b.Chars16(s, pos, n);
            pos += n;
            if (pos == s.size()) {
                break;
            }
            next();
            b.U8(0x01); // a continued string repeats its option flags
        }
    }
    b.End(rec);
}

void WriteSheet(Bytes& b, const XlsSheet& sheet, bool first, const std::vector<std::vector<uint32_t>>& sstIndex)
{
    WriteBof(b, 0x0010);
    const size_t cols = sheet.header.size();
    // Rows are counted only when a header exists: the header is row 0 and rows[r - 1] is row r. A
    // sheet with no columns writes no rows at all.
    const size_t rows = cols ? sheet.rows.size() + 1 : 0;
    {
        const size_t r = b.Begin(0x0200);
        b.U32(0);
        b.U32(uint32_t(rows));
        b.U16(0);
        b.U16(uint16_t(cols));
        b.U16(0);
        b.End(r);
    }
    auto rowCells = [&](size_t r) -> const std::vector<XlsCell>& { return r == 0 ? sheet.header : sheet.rows[r - 1]; };
    // Rows go in blocks of 32: first the ROW records of the block, then the cells of those same
    // rows.
    for (size_t block = 0; block < rows; block += 32) {
        const size_t end = std::min(rows, block + 32);
        for (size_t r = block; r < end; ++r) {
            const size_t rec = b.Begin(0x0208);
            b.U16(uint16_t(r));
            b.U16(0);
            b.U16(uint16_t(cols));
            b.U16(0x00FF);
            b.U16(0);
            b.U16(0);
            b.U32(0x000F0100);
            b.End(rec);
        }
        for (size_t r = block; r < end; ++r) {
            const auto& cells = rowCells(r);
            // Absent cells write nothing; numbers become NUMBER records, and texts become LABELSST
            // records that point into the shared string table.
            for (size_t c = 0; c < cells.size(); ++c) {
                const XlsCell& cell = cells[c];
                if (cell.kind == XlsCell::Number) {
                    const size_t rec = b.Begin(0x0203);
                    b.U16(uint16_t(r));
                    b.U16(uint16_t(c));
                    b.U16(kCellXf);
                    b.F64(cell.number);
                    b.End(rec);
                } else if (cell.kind == XlsCell::Text) {
                    const size_t rec = b.Begin(0x00FD);
                    b.U16(uint16_t(r));
                    b.U16(uint16_t(c));
                    b.U16(kCellXf);
                    b.U32(sstIndex[r][c]);
                    b.End(rec);
                }
            }
        }
    }
    {
        const size_t r = b.Begin(0x023E);
        // The first sheet's window record carries different option flags from the other sheets.
        b.U16(first ? 0x06B6 : 0x00B6);
        b.U16(0);
        b.U16(0);
        b.U16(0x0040);
        b.U16(0);
        b.U16(0);
        b.U16(0);
        b.U32(0);
        b.End(r);
    }
    WriteEof(b);
}

std::vector<uint8_t> BuildWorkbookStream(const std::vector<XlsSheet>& sheets)
{
    // Shared strings: every text cell, equal texts stored once.
    std::vector<std::u16string> strings;
    // Indexed [sheet][row][column] with the same row layout as WriteSheet, which reads it back;
    // the two row-count rules must stay in step.
    std::vector<std::vector<std::vector<uint32_t>>> sstIndex(sheets.size());
    uint32_t totalRefs = 0;
    {
        struct Hash {
            size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
        };
        std::vector<std::string_view> order;
        // The keys are views into the sheets' own text, which stays unchanged for the whole call.
        std::unordered_map<std::string_view, uint32_t, Hash> index;
        for (size_t s = 0; s < sheets.size(); ++s) {
            const XlsSheet& sheet = sheets[s];
            const size_t rows = sheet.header.empty() ? 0 : sheet.rows.size() + 1;
            sstIndex[s].resize(rows);
            for (size_t r = 0; r < rows; ++r) {
                const auto& cells = r == 0 ? sheet.header : sheet.rows[r - 1];
                // Entries for non-text cells stay 0 and are never read.
                sstIndex[s][r].assign(cells.size(), 0);
                for (size_t c = 0; c < cells.size(); ++c) {
                    if (cells[c].kind != XlsCell::Text) {
                        continue;
                    }
                    ++totalRefs;
                    // Equal texts share one index in order of first appearance: "a", "b", "a"
                    // gives strings {a, b}, indices 0, 1, 0, and totalRefs 3.
                    auto [it, added] = index.emplace(cells[c].text, uint32_t(order.size()));
                    if (added) {
                        order.push_back(cells[c].text);
                    }
                    sstIndex[s][r][c] = it->second;
                }
            }
        }
        strings.reserve(order.size());
        for (auto text : order) {
            strings.push_back(Utf8ToUtf16(text));
        }
    }

    Bytes b;
    WriteBof(b, 0x0005);
    {
        const size_t r = b.Begin(0x0042);
        b.U16(1200);
        b.End(r);
    } // CODEPAGE: UTF-16
    {
        const size_t r = b.Begin(0x003D); // WINDOW1
        b.U16(0);
        b.U16(0);
        b.U16(0x3A98);
        b.U16(0x1D4C);
        b.U16(0x0038);
        b.U16(0);
        b.U16(0);
        b.U16(1);
        b.U16(0x0258);
        b.End(r);
    }
    {
        const size_t r = b.Begin(0x0022);
        b.U16(0);
        b.End(r);
    } // DATEMODE: 1900
    for (int i = 0; i < 4; ++i) {
        const size_t r = b.Begin(0x0031); // FONT: Arial 10
        b.U16(200);
        b.U16(0);
        b.U16(0x7FFF);
        b.U16(400);
        b.U16(0);
        b.U8(0);
        b.U8(0);
        b.U8(0);
        b.U8(0);
        b.U8(5);
        b.U8(0);
        for (char ch : std::string_view("Arial")) {
            b.U8(uint8_t(ch));
        }
        b.End(r);
    }
    // Fifteen style XFs come first, so the cell XF below lands at index 15, matching kCellXf.
    for (int i = 0; i < 15; ++i) {
        WriteXf(b, true);
    }
    WriteXf(b, false); // index 15: the cells' format
    {
        const size_t r = b.Begin(0x0293);
        b.U16(0x8000);
        b.U8(0);
        b.U8(0xFF);
        b.End(r);
    } // STYLE Normal
    // Each sheet record needs its sheet's stream offset, which is unknown until the globals are
    // done; the positions are saved and patched at the end.
    std::vector<size_t> sheetOffsetAt;
    for (const XlsSheet& sheet : sheets) {
        const std::u16string name = Utf8ToUtf16(sheet.name);
        const size_t r = b.Begin(0x0085);
        sheetOffsetAt.push_back(b.Size());
        b.U32(0);
        b.U8(0);
        b.U8(0);
        // The name length field is one byte, followed by the flag 0x01 and the name as UTF-16
        // units.
        b.U8(uint8_t(name.size()));
        b.U8(0x01);
        b.Chars16(name, 0, name.size());
        b.End(r);
    }
    // At least 8 strings per bucket, and more when needed to keep buckets near 128: 5000 strings
    // give 5127 / 128 = 40 per bucket, hence 125 buckets.
    const size_t perBucket = std::max<size_t>(8, (strings.size() + 127) / 128);
    std::vector<SstBucket> buckets;
    WriteSst(b, strings, totalRefs, perBucket, buckets);
    {
        const size_t r = b.Begin(0x00FF); // EXTSST
        // Each bucket takes 8 bytes: position, record offset and two reserved bytes.
        b.U16(uint16_t(perBucket));
        for (const auto& bucket : buckets) {
            b.U32(bucket.streamPos);
            b.U16(bucket.recordOffset);
            b.U16(0);
        }
        b.End(r);
    }
    WriteEof(b);
    for (size_t s = 0; s < sheets.size(); ++s) {
        // Each sheet's offset is the stream size just before its BOF is written.
        b.Patch32(sheetOffsetAt[s], uint32_t(b.Size()));
        WriteSheet(b, sheets[s], s == 0, sstIndex[s]);
    }
    return std::move(b.data);
}

// ---------------------------------------------------------------- compound file

constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
// Version 3 compound files use 512-byte sectors.
constexpr size_t kSector = 512;

// Writes one 128-byte directory entry: a 64-byte name area, the name length in bytes including the
// terminator (0 for unused entries), type, colour, no siblings, child, CLSID, state, times, start
// sector and size.
void WriteDirEntry(Bytes& b, std::u16string_view name, uint8_t type, uint32_t child, uint32_t start, uint32_t size)
{
    const size_t at = b.Size();
    for (char16_t ch : name) {
        b.U16(ch);
    }
    while (b.Size() < at + 64) {
        b.U8(0);
    }
    b.U16(name.empty() ? 0 : uint16_t((name.size() + 1) * 2));
    b.U8(type);
    b.U8(1);          // black
    b.U32(kFreeSect); // left sibling
    b.U32(kFreeSect); // right sibling
    b.U32(child);
    for (int i = 0; i < 16; ++i) {
        b.U8(0); // CLSID
    }
    b.U32(0); // state bits
    b.U32(0);
    b.U32(0);
    b.U32(0);
    b.U32(0); // times
    b.U32(start);
    b.U32(size);
    b.U32(0);
}

std::vector<uint8_t> BuildCompoundFile(std::vector<uint8_t> stream)
{
    // Streams below the mini-stream cutoff would live in the mini stream;
    // padding the workbook to the cutoff keeps it in ordinary sectors.
    if (stream.size() < 4096) {
        stream.resize(4096, 0);
    }
    const size_t streamSectors = (stream.size() + kSector - 1) / kSector;
    const size_t dirSectors = 1;
    size_t fatSectors = 0, difatSectors = 0;
    // The FAT must cover itself and the DIFAT, so the sizes are repeated until stable. A 4096-byte
    // stream gives 8 + 1 = 9 sectors, needing 1 FAT sector; 10 sectors still need 1, so the loop
    // stops.
    for (;;) {
        const size_t total = streamSectors + dirSectors + fatSectors + difatSectors;
        const size_t needFat = (total + 127) / 128;
        // The header lists 109 FAT sectors, and each DIFAT sector lists 127 more plus a link to
        // the next.
        const size_t needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
        if (needFat == fatSectors && needDifat == difatSectors) {
            break;
        }
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    // Sector layout: stream sectors from 0, then the directory, the FAT sectors and the DIFAT
    // sectors.
    const uint32_t dirStart = uint32_t(streamSectors);
    const uint32_t fatStart = dirStart + uint32_t(dirSectors);
    const uint32_t difatStart = fatStart + uint32_t(fatSectors);
    const size_t totalSectors = difatStart + difatSectors;

    std::vector<uint32_t> fat(fatSectors * 128, kFreeSect);
    for (size_t i = 0; i < streamSectors; ++i) {
        // The stream occupies consecutive sectors, each chained to the next.
        fat[i] = i + 1 < streamSectors ? uint32_t(i + 1) : kEndOfChain;
    }
    fat[dirStart] = kEndOfChain;
    for (size_t i = 0; i < fatSectors; ++i) {
        fat[fatStart + i] = kFatSect;
    }
    for (size_t i = 0; i < difatSectors; ++i) {
        fat[difatStart + i] = kDifSect;
    }

    Bytes out;
    out.data.reserve((totalSectors + 1) * kSector);
    // Header.
    for (uint8_t sig : {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}) {
        out.U8(sig);
    }
    for (int i = 0; i < 16; ++i) {
        out.U8(0);
    }
    // Minor version 0x3E, major version 3, byte order 0xFFFE, sector shift 9 (512 bytes) and mini
    // sector shift 6.
    out.U16(0x003E);
    out.U16(0x0003);
    out.U16(0xFFFE);
    out.U16(9);
    out.U16(6);
    for (int i = 0; i < 6; ++i) {
        out.U8(0);
    }
    out.U32(0); // directory sectors (version 3: 0)
    out.U32(uint32_t(fatSectors));
    out.U32(dirStart);
    out.U32(0);           // transaction signature
    out.U32(4096);        // mini stream cutoff
    out.U32(kEndOfChain); // no mini FAT
    out.U32(0);
    out.U32(difatSectors ? difatStart : kEndOfChain);
    out.U32(uint32_t(difatSectors));
    for (size_t i = 0; i < 109; ++i) {
        out.U32(i < fatSectors ? fatStart + uint32_t(i) : kFreeSect);
    }
    // Stream sectors.
    out.data.insert(out.data.end(), stream.begin(), stream.end());
    // Pads the stream to whole sectors after the 512-byte header, so the directory begins exactly
    // at sector dirStart.
    out.data.resize(kSector * (1 + streamSectors), 0);
    // Directory: root and the workbook stream.
    WriteDirEntry(out, u"Root Entry", 5, 1, kEndOfChain, 0);
    // The recorded size includes any padding added above.
    WriteDirEntry(out, u"Workbook", 2, kFreeSect, 0, uint32_t(stream.size()));
    WriteDirEntry(out, u"", 0, kFreeSect, 0, 0);
    WriteDirEntry(out, u"", 0, kFreeSect, 0, 0);
    // FAT.
    for (uint32_t v : fat) {
        out.U32(v);
    }
    // DIFAT sectors for the FAT sectors past the header's 109.
    for (size_t d = 0; d < difatSectors; ++d) {
        for (size_t i = 0; i < 127; ++i) {
            const size_t f = 109 + d * 127 + i;
            out.U32(f < fatSectors ? fatStart + uint32_t(f) : kFreeSect);
        }
        // The last entry of each DIFAT sector links to the next one or ends the chain.
        out.U32(d + 1 < difatSectors ? difatStart + uint32_t(d + 1) : kEndOfChain);
    }
    return std::move(out.data);
}

// Retries after partial writes and EINTR; returns false on any other error, leaving errno set.
bool WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

std::vector<uint8_t> XlsWorkbook::Serialize()
{
    // Sheets not yet read have empty headers and rows, so they must be read here or they would be
    // written empty.
    ReadAllSheets();
    return BuildCompoundFile(BuildWorkbookStream(m_sheets));
}

bool XlsWorkbook::Save(const std::string& pathIn, std::string& error)
{
    // A link at the path is replaced by the new workbook (the rename below
    // never follows it); the file it names is not written.
    const std::string path = pathIn;
    const size_t slash = path.rfind('/');
    // "/a.xls" gives dir "/" and base "a.xls"; "a.xls" gives dir "." and base "a.xls".
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);

    mode_t mode;
    struct stat st {};
    // lstat does not follow a link, so the mode is copied only from an existing regular file at
    // the path; otherwise 0666 less the umask is used.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is briefly 0 for the whole process
        // before being restored.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    const std::vector<uint8_t> bytes = Serialize();
    // The temporary file sits in the same directory so the rename stays within one filesystem;
    // mkostemp replaces the X's.
    std::string tmp = dir + "/." + base + ".XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot create a temporary file beside the workbook: " + std::string(std::strerror(errno));
        return false;
    }
    // fchmod applies the chosen mode to the new file, and fsync runs before the rename, so the
    // name only points at data already on disk. `err` keeps the errno of the first call that
    // failed.
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    int err = ok ? 0 : errno;
    // A failing close also counts as a failure, but only when nothing failed before it.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    // On any failure the temporary file is removed and the file at `path` is left as it was.
    if (!ok) {
        ::unlink(tmp.c_str());
        error = "cannot write the workbook: " + std::string(std::strerror(err));
        return false;
    }
    // Syncing the directory makes the rename durable; errors here are ignored because the new file
    // is already in place.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

} // namespace xlsdriver
