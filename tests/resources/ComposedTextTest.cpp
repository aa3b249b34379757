// Every text the program composes for a user is Russian and comes from the
// string table: each text of the composed ranges reads as Russian, every
// number the sources name there has its text, and no product source passes
// an English literal on to what a user sees (the batch messages, the
// progress log, the reasons images, files and exchanges give).
#include "platform/PlatformText.h"
#include "resources/StringTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadSource(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool HasCyrillic(const std::string& text)
{
    // Cyrillic letters are U+0400..U+04FF: lead bytes D0..D3.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0xD0 && byte <= 0xD3) {
            return true;
        }
    }
    return false;
}

// The English words left in a text once its places and the names it may hold
// (commands, options, tag paths, formats, programs) are set aside: words
// of three or more lower-case Latin letters.
std::vector<std::string> EnglishWords(const std::string& text)
{
    // The exchange files' element and attribute names (count, type, tag,
    // encoding) and the English gloss of a term in parentheses stand as
    // written.
    static const std::set<std::string> names = {"zandrel", "xml",   "txt",  "xls", "proc",  "self", "exe",
                                                "gdb",     "count", "type", "tag", "maker", "note", "encoding"};
    static const std::regex word(R"((^|[^A-Za-z/._-])([a-z]{3,})(?![A-Za-z0-9/]))");
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), word), end; it != end; ++it) {
        if (names.count((*it)[2].str()) == 0) {
            found.push_back((*it)[2].str());
        }
    }
    return found;
}

// The numbers the sources give composed texts: ResourceIds.h's 40000 to
// 40999 and the platform's TextId.
std::map<std::string, unsigned> ComposedIds()
{
    std::map<std::string, unsigned> ids;
    const std::regex resId(R"(constexpr\s+unsigned\s+(\w+)\s*=\s*(\d+)\s*;)");
    const std::string resources = ReadSource(fs::path(ZANDREL_SOURCE_DIR) / "resources/ResourceIds.h");
    for (std::sregex_iterator it(resources.begin(), resources.end(), resId), end; it != end; ++it) {
        const unsigned id = static_cast<unsigned>(std::stoul((*it)[2].str()));
        if (id >= 40000 && id <= 40999) {
            ids[(*it)[1].str()] = id;
        }
    }
    const std::regex textId(R"(^\s*(\w+)\s*=\s*(\d+)\s*,)");
    std::istringstream platform(ReadSource(fs::path(ZANDREL_SOURCE_DIR) / "platform/PlatformText.h"));
    for (std::string line; std::getline(platform, line);) {
        std::smatch m;
        if (std::regex_search(line, m, textId)) {
            ids["TextId::" + m[1].str()] = static_cast<unsigned>(std::stoul(m[2].str()));
        }
    }
    return ids;
}

TEST(ComposedText, EveryComposedTextIsRussian)
{
    const std::map<std::string, unsigned> ids = ComposedIds();
    ASSERT_GE(ids.size(), 150u); // the scan found both lists
    for (const auto& [name, id] : ids) {
        SCOPED_TRACE(name + " = " + std::to_string(id));
        const std::string text = LoadResString(id);
        EXPECT_FALSE(text.empty()) << "no text in the table";
        const bool letters = std::any_of(text.begin(), text.end(), [](char c) { return std::isalpha(c) || c < 0; });
        EXPECT_TRUE(!letters || HasCyrillic(text)) << text;
        EXPECT_EQ(EnglishWords(text), std::vector<std::string>()) << text;
    }
    // The platform reads its texts from the table, not its fallback.
    EXPECT_EQ(PlatformText(TextId::FileCannotWrite, {"/a.jpg", "причина"}),
              "/a.jpg: не удаётся записать файл: причина");
}

// A string literal of a source, with the statement it stands in (its code,
// the literals left out).
struct Literal {
    std::string file;
    int line;
    std::string text;
    std::string statement;
};

// The string literals of a C++ source, comments left out.
std::vector<Literal> LiteralsOf(const std::string& file, const std::string& source)
{
    std::vector<Literal> literals;
    std::vector<Literal> pending;
    std::string statement;
    int line = 1;
    const auto endStatement = [&] {
        for (Literal& literal : pending) {
            literal.statement = statement;
            literals.push_back(std::move(literal));
        }
        pending.clear();
        statement.clear();
    };
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        const char next = i + 1 < source.size() ? source[i + 1] : '\0';
        if (c == '\n') {
            ++line;
        } else if (c == '/' && next == '/') {
            while (i < source.size() && source[i] != '\n') {
                ++i;
            }
            --i;
        } else if (c == '/' && next == '*') {
            i += 2;
            while (i + 1 < source.size() && !(source[i] == '*' && source[i + 1] == '/')) {
                line += source[i] == '\n' ? 1 : 0;
                ++i;
            }
            ++i;
        } else if (c == '\'') {
            ++i;
            while (i < source.size() && source[i] != '\'') {
                i += source[i] == '\\' ? 2 : 1;
            }
        } else if (c == 'R' && next == '"') {
            const std::size_t open = source.find('(', i);
            const std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = source.find(close, open);
            pending.push_back({file, line, source.substr(open + 1, end - open - 1), {}});
            for (std::size_t j = i; j < end; ++j) {
                line += source[j] == '\n' ? 1 : 0;
            }
            i = end + close.size() - 1;
        } else if (c == '"') {
            std::string text;
            ++i;
            while (i < source.size() && source[i] != '"') {
                if (source[i] == '\\' && i + 1 < source.size()) {
                    text += source[i + 1] == 'n' ? ' ' : source[i + 1];
                    i += 2;
                    continue;
                }
                text += source[i++];
            }
            // Literals written one after the other are one text.
            if (!pending.empty() && statement.size() >= 2 && statement.compare(statement.size() - 2, 2, "\"\"") == 0) {
                pending.back().text += text;
            } else {
                pending.push_back({file, line, text, {}});
                statement += "\"\"";
            }
            continue;
        } else if (c == ';' || c == '{' || c == '}') {
            endStatement();
            continue;
        }
        if (c != ' ' && c != '\t' && c != '\n') {
            statement += c;
        }
    }
    endStatement();
    return literals;
}

// Literals that look like English prose but never reach a user as the
// program's own words: the program's literal English texts (kept byte
// for byte), names of threads, file formats and programmer errors.
struct Allowed {
    const char* file;
    const char* text;
};
constexpr Allowed kAllowed[] = {
    // The program's literal English texts.
    {"ui/options/OptionsPropertyDlg.cpp", "Customize columns"},
    {"ui/options/OptionsPropertyDlg.cpp", "Customize 35mm equivalent"},
    {"ui/options/OptionsPropertyDlg.cpp", "Customize export"},
    {"ui/frame/MainFrameFolder.cpp", "Number of Files: %1"},
    {"metadata/TagsRegistry.cpp", "Unknown tag [%08x]"},
    {"metadata/TagsRegistry.cpp", "xmp unknown tag"},
    {"metadata/exchange/ImiExchange.h", "You close the file(.xls), please"},
    {"metadata/ImiVarText.cpp", "Unsupported JIS string"},
    // Names of threads, as tools list them.
    {"app/batch/BatchPool.cpp", "batch worker"},
    {"ui/model/BackgroundWorkers.cpp", "folder reader"},
    {"platform/SafeReplaceGroup.cpp", "folder flush"},
    // Keys and headers of file formats.
    {"metadata/PngExif.cpp", "Raw profile type exif"},
    {"metadata/PngExif.cpp", "Raw profile type APP1"},
    {"metadata/PngExif.cpp", "Raw profile type iptc"},
    {"platform/Settings.cpp", "# Zandrel settings: one value a line, name=type:value "},
    // exiv2's own messages, looked for in its output.
    {"metadata/ImiImage.cpp", "references previously read"},
    {"metadata/ImiImageWrite.cpp", "XMP Toolkit error"},
    // The crash report's own lines, looked for in a report read back, and
    // the kernel's names of mappings.
    {"app/crash/crashreport/ReportView.cpp", "Error occurred at "},
    {"app/crash/crashreport/ReportView.cpp", ", run by "},
    {"app/crash/CrashDump.cpp", "[vvar]"},
    {"app/crash/CrashDump.cpp", "[vsyscall]"},
    // The step names of the safe replace, for tests' traces.
    {"platform/SafeReplace.cpp", "create temporary file"},
    {"platform/SafeReplace.cpp", "mode and owner"},
    {"platform/SafeReplace.cpp", "changed since read"},
    {"platform/SafeReplace.cpp", "flush folder"},
    {"platform/SafeReplace.cpp", "done"},
    {"platform/SafeReplace.cpp", "resolve"},
    {"platform/SafeReplace.cpp", "access"},
    {"platform/SafeReplace.cpp", "write"},
    {"platform/SafeReplace.cpp", "flush"},
    {"platform/SafeReplace.cpp", "close"},
    {"platform/SafeReplace.cpp", "verify"},
    {"platform/SafeReplace.cpp", "lock"},
    {"platform/SafeReplace.cpp", "trash"},
    {"platform/SafeReplace.cpp", "rename"},
    {"platform/SafeReplace.cpp", "stopped"},
    // Type names of the exchange files' template column.
    {"metadata/exchange/ImiMetadataExchange.cpp", "float"},
    {"metadata/exchange/ImiMetadataExchange.cpp", "double"},
    // Names of folders and files.
    {"ui/widgets/HelpTopic.cpp", "help"},
};

// Folders whose texts are not the program's words for a user: the workbook
// driver's diagnostics stand where a system's ODBC driver's would and keep
// its words; the picture decoders' texts go to no user; the dictionary tool
// is a developer's.
// The crash report's lines are the program's own literal English texts.
constexpr const char* kNotScanned[] = {"platform/xlsdriver/", "platform/picture/", "dictionary/tool/",
                                       "app/crash/CrashReporter.cpp", "app/crash/CrashReportFormat.cpp"};

// Code that hands a text on to a user, directly or as a reason.
constexpr const char* kSinks[] = {
    "Show(",           "Notice(",   "Exception(",       "Throw(",    "Refuse(",    "WithMore(",
    "SetMessage(",     "Fail(",     "Failed(",          "fail(",     "message=",   "message+=",
    "reason=",         "why=",      "m_lastErrorText=", "warning+=", "problem=",   "difference=",
    "ReportNoWindow(", "WriteAll(", "FailImport(",      "Log(",      "AppendLog(", "SetStatusText(",
    "fwrite(",         "return"};

bool Skipped(const Literal& literal)
{
    if (HasCyrillic(literal.text) || literal.text.find_first_not_of(' ') == literal.text.find('<')
        || literal.text.find("xmlns") != std::string::npos) {
        return true; // Russian, or XML
    }
    for (const char* code : {"#include", "static_assert", "pthread_setname_np", "Fatal(", "getenv", "setenv",
                             "PauseHook", "_Pragma", "SELECT", "INSERT", "CREATE"}) {
        if (literal.statement.find(code) != std::string::npos) {
            return true;
        }
    }
    for (const Allowed& allowed : kAllowed) {
        if (literal.file == allowed.file && literal.text == allowed.text) {
            return true;
        }
    }
    return false;
}

bool LooksEnglish(const Literal& literal)
{
    static const std::regex prose(R"([A-Za-z]{2,}[,;:'()-]* +[a-z]{2,})");
    if (std::regex_search(literal.text, prose)) {
        return true;
    }
    for (const char* sink : kSinks) {
        if (literal.statement.find(sink) != std::string::npos) {
            return !EnglishWords(literal.text).empty();
        }
    }
    return false;
}

TEST(ComposedText, NoProductSourcePassesAnEnglishLiteralToAUser)
{
    std::vector<std::string> english;
    std::size_t files = 0;
    for (const char* folder : {"platform", "resources", "metadata", "dictionary", "app", "ui"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(ZANDREL_SOURCE_DIR) / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) {
                continue;
            }
            const std::string file = fs::relative(entry.path(), ZANDREL_SOURCE_DIR).string();
            bool scanned = true;
            for (const char* skipped : kNotScanned) {
                scanned = scanned && file.rfind(skipped, 0) != 0;
            }
            if (!scanned) {
                continue;
            }
            ++files;
            for (const Literal& literal : LiteralsOf(file, ReadSource(entry.path()))) {
                if (!Skipped(literal) && LooksEnglish(literal)) {
                    english.push_back(literal.file + ":" + std::to_string(literal.line) + ": \"" + literal.text + "\"");
                }
            }
        }
    }
    EXPECT_GE(files, 250u); // the scan found the sources
    std::string list;
    for (const std::string& line : english) {
        list += line + "\n";
    }
    EXPECT_TRUE(english.empty()) << "English texts for a user; give each a Russian text in the string table "
                                    "(resources/StringTable.cpp) and build the line with FormatResString:\n"
                                 << list;
}

// The scan itself: English handed to a sink is caught, whether prose or one
// word, and the allowed forms are not.
TEST(ComposedText, TheScanCatchesEnglishAndLeavesTheRest)
{
    const auto flagged = [](const std::string& source) {
        std::vector<std::string> texts;
        for (const Literal& literal : LiteralsOf("app/x.cpp", source)) {
            if (!Skipped(literal) && LooksEnglish(literal)) {
                texts.push_back(literal.text);
            }
        }
        return texts;
    };
    using Texts = std::vector<std::string>;
    EXPECT_EQ(flagged("messages.Notice(text + \"; it is kept\");"), Texts{"; it is kept"});
    EXPECT_EQ(flagged("reason = \"stopped\";"), Texts{"stopped"});
    EXPECT_EQ(flagged("x = a + \" of \"\n \"files done\";"), Texts{" of files done"});
    EXPECT_EQ(flagged("Throw(id, path + \": \" + why); // not a command"), Texts{});
    EXPECT_EQ(flagged("messages.Notice(FormatResString(IDS_X, {\"/Exif/Image/Artist\"}));"), Texts{});
    EXPECT_EQ(flagged("const char* kKey = \"cwd\";"), Texts{});
    EXPECT_EQ(flagged("reason = \"файл пуст\";"), Texts{});
}

} // namespace
