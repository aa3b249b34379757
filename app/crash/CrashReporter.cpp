#include "app/crash/CrashReporter.h"

#include "app/crash/CrashDump.h"
#include "app/crash/CrashProcess.h"
#include "app/crash/CrashReportFormat.h"
#include "app/crash/CrashThreads.h"
#include "app/crash/ModuleVersionInfo.h"
#include "platform/DisplayCheck.h"
#include "platform/ProgramFiles.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <elf.h>
#include <exception>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

using crash::CopyText;
using crash::ReportPrintf;

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr std::size_t kPath = 4096;
constexpr std::size_t kStackDumpBytes = 12288;
constexpr std::uintptr_t kStackGuardGap = 1024 * 1024; // the kernel's gap below a growing stack
#if defined(__x86_64__)
constexpr std::uint64_t kUserAddressSpace = 0x7ffffffff000ull;
constexpr int kProcessorType = 8664;
#else
constexpr std::uint64_t kUserAddressSpace = 0;
constexpr int kProcessorType = 0;
#endif

// Everything the handler needs, filled by InitCrashReporter.
struct ReporterState {
    bool enabled = false;
    volatile sig_atomic_t guardActive = 0;
    std::atomic<bool> reported{false};
    // The thread writing the report: a fault of any other thread meanwhile
    // waits for the process to end instead of writing a second one.
    std::atomic<long> reportingThread{0};
    std::atomic<long> terminateThread{0};
    const char* location = "main";

    char programPath[kPath] = "Unknown";
    char programFile[256] = "Unknown"; // file name part of the path
    char programName[256] = "Unknown"; // the same without its extension
    char reporterPath[kPath] = {};     // empty when the program's folder is unknown
    bool windowed = false;             // the reporter shows its window
    // Where reports go, in this order: the user's own folder (made with its
    // parents), the temporary folder's private subfolder; each without the
    // trailing "/", empty when unknown.
    char privateFolder[kPath] = {};
    char tempFolder[kPath] = {};
    // The report being written: its folder (ending in "/"), file names and paths.
    char folder[kPath] = {};
    char reportName[96] = {};
    char dumpName[96] = {};
    char reportPath[kPath] = {};
    char dumpPath[kPath] = {};
    // The names they are written under until they are whole (kPartSuffix).
    char reportPart[104] = {};
    char dumpPart[104] = {};
    // When the crash struck: every version of the report tells the same time.
    timespec crashTime = {};
    // The notice's texts from the string table, with markers for the paths.
    char textStopped[512] = {};
    char textReportAt[256] = {};
    char textDumpAt[512] = {};
    char textNoDump[256] = {};
    char textDumpLimited[512] = {};
    char textDumpCutShort[512] = {};
    crash::DumpOutcome dumpOutcome = crash::DumpOutcome::Whole;
    char textReportBelow[512] = {};
    char textNothingSent[256] = {};
    char userName[200] = "Unknown";
    char osName[65] = "Linux";
    char osVersion[40] = "0.0.0";
    char commandLine[81] = {};
    long processors = 1;
    long utcOffset = 0;
    std::size_t pageSize = 4096;
    std::uintptr_t stackBase = 0;
    // Where the program's arguments, environment and auxiliary vector begin:
    // the stack pointer the process started with. The stack dump ends below
    // it, so that no report shows the environment's secrets.
    std::uintptr_t initialStack = 0;
    unsigned char auxv[4096] = {};
    std::size_t auxvSize = 0;
    std::uint64_t dumpLimit = crash::kDumpSizeLimit;
    bool faultOnMain = false; // the test hook ZANDREL_FAULT_AT=main

    struct sigaction oldActions[kSignalCount] = {};
    stack_t oldStack = {};
    std::terminate_handler previousTerminate = nullptr;
};

ReporterState g;
crash::CReportBuffer g_report;
crash::CMappingTable g_maps;
CModuleVersionInfo g_version;
crash::ThreadState g_threads[crash::kMaxThreads];
constexpr int kKeptReports = 5;
// A report or dump is written under its name with this suffix and renamed
// to its name once whole: what another process finds under a report's or
// dump's name is never a file still being written.
constexpr char kPartSuffix[] = ".part";
// A file under such a name untouched this long is left over from a process
// that ended while writing it.
constexpr long kStalePartSeconds = 3600;
// Room kept beyond the first version of the report for its second, which
// differs only in its dump line (and the memory figures read again).
constexpr off_t kReportSlack = 4096;
constexpr long kThreadAnswerMs = 1000;
constexpr long kReporterWaitMs = 5000;
alignas(16) char g_altStack[128 * 1024];

long CurrentThread()
{
    return ::syscall(SYS_gettid);
}
long CurrentProcess()
{
    return ::syscall(SYS_getpid);
}
bool OnMainThread()
{
    return CurrentThread() == CurrentProcess();
}

// Opens a new file for the report or the dump in the report folder dir:
// created exclusively, never through a link, readable by us only.
int CreateReportFile(int dir, const char* name)
{
    return ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Opens a report folder, making it (with its parents when `parents`) where
// it is missing. A folder in a place others can write to must be ours and
// closed to everyone else. -1 when it cannot be had.
int OpenReportFolder(const char* path, bool parents)
{
    if (path[0] != '/') {
        return -1;
    }
    static char part[kPath];
    crash::CopyText(part, sizeof part, path);
    if (parents) {
        for (char* p = part + 1; *p != '\0'; ++p) {
            if (*p == '/') {
                *p = '\0';
                ::mkdir(part, 0700);
                *p = '/';
            }
        }
    }
    ::mkdir(part, 0700);
    int dir = ::open(part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        return -1;
    }
    struct stat st {};
    if (::fstat(dir, &st) != 0 || st.st_uid != ::geteuid() || (!parents && (st.st_mode & 077) != 0)) {
        ::close(dir);
        return -1;
    }
    return dir;
}

// True when name is one of our reports ("errlog-....txt") or dumps ("crash-....dmp").
bool ReportFileName(const char* name, const char*& prefix, const char*& extension)
{
    struct Kind {
        const char* prefix;
        const char* extension;
    };
    static const Kind kinds[] = {{"errlog-", ".txt"}, {"crash-", ".dmp"}};
    for (const Kind& k : kinds) {
        const std::size_t p = std::strlen(k.prefix);
        const std::size_t e = std::strlen(k.extension);
        const std::size_t n = std::strlen(name);
        if (n > p + e && std::strncmp(name, k.prefix, p) == 0 && std::strcmp(name + n - e, k.extension) == 0) {
            prefix = k.prefix;
            extension = k.extension;
            return true;
        }
    }
    return false;
}

// The end of the run of digits at p: exactly `count` of them, or at least
// one when `count` is 0; null when there is no such run.
const char* SkipDigits(const char* p, std::size_t count)
{
    std::size_t n = 0;
    while (p[n] >= '0' && p[n] <= '9') {
        ++n;
    }
    return n == 0 || (count != 0 && n != count) ? nullptr : p + n;
}

// Where a report or dump stands among those of its folder. A name written
// now carries a number one above the highest in its folder, then the UTC
// time and the process number ("errlog-000007-20261216-003000Z-4242.txt"):
// the number never goes back with the clock or the time zone. A name of an
// earlier version carries the local time ("errlog-20261215-141502-4242.txt")
// and comes before every numbered one, in the order of its time.
struct ReportOrder {
    bool numbered = false;
    unsigned long long number = 0;
};

ReportOrder OrderOf(const char* name, std::size_t prefix, const char* extension)
{
    ReportOrder order;
    const char* p = name + prefix;
    const char* q = SkipDigits(p, 0);
    if (q == nullptr || q - p > 18 || *q != '-') {
        return order;
    }
    const char* rest = SkipDigits(q + 1, 8);
    if (rest == nullptr || *rest != '-' || (rest = SkipDigits(rest + 1, 6)) == nullptr
        || std::strncmp(rest, "Z-", 2) != 0 || (rest = SkipDigits(rest + 2, 0)) == nullptr
        || std::strcmp(rest, extension) != 0) {
        return order;
    }
    order.numbered = true;
    for (; p != q; ++p) {
        order.number = order.number * 10 + static_cast<unsigned>(*p - '0');
    }
    return order;
}

// Whether report a is newer than report b (of one kind): a numbered name by
// its number, a name of an earlier version by its time stamp; then by the
// process number.
bool Newer(const char* a, const ReportOrder& oa, const char* b, const ReportOrder& ob, std::size_t prefix)
{
    if (oa.numbered != ob.numbered) {
        return oa.numbered;
    }
    if (oa.numbered && oa.number != ob.number) {
        return oa.number > ob.number;
    }
    if (!oa.numbered) {
        const int byTime = std::strncmp(a + prefix, b + prefix, 15);
        if (byTime != 0) {
            return byTime > 0;
        }
    }
    const std::size_t la = std::strlen(a);
    const std::size_t lb = std::strlen(b);
    return la != lb ? la > lb : std::strcmp(a, b) > 0;
}

// The number of the next report written to the folder: one above the
// highest there, reports and dumps alike.
unsigned long long NextReportNumber(int dir)
{
    unsigned long long highest = 0;
    int list = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (list < 0) {
        return 1;
    }
    crash::ForEachDirEntry(
        list,
        [](const char* name, void* context) {
            unsigned long long& highest = *static_cast<unsigned long long*>(context);
            const char* prefix = nullptr;
            const char* extension = nullptr;
            if (ReportFileName(name, prefix, extension)) {
                const ReportOrder order = OrderOf(name, std::strlen(prefix), extension);
                if (order.numbered && order.number > highest) {
                    highest = order.number;
                }
            }
        },
        &highest);
    ::close(list);
    return highest + 1;
}

// Whether a report of the folder is whole: it ends with its own end line,
// as every report written since reports have had numbered names does once
// it is written to its end.
bool ReportWhole(int dir, const char* name)
{
    char end[160];
    const std::size_t n = crash::Format(end, sizeof end, "\r\n===== [end of %s] =====\r\n", name);
    const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char tail[sizeof end];
    struct stat st {};
    const bool whole = n + 1 < sizeof end && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
                       && st.st_size >= static_cast<off_t>(n)
                       && ::pread(fd, tail, n, st.st_size - static_cast<off_t>(n)) == static_cast<ssize_t>(n)
                       && std::memcmp(tail, end, n) == 0;
    ::close(fd);
    return whole;
}

// Whether a dump of the folder is whole: an ELF file as long as its headers
// say. The contents of a dump follow one another in the order of its
// program headers, so the last one ends where the file must.
bool DumpWhole(int dir, const char* name)
{
    const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    Elf64_Ehdr eh{};
    bool whole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
                 && ::pread(fd, &eh, sizeof eh, 0) == static_cast<ssize_t>(sizeof eh)
                 && std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 && eh.e_ident[EI_CLASS] == ELFCLASS64
                 && (eh.e_phnum == 0 || eh.e_phentsize == sizeof(Elf64_Phdr));
    if (whole) {
        const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
        const std::uint64_t headersEnd = eh.e_phoff + std::uint64_t{eh.e_phnum} * sizeof(Elf64_Phdr);
        whole = size >= sizeof eh && size >= headersEnd;
        Elf64_Phdr last{};
        if (whole && eh.e_phnum > 0) {
            whole = ::pread(fd, &last, sizeof last, static_cast<off_t>(headersEnd - sizeof last))
                        == static_cast<ssize_t>(sizeof last)
                    && size >= last.p_offset + last.p_filesz;
        }
    }
    ::close(fd);
    return whole;
}

// Whether a file of the folder counts among the reports and dumps kept: one
// known whole (ReportWhole, DumpWhole), and of this crash's dump only one
// that was written to its end. Files still being written stand under
// other names (kPartSuffix) and are not looked at.
bool CountsAsKept(int dir, const char* name, const char* prefix)
{
    if (std::strcmp(name, g.dumpName) == 0 && g.dumpOutcome == crash::DumpOutcome::CutShort) {
        return false;
    }
    return std::strcmp(prefix, "errlog-") == 0 ? ReportWhole(dir, name) : DumpWhole(dir, name);
}

// Whether name is a report's or dump's name while it is written, left over
// by a process that ended before it was whole (untouched kStalePartSeconds).
bool StalePart(int dir, const char* name)
{
    const std::size_t n = std::strlen(name);
    const std::size_t suffix = sizeof kPartSuffix - 1;
    if (n <= suffix || std::strcmp(name + n - suffix, kPartSuffix) != 0) {
        return false;
    }
    char named[96];
    if (n - suffix >= sizeof named) {
        return false;
    }
    std::memcpy(named, name, n - suffix);
    named[n - suffix] = '\0';
    const char* prefix = nullptr;
    const char* extension = nullptr;
    struct stat st {};
    return ReportFileName(named, prefix, extension) && ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0
           && S_ISREG(st.st_mode) && st.st_mtim.tv_sec + kStalePartSeconds < g.crashTime.tv_sec;
}

// Keeps the newest kKeptReports reports and dumps in the folder, removes the
// older ones. The report and dump just written are never removed, and only
// files known whole (CountsAsKept) push an older one out: a whole report is
// never removed to keep an empty or cut one, nor one another process is
// still writing. Files left over by a process that ended while writing
// them (StalePart) are removed.
void PruneOldReports(int dir)
{
    constexpr std::size_t kMaxNames = 256;
    static char names[kMaxNames][96];
    static const char* prefixes[kMaxNames];
    static ReportOrder orders[kMaxNames];
    static bool kept[kMaxNames];
    struct Listing {
        int dir;
        std::size_t count;
    } listing{dir, 0};
    int list = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (list < 0) {
        return;
    }
    crash::ForEachDirEntry(
        list,
        [](const char* name, void* context) {
            Listing& listing = *static_cast<Listing*>(context);
            const char* prefix = nullptr;
            const char* extension = nullptr;
            if (listing.count < kMaxNames && std::strlen(name) < sizeof names[0]
                && ReportFileName(name, prefix, extension)) {
                crash::CopyText(names[listing.count], sizeof names[0], name);
                prefixes[listing.count] = prefix;
                orders[listing.count++] = OrderOf(name, std::strlen(prefix), extension);
            } else if (StalePart(listing.dir, name)) {
                ::unlinkat(listing.dir, name, 0);
            }
        },
        &listing);
    ::close(list);
    const std::size_t count = listing.count;
    for (std::size_t i = 0; i < count; ++i) {
        kept[i] = CountsAsKept(dir, names[i], prefixes[i]);
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (std::strcmp(names[i], g.reportName) == 0 || std::strcmp(names[i], g.dumpName) == 0) {
            continue;
        }
        int newer = 0;
        for (std::size_t j = 0; j < count; ++j) {
            if (j != i && kept[j] && prefixes[j] == prefixes[i]
                && Newer(names[j], orders[j], names[i], orders[i], std::strlen(prefixes[i]))) {
                ++newer;
            }
        }
        if (newer >= kKeptReports) {
            ::unlinkat(dir, names[i], 0);
        }
    }
}

// The folders a report may go to, in their order (ReporterState).
constexpr int kReportPlaces = 2;

// Picks the report's folder, the first that takes it from `place` on (set
// to the one taken), and opens the report file there (and the dump's beside
// it), each under its name while it is written (kPartSuffix). False when no
// folder takes it: the report then goes to standard error.
bool OpenReportFiles(int& reportFd, int& dumpFd, int& dirFd, int& place)
{
    char stamp[32];
    crash::FormatFileStamp(stamp, sizeof stamp, g.crashTime.tv_sec, 0);
    const struct {
        const char* path;
        bool parents;
    } folders[kReportPlaces] = {{g.privateFolder, true}, {g.tempFolder, false}};
    for (; place < kReportPlaces; ++place) {
        const auto& folder = folders[place];
        if (folder.path[0] == '\0') {
            continue;
        }
        const int dir = OpenReportFolder(folder.path, folder.parents);
        if (dir < 0) {
            continue;
        }
        const unsigned long long number = NextReportNumber(dir);
        crash::Format(g.reportName, sizeof g.reportName, "errlog-%06llu-%sZ-%ld.txt", number, stamp, CurrentProcess());
        crash::Format(g.dumpName, sizeof g.dumpName, "crash-%06llu-%sZ-%ld.dmp", number, stamp, CurrentProcess());
        crash::Format(g.reportPart, sizeof g.reportPart, "%s%s", g.reportName, kPartSuffix);
        crash::Format(g.dumpPart, sizeof g.dumpPart, "%s%s", g.dumpName, kPartSuffix);
        const int report = CreateReportFile(dir, g.reportPart);
        if (report < 0) {
            ::close(dir);
            continue;
        }
        crash::Format(g.folder, sizeof g.folder, "%s/", folder.path);
        crash::Format(g.reportPath, sizeof g.reportPath, "%s%s", g.folder, g.reportName);
        dumpFd = CreateReportFile(dir, g.dumpPart);
        if (dumpFd >= 0) {
            crash::Format(g.dumpPath, sizeof g.dumpPath, "%s%s", g.folder, g.dumpName);
        } else {
            g.dumpName[0] = '\0';
            g.dumpPath[0] = '\0';
            g.dumpPart[0] = '\0';
        }
        reportFd = report;
        dirFd = dir;
        return true;
    }
    g.folder[0] = '\0';
    g.reportName[0] = '\0';
    g.reportPath[0] = '\0';
    g.dumpName[0] = '\0';
    g.dumpPath[0] = '\0';
    return false;
}

// The notice's line on the dump: where it is and whether it is whole.
const char* DumpText()
{
    if (g.dumpPath[0] == '\0') {
        return g.textNoDump;
    }
    switch (g.dumpOutcome) {
    case crash::DumpOutcome::Limited:
        return g.textDumpLimited;
    case crash::DumpOutcome::CutShort:
        return g.textDumpCutShort;
    default:
        return g.textDumpAt;
    }
}

// One line of the notice on standard error: a prepared text with its markers filled.
void Notice(const char* text, const char* first = nullptr, const char* second = nullptr)
{
    static char line[2 * kPath + 1024];
    const char* values[] = {first, second};
    std::size_t n = crash::FillMarkers(line, sizeof line - 1, text, values, 2);
    line[n++] = '\n';
    crash::WriteAll(STDERR_FILENO, line, n);
}

void OnTerminate()
{
    g.terminateThread.store(CurrentThread());
    if (g.previousTerminate != nullptr && g.previousTerminate != &OnTerminate) {
        g.previousTerminate();
    }
    std::abort();
}

// ---- the report --------------------------------------------------------

void WriteSystemLines(crash::CReportBuffer& r)
{
    char when[64];
    crash::FormatDosTime(when, sizeof when, g.crashTime.tv_sec, g.utcOffset);
    ReportPrintf(r, "Error occurred at %s.\r\n", when);
    r.Append(g.programPath);
    ReportPrintf(r, ", run by %s.\r\n", g.userName);
    ReportPrintf(r, "Operating system:  %s (%s).\r\n", g.osName, g.osVersion);
    ReportPrintf(r, "%ld processor(s), type %d.\r\n", g.processors, kProcessorType);

    static char meminfo[8192];
    long long total = 0, available = 0, swapTotal = 0, swapFree = 0;
    if (crash::ReadSmallFile("/proc/meminfo", meminfo, sizeof meminfo) > 0) {
        struct Field {
            const char* name;
            long long* value;
        } fields[] = {
            {"MemTotal:", &total}, {"MemAvailable:", &available}, {"SwapTotal:", &swapTotal}, {"SwapFree:", &swapFree}};
        for (const char* line = meminfo; *line != '\0';) {
            for (const Field& f : fields) {
                std::size_t n = std::strlen(f.name);
                if (std::strncmp(line, f.name, n) == 0) {
                    const char* p = line + n;
                    while (*p == ' ') {
                        ++p;
                    }
                    long long v = 0;
                    while (*p >= '0' && *p <= '9') {
                        v = v * 10 + (*p++ - '0');
                    }
                    *f.value = v * 1024;
                }
            }
            while (*line != '\0' && *line != '\n') {
                ++line;
            }
            if (*line == '\n') {
                ++line;
            }
        }
    }
    unsigned long long mapped = 0;
    for (std::size_t i = 0; i < g_maps.Count(); ++i) {
        const crash::Mapping& m = g_maps.At(i);
        if (m.end <= kUserAddressSpace) {
            mapped += m.end - m.start;
        }
    }
    unsigned long long addressFree = kUserAddressSpace > mapped ? kUserAddressSpace - mapped : 0;
    auto mb = [](unsigned long long bytes) { return static_cast<long long>((bytes + 0xFFFFF) >> 20); };
    long long load = total > 0 ? (total - available) * 100 / total : 0;
    ReportPrintf(r, "%lld%% memory in use.\r\n", load);
    ReportPrintf(r, "%lld MBytes physical memory.\r\n", mb(static_cast<unsigned long long>(total)));
    ReportPrintf(r, "%lld MBytes physical memory free.\r\n", mb(static_cast<unsigned long long>(available)));
    ReportPrintf(r, "%lld MBytes paging file.\r\n", mb(static_cast<unsigned long long>(swapTotal)));
    ReportPrintf(r, "%lld MBytes paging file free.\r\n", mb(static_cast<unsigned long long>(swapFree)));
    ReportPrintf(r, "%lld MBytes user address space.\r\n", mb(kUserAddressSpace));
    ReportPrintf(r, "%lld MBytes user address space free.\r\n", mb(addressFree));
}

void WriteModule(crash::CReportBuffer& r, int number, const char* path, std::uintptr_t base, std::uintptr_t size)
{
    struct stat st {};
    long long fileSize = 0;
    unsigned stamp = 0;
    char fileTime[64] = "";
    if (::stat(path, &st) == 0) {
        fileSize = st.st_size;
        stamp = static_cast<unsigned>(st.st_mtim.tv_sec);
        crash::FormatDosTime(fileTime, sizeof fileTime, st.st_mtim.tv_sec, g.utcOffset);
    }
    g_version.Load(path);
    char company[198], product[198], description[198];
    CopyText(company, sizeof company, g_version.companyName);
    CopyText(product, sizeof product, g_version.productName);
    CopyText(description, sizeof description, g_version.fileDescription);
    const std::uint16_t* fv = g_version.fileVersion;
    const std::uint16_t* pv = g_version.productVersion;
    ReportPrintf(r, "Module %d\r\n", number);
    r.Append(path);
    ReportPrintf(r, "\r\n");
    ReportPrintf(r, "Image Base: 0x%016llx  Image Size: 0x%016llx\r\n", static_cast<unsigned long long>(base),
                 static_cast<unsigned long long>(size));
    ReportPrintf(r, "Checksum:   0x%08x  Time Stamp: 0x%08x\r\n", 0u, stamp);
    ReportPrintf(r, "File Size:  %-10lld  File Time:  %s\r\n", fileSize, fileTime);
    ReportPrintf(r, "Version Information:\r\n");
    ReportPrintf(r, "   Company:    %s\r\n", company);
    ReportPrintf(r, "   Product:    %s\r\n", product);
    ReportPrintf(r, "   FileDesc:   %s\r\n", description);
    ReportPrintf(r, "   FileVer:    %d.%d.%d.%d\r\n", fv[0], fv[1], fv[2], fv[3]);
    ReportPrintf(r, "   ProdVer:    %d.%d.%d.%d\r\n", pv[0], pv[1], pv[2], pv[3]);
    ReportPrintf(r, "\r\n");
}

// Every mapped ELF file once, at the address of its first mapping.
void WriteModuleList(crash::CReportBuffer& r)
{
    int number = 0;
    std::size_t i = 0;
    while (i < g_maps.Count()) {
        const crash::Mapping& first = g_maps.At(i);
        std::size_t j = i + 1;
        std::uintptr_t end = first.end;
        if (first.path[0] == '/') {
            while (j < g_maps.Count() && crash::StringsEqual(g_maps.At(j).path, first.path)
                   && g_maps.At(j).inode == first.inode) {
                end = g_maps.At(j).end;
                ++j;
            }
            unsigned char magic[4] = {};
            if (first.offset == 0 && crash::SafeRead(magic, first.start, 4) == 4
                && std::memcmp(magic, "\177ELF", 4) == 0) {
                WriteModule(r, ++number, first.path, first.start, end - first.start);
            }
        }
        i = j;
    }
}

void WriteReport(crash::CReportBuffer& r, int sig, const siginfo_t* info, const ucontext_t* uc, std::uint32_t code)
{
    unsigned long long ip = 0, sp = 0;
    unsigned cs = 0, ss = 0, flags = 0;
    unsigned long long regs[16] = {};
    bool write = false;
#if defined(__x86_64__)
    const greg_t* gr = uc->uc_mcontext.gregs;
    ip = static_cast<unsigned long long>(gr[REG_RIP]);
    sp = static_cast<unsigned long long>(gr[REG_RSP]);
    unsigned long long segs = static_cast<unsigned long long>(gr[REG_CSGSFS]);
    cs = static_cast<unsigned>(segs & 0xffff);
    ss = static_cast<unsigned>((segs >> 48) & 0xffff);
    flags = static_cast<unsigned>(gr[REG_EFL]);
    write = (gr[REG_ERR] & 2) != 0;
    const int order[16] = {REG_RDI, REG_RSI, REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RBP, REG_R8,
                           REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15, REG_RSP};
    for (int i = 0; i < 16; ++i) {
        regs[i] = static_cast<unsigned long long>(gr[order[i]]);
    }
#else
    (void)uc;
#endif
    const crash::Mapping* module = g_maps.Find(static_cast<std::uintptr_t>(ip));
    const char* moduleName = "Unknown";
    if (module != nullptr && module->path[0] == '/') {
        moduleName = crash::FileNamePart(module->path);
    }

    ReportPrintf(r, "Application %s %u.%02u.%02u\r\n\r\n", "Zandrel2", 4u, 7u, 2u);
    ReportPrintf(r, "%s caused %s (0x%08x) \r\nin module %s at %04x:%016llx.\r\n\r\n", g.programName,
                 crash::ExceptionName(code, sig), code, moduleName, cs, ip);
    if (OnMainThread()) {
        ReportPrintf(r, "Exception handler called in %s.\r\n", g.location);
    } else {
        // Another thread: its number and the name it was given.
        char name[17] = {};
        if (::prctl(PR_GET_NAME, name, 0, 0, 0) != 0 || name[0] == '\0') {
            CopyText(name, sizeof name, "unnamed");
        }
        ReportPrintf(r, "Exception handler called in thread %ld (%s).\r\n", CurrentThread(), name);
    }
    // Where the dump of this crash lies (in the user's language, as the notice).
    static char dumpLine[2 * kPath + 512];
    const char* values[] = {g.dumpPath, g.programPath};
    crash::FillMarkers(dumpLine, sizeof dumpLine, DumpText(), values, 2);
    r.Append(dumpLine);
    ReportPrintf(r, "\r\n");
    WriteSystemLines(r);
    // The address is known only for a fault the kernel raised, not for a signal sent by kill().
    if (code == crash::kCodeAccessViolation && sig == SIGSEGV && info != nullptr && info->si_code > 0) {
        ReportPrintf(r, "%s location %016llx caused an access violation.\r\n", write ? "Write to" : "Read from",
                     static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(info->si_addr)));
    }
    // A signal another process sent (kill), not one of the program's own faults or abort().
    if (info != nullptr && info->si_code <= 0 && info->si_pid != CurrentProcess()
        && crash::SignalName(sig) != nullptr) {
        ReportPrintf(r, "%s sent by process %d.\r\n", crash::SignalName(sig), static_cast<int>(info->si_pid));
    }

    ReportPrintf(r, "\r\n");
    ReportPrintf(r, "Context:\r\n");
    ReportPrintf(r, "RDI:    0x%016llx  RSI: 0x%016llx  RAX:   0x%016llx\r\n", regs[0], regs[1], regs[2]);
    ReportPrintf(r, "RBX:    0x%016llx  RCX: 0x%016llx  RDX:   0x%016llx\r\n", regs[3], regs[4], regs[5]);
    ReportPrintf(r, "RIP:    0x%016llx  RBP: 0x%016llx  SegCs: 0x%08x\r\n", ip, regs[6], cs);
    ReportPrintf(r, "EFlags: 0x%08x  RSP: 0x%016llx  SegSs: 0x%08x\r\n", flags, sp, ss);
    ReportPrintf(r, "R8:     0x%016llx  R9:  0x%016llx  R10:   0x%016llx\r\n", regs[7], regs[8], regs[9]);
    ReportPrintf(r, "R11:    0x%016llx  R12: 0x%016llx  R13:   0x%016llx\r\n", regs[10], regs[11], regs[12]);
    ReportPrintf(r, "R14:    0x%016llx  R15: 0x%016llx\r\n", regs[13], regs[14]);

    ReportPrintf(r, "\r\nBytes at CS:RIP:\r\n");
    for (int i = 0; i < 16; ++i) {
        unsigned char byte = 0;
        if (crash::SafeRead(&byte, static_cast<std::uintptr_t>(ip) + i, 1) == 1) {
            ReportPrintf(r, "%02x ", byte);
        } else {
            ReportPrintf(r, "?? ");
        }
    }

    static unsigned char stack[kStackDumpBytes];
    std::uint64_t end = sp + kStackDumpBytes;
    // Another thread's stack ends where the mapping that holds it ends.
    std::uintptr_t stackBase = g.stackBase;
    if (!OnMainThread()) {
        const crash::Mapping* own = g_maps.Find(static_cast<std::uintptr_t>(sp));
        stackBase = own != nullptr ? own->end : 0;
    }
    if (stackBase > sp && stackBase < end) {
        end = stackBase;
    }
    if (g.initialStack > sp && g.initialStack < end) {
        end = g.initialStack;
    }
    std::size_t wanted = static_cast<std::size_t>(end - sp) / 8 * 8;
    std::size_t readable = crash::SafeRead(stack, static_cast<std::uintptr_t>(sp), wanted);
    crash::WriteStackDump(r, sp, stack, readable, wanted);

    WriteModuleList(r);
    ReportPrintf(r, "\r\n===== [end of %s] =====\r\n", g.reportName[0] != '\0' ? g.reportName : "errlog.txt");
}

// ---- the outside reporter ---------------------------------------------

// Waits for the reporter to end, at most kReporterWaitMs.
void WaitForReporter(pid_t child)
{
    for (long waited = 0; waited < kReporterWaitMs; waited += 10) {
        const pid_t done = ::waitpid(child, nullptr, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) {
            return;
        }
        timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

bool StartReporter()
{
    if (g.reporterPath[0] == '\0' || g.reportPath[0] == '\0') {
        return false;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    pid_t child = ::_Fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (child == 0) {
        ::close(fds[0]);
#ifdef SYS_close_range
        if (fds[1] > 3) {
            ::syscall(SYS_close_range, 3u, static_cast<unsigned>(fds[1] - 1), 0u);
        }
        ::syscall(SYS_close_range, static_cast<unsigned>(fds[1] + 1), ~0u, 0u);
#endif
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig : kSignals) {
            ::sigaction(sig, &dfl, nullptr);
        }
        std::uint64_t none = 0;
        ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
        static char window[] = "--window";
        static char limited[] = "--dump-limited";
        static char cutShort[] = "--dump-cut-short";
        char* argv[8] = {g.reporterPath, g.programFile, g.folder, g.reportName, g.dumpName};
        int argc = 5;
        if (g.windowed) {
            argv[argc++] = window;
        }
        if (g.dumpPath[0] != '\0' && g.dumpOutcome == crash::DumpOutcome::Limited) {
            argv[argc++] = limited;
        } else if (g.dumpPath[0] != '\0' && g.dumpOutcome == crash::DumpOutcome::CutShort) {
            argv[argc++] = cutShort;
        }
        argv[argc] = nullptr;
        ::execv(g.reporterPath, argv);
        int err = errno;
        crash::WriteAll(fds[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(fds[1]);
    int err = 0;
    ssize_t n;
    do {
        n = ::read(fds[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    ::close(fds[0]);
    if (n == 0) {
        // The pipe closed on a successful exec. On standard error the notice
        // is to come before the process ends, so that whoever waits for the
        // program (a shell, a CI job) has it all; a window is left to itself.
        if (!g.windowed) {
            WaitForReporter(child);
        }
        return true;
    }
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return false;
}

// The report written whole to `fd` from its start: false when a write failed.
bool WriteReportFile(int fd, int sig, const siginfo_t* info, const ucontext_t* uc, std::uint32_t code)
{
    g_report.Attach(fd);
    WriteReport(g_report, sig, info, uc, code);
    return g_report.Flush() && !g_report.Failed();
}

// The core file into `dump` (closed), its outcome in g.dumpOutcome.
void WriteDump(int dump, int sig, const siginfo_t* info, std::size_t threads)
{
    crash::CoreDumpInput in;
    in.signal = sig;
    in.info = info;
    in.threads = g_threads;
    in.threadCount = threads;
    in.mappings = &g_maps;
    in.programName = g.programFile;
    in.commandLine = g.commandLine;
    in.auxv = g.auxv;
    in.auxvSize = g.auxvSize;
    in.pageSize = g.pageSize;
    in.sizeLimit = g.dumpLimit;
    g.dumpOutcome = crash::WriteCoreDump(dump, in);
    // A full disk may show only now, when the blocks are allocated.
    if (::fdatasync(dump) != 0 && errno != EINVAL) {
        g.dumpOutcome = crash::DumpOutcome::CutShort;
    }
    if (::close(dump) != 0 && errno != EINTR) {
        g.dumpOutcome = crash::DumpOutcome::CutShort;
    }
}

// Data written so far to fd reaches the disk: false when it cannot (a full
// disk may show only now, when the blocks are allocated).
bool Synced(int fd)
{
    return ::fdatasync(fd) == 0 || errno == EINVAL;
}

// A file `name` of the folder holding `bytes` of room (its blocks taken,
// its contents zero), open for writing; -1 when the room cannot be had.
int ReserveRoom(int dir, const char* name, off_t bytes)
{
    const int fd = CreateReportFile(dir, name);
    if (fd < 0) {
        return -1;
    }
    bool taken = ::fallocate(fd, 0, 0, bytes) == 0;
    if (!taken && (errno == EOPNOTSUPP || errno == ENOSYS)) {
        // A file system without it: zeros written take the blocks.
        static const char zeros[4096] = {};
        taken = true;
        for (off_t done = 0; taken && done < bytes; done += static_cast<off_t>(sizeof zeros)) {
            const off_t n = bytes - done < static_cast<off_t>(sizeof zeros) ? bytes - done : sizeof zeros;
            taken = crash::WriteAll(fd, zeros, static_cast<std::size_t>(n));
        }
        taken = taken && Synced(fd);
    }
    if (!taken) {
        ::close(fd);
        ::unlinkat(dir, name, 0);
        return -1;
    }
    return fd;
}

// The report written again into `spare` (the room ReserveRoom kept under
// the report's name while written) and renamed over the one in place, only
// once whole; false, with the one in place left as it was, when it cannot be.
bool RewriteReport(int spare, int dir, int sig, const siginfo_t* info, const ucontext_t* uc, std::uint32_t code)
{
    bool whole = WriteReportFile(spare, sig, info, uc, code);
    const off_t end = whole ? ::lseek(spare, 0, SEEK_CUR) : -1;
    whole = whole && end > 0 && ::ftruncate(spare, end) == 0 && Synced(spare);
    whole = ::close(spare) == 0 && whole;
    whole = whole && ::renameat(dir, g.reportPart, dir, g.reportName) == 0;
    if (!whole) {
        ::unlinkat(dir, g.reportPart, 0);
    }
    return whole;
}

// Puts the report, whole, into the folder `dir` under its name, and the dump
// beside it; `fd` and `dump` are the files OpenReportFiles opened (under the
// names they are written under; `dump` -1 when there is none), both closed
// here. A report once in place is never removed or cut: a second version
// replaces it only once it is whole.
//   1. The report, naming the dump as cut short (as it stands until it is
//      written whole), written to its end, on the disk and renamed to its
//      name. A folder that cannot take it whole keeps nothing of it, nor of
//      the dump: false, and the report goes to the next place.
//   2. Room for a second version of the report, taken before the dump can
//      take it (a dump cuts short on a full disk).
//   3. The dump, written and on the disk.
//   4. When the dump is other than the report says (whole, or bound by its
//      size, or not a byte of it written: then it is no dump), the second
//      version, in the room kept, renamed over the first. A dump without a
//      byte is removed only when the report no longer names it.
//   5. The dump renamed to its name, and the folder's names on the disk.
bool PlaceReport(int fd, int dump, int dir, int sig, const siginfo_t* info, const ucontext_t* uc, std::uint32_t code,
                 std::size_t threads)
{
    // 1.
    g.dumpOutcome = crash::DumpOutcome::CutShort;
    const char* const claimed = DumpText();
    bool whole = WriteReportFile(fd, sig, info, uc, code) && Synced(fd);
    const off_t size = whole ? ::lseek(fd, 0, SEEK_CUR) : -1;
    whole = ::close(fd) == 0 && whole && size > 0;
    whole = whole && ::renameat(dir, g.reportPart, dir, g.reportName) == 0;
    if (!whole) {
        ::unlinkat(dir, g.reportPart, 0);
        if (dump >= 0) {
            ::close(dump);
            ::unlinkat(dir, g.dumpPart, 0);
        }
        return false;
    }
    if (dump >= 0) {
        // 2.
        const int spare = ReserveRoom(dir, g.reportPart, size + kReportSlack);
        // 3.
        WriteDump(dump, sig, info, threads);
        struct stat st {};
        const bool empty = ::fstatat(dir, g.dumpPart, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_size == 0;
        if (empty) {
            g.dumpPath[0] = '\0';
        }
        // 4.
        bool rewritten = false;
        if (DumpText() != claimed && spare >= 0) {
            rewritten = RewriteReport(spare, dir, sig, info, uc, code);
        } else if (spare >= 0) {
            ::close(spare);
            ::unlinkat(dir, g.reportPart, 0);
        }
        // 5.
        if (empty && rewritten) {
            ::unlinkat(dir, g.dumpPart, 0);
            g.dumpName[0] = '\0';
        } else {
            crash::Format(g.dumpPath, sizeof g.dumpPath, "%s%s", g.folder, g.dumpName);
            if (::renameat(dir, g.dumpPart, dir, g.dumpName) != 0) {
                ::unlinkat(dir, g.dumpPart, 0);
            }
        }
    }
    ::fsync(dir);
    return true;
}

// The report operation: true when the report was written, to a file or, when
// no folder takes it whole, to standard error; the process then ends with
// 255. A report is whole in its folder or not there at all (PlaceReport):
// one a folder cannot take whole (a full disk) leaves nothing there and
// goes to the next place (the temporary folder's, then standard error). A
// dump cut short is kept and named incomplete, in the report and in the
// notice.
bool WriteCrashReport(int sig, const siginfo_t* info, const ucontext_t* uc)
{
    if (!g.enabled || g.reported.exchange(true)) {
        return false;
    }
    ::clock_gettime(CLOCK_REALTIME, &g.crashTime);
    // Every other thread stops where it is first, so that the report and the
    // dump show one moment.
    const std::size_t threads = crash::GatherThreadStates(uc, g_threads, crash::kMaxThreads, kThreadAnswerMs);
    if (!g_maps.Load(true)) {
        g_maps.Load();
    }

    crash::SignalFacts facts;
    facts.signal = sig;
    facts.code = info != nullptr ? info->si_code : 0;
    facts.faultAddress = info != nullptr ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
    if (OnMainThread()) {
        if (const crash::Mapping* stack = g_maps.FindNamed("[stack]")) {
            facts.stackLow = stack->start;
        }
    } else if (uc != nullptr) {
#if defined(__x86_64__)
        // A thread's stack is a mapping of its own, its guard page below it.
        const auto sp = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
        if (const crash::Mapping* stack = g_maps.Find(sp)) {
            facts.stackLow = stack->start;
        }
#endif
    }
    facts.stackGuardGap = kStackGuardGap;
    facts.fromTerminate = sig == SIGABRT && g.terminateThread.load() == CurrentThread();
    const std::uint32_t code = crash::ExceptionCodeFor(facts);

    for (int place = 0; place < kReportPlaces; ++place) {
        int fd = -1;
        int dump = -1;
        int dir = -1;
        if (!OpenReportFiles(fd, dump, dir, place)) {
            break;
        }
        if (PlaceReport(fd, dump, dir, sig, info, uc, code, threads)) {
            PruneOldReports(dir);
            ::close(dir);
            if (!StartReporter()) {
                // No reporter to show it: the paths on standard error.
                Notice(g.textStopped);
                Notice(g.textReportAt, g.reportPath);
                Notice(DumpText(), g.dumpPath, g.programPath);
                Notice(g.textNothingSent);
            }
            return true;
        }
        ::close(dir);
    }
    // No folder took it whole: the report itself on standard error, no dump.
    g.folder[0] = '\0';
    g.reportName[0] = '\0';
    g.reportPath[0] = '\0';
    g.dumpName[0] = '\0';
    g.dumpPath[0] = '\0';
    Notice(g.textStopped);
    Notice(g.textReportBelow);
    WriteReportFile(STDERR_FILENO, sig, info, uc, code);
    return true;
}

void PassOn(int sig)
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
    // Pending until the handler returns (the signal is blocked meanwhile), then fatal.
    ::syscall(SYS_tgkill, CurrentProcess(), CurrentThread(), sig);
}

// A thread that faults while another one writes the report waits, its
// signals blocked, for that thread to end the process (by _exit, or by its
// own signal when the reporter cannot be started).
[[noreturn]] void WaitForTheReport(const ucontext_t* context)
{
    crash::RecordOwnState(context);
    std::uint64_t all = ~std::uint64_t{0};
    ::syscall(SYS_rt_sigprocmask, SIG_BLOCK, &all, nullptr, sizeof all);
    for (;;) {
        ::pause();
    }
}

void CrashSignalHandler(int sig, siginfo_t* info, void* context)
{
    int savedErrno = errno;
    if (g.guardActive && g.enabled) {
        // The first thread to fault writes the report; any other waits.
        long first = 0;
        if (!g.reportingThread.compare_exchange_strong(first, CurrentThread()) && first != CurrentThread()) {
            WaitForTheReport(static_cast<const ucontext_t*>(context));
        }
        if (WriteCrashReport(sig, info, static_cast<const ucontext_t*>(context))) {
            ::_exit(-1);
        }
    }
    PassOn(sig);
    errno = savedErrno;
}

// ---- start-up ---------------------------------------------------------

void FindProgram()
{
    char path[kPath];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path - 1) {
        return;
    }
    path[n] = '\0';
    CopyText(g.programPath, sizeof g.programPath, path);
    const char* file = crash::FileNamePart(path);
    CopyText(g.programFile, sizeof g.programFile, file);
    CopyText(g.programName, sizeof g.programName, file);
    if (char* dot = std::strrchr(g.programName, '.'); dot != nullptr && dot != g.programName) {
        *dot = '\0';
    }
    const std::string reporter = ProgramFiles::PartPath("CrashReport");
    if (reporter.size() < sizeof g.reporterPath) {
        CopyText(g.reporterPath, sizeof g.reporterPath, reporter.c_str());
    }
}

// An absolute form of a folder named in the environment, without trailing
// slashes; empty when it cannot be had.
std::string AbsoluteFolder(const char* named)
{
    if (named == nullptr || named[0] == '\0') {
        return {};
    }
    std::string folder = named;
    if (folder[0] != '/') {
        char cwd[kPath];
        if (::getcwd(cwd, sizeof cwd) == nullptr) {
            return {};
        }
        folder = std::string(cwd) + "/" + folder;
    }
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

void SetFolder(char* out, const std::string& folder)
{
    // Room for the longest file name after it.
    if (!folder.empty() && folder.size() + 100 < kPath) {
        CopyText(out, kPath, folder.c_str());
    }
}

void FindFolders()
{
    // The user's own: $XDG_STATE_HOME/zandrel/crash, by default under ~/.local/state.
    std::string state = AbsoluteFolder(std::getenv("XDG_STATE_HOME"));
    if (state.empty() || std::getenv("XDG_STATE_HOME")[0] != '/') {
        std::string home = AbsoluteFolder(std::getenv("HOME"));
        if (home.empty()) {
            passwd pw{};
            passwd* found = nullptr;
            char buf[4096];
            if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr
                && found->pw_dir != nullptr) {
                home = AbsoluteFolder(found->pw_dir);
            }
        }
        state = home.empty() ? std::string() : (home == "/" ? "" : home) + "/.local/state";
    }
    if (!state.empty()) {
        SetFolder(g.privateFolder, state + "/zandrel/crash");
    }
    // The temporary folder ($TMPDIR, else /tmp), in a subfolder of this user's.
    std::string temp = AbsoluteFolder(std::getenv("TMPDIR"));
    if (temp.empty()) {
        temp = "/tmp";
    }
    SetFolder(g.tempFolder, (temp == "/" ? "" : temp) + "/zandrel-" + std::to_string(::geteuid()));
}

// A text of the string table with markers in place of its values, for the handler.
void PrepareText(char* out, std::size_t cap, unsigned id, std::string_view first = "\1", std::string_view second = "\2")
{
    CopyText(out, cap, FormatResString(id, {first, second}).c_str());
}

void PrepareTexts()
{
    PrepareText(g.textStopped, sizeof g.textStopped, ResId::IDS_CRASH_STOPPED, g.programFile);
    PrepareText(g.textReportAt, sizeof g.textReportAt, ResId::IDS_CRASH_REPORT_AT);
    PrepareText(g.textDumpAt, sizeof g.textDumpAt, ResId::IDS_CRASH_DUMP_AT);
    PrepareText(g.textNoDump, sizeof g.textNoDump, ResId::IDS_CRASH_NO_DUMP);
    PrepareText(g.textDumpLimited, sizeof g.textDumpLimited, ResId::IDS_CRASH_DUMP_LIMITED);
    PrepareText(g.textDumpCutShort, sizeof g.textDumpCutShort, ResId::IDS_CRASH_DUMP_CUT_SHORT);
    PrepareText(g.textReportBelow, sizeof g.textReportBelow, ResId::IDS_CRASH_REPORT_BELOW);
    PrepareText(g.textNothingSent, sizeof g.textNothingSent, ResId::IDS_CRASH_NOTHING_SENT);
}

// The stack pointer the process started with (field 28 of /proc/self/stat,
// counted after the parenthesised name): above it the kernel put argc, the
// argument and environment pointers, the auxiliary vector (with the random
// bytes of the stack guard) and the argument and environment strings. Where
// /proc cannot tell, the environment's pointer array marks the same place
// closely enough (only argc and the argument pointers lie between). 0 when
// neither is known.
std::uintptr_t InitialStackPointer()
{
    char stat[1024];
    const long n = crash::ReadSmallFile("/proc/self/stat", stat, sizeof stat);
    const char* p = n > 0 ? std::strrchr(stat, ')') : nullptr;
    if (p != nullptr) {
        ++p;
        // Fields 3 to 27 come before it.
        for (int field = 3; field <= 28 && p != nullptr; ++field) {
            while (*p == ' ') {
                ++p;
            }
            if (field == 28) {
                std::uintptr_t value = 0;
                for (; *p >= '0' && *p <= '9'; ++p) {
                    value = value * 10 + static_cast<std::uintptr_t>(*p - '0');
                }
                if (value != 0) {
                    return value;
                }
                break;
            }
            p = std::strchr(p, ' ');
        }
    }
    return reinterpret_cast<std::uintptr_t>(environ);
}

void FindSystemFacts()
{
    passwd pw{};
    passwd* found = nullptr;
    char buf[4096];
    if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr && found->pw_name != nullptr) {
        CopyText(g.userName, sizeof g.userName, found->pw_name);
    }

    utsname un{};
    if (::uname(&un) == 0) {
        CopyText(g.osName, sizeof g.osName, un.sysname);
        unsigned v[3];
        crash::ParseVersionTriple(un.release, v);
        crash::Format(g.osVersion, sizeof g.osVersion, "%u.%u.%u", v[0], v[1], v[2] & 0xffff);
    }
    long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    g.processors = cpus > 0 ? cpus : 1;
    long page = ::sysconf(_SC_PAGESIZE);
    g.pageSize = page > 0 ? static_cast<std::size_t>(page) : 4096;

    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) != nullptr) {
        g.utcOffset = local.tm_gmtoff;
    }

    int fd = ::open("/proc/self/auxv", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ssize_t n = ::read(fd, g.auxv, sizeof g.auxv);
        g.auxvSize = n > 0 ? static_cast<std::size_t>(n) : 0;
        ::close(fd);
    }
    char cmdline[81];
    long len = crash::ReadSmallFile("/proc/self/cmdline", cmdline, sizeof cmdline);
    for (long i = 0; i < len; ++i) {
        if (cmdline[i] == '\0') {
            cmdline[i] = ' ';
        }
    }
    if (len > 0) {
        CopyText(g.commandLine, sizeof g.commandLine, cmdline);
    }

    g.initialStack = InitialStackPointer();

    // The main thread's stack ends where the mapping that holds this frame ends
    // (the frame address, not a local's: a sanitizer may keep locals elsewhere).
    auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (g_maps.Load()) {
        if (const crash::Mapping* m = g_maps.Find(frame)) {
            g.stackBase = m->end;
        }
    }
}

#ifdef ZANDREL_TEST_HOOKS
// The test build's hooks (README, "Crash reports"): ZANDREL_FAULT_AT=main
// faults on the main thread as soon as the guard is in place, where the
// stack is shallowest; ZANDREL_DUMP_LIMIT=<bytes> bounds the dump more
// tightly than a release does.
void ReadTestHooks()
{
    const char* fault = std::getenv("ZANDREL_FAULT_AT");
    g.faultOnMain = fault != nullptr && std::strcmp(fault, "main") == 0;
    const char* limit = std::getenv("ZANDREL_DUMP_LIMIT");
    if (limit != nullptr && *limit >= '0' && *limit <= '9') {
        const unsigned long long bytes = std::strtoull(limit, nullptr, 10);
        if (bytes > 0 && bytes < crash::kDumpSizeLimit) {
            g.dumpLimit = bytes;
        }
    }
}

__attribute__((noinline, no_sanitize("address", "undefined"))) void MainFaultHook()
{
    if (g.faultOnMain) {
        volatile std::uintptr_t address = 0x10;
        *reinterpret_cast<volatile int*>(address) = 42;
    }
}
#else
void ReadTestHooks() {}
void MainFaultHook() {}
#endif

} // namespace

bool InitCrashReporter()
{
    if (g.enabled) {
        return true;
    }
    FindProgram();
    FindFolders();
    FindSystemFacts();
    PrepareTexts();
    ReadTestHooks();
    g.previousTerminate = std::set_terminate(&OnTerminate);
    g.enabled = true;
    return true;
}

void TermCrashReporter()
{
    if (!g.enabled) {
        return;
    }
    std::set_terminate(g.previousTerminate);
    g.enabled = false;
}

int RunGuarded(int (*run)(void*), void* arg, const char* location)
{
    if (!g.enabled || !OnMainThread() || g.guardActive) {
        return run(arg);
    }
    g.location = location != nullptr ? location : "main";

    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    ::sigaltstack(&stack, &g.oldStack);

    crash::InstallThreadStop();
    struct sigaction sa {};
    sa.sa_sigaction = &CrashSignalHandler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) {
        sigaddset(&sa.sa_mask, sig);
    }
    // A thread in this handler records its own state; it is never stopped midway.
    if (crash::ThreadStopSignal() != 0) {
        sigaddset(&sa.sa_mask, crash::ThreadStopSignal());
    }
    for (int i = 0; i < kSignalCount; ++i) {
        ::sigaction(kSignals[i], &sa, &g.oldActions[i]);
    }

    g.guardActive = 1;
    MainFaultHook();
    int result = run(arg);
    g.guardActive = 0;

    for (int i = 0; i < kSignalCount; ++i) {
        ::sigaction(kSignals[i], &g.oldActions[i], nullptr);
    }
    crash::RemoveThreadStop();
    if (g.oldStack.ss_sp != nullptr && (g.oldStack.ss_flags & SS_DISABLE) == 0) {
        ::sigaltstack(&g.oldStack, nullptr);
    } else {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
    }
    return result;
}

void SetCrashReportWindow(bool shown)
{
    // A window nobody would see (the offscreen platform) is no place for the report.
    g.windowed = shown && DisplayCheck::Real();
}

const char* CrashReportFolder()
{
    return g.privateFolder;
}

const char* CrashReportTempFolder()
{
    return g.tempFolder;
}

const char* CrashReporterProgram()
{
    return g.reporterPath;
}
