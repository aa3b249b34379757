// Import files and command files that are no regular files: a FIFO without a
// writer, a folder and a device (/dev/zero, which never ends). Each is refused
// at once with a message that names it, the job ends with exit status 1 and
// the image is left as it was. The program runs under timeout(1), so a
// reader that waits or reads forever fails the case instead of hanging.
#include "BatchTestSupport.h"

#include <sys/stat.h>

using namespace cmdtest;

namespace {

enum class Kind { Fifo, Folder, Device };

struct KindCase {
    const char* name;
    Kind kind;
    const char* reason; // how the refusal names the kind
};

const KindCase kKinds[] = {
    {"fifo", Kind::Fifo, "это именованный канал, а не обычный файл"},
    {"folder", Kind::Folder, "это папка, а не обычный файл"},
    {"device", Kind::Device, "это символьное устройство, а не обычный файл"},
};

enum class Use { ImportXML, ImportCSV, ImportExcel, CommandFile };

struct UseCase {
    const char* name;
    Use use;
    const char* suffix; // the file's name ends so
};

const UseCase kUses[] = {
    {"ImportXML", Use::ImportXML, ".xml"},
    {"ImportCSV", Use::ImportCSV, ".txt"},
    {"ImportExcel", Use::ImportExcel, ".xls"},
    {"command file", Use::CommandFile, ".txt"},
};

constexpr const char* kTimeout = "/usr/bin/timeout";

class FileKinds : public ProgramTest {
protected:
    // A path of the kind, its name ending in `suffix`; the device is reached
    // through a link so that the name can carry the suffix.
    std::string Make(Kind kind, const std::string& suffix)
    {
        const std::string path = work + "/input" + suffix;
        switch (kind) {
        case Kind::Fifo:
            EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Kind::Folder:
            EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
            break;
        case Kind::Device:
            EXPECT_EQ(::symlink("/dev/zero", path.c_str()), 0);
            break;
        }
        return path;
    }

    // The program under a time limit: status 124 when it had to be stopped.
    Outcome RunLimited(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {"--kill-after=5", "20", std::string(ZANDREL_BIN_DIR) + "/zandrel"};
        all.insert(all.end(), args.begin(), args.end());
        return RunCaptured(kTimeout, all, Environment(), root + "/run");
    }
};

TEST_F(FileKinds, RefusedAtOnceWithTheFileNamed)
{
    for (const UseCase& use : kUses) {
        for (const KindCase& kind : kKinds) {
            SCOPED_TRACE(std::string(use.name) + " from a " + kind.name);
            std::filesystem::remove_all(work);
            std::filesystem::create_directories(work);
            const std::string image = Copy("commands/keywords.jpg", "img.jpg");
            const std::string before = ReadFile(image);
            const std::string input = Make(kind.kind, use.suffix);

            Outcome r;
            std::string expected;
            switch (use.use) {
            case Use::ImportXML:
                r = RunLimited({image, "ImportXML", input});
                expected = Framed(Text(32853, "Не удаётся прочитать " + input + ": " + kind.reason));
                break;
            case Use::ImportCSV:
                r = RunLimited({image, "ImportCSV", input});
                expected = Framed(Text(32846, "Не удаётся прочитать " + input + ": " + kind.reason));
                break;
            case Use::ImportExcel:
                // The workbook is refused before any image, as the other
                // import files are.
                r = RunLimited({image, "ImportExcel", input});
                expected = Framed(input + Text(32851, "Не удаётся прочитать " + input + ": " + kind.reason));
                break;
            case Use::CommandFile:
                r = RunLimited({input});
                expected = Framed(LoadResString(32833) + input);
                break;
            }
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, expected);
            EXPECT_EQ(ReadFile(image), before);
            EXPECT_TRUE(TrashFiles().empty());
        }
    }
}

} // namespace
