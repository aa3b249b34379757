// The lines the batch program composes, as a Russian photographer reads them
// on standard error: refusals, a folder job's count, syntax errors with the
// usage lines, a command file's line and a job stopped by a signal. Each
// case runs the real program; every line is the whole Russian text with its
// values (paths, tag paths, numbers, the signal) in place.
#include "BatchTestSupport.h"
#include "tests/support/RussianText.h"

#include <csignal>
#include <functional>
#include <sstream>
#include <thread>

using namespace cmdtest;
using testsupport::HasCyrillic;

namespace {

// Runs the real program and compares each standard error text in full with its Russian wording.
class RussianLines : public ProgramTest {
protected:
    // A folder of `count` copies of one JPEG: img0.jpg, img1.jpg ...
    std::string Album(const std::string& name, int count)
    {
        const std::string folder = work + "/" + name;
        // create_directory does not fail if the folder already exists, but copy_file below does if
        // an image is already there, so each album name is used once.
        std::filesystem::create_directory(folder);
        for (int i = 0; i < count; ++i) {
            std::filesystem::copy_file(Fixture("images/jpeg/orientation_1.jpg"),
                                       folder + "/img" + std::to_string(i) + ".jpg");
        }
        return folder;
    }

    // The program stopped by SIGINT while it waits before the file of that
    // index (the pause hook makes the moment certain).
    Outcome Interrupted(const std::vector<std::string>& args, int index)
    {
        const std::string paused = root + "/paused";
        // One worker keeps the files in order. The pause hook waits before the file of that index
        // and creates the paused path as its signal.
        const Started job = Start(args, root + "/run",
                                  {"ZANDREL_WORKERS=1", "ZANDREL_PAUSE=file" + std::to_string(index) + ":" + paused});
        // Polls for at most 6000 × 10 ms, about a minute, before giving up.
        for (int i = 0; i < 6000 && !fstest::Exists(paused); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The signal is sent even when the pause never came, so the run still ends and its outcome
        // can be inspected.
        EXPECT_TRUE(fstest::Exists(paused));
        ::kill(job.pid, SIGINT);
        return WaitCaptured(job);
    }
};

TEST_F(RussianLines, EachComposedLineIsRussianWithItsValues)
{
    const std::string usage = testsupport::ReadmeUsage();
    struct Case {
        const char* name;
        // Makes the files and runs the program; gives the output and the
        // standard error expected.
        std::function<std::pair<Outcome, std::string>()> run;
        int status;
    };
    // Every case makes its files in the shared work folder under names of its own, so the cases do
    // not disturb each other.
    const Case cases[] = {
        {"a camera raw refused",
         [&] {
             const std::string raw = Copy("images/raw/canon_t4i_syn.cr2", "a.cr2");
             // Each message starts on a blank line: the label, two blanks, then the path and the
             // reason.
             return std::pair{Run({raw, "ClearExif"}),
                              "\nОшибка  " + raw
                                  + ": файл камеры (CR2); удаление его Exif разрушило бы его изображение, поэтому он "
                                    "оставлен как был\n"};
         },
         1},
        {"a folder's count of files done and not written",
         [&] {
             const std::string folder = Album("mixed", 2);
             std::filesystem::copy_file(Fixture("images/raw/nikon_d70s_syn.nef"), folder + "/raw.nef");
             // Two images done and the NEF refused give the folder's count: 2 of 3 files
             // processed, 1 not written.
             return std::pair{Run({folder, "ClearExif"}),
                              "\nОшибка  " + folder
                                  + "/raw.nef: файл камеры (NEF); удаление его Exif разрушило бы его изображение, "
                                    "поэтому он оставлен как был\n"
                                    "\nОшибка  "
                                  + folder + ": обработано файлов: 2 из 3, не записано: 1\n"};
         },
         1},
        {"a date that cannot be shifted",
         [&] {
             const std::string image = Copy("images/jpeg/orientation_1.jpg", "nodate.jpg");
             // The tag path is given without its leading slash, yet the message shows it with one,
             // followed by the shift exactly as typed.
             return std::pair{Run({image, "Exif/Photo/DateTimeOriginal", "+ 0 / 01:00:00"}),
                              "\nНевозможно установить значение  " + image
                                  + ": нет /Exif/Photo/DateTimeOriginal, который можно сдвинуть на + 0 / 01:00:00\n"};
         },
         1},
        {"a File tag to set",
         [&] {
             const std::string image = Copy("images/jpeg/orientation_1.jpg", "file.jpg");
             return std::pair{
                 Run({image, "/File/Main/FileName", "x.jpg"}),
                 std::string("\nНедопустимое имя тега:  /File/Main/FileName: задать можно только теги Exif "
                             "и Iptc; значения File и Xmp только для чтения\n")};
         },
         1},
        {"a misspelt command",
         [&] {
             const std::string image = Copy("images/jpeg/orientation_1.jpg", "typo.jpg");
             // Syntax errors end with the usage lines, which the loop below also requires to hold
             // Cyrillic.
             return std::pair{Run({image, "clearexif"}),
                              "\nСинтаксическая ошибка  clearexif: это не команда (может быть, ClearExif?)\n" + usage};
         },
         1},
        {"the command before the file",
         [&] {
             return std::pair{Run({"ClearExif", "first.jpg"}),
                              "\nСинтаксическая ошибка  ClearExif: сначала указывается файл или папка, затем команда\n"
                                  + usage};
         },
         1},
        {"a command file's failing line",
         [&] {
             const std::string image = Copy("images/jpeg/orientation_1.jpg", "line.jpg");
             const std::string gone = work + "/gone.jpg";
             const std::string commands = work + "/jobs.txt";
             WriteFile(commands, image + " ExportXML\n" + gone + " ExportXML\n");
             return std::pair{Run({commands}),
                              "\nНе удается найти путь  " + gone + "; строка 2 файла " + commands + "\n"};
         },
         1},
        {"a folder job stopped by SIGINT",
         [&] {
             const std::string folder = Album("stopped", 3);
             // Stopping before index 1 leaves img0 done: 1 of 3. The expected status is 130, the
             // usual 128 plus SIGINT.
             return std::pair{Interrupted({folder, "Exif/Image/Artist", "Иван"}, 1),
                              "\nОшибка  " + folder + ": остановлено сигналом SIGINT перед " + folder
                                  + "/img1.jpg, обработано файлов: 1 из 3\n"};
         },
         130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calling run is what makes the files and runs the program, so each case's setup happens
        // only here.
        const auto [r, expected] = c.run();
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, expected);
        std::istringstream lines(r.err);
        // The empty line allowed here is the blank line each message starts with; every other line
        // must carry Cyrillic.
        for (std::string line; std::getline(lines, line);) {
            EXPECT_TRUE(line.empty() || HasCyrillic(line)) << line;
        }
    }
}

} // namespace
