// A crash of the real program: a worker of a batch folder job faults (the
// test build's fault hook), and the report, the reporter's notice and the
// dump are looked at as a user and a developer would: gdb lists the shared
// libraries and every thread's stack, the faulting frame first.
#include "tests/app/batch/BatchTestSupport.h"

#include "resources/ResourceIds.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <filesystem>
#include <sstream>
#include <thread>

using namespace cmdtest;

namespace {

class WorkerCrash : public ProgramTest {
protected:
    static constexpr int kImages = 12;

    void SetUp() override
    {
        ProgramTest::SetUp();
        folder = work + "/album";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        names = FillWithCopies(folder, kImages);
        oldBytes = ReadFile(folder + "/" + names[0]);
    }

    // The reports in the user's folder (XDG_STATE_HOME unset: under HOME), oldest first.
    std::vector<std::string> Reports(const std::string& prefix = "errlog-") const
    {
        std::vector<std::string> found;
        for (const std::string& name : ListDir(ReportFolder())) {
            if (name.rfind(prefix, 0) == 0) {
                found.push_back(ReportFolder() + "/" + name);
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    std::string ReportFolder() const { return home + "/.local/state/zandrel/crash"; }

    // One run that faults on the worker preparing file number `at` ("main":
    // on the main thread as soon as the crash handlers are in place).
    // The reporter beside the program shows the report on standard error
    // before the program has ended.
    Outcome Crash(const std::string& at, const std::vector<std::string>& environment = {})
    {
        std::vector<std::string> env = {"ZANDREL_WORKERS=4", "ZANDREL_FAULT_AT=" + at};
        env.insert(env.end(), environment.begin(), environment.end());
        return WaitCaptured(Start({folder, "Exif/Image/Artist", "Crashed Artist"}, root + "/run", env));
    }

    std::string folder;
    std::vector<std::string> names;
    std::string oldBytes;
};

} // namespace

TEST_F(WorkerCrash, IsReportedWithAWholeDumpThatGdbReads)
{
#ifndef ZANDREL_TEST_HOOKS
    GTEST_SKIP() << "a build without the test hooks cannot crash on demand";
#endif
    const Outcome r = Crash("5");
    EXPECT_EQ(r.status, 255) << r.err;
    const std::vector<std::string> reports = Reports();
    const std::vector<std::string> dumps = Reports("crash-");
    ASSERT_EQ(reports.size(), 1u) << r.err;
    ASSERT_EQ(dumps.size(), 1u) << r.err;
    const std::string zandrel = std::string(ZANDREL_BIN_DIR) + "/zandrel";

    const std::string text = ReadFile(reports[0]);
    EXPECT_EQ(text.rfind("Application Zandrel2 4.07.02\r\n\r\nzandrel caused an Access Violation (0xc0000005) \r\n", 0),
              0u)
        << text.substr(0, 300);
    EXPECT_TRUE(Contains(text, " (batch worker).\r\n" + FormatResString(ResId::IDS_CRASH_DUMP_AT, {dumps[0], zandrel})))
        << text.substr(0, 600);
    EXPECT_TRUE(Contains(text, "Write to location 0000000000000010 caused an access violation.\r\n"));
    // The reporter says it in Russian and names both files, all of it
    // before the program has ended.
    // (A sanitizer build's dump may reach its bound, and is then named incomplete.)
    const std::string head = FormatResString(ResId::IDS_CRASH_STOPPED, {"zandrel"}) + "\n"
                             + FormatResString(ResId::IDS_CRASH_REPORT_AT, {reports[0]}) + "\n";
    EXPECT_TRUE(Contains(r.err, head + FormatResString(ResId::IDS_CRASH_DUMP_AT, {dumps[0], zandrel}) + "\n")
                || Contains(r.err, head + FormatResString(ResId::IDS_CRASH_DUMP_LIMITED, {dumps[0], zandrel}) + "\n"))
        << r.err.substr(0, 600);
    EXPECT_TRUE(Contains(r.err, "===== [end of " + reports[0].substr(reports[0].rfind('/') + 1) + "] =====")) << r.err;
    // Every image is whole.
    for (const std::string& name : names) {
        const std::string bytes = ReadFile(folder + "/" + name);
        EXPECT_TRUE(bytes == oldBytes || Tag(folder + "/" + name, "Artist") == "Crashed Artist") << name;
    }
    // The dump is bounded.
    const auto size = std::filesystem::file_size(dumps[0]);
    EXPECT_LE(size, 64u << 20);
    std::printf("dump: %llu bytes\n", static_cast<unsigned long long>(size));

    if (std::system("command -v gdb >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "gdb is not installed; the dump cannot be checked";
    }
    const Outcome gdb = RunCaptured(
        "/usr/bin/gdb", {"-nx", "-batch", "-ex", "info sharedlibrary", "-ex", "thread apply all bt", zandrel, dumps[0]},
        Environment({"DEBUGINFOD_URLS"}), root + "/run");
    EXPECT_TRUE(Contains(gdb.out, "signal SIGSEGV")) << gdb.out << gdb.err;
    EXPECT_FALSE(Contains(gdb.out, "No shared libraries loaded")) << gdb.out;
    EXPECT_TRUE(Contains(gdb.out, "/libexiv2.so.27\n")) << gdb.out;
    EXPECT_TRUE(Contains(gdb.out, "/libc.so.6\n")) << gdb.out;
    // Every thread: the main thread, four workers and the signal thread.
    std::size_t threads = 0;
    for (std::size_t at = gdb.out.find("\nThread "); at != std::string::npos; at = gdb.out.find("\nThread ", at + 1)) {
        ++threads;
    }
    EXPECT_GE(threads, 2u) << gdb.out;
    // The first thread listed last by gdb is the one that faulted: its frame 0.
    const std::size_t first = gdb.out.find("\nThread 1 ");
    ASSERT_NE(first, std::string::npos) << gdb.out;
    const std::size_t frame0 = gdb.out.find("\n#0 ", first);
    ASSERT_NE(frame0, std::string::npos) << gdb.out;
    EXPECT_TRUE(Contains(gdb.out.substr(frame0, gdb.out.find('\n', frame0 + 1) - frame0), "WorkerFaultHook"))
        << gdb.out;
    EXPECT_TRUE(Contains(gdb.out.substr(first), "BatchPool::Work")) << gdb.out;
    EXPECT_TRUE(Contains(gdb.out, " in main ")) << gdb.out;

    // A second crash keeps the first report.
    const std::string firstText = ReadFile(reports[0]);
    const Outcome again = Crash("2");
    EXPECT_EQ(again.status, 255) << again.err;
    EXPECT_EQ(Reports().size(), 2u);
    EXPECT_EQ(ReadFile(reports[0]), firstText);
}

namespace {

// The shared libraries a dump's file note names (each file once), from its
// note segment.
std::vector<std::string> MappedLibraries(const std::string& dump)
{
    std::vector<std::string> found;
    Elf64_Ehdr eh;
    if (dump.size() < sizeof eh) {
        return found;
    }
    std::memcpy(&eh, dump.data(), sizeof eh);
    for (int i = 0; i < eh.e_phnum && eh.e_phoff + (i + 1) * sizeof(Elf64_Phdr) <= dump.size(); ++i) {
        Elf64_Phdr ph;
        std::memcpy(&ph, dump.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        if (ph.p_type != PT_NOTE || ph.p_offset + ph.p_filesz > dump.size()) {
            continue;
        }
        for (std::size_t at = ph.p_offset; at + sizeof(Elf64_Nhdr) <= ph.p_offset + ph.p_filesz;) {
            Elf64_Nhdr nh;
            std::memcpy(&nh, dump.data() + at, sizeof nh);
            const std::size_t desc = at + sizeof nh + ((nh.n_namesz + 3) & ~3u);
            if (nh.n_type == NT_FILE) {
                std::uint64_t count = 0;
                std::memcpy(&count, dump.data() + desc, sizeof count);
                std::size_t name = desc + 16 + count * 24;
                for (std::uint64_t k = 0; k < count; ++k) {
                    const std::string path(dump.data() + name);
                    name += path.size() + 1;
                    if (path.find(".so") != std::string::npos
                        && std::find(found.begin(), found.end(), path) == found.end()) {
                        found.push_back(path);
                    }
                }
            }
            at = desc + ((nh.n_descsz + 3) & ~3u);
        }
    }
    return found;
}

// The paths gdb's "info sharedlibrary" lists.
std::vector<std::string> GdbLibraries(const std::string& out)
{
    std::vector<std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t path = line.find(" /");
        if (line.rfind("0x", 0) == 0 && path != std::string::npos) {
            found.push_back(line.substr(path + 1));
        }
    }
    return found;
}

} // namespace

// A crash of the main thread, where its stack is shallowest and the
// environment lies just above it: a secret planted there is in no report, on
// standard error or in the file (which the window shows); the dump holds it
// as a core would.
TEST_F(WorkerCrash, AMainThreadCrashShowsNoSecretOfTheEnvironment)
{
#ifndef ZANDREL_TEST_HOOKS
    GTEST_SKIP() << "a build without the test hooks cannot crash on demand";
#endif
    const std::string secret = "ghp_" + std::to_string(::getpid()) + "Zq8vN3xK7mR2wT5yB9cL";
    const Outcome r = Crash("main", {"ZZ_API_TOKEN=" + secret});
    EXPECT_EQ(r.status, 255) << r.err;
    const std::vector<std::string> reports = Reports();
    const std::vector<std::string> dumps = Reports("crash-");
    ASSERT_EQ(reports.size(), 1u) << r.err;
    ASSERT_EQ(dumps.size(), 1u) << r.err;
    const std::string text = ReadFile(reports[0]);
    EXPECT_TRUE(Contains(text, "Exception handler called in main.\r\n")) << text.substr(0, 600);
    EXPECT_TRUE(Contains(text, "\r\n\r\nStack:\r\n0x")) << text;
    EXPECT_TRUE(Contains(r.err, "===== [end of ")) << r.err;
    for (const std::string& shown : {text, r.err}) {
        EXPECT_FALSE(Contains(shown, secret));
        EXPECT_FALSE(Contains(shown, "ZZ_API_TOKEN"));
        EXPECT_FALSE(Contains(shown, "HOME=" + home));
    }
    EXPECT_TRUE(Contains(ReadFile(dumps[0]), "ZZ_API_TOKEN=" + secret));
    // Every image is whole: the job had not begun.
    for (const std::string& name : names) {
        EXPECT_EQ(ReadFile(folder + "/" + name), oldBytes) << name;
    }
}

// A dump at a bound far below what the process holds still has what gdb
// needs to name every shared library, and the notice names it incomplete.
TEST_F(WorkerCrash, ADumpAtASmallBoundStillListsEveryLibrary)
{
#ifndef ZANDREL_TEST_HOOKS
    GTEST_SKIP() << "a build without the test hooks cannot crash on demand";
#endif
    constexpr std::uint64_t kBound = 2u << 20;
    const Outcome r = Crash("3", {"ZANDREL_DUMP_LIMIT=" + std::to_string(kBound)});
    EXPECT_EQ(r.status, 255) << r.err;
    const std::vector<std::string> dumps = Reports("crash-");
    ASSERT_EQ(dumps.size(), 1u) << r.err;
    const std::string zandrel = std::string(ZANDREL_BIN_DIR) + "/zandrel";
    EXPECT_LE(std::filesystem::file_size(dumps[0]), kBound);
    EXPECT_TRUE(Contains(r.err, FormatResString(ResId::IDS_CRASH_DUMP_LIMITED, {dumps[0], zandrel}) + "\n"))
        << r.err.substr(0, 800);

    if (std::system("command -v gdb >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "gdb is not installed; the dump cannot be checked";
    }
    const Outcome gdb = RunCaptured("/usr/bin/gdb", {"-nx", "-batch", "-ex", "info sharedlibrary", zandrel, dumps[0]},
                                    Environment({"DEBUGINFOD_URLS"}), root + "/run");
    const std::vector<std::string> mapped = MappedLibraries(ReadFile(dumps[0]));
    const std::vector<std::string> listed = GdbLibraries(gdb.out);
    ASSERT_GE(mapped.size(), 5u) << gdb.out;
    for (const std::string& library : mapped) {
        // gdb names a library as the loader found it (/lib/...libc.so.6), the
        // note as the kernel maps it (/usr/lib/...): the same file.
        const bool found = std::any_of(listed.begin(), listed.end(), [&](const std::string& path) {
            std::error_code ec;
            return std::filesystem::equivalent(path, library, ec);
        });
        EXPECT_TRUE(found) << library << "\n" << gdb.out << gdb.err;
    }
    EXPECT_EQ(listed.size(), mapped.size()) << gdb.out;
}
