// Reads an Excel 97-2003 workbook: the compound file's "Workbook" stream, then
// its BIFF8 records (shared strings, sheets and their cells).
#include "XlsReader.h"

#include "XlsNumberText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace xlsdriver {

namespace {

// Little-endian reads: the caller must make sure the 2, 4 or 8 bytes at p lie inside its buffer,
// since none of these checks bounds.
uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
double LeF64(const uint8_t* p)
{
    // The eight bytes are put together low word first, then copied into a double, which
    // reinterprets the IEEE 754 bit pattern without pointer type punning.
    uint64_t bits = uint64_t(Le32(p)) | (uint64_t(Le32(p + 4)) << 32);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// Encodes UTF-16 as UTF-8 one code point at a time; unpaired surrogates from a damaged file still
// produce valid output.
std::string Utf16ToUtf8(const std::u16string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // A high surrogate followed by a low one joins into one code point, and the low unit is
        // consumed too: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Any surrogate
        // left alone becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        // One to four bytes by range: below 0x80 as is, below 0x800 two bytes, below 0x10000
        // three, above that four. For example, 0x1F600 becomes F0 9F 98 80.
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// ---------------------------------------------------------------- compound file

constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
// Sector ids above this are markers, not sectors, so a start id above it means there is no chain
// to follow.
constexpr uint32_t kMaxRegular = 0xFFFFFFFA;

// The compound file's chains are trusted for nothing: every walk is bounded
// by the number of sectors the file holds and refuses a sector it has already
// passed, so a chain that loops or runs past the end is an error, never an
// endless read.
class CompoundFile {
public:
    // Only a reference to the bytes is kept, so the vector must outlive this object; each stream
    // read from it is copied into the caller's vector.
    explicit CompoundFile(const std::vector<uint8_t>& file) : m_file(file) {}

    // False with `error` set; `damaged` tells a damaged compound file from a
    // file that is no compound file at all.
    bool Open(std::string& error, bool& damaged)
    {
        static const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        damaged = false;
        // The 512-byte header must be whole and begin with the compound file signature. If either
        // check fails, damaged stays false and the caller reports a file that is not a workbook.
        if (m_file.size() < 512 || std::memcmp(m_file.data(), sig, 8) != 0) {
            error = "the file is not an Excel 97-2003 workbook";
            return false;
        }
        // From here on the file is taken to be a compound file, so every failure below reports
        // damage.
        damaged = true;
        const uint8_t* h = m_file.data();
        // The sector size is 1 << shift, so only 512 or 4096 bytes are accepted. Mini sectors must
        // be 64 bytes, the size ReadMiniChain assumes.
        const uint16_t shift = Le16(h + 0x1E);
        const uint16_t miniShift = Le16(h + 0x20);
        if ((shift != 9 && shift != 12) || miniShift != 6) {
            return Bad(error, "its compound file header is invalid");
        }
        m_sector = size_t(1) << shift;
        // Streams smaller than this many bytes are read from the mini stream instead of from whole
        // sectors.
        m_miniCutoff = Le32(h + 0x38);
        // Every FAT sector is a sector of the file, named once.
        const uint32_t fatCount = Le32(h + 0x2C);
        // Bounding the count by the sectors present keeps fatSectors, and everything built from
        // it, proportional to the file.
        if (fatCount > SectorCount()) {
            return Bad(error, "its header claims more sector tables than the file holds");
        }
        std::vector<bool> isFat(SectorCount(), false);
        std::vector<uint32_t> fatSectors;
        // Records one FAT sector, refusing an id past the whole sectors or one already taken, so
        // each FAT sector is read at most once.
        auto addFat = [&](uint32_t s) {
            if (s >= SectorCount() || isFat[s]) {
                return false;
            }
            isFat[s] = true;
            fatSectors.push_back(s);
            return true;
        };
        // The header itself lists up to 109 FAT sectors from offset 0x4C; only as many as fatCount
        // are taken.
        for (uint32_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i) {
            if (!addFat(Le32(h + 0x4C + 4 * i))) {
                return Bad(error, "its sector table names a sector twice or one past the end of the file");
            }
        }
        // The rest are named by the DIFAT chain.
        std::vector<bool> seenDifat(SectorCount(), false);
        uint32_t difat = Le32(h + 0x44);
        // An id above kMaxRegular ends the DIFAT chain. seenDifat stops a loop, since each DIFAT
        // sector may be visited only once.
        while (fatSectors.size() < fatCount && difat <= kMaxRegular) {
            const uint8_t* d = SectorData(difat);
            if (!d) {
                return Bad(error, "its sector table runs past the end of the file");
            }
            if (seenDifat[difat]) {
                return Bad(error, "its sector table runs in a loop");
            }
            seenDifat[difat] = true;
            // Each DIFAT sector holds sector ids in all but its last four bytes, which link to the
            // next one: with 512-byte sectors that is 127 FAT ids and one link.
            const size_t per = m_sector / 4 - 1;
            for (size_t i = 0; i < per && fatSectors.size() < fatCount; ++i) {
                if (!addFat(Le32(d + 4 * i))) {
                    return Bad(error, "its sector table names a sector twice or one past the end of the file");
                }
            }
            difat = Le32(d + 4 * per);
        }
        if (fatSectors.size() < fatCount) {
            return Bad(error, "its sector table is cut short");
        }
        // The FAT is the concatenation of its sectors' entries, m_sector / 4 per sector: two
        // 512-byte FAT sectors give 256 entries. SectorData cannot return null here because addFat
        // checked each id.
        m_fat.reserve(fatSectors.size() * (m_sector / 4));
        for (uint32_t s : fatSectors) {
            const uint8_t* d = SectorData(s);
            for (size_t i = 0; i < m_sector / 4; ++i) {
                m_fat.push_back(Le32(d + 4 * i));
            }
        }
        // Directory.
        std::vector<uint8_t> dir;
        // The directory is read through the FAT just built, so this step must come after it.
        if (!ReadChain(Le32(h + 0x30), dir, error)) {
            return false;
        }
        // Directory entries are 128 bytes each; a partial entry at the end is ignored.
        for (size_t at = 0; at + 128 <= dir.size(); at += 128) {
            const uint8_t* e = dir.data() + at;
            Entry entry;
            // The stored name length counts bytes, including the terminating null. Capping it at
            // 64 keeps the read inside the entry's name field, and null units are dropped.
            const uint16_t nameBytes = std::min<uint16_t>(Le16(e + 64), 64);
            for (size_t i = 0; i + 1 < nameBytes; i += 2) {
                const char16_t c = char16_t(Le16(e + i));
                if (c) {
                    entry.name.push_back(c);
                }
            }
            entry.type = e[66];
            entry.start = Le32(e + 116);
            entry.size = Le32(e + 120);
            m_entries.push_back(std::move(entry));
        }
        // The first entry must be the root storage, type 5; its start sector locates the mini
        // stream.
        if (m_entries.empty() || m_entries[0].type != 5) {
            return Bad(error, "its directory has no root");
        }
        // Mini stream and mini FAT, for small streams.
        const uint32_t miniFatStart = Le32(h + 0x3C);
        // Without a mini FAT both mini tables stay empty, and ReadMiniChain then fails any stream
        // that names a start sector.
        if (miniFatStart <= kMaxRegular) {
            std::vector<uint8_t> miniFat;
            if (!ReadChain(miniFatStart, miniFat, error)) {
                return false;
            }
            for (size_t i = 0; i + 4 <= miniFat.size(); i += 4) {
                m_miniFat.push_back(Le32(miniFat.data() + i));
            }
            // The root entry's chain of regular sectors is the mini stream, which the mini FAT
            // indexes in 64-byte units.
            if (m_entries[0].start <= kMaxRegular && !ReadChain(m_entries[0].start, m_miniStream, error)) {
                return false;
            }
        }
        return true;
    }

    enum class Found { Yes, No, Damaged };

    // The stream with one of the given names (compared without case).
    Found ReadStream(std::initializer_list<std::u16string_view> names, std::vector<uint8_t>& out, std::string& error)
    {
        for (auto want : names) {
            for (const Entry& e : m_entries) {
                if (e.type != 2 || e.name.size() != want.size()) {
                    continue;
                }
                bool same = true;
                for (size_t i = 0; i < want.size() && same; ++i) {
                    char16_t a = e.name[i], b = want[i];
                    if (a >= 'a' && a <= 'z') {
                        a = char16_t(a - 32);
                    }
                    if (b >= 'a' && b <= 'z') {
                        b = char16_t(b - 32);
                    }
                    same = a == b;
                }
                if (!same) {
                    continue;
                }
                const bool ok =
                    e.size < m_miniCutoff ? ReadMiniChain(e.start, out, error) : ReadChain(e.start, out, error);
                if (!ok) {
                    return Found::Damaged;
                }
                // Chains hand back whole sectors, so the result is usually longer than the stream
                // and is cut to the directory size; a shorter result means the chain ended early.
                if (out.size() < e.size) {
                    Bad(error, "a stream is shorter than its directory entry says");
                    return Found::Damaged;
                }
                out.resize(e.size);
                return Found::Yes;
            }
        }
        return Found::No;
    }

private:
    struct Entry {
        std::u16string name;
        uint8_t type = 0;
        uint32_t start = 0;
        uint32_t size = 0;
    };

    // Sets the message and yields false, so a check can fail with a single return statement.
    static bool Bad(std::string& error, const char* why)
    {
        error = why;
        return false;
    }
    // Whole sectors after the header.
    size_t SectorCount() const { return m_file.size() / m_sector > 0 ? m_file.size() / m_sector - 1 : 0; }
    // Sector n starts n + 1 sector sizes into the file, because the first sector's space holds the
    // header: with 512-byte sectors, sector 0 is at offset 512 and sector 3 at 2048. Returns null
    // for an id past the whole sectors.
    const uint8_t* SectorData(uint32_t id) const
    {
        if (id >= SectorCount()) {
            return nullptr;
        }
        return m_file.data() + (size_t(id) + 1) * m_sector;
    }
    // Follows a chain of the FAT from `start`; a sector id past the file's
    // sectors or met a second time fails.
    bool ReadChain(uint32_t start, std::vector<uint8_t>& out, std::string& error) const
    {
        out.clear();
        // The last sector may be cut short by writers that do not pad.
        const size_t sectors = (m_file.size() - 1) / m_sector;
        std::vector<bool> seen(sectors, false);
        // Only the end-of-chain marker ends the walk; any other marker is above the sector count
        // and fails as running past the end.
        for (uint32_t s = start; s != kEndOfChain;) {
            if (s >= sectors || s >= m_fat.size()) {
                return Bad(error, "a sector chain runs past the end of the file");
            }
            if (seen[s]) {
                return Bad(error, "a sector chain runs in a loop");
            }
            seen[s] = true;
            const size_t at = (size_t(s) + 1) * m_sector;
            // n clips the final partial sector to the bytes the file has.
            const size_t n = std::min(m_sector, m_file.size() - at);
            out.insert(out.end(), m_file.begin() + long(at), m_file.begin() + long(at + n));
            s = m_fat[s];
        }
        return true;
    }
    bool ReadMiniChain(uint32_t start, std::vector<uint8_t>& out, std::string& error) const
    {
        out.clear();
        // The mini sector count is limited by both the mini FAT and the whole 64-byte units of the
        // mini stream, so each copy below stays inside m_miniStream; a 200-byte mini stream gives
        // 3 sectors.
        const size_t sectors = std::min(m_miniFat.size(), m_miniStream.size() / 64);
        std::vector<bool> seen(sectors, false);
        for (uint32_t s = start; s != kEndOfChain;) {
            if (s >= sectors) {
                return Bad(error, "a sector chain runs past the end of the mini stream");
            }
            if (seen[s]) {
                return Bad(error, "a sector chain runs in a loop");
            }
            seen[s] = true;
            const size_t at = size_t(s) * 64;
            out.insert(out.end(), m_miniStream.begin() + long(at), m_miniStream.begin() + long(at + 64));
            s = m_miniFat[s];
        }
        return true;
    }

    const std::vector<uint8_t>& m_file;
    size_t m_sector = 512;
    uint32_t m_miniCutoff = 4096;
    std::vector<uint32_t> m_fat;
    std::vector<uint32_t> m_miniFat;
    std::vector<uint8_t> m_miniStream;
    std::vector<Entry> m_entries;
};

// ---------------------------------------------------------------- BIFF8

struct Record {
    uint16_t type = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Walks the records of a stream; each record is a 2-byte type and a 2-byte length, followed by
// that many data bytes.
class RecordStream {
public:
    explicit RecordStream(const std::vector<uint8_t>& s) : m_s(s) {}
    // No bounds check is done here: a position past the end makes the next Next return false.
    void Seek(size_t pos) { m_pos = pos; }
    size_t Pos() const { return m_pos; }
    // Fills r only with a record whose data lie wholly in the stream; on failure the position does
    // not move. r.data points into the stream, so it stays valid only while that vector lives.
    bool Next(Record& r)
    {
        if (m_pos + 4 > m_s.size()) {
            return false;
        }
        r.type = Le16(&m_s[m_pos]);
        r.size = Le16(&m_s[m_pos + 2]);
        if (m_pos + 4 + r.size > m_s.size()) {
            return false;
        }
        r.data = m_s.data() + m_pos + 4;
        m_pos += 4 + r.size;
        return true;
    }
    // The type of the next record, when that whole record is there (so that a
    // Next after it always moves on).
    bool PeekType(uint16_t& type) const
    {
        if (m_pos + 4 > m_s.size() || m_pos + 4 + Le16(&m_s[m_pos + 2]) > m_s.size()) {
            return false;
        }
        type = Le16(&m_s[m_pos]);
        return true;
    }

private:
    const std::vector<uint8_t>& m_s;
    size_t m_pos = 0;
};

// Reads unicode strings from a record and its CONTINUE records: character
// data that crosses into a CONTINUE starts there with a fresh option byte.
class PieceReader {
public:
    // Keeps only the pointer, so the record data must outlive the reader; pieces are read in the
    // order added.
    void Add(const uint8_t* data, size_t size) { m_pieces.push_back({data, size}); }

    // Copies n bytes, or skips them when out is null, crossing from piece to piece as needed.
    // Returns false when the pieces run out first.
    bool Bytes(size_t n, uint8_t* out)
    {
        while (n > 0) {
            if (!Ready()) {
                return false;
            }
            const size_t k = std::min(n, m_pieces[m_piece].size - m_off);
            if (out) {
                std::memcpy(out, m_pieces[m_piece].data + m_off, k);
                out += k;
            }
            m_off += k;
            n -= k;
        }
        return true;
    }
    // XLUnicodeRichExtendedString with a 16-bit (or 8-bit) count.
    bool String(std::u16string& out, bool shortCount = false)
    {
        out.clear();
        uint8_t head[3];
        size_t cch;
        // With shortCount the count is one byte; the option byte is moved to head[2] so both forms
        // read it from the same place.
        if (shortCount) {
            if (!Bytes(2, head)) {
                return false;
            }
            cch = head[0];
            head[2] = head[1];
        } else {
            if (!Bytes(3, head)) {
                return false;
            }
            cch = Le16(head);
        }
        uint8_t flags = head[2];
        uint8_t tmp[4];
        size_t runs = 0, ext = 0;
        // Bit 0x08 adds a 2-byte run count and bit 0x04 a 4-byte size of extra data, both read
        // before the characters.
        if (flags & 0x08) {
            if (!Bytes(2, tmp)) {
                return false;
            }
            runs = Le16(tmp);
        }
        if (flags & 0x04) {
            if (!Bytes(4, tmp)) {
                return false;
            }
            ext = Le32(tmp);
        }
        // The reservation is capped so that a huge count in a damaged file costs no memory before
        // its characters are actually found.
        out.reserve(std::min<size_t>(cch, 32768));
        while (out.size() < cch) {
            if (m_piece >= m_pieces.size()) {
                return false;
            }
            // A string breaks across pieces only between characters. The next piece then starts
            // with its own option byte, which can switch the width, for example from one-byte to
            // two-byte characters.
            if (m_off >= m_pieces[m_piece].size) {
                // The characters go on in the next record, after a fresh option byte.
                if (m_piece + 1 >= m_pieces.size() || m_pieces[m_piece + 1].size == 0) {
                    return false;
                }
                ++m_piece;
                flags = m_pieces[m_piece].data[0];
                m_off = 1;
                continue;
            }
            const bool wide = flags & 0x01;
            // avail counts whole characters left in this piece; zero means a lone byte of a
            // two-byte character, which cannot be read.
            const size_t avail = (m_pieces[m_piece].size - m_off) / (wide ? 2 : 1);
            if (avail == 0) {
                return false;
            }
            const size_t k = std::min(cch - out.size(), avail);
            const uint8_t* p = m_pieces[m_piece].data + m_off;
            for (size_t i = 0; i < k; ++i) {
                out.push_back(wide ? char16_t(Le16(p + 2 * i)) : char16_t(p[i]));
            }
            m_off += k * (wide ? 2 : 1);
        }
        // Formatting runs are 4 bytes each and are skipped after the characters, like the extra
        // data; both may cross into later pieces.
        return Bytes(4 * runs, nullptr) && Bytes(ext, nullptr);
    }

private:
    struct Piece {
        const uint8_t* data;
        size_t size;
    };
    // Moves to the first piece with unread bytes, passing over empty ones; returns false when
    // every piece is used up.
    bool Ready()
    {
        while (m_piece < m_pieces.size() && m_off >= m_pieces[m_piece].size) {
            if (m_piece + 1 >= m_pieces.size()) {
                return m_off < m_pieces[m_piece].size;
            }
            ++m_piece;
            m_off = 0;
        }
        return m_piece < m_pieces.size();
    }
    std::vector<Piece> m_pieces;
    size_t m_piece = 0;
    size_t m_off = 0;
};

// Decodes an RK value. With bit 1 set, the upper 30 bits are a signed integer; otherwise they are
// the top 30 bits of a double whose other bits are zero. Bit 0 then divides by 100: rk 0x192 gives
// 402 >> 2 = 100, and 0x193 gives 100 / 100 = 1.
double RkValue(uint32_t rk)
{
    double v;
    if (rk & 0x02) {
        v = double(int32_t(rk) >> 2);
    } else {
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (rk & 0x01) ? v / 100 : v;
}

// A number cell keeps both the value and its text form from NumberToText.
XlsCell NumberCell(double v)
{
    XlsCell c;
    c.kind = XlsCell::Number;
    c.number = v;
    c.text = NumberToText(v);
    return c;
}

// Maps a cell's error code to its display text; any code not listed gives "#N/A".
const char* ErrorText(uint8_t code)
{
    switch (code) {
    case 0x00:
        return "#NULL!";
    case 0x07:
        return "#DIV/0!";
    case 0x0F:
        return "#VALUE!";
    case 0x17:
        return "#REF!";
    case 0x1D:
        return "#NAME?";
    case 0x24:
        return "#NUM!";
    default:
        return "#N/A";
    }
}

// A sheet may claim at most this many table cells (rows times columns, empty
// ones included) per byte of its records, or this many in all when that is
// more. A real sheet's table stays well inside; a few far cells in a small
// file would otherwise cost gigabytes.
constexpr size_t kCellsPerRecordByte = 8;
// 2^18 = 262,144 cells, so a sheet whose records take 10,000 bytes may span max(262,144, 80,000) =
// 262,144 cells.
constexpr size_t kMinCellAllowance = size_t(1) << 18;

// The cells of one sheet as the records give them; with `keep` false only the
// table's extent is followed.
struct SheetCells {
    // With keep false, Put only widens rows and cols, so the check pass stores no cells.
    explicit SheetCells(bool keepCells) : keep(keepCells) {}
    bool keep;
    // where and cells run in parallel: the cell at index i sits at where[i], a (row, column) pair.
    std::vector<std::pair<uint32_t, uint16_t>> where;
    std::vector<XlsCell> cells;
    uint32_t rows = 0;
    uint16_t cols = 0;

    // Cells outside kMaxRows by kMaxColumns are dropped. rows and cols become one past the highest
    // row and column seen, so a cell at row 4, column 2 makes the table at least 5 by 3. A place
    // given twice is stored twice, and the later cell wins when the table is filled.
    void Put(uint32_t r, uint32_t c, XlsCell cell)
    {
        if (r >= kMaxRows || c >= kMaxColumns) {
            return;
        }
        rows = std::max(rows, r + 1);
        cols = std::max<uint16_t>(cols, uint16_t(c + 1));
        if (!keep) {
            return;
        }
        where.emplace_back(r, uint16_t(c));
        cells.push_back(std::move(cell));
    }
};

// Appends what to a comma-separated list unless the list already contains it, giving for example
// "charts, formulas".
void Note(std::string& list, const char* what)
{
    if (list.find(what) != std::string::npos) {
        return;
    }
    if (!list.empty()) {
        list += ", ";
    }
    list += what;
}

// Reads the sheet whose BOF record is at `pos`. With `sheet` null the records
// are only checked (and `cannotKeep` filled); `end` is where they end.
bool ReadSheet(RecordStream& rs, size_t pos, const std::vector<std::string>& sst, const std::string& name,
               XlsSheet* sheet, std::string& error, std::string& cannotKeep, size_t& end)
{
    // The stream position is set here, so callers may read sheets in any order from one
    // RecordStream.
    rs.Seek(pos);
    Record r;
    if (!rs.Next(r) || r.type != 0x0809 || r.size < 4) {
        error = "the sheet \"" + name + "\" cannot be found in it";
        return false;
    }
    SheetCells sc(sheet != nullptr);
    uint32_t dimRows = 0;
    uint16_t dimCols = 0;
    // depth counts embedded substreams. Their records, down to their own end records, are skipped,
    // and only an end record met at depth 0 ends this sheet.
    int depth = 0;
    while (rs.Next(r)) {
        const uint8_t* d = r.data;
        if (r.type == 0x0809) { // embedded substreams (charts)
            ++depth;
            Note(cannotKeep, "charts");
            continue;
        }
        if (r.type == 0x000A) {
            // Post-decrement: at depth 0 this ends the sheet; otherwise it closes one embedded
            // substream.
            if (depth-- == 0) {
                break;
            }
            continue;
        }
        if (depth > 0) {
            continue;
        }
        switch (r.type) {
        case 0x001C: // NOTE
            Note(cannotKeep, "cell notes");
            break;
        case 0x01B8: // HLINK
            Note(cannotKeep, "hyperlinks");
            break;
        case 0x0200: // DIMENSIONS
            if (r.size >= 14) {
                dimRows = std::min<uint32_t>(Le32(d + 4), kMaxRows);
                dimCols = std::min<uint16_t>(Le16(d + 10), kMaxColumns);
            }
            break;
        case 0x00FD: // LABELSST
            if (r.size >= 10) {
                const uint32_t i = Le32(d + 6);
                // Row, column, then a 32-bit index into the shared strings at offset 6. An index
                // past them yields an empty text rather than a failure.
                sc.Put(Le16(d), Le16(d + 2), XlsCell::MakeText(i < sst.size() ? sst[i] : std::string()));
            }
            break;
        case 0x0204:   // LABEL
        case 0x00D6: { // RSTRING
            if (r.size < 8) {
                break;
            }
            PieceReader pr;
            // The text begins at offset 6 and no CONTINUE records are added, so a text that does
            // not fit in this record fails and the cell is left out.
            pr.Add(d + 6, r.size - 6);
            std::u16string s;
            if (pr.String(s)) {
                sc.Put(Le16(d), Le16(d + 2), XlsCell::MakeText(Utf16ToUtf8(s)));
            }
            break;
        }
        case 0x0203: // NUMBER
            if (r.size >= 14) {
                sc.Put(Le16(d), Le16(d + 2), NumberCell(LeF64(d + 6)));
            }
            break;
        case 0x027E: // RK
            if (r.size >= 10) {
                sc.Put(Le16(d), Le16(d + 2), NumberCell(RkValue(Le32(d + 6))));
            }
            break;
        case 0x00BD: // MULRK
            if (r.size >= 6) {
                const uint16_t row = Le16(d);
                const uint16_t first = Le16(d + 2);
                // After row and first column come 6-byte entries (2 bytes, then a 4-byte RK) and 2
                // trailing bytes. A 24-byte record holds (24 - 6) / 6 = 3 cells, in columns first
                // to first + 2.
                const size_t n = (r.size - 6) / 6;
                for (size_t i = 0; i < n; ++i) {
                    sc.Put(row, first + uint32_t(i), NumberCell(RkValue(Le32(d + 4 + 6 * i + 2))));
                }
            }
            break;
        case 0x0205: // BOOLERR
            if (r.size >= 8) {
                // A nonzero byte 7 makes byte 6 an error code; otherwise byte 6 is the boolean.
                sc.Put(Le16(d), Le16(d + 2), XlsCell::MakeText(d[7] ? ErrorText(d[6]) : (d[6] ? "TRUE" : "FALSE")));
            }
            break;
        case 0x0006: { // FORMULA: its cached result
            if (r.size < 14) {
                break;
            }
            Note(cannotKeep, "formulas");
            const uint16_t row = Le16(d), col = Le16(d + 2);
            const uint8_t* v = d + 6;
            // The cached result is 8 bytes at offset 6. When its last two bytes are not 0xFFFF it
            // is a double; otherwise byte 0 gives its kind: 0 for text held in a following record,
            // 1 boolean, 2 error, 3 empty.
            if (Le16(v + 6) != 0xFFFF) {
                sc.Put(row, col, NumberCell(LeF64(v)));
            } else if (v[0] == 0) {
                uint16_t next = 0;
                // SHRFMLA, ARRAY or TABLE may stand between the formula and its text.
                while (rs.PeekType(next) && (next == 0x04BC || next == 0x0221 || next == 0x0236)) {
                    Record skip;
                    rs.Next(skip);
                }
                if (rs.PeekType(next) && next == 0x0207) {
                    Record s;
                    rs.Next(s);
                    PieceReader pr;
                    // The text record and its CONTINUE records become pieces, so a text split
                    // across them is read whole.
                    pr.Add(s.data, s.size);
                    uint16_t more = 0;
                    while (rs.PeekType(more) && more == 0x003C) {
                        Record c;
                        rs.Next(c);
                        pr.Add(c.data, c.size);
                    }
                    std::u16string text;
                    if (pr.String(text)) {
                        sc.Put(row, col, XlsCell::MakeText(Utf16ToUtf8(text)));
                    }
                }
            } else if (v[0] == 1) {
                sc.Put(row, col, XlsCell::MakeText(v[2] ? "TRUE" : "FALSE"));
            } else if (v[0] == 2) {
                sc.Put(row, col, XlsCell::MakeText(ErrorText(v[2])));
            } else if (v[0] == 3) {
                sc.Put(row, col, XlsCell::MakeText(""));
            }
            break;
        }
        default:
            break;
        }
    }
    // end is just past this sheet's end record, or the stream's end when none was found.
    end = rs.Pos();
    // The table spans the cells that are there. The DIMENSIONS record may also
    // count formatted empty cells, and a damaged one could claim a whole sheet.
    (void)dimRows;
    (void)dimCols;
    const uint32_t rows = sc.rows;
    const uint16_t cols = sc.cols;
    // A cell far out in a small sheet would make the tables below huge. Cells reaching 5,000 rows
    // by 100 columns need 500,000, more than the max(262,144, 8,000) allowed for records of 1,000
    // bytes, so that sheet fails.
    if (size_t(rows) * cols > std::max(kMinCellAllowance, kCellsPerRecordByte * (end - pos))) {
        error = "the sheet \"" + name + "\" reaches row " + std::to_string(rows) + ", column " + std::to_string(cols)
                + ", far beyond the " + std::to_string(end - pos) + " bytes of its cells";
        return false;
    }
    // The check pass, or a sheet with no cells, leaves sheet untouched.
    if (!sheet || rows == 0 || cols == 0) {
        return true;
    }
    // Row 0 fills the header and row r fills rows[r - 1]. Cells are moved in record order, so a
    // later cell at the same place replaces an earlier one.
    sheet->header.assign(cols, XlsCell{});
    sheet->rows.assign(rows - 1, std::vector<XlsCell>(cols));
    for (size_t i = 0; i < sc.cells.size(); ++i) {
        const auto [row, col] = sc.where[i];
        XlsCell& slot = row == 0 ? sheet->header[col] : sheet->rows[row - 1][col];
        slot = std::move(sc.cells[i]);
    }
    return true;
}

} // namespace

XlsWorkbook::LoadResult ParseWorkbook(const std::vector<uint8_t>& file, std::vector<XlsSheet>& sheets,
                                      WorkbookSource& source, std::string& error, std::string& cannotKeep)
{
    using LoadResult = XlsWorkbook::LoadResult;
    // All outputs are reset first, so a failure never leaves results of an earlier call.
    sheets.clear();
    cannotKeep.clear();
    source = WorkbookSource();
    bool damaged = false;
    CompoundFile cf(file);
    // damaged tells a bad compound file (Damaged) from a file of another kind (NotWorkbook).
    if (!cf.Open(error, damaged)) {
        return damaged ? LoadResult::Damaged : LoadResult::NotWorkbook;
    }
    std::vector<uint8_t>& stream = source.stream;
    switch (cf.ReadStream({u"Workbook", u"Book"}, stream, error)) {
    case CompoundFile::Found::Yes:
        break;
    case CompoundFile::Found::No:
        error = "the file holds no workbook";
        return LoadResult::NotWorkbook;
    case CompoundFile::Found::Damaged:
        return LoadResult::Damaged;
    }
    RecordStream rs(stream);
    Record r;
    // The stream must open with a BOF record whose first field is 0x0600; anything else is
    // reported as too old.
    if (!rs.Next(r) || r.type != 0x0809 || r.size < 4 || Le16(r.data) != 0x0600) {
        error = "the workbook is older than Excel 97";
        return LoadResult::NotWorkbook;
    }
    std::vector<std::string>& sst = source.sst;
    bool ended = false;
    // Only the workbook globals are read here, up to their end record; each sheet's records are
    // found later through recordsAt.
    while (!ended && rs.Next(r)) {
        switch (r.type) {
        case 0x002F: // FILEPASS
            error = "the workbook is protected by a password";
            return LoadResult::NotWorkbook;
        case 0x0085: // BOUNDSHEET
            // Byte 5 is the sheet type: 0 is a worksheet and is kept, any other value is only
            // noted.
            if (r.size >= 8 && r.data[5] != 0x00) {
                Note(cannotKeep, "chart or macro sheets");
            }
            if (r.size >= 8 && r.data[5] == 0x00) {
                PieceReader pr;
                pr.Add(r.data + 6, r.size - 6);
                std::u16string name;
                // The sheet name uses the one-byte count form; the record's first 4 bytes give the
                // stream offset of the sheet's BOF record.
                if (!pr.String(name, true)) {
                    error = "a sheet name in it cannot be read";
                    return LoadResult::Damaged;
                }
                sheets.emplace_back();
                sheets.back().name = Utf16ToUtf8(name);
                sheets.back().recordsAt = Le32(r.data);
            }
            break;
        case 0x00FC: { // SST and its CONTINUE records
            PieceReader pr;
            if (r.size < 8) {
                break;
            }
            // Offset 4 holds the count of unique strings, which start at offset 8. All following
            // CONTINUE records are gathered first, so strings may span them.
            const uint32_t unique = Le32(r.data + 4);
            pr.Add(r.data + 8, r.size - 8);
            uint16_t next = 0;
            while (rs.PeekType(next) && next == 0x003C) {
                Record c;
                rs.Next(c);
                pr.Add(c.data, c.size);
            }
            // The reservation is capped as in PieceReader::String. Fewer readable strings than
            // claimed counts as damage.
            sst.reserve(std::min<uint32_t>(unique, 65536));
            for (uint32_t i = 0; i < unique; ++i) {
                std::u16string s;
                if (!pr.String(s)) {
                    error = "its shared strings cannot be read";
                    return LoadResult::Damaged;
                }
                sst.push_back(Utf16ToUtf8(s));
            }
            break;
        }
        case 0x000A:
            ended = true;
            break;
        default:
            break;
        }
    }
    // Every sheet's records are read through once, in the order they are
    // stored, to find damage and what a rewrite would lose; their cells are
    // read when the sheet is used. Sheets whose records overlap are damage
    // (and would make this pass quadratic).
    std::vector<const XlsSheet*> order;
    // These pointers stay valid because sheets is not resized until this pass ends or clears it.
    for (const XlsSheet& sheet : sheets) {
        order.push_back(&sheet);
    }
    std::sort(order.begin(), order.end(),
              [](const XlsSheet* a, const XlsSheet* b) { return a->recordsAt < b->recordsAt; });
    size_t previousEnd = 0;
    for (const XlsSheet* sheet : order) {
        // previousEnd is where the last sheet's records ended: a sheet at 1,000 ending at 5,000,
        // followed by one at 3,000, is refused.
        if (sheet->recordsAt < previousEnd) {
            error = "the sheet \"" + sheet->name + "\" shares its records with another sheet";
            sheets.clear();
            return LoadResult::Damaged;
        }
        // A null sheet makes ReadSheet check only; it writes this sheet's end into previousEnd for
        // the next sheet.
        if (!ReadSheet(rs, sheet->recordsAt, sst, sheet->name, nullptr, error, cannotKeep, previousEnd)) {
            sheets.clear();
            return LoadResult::Damaged;
        }
    }
    return LoadResult::Ok;
}

void ReadSheetCells(const WorkbookSource& source, XlsSheet& sheet)
{
    // kCellsRead marks a sheet already filled. source must be the one ParseWorkbook filled for
    // this sheet.
    if (sheet.recordsAt == XlsSheet::kCellsRead) {
        return;
    }
    RecordStream rs(source.stream);
    std::string error, notes;
    size_t end = 0;
    // ParseWorkbook read these records through already: this cannot fail.
    ReadSheet(rs, sheet.recordsAt, source.sst, sheet.name, &sheet, error, notes, end);
    sheet.recordsAt = XlsSheet::kCellsRead;
}

} // namespace xlsdriver
