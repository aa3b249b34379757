// Builds Excel 97-2003 workbooks byte by byte, sound or damaged in chosen
// ways: a BIFF8 workbook stream of sheets and cells, and the compound file
// around it with its sector table (FAT), the table's own index (DIFAT) and
// the directory laid open for tests to bend. Independent of the driver's
// writer, so that a fault shared by reader and writer does not hide.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace forge {

inline constexpr uint32_t kFree = 0xFFFFFFFF;
inline constexpr uint32_t kEnd = 0xFFFFFFFE;
inline constexpr uint32_t kFatSector = 0xFFFFFFFD;
inline constexpr size_t kSector = 512;

inline void Put16(std::string& s, uint16_t v)
{
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}
inline void Put32(std::string& s, uint32_t v)
{
    Put16(s, uint16_t(v));
    Put16(s, uint16_t(v >> 16));
}
inline void Set32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        s[at + i] = char((v >> (8 * i)) & 0xFF);
    }
}

// ---------------------------------------------------------------- BIFF8

struct Cell {
    uint16_t row;
    uint16_t col;
    std::string text; // ASCII
};

struct Sheet {
    std::string name; // ASCII
    std::vector<Cell> cells;
};

inline void Record(std::string& s, uint16_t type, const std::string& data)
{
    Put16(s, type);
    Put16(s, uint16_t(data.size()));
    s += data;
}

inline std::string Bof(uint16_t kind)
{
    std::string d;
    Put16(d, 0x0600);
    Put16(d, kind);
    Put16(d, 0x0DBB);
    Put16(d, 0x07CC);
    Put32(d, 0);
    Put32(d, 6);
    return d;
}

// A LABEL record: the text in 8-bit characters.
inline std::string Label(const Cell& c)
{
    std::string d;
    Put16(d, c.row);
    Put16(d, c.col);
    Put16(d, 15);
    Put16(d, uint16_t(c.text.size()));
    d.push_back(0);
    d += c.text;
    return d;
}

// The workbook stream: globals (BOF, one BOUNDSHEET per sheet, EOF), then each
// sheet's BOF, cells and EOF. `sheetAt`, when given, receives where each
// sheet's records begin; `samePlace` makes every BOUNDSHEET name the first
// sheet's records.
inline std::string WorkbookStream(const std::vector<Sheet>& sheets, std::vector<size_t>* sheetAt = nullptr,
                                  bool samePlace = false)
{
    std::string s;
    Record(s, 0x0809, Bof(0x0005));
    std::vector<size_t> patch;
    for (const Sheet& sheet : sheets) {
        std::string d;
        patch.push_back(s.size() + 4);
        Put32(d, 0);
        d.push_back(0); // visible
        d.push_back(0); // worksheet
        d.push_back(char(sheet.name.size()));
        d.push_back(0);
        d += sheet.name;
        Record(s, 0x0085, d);
    }
    Record(s, 0x000A, "");
    std::vector<size_t> at;
    for (size_t i = 0; i < sheets.size(); ++i) {
        at.push_back(s.size());
        Set32(s, patch[i], uint32_t(samePlace ? at.front() : s.size()));
        Record(s, 0x0809, Bof(0x0010));
        for (const Cell& c : sheets[i].cells) {
            Record(s, 0x0204, Label(c));
        }
        Record(s, 0x000A, "");
    }
    if (sheetAt) {
        *sheetAt = at;
    }
    return s;
}

// ---------------------------------------------------------------- compound file

// A compound file of 512-byte sectors holding one stream, "Workbook", in
// sectors 0..n-1 (padded to 4096 bytes so that it never lives in the mini
// stream), the directory in sector n and the FAT in the sectors after it.
// Tests change the fields, then take Bytes().
struct CompoundFile {
    std::vector<std::string> sectors;  // each kSector bytes
    std::vector<uint32_t> fat;         // written into the FAT sectors
    std::vector<uint32_t> fatSectors;  // where the FAT lives, in order
    uint32_t fatCount = 0;             // the header's count of FAT sectors
    std::vector<uint32_t> headerDifat; // the header's 109 slots (kFree past the end)
    uint32_t difatStart = kEnd;
    uint32_t difatCount = 0;
    uint32_t dirStart = 0;
    uint32_t streamStart = 0;
    uint32_t streamSize = 0;
    size_t streamSectors = 0;

    explicit CompoundFile(std::string stream)
    {
        if (stream.size() < 4096) {
            stream.resize(4096, '\0');
        }
        streamSize = uint32_t(stream.size());
        stream.resize((stream.size() + kSector - 1) / kSector * kSector, '\0');
        streamSectors = stream.size() / kSector;
        for (size_t i = 0; i < streamSectors; ++i) {
            sectors.push_back(stream.substr(i * kSector, kSector));
        }
        dirStart = uint32_t(sectors.size());
        sectors.push_back(DirectorySector());
        // Enough FAT sectors for every sector including themselves.
        size_t fatNeeded = 1;
        while (fatNeeded * 128 < sectors.size() + fatNeeded) {
            ++fatNeeded;
        }
        for (size_t i = 0; i < fatNeeded; ++i) {
            fatSectors.push_back(uint32_t(sectors.size()));
            sectors.push_back(std::string(kSector, '\0'));
        }
        fat.assign(fatNeeded * 128, kFree);
        for (size_t i = 0; i < streamSectors; ++i) {
            fat[i] = i + 1 < streamSectors ? uint32_t(i + 1) : kEnd;
        }
        fat[dirStart] = kEnd;
        for (uint32_t f : fatSectors) {
            fat[f] = kFatSector;
        }
        fatCount = uint32_t(fatSectors.size());
        headerDifat.assign(109, kFree);
        for (size_t i = 0; i < fatSectors.size() && i < 109; ++i) {
            headerDifat[i] = fatSectors[i];
        }
    }

    // Appends a sector and gives its id (not in the FAT: tests decide).
    uint32_t AddSector(std::string content)
    {
        content.resize(kSector, '\0');
        sectors.push_back(std::move(content));
        return uint32_t(sectors.size() - 1);
    }

    std::string DirectorySector() const
    {
        std::string d;
        auto entry = [&](const std::u16string& name, uint8_t type, uint32_t child, uint32_t start, uint32_t size) {
            const size_t at = d.size();
            for (char16_t c : name) {
                Put16(d, uint16_t(c));
            }
            d.resize(at + 64, '\0');
            Put16(d, name.empty() ? 0 : uint16_t((name.size() + 1) * 2));
            d.push_back(char(type));
            d.push_back(1);
            Put32(d, kFree);
            Put32(d, kFree);
            Put32(d, child);
            d.resize(d.size() + 16 + 4 + 16, '\0');
            Put32(d, start);
            Put32(d, size);
            Put32(d, 0);
        };
        entry(u"Root Entry", 5, 1, kEnd, 0);
        entry(u"Workbook", 2, kFree, streamStart, streamSize);
        entry(u"", 0, kFree, 0, 0);
        entry(u"", 0, kFree, 0, 0);
        return d;
    }

    std::string Bytes()
    {
        sectors[dirStart] = DirectorySector();
        for (size_t i = 0; i < fatSectors.size(); ++i) {
            std::string& sector = sectors[fatSectors[i]];
            for (size_t k = 0; k < 128; ++k) {
                Set32(sector, 4 * k, i * 128 + k < fat.size() ? fat[i * 128 + k] : kFree);
            }
        }
        std::string h;
        h += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        h.resize(24, '\0');
        Put16(h, 0x003E);
        Put16(h, 0x0003);
        Put16(h, 0xFFFE);
        Put16(h, 9);
        Put16(h, 6);
        h.resize(h.size() + 6, '\0');
        Put32(h, 0);
        Put32(h, fatCount);
        Put32(h, dirStart);
        Put32(h, 0);
        Put32(h, 4096);
        Put32(h, kEnd);
        Put32(h, 0);
        Put32(h, difatStart);
        Put32(h, difatCount);
        for (size_t i = 0; i < 109; ++i) {
            Put32(h, i < headerDifat.size() ? headerDifat[i] : kFree);
        }
        h.resize(kSector, '\0');
        for (const std::string& sector : sectors) {
            h += sector;
        }
        return h;
    }
};

// The cells of a small import: the header row and two rows of tags.
inline std::vector<Cell> TallCells()
{
    return {{0, 0, "Tag"},           {0, 1, "ValueOfTag"},       {1, 0, "/Exif/Image/Artist"},
            {1, 1, "Forged Artist"}, {2, 0, "/Exif/Image/Make"}, {2, 1, "Forge"}};
}

// A workbook with the sheet "Zandrel" of TallCells, sound.
inline std::string SoundWorkbook()
{
    CompoundFile cf(WorkbookStream({{"Zandrel", TallCells()}}));
    return cf.Bytes();
}

struct Hostile {
    std::string name;
    std::string bytes;
};

// Workbooks whose structure a trusting reader would follow into endless
// reads or gigabytes of memory. Each is small.
inline std::vector<Hostile> HostileWorkbooks()
{
    std::vector<Hostile> out;
    const std::string stream = WorkbookStream({{"Zandrel", TallCells()}});
    {
        // The workbook stream's second sector is followed by itself.
        CompoundFile cf(stream);
        cf.fat[1] = 1;
        out.push_back({"a FAT chain looping on one sector", cf.Bytes()});
    }
    {
        // A 40 KB file whose header claims 10,269 FAT sectors: its 109 slots
        // and every slot of a DIFAT sector that names itself as the next one
        // name the one FAT sector, 80 times over; and the stream's chain loops,
        // so that a reader that believed the count would append 1.3 million
        // sectors (670 MB).
        std::string padded = stream;
        padded.resize(40 * 1024, '\0');
        CompoundFile cf(padded);
        const uint32_t f = cf.fatSectors.front();
        cf.fat[1] = 1;
        std::string difat;
        const uint32_t d = uint32_t(cf.sectors.size());
        for (int i = 0; i < 127; ++i) {
            Put32(difat, f);
        }
        Put32(difat, d);
        cf.AddSector(difat);
        cf.headerDifat.assign(109, f);
        cf.difatStart = d;
        cf.difatCount = uint32_t(cf.sectors.size());
        cf.fatCount = 109 + 127 * uint32_t(cf.sectors.size());
        out.push_back({"a DIFAT naming one sector many times", cf.Bytes()});
    }
    {
        // The header's two FAT sectors are one.
        CompoundFile cf(stream);
        cf.fatCount = 2;
        cf.headerDifat[1] = cf.headerDifat[0];
        out.push_back({"a header naming one FAT sector twice", cf.Bytes()});
    }
    {
        // One cell at the last row and column of each of eight sheets, the
        // first of them the sheet an import reads.
        std::vector<Sheet> sheets;
        for (int i = 0; i < 8; ++i) {
            Sheet sheet{i == 0 ? "Zandrel" : "Sheet" + std::to_string(i + 1),
                        i == 0 ? TallCells() : std::vector<Cell>{}};
            sheet.cells.push_back({65535, 255, "far"});
            sheets.push_back(std::move(sheet));
        }
        CompoundFile cf(WorkbookStream(sheets));
        out.push_back({"a far cell in each of eight sheets", cf.Bytes()});
    }
    {
        // The directory goes on from its sector to one far past the file's end.
        CompoundFile cf(stream);
        cf.fat[cf.dirStart] = uint32_t(cf.sectors.size()) + 1000;
        out.push_back({"a directory chain longer than the file", cf.Bytes()});
    }
    {
        // Eight sheets that all name the same records.
        std::vector<Sheet> sheets;
        for (int i = 0; i < 8; ++i) {
            sheets.push_back({i == 0 ? "Zandrel" : "Copy" + std::to_string(i), TallCells()});
        }
        CompoundFile cf(WorkbookStream(sheets, nullptr, true));
        out.push_back({"eight sheets sharing their records", cf.Bytes()});
    }
    return out;
}

} // namespace forge
