// The program itself: exact bytes on standard output and standard error, and
// the exit status.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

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

    // Starts `program` with the arguments; HOME, the XDG folders and TMPDIR
    // point into the scratch folder. Standard output goes to `outFd` when it
    // is given, else to the file "stdout"; standard error to "stderr". The
    // process id, or 0 with a test failure.
    pid_t StartProgram(const std::string& program, const std::vector<std::string>& args, int outFd = -1)
    {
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
        if (outFd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, outFd, 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << program;
            return 0;
        }
        return pid;
    }

    // The exit status of a started program, 128 + the signal when one ended it.
    static int WaitFor(pid_t pid)
    {
        int wstatus = 0;
        while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }

    // Runs zandrel (or `program`) with the arguments to its end.
    Outcome RunProgram(const std::vector<std::string>& args, const std::string& program = Zandrel())
    {
        Outcome outcome;
        const pid_t pid = StartProgram(program, args);
        if (pid == 0) {
            return outcome;
        }
        outcome.status = WaitFor(pid);
        outcome.out = ReadFile(scratch / "stdout");
        outcome.err = ReadFile(scratch / "stderr");
        return outcome;
    }

    static std::string Zandrel() { return std::string(ZANDREL_BIN_DIR) + "/zandrel"; }

    std::string Framed(const std::string& text) { return "\n" + text + "\n"; }

    ScratchFolder scratch;
};

TEST_F(ProgramTest, AFolderWithoutImagesSaysSo)
{
    // Only entries the job passes over: a BMP, a hidden image, a FIFO with an
    // image's name (which must not hold the job up) and a sub-folder. The job
    // did nothing: no success.
    const std::string folder = scratch / "photos";
    std::filesystem::create_directory(folder);
    WriteFile(folder + "/pic.bmp", "BM");
    WriteFile(folder + "/.hidden.jpg", "x");
    ASSERT_EQ(::mkfifo((folder + "/f.jpg").c_str(), 0600), 0);
    std::filesystem::create_directory(folder + "/sub.jpg");
    const Outcome r = RunProgram({folder, "ExportXML"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Framed(Text(32847, FormatResString(ResId::IDS_BATCH_NO_IMAGES, {folder}))));
    EXPECT_EQ(r.err, "\n\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0  " + folder
                         + ": \xD0\xB2 \xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB5 \xD0\xBD\xD0\xB5\xD1\x82 "
                           "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB\xD0\xBE\xD0\xB2 \xD0\xB8\xD0\xB7\xD0\xBE\xD0\xB1"
                           "\xD1\x80\xD0\xB0\xD0\xB6\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xB9\n");
}

TEST_F(ProgramTest, SyntaxError)
{
    const Outcome r = RunProgram({"C.TXT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "\n\xD0\xA1\xD0\xB8\xD0\xBD\xD1\x82\xD0\xB0\xD0\xBA\xD1\x81\xD0\xB8\xD1\x87\xD0\xB5\xD1\x81\xD0\xBA"
              "\xD0\xB0\xD1\x8F \xD0\xBE\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0  C.TXT: no command after the file or "
              "folder\n"
                  + testsupport::ReadmeUsage());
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
        std::filesystem::copy_file(std::string(ZANDREL_TEST_DATA) + "/images/jpeg/orientation_1.jpg",
                                   scratch / dir + "/a.jpg");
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
        EXPECT_EQ(r.err, Framed(Text(32835, "no display: DISPLAY and WAYLAND_DISPLAY are not set")));
        EXPECT_FALSE(std::filesystem::exists(scratch / "tmp/errlog.txt"));
    }
    EXPECT_NE(ReadFile(scratch / "config/Brenholt/Zandrel.conf").find(scratch.Path()), std::string::npos);
    const Outcome r = RunProgram({"StartUpFolder"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Framed(Text(32836)));
}

// zandrel hands the window roads to zandrel-window, which it finds beside its
// own file. When that program is missing or cannot be run, the window road
// says which path failed and why and ends with status 2; the start-folder
// road still checks and stores its folder first.
TEST_F(ProgramTest, WindowProgramThatCannotStart)
{
    const std::string bin = scratch / "bin";
    std::filesystem::create_directory(bin);
    std::filesystem::copy_file(Zandrel(), bin + "/zandrel");
    // As /proc/self/exe names it, links resolved.
    const std::string window = std::filesystem::canonical(bin).string() + "/zandrel-window";
    struct Case {
        const char* name;
        bool present; // a zandrel-window without execute permission
        std::vector<std::string> args;
        const char* reason;
    };
    const Case cases[] = {
        {"missing, no argument", false, {}, "No such file or directory"},
        {"missing, one empty argument", false, {""}, "No such file or directory"},
        {"missing, start folder", false, {"StartUpFolder", scratch / "photos"}, "No such file or directory"},
        {"not executable", true, {}, "Permission denied"},
    };
    std::filesystem::create_directory(scratch / "photos");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.present) {
            WriteFile(window, "#!/bin/sh\nexit 0\n");
            std::filesystem::permissions(window, std::filesystem::perms::owner_read);
        }
        const Outcome r = RunProgram(c.args, bin + "/zandrel");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "zandrel: cannot start the window program " + window + ": " + c.reason + "\n");
    }
    EXPECT_NE(ReadFile(scratch / "config/Brenholt/Zandrel.conf").find(scratch / "photos"), std::string::npos);
    // A missing start folder is still the start-folder road's own error.
    const Outcome r = RunProgram({"StartUpFolder", scratch / "none"}, bin + "/zandrel");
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
    // The file that could not be read, exiv2's reason; the job goes on past
    // it and says how far it got.
    EXPECT_EQ(r.err, Framed(Text(32847, folder + "/c.jpg: the image cannot be opened (Failed to read input data (20))"))
                         + Framed(Text(32847, folder + ": 3 of 4 files done, 1 not written")));
    EXPECT_TRUE(std::filesystem::exists(folder + "/a.jpg.xml"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/b.jpg.xml"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/c.jpg.xml"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/d.jpg.xml"));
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

// The program users start links none of the window mode: a batch job maps no
// Qt library into the process. Its standard output is a pipe that is already
// full, so the process stops in the write of its result line, with every
// library it ever loads in place, and its maps are read then.
TEST_F(ProgramImageTest, BatchRunMapsNoQtLibrary)
{
    const std::string image = scratch / "a.jpg";
    Copy("orientation_1.jpg", image);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const int flags = ::fcntl(fds[1], F_GETFL);
    ASSERT_EQ(::fcntl(fds[1], F_SETFL, flags | O_NONBLOCK), 0);
    const std::string filler(4096, 'x');
    std::size_t filled = 0;
    for (ssize_t n; (n = ::write(fds[1], filler.data(), filler.size())) > 0;) {
        filled += static_cast<std::size_t>(n);
    }
    ASSERT_EQ(::fcntl(fds[1], F_SETFL, flags), 0);

    const pid_t pid = StartProgram(Zandrel(), {image, "ExportXML"}, fds[1]);
    ::close(fds[1]);
    ASSERT_NE(pid, 0);
    // Waits for the write the full pipe holds up (or for the end, if the
    // process never gets there).
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string writing = std::to_string(SYS_write) + " ";
    std::string maps;
    std::string exe;
    for (int tries = 0; tries < 3000; ++tries) {
        if (ReadFile(proc + "/syscall").rfind(writing, 0) == 0) {
            maps = ReadFile(proc + "/maps");
            exe = std::filesystem::read_symlink(proc + "/exe").string();
            break;
        }
        ::usleep(10 * 1000);
    }
    std::string out;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    EXPECT_EQ(WaitFor(pid), 0) << ReadFile(scratch / "stderr");
    EXPECT_EQ(out.substr(std::min(filled, out.size())), Framed(Text(32834)));
    EXPECT_TRUE(std::filesystem::exists(image + ".xml"));

    EXPECT_EQ(exe, Zandrel());
    // The maps were read, and they are the batch job's.
    ASSERT_NE(maps.find("libexiv2"), std::string::npos) << maps;
    EXPECT_EQ(maps.find("libQt"), std::string::npos) << maps;
}
