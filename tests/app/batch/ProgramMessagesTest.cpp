// What the program says when it cannot do what it was asked, through the
// real program: syntax errors with the word at fault and the usage lines,
// the window without a display, every failure of the workbook commands with
// its reason, a lock that fails, and the command lines it must take (a
// command file with a byte order mark, a file name with quotes and blanks).
#include "BatchTestSupport.h"

#include "resources/ResourceIds.h"

#include <functional>

using namespace cmdtest;

namespace {

// One row of the message table. The braced rows below fill the fields by position, so the order
// name, arrange, status, err, unprivileged, environment, usage must stay as it is; rows that stop
// after err keep the defaults: privileged, no extra environment, no usage lines.
struct MessageCase {
    const char* name;
    // Prepares the case in the work folder; the program's arguments.
    std::function<std::vector<std::string>(const std::string& work)> arrange;
    int status;
    // The exact standard error, given the work folder.
    std::function<std::string(const std::string& work)> err;
    // Runs the program as an ordinary user (root is refused nothing).
    bool unprivileged = false;
    // Environment entries of the run (RunOptions::environment).
    std::vector<std::string> environment = {};
    // Standard output is the usage lines (else the success text or nothing).
    bool usage = false;
};

std::string SyntaxError(const std::string& reason)
{
    // A syntax error is one framed text followed by the usage lines, all on standard error.
    return Framed(Text(32837, reason)) + testsupport::ReadmeUsage();
}

// A workbook command's failure: its text, then the job's end.
std::string WorkbookFailure(const std::string& text, const std::string& image)
{
    // Two framed blocks in a row: the command's own text, then the job's end line, which names the
    // image.
    return Framed(text) + Framed(Text(32847, image));
}

class ProgramMessages : public ProgramTest {
protected:
    // Runs the program directly unless the case asks for an ordinary user and the test itself runs
    // as root. Only then does it go through setpriv, because as root the permission cases would
    // succeed.
    Outcome RunCase(const MessageCase& c, const std::vector<std::string>& args)
    {
        if (!c.unprivileged || ::geteuid() != 0) {
            return Run(args, {.environment = c.environment});
        }
        // As the user nobody: every folder on the way must let it through.
        for (const std::string& dir : {root, work}) {
            ::chmod(dir.c_str(), 0755);
        }
        // setpriv changes the real and effective user and group and drops the supplementary
        // groups, then execs the built program. The case's arguments follow it unchanged.
        std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                        std::string(ZANDREL_BIN_DIR) + "/zandrel"};
        all.insert(all.end(), args.begin(), args.end());
        return RunCaptured("/usr/bin/setpriv", all, Environment(), root + "/run");
    }
};

// Builds every case. The image helper copies the JPEG fixture into the given folder under the
// given name, replacing any file already there, and returns the full path.
std::vector<MessageCase> MessageCases(const std::string& fixtureJpeg)
{
    const auto image = [fixtureJpeg](const std::string& work, const std::string& name) {
        const std::string path = work + "/" + name;
        std::filesystem::copy_file(fixtureJpeg, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    };
    std::vector<MessageCase> cases = {
        {"help option",
         [](const std::string&) { return std::vector<std::string>{"--help"}; },
         0,
         [](const std::string&) { return std::string(); },
         false,
         {},
         true},
        {"short help option",
         [](const std::string&) { return std::vector<std::string>{"-h"}; },
         0,
         [](const std::string&) { return std::string(); },
         false,
         {},
         true},
        {"command before an absolute file",
         [image](const std::string& work) {
             // With an absolute, existing file after the command, the text comes from
             // IDS_BATCH_COMMAND_FIRST under 32838, not through SyntaxError as with the relative
             // name below.
             return std::vector<std::string>{"ClearExif", image(work, "a.jpg")};
         },
         1,
         [](const std::string&) {
             return Framed(Text(32838, FormatResString(ResId::IDS_BATCH_COMMAND_FIRST, {"ClearExif"})))
                    + testsupport::ReadmeUsage();
         }},
        {"a value without its closing quote",
         [image](const std::string& work) {
             return std::vector<std::string>{image(work, "a.jpg"), "Exif/Image/Artist", "\"Ann"};
         },
         1,
         [](const std::string&) {
             // The unclosed-quote message quotes the tag path and the broken value joined by one
             // blank, exactly as typed.
             return Framed(Text(32843, FormatResString(ResId::IDS_BATCH_UNCLOSED_QUOTE, {"Exif/Image/Artist \"Ann"})))
                    + testsupport::ReadmeUsage();
         }},
        {"a date in a form not taken",
         [image](const std::string& work) {
             return std::vector<std::string>{image(work, "a.jpg"), "Exif/Photo/DateTimeOriginal", "+1 hour"};
         },
         1,
         [](const std::string&) {
             // A date form that is not taken is reported without the usage lines, unlike the
             // syntax errors.
             return Framed(Text(32848, FormatResString(ResId::IDS_BATCH_DATE_FORM, {"+1 hour"})));
         }},
        {"a folder without image files",
         [](const std::string& work) {
             // The folder holds a file, but not one the job counts as an image, so the message
             // names the folder itself.
             WriteFile(work + "/notes.bmp", "BM");
             return std::vector<std::string>{work, "ClearExif"};
         },
         1,
         [](const std::string& work) {
             return Framed(Text(32847, FormatResString(ResId::IDS_BATCH_NO_IMAGES, {work})));
         }},
        {"an Exif edit of a sidecar",
         [](const std::string& work) {
             // A sidecar holds only XMP, so setting an Exif tag in it is refused at the write of
             // the new file.
             std::filesystem::copy_file(Fixture("sidecars/shot_exiftool.xmp"), work + "/shot.xmp");
             return std::vector<std::string>{work + "/shot.xmp", "Exif/Image/Artist", "Ann"};
         },
         1,
         [](const std::string& work) {
             return Framed(Text(
                 32847,
                 work
                     + "/shot.xmp: не удаётся записать новый файл: запись изображений этого формата не "
                       "поддерживается: файл XMP-спутник хранит только XMP: в нём нельзя задать ни одного тега Exif"));
         }},
        {"a value too large for a JPEG's Exif",
         [image](const std::string& work) {
             // The value is 70000 characters, while the expected text reports 70001 bytes, one
             // more than the characters given.
             return std::vector<std::string>{image(work, "a.jpg"), "Exif/Image/Artist", std::string(70000, 'a')};
         },
         1,
         [](const std::string& work) {
             return Framed(
                 Text(32847, work
                                 + "/a.jpg: не удаётся записать новый файл: не удалось записать изображение: "
                                   "Exif.Image.Artist не сохранён: его значение размером 70001 байт не помещается "
                                   "в Exif файла JPEG, который вмещает не более 64 КБ"));
         }},
        {"command before the file",
         [](const std::string&) {
             return std::vector<std::string>{"ClearExif", "p.jpg"};
         },
         1,
         [](const std::string&) {
             // A relative name that does not exist after the command gives the same complaint as
             // the absolute case above, but through the syntax error path with the usage lines.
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
             // An unknown word that is not a case variant of a command is named alone, with no
             // suggestion.
             return std::vector<std::string>{"/p/a.jpg", "ClearExifx"};
         },
         1, [](const std::string&) { return SyntaxError("ClearExifx"); }},
        {"no display", [](const std::string&) { return std::vector<std::string>{}; }, 1,
         [](const std::string&) { return Framed(Text(32835, "нет дисплея: DISPLAY и WAYLAND_DISPLAY не заданы")); }},
        {"ExportExcel into a folder that cannot be written",
         [image](const std::string& work) {
             // The image is copied in before the folder is made read-only. The job can then read
             // it but cannot create a.jpg.xls beside it, which only fails for an ordinary user;
             // hence the true at the end of the case.
             const std::string folder = work + "/locked";
             ::mkdir(folder.c_str(), 0755);
             const std::string path = image(folder, "a.jpg");
             ::chmod(folder.c_str(), 0555);
             return std::vector<std::string>{path, "ExportExcel"};
         },
         1,
         [](const std::string& work) {
             const std::string folder = work + "/locked";
             return WorkbookFailure(
                 Text(32847, "Не удаётся создать файл рядом с \"" + folder + "/a.jpg.xls\": Permission denied."),
                 folder + "/a.jpg");
         },
         true},
        {"ImportExcel of a FIFO",
         [image](const std::string& work) {
             ::mkfifo((work + "/m.xls").c_str(), 0644);
             // The FIFO is made before the image, and the expected text calls it a named pipe, not
             // an ordinary file.
             return std::vector<std::string>{image(work, "a.jpg"), "ImportExcel", work + "/m.xls"};
         },
         1,
         [](const std::string& work) {
             // For ImportExcel failures the workbook path comes first, outside the 32851 text.
             return Framed(
                 work + "/m.xls"
                 + Text(32851, "Не удаётся прочитать " + work + "/m.xls: это именованный канал, а не обычный файл"));
         }},
        {"ImportExcel of a device",
         [image](const std::string& work) {
             return std::vector<std::string>{image(work, "a.jpg"), "ImportExcel", "/dev/zero"};
         },
         1,
         [](const std::string&) {
             return Framed(
                 "/dev/zero"
                 + Text(32851, "Не удаётся прочитать /dev/zero: это символьное устройство, а не обычный файл"));
         }},
        {"ImportExcel of a folder",
         [image](const std::string& work) {
             ::mkdir((work + "/m.xls").c_str(), 0755);
             return std::vector<std::string>{image(work, "a.jpg"), "ImportExcel", work + "/m.xls"};
         },
         1,
         [](const std::string& work) {
             return Framed(work + "/m.xls"
                           + Text(32851, "Не удаётся прочитать " + work + "/m.xls: это папка, а не обычный файл"));
         }},
        {"ImportExcel of a missing workbook",
         [image](const std::string& work) {
             return std::vector<std::string>{image(work, "a.jpg"), "ImportExcel", work + "/none.xls"};
         },
         1,
         [](const std::string& work) {
             // A missing workbook is reported with the system's error text after the path.
             return Framed(work + "/none.xls"
                           + Text(32851, "Не удаётся открыть " + work + "/none.xls: No such file or directory"));
         }},
        {"ImportExcel of a damaged workbook",
         [image](const std::string& work) {
             // Eight fixed bytes followed by 600 filler bytes. The expected message blames the
             // compound file header.
             WriteFile(work + "/m.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, 'x'));
             return std::vector<std::string>{image(work, "a.jpg"), "ImportExcel", work + "/m.xls"};
         },
         1,
         [](const std::string& work) {
             return Framed(work + "/m.xls"
                           + Text(32851, "[Zandrel][Excel Driver] The workbook \"" + work
                                             + "/m.xls\" is damaged: its compound file header is invalid."));
         }},
        {"ImportExcel of a workbook that cannot be read",
         [image](const std::string& work) {
             WriteFile(work + "/m.xls", "x");
             ::chmod((work + "/m.xls").c_str(), 0);
             // Mode 0 makes the open fail with Permission denied for the ordinary user the case
             // runs as.
             return std::vector<std::string>{image(work, "a.jpg"), "ImportExcel", work + "/m.xls"};
         },
         1,
         [](const std::string& work) {
             return Framed(work + "/m.xls" + Text(32851, "Не удаётся открыть " + work + "/m.xls: Permission denied"));
         },
         true},
        {"command file with a byte order mark",
         [image](const std::string& work) {
             const std::string path = image(work, "a.jpg");
             // The line also ends in CR LF. The case expects both the leading bytes and the CR to
             // be dropped, so the line runs and succeeds.
             WriteFile(work + "/cmds.txt", "\xEF\xBB\xBF" + path + " Exif/Image/Artist Ann\r\n");
             return std::vector<std::string>{work + "/cmds.txt"};
         },
         0, [](const std::string&) { return std::string(); }},
        {"a file name with quotes and blanks",
         [image](const std::string& work) {
             // The name with an apostrophe, quotes and a blank travels as one argument, with no
             // shell quoting involved.
             return std::vector<std::string>{image(work, "it's \"quoted\".jpg"), "Exif/Image/Artist", "Ann"};
         },
         0, [](const std::string&) { return std::string(); }},
        {"a file name with quotes and blanks in a command file",
         [image](const std::string& work) {
             const std::string path = image(work, "it's \"quoted\".jpg");
             // In a command file a quoted field writes a literal quote as two quotes. For example,
             // it's "quoted".jpg becomes "…/it's ""quoted"".jpg".
             WriteFile(work + "/cmds.txt", "\"" + work + "/it's \"\"quoted\"\".jpg\" Exif/Image/Artist Ann\n");
             return std::vector<std::string>{work + "/cmds.txt"};
         },
         0, [](const std::string&) { return std::string(); }},
        {"a lock that cannot be taken",
         [image](const std::string& work) {
             // With mode 0 on the image, opening it for the lock fails for the ordinary user.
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
    // A worker setting the program does not take: refused before any file.
    for (const char* workers : {"0", "999", "abc", "4x"}) {
        // All four rows share one name, so a failing one is told apart only by its environment
        // entry. The message repeats the rejected value with the fixed 256.
        cases.push_back(
            {"ZANDREL_WORKERS",
             [image](const std::string& work) {
                 return std::vector<std::string>{image(work, "a.jpg"), "Exif/Image/Artist", "Ann"};
             },
             1,
             [workers](const std::string&) {
                 return Framed(Text(32847, FormatResString(ResId::IDS_BATCH_BAD_WORKERS, {workers, "256"})));
             },
             false,
             {std::string("ZANDREL_WORKERS=") + workers}});
    }
    return cases;
}

// Runs every case in its own numbered folder: case1, case2 and so on. It checks the status, both
// streams, and what happened to the image.
TEST_F(ProgramMessages, EachFailureSaysWhatAndWhy)
{
    int number = 0;
    for (const MessageCase& c : MessageCases(ImageFixture("jpeg/canon_eos_rebel_t4i.jpg"))) {
        SCOPED_TRACE(c.name);
        // Each case in a folder of its own.
        const std::string folder = work + "/case" + std::to_string(++number);
        // ASSERT stops the whole test if the folder cannot be made, since every later case depends
        // on a fresh folder.
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const std::vector<std::string> args = c.arrange(folder);
        const Outcome r = RunCase(c, args);
        EXPECT_EQ(r.status, c.status);
        // Standard output is the usage lines for the help cases, the success text for other
        // successes, and nothing for failures.
        EXPECT_EQ(r.out, c.usage ? testsupport::ReadmeUsage() : c.status == 0 ? Success() : "");
        EXPECT_EQ(r.err, c.err(folder));
        // Only a.jpg directly in the case folder is compared. The locked-folder case keeps its
        // image one level down and is not checked here.
        if (c.status != 0 && Exists(folder + "/a.jpg")) {
            // A failure leaves the image as it was.
            EXPECT_EQ(ReadFile(folder + "/a.jpg"), ReadFile(ImageFixture("jpeg/canon_eos_rebel_t4i.jpg")));
        }
        if (c.status == 0 && !c.usage) {
            // The work was done: the image named has its artist.
            const std::string image = folder + (Exists(folder + "/a.jpg") ? "/a.jpg" : "/it's \"quoted\".jpg");
            // exiftool with -s3 prints the bare value, so the expected output is the artist and a
            // newline.
            EXPECT_EQ(RunCaptured("/usr/bin/exiftool", {"-s3", "-Artist", image}, Environment(), root + "/run").out,
                      "Ann\n");
        }
    }
}

} // namespace
