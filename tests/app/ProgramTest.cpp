// The program itself: exact bytes on standard output and standard error, and
// the exit status.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestSupport.h"

using namespace apptest;

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* dir : {"home", "config", "data", "tmp"}) {
            std::filesystem::create_directory(scratch / dir);
        }
    }

    // Runs zandrel with the arguments; HOME, the XDG folders and TMPDIR point
    // into the scratch folder.
    Outcome RunProgram(const std::vector<std::string>& args)
    {
        const std::string program = std::string(ZANDREL_BIN_DIR) + "/zandrel";
        std::vector<std::string> env = {
            "HOME=" + (scratch / "home"),
            "XDG_CONFIG_HOME=" + (scratch / "config"),
            "XDG_DATA_HOME=" + (scratch / "data"),
            "TMPDIR=" + (scratch / "tmp"),
            "LC_ALL=C.UTF-8",
        };
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "PATH"}) {
            if (const char* value = std::getenv(name)) {
                env.push_back(std::string(name) + "=" + value);
            }
        }
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);

        const std::string outPath = scratch / "stdout";
        const std::string errPath = scratch / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        Outcome outcome;
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << program;
            return outcome;
        }
        int wstatus = 0;
        ::waitpid(pid, &wstatus, 0);
        outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        outcome.out = ReadFile(outPath);
        outcome.err = ReadFile(errPath);
        return outcome;
    }

    std::string Framed(const std::string& text) { return "\n" + text + "\n"; }

    ScratchFolder scratch;
};

TEST_F(ProgramTest, SuccessOnAFolderWithoutImages)
{
    // Only entries the job passes over: a BMP, a hidden image, a FIFO with an
    // image's name (which must not hold the job up) and a sub-folder.
    const std::string folder = scratch / "photos";
    std::filesystem::create_directory(folder);
    WriteFile(folder + "/pic.bmp", "BM");
    WriteFile(folder + "/.hidden.jpg", "x");
    ASSERT_EQ(::mkfifo((folder + "/f.jpg").c_str(), 0600), 0);
    std::filesystem::create_directory(folder + "/sub.jpg");
    const Outcome r = RunProgram({folder, "ExportXML"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "\n\xD0\x9E\xD0\xBF\xD0\xB5\xD1\x80\xD0\xB0\xD1\x86\xD0\xB8\xD1\x8F \xD0\xB1\xD1\x8B\xD0\xBB\xD0\xB0 "
              "\xD1\x83\xD1\x81\xD0\xBF\xD0\xB5\xD1\x88\xD0\xBD\xD0\xBE \xD0\xB7\xD0\xB0\xD0\xB2\xD0\xB5\xD1\x80"
              "\xD1\x88\xD0\xB5\xD0\xBD\xD0\xB0 \n");
    EXPECT_EQ(r.err, "");
}

TEST_F(ProgramTest, SyntaxError)
{
    const Outcome r = RunProgram({"C.TXT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "\n\xD0\xA1\xD0\xB8\xD0\xBD\xD1\x82\xD0\xB0\xD0\xBA\xD1\x81\xD0\xB8\xD1\x87\xD0\xB5\xD1\x81\xD0\xBA"
              "\xD0\xB0\xD1\x8F \xD0\xBE\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0 \n");
}

TEST_F(ProgramTest, MissingTarget)
{
    const std::string target = scratch / "my photos/missing.jpg";
    const Outcome r = RunProgram({target, "ExportXML"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Framed(Text(32845, target)));
    EXPECT_EQ(r.err,
              "\n\xD0\x9D\xD0\xB5 \xD1\x83\xD0\xB4\xD0\xB0\xD0\xB5\xD1\x82\xD1\x81\xD1\x8F \xD0\xBD\xD0\xB0\xD0\xB9"
              "\xD1\x82\xD0\xB8 \xD0\xBF\xD1\x83\xD1\x82\xD1\x8C  "
                  + target + "\n");
}

TEST_F(ProgramTest, UnsupportedExtension)
{
    const std::string target = scratch / "pic.bmp";
    WriteFile(target, "BM");
    const Outcome r = RunProgram({target, "ClearExif"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Framed(Text(32846, target)));
}

TEST_F(ProgramTest, CommandFiles)
{
    for (const char* dir : {"one", "two", "three"}) {
        std::filesystem::create_directory(scratch / dir);
    }
    const std::string good = scratch / "good.txt";
    WriteFile(good, scratch / "one ExportXML\r\n" + scratch / "two ClearExif\r\n" + scratch / "three ExportCSV\r\n");
    Outcome r = RunProgram({good});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Framed(Text(32834)));
    EXPECT_EQ(r.err, "");

    // The third line would end the batch with its own syntax error if it ran.
    const std::string failing = scratch / "failing cmds.txt";
    WriteFile(failing, scratch / "one ExportXML\n" + scratch / "gone ExportXML\n\"\" ExportXML\n");
    r = RunProgram({failing});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Framed(Text(32845, scratch / "gone" + "; line 2 of " + failing)));

    const std::string empty = scratch / "empty.txt";
    WriteFile(empty, "\r\n\r\n\n");
    r = RunProgram({empty});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\n\n");
    EXPECT_EQ(r.err, "");

    r = RunProgram({"\"" + good + "\""});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Framed(LoadResString(32833) + "\"" + good + "\""));
}

// The program's environment names no display (no DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM): the window road says that the window cannot be made and
// fails, without a crash report; the start folder is stored first.
TEST_F(ProgramTest, WindowRoadWithoutDisplay)
{
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"StartUpFolder", scratch.Path()}}) {
        const Outcome r = RunProgram(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, Framed(Text(32835)));
        EXPECT_FALSE(std::filesystem::exists(scratch / "tmp/errlog.txt"));
    }
    EXPECT_NE(ReadFile(scratch / "config/Brenholt/Zandrel.conf").find(scratch.Path()), std::string::npos);
    const Outcome r = RunProgram({"StartUpFolder"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Framed(Text(32836)));
}

} // namespace

// Real images through the program.
class ProgramImageTest : public ProgramTest {
protected:
    std::string Fixture(const char* name) { return std::string(ZANDREL_TEST_DATA) + "/images/jpeg/" + name; }
    void Copy(const char* name, const std::string& to)
    {
        std::filesystem::copy_file(Fixture(name), to);
        std::filesystem::permissions(to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
};

TEST_F(ProgramImageTest, FolderWithDamagedThirdImage)
{
    const std::string folder = scratch / "photos";
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(scratch / "elsewhere");
    Copy("orientation_1.jpg", folder + "/a.jpg");
    Copy("exif_xmp_1x1.jpg", scratch / "elsewhere/real.jpg");
    std::filesystem::create_symlink("../elsewhere/real.jpg", folder + "/b.jpg");
    WriteFile(folder + "/c.jpg", "this is no image");
    Copy("orientation_1.jpg", folder + "/d.jpg");
    Copy("orientation_1.jpg", folder + "/.hidden.jpg");
    WriteFile(folder + "/e.bmp", "BM");
    ASSERT_EQ(::mkfifo((folder + "/f.jpg").c_str(), 0600), 0);

    const Outcome r = RunProgram({folder, "ExportXML"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The file that stopped the job, exiv2's reason, and how far it got.
    EXPECT_EQ(r.err, Framed(Text(32847, folder
                                            + "/c.jpg: the image cannot be opened (Failed to read input data (20)); "
                                              "2 of 4 files done")));
    EXPECT_TRUE(std::filesystem::exists(folder + "/a.jpg.xml"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/b.jpg.xml"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/c.jpg.xml"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/d.jpg.xml"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/.hidden.jpg.xml"));
}

TEST_F(ProgramImageTest, FileTargetAndCommandFile)
{
    const std::string image = scratch / "my photos/a.jpg";
    std::filesystem::create_directory(scratch / "my photos");
    Copy("orientation_1.jpg", image);
    Outcome r = RunProgram({image, "ExportXML"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Framed(Text(32834)));
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::exists(image + ".xml"));

    const std::string cmds = scratch / "cmds.txt";
    WriteFile(cmds, "\"" + image + "\" ExportCSV\r\n\"" + image + "\" ExportXML\r\n\"" + image + "\" ClearExif\r\n");
    r = RunProgram({cmds});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Framed(Text(32834)));
    EXPECT_TRUE(std::filesystem::exists(image + ".txt"));
}
