// Large imports through the real program, in each of the three forms (text,
// XML, workbook). A signal while the import file is read or while its values
// are applied stops the job within the file's work: the image byte for byte
// as it was, nothing in the Trash or beside the image, the stop line and exit
// status of a stopped folder job. The moment of the signal is made certain
// by the program's hook (ZANDREL_SIGNAL_AT: the signal at a given line of the
// import file), not by a sleep. And a large import that gives its tags many
// times ends as the small import of what it means does: a later line of a
// tag wins, the values of a repeatable Iptc dataset stay in their order.
#include "BatchTestSupport.h"
#include "tests/support/WorkbookForge.h"

#include <csignal>

using namespace cmdtest;

namespace {

enum class Form { Text, Xml, Workbook };

struct Row {
    std::string path;
    std::string value;
};

const char* VerbOf(Form form)
{
    return form == Form::Text ? "ImportCSV" : form == Form::Xml ? "ImportXML" : "ImportExcel";
}

const char* ExtensionOf(Form form)
{
    return form == Form::Text ? ".txt" : form == Form::Xml ? ".xml" : ".xls";
}

std::string Utf16WithBom(const std::string& ascii)
{
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 + 2 * ascii.size());
    for (const char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// The import file of `rows` (ASCII) as the exports write each form: a text
// line, an XML "Properties" element on a line of its own (the Exif rows in
// the ExifInfo group, the Iptc ones in the IptcInfo group, each in order),
// a workbook row of the tall layout after its header row.
std::string ImportFile(Form form, const std::vector<Row>& rows)
{
    std::string text;
    switch (form) {
    case Form::Text:
        for (const Row& row : rows) {
            text += "\"" + row.path + "\", \"" + row.value + "\"\r\n";
        }
        return text;
    case Form::Xml:
        text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Export>\r\n";
        for (const char* group : {"Exif", "Iptc"}) {
            text += std::string("<") + group + "Info>\r\n";
            for (const Row& row : rows) {
                if (row.path.rfind(std::string("/") + group + "/", 0) == 0) {
                    text += "<Properties><tag>" + row.path + "</tag><type>ascii</type><count>"
                            + std::to_string(row.value.size() + 1) + "</count><value>" + row.value
                            + "</value></Properties>\r\n";
                }
            }
            text += std::string("</") + group + "Info>\r\n";
        }
        return Utf16WithBom(text + "</Export>\r\n");
    case Form::Workbook: {
        std::vector<forge::Cell> cells = {{0, 0, "Tag"}, {0, 1, "ValueOfTag"}};
        for (std::size_t i = 0; i < rows.size(); ++i) {
            cells.push_back({static_cast<uint16_t>(i + 1), 0, rows[i].path});
            cells.push_back({static_cast<uint16_t>(i + 1), 1, rows[i].value});
        }
        forge::CompoundFile workbook(forge::WorkbookStream({{"Zandrel", cells}}));
        return workbook.Bytes();
    }
    }
    return text;
}

class LargeImport : public ProgramTest {
protected:
    // Imports `import` with `verb` into one copy of keywords.jpg, or into a
    // folder of three, stopped by `signal` (named `name`) where `signalAt`
    // ("<point>:<step>") says: the job ends with `status`, names where it
    // stopped, and leaves every image as it was, nothing beside them and
    // nothing in the Trash.
    void ExpectStoppedImport(bool inFolder, const char* verb, const std::string& import, const std::string& signalAt,
                             int signal, const char* name, int status)
    {
        const std::string folder = work + "/album";
        std::filesystem::remove_all(folder);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        std::vector<std::string> images;
        if (inFolder) {
            for (const std::string& file : FillWithCopies(folder, 3)) {
                images.push_back(folder + "/" + file);
            }
        } else {
            images.push_back(CopyFile(Fixture("commands/keywords.jpg"), "album/one.jpg"));
        }
        std::vector<std::string> before;
        for (const std::string& image : images) {
            before.push_back(ReadFile(image));
        }
        const std::string target = inFolder ? folder : images.front();
        const Outcome r = Run({target, verb, import},
                              {.environment = {"ZANDREL_SIGNAL_AT=" + signalAt + ":" + std::to_string(signal)}});
        EXPECT_EQ(r.status, status) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(Contains(r.err, target + ": остановлено сигналом " + name + " перед " + images.front()
                                        + ", обработано файлов: 0 из " + std::to_string(images.size())))
            << r.err;
        for (std::size_t i = 0; i < images.size(); ++i) {
            EXPECT_TRUE(ReadFile(images[i]) == before[i]) << images[i] << " changed";
        }
        EXPECT_EQ(ListDir(folder).size(), images.size()) << "something is left beside the images";
        EXPECT_TRUE(TrashFiles().empty());
    }
};

TEST_F(LargeImport, ASignalStopsItWithinTheFileAndLeavesTheImageAsItWas)
{
    // 20,000 lines, the signal at line 10,000: the read or the apply looks
    // at the request every few thousand lines and stops there, long before
    // the end of the file.
    std::vector<Row> rows;
    for (int i = 0; i < 20000; ++i) {
        rows.push_back({"/Exif/Image/Artist", "v" + std::to_string(i)});
    }
    struct Case {
        Form form;
        const char* point; // the read of the import file, or the apply of its values
        int signal;
        const char* name;
        int status;
        bool folder; // a folder of three images (on the default workers), or one image
    } cases[] = {
        {Form::Text, "import-read", SIGINT, "SIGINT", 130, false},
        {Form::Text, "import-apply", SIGTERM, "SIGTERM", 143, false},
        {Form::Text, "import-apply", SIGINT, "SIGINT", 130, true},
        {Form::Xml, "import-read", SIGTERM, "SIGTERM", 143, false},
        {Form::Xml, "import-apply", SIGINT, "SIGINT", 130, true},
        {Form::Workbook, "import-read", SIGINT, "SIGINT", 130, false},
        {Form::Workbook, "import-apply", SIGTERM, "SIGTERM", 143, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(VerbOf(c.form)) + " " + c.point + " " + c.name + (c.folder ? " folder" : " file"));
        const std::string import = work + "/import" + ExtensionOf(c.form);
        WriteFile(import, ImportFile(c.form, rows));
        ExpectStoppedImport(c.folder, VerbOf(c.form), import, std::string(c.point) + ":10000", c.signal, c.name,
                            c.status);
    }
}

TEST_F(LargeImport, ASignalDuringTheWriteOrItsCheckLeavesTheImageAsItWas)
{
    // 20,000 keywords: the write gives them to exiv2, reads the rebuilt file
    // and checks it value by value; a signal at any of those steps stops the
    // job there, before the new file is put in place.
    std::vector<Row> rows;
    for (int i = 0; i < 20000; ++i) {
        rows.push_back({"/Iptc/Application/Keywords", "k" + std::to_string(i)});
    }
    const std::string import = work + "/import.txt";
    WriteFile(import, ImportFile(Form::Text, rows));
    struct Case {
        const char* point; // the entries into exiv2, the datums read, the check
        int step;
        int signal;
        const char* name;
        int status;
        bool folder; // a folder of three images (on the default workers), or one image
    } cases[] = {
        {"write-apply", 10000, SIGTERM, "SIGTERM", 143, false}, {"write-snapshot", 15000, SIGINT, "SIGINT", 130, false},
        {"write-check", 0, SIGINT, "SIGINT", 130, false},       {"write-check", 10000, SIGTERM, "SIGTERM", 143, false},
        {"write-check", 10000, SIGINT, "SIGINT", 130, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.point) + ":" + std::to_string(c.step) + " " + c.name
                     + (c.folder ? " folder" : " file"));
        ExpectStoppedImport(c.folder, "ImportCSV", import, std::string(c.point) + ":" + std::to_string(c.step),
                            c.signal, c.name, c.status);
    }
    // Without a signal the same import writes every keyword.
    const std::string image = Copy("commands/keywords.jpg", "whole.jpg");
    const Outcome r = Run({image, "ImportCSV", import});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string keywords = Tag(image, "Keywords");
    EXPECT_EQ(std::count(keywords.begin(), keywords.end(), ','), 19999);
    EXPECT_EQ(keywords.substr(keywords.size() - 8), ", k19999");
}

TEST_F(LargeImport, RepeatedTagsEndAsTheSmallImportOfTheirLastValues)
{
    // 20,000 lines: the Artist on every one, the Copyright on every tenth
    // and 100 keywords among the first lines, mixed. What they mean: the
    // last Artist, the last Copyright, the keywords in their order (the
    // image's own keywords replaced).
    std::vector<Row> large;
    std::vector<Row> small;
    std::string keywords;
    for (int i = 0; i < 20000; ++i) {
        large.push_back({"/Exif/Image/Artist", "a" + std::to_string(i)});
        if (i % 10 == 3) {
            large.push_back({"/Exif/Image/Copyright", "c" + std::to_string(i)});
        }
        if (i < 100) {
            large.push_back({"/Iptc/Application/Keywords", "k" + std::to_string(i)});
            keywords += (i > 0 ? ", k" : "k") + std::to_string(i);
        }
    }
    small.push_back({"/Exif/Image/Artist", "a19999"});
    small.push_back({"/Exif/Image/Copyright", "c19993"});
    for (int i = 0; i < 100; ++i) {
        small.push_back({"/Iptc/Application/Keywords", "k" + std::to_string(i)});
    }
    for (const Form form : {Form::Text, Form::Xml, Form::Workbook}) {
        SCOPED_TRACE(VerbOf(form));
        std::string results[2];
        const std::vector<Row>* imports[2] = {&large, &small};
        for (int i = 0; i < 2; ++i) {
            const std::string import = work + "/import" + std::to_string(i) + ExtensionOf(form);
            WriteFile(import, ImportFile(form, *imports[i]));
            const std::string image = Copy("commands/keywords.jpg", "img" + std::to_string(i) + ".jpg");
            const Outcome r = Run({image, VerbOf(form), import});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, Success());
            EXPECT_EQ(Tag(image, "Artist"), "a19999");
            EXPECT_EQ(Tag(image, "Copyright"), "c19993");
            EXPECT_EQ(Tag(image, "Keywords"), keywords);
            results[i] = ReadFile(image);
        }
        EXPECT_TRUE(results[0] == results[1]) << "the large import's file differs from the small one's";
    }
}

} // namespace
