// Process entry of zandrel.
#include <csignal>
#include <string>
#include <vector>

#include "app/CrashReporter.h"
#include "app/Run.h"

int main(int argc, char** argv)
{
    // A reader that has gone away must not end the process while it reports
    // its result: the exit status still tells the caller what happened.
    std::signal(SIGPIPE, SIG_IGN);
    // A write past the file size limit (RLIMIT_FSIZE) must fail with EFBIG,
    // which every writer reports ("File too large") and cleans up after, not
    // end the process halfway through a temporary file.
    std::signal(SIGXFSZ, SIG_IGN);

    std::vector<std::string> arguments(argv + 1, argv + argc);

    // A crash of the main thread's work writes the report and starts the reporter.
    InitCrashReporter();
    const int status = RunGuarded(
        [](void* p) { return Run(*static_cast<std::vector<std::string>*>(p)); }, &arguments);
    TermCrashReporter();
    return status;
}
