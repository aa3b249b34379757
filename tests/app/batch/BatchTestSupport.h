// The batch commands through the real program: a private test home (HOME,
// the XDG folders and TMPDIR inside it), fixture copies, runs of build/bin/
// zandrel with exact standard output, standard error and exit status, and
// ExifTool as the independent reader of the results.
#pragma once

#include "resources/StringTable.h"
#include "tests/platform/FsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace cmdtest {

using fstest::Exists;
using fstest::ListDir;
using fstest::ReadFile;
using fstest::WriteFile;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// The texts of the string table, as a batch result shows them.
inline std::string Text(unsigned id, const std::string& detail = {})
{
    const std::string message = LoadResString(id);
    return detail.empty() ? message : message + " " + detail;
}
inline std::string Framed(const std::string& text)
{
    return "\n" + text + "\n";
}
inline std::string Success()
{
    return Framed(Text(32834));
}

using testsupport::ImageFixture;

// A fixture: a path under tests/data.
inline std::string Fixture(const std::string& relative)
{
    return testsupport::FixturePath(relative);
}

struct RunOptions {
    // RLIMIT_FSIZE of the program, in bytes; 0 for none.
    rlim_t fileSizeLimit = 0;
    // Environment entries that replace or remove ("NAME" alone) the test's own.
    std::vector<std::string> environment;
};

// A program started by StartCaptured; WaitCaptured gives its outcome.
struct Started {
    pid_t pid = -1;
    std::string outPath;
    std::string errPath;
};

// Starts `program` with `args` and the environment given; standard output and
// error land in files in `scratch`.
inline Started StartCaptured(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::string>& env, const std::string& scratch, rlim_t fileSizeLimit = 0)
{
    const std::string outPath = scratch + "/stdout";
    const std::string errPath = scratch + "/stderr";
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = env;
    std::vector<char*> envp;
    for (std::string& e : envCopy) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
            ::_exit(126);
        }
        if (fileSizeLimit != 0) {
            struct rlimit limit {
                fileSizeLimit, fileSizeLimit
            };
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                ::_exit(126);
            }
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "cannot run " << program;
    }
    return Started{pid, outPath, errPath};
}

inline Outcome WaitCaptured(const Started& started)
{
    Outcome outcome;
    int wstatus = 0;
    if (started.pid < 0 || ::waitpid(started.pid, &wstatus, 0) != started.pid) {
        ADD_FAILURE() << "cannot wait for the program";
        return outcome;
    }
    outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    outcome.out = ReadFile(started.outPath);
    outcome.err = ReadFile(started.errPath);
    return outcome;
}

// Runs `program` with `args` and the environment given; standard output and
// error land in files in `scratch`.
inline Outcome RunCaptured(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, const std::string& scratch, rlim_t fileSizeLimit = 0)
{
    return WaitCaptured(StartCaptured(program, args, env, scratch, fileSizeLimit));
}

class ProgramTest : public fstest::TestHome {
protected:
    void SetUp() override
    {
        fstest::TestHome::SetUp();
        ASSERT_EQ(::mkdir((root + "/run").c_str(), 0700), 0);
    }

    // The environment of the program: the test's home, XDG folders, TMPDIR.
    std::vector<std::string> Environment(const std::vector<std::string>& changes = {}) const
    {
        std::vector<std::string> env = {
            "HOME=" + home,   "XDG_CONFIG_HOME=" + configHome, "XDG_DATA_HOME=" + dataHome, "TMPDIR=" + root + "/tmp",
            "LC_ALL=C.UTF-8",
        };
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "PATH"}) {
            if (const char* value = std::getenv(name)) {
                env.push_back(std::string(name) + "=" + value);
            }
        }
        for (const std::string& change : changes) {
            const std::string name = change.substr(0, change.find('='));
            std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
            if (change.find('=') != std::string::npos) {
                env.push_back(change);
            }
        }
        return env;
    }

    // The program started in the background; `scratch` (an existing folder)
    // takes its output.
    Started Start(const std::vector<std::string>& args, const std::string& scratch,
                  const std::vector<std::string>& environment = {})
    {
        return StartCaptured(std::string(ZANDREL_BIN_DIR) + "/zandrel", args, Environment(environment), scratch);
    }

    // A workbook LibreOffice makes of `csv` in `folder` (its numbers become
    // number cells); the sheet takes the file's name, Zandrel.
    std::string MakeLibreOfficeWorkbook(const std::string& folder, const std::string& csv)
    {
        WriteFile(folder + "/Zandrel.csv", csv);
        const Outcome r = RunCaptured(
            "/usr/bin/soffice", {"--headless", "--convert-to", "xls", "--outdir", folder, folder + "/Zandrel.csv"},
            Environment(), root + "/run");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Exists(folder + "/Zandrel.xls")) << r.out << r.err;
        return folder + "/Zandrel.xls";
    }

    Outcome Run(const std::vector<std::string>& args, const RunOptions& options = {})
    {
        return RunCaptured(std::string(ZANDREL_BIN_DIR) + "/zandrel", args, Environment(options.environment),
                           root + "/run", options.fileSizeLimit);
    }

    // ExifTool's view of a file: -j -G1 -a.
    std::string ExifTool(const std::string& path)
    {
        const Outcome r = RunCaptured("/usr/bin/exiftool", {"-j", "-G1", "-a", path}, Environment(), root + "/run");
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

    // One tag's value as ExifTool prints it (-s3), without the line end.
    std::string Tag(const std::string& path, const std::string& tag)
    {
        const Outcome r = RunCaptured("/usr/bin/exiftool", {"-s3", "-" + tag, path}, Environment(), root + "/run");
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out.empty() ? std::string() : r.out.substr(0, r.out.size() - 1);
    }

    // A copy of a fixture (a path under tests/data) in the work folder.
    std::string Copy(const std::string& fixture, const std::string& name) { return CopyFile(Fixture(fixture), name); }
    // A copy of an image fixture, named as for ImageFixture, in the work folder.
    std::string CopyImage(const std::string& image, const std::string& name)
    {
        return CopyFile(ImageFixture(image), name);
    }
    std::string CopyFile(const std::string& from, const std::string& name)
    {
        const std::string path = work + "/" + name;
        std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }

    // Fills `folder`, an existing folder, with `count` copies of one JPEG
    // named img00.jpg, img01.jpg, ...; returns their names in that order.
    static std::vector<std::string> FillWithCopies(const std::string& folder, int count)
    {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "img%02d.jpg", i);
            names.push_back(name);
            std::filesystem::copy_file(Fixture("images/jpeg/orientation_1.jpg"), folder + "/" + name);
        }
        return names;
    }

    // The entries of the home Trash: names in files/.
    std::vector<std::string> TrashFiles() const { return ListDir(HomeTrash() + "/files"); }
};

inline bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Whether ExifTool's listing holds a tag of the Exif, IPTC or XMP blocks.
inline bool HoldsExif(const std::string& json)
{
    for (const char* group : {"\"IFD0:", "\"IFD1:", "\"ExifIFD:", "\"GPS:", "\"InteropIFD:"}) {
        if (Contains(json, group)) {
            return true;
        }
    }
    return false;
}
inline bool HoldsIptc(const std::string& json)
{
    return Contains(json, "\"IPTC:");
}
inline bool HoldsXmp(const std::string& json)
{
    return Contains(json, "\"XMP-");
}

} // namespace cmdtest
