// Process entry of zandrel.
#include <csignal>
#include <string>
#include <vector>

#include "app/crash/CrashReporter.h"
#include "app/Run.h"
#include "ui/frame/WindowRoad.h"

namespace {

struct Entry {
    std::vector<std::string> arguments;
    RunContext context;
};

} // namespace

int main(int argc, char** argv)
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
    // The window mode comes in here; batch mode never touches it.
    entry.context.window = [&argc, argv] { return RunWindowMode(argc, argv); };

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
