// What the program says when it cannot do what it was asked, through the
// real program: syntax errors with the word at fault and the usage lines,
// the window without a display, every failure of the workbook commands with
// its reason, a lock that fails, and the command lines it must take (a
// command file with a byte order mark, a file name with quotes and blanks).
#include "BatchTestSupport.h"

#include <functional>

using namespace cmdtest;

namespace {

struct MessageCase {
    const char* name;
    // Prepares the case in the work folder; the program's arguments.
    std::function<std::vector<std::string>(const std::string& work)> arrange;
    int status;
    // The exact standard error, given the work folder.
    std::function<std::string(const std::string& work)> err;
    // Runs the program as an ordinary user (root is refused nothing).
    bool unprivileged = false;
};

std::string SyntaxError(const std::string& reason)
{
    return Framed(Text(32837, reason)) + testsupport::ReadmeUsage();
}

// A workbook command's failure: its text, then the job's end.
std::string WorkbookFailure(const std::string& text, const std::string& image)
{
    return Framed(text) + Framed(Text(32847, image));
}

class ProgramMessages : public ProgramTest {
protected:
    Outcome RunCase(const MessageCase& c, const std::vector<std::string>& args)
    {
        if (!c.unprivileged || ::geteuid() != 0) {
            return Run(args);
        }
        // As the user nobody: every folder on the way must let it through.
        for (const std::string& dir : {root, work}) {
            ::chmod(dir.c_str(), 0755);
        }
        std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                        std::string(ZANDREL_BIN_DIR) + "/zandrel"};
        all.insert(all.end(), args.begin(), args.end());
        return RunCaptured("/usr/bin/setpriv", all, Environment(), root + "/run");
    }
};

std::vector<MessageCase> MessageCases(const std::string& fixtureJpeg)
{
    const auto image = [fixtureJpeg](const std::string& work, const std::string& name) {
        const std::string path = work + "/" + name;
        std::filesystem::copy_file(fixtureJpeg, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    };
    return {
        {"help option", [](const std::string&) { return std::vector<std::string>{"--help"}; }, 1,
         [](const std::string&) { return SyntaxError("--help: это не команда"); }},
        {"short help option", [](const std::string&) { return std::vector<std::string>{"-h"}; }, 1,
         [](const std::string&) { return SyntaxError("-h: это не команда"); }},
        {"command before the file",
         [](const std::string&) {
             return std::vector<std::string>{"ClearExif", "p.jpg"};
         },
         1,
         [](const std::string&) {
             return SyntaxError("ClearExif: сначала указывается файл или папка, затем команда");
         }},
        {"command word in lower case",
         [](const std::string&) {
             return std::vector<std::string>{"p.jpg", "clearexif"};
         },
         1, [](const std::string&) { return SyntaxError("clearexif: это не команда (может быть, ClearExif?)"); }},
        {"file without a command", [](const std::string&) { return std::vector<std::string>{"p.jpg"}; }, 1,
         [](const std::string&) { return SyntaxError("p.jpg: после файла или папки нет команды"); }},
        {"a syntax error of the job grammar",
         [](const std::string&) {
             return std::vector<std::string>{"/p/a.jpg", "ClearExifx"};
         },
         1, [](const std::string&) { return SyntaxError("ClearExifx"); }},
        {"no display", [](const std::string&) { return std::vector<std::string>{}; }, 1,
         [](const std::string&) { return Framed(Text(32835, "нет дисплея: DISPLAY и WAYLAND_DISPLAY не заданы")); }},
        {"ExportExcel into a folder that cannot be written",
         [image](const std::string& work) {
             const std::string folder = work + "/locked";
             ::mkdir(folder.c_str(), 0755);
             const std::string path = image(folder, "a.jpg");
             ::chmod(folder.c_str(), 0555);
             return std::vector<std::string>{path, "ExportExcel"};
         },
         1,
         [](const std::string& work) {
             const std::string folder = work + "/locked";
             return WorkbookFailure(Text(32847, "[Zandrel][Excel Driver] Cannot open the workbook \"" + folder
                                                    + "/a.jpg.xls\" for writing: its "
                                                      "folder \""
                                                    + folder + "\" cannot be written (Permission denied)."),
                                    folder + "/a.jpg");
         },
         true},
        {"ImportExcel of a FIFO",
         [image](const std::string& work) {
             ::mkfifo((work + "/m.xls").c_str(), 0644);
             return std::vector<std::string>{image(work, "a.jpg"), "ImportExcel", work + "/m.xls"};
         },
         1,
         [](const std::string& work) {
             return WorkbookFailure(
                 work + "/m.xls"
                     + Text(32851, "Не удаётся прочитать " + work + "/m.xls: это именованный канал, а не обычный файл"),
                 work + "/a.jpg");
         }},
        {"ImportExcel of a device",
         [image](const std::string& work) {
             return std::vector<std::string>{image(work, "a.jpg"), "ImportExcel", "/dev/zero"};
         },
         1,
         [](const std::string& work) {
             return WorkbookFailure(
                 "/dev/zero"
                     + Text(32851, "Не удаётся прочитать /dev/zero: это символьное устройство, а не обычный файл"),
                 work + "/a.jpg");
         }},
        {"ImportExcel of a folder",
         [image](const std::string& work) {
             ::mkdir((work + "/m.xls").c_str(), 0755);
             return std::vector<std::string>{image(work, "a.jpg"), "ImportExcel", work + "/m.xls"};
         },
         1,
         [](const std::string& work) {
             return WorkbookFailure(
                 work + "/m.xls" + Text(32851, "Не удаётся прочитать " + work + "/m.xls: это папка, а не обычный файл"),
                 work + "/a.jpg");
         }},
        {"ImportExcel of a missing workbook",
         [image](const std::string& work) {
             return std::vector<std::string>{image(work, "a.jpg"), "ImportExcel", work + "/none.xls"};
         },
         1,
         [](const std::string& work) {
             return WorkbookFailure(
                 work + "/none.xls"
                     + Text(32851, "Не удаётся открыть " + work + "/none.xls: No such file or directory"),
                 work + "/a.jpg");
         }},
        {"ImportExcel of a damaged workbook",
         [image](const std::string& work) {
             WriteFile(work + "/m.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, 'x'));
             return std::vector<std::string>{image(work, "a.jpg"), "ImportExcel", work + "/m.xls"};
         },
         1,
         [](const std::string& work) {
             return WorkbookFailure(
                 work + "/m.xls"
                     + Text(32851, "[Zandrel][Excel Driver] The workbook \"" + work
                                       + "/m.xls\" is damaged: its compound file header is invalid."),
                 work + "/a.jpg");
         }},
        {"ImportExcel of a workbook that cannot be read",
         [image](const std::string& work) {
             WriteFile(work + "/m.xls", "x");
             ::chmod((work + "/m.xls").c_str(), 0);
             return std::vector<std::string>{image(work, "a.jpg"), "ImportExcel", work + "/m.xls"};
         },
         1,
         [](const std::string& work) {
             return WorkbookFailure(work + "/m.xls"
                                        + Text(32851, "Не удаётся открыть " + work + "/m.xls: Permission denied"),
                                    work + "/a.jpg");
         },
         true},
        {"command file with a byte order mark",
         [image](const std::string& work) {
             const std::string path = image(work, "a.jpg");
             WriteFile(work + "/cmds.txt", "\xEF\xBB\xBF" + path + " Exif/Image/Artist Ann\r\n");
             return std::vector<std::string>{work + "/cmds.txt"};
         },
         0, [](const std::string&) { return std::string(); }},
        {"a file name with quotes and blanks",
         [image](const std::string& work) {
             return std::vector<std::string>{image(work, "it's \"quoted\".jpg"), "Exif/Image/Artist", "Ann"};
         },
         0, [](const std::string&) { return std::string(); }},
        {"a file name with quotes and blanks in a command file",
         [image](const std::string& work) {
             const std::string path = image(work, "it's \"quoted\".jpg");
             WriteFile(work + "/cmds.txt", "\"" + work + "/it's \"\"quoted\"\".jpg\" Exif/Image/Artist Ann\n");
             return std::vector<std::string>{work + "/cmds.txt"};
         },
         0, [](const std::string&) { return std::string(); }},
        {"a lock that cannot be taken",
         [image](const std::string& work) {
             const std::string path = image(work, "a.jpg");
             ::chmod(path.c_str(), 0);
             return std::vector<std::string>{path, "Exif/Image/Artist", "Ann"};
         },
         1,
         [](const std::string& work) {
             return Framed(
                 Text(32847, work + "/a.jpg: не удаётся открыть файл, чтобы заблокировать его: Permission denied"));
         },
         true},
    };
}

TEST_F(ProgramMessages, EachFailureSaysWhatAndWhy)
{
    int number = 0;
    for (const MessageCase& c : MessageCases(ImageFixture("jpeg/canon_eos_rebel_t4i.jpg"))) {
        SCOPED_TRACE(c.name);
        // Each case in a folder of its own.
        const std::string folder = work + "/case" + std::to_string(++number);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const std::vector<std::string> args = c.arrange(folder);
        const Outcome r = RunCase(c, args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.status == 0 ? Success() : "");
        EXPECT_EQ(r.err, c.err(folder));
        if (c.status == 0) {
            // The work was done: the image named has its artist.
            const std::string image = folder + (Exists(folder + "/a.jpg") ? "/a.jpg" : "/it's \"quoted\".jpg");
            EXPECT_EQ(RunCaptured("/usr/bin/exiftool", {"-s3", "-Artist", image}, Environment(), root + "/run").out,
                      "Ann\n");
        }
    }
}

} // namespace
