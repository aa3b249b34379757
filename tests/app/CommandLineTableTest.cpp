// From argument vectors to roads, and from lines to parsed jobs.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/Run.h"

using namespace apptest;

namespace {

// Turns a Road into a fixed name so that EXPECT_STREQ on a mismatch prints readable names such as
// "Job" and "SyntaxError" rather than bare enumerator values; the table's expected road passes
// through the same function, so both sides of the comparison are spelled the same way.
const char* RoadName(Road road)
{
    switch (road) {
    case Road::Window:
        return "Window";
    case Road::Job:
        return "Job";
    case Road::CommandFile:
        return "CommandFile";
    case Road::StartUpFolder:
        return "StartUpFolder";
    case Road::SyntaxError:
        return "SyntaxError";
    }
    // Reached only by a value that none of the five cases above names; it is still a distinct
    // text, so such a road fails the comparison instead of matching an expected one.
    return "?";
}

// A parsed command as one text: the verb, then the import path or the items.
std::string Describe(const Command* command)
{
    // A null command gives "(none)" so that a job without a command is told apart from a command
    // of a class this function does not know, which falls through every dynamic_cast below and
    // gives "(unknown)".
    if (command == nullptr) {
        return "(none)";
    }
    // Each concrete command class is tried in turn, and the first dynamic_cast that succeeds
    // decides the text; the names are written as the verbs appear on a line (ClearExif for the
    // clearing command), so a table case can compare the parsed command with the verb it was
    // written with.
    if (dynamic_cast<const CommandClearMetadata*>(command)) {
        return "ClearExif";
    }
    if (dynamic_cast<const CommandExportXMLMetadata*>(command)) {
        return "ExportXML";
    }
    if (dynamic_cast<const CommandExportCSVMetadata*>(command)) {
        return "ExportCSV";
    }
    if (dynamic_cast<const CommandExportExcelMetadata*>(command)) {
        return "ExportExcel";
    }
    // Import commands add the path they hold in brackets, as in "ImportXML[/my dir/m.xml]", so a
    // case checks the path after its quotes were removed and its doubled quotes were undone, not
    // just the verb.
    if (auto c = dynamic_cast<const CommandImportXMLMetadata*>(command)) {
        return "ImportXML[" + c->GetImportPath() + "]";
    }
    if (auto c = dynamic_cast<const CommandImportCSVMetadata*>(command)) {
        return "ImportCSV[" + c->GetImportPath() + "]";
    }
    if (auto c = dynamic_cast<const CommandImportExcelMetadata*>(command)) {
        return "ImportExcel[" + c->GetImportPath() + "]";
    }
    // An edit lists every tag path with its value in bracket pairs, paired by index, for example
    // "Edit[/Exif/Image/Artist=Ann][/Exif/Image/Make=Canon]" for two items; the tag paths come out
    // with their leading slash however the line wrote them, which is what the slash cases in the
    // table rely on.
    if (auto c = dynamic_cast<const CommandEditMetadata*>(command)) {
        std::string text = "Edit";
        // The two lists are expected to have one value per tag path; a differing size is reported
        // as a failure of the running case.
        EXPECT_EQ(c->GetTagPaths().size(), c->GetValues().size());
        for (std::size_t i = 0; i < c->GetTagPaths().size(); ++i) {
            text += "[" + c->GetTagPaths()[i] + "=" + c->GetValues()[i] + "]";
        }
        return text;
    }
    return "(unknown)";
}

// One row of the table: an argument vector, the road ChooseRoad must pick for it and the single
// line it must join the arguments into; for roads other than Job the target and parsed fields stay
// empty and are not compared.
struct RoadCase {
    // Shown for a failing case by PrintTo and turned into the test's name by the generator given
    // to INSTANTIATE_TEST_SUITE_P.
    const char* name;
    // Handed to ChooseRoad as given; a case with one argument holding blanks and quotes checks
    // that such an argument is taken as it stands.
    std::vector<std::string> args;
    // Compared by its RoadName text with the road ChooseRoad returns.
    Road road;
    std::string line;   // the road's line
    std::string target; // Job: the parsed target
    std::string parsed; // Job: Describe() of the command, or the error text it throws
};

// The "error: " prefix keeps an expected error from ever equalling a Describe() text, and the test
// adds the same prefix to a caught Exception's text; the rest is built through Text, the same
// Exception(LoadResString(id), detail).GetText() path the thrown error's text takes, so both sides
// carry the table's words and blanks alike.
std::string Err(unsigned id, const std::string& detail = {})
{
    return "error: " + Text(id, detail);
}

// As these rows show, no argument or one empty argument opens the window; the word StartUpFolder
// before or after the folder chooses StartUpFolder even when a verb follows; a lone argument
// ending in lower-case ".txt" is a command file, as is a target followed by such a name; a target
// with a verb or a tag is a job; anything else is a syntax error, among them a lone image path, an
// upper-case ".TXT" and a target followed only by commas.
std::vector<RoadCase> RoadCases()
{
    // When the arguments are joined, one holding a blank or a tab is wrapped in quotes with its
    // inner quotes doubled, while one that already holds a quote is left as written; during
    // parsing, a quoted value may hold commas and command words, a comma after the closing quote
    // ends the item, blanks after the closing quote are allowed, and any other text there is an
    // error that names it.
    return {
        {"no argument", {}, Road::Window, "", "", ""},
        {"one empty argument", {""}, Road::Window, "", "", ""},
        {"file and verb", {"/p/a.jpg", "ExportXML"}, Road::Job, "/p/a.jpg ExportXML", "/p/a.jpg", "ExportXML"},
        {"every plain verb", {"/p/a.jpg", "ClearExif"}, Road::Job, "/p/a.jpg ClearExif", "/p/a.jpg", "ClearExif"},
        {"export excel", {"/p/a.jpg", "ExportExcel"}, Road::Job, "/p/a.jpg ExportExcel", "/p/a.jpg", "ExportExcel"},
        {"export csv", {"/p/a.jpg", "ExportCSV"}, Road::Job, "/p/a.jpg ExportCSV", "/p/a.jpg", "ExportCSV"},
        {"target with blanks is quoted",
         {"/my pics/a b.jpg", "ExportXML"},
         Road::Job,
         "\"/my pics/a b.jpg\" ExportXML",
         "/my pics/a b.jpg",
         "ExportXML"},
        {"target with quotes and blanks",
         {"/my pics/it's \"quoted\".jpg", "Exif/Image/Artist", "Ann"},
         Road::Job,
         "\"/my pics/it's \"\"quoted\"\".jpg\" Exif/Image/Artist Ann",
         "/my pics/it's \"quoted\".jpg",
         "Edit[/Exif/Image/Artist=Ann]"},
        {"target beginning with a quote",
         {"\"q\" b.jpg", "ClearExif"},
         Road::Job,
         "\"\"\"q\"\" b.jpg\" ClearExif",
         "\"q\" b.jpg",
         "ClearExif"},
        {"target written in quotes already",
         {"\"/my pics/a.jpg\"", "ClearExif"},
         Road::Job,
         "\"/my pics/a.jpg\" ClearExif",
         "/my pics/a.jpg",
         "ClearExif"},
        {"quoted import path with doubled quotes",
         {"/p/a.jpg ImportXML \"/x/it's \"\"q\"\".xml\""},
         Road::Job,
         "/p/a.jpg ImportXML \"/x/it's \"\"q\"\".xml\"",
         "/p/a.jpg",
         "ImportXML[/x/it's \"q\".xml]"},
        {"single argument taken as it is",
         {"\"/my pics/a.jpg\" ClearExif"},
         Road::Job,
         "\"/my pics/a.jpg\" ClearExif",
         "/my pics/a.jpg",
         "ClearExif"},
        // Only white space may follow a quoted target: the text glued to its
        // closing quote is named, and no command of the line runs.
        {"text glued to the target's closing quote",
         {"\"/my pics/a.jpg\"XExportCSV"},
         Road::Job,
         "\"/my pics/a.jpg\"XExportCSV",
         "",
         Err(32838, FormatResString(ResId::IDS_BATCH_AFTER_QUOTED_PATH, {"\"/my pics/a.jpg\"", "XExportCSV"}))},
        {"tab after the target's closing quote",
         {"\"/my pics/a.jpg\"\tExportCSV"},
         Road::Job,
         "\"/my pics/a.jpg\"\tExportCSV",
         "/my pics/a.jpg",
         "ExportCSV"},
        {"unclosed quote: the target runs to the end",
         {"\"/my pics/ExportXML.jpg"},
         Road::SyntaxError,
         "\"/my pics/ExportXML.jpg",
         "",
         ""},
        {"verb inside the target is not sought",
         {"/p/ExportXML/a.jpg"},
         Road::SyntaxError,
         "/p/ExportXML/a.jpg",
         "",
         ""},
        {"verb in target, another after it",
         {"/p/ImportXML.jpg", "ExportCSV"},
         Road::Job,
         "/p/ImportXML.jpg ExportCSV",
         "/p/ImportXML.jpg",
         "ExportCSV"},
        {"folder target", {"/p/photos", "ExportXML"}, Road::Job, "/p/photos ExportXML", "/p/photos", "ExportXML"},
        {"text after a verb without arguments",
         {"/p/a.jpg", "ExportCSV", "ImportXML", "/x/m.xml"},
         Road::Job,
         "/p/a.jpg ExportCSV ImportXML /x/m.xml",
         "/p/a.jpg",
         Err(32837, "ImportXML /x/m.xml")},
        {"a second verb in an import path",
         {"/p/a.jpg", "ImportXML", "ImportExcel", "/x/m.xls"},
         Road::Job,
         "/p/a.jpg ImportXML ImportExcel /x/m.xls",
         "/p/a.jpg",
         Err(32837, "ImportExcel")},
        {"ClearExif after another verb never runs",
         {"/p/a.jpg", "ExportXML", "ClearExif"},
         Road::Job,
         "/p/a.jpg ExportXML ClearExif",
         "/p/a.jpg",
         Err(32837, "ClearExif")},
        {"a word after a plain verb",
         {"/p/a.jpg", "ExportXML", "now"},
         Road::Job,
         "/p/a.jpg ExportXML now",
         "/p/a.jpg",
         Err(32837, "now")},
        {"command word in a quoted value is text",
         {"/p/a.jpg", "Exif/Image/Artist", "Studio ClearExif Ltd"},
         Road::Job,
         "/p/a.jpg Exif/Image/Artist \"Studio ClearExif Ltd\"",
         "/p/a.jpg",
         "Edit[/Exif/Image/Artist=Studio ClearExif Ltd]"},
        {"import verb in a quoted description is text",
         {"/p/a.jpg", "Exif/Image/Description", "how to ImportXML files"},
         Road::Job,
         "/p/a.jpg Exif/Image/Description \"how to ImportXML files\"",
         "/p/a.jpg",
         "Edit[/Exif/Image/Description=how to ImportXML files]"},
        {"command word as a whole quoted value",
         {"/p/a.jpg", "Exif/Image/Artist", "\"ClearExif\""},
         Road::Job,
         "/p/a.jpg Exif/Image/Artist \"ClearExif\"",
         "/p/a.jpg",
         "Edit[/Exif/Image/Artist=ClearExif]"},
        {"typo of a command word",
         {"/p/a.jpg", "ClearExifx"},
         Road::Job,
         "/p/a.jpg ClearExifx",
         "/p/a.jpg",
         Err(32837, "ClearExifx")},
        {"command word with a prefix",
         {"/p/a.jpg", "xExportXML"},
         Road::Job,
         "/p/a.jpg xExportXML",
         "/p/a.jpg",
         Err(32837, "xExportXML")},
        {"command word glued to a comma",
         {"/p/a.jpg", "ClearExif,"},
         Road::Job,
         "/p/a.jpg ClearExif,",
         "/p/a.jpg",
         Err(32837, "ClearExif,")},
        {"command word in a tag's place",
         {"/p/a.jpg", "Exif/Image/Artist", "x,", "ClearExif", "y"},
         Road::Job,
         "/p/a.jpg Exif/Image/Artist x, ClearExif y",
         "/p/a.jpg",
         Err(32837, "ClearExif")},
        {"quoted import path followed by a command",
         {"/p/a.jpg ImportXML \"/my dir/m.xml\" ClearExif"},
         Road::Job,
         "/p/a.jpg ImportXML \"/my dir/m.xml\" ClearExif",
         "/p/a.jpg",
         Err(32837, "ClearExif")},
        {"import path whose name holds a command word",
         {"/p/a.jpg", "ImportXML", "/x/ClearExif notes.xml"},
         Road::Job,
         "/p/a.jpg ImportXML \"/x/ClearExif notes.xml\"",
         "/p/a.jpg",
         "ImportXML[/x/ClearExif notes.xml]"},
        {"tag path with its leading slash",
         {"/p/a.jpg", "/Exif/Photo/Aperture", "28/10"},
         Road::Job,
         "/p/a.jpg /Exif/Photo/Aperture 28/10",
         "/p/a.jpg",
         "Edit[/Exif/Photo/Aperture=28/10]"},
        {"tag path with doubled slashes",
         {"/p/a.jpg", "//Exif//Photo/MaxAperture", "28/10"},
         Road::Job,
         "/p/a.jpg //Exif//Photo/MaxAperture 28/10",
         "/p/a.jpg",
         "Edit[/Exif/Photo/MaxAperture=28/10]"},
        {"unknown tag path with its leading slash",
         {"/p/a.jpg", "/Exif/Image/Nothing", "x"},
         Road::Job,
         "/p/a.jpg /Exif/Image/Nothing x",
         "/p/a.jpg",
         Err(32844, "/Exif/Image/Nothing")},
        // A write stores no File or Xmp value: such an edit is refused before
        // any file is touched, not reported done.
        {"Xmp tag path is refused",
         {"/p/a.jpg", "Exif/Image/Artist", "A,", "Xmp/DublinCoreSchema/Title", "T"},
         Road::Job,
         "/p/a.jpg Exif/Image/Artist A, Xmp/DublinCoreSchema/Title T",
         "/p/a.jpg",
         Err(32844, "/Xmp/DublinCoreSchema/Title: задать можно только теги Exif и Iptc; значения File и Xmp только для "
                    "чтения")},
        {"File tag path is refused",
         {"/p/a.jpg", "/File/Main/FileName", "b.jpg"},
         Road::Job,
         "/p/a.jpg /File/Main/FileName b.jpg",
         "/p/a.jpg",
         Err(32844,
             "/File/Main/FileName: задать можно только теги Exif и Iptc; значения File и Xmp только для чтения")},
        {"quoted ImportXML path",
         {"/p/a.jpg", "ImportXML", "/my dir/m.xml"},
         Road::Job,
         "/p/a.jpg ImportXML \"/my dir/m.xml\"",
         "/p/a.jpg",
         "ImportXML[/my dir/m.xml]"},
        {"quoted ImportCSV path",
         {"/p/a.jpg", "ImportCSV", "/my dir/m.txt"},
         Road::Job,
         "/p/a.jpg ImportCSV \"/my dir/m.txt\"",
         "/p/a.jpg",
         "ImportCSV[/my dir/m.txt]"},
        {"quoted ImportExcel path",
         {"/p/a.jpg", "ImportExcel", "/my dir/m.xls"},
         Road::Job,
         "/p/a.jpg ImportExcel \"/my dir/m.xls\"",
         "/p/a.jpg",
         "ImportExcel[/my dir/m.xls]"},
        {"text after a quoted import path",
         {"/p/a.jpg ImportXML \"/my dir/m.xml\" more"},
         Road::Job,
         "/p/a.jpg ImportXML \"/my dir/m.xml\" more",
         "/p/a.jpg",
         Err(32840, FormatResString(ResId::IDS_BATCH_AFTER_QUOTED_PATH, {"\"/my dir/m.xml\"", "more"}))},
        {"blanks after a quoted import path",
         {"/p/a.jpg ImportCSV \"/my dir/m.txt\" \t "},
         Road::Job,
         "/p/a.jpg ImportCSV \"/my dir/m.txt\" \t ",
         "/p/a.jpg",
         "ImportCSV[/my dir/m.txt]"},
        {"unquoted import path with blanks",
         {"/p/a.jpg ImportXML /my dir/m.xml "},
         Road::Job,
         "/p/a.jpg ImportXML /my dir/m.xml ",
         "/p/a.jpg",
         "ImportXML[/my dir/m.xml]"},
        {"unquoted import path from several arguments",
         {"/p/a.jpg", "ImportCSV", "/my", "dir/m.txt"},
         Road::Job,
         "/p/a.jpg ImportCSV /my dir/m.txt",
         "/p/a.jpg",
         "ImportCSV[/my dir/m.txt]"},
        {"text between target and verb is no command",
         {"/p/a.jpg", "notes", "ImportXML", "/x/m.xml"},
         Road::Job,
         "/p/a.jpg notes ImportXML /x/m.xml",
         "/p/a.jpg",
         Err(32844, "/notes")},
        {"import path before the verb is no command",
         {"/p/a.jpg", "/x/m.xml", "ImportXML"},
         Road::Job,
         "/p/a.jpg /x/m.xml ImportXML",
         "/p/a.jpg",
         Err(32844, "/x/m.xml")},
        {"empty ImportExcel path",
         {"/p/a.jpg", "ImportExcel"},
         Road::Job,
         "/p/a.jpg ImportExcel",
         "/p/a.jpg",
         Err(32839, FormatResString(ResId::IDS_BATCH_NO_IMPORT_PATH, {"ImportExcel"}))},
        {"empty ImportXML path",
         {"/p/a.jpg", "ImportXML", ""},
         Road::Job,
         "/p/a.jpg ImportXML ",
         "/p/a.jpg",
         Err(32840, FormatResString(ResId::IDS_BATCH_NO_IMPORT_PATH, {"ImportXML"}))},
        {"empty quoted ImportCSV path",
         {"/p/a.jpg ImportCSV \"\""},
         Road::Job,
         "/p/a.jpg ImportCSV \"\"",
         "/p/a.jpg",
         Err(32841, FormatResString(ResId::IDS_BATCH_NO_IMPORT_PATH, {"ImportCSV"}))},
        {"empty quoted target",
         {"\"\" ExportXML"},
         Road::Job,
         "\"\" ExportXML",
         "",
         Err(32838, FormatResString(ResId::IDS_BATCH_NO_TARGET, {"\"\" ExportXML"}))},
        {"artist with a quoted name",
         {"/p/a.jpg", "Exif/Image/Artist", "John Smith"},
         Road::Job,
         "/p/a.jpg Exif/Image/Artist \"John Smith\"",
         "/p/a.jpg",
         "Edit[/Exif/Image/Artist=John Smith]"},
        {"artist with a blank after the closing quote",
         {"/p/a.jpg Exif/Image/Artist \"John Smith\" "},
         Road::Job,
         "/p/a.jpg Exif/Image/Artist \"John Smith\" ",
         "/p/a.jpg",
         "Edit[/Exif/Image/Artist=John Smith]"},
        {"blanks and a tab after the closing quote, then the next item",
         {"/p/a.jpg Exif/Image/Artist \"John Smith\" \t ,Exif/Image/Make Canon"},
         Road::Job,
         "/p/a.jpg Exif/Image/Artist \"John Smith\" \t ,Exif/Image/Make Canon",
         "/p/a.jpg",
         "Edit[/Exif/Image/Artist=John Smith][/Exif/Image/Make=Canon]"},
        {"comma inside quotes is part of the value",
         {"/p/a.jpg", "Exif/Image/Artist", "Smith, John,", "Exif/Image/Make", "Canon"},
         Road::Job,
         "/p/a.jpg Exif/Image/Artist \"Smith, John\", Exif/Image/Make Canon",
         "/p/a.jpg",
         "Edit[/Exif/Image/Artist=Smith, John][/Exif/Image/Make=Canon]"},
        {"doubled quote inside a quoted value",
         {"/p/a.jpg Exif/Image/Artist \"the \"\"best\"\", one\""},
         Road::Job,
         "/p/a.jpg Exif/Image/Artist \"the \"\"best\"\", one\"",
         "/p/a.jpg",
         "Edit[/Exif/Image/Artist=the \"best\", one]"},
        {"text after the closing quote",
         {"/p/a.jpg Exif/Image/Artist \"John\" Smith, Exif/Image/Make Canon"},
         Road::Job,
         "/p/a.jpg Exif/Image/Artist \"John\" Smith, Exif/Image/Make Canon",
         "/p/a.jpg",
         Err(32843, FormatResString(ResId::IDS_BATCH_AFTER_QUOTE, {"Exif/Image/Artist \"John\"", "Smith"}))},
        {"unclosed quote in a value",
         {"/p/a.jpg Exif/Image/Artist \"unterminated, Exif/Image/Make Canon"},
         Road::Job,
         "/p/a.jpg Exif/Image/Artist \"unterminated, Exif/Image/Make Canon",
         "/p/a.jpg",
         Err(32843, FormatResString(ResId::IDS_BATCH_UNCLOSED_QUOTE,
                                    {"Exif/Image/Artist \"unterminated, Exif/Image/Make Canon"}))},
        {"unclosed quote in an import path",
         {"/p/a.jpg ImportXML \"/my dir/m.xml"},
         Road::Job,
         "/p/a.jpg ImportXML \"/my dir/m.xml",
         "/p/a.jpg",
         Err(32840, FormatResString(ResId::IDS_BATCH_UNCLOSED_QUOTE, {"\"/my dir/m.xml"}))},
        {"command where the target belongs",
         {"ClearExif", "/abs/a.jpg"},
         Road::Job,
         "ClearExif /abs/a.jpg",
         "",
         Err(32838, FormatResString(ResId::IDS_BATCH_COMMAND_FIRST, {"ClearExif"}))},
        {"trailing comma stays outside the quotes",
         {"/p/a.jpg", "Exif/Image/Artist", "John Smith,", "Exif/Image/Make", "Canon"},
         Road::Job,
         "/p/a.jpg Exif/Image/Artist \"John Smith\", Exif/Image/Make Canon",
         "/p/a.jpg",
         "Edit[/Exif/Image/Artist=John Smith][/Exif/Image/Make=Canon]"},
        {"unquoted value keeps inner and trailing blanks",
         {"/p/a.jpg Exif/Image/Model  EOS 5D ,Exif/Image/Make x"},
         Road::Job,
         "/p/a.jpg Exif/Image/Model  EOS 5D ,Exif/Image/Make x",
         "/p/a.jpg",
         "Edit[/Exif/Image/Model=EOS 5D ][/Exif/Image/Make=x]"},
        // Each value its own argument, the commas their own: the blank that
        // joins the arguments is no part of a value.
        {"commas as arguments of their own",
         {"/p/a.jpg", "/Iptc/Application/Keywords", "отпуск", ",", "/Exif/Image/Artist", "Ann", ",",
          "/Exif/Image/Description", "Ann Lee"},
         Road::Job,
         "/p/a.jpg /Iptc/Application/Keywords отпуск, /Exif/Image/Artist Ann, /Exif/Image/Description \"Ann Lee\"",
         "/p/a.jpg",
         "Edit[/Iptc/Application/Keywords=отпуск][/Exif/Image/Artist=Ann][/Exif/Image/Description=Ann Lee]"},
        {"comma glued to the next argument",
         {"/p/a.jpg", "Exif/Image/Artist", "Ann", ",Exif/Image/Make", "Canon"},
         Road::Job,
         "/p/a.jpg Exif/Image/Artist Ann,Exif/Image/Make Canon",
         "/p/a.jpg",
         "Edit[/Exif/Image/Artist=Ann][/Exif/Image/Make=Canon]"},
        {"tab inside an argument is quoted",
         {"/p/a.jpg", "Exif/Image/Artist", "A\tB"},
         Road::Job,
         "/p/a.jpg Exif/Image/Artist \"A\tB\"",
         "/p/a.jpg",
         "Edit[/Exif/Image/Artist=A\tB]"},
        {"argument with a quote is not wrapped",
         {"/p/a.jpg", "Exif/Image/Artist", "\"John Smith\""},
         Road::Job,
         "/p/a.jpg Exif/Image/Artist \"John Smith\"",
         "/p/a.jpg",
         "Edit[/Exif/Image/Artist=John Smith]"},
        {"item without value",
         {"/p/a.jpg", "Exif/Image/Artist"},
         Road::Job,
         "/p/a.jpg Exif/Image/Artist",
         "/p/a.jpg",
         Err(32843, FormatResString(ResId::IDS_BATCH_NO_VALUE, {"Exif/Image/Artist"}))},
        {"item with an empty quoted value",
         {"/p/a.jpg Exif/Image/Artist \"\""},
         Road::Job,
         "/p/a.jpg Exif/Image/Artist \"\"",
         "/p/a.jpg",
         Err(32843, FormatResString(ResId::IDS_BATCH_NO_VALUE, {"Exif/Image/Artist"}))},
        {"item with a lone quote",
         {"/p/a.jpg Exif/Image/Artist \""},
         Road::Job,
         "/p/a.jpg Exif/Image/Artist \"",
         "/p/a.jpg",
         Err(32843, FormatResString(ResId::IDS_BATCH_UNCLOSED_QUOTE, {"Exif/Image/Artist \""}))},
        {"unknown tag path",
         {"/p/a.jpg", "Exif/Image/Nothing", "x"},
         Road::Job,
         "/p/a.jpg Exif/Image/Nothing x",
         "/p/a.jpg",
         Err(32844, "/Exif/Image/Nothing")},
        {"item of blanks has no tag",
         {"/p/a.jpg Exif/Image/Make x, ,Exif/Image/Model y"},
         Road::Job,
         "/p/a.jpg Exif/Image/Make x, ,Exif/Image/Model y",
         "/p/a.jpg",
         Err(32842, FormatResString(ResId::IDS_BATCH_NO_TAG, {"2"}))},
        {"empty items skipped",
         {"/p/a.jpg", ",,Exif/Image/Make", "x,,"},
         Road::Job,
         "/p/a.jpg ,,Exif/Image/Make x,,",
         "/p/a.jpg",
         "Edit[/Exif/Image/Make=x]"},
        {"three commas alone on the process line", {"/p/a.jpg", ",,,"}, Road::SyntaxError, "/p/a.jpg ,,,", "", ""},
        {"target alone", {"/p/a.jpg"}, Road::SyntaxError, "/p/a.jpg", "", ""},
        {"StartUpFolder before the folder",
         {"StartUpFolder", "/abs/dir"},
         Road::StartUpFolder,
         "StartUpFolder /abs/dir",
         "",
         ""},
        {"StartUpFolder after the folder",
         {"/abs/dir", "StartUpFolder"},
         Road::StartUpFolder,
         "/abs/dir StartUpFolder",
         "",
         ""},
        {"StartUpFolder with a folder with blanks",
         {"StartUpFolder", "/my dir"},
         Road::StartUpFolder,
         "StartUpFolder \"/my dir\"",
         "",
         ""},
        {"StartUpFolder alone", {"StartUpFolder"}, Road::StartUpFolder, "StartUpFolder", "", ""},
        {"StartUpFolder with a verb is no job",
         {"StartUpFolder", "/abs/dir", "ExportXML"},
         Road::StartUpFolder,
         "StartUpFolder /abs/dir ExportXML",
         "",
         ""},
        {"command file", {"/x/cmds.txt"}, Road::CommandFile, "/x/cmds.txt", "", ""},
        {"command file with blanks in one argument", {"/x/my cmds.txt"}, Road::CommandFile, "/x/my cmds.txt", "", ""},
        {"command file in a folder with blanks",
         {"/x/my dir/cmds.txt"},
         Road::CommandFile,
         "/x/my dir/cmds.txt",
         "",
         ""},
        {"command file whose name holds a command word",
         {"/x/ClearExif notes.txt"},
         Road::CommandFile,
         "/x/ClearExif notes.txt",
         "",
         ""},
        {"relative command file", {"cmds.txt"}, Road::CommandFile, "cmds.txt", "", ""},
        {"quoted command file keeps its quotes", {"\"/x/cmds.txt\""}, Road::CommandFile, "\"/x/cmds.txt\"", "", ""},
        {"text file with a verb is a job",
         {"/x/cmds.txt", "ExportXML"},
         Road::Job,
         "/x/cmds.txt ExportXML",
         "/x/cmds.txt",
         "ExportXML"},
        {"text file after a target without slash in the rest",
         {"/p/a.jpg", "notes.txt"},
         Road::CommandFile,
         "/p/a.jpg notes.txt",
         "",
         ""},
        {"upper-case TXT is no command file", {"C.TXT"}, Road::SyntaxError, "C.TXT", "", ""},
        {"upper-case TXT with a folder", {"/x/C.TXT"}, Road::SyntaxError, "/x/C.TXT", "", ""},
        {"anything else", {"hello", "world"}, Road::SyntaxError, "hello world", "", ""},
    };
}

// Lets GoogleTest describe a failing parameter by its name instead of dumping the struct's bytes;
// it is found by argument-dependent lookup because it lives in the same namespace as RoadCase.
void PrintTo(const RoadCase& c, std::ostream* os)
{
    *os << c.name;
}

// An empty fixture that only fixes the parameter type; each table row becomes its own test.
class RoadTable : public ::testing::TestWithParam<RoadCase> {};

TEST_P(RoadTable, RoadAndParsedJob)
{
    const RoadCase& c = GetParam();
    // Only the argument vector goes in; the road and the joined line both come back in the result.
    const CommandLineRoad road = ChooseRoad(c.args);
    EXPECT_STREQ(RoadName(road.road), RoadName(c.road));
    EXPECT_EQ(road.line, c.line);
    // A job line is parsed only when both the table and ChooseRoad say Job: a wrong road has
    // already failed above, and parsing a line that is not a job would only add failures that say
    // nothing new.
    if (c.road != Road::Job || road.road != Road::Job) {
        return;
    }
    // Shared with the FakeImageSource that FakeServices creates, which logs each Open, so anything
    // in the log afterwards means the parse touched a file.
    auto log = std::make_shared<Log>();
    try {
        // The second argument false keeps the program's own command classes, because Describe
        // recognizes them by dynamic_cast; a FakeCommand would be reported as "(unknown)".
        CommandLineJob job(road.line, FakeServices(log, false));
        EXPECT_EQ(job.GetPath(), c.target);
        EXPECT_EQ(Describe(job.GetCommand()), c.parsed);
    } catch (const Exception& e) {
        EXPECT_EQ("error: " + e.GetText(), c.parsed);
    }
    // Checked after both the success and the error path: parsing, even one that throws, may look
    // up tag keys but must open no file.
    EXPECT_TRUE(log->empty()) << "parsing opened a file";
}

// GoogleTest allows only letters, digits and underscores in a parameter's name, so each other
// character of the row's name becomes '_', e.g. "file and verb" gives "file_and_verb"; names must
// also stay distinct, so two rows whose names differ only in punctuation would clash.
INSTANTIATE_TEST_SUITE_P(CommandLine, RoadTable, ::testing::ValuesIn(RoadCases()),
                         [](const ::testing::TestParamInfo<RoadCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 // The cast to unsigned char is needed because isalnum is
                                 // undefined for negative char values, which bytes of a non-ASCII
                                 // name would give; each such byte becomes its own underscore.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// Lines as a command file holds them go straight to the job parser.
struct LineCase {
    // The text exactly as a command file line holds it, given to CommandLineJob without passing
    // through ChooseRoad, so blanks in front of it are kept.
    std::string line;
    // Expected GetPath(); read only when the line parses.
    std::string target;
    // Describe() of the parsed command, or an Err text when the constructor throws.
    std::string parsed;
};

// Lines from a command file reach the job parser directly, so they can carry forms that joined
// arguments never produce, such as leading blanks or a bare tab.
TEST(JobLine, CommandFileLinesParse)
{
    // Leading spaces before an unquoted target are skipped, yet a quote after a leading blank is
    // no target quote, so the target ends at the first blank; a leading tab stays part of the
    // target.
    const std::vector<LineCase> cases = {
        // A target without a command or a tag: the syntax error of the
        // process's command line for the same line.
        {"/p/a.jpg ,,,", "/p/a.jpg", Err(32837, FormatResString(ResId::IDS_SYNTAX_NOT_COMMAND, {",,,"}))},
        {"/p/a.jpg , ,\t", "/p/a.jpg", Err(32837, FormatResString(ResId::IDS_SYNTAX_NOT_COMMAND, {","}))},
        {"/p/a.jpg", "/p/a.jpg", Err(32837, FormatResString(ResId::IDS_SYNTAX_NO_COMMAND, {"/p/a.jpg"}))},
        {"\"/p/a b.jpg\"  ", "/p/a b.jpg", Err(32837, FormatResString(ResId::IDS_SYNTAX_NO_COMMAND, {"/p/a b.jpg"}))},
        {"\"/p/a b.jpg\"x /Exif/Image/Artist Ann", "",
         Err(32838, FormatResString(ResId::IDS_BATCH_AFTER_QUOTED_PATH, {"\"/p/a b.jpg\"", "x"}))},
        {"   /p/a.jpg ExportXML", "/p/a.jpg", "ExportXML"},
        // A leading blank: the quote is no target quote, and the target ends at
        // the blank; what follows is no command.
        {" \"/p/a b.jpg\" ExportXML", "\"/p/a", Err(32844, "/b.jpg\"")},
        {"\t/p/a.jpg ClearExif", "\t/p/a.jpg", "ClearExif"},
        {"   ", "", Err(32838, FormatResString(ResId::IDS_BATCH_NO_TARGET, {"   "}))},
        {"/p/a.jpg Iptc/Application/Keywords one,Iptc/Application/Keywords two", "/p/a.jpg",
         "Edit[/Iptc/Application/Keywords=one][/Iptc/Application/Keywords=two]"},
        // A tab ends the tag as a blank does.
        {"/p/a.jpg \tExif/Image/Make\t Canon", "/p/a.jpg", "Edit[/Exif/Image/Make=Canon]"},
        // An unclosed quote around the target: nothing of the line runs.
        {"\"/p/a.jpg ClearExif", "",
         Err(32838, FormatResString(ResId::IDS_BATCH_UNCLOSED_QUOTE, {"\"/p/a.jpg ClearExif"}))},
        // A command word in a value is text, quoted or not.
        {"/p/a.jpg Exif/Image/Artist Studio ClearExif Ltd", "/p/a.jpg",
         "Edit[/Exif/Image/Artist=Studio ClearExif Ltd]"},
        {"/p/a.jpg Exif/Image/Description ImportXML /x/m.xml", "/p/a.jpg",
         "Edit[/Exif/Image/Description=ImportXML /x/m.xml]"},
        {"/p/a.jpg ClearExif ", "/p/a.jpg", "ClearExif"},
        {"/p/a.jpg  ClearExif", "/p/a.jpg", "ClearExif"},
    };
    // Unlike the road table, this loop does not check the log afterwards.
    for (const LineCase& c : cases) {
        // Adds the line to every failure reported inside this iteration, so a failing case can be
        // found among the others.
        SCOPED_TRACE(c.line);
        auto log = std::make_shared<Log>();
        try {
            CommandLineJob job(c.line, FakeServices(log, false));
            EXPECT_EQ(job.GetPath(), c.target);
            EXPECT_EQ(Describe(job.GetCommand()), c.parsed);
        } catch (const Exception& e) {
            EXPECT_EQ("error: " + e.GetText(), c.parsed);
        }
    }
}

// Builds "/p/a.jpg Exif/Image/Make m0,Exif/Image/Make m1,..." with count items joined by commas;
// count 0 leaves only "/p/a.jpg " with its blank; the distinct values m0, m1, ... let a test see
// which item came last.
std::string ItemsLine(int count)
{
    std::string line = "/p/a.jpg ";
    for (int i = 0; i < count; ++i) {
        if (i != 0) {
            line += ',';
        }
        line += "Exif/Image/Make m";
        line += std::to_string(i);
    }
    return line;
}

// Exactly 100 items are accepted and 101 are refused; 100 items followed by ",,," must also parse,
// and that last job passes just by being built without an exception.
TEST(JobLine, AtMostOneHundredItems)
{
    auto log = std::make_shared<Log>();
    CommandLineJob job(ItemsLine(100), FakeServices(log, false));
    const auto* edit = dynamic_cast<const CommandEditMetadata*>(job.GetCommand());
    ASSERT_NE(edit, nullptr);
    // All 100 values are kept, none are merged or dropped.
    ASSERT_EQ(edit->GetValues().size(), 100u);
    // "m99" comes from the hundredth item (i = 99), so the last value is kept in the order the
    // line gives.
    EXPECT_EQ(edit->GetValues().back(), "m99");

    // Building the job with 101 items must throw; reaching ADD_FAILURE means it did not.
    try {
        CommandLineJob tooMany(ItemsLine(101), FakeServices(log, false));
        ADD_FAILURE() << "101 items accepted";
    } catch (const Exception& e) {
        // The expected text names the tag path of the items and the limit "100" as the two values
        // filled into the table's text, under the same id the other item errors of this file use.
        EXPECT_EQ(e.GetText(),
                  Text(32837, FormatResString(ResId::IDS_BATCH_TOO_MANY_ITEMS, {"Exif/Image/Make", "100"})));
    }
    // Empty items do not count.
    CommandLineJob withEmpty(ItemsLine(100) + ",,,", FakeServices(log, false));
}

// The StartUpFolder word may come before or after the folder; quotes around the folder are removed
// and blanks inside them trimmed, so " /my dir " gives "/my dir"; the word alone or empty quotes
// give an empty folder.
TEST(StartUpFolderLine, FolderIsTrimmedAndUnquoted)
{
    EXPECT_EQ(StartUpFolderFromLine("StartUpFolder /abs/dir"), "/abs/dir");
    EXPECT_EQ(StartUpFolderFromLine("/abs/dir StartUpFolder"), "/abs/dir");
    EXPECT_EQ(StartUpFolderFromLine("StartUpFolder \"/my dir\""), "/my dir");
    EXPECT_EQ(StartUpFolderFromLine("StartUpFolder \" /my dir \" "), "/my dir");
    EXPECT_EQ(StartUpFolderFromLine("StartUpFolder"), "");
    EXPECT_EQ(StartUpFolderFromLine("StartUpFolder \"\""), "");
}

// The detail is joined to the message with one blank even when the message already ends in one,
// which gives two blanks, and an empty detail adds nothing; the last check shows a real table
// text, which ends in a blank, getting the same double blank.
TEST(ExceptionText, DetailFollowsAfterOneMoreBlank)
{
    EXPECT_EQ(Exception("A ", "").GetText(), "A ");
    EXPECT_EQ(Exception("A ", "/p").GetText(), "A  /p");
    EXPECT_EQ(Text(32845, "/p/x.jpg"), "Не удается найти путь  /p/x.jpg");
}

// Only the last extension counts, compared without regard to case: ".jpg" alone qualifies, while
// "jpg" without a dot, "a.jpg.xml", "a.tiff2" and an empty name do not.
TEST(SupportedExtensions, EndsCompareWithoutCase)
{
    for (const char* name : {"a.tif", "a.TIFF", "a.JpG", "a.jpeg", "a.nef", "a.srw", "a.xmp", "x.tiff", ".jpg"}) {
        EXPECT_TRUE(HasSupportedExtension(name)) << name;
    }
    for (const char* name : {"a.bmp", "a.jpg.xml", "a.tiff2", "jpg", "a.gif", ""}) {
        EXPECT_FALSE(HasSupportedExtension(name)) << name;
    }
}

} // namespace
