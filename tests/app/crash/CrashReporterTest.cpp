// Whole crashes: a test program prepares the crash reporter and fails on
// purpose inside the guard; the tests look at its exit, the report text, the
// dump (through gdb) and the arguments the reporter program was started with.
#include "tests/support/Files.h"
#include "tests/support/TempFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <elf.h>
#include <sys/procfs.h>
#include <sys/user.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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
        if (fs::exists(path) && (mustContain.empty() || Contains(ReadFile(path), mustContain)))
            return true;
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
    if (pipe == nullptr)
        return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    pclose(pipe);
    return out;
}

struct ChildResult {
    int status = -1;
    std::string err;
};

class CrashRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempFolder("zandrel-crash");
        ASSERT_FALSE(m_dir.empty());
        fs::create_directories(m_dir / "bin");
        fs::create_directories(m_dir / "tmp");
        fs::create_directories(m_dir / "home");
        m_victim = m_dir / "bin" / "crash_victim";
        fs::copy_file(fs::path(ZANDREL_BIN_DIR) / "crash_victim", m_victim);
    }
    void TearDown() override
    {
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

    ChildResult Run(const std::string& mode, const std::string& tmpdir = {})
    {
        fs::path errPath = m_dir / "stderr.txt";
        std::string tmp = tmpdir.empty() ? (m_dir / "tmp").string() : tmpdir;
        std::vector<std::string> env = {
            "PATH=/usr/bin:/bin",
            "HOME=" + (m_dir / "home").string(),
            "XDG_CONFIG_HOME=" + (m_dir / "home" / ".config").string(),
            "XDG_DATA_HOME=" + (m_dir / "home" / ".local/share").string(),
            "TMPDIR=" + tmp,
            "ASAN_OPTIONS=detect_leaks=0",
            "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1",
        };
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = m_victim.string();
        std::string arg = mode;
        char* argv[] = {program.data(), arg.data(), nullptr};
        pid_t pid = fork();
        if (pid == 0) {
            FILE* err = std::freopen(errPath.c_str(), "w", stderr);
            if (err == nullptr)
                _exit(120);
            execve(program.c_str(), argv, envp.data());
            _exit(121);
        }
        ChildResult result;
        while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
        }
        result.err = ReadFile(errPath);
        return result;
    }

    fs::path Report() const { return m_dir / "tmp" / "errlog.txt"; }
    fs::path Dump() const { return m_dir / "tmp" / "crash.dmp"; }

    fs::path m_dir;
    fs::path m_victim;
};

std::string ExitText(int status)
{
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

unsigned ModeOf(const fs::path& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

} // namespace

TEST_F(CrashRun, WriteToAddress10OnTheMainThreadIsReportedAndEndsWith255)
{
    PlantRecordingReporter();
    ChildResult r = Run("write");
    EXPECT_EQ(ExitText(r.status), "exit 255") << r.err;

    std::string report = ReadFile(Report());
    EXPECT_EQ(report.rfind("Application Zandrel2 4.07.02\r\n\r\n", 0), 0u) << report;
    EXPECT_TRUE(Contains(report, "crash_victim caused an Access Violation (0xc0000005) \r\n"
                                 "in module crash_victim at 0033:"))
        << report;
    EXPECT_TRUE(Contains(report, "Exception handler called in main.\r\n"));
    EXPECT_TRUE(Contains(report, "Write to location 0000000000000010 caused an access violation.\r\n")) << report;
    EXPECT_TRUE(Contains(report, ", run by "));
    EXPECT_TRUE(Contains(report, "\r\nContext:\r\nRDI:    0x"));
    EXPECT_TRUE(Contains(report, "\r\nBytes at CS:RIP:\r\n"));
    EXPECT_TRUE(Contains(report, "\r\n\r\nStack:\r\n0x"));
    EXPECT_TRUE(Contains(report, "Module 1\r\n" + m_victim.string() + "\r\n")) << report;
    EXPECT_TRUE(Contains(report, "   FileVer:    0.0.0.0\r\n"));
    const std::string end = "\r\n\r\n===== [end of errlog.txt] =====\r\n";
    EXPECT_TRUE(report.size() > end.size() && report.compare(report.size() - end.size(), end.size(), end) == 0);
    // The report holds raw stack memory: only its owner may read it.
    EXPECT_EQ(ModeOf(Report()), 0600u);
    EXPECT_EQ(ModeOf(Dump()), 0600u);

    ASSERT_TRUE(WaitForFile(m_dir / "args.txt"));
    // Program, its file name, the temporary folder ending in "/"; then what the
    // reporter inherited: the handler ran with the crash signals blocked and
    // with the report files open, the reporter starts with neither.
    EXPECT_EQ(ReadFile(m_dir / "args.txt"), (m_dir / "bin" / "CrashReport").string() + "\ncrash_victim\n"
                                                + (m_dir / "tmp").string()
                                                + "/\n"
                                                  "SigBlk:\t0000000000000000\n"
                                                  "fds: \n");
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
    for (int i = 0; i < 16; ++i)
        unreadable += "?? ";
    EXPECT_TRUE(Contains(report, "Bytes at CS:RIP:\r\n" + unreadable + "\r\n\r\nStack:")) << report;
}

TEST_F(CrashRun, WithoutATemporaryFolderNothingIsWrittenAndTheSignalEndsTheProcess)
{
    PlantRecordingReporter();
    ChildResult r = Run("write", (m_dir / "no-such-folder").string());
    EXPECT_EQ(ExitText(r.status), "signal " + std::to_string(SIGSEGV)) << r.err;
    EXPECT_TRUE(Contains(r.err, "Error creating exception report")) << r.err;
    EXPECT_FALSE(fs::exists(m_dir / "no-such-folder"));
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
        if (line.empty())
            break;
        ASSERT_EQ(line.rfind("0x", 0), 0u) << line;
        unsigned long long address = std::stoull(line.substr(2, 16), nullptr, 16);
        if (lines++ == 0)
            first = address;
        // Words are counted by their hexadecimal columns; a short line is padded
        // so that its characters start where every other line's do.
        std::size_t words = 0;
        while (words < 4 && line.size() > 20 + words * 17 + 16 && line.compare(20 + words * 17 + 16, 1, " ") == 0
               && line[20 + words * 17] != ' ')
            ++words;
        ASSERT_GT(words, 0u) << line;
        EXPECT_EQ(line.size(), 20 + 4 * 17 + words * 8) << line;
        end = address + words * 8;
    }
    EXPECT_EQ(first, sp);
    // The stack's base ends its last page; the dump stops there or after 12288 bytes.
    ASSERT_GT(end, first);
    EXPECT_TRUE(end - first == 12288 || (end - first < 12288 && end % 4096 == 0)) << std::hex << first << " " << end;
}

TEST_F(CrashRun, DumpIsACoreFileOfTheCrashingThread)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "the dump is written for x86-64 only";
#endif
    PlantRecordingReporter();
    ChildResult r = Run("write");
    ASSERT_EQ(ExitText(r.status), "exit 255") << r.err;
    std::string dump = ReadFile(Dump());
    ASSERT_GE(dump.size(), sizeof(Elf64_Ehdr));
    Elf64_Ehdr eh;
    std::memcpy(&eh, dump.data(), sizeof eh);
    ASSERT_EQ(std::memcmp(eh.e_ident, ELFMAG, SELFMAG), 0);
    EXPECT_EQ(eh.e_type, ET_CORE);
    EXPECT_EQ(eh.e_machine, EM_X86_64);
    ASSERT_LE(eh.e_phoff + eh.e_phnum * sizeof(Elf64_Phdr), dump.size());

    std::vector<std::uint32_t> noteTypes;
    std::string files;
    unsigned long long rip = 0;
    unsigned long long contents = 0;
    int loads = 0;
    for (int i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph;
        std::memcpy(&ph, dump.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        ASSERT_LE(ph.p_offset + ph.p_filesz, dump.size());
        if (ph.p_type == PT_LOAD) {
            ++loads;
            contents += ph.p_filesz;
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
                user_regs_struct regs;
                std::memcpy(&regs, &status.pr_reg, sizeof regs);
                rip = regs.rip;
            }
            if (nh.n_type == NT_FILE)
                files.assign(desc, nh.n_descsz);
            at += sizeof nh + ((nh.n_namesz + 3) & ~3u) + ((nh.n_descsz + 3) & ~3u);
        }
    }
    for (std::uint32_t type : {NT_PRSTATUS, NT_PRPSINFO, NT_AUXV, NT_FILE, NT_SIGINFO})
        EXPECT_NE(std::find(noteTypes.begin(), noteTypes.end(), type), noteTypes.end()) << type;
    EXPECT_TRUE(Contains(files, m_victim.string() + '\0'));
    EXPECT_GT(loads, 3);
    EXPECT_LE(contents, 256ull << 20); // the cap, whatever the sanitizers reserve

    // The thread's registers are those of the report.
    char ripText[40];
    std::snprintf(ripText, sizeof ripText, "RIP:    0x%016llx", rip);
    EXPECT_TRUE(Contains(ReadFile(Report()), ripText)) << ripText;
}

TEST_F(CrashRun, DumpOpensInGdbWithTheCrashingFunction)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "the dump is written for x86-64 only";
#endif
    if (std::system("command -v gdb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdb is not installed; the dump cannot be checked";
    PlantRecordingReporter();
    ChildResult r = Run("write");
    ASSERT_EQ(ExitText(r.status), "exit 255") << r.err;
    ASSERT_TRUE(fs::exists(Dump()));
    // The casts let a build without debugging information print the markers too.
    std::string command = "env -u DEBUGINFOD_URLS gdb -nx -batch -ex bt "
                          "-ex 'print/x *(unsigned*)&g_crashMarker' "
                          "-ex 'print *(char**)&g_heapMarker' '"
                          + m_victim.string() + "' '" + Dump().string() + "' 2>&1";
    const std::string out = GdbOutput(command);
    EXPECT_TRUE(Contains(out, "signal SIGSEGV")) << out;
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

TEST_F(CrashRun, FaultOnAnotherThreadIsReportedWithThatThreadInTheDump)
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

    // The dump's thread is the one that faulted: its registers, its stack.
    std::string dump = ReadFile(Dump());
    ASSERT_GE(dump.size(), sizeof(Elf64_Ehdr));
    if (std::system("command -v gdb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdb is not installed; the dump cannot be checked";
    std::string command =
        "env -u DEBUGINFOD_URLS gdb -nx -batch -ex bt '" + m_victim.string() + "' '" + Dump().string() + "' 2>&1";
    const std::string out = GdbOutput(command);
    EXPECT_TRUE(Contains(out, "signal SIGSEGV")) << out;
    std::size_t frame0 = out.find("\n#0 ");
    ASSERT_NE(frame0, std::string::npos) << out;
    EXPECT_TRUE(Contains(out.substr(frame0, out.find('\n', frame0 + 1) - frame0), " CrashWriteToAddress10 ")) << out;
    // The thread's own stack, not the main thread's.
    EXPECT_FALSE(Contains(out, "in main")) << out;
}

TEST_F(CrashRun, ThreadsFaultingAtOnceWriteOneWholeReport)
{
    PlantRecordingReporter();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        fs::remove(Report());
        fs::remove(m_dir / "args.txt");
        ChildResult r = Run("threads-write");
        EXPECT_EQ(ExitText(r.status), "exit 255") << r.err;
        std::string report = ReadFile(Report());
        // One report, from its first line to its end, naming one thread.
        EXPECT_EQ(report.rfind("Application Zandrel2 4.07.02\r\n", 0), 0u) << report.substr(0, 200);
        const std::string end = "\r\n===== [end of errlog.txt] =====\r\n";
        EXPECT_EQ(report.find(end), report.size() - end.size());
        std::size_t first = report.find("Exception handler called in thread ");
        EXPECT_NE(first, std::string::npos);
        EXPECT_EQ(report.find("Exception handler called in", first + 1), std::string::npos);
        EXPECT_TRUE(WaitForFile(m_dir / "args.txt"));
    }
}

TEST_F(CrashRun, WithoutTheReporterTheReportStaysAndTheSignalEndsTheProcess)
{
    ChildResult r = Run("write");
    EXPECT_EQ(ExitText(r.status), "signal " + std::to_string(SIGSEGV)) << r.err;
    EXPECT_TRUE(Contains(ReadFile(Report()), "caused an access violation."));
    EXPECT_TRUE(fs::exists(Dump()));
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
        {"abort", "crash_victim caused an Unknown exception type (0x40000015) \r\n"},
    };
    PlantRecordingReporter();
    for (const Case& c : cases) {
        fs::remove(Report());
        ChildResult r = Run(c.mode);
        EXPECT_EQ(ExitText(r.status), "exit 255") << c.mode << "\n" << r.err;
        std::string report = ReadFile(Report());
        EXPECT_TRUE(Contains(report, c.line)) << c.mode << "\n" << report.substr(0, 400);
        EXPECT_FALSE(Contains(report, "caused an access violation")) << c.mode;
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

TEST_F(CrashRun, LinksPlantedAtTheReportNamesAreNotFollowed)
{
    PlantRecordingReporter();
    fs::path target = m_dir / "precious.txt";
    fs::path dumpTarget = m_dir / "precious.dmp";
    WriteFile(target, "keep me");
    WriteFile(dumpTarget, "keep me too");
    fs::create_symlink(target, Report());
    fs::create_symlink(dumpTarget, Dump());

    ChildResult r = Run("write");
    EXPECT_EQ(ExitText(r.status), "exit 255") << r.err;
    EXPECT_EQ(ReadFile(target), "keep me");
    EXPECT_EQ(ReadFile(dumpTarget), "keep me too");
    EXPECT_FALSE(fs::is_symlink(Report()));
    EXPECT_TRUE(Contains(ReadFile(Report()), "caused an access violation."));
    EXPECT_EQ(ModeOf(Report()), 0600u);
}

TEST_F(CrashRun, AnOldReportIsReplacedWithOwnerOnlyAccess)
{
    PlantRecordingReporter();
    WriteFile(Report(), "old report");
    fs::permissions(Report(),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    ChildResult r = Run("write");
    EXPECT_EQ(ExitText(r.status), "exit 255") << r.err;
    EXPECT_FALSE(Contains(ReadFile(Report()), "old report"));
    EXPECT_EQ(ModeOf(Report()), 0600u);
}

TEST_F(CrashRun, TemporaryFolderWithATrailingSlashGetsExactlyOne)
{
    PlantRecordingReporter();
    ChildResult r = Run("write", (m_dir / "tmp").string() + "/");
    EXPECT_EQ(ExitText(r.status), "exit 255") << r.err;
    ASSERT_TRUE(WaitForFile(m_dir / "args.txt"));
    std::string args = ReadFile(m_dir / "args.txt");
    EXPECT_TRUE(Contains(args, "\ncrash_victim\n" + (m_dir / "tmp").string() + "/\nSigBlk")) << args;
}

TEST_F(CrashRun, WithoutAFaultTheGuardReturnsTheResult)
{
    PlantRecordingReporter();
    ChildResult r = Run("return");
    EXPECT_EQ(ExitText(r.status), "exit 7") << r.err;
    EXPECT_FALSE(fs::exists(Report()));
}

TEST_F(CrashRun, TheRealReporterShowsTheReport)
{
    fs::copy_file(fs::path(ZANDREL_BIN_DIR) / "CrashReport", m_dir / "bin" / "CrashReport");
    ChildResult r = Run("write");
    EXPECT_EQ(ExitText(r.status), "exit 255");
    // The reporter shares the crashed program's standard error and outlives it.
    ASSERT_TRUE(WaitForFile(m_dir / "stderr.txt", "===== [end of errlog.txt] =====")) << ReadFile(m_dir / "stderr.txt");
    std::string err = ReadFile(m_dir / "stderr.txt");
    EXPECT_TRUE(Contains(err, "Crash report: " + Report().string())) << err;
    EXPECT_TRUE(Contains(err, "Crash dump:   " + Dump().string())) << err;
}

// CrashReport on its own: a report folder prepared by the test.
class CrashReportProgram : public CrashRun {
protected:
    ChildResult Show(std::vector<std::string> args)
    {
        std::string command = "'" + (fs::path(ZANDREL_BIN_DIR) / "CrashReport").string() + "'";
        for (const std::string& a : args)
            command += " '" + a + "'";
        command += " 2>'" + (m_dir / "shown.txt").string() + "'";
        ChildResult r;
        r.status = std::system(command.c_str());
        r.err = ReadFile(m_dir / "shown.txt");
        return r;
    }
};

TEST_F(CrashReportProgram, ShowsTheReportAndSavesACopy)
{
    std::string text = "Application Zandrel2 4.07.02\r\n\r\nzandrel caused an Access Violation\r\n";
    WriteFile(Report(), text);
    fs::path copy = m_dir / "home" / "my-crash.txt";
    ChildResult r = Show({"zandrel", (m_dir / "tmp").string() + "/", "--save", copy.string()});
    EXPECT_EQ(ExitText(r.status), "exit 0") << r.err;
    EXPECT_TRUE(Contains(r.err, "Crash report: " + Report().string())) << r.err;
    EXPECT_TRUE(Contains(r.err, text)) << r.err;
    EXPECT_FALSE(Contains(r.err, "Crash dump:")); // there is none
    EXPECT_EQ(ReadFile(copy), text);
    EXPECT_TRUE(Contains(r.err, "saved as " + copy.string()));
}

TEST_F(CrashReportProgram, MissingOrLinkedReportIsNotShown)
{
    ChildResult missing = Show({"zandrel", (m_dir / "tmp").string() + "/"});
    EXPECT_EQ(ExitText(missing.status), "exit 1");
    EXPECT_TRUE(Contains(missing.err, "could not be read")) << missing.err;

    WriteFile(m_dir / "secret.txt", "not a report");
    fs::create_symlink(m_dir / "secret.txt", Report());
    ChildResult linked = Show({"zandrel", (m_dir / "tmp").string() + "/"});
    EXPECT_EQ(ExitText(linked.status), "exit 1");
    EXPECT_FALSE(Contains(linked.err, "not a report"));

    ChildResult usage = Show({"zandrel"});
    EXPECT_EQ(ExitText(usage.status), "exit 2");
}
