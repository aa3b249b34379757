#include "app/Program.h"
#include "resources/StringTable.h"
#include "resources/ResourceIds.h"

#include <cerrno>
#include <csignal>
#include <utility>
#include <vector>

#include <unistd.h>

#include "app/batch/BatchInterrupt.h"
#include "app/crash/CrashReporter.h"
#include "metadata/ImiExiv.h"
#include "platform/FsUtil.h"
#include "platform/ProgramFiles.h"

namespace {

struct Entry {
    std::vector<std::string> arguments;
    RunContext context;
};

} // namespace

std::string WindowProgramPath()
{
    return ProgramFiles::PartPath(FsUtil::kWindowProgramName);
}

bool RoadShowsWindow(Road road)
{
    return road == Road::Window || road == Road::StartUpFolder;
}

WindowRunner HandOverWindowRoads(int argc, char** argv, std::FILE* err)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!RoadShowsWindow(ChooseRoad(arguments).road)) {
        return {};
    }
    std::string path = WindowProgramPath();
    std::string reason;
    if (path.empty()) {
        reason = FormatResString(ResId::IDS_NO_PROGRAM_PATH, {FsUtil::ErrnoText(errno)});
        path = FsUtil::kWindowProgramName;
    } else {
        ::execv(path.c_str(), argv);
        reason = FsUtil::ErrnoText(errno);
    }
    const std::string notice = FormatResString(ResId::IDS_WINDOW_CANNOT_START, {path, reason}) + "\n";
    return [notice, err] {
        std::fwrite(notice.data(), 1, notice.size(), err);
        std::fflush(err);
        return kExitNoWindow;
    };
}

int RunProgram(int argc, char** argv, WindowRunner window)
{
    // A reader that has gone away must not end the process while it reports
    // its result: the exit status still tells the caller what happened.
    std::signal(SIGPIPE, SIG_IGN);
    // A write past the file size limit (RLIMIT_FSIZE) must fail with EFBIG,
    // which every writer reports ("File too large") and cleans up after, not
    // end the process halfway through a temporary file.
    std::signal(SIGXFSZ, SIG_IGN);

    Entry entry;
    entry.arguments.assign(argv + 1, argv + argc);
    // A test build's faults of the file system, for either mode.
    BatchInterrupt::InstallFaultHooks();
    // In batch mode Ctrl+C and SIGTERM ask a job to stop between its files;
    // taken before any other thread starts, so that every one leaves them to
    // the watcher. The window keeps their default.
    if (!RoadShowsWindow(ChooseRoad(entry.arguments).road)) {
        BatchInterrupt::Watch();
    }
    entry.context.window = std::move(window);

    // exiv2 is set up here, on the main thread, before any worker starts
    // (its XMP toolkit must be initialised once, by one thread).
    ZEVUza::InitExiv2();
    // A crash of the main thread's work writes the report and starts the reporter.
    InitCrashReporter();
    const int status = RunGuarded(
        [](void* p) {
            auto* e = static_cast<Entry*>(p);
            return Run(e->arguments, e->context);
        },
        &entry);
    TermCrashReporter();
    return status;
}
