// A crash of the real program: a worker of a batch folder job faults (the
// test build's fault hook), and the report, the reporter's notice and the
// dump are looked at as a user and a developer would: gdb lists the shared
// libraries and every thread's stack, the faulting frame first.
#include "tests/app/batch/BatchTestSupport.h"

#include "resources/ResourceIds.h"

#include <chrono>
#include <cstdio>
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

    // One run that faults on the worker preparing file number `at`.
    Outcome Crash(int at)
    {
        const Started job = Start({folder, "Exif/Image/Artist", "Crashed Artist"}, root + "/run",
                                  {"ZANDREL_WORKERS=4", "ZANDREL_FAULT_AT=" + std::to_string(at)});
        Outcome r = WaitCaptured(job);
        // The reporter beside the program shows the report on standard error
        // after the program has ended.
        for (int i = 0; i < 3000 && !Contains(ReadFile(job.errPath), "===== [end of errlog-"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        r.err = ReadFile(job.errPath);
        return r;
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
    const Outcome r = Crash(5);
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
    // The reporter says it in Russian and names both files.
    EXPECT_TRUE(Contains(r.err, FormatResString(ResId::IDS_CRASH_STOPPED, {"zandrel"}) + "\n"
                                    + FormatResString(ResId::IDS_CRASH_REPORT_AT, {reports[0]})))
        << r.err.substr(0, 600);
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
    const Outcome again = Crash(2);
    EXPECT_EQ(again.status, 255) << again.err;
    EXPECT_EQ(Reports().size(), 2u);
    EXPECT_EQ(ReadFile(reports[0]), firstText);
}
