// Whole crashes: a test program prepares the crash reporter and fails on
// purpose inside the guard; the tests look at its exit, where the report
// went, the report text, the dump (through gdb) and the arguments the
// reporter program was started with.
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/procfs.h>
#include <sys/user.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <functional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Waits for a file that another process writes (the reporter runs on its own
// after the crashed program has ended). Not a timing check: the wait is long.
bool WaitForFile(const fs::path& path, const std::string& mustContain = {})
{
    for (int i = 0; i < 3000; ++i) {
        if (fs::exists(path) && (mustContain.empty() || Contains(ReadFile(path), mustContain))) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// What a gdb command line prints, its errors included ("2>&1" in `command`);
// empty when the shell cannot be started.
std::string GdbOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) {
        out.append(buf, n);
    }
    pclose(pipe);
    return out;
}

struct ChildResult {
    int status = -1;
    std::string err;
    pid_t pid = -1;
};

// Whether a report's or dump's name carries a number ("errlog-000007-...Z-<pid>.txt")
// rather than the local time alone, as names of earlier versions do.
bool Numbered(const fs::path& path, const std::string& prefix)
{
    static const std::regex numbered("[0-9]{6,}-[0-9]{8}-[0-9]{6}Z-[0-9]+\\.(txt|dmp)");
    return std::regex_match(path.filename().string().substr(prefix.size()), numbered);
}

// The files of one kind ("errlog-", "crash-") in a report folder, oldest
// first: the names of earlier versions by their time, then the numbered ones
// by their number.
std::vector<fs::path> ReportFiles(const fs::path& folder, const std::string& prefix = "errlog-")
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            found.push_back(entry.path());
        }
    }
    // The numbers have six digits at least: the names sort as they do.
    std::sort(found.begin(), found.end(), [&](const fs::path& a, const fs::path& b) {
        return std::pair(Numbered(a, prefix), a) < std::pair(Numbered(b, prefix), b);
    });
    return found;
}

class CrashRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempFolder("zandrel-crash");
        ASSERT_FALSE(m_dir.empty());
        fs::create_directories(m_dir / "bin");
        fs::create_directories(m_dir / "tmp");
        fs::create_directories(m_dir / "home");
        fs::create_directories(m_dir / "state");
        m_victim = m_dir / "bin" / "crash_victim";
        fs::copy_file(fs::path(ZANDREL_BIN_DIR) / "crash_victim", m_victim);
    }
    void TearDown() override
    {
        if (!m_mount.empty()) {
            ::umount2(m_mount.c_str(), MNT_DETACH);
        }
        // A planted reporter runs on its own and may still be writing its
        // record for a moment after the victim ended.
        for (int attempt = 0; attempt < 300 && fs::exists(m_dir); ++attempt) {
            std::error_code ec;
            fs::remove_all(m_dir, ec);
            if (fs::exists(m_dir)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }

    // A stand-in for CrashReport beside the program: the test program itself,
    // which under that name records how it was started into args.txt.
    void PlantRecordingReporter()
    {
        fs::copy_file(fs::path(ZANDREL_BIN_DIR) / "crash_victim", m_dir / "bin" / "CrashReport");
    }

    // A folder nobody can write to, root included: a read-only file system
    // where one can be mounted, else /proc for root, else a folder without
    // write permission.
    std::string ReadOnlyFolder()
    {
        const fs::path dir = m_dir / "read-only";
        fs::create_directories(dir);
        if (::geteuid() != 0) {
            fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
            return dir.string();
        }
        if (::mount("zandrel-test", dir.c_str(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV, "size=1m") == 0) {
            m_mount = dir.string();
            return dir.string();
        }
        return "/proc";
    }

    // Runs the test program; `changes` replace ("NAME=value") or remove
    // ("NAME") entries of its environment. `whileRunning` is called with the
    // program's process number while it runs; `fileSizeLimit` (bytes, 0 for
    // none) bounds the files it writes, as a full disk would.
    ChildResult Run(const std::string& mode, const std::vector<std::string>& changes = {},
                    const std::function<void(pid_t)>& whileRunning = {}, rlim_t fileSizeLimit = 0)
    {
        const fs::path errPath = m_dir / "stderr.txt";
        ChildResult result;
        result.pid = Start(mode, changes, errPath, fileSizeLimit);
        if (whileRunning) {
            whileRunning(result.pid);
        }
        while (waitpid(result.pid, &result.status, 0) < 0 && errno == EINTR) {
        }
        result.err = ReadFile(errPath);
        return result;
    }

    // Starts the test program as Run does, its standard error into errPath;
    // its process number.
    pid_t Start(const std::string& mode, const std::vector<std::string>& changes, const fs::path& errPath,
                rlim_t fileSizeLimit = 0)
    {
        std::vector<std::string> env = {
            "PATH=/usr/bin:/bin",
            "HOME=" + (m_dir / "home").string(),
            "XDG_CONFIG_HOME=" + (m_dir / "home" / ".config").string(),
            "XDG_DATA_HOME=" + (m_dir / "home" / ".local/share").string(),
            "XDG_STATE_HOME=" + (m_dir / "state").string(),
            "TMPDIR=" + (m_dir / "tmp").string(),
            "ASAN_OPTIONS=detect_leaks=0",
            "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1",
        };
        for (const std::string& change : changes) {
            const std::string name = change.substr(0, change.find('='));
            std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
            if (change.find('=') != std::string::npos) {
                env.push_back(change);
            }
        }
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        std::string program = m_victim.string();
        std::string arg = mode;
        char* argv[] = {program.data(), arg.data(), nullptr};
        pid_t pid = fork();
        if (pid == 0) {
            FILE* err = std::freopen(errPath.c_str(), "w", stderr);
            if (err == nullptr) {
                _exit(120);
            }
            if (fileSizeLimit != 0) {
                // A write past the bound fails with EFBIG, as one on a full disk with ENOSPC.
                std::signal(SIGXFSZ, SIG_IGN);
                struct rlimit limit {
                    fileSizeLimit, fileSizeLimit
                };
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                    _exit(122);
                }
            }
            execve(program.c_str(), argv, envp.data());
            _exit(121);
        }
        return pid;
    }

    fs::path StateFolder() const { return m_dir / "state" / "zandrel" / "crash"; }
    std::string TempSubfolder() const { return "zandrel-" + std::to_string(::geteuid()); }
    // The newest report and dump in the user's folder; empty when there is none.
    fs::path Report() const
    {
        const auto files = ReportFiles(StateFolder());
        return files.empty() ? fs::path() : files.back();
    }
    fs::path Dump() const
    {
        const auto files = ReportFiles(StateFolder(), "crash-");
        return files.empty() ? fs::path() : files.back();
    }

    fs::path m_dir;
    fs::path m_victim;
    std::string m_mount;
};

std::string ExitText(int status)
{
    if (WIFEXITED(status)) {
        return "exit " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "signal " + std::to_string(WTERMSIG(status));
    }
    return "status " + std::to_string(status);
}

// The file size bound that cuts a dump short: the report fits under it.
constexpr rlim_t kCutShortAt = 512 * 1024;

unsigned ModeOf(const fs::path& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return 0;
    }
    return st.st_mode & 07777;
}

// A report of an earlier run, whole: it ends with its end line.
std::string WholeReport(const std::string& name)
{
    return "Application Zandrel2 4.07.02\r\n\r\nearlier\r\n===== [end of " + name + "] =====\r\n";
}

// A dump of an earlier run, whole: an ELF core file header without program
// headers, the whole of such a file.
std::string WholeDump()
{
    Elf64_Ehdr eh{};
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = ELFCLASS64;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_type = ET_CORE;
    eh.e_machine = EM_X86_64;
    eh.e_version = EV_CURRENT;
    eh.e_ehsize = sizeof eh;
    return std::string(reinterpret_cast<const char*>(&eh), sizeof eh);
}

// Whether a report is whole: from its first line to its end line.
bool ReportIsWhole(const fs::path& report)
{
    const std::string text = ReadFile(report);
    const std::string end = "\r\n===== [end of " + report.filename().string() + "] =====\r\n";
    return text.rfind("Application Zandrel2 4.07.02\r\n", 0) == 0 && text.size() >= end.size()
           && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether a dump is whole: an ELF file as long as its program headers say.
bool DumpIsWhole(const fs::path& dump)
{
    const std::string bytes = ReadFile(dump);
    Elf64_Ehdr eh{};
    if (bytes.size() < sizeof eh) {
        return false;
    }
    std::memcpy(&eh, bytes.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) {
        return false;
    }
    std::uint64_t end = eh.e_phoff + std::uint64_t{eh.e_phnum} * sizeof(Elf64_Phdr);
    if (bytes.size() < end) {
        return false;
    }
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph{};
        std::memcpy(&ph, bytes.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        end = std::max<std::uint64_t>(end, ph.p_offset + ph.p_filesz);
    }
    return bytes.size() >= end;
}

// Five whole reports and dumps of earlier runs, numbered 1 to 5, in `folder`;
// their paths and contents.
std::vector<std::pair<fs::path, std::string>> PlantFiveWholePairs(const fs::path& folder)
{
    std::vector<std::pair<fs::path, std::string>> planted;
    fs::create_directories(folder);
    for (int i = 1; i <= 5; ++i) {
        const std::string stem = "00000" + std::to_string(i) + "-20200101-12000" + std::to_string(i) + "Z-1";
        planted.emplace_back(folder / ("errlog-" + stem + ".txt"), WholeReport("errlog-" + stem + ".txt"));
        planted.emplace_back(folder / ("crash-" + stem + ".dmp"), WholeDump());
    }
    for (const auto& [path, text] : planted) {
        WriteFile(path, text);
    }
    return planted;
}

// Empties a mounted folder.
void EmptyFolder(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder)) {
        fs::remove_all(entry.path());
    }
}

// Files left under the names reports and dumps are written under.
std::vector<fs::path> PartFiles(const fs::path& folder)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".part") {
            found.push_back(entry.path());
        }
    }
    return found;
}

} // namespace

TEST_F(CrashRun, WriteToAddress10OnTheMainThreadIsReportedAndEndsWith255)
{
    PlantRecordingReporter();
    ChildResult r = Run("write");
    EXPECT_EQ(ExitText(r.status), "exit 255") << r.err;

    // Names of their own: the first number of the folder, the UTC time and
    // the process number.
    const std::string pid = std::to_string(r.pid);
    const std::string name = Report().filename().string();
    const std::string dumpName = Dump().filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex("errlog-000001-[0-9]{8}-[0-9]{6}Z-" + pid + "\\.txt"))) << name;
    EXPECT_EQ(dumpName, "crash-" + name.substr(7, 23) + "-" + pid + ".dmp");

    std::string report = ReadFile(Report());
    EXPECT_EQ(report.rfind("Application Zandrel2 4.07.02\r\n\r\n", 0), 0u) << report;
    EXPECT_TRUE(Contains(report, "crash_victim caused an Access Violation (0xc0000005) \r\n"
                                 "in module crash_victim at 0033:"))
        << report;
    // The report names its dump, in the user's language.
    EXPECT_TRUE(Contains(report, "Exception handler called in main.\r\n"
                                     + FormatResString(ResId::IDS_CRASH_DUMP_AT, {Dump().string(), m_victim.string()})
                                     + "\r\nError occurred at "))
        << report.substr(0, 800);
    EXPECT_TRUE(Contains(report, "Write to location 0000000000000010 caused an access violation.\r\n")) << report;
    EXPECT_TRUE(Contains(report, ", run by "));
    EXPECT_TRUE(Contains(report, "\r\nContext:\r\nRDI:    0x"));
    EXPECT_TRUE(Contains(report, "\r\nBytes at CS:RIP:\r\n"));
    EXPECT_TRUE(Contains(report, "\r\n\r\nStack:\r\n0x"));
    EXPECT_TRUE(Contains(report, "Module 1\r\n" + m_victim.string() + "\r\n")) << report;
    EXPECT_TRUE(Contains(report, "   FileVer:    0.0.0.0\r\n"));
    const std::string end = "\r\n\r\n===== [end of " + name + "] =====\r\n";
    EXPECT_TRUE(report.size() > end.size() && report.compare(report.size() - end.size(), end.size(), end) == 0);
    // The report holds raw stack memory: only its owner may read it.
    EXPECT_EQ(ModeOf(Report()), 0600u);
    EXPECT_EQ(ModeOf(Dump()), 0600u);
    EXPECT_EQ(ModeOf(StateFolder()), 0700u);

    ASSERT_TRUE(WaitForFile(m_dir / "args.txt"));
    // Program, its file name, the report's folder ending in "/", the report's
    // and the dump's names; then what the reporter inherited: the handler ran
    // with the crash signals blocked and with the report files open, the
    // reporter starts with neither.
    EXPECT_EQ(ReadFile(m_dir / "args.txt"), (m_dir / "bin" / "CrashReport").string() + "\ncrash_victim\n"
                                                + StateFolder().string() + "/\n" + name + "\n" + dumpName
                                                + "\n"
                                                  "SigBlk:\t0000000000000000\n"
                                                  "fds: \n");
}

TEST_F(CrashRun, AProgramShowingItsWindowHasTheReportShownInAWindow)
{
    PlantRecordingReporter();
    ChildResult r = Run("window-write", {"DISPLAY=:99"});
    EXPECT_EQ(ExitText(r.status), "exit 255") << r.err;
    ASSERT_TRUE(WaitForFile(m_dir / "args.txt"));
    EXPECT_TRUE(Contains(ReadFile(m_dir / "args.txt"), "\n" + Report().filename().string() + "\n"
                                                           + Dump().filename().string() + "\n--window\nSigBlk"))
        << ReadFile(m_dir / "args.txt");
}

TEST_F(CrashRun, CodeOutsideEveryModuleIsUnknownAndItsBytesUnreadable)
{
    PlantRecordingReporter();
    ChildResult r = Run("call");
    EXPECT_EQ(ExitText(r.status), "exit 255") << r.err;
    std::string report = ReadFile(Report());
    EXPECT_TRUE(Contains(report, "caused an Access Violation (0xc0000005) \r\n"
                                 "in module Unknown at 0033:0000000000000010.\r\n"))
        << report.substr(0, 400);
    EXPECT_TRUE(Contains(report, "Read from location 0000000000000010 caused an access violation."));
    std::string unreadable;
    for (int i = 0; i < 16; ++i) {
        unreadable += "?? ";
    }
    EXPECT_TRUE(Contains(report, "Bytes at CS:RIP:\r\n" + unreadable + "\r\n\r\nStack:")) << report;
}

// Where the report goes when the user's folder or the temporary folder
// cannot take it: the next one, at last standard error; always status 255.
TEST_F(CrashRun, EveryCrashIsReportedWhereverAFolderCanTakeIt)
{
    enum class Where { Private, Temp, Stderr };
    const std::string readOnly = ReadOnlyFolder();
    WriteFile(m_dir / "a-file", "not a folder");
    const std::string blocked = "XDG_STATE_HOME=" + (m_dir / "a-file").string();
    const std::string missing = (m_dir / "no-such-folder").string();
    struct Case {
        const char* name;
        std::vector<std::string> env;
        Where where;
    } cases[] = {
        {"TMPDIR unset", {"TMPDIR"}, Where::Private},
        {"TMPDIR missing", {"TMPDIR=" + missing}, Where::Private},
        {"TMPDIR read-only", {"TMPDIR=" + readOnly}, Where::Private},
        {"no XDG_STATE_HOME: under HOME", {"XDG_STATE_HOME"}, Where::Private},
        {"user's folder blocked, TMPDIR writable", {blocked}, Where::Temp},
        {"user's folder read-only, TMPDIR writable", {"XDG_STATE_HOME=" + readOnly}, Where::Temp},
        {"user's folder blocked, TMPDIR missing", {blocked, "TMPDIR=" + missing}, Where::Stderr},
        {"user's folder read-only, TMPDIR read-only",
         {"XDG_STATE_HOME=" + readOnly, "TMPDIR=" + readOnly},
         Where::Stderr},
    };
    PlantRecordingReporter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_dir / "state");
        fs::remove_all(m_dir / "home" / ".local");
        fs::remove_all(m_dir / "tmp" / TempSubfolder());
        fs::remove(m_dir / "args.txt");
        ChildResult r = Run("write", c.env);
        EXPECT_EQ(ExitText(r.status), "exit 255") << r.err;
        const fs::path underHome = m_dir / "home" / ".local" / "state" / "zandrel" / "crash";
        const fs::path temp = m_dir / "tmp" / TempSubfolder();
        std::vector<fs::path> reports = ReportFiles(StateFolder());
        for (const fs::path& p : ReportFiles(underHome)) {
            reports.push_back(p);
        }
        const std::vector<fs::path> inTemp = ReportFiles(temp);
        switch (c.where) {
        case Where::Private:
            EXPECT_EQ(reports.size(), 1u);
            EXPECT_TRUE(inTemp.empty());
            EXPECT_TRUE(WaitForFile(m_dir / "args.txt"));
            break;
        case Where::Temp:
            EXPECT_TRUE(reports.empty());
            ASSERT_EQ(inTemp.size(), 1u);
            EXPECT_EQ(ModeOf(temp), 0700u);
            EXPECT_EQ(ReportFiles(temp, "crash-").size(), 1u);
            EXPECT_TRUE(Contains(ReadFile(inTemp[0]), "caused an access violation."));
            EXPECT_TRUE(WaitForFile(m_dir / "args.txt"));
            break;
        case Where::Stderr:
            EXPECT_TRUE(reports.empty());
            EXPECT_TRUE(inTemp.empty());
            // The notice, then the report itself.
            EXPECT_EQ(r.err.rfind(FormatResString(ResId::IDS_CRASH_STOPPED, {"crash_victim"}) + "\n"
                                      + LoadResString(ResId::IDS_CRASH_REPORT_BELOW) + "\nApplication Zandrel2",
                                  0),
                      0u)
                << r.err.substr(0, 400);
            EXPECT_TRUE(Contains(r.err, "caused an access violation.\r\n"));
            EXPECT_TRUE(Contains(r.err, "===== [end of errlog.txt] =====")) << r.err;
            break;
        }
        EXPECT_FALSE(fs::exists(missing));
    }
}

// The temporary folder is shared: a subfolder of that name that is a link,
// or that others may enter, is not used.
TEST_F(CrashRun, AForeignTemporarySubfolderIsNotUsed)
{
    WriteFile(m_dir / "a-file", "not a folder");
    fs::create_directories(m_dir / "elsewhere");
    const fs::path sub = m_dir / "tmp" / TempSubfolder();
    struct Case {
        const char* name;
        void (*plant)(const fs::path& sub, const fs::path& target);
    } cases[] = {
        {"a link", [](const fs::path& s, const fs::path& t) { fs::create_directory_symlink(t, s); }},
        {"open to others",
         [](const fs::path& s, const fs::path&) {
             fs::create_directory(s);
             fs::permissions(s, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                    | fs::perms::others_read | fs::perms::others_exec);
         }},
    };
    PlantRecordingReporter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(sub);
        c.plant(sub, m_dir / "elsewhere");
        ChildResult r = Run("write", {"XDG_STATE_HOME=" + (m_dir / "a-file").string()});
        EXPECT_EQ(ExitText(r.status), "exit 255") << r.err;
        EXPECT_TRUE(fs::is_empty(m_dir / "elsewhere"));
        EXPECT_TRUE(ReportFiles(sub).empty());
        EXPECT_TRUE(Contains(r.err, LoadResString(ResId::IDS_CRASH_REPORT_BELOW))) << r.err.substr(0, 300);
    }
}

TEST_F(CrashRun, StackDumpRunsFromTheStackPointerToTheStackBase)
{
    PlantRecordingReporter();
    ChildResult r = Run("write");
    ASSERT_EQ(ExitText(r.status), "exit 255") << r.err;
    std::string report = ReadFile(Report());
    std::size_t rsp = report.find("RSP: 0x");
    ASSERT_NE(rsp, std::string::npos);
    unsigned long long sp = std::stoull(report.substr(rsp + 7, 16), nullptr, 16);

    std::size_t pos = report.find("\r\n\r\nStack:\r\n");
    ASSERT_NE(pos, std::string::npos);
    pos += 12;
    unsigned long long first = 0, end = 0;
    int lines = 0;
    for (;;) {
        std::size_t eol = report.find("\r\n", pos);
        ASSERT_NE(eol, std::string::npos);
        std::string line = report.substr(pos, eol - pos);
        pos = eol + 2;
        if (line.empty()) {
            break;
        }
        ASSERT_EQ(line.rfind("0x", 0), 0u) << line;
        unsigned long long address = std::stoull(line.substr(2, 16), nullptr, 16);
        if (lines++ == 0) {
            first = address;
        }
        // Words are counted by their hexadecimal columns; a short line is padded
        // so that its characters start where every other line's do.
        std::size_t words = 0;
        while (words < 4 && line.size() > 20 + words * 17 + 16 && line.compare(20 + words * 17 + 16, 1, " ") == 0
               && line[20 + words * 17] != ' ') {
            ++words;
        }
        ASSERT_GT(words, 0u) << line;
        EXPECT_EQ(line.size(), 20 + 4 * 17 + words * 8) << line;
        end = address + words * 8;
    }
    EXPECT_EQ(first, sp);
    // The dump stops after 12288 bytes, or before them where the process's
    // arguments and environment begin (the stack pointer it started with).
    ASSERT_GT(end, first);
    EXPECT_LE(end - first, 12288u) << std::hex << first << " " << end;
    EXPECT_EQ(end % 8, 0u) << std::hex << end;
}

TEST_F(CrashRun, DumpIsACoreFileOfEveryThreadTheFaultingOneFirst)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "the dump is written for x86-64 only";
#endif
    PlantRecordingReporter();
    ChildResult r = Run("thread-write");
    ASSERT_EQ(ExitText(r.status), "exit 255") << r.err;
    const std::string report = ReadFile(Report());
    const std::size_t at = report.find("Exception handler called in thread ");
    ASSERT_NE(at, std::string::npos);
    const int faulting = std::stoi(report.substr(at + 35, 12));

    std::string dump = ReadFile(Dump());
    ASSERT_GE(dump.size(), sizeof(Elf64_Ehdr));
    EXPECT_LE(dump.size(), 64u << 20);
    Elf64_Ehdr eh;
    std::memcpy(&eh, dump.data(), sizeof eh);
    ASSERT_EQ(std::memcmp(eh.e_ident, ELFMAG, SELFMAG), 0);
    EXPECT_EQ(eh.e_type, ET_CORE);
    EXPECT_EQ(eh.e_machine, EM_X86_64);
    ASSERT_LE(eh.e_phoff + eh.e_phnum * sizeof(Elf64_Phdr), dump.size());

    std::vector<std::uint32_t> noteTypes;
    std::vector<int> threads;
    std::string files;
    unsigned long long rip = 0;
    int loads = 0;
    for (int i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph;
        std::memcpy(&ph, dump.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        ASSERT_LE(ph.p_offset + ph.p_filesz, dump.size());
        if (ph.p_type == PT_LOAD) {
            ++loads;
            EXPECT_LE(ph.p_filesz, ph.p_memsz);
            continue;
        }
        ASSERT_EQ(ph.p_type, PT_NOTE);
        for (std::size_t at = ph.p_offset; at + sizeof(Elf64_Nhdr) <= ph.p_offset + ph.p_filesz;) {
            Elf64_Nhdr nh;
            std::memcpy(&nh, dump.data() + at, sizeof nh);
            const char* desc = dump.data() + at + sizeof nh + ((nh.n_namesz + 3) & ~3u);
            EXPECT_EQ(std::string(dump.data() + at + sizeof nh), "CORE");
            noteTypes.push_back(nh.n_type);
            if (nh.n_type == NT_PRSTATUS) {
                elf_prstatus status;
                ASSERT_EQ(nh.n_descsz, sizeof status);
                std::memcpy(&status, desc, sizeof status);
                EXPECT_EQ(status.pr_cursig, SIGSEGV);
                threads.push_back(status.pr_pid);
                user_regs_struct regs;
                std::memcpy(&regs, &status.pr_reg, sizeof regs);
                EXPECT_NE(regs.rsp, 0u) << status.pr_pid;
                if (threads.size() == 1) {
                    rip = regs.rip;
                }
            }
            if (nh.n_type == NT_FILE) {
                files.assign(desc, nh.n_descsz);
            }
            at += sizeof nh + ((nh.n_namesz + 3) & ~3u) + ((nh.n_descsz + 3) & ~3u);
        }
    }
    for (std::uint32_t type : {NT_PRSTATUS, NT_PRPSINFO, NT_AUXV, NT_FILE, NT_SIGINFO, NT_FPREGSET}) {
        EXPECT_NE(std::find(noteTypes.begin(), noteTypes.end(), type), noteTypes.end()) << type;
    }
    // Both threads, the one that faulted first, the main thread among them.
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[0], faulting);
    EXPECT_EQ(threads[1], r.pid);
    EXPECT_TRUE(Contains(files, m_victim.string() + '\0'));
    EXPECT_GT(loads, 3);

    // The thread's registers are those of the report.
    char ripText[40];
    std::snprintf(ripText, sizeof ripText, "RIP:    0x%016llx", rip);
    EXPECT_TRUE(Contains(report, ripText)) << ripText;
}

TEST_F(CrashRun, DumpOpensInGdbWithTheCrashingFunction)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "the dump is written for x86-64 only";
#endif
    if (std::system("command -v gdb >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "gdb is not installed; the dump cannot be checked";
    }
    PlantRecordingReporter();
    ChildResult r = Run("write");
    ASSERT_EQ(ExitText(r.status), "exit 255") << r.err;
    ASSERT_TRUE(fs::exists(Dump()));
    // The casts let a build without debugging information print the markers too.
    std::string command = "env -u DEBUGINFOD_URLS gdb -nx -batch -ex 'info sharedlibrary' -ex bt "
                          "-ex 'print/x *(unsigned*)&g_crashMarker' "
                          "-ex 'print *(char**)&g_heapMarker' '"
                          + m_victim.string() + "' '" + Dump().string() + "' 2>&1";
    const std::string out = GdbOutput(command);
    EXPECT_TRUE(Contains(out, "signal SIGSEGV")) << out;
    // The shared libraries are found.
    EXPECT_FALSE(Contains(out, "No shared libraries loaded")) << out;
    EXPECT_TRUE(Contains(out, "/libc.so.6\n")) << out;
    EXPECT_TRUE(Contains(out, "/libexiv2.so")) << out;
    // Frame 0 is the function that wrote to the bad address.
    std::size_t frame0 = out.find("\n#0 ");
    ASSERT_NE(frame0, std::string::npos) << out;
    std::string line = out.substr(frame0 + 1, out.find('\n', frame0 + 1) - frame0 - 1);
    EXPECT_TRUE(Contains(line, " CrashWriteToAddress10 ")) << out;
    EXPECT_TRUE(Contains(out, "in main")) << out;
    // Writable data and the heap are in the dump.
    EXPECT_TRUE(Contains(out, "= 0x5a17c0de")) << out;
    EXPECT_TRUE(Contains(out, "\"marker on the heap\"")) << out;
}

TEST_F(CrashRun, FaultOnAnotherThreadIsReportedWithEveryThreadInTheDump)
{
    PlantRecordingReporter();
    ChildResult r = Run("thread-write");
    EXPECT_EQ(ExitText(r.status), "exit 255") << r.err;
    std::string report = ReadFile(Report());
    EXPECT_TRUE(Contains(report, "Write to location 0000000000000010 caused an access violation.\r\n")) << report;
    // The thread is named by its number and name, not as the guarded main.
    EXPECT_FALSE(Contains(report, "Exception handler called in main."));
    std::size_t at = report.find("Exception handler called in thread ");
    ASSERT_NE(at, std::string::npos) << report.substr(0, 600);
    EXPECT_TRUE(Contains(report.substr(at, 80), " (victim worker).\r\n")) << report.substr(at, 80);
    EXPECT_TRUE(WaitForFile(m_dir / "args.txt"));

    ASSERT_TRUE(fs::exists(Dump()));
    if (std::system("command -v gdb >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "gdb is not installed; the dump cannot be checked";
    }
    std::string command = "env -u DEBUGINFOD_URLS gdb -nx -batch -ex bt -ex 'thread apply all bt' '" + m_victim.string()
                          + "' '" + Dump().string() + "' 2>&1";
    const std::string out = GdbOutput(command);
    EXPECT_TRUE(Contains(out, "signal SIGSEGV")) << out;
    // The current thread is the one that faulted, on its own stack.
    std::size_t frame0 = out.find("\n#0 ");
    ASSERT_NE(frame0, std::string::npos) << out;
    EXPECT_TRUE(Contains(out.substr(frame0, out.find('\n', frame0 + 1) - frame0), " CrashWriteToAddress10 ")) << out;
    const std::size_t all = out.find("\nThread 2 ");
    ASSERT_NE(all, std::string::npos) << out;
    EXPECT_FALSE(Contains(out.substr(frame0, all - frame0), "in main")) << out;
    // The main thread waits for the worker, its stack whole down to main.
    const std::string mainThread = out.substr(all, out.find("\nThread 1 ", all) - all);
    EXPECT_TRUE(Contains(mainThread, "std::thread::join")) << out;
    EXPECT_TRUE(Contains(mainThread, " in main ")) << out;
}

TEST_F(CrashRun, AThreadThatBlocksTheStopSignalIsStillInTheDump)
{
    PlantRecordingReporter();
    ChildResult r = Run("deaf-thread");
    EXPECT_EQ(ExitText(r.status), "exit 255") << r.err;
    ASSERT_TRUE(fs::exists(Dump()));
    if (std::system("command -v gdb >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "gdb is not installed; the dump cannot be checked";
    }
    std::string command = "env -u DEBUGINFOD_URLS gdb -nx -batch -ex 'thread apply all bt' '" + m_victim.string()
                          + "' '" + Dump().string() + "' 2>&1";
    const std::string out = GdbOutput(command);
    // Its stack and instruction pointer where it waits are enough to unwind.
    const std::size_t deaf = out.find("\nThread 2 ");
    ASSERT_NE(deaf, std::string::npos) << out;
    const std::string thread = out.substr(deaf, out.find("\nThread 1 ", deaf) - deaf);
    EXPECT_TRUE(Contains(thread, "read")) << out;
    EXPECT_TRUE(Contains(thread, "DeafThreadWaits")) << out;
}

TEST_F(CrashRun, ThreadsFaultingAtOnceWriteOneWholeReport)
{
    PlantRecordingReporter();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(m_dir / "state");
        fs::remove(m_dir / "args.txt");
        ChildResult r = Run("threads-write");
        EXPECT_EQ(ExitText(r.status), "exit 255") << r.err;
        std::string report = ReadFile(Report());
        // One report, from its first line to its end, naming one thread.
        EXPECT_EQ(report.rfind("Application Zandrel2 4.07.02\r\n", 0), 0u) << report.substr(0, 200);
        const std::string end = "\r\n===== [end of " + Report().filename().string() + "] =====\r\n";
        EXPECT_EQ(report.find(end), report.size() - end.size());
        std::size_t first = report.find("Exception handler called in thread ");
        EXPECT_NE(first, std::string::npos);
        EXPECT_EQ(report.find("Exception handler called in", first + 1), std::string::npos);
        EXPECT_TRUE(WaitForFile(m_dir / "args.txt"));
    }
}

TEST_F(CrashRun, WithoutTheReporterTheNoticeNamesTheFilesAndTheStatusIs255)
{
    ChildResult r = Run("write");
    EXPECT_EQ(ExitText(r.status), "exit 255") << r.err;
    EXPECT_TRUE(Contains(ReadFile(Report()), "caused an access violation."));
    ASSERT_TRUE(fs::exists(Dump()));
    EXPECT_EQ(r.err, FormatResString(ResId::IDS_CRASH_STOPPED, {"crash_victim"}) + "\n"
                         + FormatResString(ResId::IDS_CRASH_REPORT_AT, {Report().string()}) + "\n"
                         + FormatResString(ResId::IDS_CRASH_DUMP_AT, {Dump().string(), m_victim.string()}) + "\n"
                         + LoadResString(ResId::IDS_CRASH_NOTHING_SENT) + "\n");
}

TEST_F(CrashRun, EachFaultGivesItsExceptionCode)
{
    struct Case {
        const char* mode;
        const char* line;
    } cases[] = {
        {"throw", "crash_victim caused a Microsoft C++ Exception (0xe06d7363) \r\n"},
        {"divide", "crash_victim caused an Integer Divide by Zero (0xc0000094) \r\n"},
        {"stack-overflow", "crash_victim caused a Stack Overflow (0xc00000fd) \r\n"},
        {"illegal", "crash_victim caused an Illegal Instruction (0xc000001d) \r\n"},
        // abort() outside std::terminate is no C++ exception.
        {"abort", "crash_victim caused a SIGABRT signal (0x40000015) \r\n"},
    };
    PlantRecordingReporter();
    for (const Case& c : cases) {
        fs::remove_all(m_dir / "state");
        ChildResult r = Run(c.mode);
        EXPECT_EQ(ExitText(r.status), "exit 255") << c.mode << "\n" << r.err;
        std::string report = ReadFile(Report());
        EXPECT_TRUE(Contains(report, c.line)) << c.mode << "\n" << report.substr(0, 400);
        EXPECT_FALSE(Contains(report, "caused an access violation")) << c.mode;
        // Whatever the fault, the dump stays within its bound.
        EXPECT_LE(fs::file_size(Dump()), 64u << 20) << c.mode;
    }
}

TEST_F(CrashRun, AnUncaughtExceptionStillNamesItsTypeOnStandardError)
{
    PlantRecordingReporter();
    ChildResult r = Run("throw");
    EXPECT_EQ(ExitText(r.status), "exit 255");
    EXPECT_TRUE(Contains(r.err, "std::runtime_error")) << r.err;
    EXPECT_TRUE(Contains(r.err, "escaped from the guarded work")) << r.err;
}

TEST_F(CrashRun, ASecondCrashKeepsTheFirstReportAndTheNewestFiveStay)
{
    PlantRecordingReporter();
    ChildResult first = Run("write");
    ASSERT_EQ(ExitText(first.status), "exit 255") << first.err;
    const fs::path firstReport = Report();
    const std::string firstText = ReadFile(firstReport);
    ChildResult second = Run("call");
    ASSERT_EQ(ExitText(second.status), "exit 255") << second.err;
    std::vector<fs::path> reports = ReportFiles(StateFolder());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(ReadFile(firstReport), firstText);
    EXPECT_EQ(ReportFiles(StateFolder(), "crash-").size(), 2u);

    // Older reports of earlier runs: the oldest go, the newest five stay.
    for (int day = 1; day <= 5; ++day) {
        const std::string stamp = "2020010" + std::to_string(day) + "-120000-1";
        WriteFile(StateFolder() / ("errlog-" + stamp + ".txt"), WholeReport("errlog-" + stamp + ".txt"));
        WriteFile(StateFolder() / ("crash-" + stamp + ".dmp"), WholeDump());
    }
    WriteFile(StateFolder() / "notes.txt", "the user's own");
    ChildResult third = Run("write");
    ASSERT_EQ(ExitText(third.status), "exit 255") << third.err;
    reports = ReportFiles(StateFolder());
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[0].filename(), "errlog-20200104-120000-1.txt");
    EXPECT_EQ(reports[1].filename(), "errlog-20200105-120000-1.txt");
    EXPECT_EQ(reports[2], firstReport);
    EXPECT_EQ(ReportFiles(StateFolder(), "crash-").size(), 5u);
    EXPECT_TRUE(fs::exists(StateFolder() / "notes.txt"));
}

// Files under the names reports and dumps are written under: one another
// process is writing (touched a moment ago) stays, one left for more than
// an hour by a process that ended while writing it goes; neither counts
// among the five kept, nor does a report or dump under its own name that
// is not whole, and other files of the folder stay.
TEST_F(CrashRun, PruningLooksOnlyAtWholeFilesAndRemovesStaleOnes)
{
    PlantRecordingReporter();
    fs::create_directories(StateFolder());
    const std::string fresh = "errlog-000009-20200101-120000Z-7.txt.part";
    const std::string stale = "crash-000008-20200101-120000Z-8.dmp.part";
    const std::string staleOther = "notes.txt.part";
    const std::string cutReport = "errlog-000007-20200101-120000Z-6.txt";
    const std::string cutDump = "crash-000007-20200101-120000Z-6.dmp";
    WriteFile(StateFolder() / fresh, "Application Zandrel2 4.07.02\r\n");
    WriteFile(StateFolder() / stale, WholeDump());
    WriteFile(StateFolder() / staleOther, "the user's own");
    WriteFile(StateFolder() / cutReport, "Application Zandrel2 4.07.02\r\n\r\ncut");
    WriteFile(StateFolder() / cutDump, WholeDump().substr(0, 40));
    const auto twoHoursAgo = fs::file_time_type::clock::now() - std::chrono::hours(2);
    fs::last_write_time(StateFolder() / stale, twoHoursAgo);
    fs::last_write_time(StateFolder() / staleOther, twoHoursAgo);
    const auto planted = PlantFiveWholePairs(StateFolder());

    ChildResult r = Run("write");
    ASSERT_EQ(ExitText(r.status), "exit 255") << r.err;
    EXPECT_TRUE(fs::exists(StateFolder() / fresh));
    EXPECT_FALSE(fs::exists(StateFolder() / stale));
    EXPECT_TRUE(fs::exists(StateFolder() / staleOther));
    // The new whole pair pushes out the oldest whole one only: the files
    // not whole, though numbered above the older ones, count for nothing.
    EXPECT_FALSE(fs::exists(planted[0].first));
    EXPECT_FALSE(fs::exists(planted[1].first));
    for (std::size_t i = 2; i < planted.size(); ++i) {
        EXPECT_EQ(ReadFile(planted[i].first), planted[i].second) << planted[i].first;
    }
    EXPECT_TRUE(fs::exists(StateFolder() / cutReport));
    EXPECT_TRUE(fs::exists(StateFolder() / cutDump));
    EXPECT_TRUE(ReportIsWhole(Report()));
    EXPECT_TRUE(DumpIsWhole(Dump()));
}

// Reports whose names lie ahead of the clock: written in another time zone,
// in the hour repeated when summer time ends, or before the clock was set
// back. The new crash's report and dump are still the newest: both stay,
// the notice names them and shows the report, the oldest report and dump
// go and the folder keeps five of each.
TEST_F(CrashRun, ReportsAheadOfTheClockNeverPushOutTheNewOne)
{
    fs::copy_file(fs::path(ZANDREL_BIN_DIR) / "CrashReport", m_dir / "bin" / "CrashReport");
    const auto stampOf = [](std::time_t t, bool utc) {
        std::tm tm{};
        if (utc) {
            gmtime_r(&t, &tm);
        } else {
            localtime_r(&t, &tm);
        }
        char text[32];
        std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
        return std::string(text);
    };
    const std::time_t now = std::time(nullptr);
    struct Case {
        const char* name;
        std::vector<std::string> planted; // each "errlog-<stem>.txt" and "crash-<stem>.dmp", oldest first
        const char* number;               // the new report's
    };
    Case cases[] = {
        {"names of an earlier version, in local time a day ahead", {}, "000001"},
        {"numbered names whose UTC time lies a year ahead", {}, "000006"},
    };
    for (int i = 0; i < 5; ++i) {
        cases[0].planted.push_back(stampOf(now + 86400 + i * 60, false) + "-1");
        cases[1].planted.push_back("00000" + std::to_string(i + 1) + "-" + stampOf(now + 366 * 86400 + i * 60, true)
                                   + "Z-1");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_dir / "state");
        fs::create_directories(StateFolder());
        for (const std::string& stem : c.planted) {
            WriteFile(StateFolder() / ("errlog-" + stem + ".txt"), WholeReport("errlog-" + stem + ".txt"));
            WriteFile(StateFolder() / ("crash-" + stem + ".dmp"), WholeDump());
        }
        const std::string before = stampOf(std::time(nullptr), true);
        // A time zone east of the one the test runs in: the new name is in UTC all the same.
        ChildResult r = Run("write", {"TZ=JST-9"});
        const std::string after = stampOf(std::time(nullptr), true);
        ASSERT_EQ(ExitText(r.status), "exit 255") << r.err;

        const std::vector<fs::path> reports = ReportFiles(StateFolder());
        const std::vector<fs::path> dumps = ReportFiles(StateFolder(), "crash-");
        ASSERT_EQ(reports.size(), 5u);
        ASSERT_EQ(dumps.size(), 5u);
        const std::string name = reports.back().filename().string();
        std::smatch m;
        ASSERT_TRUE(std::regex_match(name, m,
                                     std::regex(std::string("errlog-") + c.number + "-([0-9]{8}-[0-9]{6})Z-"
                                                + std::to_string(r.pid) + "\\.txt")))
            << name;
        EXPECT_LE(before, m[1].str());
        EXPECT_LE(m[1].str(), after);
        const fs::path dump = StateFolder() / ("crash-" + name.substr(7, name.size() - 11) + ".dmp");
        EXPECT_EQ(dumps.back(), dump);
        EXPECT_GT(fs::file_size(dump), 4096u);
        EXPECT_TRUE(Contains(ReadFile(reports.back()), "caused an access violation.")) << name;
        EXPECT_FALSE(fs::exists(StateFolder() / ("errlog-" + c.planted.front() + ".txt")));
        EXPECT_FALSE(fs::exists(StateFolder() / ("crash-" + c.planted.front() + ".dmp")));
        EXPECT_EQ(reports.front(), StateFolder() / ("errlog-" + c.planted[1] + ".txt"));
        // The notice tells what is true of both files, and shows the report.
        EXPECT_TRUE(Contains(r.err, FormatResString(ResId::IDS_CRASH_STOPPED, {"crash_victim"}) + "\n"
                                        + FormatResString(ResId::IDS_CRASH_REPORT_AT, {reports.back().string()}) + "\n"
                                        + FormatResString(ResId::IDS_CRASH_DUMP_AT, {dump.string(), m_victim.string()})
                                        + "\n" + LoadResString(ResId::IDS_CRASH_NOTHING_SENT)
                                        + "\n\nApplication Zandrel2"))
            << r.err;
    }
}

TEST_F(CrashRun, TemporaryFolderWithATrailingSlashGetsExactlyOne)
{
    PlantRecordingReporter();
    WriteFile(m_dir / "a-file", "not a folder");
    ChildResult r =
        Run("write", {"TMPDIR=" + (m_dir / "tmp").string() + "/", "XDG_STATE_HOME=" + (m_dir / "a-file").string()});
    EXPECT_EQ(ExitText(r.status), "exit 255") << r.err;
    ASSERT_TRUE(WaitForFile(m_dir / "args.txt"));
    std::string args = ReadFile(m_dir / "args.txt");
    EXPECT_TRUE(Contains(args, "\ncrash_victim\n" + (m_dir / "tmp" / TempSubfolder()).string() + "/\nerrlog-")) << args;
}

TEST_F(CrashRun, WithoutAFaultTheGuardReturnsTheResult)
{
    PlantRecordingReporter();
    ChildResult r = Run("return");
    EXPECT_EQ(ExitText(r.status), "exit 7") << r.err;
    // Nothing is made before a crash.
    EXPECT_FALSE(fs::exists(m_dir / "state" / "zandrel"));
}

TEST_F(CrashRun, TheRealReporterShowsTheReport)
{
    fs::copy_file(fs::path(ZANDREL_BIN_DIR) / "CrashReport", m_dir / "bin" / "CrashReport");
    ChildResult r = Run("write");
    EXPECT_EQ(ExitText(r.status), "exit 255");
    // The reporter shares the crashed program's standard error; the program
    // waits for it, so all of it is there when the program has ended.
    const std::string end = "===== [end of " + Report().filename().string() + "] =====";
    const std::string err = r.err;
    EXPECT_TRUE(Contains(err, end)) << err;
    EXPECT_TRUE(Contains(err, FormatResString(ResId::IDS_CRASH_STOPPED, {"crash_victim"}) + "\n"
                                  + FormatResString(ResId::IDS_CRASH_REPORT_AT, {Report().string()}) + "\n"
                                  + FormatResString(ResId::IDS_CRASH_DUMP_AT, {Dump().string(), m_victim.string()})
                                  + "\n" + LoadResString(ResId::IDS_CRASH_NOTHING_SENT) + "\n\nApplication Zandrel2"))
        << err;
}

// A crash of the main thread near the top of its stack, where the kernel put
// the environment: no report shows a secret of it, in the file, on standard
// error (through the reporter, or the report itself when no folder takes
// it). The dump, readable by its owner only, holds it as a core would.
TEST_F(CrashRun, NoReportShowsASecretOfTheEnvironment)
{
    fs::copy_file(fs::path(ZANDREL_BIN_DIR) / "CrashReport", m_dir / "bin" / "CrashReport");
    const std::string secret = "tok-" + std::to_string(::getpid()) + "-5f3a9c1e7b2d4a6f";
    const std::string planted = "ZZ_API_TOKEN=" + secret;
    WriteFile(m_dir / "a-file", "not a folder");
    struct Case {
        const char* name;
        std::vector<std::string> env;
        bool inFolder;
    } cases[] = {
        {"in the user's folder", {planted}, true},
        {"on standard error", {planted, "XDG_STATE_HOME=" + (m_dir / "a-file").string(), "TMPDIR"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_dir / "state");
        ChildResult r = Run("write", c.env);
        EXPECT_EQ(ExitText(r.status), "exit 255") << r.err;
        EXPECT_TRUE(Contains(r.err, "===== [end of ")) << r.err.substr(0, 400);
        EXPECT_TRUE(Contains(r.err, "Exception handler called in main.\r\n")) << r.err.substr(0, 600);
        EXPECT_FALSE(Contains(r.err, secret));
        EXPECT_FALSE(Contains(r.err, "ZZ_API_TOKEN"));
        EXPECT_FALSE(Contains(r.err, "XDG_STATE_HOME="));
        if (c.inFolder) {
            const std::string report = ReadFile(Report());
            EXPECT_TRUE(Contains(report, "\r\n\r\nStack:\r\n0x")) << report;
            EXPECT_FALSE(Contains(report, secret));
            EXPECT_FALSE(Contains(report, "ZZ_API_TOKEN"));
            // The crash was near enough to the environment for a stack dump
            // to reach it: the dump holds it.
            EXPECT_TRUE(Contains(ReadFile(Dump()), planted));
            EXPECT_EQ(ModeOf(Dump()), 0600u);
        }
    }
}

// A signal the table of exception codes has no name for is named by the
// signal, and one sent by another process names its sender.
TEST_F(CrashRun, AnOutsideSignalIsNamedWithItsSender)
{
    PlantRecordingReporter();
    ChildResult r = Run("wait", {}, [this](pid_t pid) {
        ASSERT_TRUE(WaitForFile(m_dir / "stderr.txt", "waiting\n"));
        ::kill(pid, SIGABRT);
    });
    EXPECT_EQ(ExitText(r.status), "exit 255") << r.err;
    const std::string report = ReadFile(Report());
    EXPECT_TRUE(Contains(report, "crash_victim caused a SIGABRT signal (0x40000015) \r\n")) << report.substr(0, 400);
    EXPECT_TRUE(Contains(report, "\r\nSIGABRT sent by process " + std::to_string(::getpid()) + ".\r\n"))
        << report.substr(0, 1200);
    EXPECT_FALSE(Contains(report, "Unknown exception"));
}

// With no display to be seen, a program that showed its window has the
// report on standard error, all of it before the program ends.
TEST_F(CrashRun, WithNoRealDisplayTheReportIsOnStandardErrorBeforeTheEnd)
{
    fs::copy_file(fs::path(ZANDREL_BIN_DIR) / "CrashReport", m_dir / "bin" / "CrashReport");
    for (const std::string platform : {"offscreen", "minimal"}) {
        SCOPED_TRACE(platform);
        fs::remove_all(m_dir / "state");
        ChildResult r = Run("window-write", {"QT_QPA_PLATFORM=" + platform, "DISPLAY"});
        EXPECT_EQ(ExitText(r.status), "exit 255");
        EXPECT_TRUE(Contains(r.err, FormatResString(ResId::IDS_CRASH_STOPPED, {"crash_victim"}) + "\n"
                                        + FormatResString(ResId::IDS_CRASH_REPORT_AT, {Report().string()})))
            << r.err.substr(0, 600);
        EXPECT_TRUE(Contains(r.err, "===== [end of " + Report().filename().string() + "] =====")) << r.err;
    }
}

// A dump whose writing stops short (the file size bound standing in for a
// full disk) is named incomplete; what gdb needs to name the libraries came
// first, so it still does.
TEST_F(CrashRun, ADumpCutShortIsNamedIncompleteAndStillNamesTheLibraries)
{
    fs::copy_file(fs::path(ZANDREL_BIN_DIR) / "CrashReport", m_dir / "bin" / "CrashReport");
    ChildResult r = Run("write", {}, {}, kCutShortAt);
    EXPECT_EQ(ExitText(r.status), "exit 255") << r.err;
    ASSERT_TRUE(fs::exists(Dump()));
    EXPECT_TRUE(Contains(r.err, FormatResString(ResId::IDS_CRASH_DUMP_CUT_SHORT, {Dump().string(), m_victim.string()})))
        << r.err.substr(0, 800);
    // The notice, before the report (which was written before the dump), offers it as whole nowhere.
    const std::string notice = r.err.substr(0, r.err.find("Application Zandrel2"));
    EXPECT_FALSE(Contains(notice, FormatResString(ResId::IDS_CRASH_DUMP_AT, {Dump().string(), m_victim.string()})))
        << notice;
    EXPECT_LE(fs::file_size(Dump()), kCutShortAt);
    // The report, whole, names it incomplete too.
    const std::string report = ReadFile(Report());
    EXPECT_TRUE(Contains(report, FormatResString(ResId::IDS_CRASH_DUMP_CUT_SHORT, {Dump().string(), m_victim.string()})
                                     + "\r\n"))
        << report.substr(0, 800);
    EXPECT_TRUE(Contains(report, "\r\n===== [end of " + Report().filename().string() + "] =====\r\n"));
    if (std::system("command -v gdb >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "gdb is not installed; the dump cannot be checked";
    }
    const std::string out = GdbOutput("env -u DEBUGINFOD_URLS gdb -nx -batch -ex 'info sharedlibrary' '"
                                      + m_victim.string() + "' '" + Dump().string() + "' 2>&1");
    EXPECT_FALSE(Contains(out, "No shared libraries loaded")) << out;
    EXPECT_TRUE(Contains(out, "/libc.so.6\n")) << out;
    EXPECT_TRUE(Contains(out, "/libexiv2.so")) << out;
}

namespace {

// Leaves `free` bytes of room on the file system of `folder`: a file there
// grows until the disk is full, then gives that much back. False when it
// cannot be made.
bool LeaveRoom(const fs::path& folder, off_t free)
{
    const fs::path filler = folder / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const std::string block(4096, 'f');
    off_t size = 0;
    for (ssize_t n = 0; (n = ::write(fd, block.data(), block.size())) > 0;) {
        size += n;
    }
    const bool full = errno == ENOSPC;
    const bool left = ::ftruncate(fd, size > free ? size - free : 0) == 0;
    return ::close(fd) == 0 && full && left;
}

} // namespace

// The user's folder on a small file system that is full, or that has a few
// KB left, less than a report: nothing is left there, empty or cut, and every
// older report there stays; the report goes whole to the temporary folder's,
// with its dump, where the older whole reports stay too, never pushed out by
// empty ones of earlier runs; where the temporary folder is full as well, the
// report is on standard error.
TEST_F(CrashRun, AReportAFullDiskCannotTakeWholeGoesWholeToTheNextPlace)
{
    const fs::path top = m_dir / "state";
    if (::mount("zandrel-test", top.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0) {
        GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(errno);
    }
    m_mount = top.string();
    fs::create_directories(StateFolder());
    const fs::path temp = m_dir / "tmp" / TempSubfolder();
    // Whole reports of earlier runs, in both folders; empty ones, newer,
    // that a full disk left in the temporary folder's.
    std::vector<std::pair<fs::path, std::string>> earlier;
    for (int i = 1; i <= 5; ++i) {
        const std::string stem = "00000" + std::to_string(i) + "-20200101-12000" + std::to_string(i) + "Z-1";
        earlier.emplace_back(StateFolder() / ("errlog-" + stem + ".txt"), WholeReport("errlog-" + stem + ".txt"));
        earlier.emplace_back(StateFolder() / ("crash-" + stem + ".dmp"), WholeDump());
    }
    struct Case {
        const char* name;
        off_t room;
        bool tempFull; // the temporary folder on the full file system too
    } cases[] = {
        {"no room", 0, false},
        {"12 KB left", 12 * 1024, false},
        {"the temporary folder full too", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(top / "filler");
        fs::remove_all(top / "tmp");
        fs::remove_all(temp);
        fs::create_directories(temp);
        fs::permissions(temp, fs::perms::owner_all);
        for (const auto& [path, text] : earlier) {
            WriteFile(path, text);
        }
        std::vector<std::pair<fs::path, std::string>> earlierInTemp;
        for (int i = 1; i <= 4; ++i) {
            const std::string name = "errlog-00000" + std::to_string(i) + "-20200101-120000Z-1.txt";
            earlierInTemp.emplace_back(temp / name, WholeReport(name));
            WriteFile(temp / name, WholeReport(name));
        }
        WriteFile(temp / "errlog-000005-20200101-120000Z-2.txt", "");
        WriteFile(temp / "errlog-000006-20200101-120000Z-2.txt", "");
        std::vector<std::string> env = {"ZANDREL_DUMP_LIMIT=" + std::to_string(4u << 20)};
        if (c.tempFull) {
            fs::create_directories(top / "tmp");
            env.push_back("TMPDIR=" + (top / "tmp").string());
        }
        ASSERT_TRUE(LeaveRoom(top, c.room));

        ChildResult r = Run("write", env);
        EXPECT_EQ(ExitText(r.status), "exit 255") << r.err.substr(0, 600);
        // The user's folder as it was: not one file more, every one whole.
        std::vector<fs::path> expected;
        for (const auto& [path, text] : earlier) {
            EXPECT_EQ(ReadFile(path), text) << path;
            expected.push_back(path);
        }
        std::vector<fs::path> found = ReportFiles(StateFolder());
        for (const fs::path& dump : ReportFiles(StateFolder(), "crash-")) {
            found.push_back(dump);
        }
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
        if (c.tempFull) {
            EXPECT_TRUE(ReportFiles(top / "tmp" / TempSubfolder()).empty());
            EXPECT_EQ(r.err.rfind(FormatResString(ResId::IDS_CRASH_STOPPED, {"crash_victim"}) + "\n"
                                      + LoadResString(ResId::IDS_CRASH_REPORT_BELOW) + "\nApplication Zandrel2",
                                  0),
                      0u)
                << r.err.substr(0, 400);
            EXPECT_TRUE(Contains(r.err, LoadResString(ResId::IDS_CRASH_NO_DUMP) + "\r\n")) << r.err.substr(0, 800);
            EXPECT_TRUE(Contains(r.err, "\r\n===== [end of errlog.txt] =====\r\n")) << r.err.substr(0, 400);
            continue;
        }
        // The report whole in the temporary folder's, named in the notice;
        // its dump beside it; the older whole reports all there.
        for (const auto& [path, text] : earlierInTemp) {
            EXPECT_EQ(ReadFile(path), text) << path;
        }
        const std::vector<fs::path> reports = ReportFiles(temp);
        ASSERT_EQ(reports.size(), 7u) << r.err.substr(0, 600);
        const fs::path report = reports.back();
        const std::string text = ReadFile(report);
        EXPECT_EQ(text.rfind("Application Zandrel2", 0), 0u) << text.substr(0, 200);
        const std::string end = "\r\n===== [end of " + report.filename().string() + "] =====\r\n";
        ASSERT_GE(text.size(), end.size());
        EXPECT_EQ(text.substr(text.size() - end.size()), end);
        const std::vector<fs::path> dumps = ReportFiles(temp, "crash-");
        ASSERT_EQ(dumps.size(), 1u);
        EXPECT_GT(fs::file_size(dumps[0]), 0u);
        EXPECT_TRUE(Contains(r.err, FormatResString(ResId::IDS_CRASH_REPORT_AT, {report.string()}) + "\n"))
            << r.err.substr(0, 600);
        // (At the bound the report and the notice name it incomplete, for
        // the memory left out.)
        const std::string dump = dumps[0].string();
        for (const std::string& told : {text, r.err}) {
            EXPECT_TRUE(Contains(told, FormatResString(ResId::IDS_CRASH_DUMP_AT, {dump, m_victim.string()}))
                        || Contains(told, FormatResString(ResId::IDS_CRASH_DUMP_LIMITED, {dump, m_victim.string()})))
                << told.substr(0, 600);
        }
    }
}

// The user's folder on a small file system that the dump fills (room for
// the report, not for the dump), at a series of lengths of its path: the
// report names its dump (twice), so that its end falls at a series of
// places just before and after the end of a block. The report is always
// kept whole, in that folder or the next place, naming its dump as it is:
// cut short, whole or bound by its size, or none; the five older whole
// reports and dumps all stay; nothing is left half-written under any
// name. The same with room for the report alone, for everything, and for
// nothing.
TEST_F(CrashRun, AWholeReportIsKeptWhateverTheDumpLeavesOfTheDisk)
{
    // The size of a report at a known length of its folder's path, on a
    // disk with room (whole or bound by its size, the dump is written to
    // its end).
    const fs::path probeState = m_dir / "probe";
    ChildResult probe =
        Run("write", {"XDG_STATE_HOME=" + probeState.string(), "ZANDREL_DUMP_LIMIT=" + std::to_string(4u << 20)});
    ASSERT_EQ(ExitText(probe.status), "exit 255") << probe.err;
    const std::vector<fs::path> probeReports = ReportFiles(probeState / "zandrel" / "crash");
    ASSERT_EQ(probeReports.size(), 1u);
    const std::string probeText = ReadFile(probeReports[0]);
    const std::string probeName = probeReports[0].filename().string();
    const fs::path probeDump =
        probeReports[0].parent_path() / ("crash-" + probeName.substr(7, probeName.size() - 11) + ".dmp");
    const auto lineSize = [&](unsigned id) {
        return static_cast<long>(FormatResString(id, {probeDump.string(), m_victim.string()}).size());
    };
    const unsigned probeLine =
        Contains(probeText, FormatResString(ResId::IDS_CRASH_DUMP_LIMITED, {probeDump.string(), m_victim.string()}))
            ? ResId::IDS_CRASH_DUMP_LIMITED
            : ResId::IDS_CRASH_DUMP_AT;
    // The size of the first version of a report (it names its dump cut
    // short) were its folder's path empty: each character of that path is
    // two of the report's.
    const long perEmptyPath = static_cast<long>(probeText.size()) + lineSize(ResId::IDS_CRASH_DUMP_CUT_SHORT)
                              - lineSize(probeLine)
                              - 2 * static_cast<long>(probeReports[0].parent_path().string().size());

    const fs::path top = m_dir / "state";
    if (::mount("zandrel-test", top.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") != 0) {
        GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(errno);
    }
    m_mount = top.string();
    const fs::path temp = m_dir / "tmp" / TempSubfolder();
    // A folder path whose report ends `beforeBlockEnd` bytes before the end
    // of a block (after it, when negative).
    const auto stateFor = [&](long beforeBlockEnd) {
        // The mount point, "/", the padding, "/zandrel/crash".
        const long fixed = static_cast<long>((top / "zandrel" / "crash").string().size()) + 1;
        long wanted = ((4096 - beforeBlockEnd - perEmptyPath - 2 * fixed) % 4096 + 4096) % 4096 / 2;
        wanted = wanted == 0 ? 2048 : wanted;
        fs::path state = top;
        for (; wanted > 0; wanted -= 200) {
            state /= std::string(static_cast<std::size_t>(std::min<long>(wanted, 199)), 'p');
        }
        return state;
    };
    enum class Place { Folder, Next };
    enum class DumpIs { CutShort, Written, Any };
    struct Case {
        const char* name;
        std::vector<long> ends; // bytes before a block's end
        long room;              // left on the disk; -1: what the planted files leave
        unsigned dumpLimit;
        Place place;
        DumpIs dump;
    };
    const Case cases[] = {
        {"the dump fills the disk",
         {96, 80, 64, 48, 32, 16, 2, 0, -8, -40},
         -1,
         4u << 20,
         Place::Folder,
         DumpIs::CutShort},
        {"room for the report alone", {90, 40, 0}, 8 * 1024, 4u << 20, Place::Folder, DumpIs::CutShort},
        {"room for everything", {90, 40, 0}, -1, 16 * 1024, Place::Folder, DumpIs::Written},
        {"room for nothing", {40}, 0, 4u << 20, Place::Next, DumpIs::Written},
    };
    for (const Case& c : cases) {
        for (const long end : c.ends) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(end) + " bytes before a block's end");
            EmptyFolder(top);
            fs::remove_all(temp);
            const fs::path state = stateFor(end);
            const fs::path folder = state / "zandrel" / "crash";
            const auto planted = PlantFiveWholePairs(folder);
            if (c.room >= 0) {
                // Room for the report alone: a report's worth beside what is asked.
                ASSERT_TRUE(LeaveRoom(top, c.room == 0 ? 0 : c.room + static_cast<long>(probeText.size())));
            }
            ChildResult r =
                Run("write", {"XDG_STATE_HOME=" + state.string(), "ZANDREL_DUMP_LIMIT=" + std::to_string(c.dumpLimit)});
            ASSERT_EQ(ExitText(r.status), "exit 255") << r.err.substr(0, 600);

            // Nothing left under a name written to.
            EXPECT_TRUE(PartFiles(folder).empty());
            EXPECT_TRUE(PartFiles(temp).empty());
            const fs::path where = c.place == Place::Folder ? folder : temp;
            std::vector<fs::path> reports = ReportFiles(where);
            std::erase_if(reports, [&](const fs::path& p) {
                return !Contains(p.filename().string(), "-" + std::to_string(r.pid) + ".");
            });
            ASSERT_EQ(reports.size(), 1u) << r.err.substr(0, 600);
            const fs::path report = reports[0];
            EXPECT_TRUE(ReportIsWhole(report)) << report;
            EXPECT_TRUE(Contains(r.err, FormatResString(ResId::IDS_CRASH_REPORT_AT, {report.string()}) + "\n"))
                << r.err.substr(0, 600);

            // The report names its dump as it is.
            const std::string text = ReadFile(report);
            const std::string stem = report.filename().string().substr(7, report.filename().string().size() - 11);
            const fs::path dump = where / ("crash-" + stem + ".dmp");
            const auto names = [&](unsigned id) {
                return Contains(text, FormatResString(id, {dump.string(), m_victim.string()}) + "\r\n");
            };
            const bool dumpWhole = fs::exists(dump) && DumpIsWhole(dump);
            if (!fs::exists(dump)) {
                EXPECT_TRUE(Contains(text, LoadResString(ResId::IDS_CRASH_NO_DUMP) + "\r\n")) << text.substr(0, 600);
                EXPECT_NE(c.dump, DumpIs::Written);
            } else if (dumpWhole) {
                EXPECT_TRUE(names(ResId::IDS_CRASH_DUMP_AT) || names(ResId::IDS_CRASH_DUMP_LIMITED))
                    << text.substr(0, 600);
                EXPECT_NE(c.dump, DumpIs::CutShort);
            } else {
                EXPECT_TRUE(names(ResId::IDS_CRASH_DUMP_CUT_SHORT)) << text.substr(0, 600);
                EXPECT_NE(c.dump, DumpIs::Written);
            }

            // The older whole pairs as they were: in the folder that took
            // the report, the oldest report gives way to it (the newest five
            // are kept), the oldest dump only to a whole one.
            for (std::size_t i = 0; i < planted.size(); ++i) {
                const auto& [path, before] = planted[i];
                const bool report = i % 2 == 0;
                const bool pushedOut = i < 2 && c.place == Place::Folder && (report || dumpWhole);
                EXPECT_EQ(ReadFile(path), pushedOut ? std::string() : before) << path;
                EXPECT_EQ(fs::exists(path), !pushedOut) << path;
            }
            EXPECT_EQ(ReportFiles(folder).size(), 5u);
        }
    }
}

// Eight processes crash within a few milliseconds into a folder on a nearly
// full disk that holds five whole reports and dumps: files other processes
// are still writing, or cut short by the full disk, never push a whole one
// out. Every round ends with five whole reports and dumps at least, every
// report under its name whole, nothing left under a name written to.
TEST_F(CrashRun, CrashesAtOnceNeverLeaveFewerThanFiveWholeReports)
{
    const fs::path top = m_dir / "state";
    if (::mount("zandrel-test", top.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700") != 0) {
        GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(errno);
    }
    m_mount = top.string();
    const fs::path temp = m_dir / "tmp" / TempSubfolder();
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        EmptyFolder(top);
        fs::remove_all(temp);
        PlantFiveWholePairs(StateFolder());
        // Room for a few reports, none for a dump.
        ASSERT_TRUE(LeaveRoom(top, 160 * 1024));
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long at = (now.tv_sec + 3) * 1000000000LL + now.tv_nsec;
        std::vector<pid_t> pids;
        for (int i = 0; i < 8; ++i) {
            pids.push_back(Start("write-at-" + std::to_string(at), {"ZANDREL_DUMP_LIMIT=" + std::to_string(4u << 20)},
                                 m_dir / ("stderr-" + std::to_string(i) + ".txt")));
        }
        for (const pid_t pid : pids) {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            EXPECT_EQ(ExitText(status), "exit 255");
        }
        const std::vector<fs::path> reports = ReportFiles(StateFolder());
        const long whole = std::count_if(reports.begin(), reports.end(), ReportIsWhole);
        EXPECT_EQ(whole, static_cast<long>(reports.size()));
        EXPECT_GE(whole, 5);
        const std::vector<fs::path> dumps = ReportFiles(StateFolder(), "crash-");
        EXPECT_GE(std::count_if(dumps.begin(), dumps.end(), DumpIsWhole), 5);
        EXPECT_TRUE(PartFiles(StateFolder()).empty());
        EXPECT_TRUE(PartFiles(temp).empty());
    }
}

// CrashReport on its own: a report folder prepared by the test.
class CrashReportProgram : public CrashRun {
protected:
    ChildResult Show(std::vector<std::string> args)
    {
        std::string command = "'" + (fs::path(ZANDREL_BIN_DIR) / "CrashReport").string() + "'";
        for (const std::string& a : args) {
            command += " '" + a + "'";
        }
        command += " 2>'" + (m_dir / "shown.txt").string() + "'";
        ChildResult r;
        r.status = std::system(command.c_str());
        r.err = ReadFile(m_dir / "shown.txt");
        return r;
    }
};

TEST_F(CrashReportProgram, ShowsTheReportAndSavesACopy)
{
    std::string text = "Application Zandrel2 4.07.02\r\n\r\nzandrel caused an Access Violation\r\n"
                       "Error occurred at 1/2/2026 10:00:00.\r\n/opt/z/bin/zandrel, run by ann.\r\n";
    const fs::path report = m_dir / "tmp" / "errlog-20260102-100000-42.txt";
    WriteFile(report, text);
    fs::path copy = m_dir / "home" / "my-crash.txt";
    ChildResult r =
        Show({"zandrel", (m_dir / "tmp").string() + "/", report.filename().string(), "", "--save", copy.string()});
    EXPECT_EQ(ExitText(r.status), "exit 0") << r.err;
    EXPECT_EQ(r.err, FormatResString(ResId::IDS_CRASH_STOPPED, {"zandrel"}) + "\n"
                         + FormatResString(ResId::IDS_CRASH_REPORT_AT, {report.string()}) + "\n"
                         + LoadResString(ResId::IDS_CRASH_NO_DUMP) + "\n" + LoadResString(ResId::IDS_CRASH_NOTHING_SENT)
                         + "\n\n" + text + FormatResString(ResId::IDS_CRASH_SAVED, {copy.string()}) + "\n");
    EXPECT_EQ(ReadFile(copy), text);

    // With a dump, the way to open it names the program the report names.
    const fs::path dump = m_dir / "tmp" / "crash-20260102-100000-42.dmp";
    WriteFile(dump, "core");
    r = Show({"zandrel", (m_dir / "tmp").string(), report.filename().string(), dump.filename().string()});
    EXPECT_TRUE(Contains(r.err, FormatResString(ResId::IDS_CRASH_DUMP_AT, {dump.string(), "/opt/z/bin/zandrel"})))
        << r.err;

    // A dump named but no longer there was written all the same: it is not found.
    fs::remove(dump);
    r = Show({"zandrel", (m_dir / "tmp").string(), report.filename().string(), dump.filename().string()});
    EXPECT_TRUE(Contains(r.err, FormatResString(ResId::IDS_CRASH_DUMP_NOT_FOUND, {dump.string()}) + "\n")) << r.err;
    EXPECT_FALSE(Contains(r.err, LoadResString(ResId::IDS_CRASH_NO_DUMP))) << r.err;
}

// Asked for its window with no display to be seen, CrashReport writes the
// report to standard error and ends instead of showing a window nobody sees.
TEST_F(CrashReportProgram, WithoutARealDisplayTheWindowGivesWayToStandardError)
{
    const std::string text = "Application Zandrel2 4.07.02\r\n\r\nzandrel caused an Access Violation\r\n";
    const fs::path report = m_dir / "tmp" / "errlog-20260102-100000-42.txt";
    WriteFile(report, text);
    for (const std::string env : {"QT_QPA_PLATFORM=offscreen", "QT_QPA_PLATFORM=minimal", "QT_QPA_PLATFORM=xcb"}) {
        SCOPED_TRACE(env);
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + env + " timeout 60 '"
                                    + (fs::path(ZANDREL_BIN_DIR) / "CrashReport").string() + "' zandrel '"
                                    + (m_dir / "tmp").string() + "/' " + report.filename().string()
                                    + " '' --window --dump-limited 2>'" + (m_dir / "shown.txt").string() + "'";
        const int status = std::system(command.c_str());
        EXPECT_EQ(ExitText(status), "exit 0");
        EXPECT_EQ(ReadFile(m_dir / "shown.txt"), FormatResString(ResId::IDS_CRASH_STOPPED, {"zandrel"}) + "\n"
                                                     + FormatResString(ResId::IDS_CRASH_REPORT_AT, {report.string()})
                                                     + "\n" + LoadResString(ResId::IDS_CRASH_NO_DUMP) + "\n"
                                                     + LoadResString(ResId::IDS_CRASH_NOTHING_SENT) + "\n\n" + text);
    }
    // A dump that is not whole is named so.
    const fs::path dump = m_dir / "tmp" / "crash-20260102-100000-42.dmp";
    WriteFile(dump, "core");
    for (const auto& [flag, id] : {std::pair{"--dump-limited", ResId::IDS_CRASH_DUMP_LIMITED},
                                   std::pair{"--dump-cut-short", ResId::IDS_CRASH_DUMP_CUT_SHORT}}) {
        ChildResult r =
            Show({"zandrel", (m_dir / "tmp").string(), report.filename().string(), dump.filename().string(), flag});
        EXPECT_TRUE(Contains(r.err, FormatResString(id, {dump.string(), "zandrel"}) + "\n")) << r.err;
    }
}

TEST_F(CrashReportProgram, MissingOrLinkedReportIsNotShown)
{
    const fs::path report = m_dir / "tmp" / "errlog.txt";
    ChildResult missing = Show({"zandrel", (m_dir / "tmp").string() + "/"});
    EXPECT_EQ(ExitText(missing.status), "exit 1");
    EXPECT_TRUE(Contains(missing.err, FormatResString(ResId::IDS_CRASH_UNREADABLE, {report.string()}))) << missing.err;

    WriteFile(m_dir / "secret.txt", "not a report");
    fs::create_symlink(m_dir / "secret.txt", report);
    ChildResult linked = Show({"zandrel", (m_dir / "tmp").string() + "/"});
    EXPECT_EQ(ExitText(linked.status), "exit 1");
    EXPECT_FALSE(Contains(linked.err, "not a report"));

    ChildResult usage = Show({"zandrel"});
    EXPECT_EQ(ExitText(usage.status), "exit 2");
    EXPECT_EQ(usage.err, LoadResString(ResId::IDS_CRASH_USAGE) + "\n");
}
