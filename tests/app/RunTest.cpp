// Run: roads, command files, the start folder and the reporting, in process
// with a stand-in registry and commands, in a private home (the start-folder
// road stores its folder in the settings).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/Run.h"
#include "platform/Settings.h"

using namespace apptest;

namespace {

// What one Run call wrote to each stream, with the exit status it returned.
struct Captured {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs Run in process with both streams sent to POSIX memory streams, so a test sees exactly what
// each stream got. The window runner defaults to empty, the case in which the window roads report
// kExitNoWindow (see WindowAndStartFolderRoads).
Captured RunCaptured(const std::vector<std::string>& args, const JobServices& services, WindowRunner window = {})
{
    char* outBuffer = nullptr;
    char* errBuffer = nullptr;
    std::size_t outSize = 0;
    std::size_t errSize = 0;
    std::FILE* out = ::open_memstream(&outBuffer, &outSize);
    std::FILE* err = ::open_memstream(&errBuffer, &errSize);
    RunContext context;
    context.services = services;
    context.out = out;
    context.err = err;
    context.window = std::move(window);
    Captured result;
    result.status = Run(args, context);
    // open_memstream makes its buffer pointer and size valid only after fflush or fclose, so both
    // streams are closed before the buffers are copied; reading earlier could miss output.
    std::fclose(out);
    std::fclose(err);
    result.out.assign(outBuffer, outSize);
    result.err.assign(errBuffer, errSize);
    // The memory-stream buffers are malloc'd and belong to the caller, so they are released with
    // free once copied.
    std::free(outBuffer);
    std::free(errBuffer);
    return result;
}

// The expected shape of a report on either stream: the text between two newlines, e.g. "ok"
// becomes "\nok\n".
std::string Framed(const std::string& text)
{
    return "\n" + text + "\n";
}

class RunFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            WriteFile(scratch / name, name);
        }
        WriteFile(scratch / "bad.jpg", "damaged");
    }

    // Rewrites scratch/cmds.txt on each call, so a test that needs two command files must take the
    // second path elsewhere.
    std::string Commands(const std::string& text)
    {
        const std::string path = scratch / "cmds.txt";
        WriteFile(path, text);
        return path;
    }

    // The settings' "cwd", or "(none)".
    static std::string StoredStartFolder()
    {
        CSettingsKey key;
        std::string folder = "(none)";
        // With no settings to open, "(none)" is returned unchanged, which the test below relies on
        // after deleting the settings file.
        if (SUCCEEDED(key.Open())) {
            key.QueryStringValue("cwd", folder);
        }
        return folder;
    }

    // The order matters. homeRoot is built before home points at it, and members are destroyed in
    // reverse, so the home is restored before its folder is removed.
    ScratchFolder homeRoot{"zandrel-home"};
    const testsupport::ScopedHome home{homeRoot.Path()};
    ScratchFolder scratch;
    // Shared with the fake services, which log "open <path> <content>" and "exec" for each job.
    std::shared_ptr<Log> log = std::make_shared<Log>();
};

TEST_F(RunFixture, JobSuccessGoesToStandardOutput)
{
    const Captured r = RunCaptured({scratch / "a.jpg", "ExportXML"}, FakeServices(log));
    EXPECT_EQ(r.status, kExitSuccess);
    EXPECT_EQ(r.out, Framed(Text(32834)));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(*log, (Log{"open " + (scratch / "a.jpg") + " a.jpg", "exec"}));
}

TEST_F(RunFixture, JobErrorGoesToStandardErrorWithStatusOne)
{
    const Captured r = RunCaptured({scratch / "bad.jpg", "ExportXML"}, FakeServices(log));
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Framed(Text(32847, scratch / "bad.jpg") + ": damaged"));
}

TEST_F(RunFixture, CommandFileOfThreeGoodLines)
{
    // One command file mixes CR LF, a blank line, a form feed and a quoted path. Every line still
    // runs, yet standard output gets a single report for the whole batch.
    const std::string cmds = Commands(scratch / "a.jpg ExportXML\r\n" + scratch / "b.jpg ClearExif\n\n\f" + "\""
                                      + scratch / "c.jpg\" ExportCSV");
    const Captured r = RunCaptured({cmds}, FakeServices(log));
    EXPECT_EQ(r.status, kExitSuccess);
    EXPECT_EQ(r.out, Framed(Text(32834)));
    EXPECT_EQ(r.err, "");
    // Three lines times one "open" and one "exec" each gives 6 entries.
    EXPECT_EQ(log->size(), 6u);
}

TEST_F(RunFixture, EveryLineBuildsItsOwnRegistry)
{
    auto live = std::make_shared<int>(0);
    auto made = std::make_shared<int>(0);
    // Counts living image sources. Open expects exactly one, so a registry left over from an
    // earlier line fails the test.
    struct CountedSource : IJobImageSource {
        CountedSource(std::shared_ptr<Log> log, std::shared_ptr<int> live) : inner(log), live(live) { ++*live; }
        ~CountedSource() override { --*live; }
        std::uint32_t GetTagKey(const std::string& path) override { return inner.GetTagKey(path); }
        std::unique_ptr<IJobImage> Open(const std::string& path, std::string& reason) override
        {
            EXPECT_EQ(*live, 1) << "a registry outlived its job";
            return inner.Open(path, reason);
        }
        FakeImageSource inner;
        std::shared_ptr<int> live;
    };
    JobServices services = FakeServices(log);
    services.createImageSource = [this, live, made] {
        ++*made;
        return std::make_unique<CountedSource>(log, live);
    };
    const std::string cmds =
        Commands(scratch / "a.jpg ExportXML\n" + scratch / "b.jpg ExportXML\n" + scratch / "c.jpg ExportXML\n");
    EXPECT_EQ(RunCaptured({cmds}, services).status, kExitSuccess);
    // One registry is made per line, and none is alive once Run returns.
    EXPECT_EQ(*made, 3);
    EXPECT_EQ(*live, 0);
}

TEST_F(RunFixture, CommandFileStopsAtTheFirstFailingLine)
{
    const std::string cmds =
        Commands(scratch / "a.jpg ExportXML\n" + scratch / "bad.jpg ExportXML\n" + scratch / "c.jpg ExportXML\n");
    const Captured r = RunCaptured({cmds}, FakeServices(log));
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Framed(Text(32847, scratch / "bad.jpg") + ": damaged; строка 2 файла " + cmds));
    const Log expected = {"open " + (scratch / "a.jpg") + " a.jpg", "exec",
                          "open " + (scratch / "bad.jpg") + " damaged"};
    EXPECT_EQ(*log, expected);
}

TEST_F(RunFixture, CommandFileSyntaxErrorEndsTheBatch)
{
    // The line is counted as an editor counts it: blank lines and CR LF too.
    const std::string cmds = Commands(scratch / "a.jpg ExportXML\r\n\r\n" + scratch / "b.jpg Exif/Image/Artist\r\n"
                                      + scratch / "c.jpg ExportXML\r\n");
    const Captured r = RunCaptured({cmds}, FakeServices(log));
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_EQ(r.err, Framed(Text(32843, FormatResString(ResId::IDS_BATCH_NO_VALUE, {"Exif/Image/Artist"})
                                            + "; строка 3 файла " + cmds))
                         + testsupport::ReadmeUsage());
    EXPECT_EQ(*log, (Log{"open " + (scratch / "a.jpg") + " a.jpg", "exec"}));
}

TEST_F(RunFixture, CommandFileOfLineEndsOnly)
{
    // A file of nothing but line ends, CR and form feeds succeeds with the empty frame "\n\n". An
    // empty file gives the same.
    const Captured r = RunCaptured({Commands("\r\n\n\f\r\r\n")}, FakeServices(log));
    EXPECT_EQ(r.status, kExitSuccess);
    EXPECT_EQ(r.out, "\n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(RunCaptured({Commands("")}, FakeServices(log)).out, "\n\n");
}

TEST_F(RunFixture, NulByteEndsTheCommandFile)
{
    // Reading stops at the NUL byte, so bad.jpg is never opened and the run succeeds with only the
    // first line's two log entries.
    const std::string cmds =
        Commands(scratch / "a.jpg ExportXML\n" + std::string(1, '\0') + scratch / "bad.jpg ExportXML\n");
    const Captured r = RunCaptured({cmds}, FakeServices(log));
    EXPECT_EQ(r.status, kExitSuccess);
    EXPECT_EQ(log->size(), 2u);
}

TEST_F(RunFixture, CommandFilePathWithBlanks)
{
    const std::string path = scratch / "my cmds.txt";
    WriteFile(path, scratch / "a.jpg ExportXML\n");
    const Captured r = RunCaptured({path}, FakeServices(log));
    EXPECT_EQ(r.status, kExitSuccess);
    EXPECT_EQ(log->size(), 2u);
}

TEST_F(RunFixture, CommandFileThatCannotBeRead)
{
    std::filesystem::create_directory(scratch / "dir.txt");
    ASSERT_EQ(::mkfifo((scratch / "fifo.txt").c_str(), 0600), 0);
    const std::string quoted = "\"" + Commands("") + "\"";
    // Four paths that cannot serve as a command file: an existing file quoted (the quotes stay in
    // the reported path), a folder, a FIFO and a missing file.
    for (const std::string& path : {quoted, scratch / "dir.txt", scratch / "fifo.txt", scratch / "none.txt"}) {
        SCOPED_TRACE(path);
        const Captured r = RunCaptured({path}, FakeServices(log));
        EXPECT_EQ(r.status, kExitFailure);
        EXPECT_EQ(r.out, "");
        // The path follows the text directly.
        EXPECT_EQ(r.err, Framed(LoadResString(32833) + path));
    }
}

TEST_F(RunFixture, WindowAndStartFolderRoads)
{
    const std::string notice = "zandrel: оконный режим пока недоступен\n";
    // With no window runner, each form ends with kExitNoWindow and only the notice on standard
    // error. The StartUpFolder forms are accepted in either order and as one argument with a
    // quoted folder.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {""},
                                               {"StartUpFolder", scratch.Path()},
                                               {scratch.Path(), "StartUpFolder"},
                                               {"StartUpFolder \"" + scratch.Path() + "\""}}) {
        const Captured r = RunCaptured(args, FakeServices(log));
        EXPECT_EQ(r.status, kExitNoWindow);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, notice);
    }
    // Several of the forms above stored the same folder, so the stored value is the scratch
    // folder.
    EXPECT_EQ(StoredStartFolder(), scratch.Path());
    // Removing the settings file clears the stored folder, so the check below proves that the
    // failing forms store nothing.
    std::filesystem::remove(home.Folders().configHome + "/Brenholt/Zandrel.conf");
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"StartUpFolder"}, {"StartUpFolder", scratch / "none"}}) {
        const Captured r = RunCaptured(args, FakeServices(log));
        EXPECT_EQ(r.status, kExitFailure);
        EXPECT_EQ(r.err, Framed(Text(32836)));
    }
    // A missing folder is not stored.
    EXPECT_EQ(StoredStartFolder(), "(none)");
    // None of the window or start-folder roads opens an image.
    EXPECT_TRUE(log->empty());
}

// With a window runner handed in, the window and start-folder roads run it and
// end with its status; the batch roads and a start-folder error never reach it.
TEST_F(RunFixture, WindowRunnerTakesTheWindowRoads)
{
    Captured r;
    int calls = 0;
    // Resets the call count before each run. The runner returns 7, so a status of 7 shows Run
    // passes the runner's result through unchanged.
    auto runWith = [&](const std::vector<std::string>& args) {
        calls = 0;
        r = RunCaptured(args, FakeServices(log), [&calls] {
            ++calls;
            return 7;
        });
    };
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {""}, {"StartUpFolder", scratch.Path()}}) {
        runWith(args);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(r.status, 7);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
    // A missing start folder fails before the runner is reached.
    runWith({"StartUpFolder", scratch / "none"});
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(r.status, kExitFailure);
    // A batch job ignores the runner even when one is given.
    runWith({scratch / "a.jpg", "ExportXML"});
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(r.status, kExitSuccess);
}

TEST_F(RunFixture, LineMatchingNothing)
{
    // A lone argument that is not a command file and carries no command gets error 32837 with the
    // reason and the usage text.
    const Captured r = RunCaptured({"C.TXT"}, FakeServices(log));
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Framed(Text(32837, "C.TXT: после файла или папки нет команды")) + testsupport::ReadmeUsage());
}

} // namespace
