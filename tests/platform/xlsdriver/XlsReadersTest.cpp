// Our workbooks read by independent programs (LibreOffice, xlrd), and a
// workbook made by LibreOffice read through our driver.
#include "XlsDriverTestSupport.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

using namespace xlstest;
namespace fs = std::filesystem;

namespace {

// Wraps s in single quotes for the shell. A quote inside is written as close, escaped quote,
// reopen, so a'b becomes 'a'\''b'.
std::string Shell(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    return out + "'";
}

// Converts files with LibreOffice in one run; returns the exit status.
int Soffice(const TestFolder& folder, const std::string& to, const std::vector<std::string>& files,
            const std::string& outDir, const std::string& inFilter = {})
{
    // A profile inside the test folder keeps runs from using the user's LibreOffice profile. All
    // output goes to soffice.log so a failing assertion can print it. std::system returns the raw
    // wait status, so only 0 means a clean exit.
    std::string cmd = "soffice --headless --norestore -env:UserInstallation=file://"
                      + (folder.Dir() / "lo-profile").string() + " --convert-to " + Shell(to) + " --outdir "
                      + Shell(outDir);
    if (!inFilter.empty()) {
        cmd += " --infilter=" + Shell(inFilter);
    }
    for (const auto& f : files) {
        cmd += " " + Shell(f);
    }
    cmd += " > " + Shell((folder.Dir() / "soffice.log").string()) + " 2>&1";
    return std::system(cmd.c_str());
}

// Parses LibreOffice's CSV. Quotes switch quoted mode, and a doubled quote inside a quoted cell is
// one literal quote; commas and line ends split only outside quotes, so a cell may hold newlines,
// and CR LF counts as one line end. any records whether the last line has content without a
// trailing newline. Empty input gives no rows, and a final newline adds no empty row. For example,
// a,"b""c" followed by a newline gives {{"a", "b\"c"}}.
Table ParseCsv(const std::string& text)
{
    Table rows;
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        any = true;
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell.push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell.push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(std::move(cell));
            cell.clear();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            row.push_back(std::move(cell));
            cell.clear();
            rows.push_back(std::move(row));
            row.clear();
            any = false;
        } else {
            cell.push_back(c);
        }
    }
    if (any) {
        row.push_back(std::move(cell));
        rows.push_back(std::move(row));
    }
    return rows;
}

using testsupport::ReadFile;

// xlrd's view of a workbook: sheet name -> rows of cells, each cell its kind
// ('t' text, 'e' empty, 'n' number) and its text.
using XlrdBook = std::map<std::string, std::vector<std::vector<std::string>>>;

// The script writes "S<TAB>name" for each sheet and "R<TAB>cell..." for each row. It escapes
// backslash, tab and newline, so a line break inside a cell cannot split a record. Every row has
// ncols cells, so short rows are padded with 'e'.
XlrdBook ReadWithXlrd(const TestFolder& folder, const std::string& path)
{
    const std::string script = folder.Path("dump.py");
    std::ofstream(script) << R"(import sys, xlrd
def esc(s):
    return s.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n')
book = xlrd.open_workbook(sys.argv[1])
out = open(sys.argv[2], 'w', encoding='utf-8')
for sheet in book.sheets():
    out.write('S\t' + esc(sheet.name) + '\n')
    for r in range(sheet.nrows):
        cells = []
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_TEXT: cells.append('t' + esc(cell.value))
            elif cell.ctype == xlrd.XL_CELL_NUMBER: cells.append('n' + repr(cell.value))
            else: cells.append('e')
        out.write('R\t' + '\t'.join(cells) + '\n')
)";
    const std::string out = folder.Path("dump.txt");
    const std::string cmd = "/usr/bin/python3 " + Shell(script) + " " + Shell(path) + " " + Shell(out) + " 2>"
                            + Shell(folder.Path("xlrd.log"));
    EXPECT_EQ(std::system(cmd.c_str()), 0) << ReadFile(folder.Path("xlrd.log"));
    XlrdBook book;
    std::istringstream in(ReadFile(out));
    std::string line, sheet;
    // Reverses esc: \t and \n map back, and any other escaped character, backslash included,
    // stands for itself.
    auto unesc = [](const std::string& s) {
        std::string o;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\\' && i + 1 < s.size()) {
                const char n = s[++i];
                o.push_back(n == 't' ? '\t' : n == 'n' ? '\n' : n);
            } else {
                o.push_back(s[i]);
            }
        }
        return o;
    };
    while (std::getline(in, line)) {
        std::vector<std::string> parts;
        size_t start = 0;
        for (;;) {
            const size_t tab = line.find('\t', start);
            // For the last field tab is npos, and the count tab - start then takes the rest of the
            // line.
            parts.push_back(unesc(line.substr(start, tab - start)));
            if (tab == std::string::npos) {
                break;
            }
            start = tab + 1;
        }
        // book[sheet] creates the entry, so a sheet without rows still appears in the map.
        if (parts[0] == "S") {
            sheet = parts[1];
            book[sheet];
        } else {
            book[sheet].emplace_back(parts.begin() + 1, parts.end());
        }
    }
    return book;
}

// Cycles six pieces: three two-byte Cyrillic letters, an apostrophe, a Latin letter and a space. n
// pieces therefore make about 1.5n bytes, mixing characters that fit in 8 bits with ones that do
// not, and quotes that SQL and CSV must escape.
std::string Cyrillic(size_t n)
{
    std::string s;
    const char* pieces[] = {"Ж", "щ", "'", "x", " ", "Ё"};
    for (size_t i = 0; i < n; ++i) {
        s += pieces[i % 6];
    }
    return s;
}

// header is what must read back as column names. sqlHeader is the same list as written in CREATE
// TABLE; the two differ only where a name needs brackets.
struct Sample {
    std::string file;
    std::vector<std::string> header;
    std::vector<std::string> sqlHeader;
    Table rows;
};

std::vector<Sample> Samples(const TestFolder& folder)
{
    // tall has quotes and commas for CSV quoting, a 9000-piece text and a row of empty values.
    Sample tall{folder.Path("tall.xls"),
                {"Tag", "ValueOfTag"},
                {"Tag", "ValueOfTag"},
                {{"/File/Main/FilePath", "/home/анна/IMG_1.JPG"},
                 {"/Exif/Image/Artist", "O'Brien \"Ж\", Иван"},
                 {"/Exif/Photo/UserComment", Cyrillic(9000)},
                 {"", ""},
                 {"/File/Main/FilePath", "/home/анна/IMG_2.JPG"},
                 {"/Exif/Image/Make", "Canon"}}};
    // wide has 256 columns, the most an .xls sheet holds. Column 200's name has a space and an
    // apostrophe, so SQL needs it bracketed while the sheet keeps the bare name.
    Sample wide{folder.Path("wide.xls"), {}, {}, {{}, {}}};
    for (int i = 0; i < 256; ++i) {
        std::string name = i == 0 ? "_File_Main_FilePath" : "_Exif_Tag" + std::to_string(i);
        std::string sqlName = name;
        if (i == 200) {
            name = "Owner's name";
            sqlName = "[Owner's name]";
        }
        wide.header.push_back(name);
        wide.sqlHeader.push_back(sqlName);
        wide.rows[0].push_back(i == 0 ? "/photos/a.jpg" : "a" + std::to_string(i) + " 'Ж'");
        wide.rows[1].push_back(i == 0 ? "/photos/b.jpg" : "b" + std::to_string(i));
    }
    // Many short distinct texts: string headers and characters fall on every
    // kind of boundary between the shared-string records.
    Sample many{folder.Path("many.xls"), {"Tag", "ValueOfTag"}, {"Tag", "ValueOfTag"}, {}};
    // Values at 5, 102, 199 and so on are empty. Odd rows get Cyrillic and even rows runs of 'q',
    // in varying lengths. Tags repeat every 50 rows, so the workbook also holds duplicate strings.
    for (int i = 0; i < 3000; ++i) {
        std::string value =
            i % 97 == 5 ? std::string()
                        : std::to_string(i) + (i % 2 ? Cyrillic(size_t(i % 61)) : std::string(size_t(i % 53), 'q'));
        many.rows.push_back({"/Exif/Tag" + std::to_string(i % 50), value});
    }
    return {tall, wide, many};
}

} // namespace

// Writes the samples through the driver and converts all three to CSV in one LibreOffice run. It
// then checks each workbook three ways: LibreOffice sees the header plus the rows, xlrd sees one
// sheet named Zandrel whose every cell is text, and the driver reads its own output back with the
// header as column names. Because the expected cells are "t" plus the value, an empty value must
// be stored as empty text, not as an empty cell.
TEST(XlsReaders, LibreOfficeAndXlrdReadOurWorkbooksExactly)
{
    TestFolder folder;
    const auto samples = Samples(folder);
    std::vector<std::string> files;
    for (const auto& s : samples) {
        WriteTable(GuiConnect(s.file), "Zandrel", s.sqlHeader, s.rows);
        files.push_back(s.file);
    }
    const std::string outDir = folder.Path("csv");
    fs::create_directories(outDir);
    // Field separator ",", text delimiter '"', UTF-8.
    ASSERT_EQ(Soffice(folder, "csv:Text - txt - csv (StarCalc):44,34,76", files, outDir), 0)
        << ReadFile(folder.Path("soffice.log"));
    for (const auto& s : samples) {
        // LibreOffice names each CSV after its input's stem, so tall.xls becomes csv/tall.csv.
        const std::string csv = outDir + "/" + fs::path(s.file).stem().string() + ".csv";
        ASSERT_TRUE(fs::exists(csv)) << csv << "\n" << ReadFile(folder.Path("soffice.log"));
        Table expected{s.header};
        expected.insert(expected.end(), s.rows.begin(), s.rows.end());
        EXPECT_EQ(ParseCsv(ReadFile(csv)), expected) << s.file;

        const XlrdBook book = ReadWithXlrd(folder, s.file);
        ASSERT_EQ(book.size(), 1u);
        ASSERT_EQ(book.begin()->first, "Zandrel");
        std::vector<std::vector<std::string>> cells;
        for (const auto& row : expected) {
            cells.emplace_back();
            for (const auto& v : row) {
                cells.back().push_back("t" + v);
            }
        }
        EXPECT_EQ(book.begin()->second, cells) << s.file;
        // And our own reading of what we wrote.
        std::vector<std::string> names;
        EXPECT_EQ(ReadTable(BatchConnect(s.file), "Zandrel", &names), s.rows) << s.file;
        EXPECT_EQ(names, s.header) << s.file;
    }
}

// Builds workbooks with LibreOffice and checks three things: the driver reads number cells as
// text, they stay numbers after the driver rewrites the file, and a workbook holding a formula is
// refused and left unchanged.
TEST(XlsReaders, WorkbookMadeByLibreOfficeReadsAsText)
{
    TestFolder folder;
    const std::string csv = folder.Path("numbers.csv");
    // The long text makes LibreOffice continue its shared strings over several
    // records, switching between 8-bit and 16-bit characters on the way.
    const std::string longText = std::string(9000, 'a') + Cyrillic(300) + std::string(5000, 'b');
    std::ofstream(csv) << "Tag,ValueOfTag\n/Exif/Image/Width,100\n/Exif/Image/Ratio,5.6\n/Exif/Image/Make,Canon\n"
                          "/Exif/Image/Big,12345678901\n/Exif/Image/Negative,-0.25\n"
                       << "/Exif/Image/Long,\"" << longText << "\"\n/Exif/Image/Last,Ж\n";
    const std::string formulaCsv = folder.Path("formula.csv");
    std::ofstream(formulaCsv) << "Tag,ValueOfTag\n/Exif/Image/Width,=2*50\n";
    // UTF-8, formulas evaluated.
    ASSERT_EQ(Soffice(folder, "xls:MS Excel 97", {csv, formulaCsv}, folder.Dir().string(),
                      "CSV:44,34,76,1,,0,false,true,false,false,false,-1,true"),
              0)
        << ReadFile(folder.Path("soffice.log"));
    const std::string xls = folder.Path("numbers.xls");
    ASSERT_TRUE(fs::exists(xls)) << ReadFile(folder.Path("soffice.log"));
    // This checks the setup: if 100 had been stored as text, the test would prove nothing. xlrd
    // reports numbers as floats, hence n100.0.
    ASSERT_EQ(ReadWithXlrd(folder, xls).begin()->second.at(1).at(1), "n100.0") << "LibreOffice wrote no number cell";

    const Table expected{{"/Exif/Image/Width", "100"},      {"/Exif/Image/Ratio", "5.6"},
                         {"/Exif/Image/Make", "Canon"},     {"/Exif/Image/Big", "12345678901"},
                         {"/Exif/Image/Negative", "-0.25"}, {"/Exif/Image/Long", longText},
                         {"/Exif/Image/Last", "Ж"}};
    // LibreOffice names the sheet after the file.
    std::vector<std::string> names;
    EXPECT_EQ(ReadTable(BatchConnect(xls), "numbers", &names), expected);
    EXPECT_EQ(names, (std::vector<std::string>{"Tag", "ValueOfTag"}));

    // Adding a sheet rewrites the workbook; the number cells stay numbers.
    {
        Connection db;
        ASSERT_TRUE(db.Open(GuiConnect(xls)));
        ASSERT_EQ(db.Exec("CREATE TABLE Zandrel (Tag TEXT, ValueOfTag TEXT)"), SQL_SUCCESS) << db.Error().message;
        ASSERT_EQ(db.Close(), SQL_SUCCESS);
    }
    EXPECT_EQ(ReadTable(BatchConnect(xls), "numbers"), expected);
    const XlrdBook book = ReadWithXlrd(folder, xls);
    ASSERT_EQ(book.count("numbers"), 1u);
    EXPECT_EQ(book.at("numbers").at(1).at(1), "n100.0");
    EXPECT_EQ(book.at("numbers").at(2).at(1), "n5.6");
    EXPECT_EQ(book.count("Zandrel"), 1u);

    // A formula reads as its value; a rewrite would lose the formula, so the
    // workbook is not changed.
    const std::string formulaXls = folder.Path("formula.xls");
    ASSERT_TRUE(fs::exists(formulaXls));
    const std::string before = ReadFile(formulaXls);
    EXPECT_EQ(ReadTable(BatchConnect(formulaXls), "formula"), (Table{{"/Exif/Image/Width", "100"}}));
    Connection db;
    ASSERT_TRUE(db.Open(GuiConnect(formulaXls)));
    EXPECT_EQ(db.Exec("INSERT INTO [formula$] VALUES ('a', 'b')"), SQL_ERROR);
    // HY000 is the general-error SQLSTATE, so the message text is checked as well.
    EXPECT_EQ(db.Error().state, "HY000");
    EXPECT_NE(db.Error().message.find("formulas"), std::string::npos) << db.Error().message;
    EXPECT_EQ(db.Close(), SQL_SUCCESS);
    // Comparing the whole file shows that neither the refused insert nor Close wrote to it.
    EXPECT_EQ(ReadFile(formulaXls), before);
}

// Number cells of a LibreOffice workbook read as the digits LibreOffice itself
// shows for them in General format: the workbook's cells saved "as shown" to
// a text file are the oracle (its exponents written with three digits,
// "1E+020"). The numbers are typed in plain digits, as a number typed with an
// exponent gets a scientific format of its own. Below 10^-9 LibreOffice
// switches to the exponent by a rule of its own (1E-10, but 0.0000123456789012
// and 1.23456789012346E-05), where the driver keeps plain digits down to 10^-14.
TEST(XlsReaders, NumberCellsReadAsLibreOfficeShowsThem)
{
    TestFolder folder;
    // The list mirrors the NumberToText cases, written in plain digits; 0.30000000000000004 is 0.1
    // + 0.2 written out in full.
    const std::vector<std::string> typed = {"100000",
                                            "4000000",
                                            "1234567",
                                            "0.1",
                                            "0.30000000000000004",
                                            "-0.25",
                                            "123456.7890123456789",
                                            "999999999999999",
                                            "1234567890123457",
                                            "999999999999999.9",
                                            "1234567890123456.5",
                                            "1" + std::string(16, '0'),
                                            "12345678901234567890",
                                            "-25" + std::string(99, '0'),
                                            "1" + std::string(300, '0'),
                                            "0.0001",
                                            "-0.000001",
                                            "0.0000000012345",
                                            "0.000000000000001",
                                            "0." + std::string(299, '0') + "1"};
    const std::string csv = folder.Path("shown.csv");
    {
        std::ofstream out(csv);
        out << "Value\n";
        for (const auto& v : typed) {
            out << v << "\n";
        }
    }
    ASSERT_EQ(Soffice(folder, "xls:MS Excel 97", {csv}, folder.Dir().string(),
                      "CSV:44,34,76,1,,0,false,true,false,false,false,-1,true"),
              0)
        << ReadFile(folder.Path("soffice.log"));
    const std::string xls = folder.Path("shown.xls");
    ASSERT_TRUE(fs::exists(xls)) << ReadFile(folder.Path("soffice.log"));
    const std::string outDir = folder.Path("back");
    fs::create_directories(outDir);
    // UTF-8, cells saved as shown.
    ASSERT_EQ(Soffice(folder, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true", {xls}, outDir), 0)
        << ReadFile(folder.Path("soffice.log"));
    const Table shown = ParseCsv(ReadFile(outDir + "/shown.csv"));
    // shown holds the header line plus one line per typed value.
    ASSERT_EQ(shown.size(), typed.size() + 1);

    const XlrdBook book = ReadWithXlrd(folder, xls);
    // ReadTable leaves the header out, so ours has no extra row and ours[i] lines up with shown[i
    // + 1].
    const Table ours = ReadTable(BatchConnect(xls), "shown");
    ASSERT_EQ(ours.size(), typed.size());
    for (size_t i = 0; i < typed.size(); ++i) {
        // Each value must have become a number cell; text cells would make the comparison
        // meaningless.
        ASSERT_EQ(book.at("shown").at(i + 1).at(0).substr(0, 1), "n") << typed[i] << ": not a number cell";
        // "1E+020" -> "1E+20": the exponent's leading zeros, down to two digits.
        std::string expected = shown[i + 1].at(0);
        const size_t e = expected.find('E');
        if (e != std::string::npos) {
            // digits points past 'E' and its sign, and leading zeros are dropped while more than
            // two exponent digits remain. For example, 1E+020 becomes 1E+20, while 1E-300 keeps
            // all three digits.
            size_t digits = e + 2;
            while (expected.size() - digits > 2 && expected[digits] == '0') {
                expected.erase(digits, 1);
            }
        }
        EXPECT_EQ(ours[i].at(0), expected) << "typed " << typed[i];
    }
}
