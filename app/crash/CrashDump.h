// The crash dump: an ELF core file that gdb opens together with the program
// ("gdb zandrel crash-....dmp") as it opens one the kernel writes: every
// thread with its registers (the thread that faulted first, with the
// signal), the process's name and arguments, the auxiliary vector and the
// list of mapped files, from which gdb finds the shared libraries, and the
// memory a backtrace and a look at the data need. Its size is bounded
// (sizeLimit, the whole file): code and read-only data are never copied
// (gdb reads them from the files named); what is copied, in this order of
// priority until the bound is reached, and in this order in the file, so
// that a dump cut short by a full disk keeps the first ones:
//   1. what gdb needs to name the shared libraries: the first page of every
//      mapped ELF file (its headers and build id), the dynamic linker's list
//      (r_debug, each link_map entry and its name) and every module's
//      dynamic section (the program's leads gdb to r_debug);
//   2. every thread's stack from its stack pointer up (the faulting thread's
//      up to 16 MB, any other's up to 2 MB);
//   3. the pages written by the process in file mappings: the modules'
//      data, their relocated pointers and their bss;
//   4. the neighbourhood of the fault: three pages around the fault address
//      and around every register of the faulting thread that points into
//      writable memory;
//   5. anonymous writable memory (heap, thread-local blocks, the loader's
//      tables), the small mappings first, none larger than 16 MB.
// The notes (threads, mapped files) come before all of them. Left out:
// whatever does not fit after that (large heaps and arenas, the sanitizers'
// shadow memory), shared file mappings, device and guard mappings. Safe to
// call from a signal handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <csignal>
#include <ucontext.h>

namespace crash {

class CMappingTable;
struct ThreadState;

constexpr std::uint64_t kDumpSizeLimit = 64ull << 20;

struct CoreDumpInput {
    int signal = 0;
    const siginfo_t* info = nullptr;
    const ThreadState* threads = nullptr; // the faulting thread first
    std::size_t threadCount = 0;
    const CMappingTable* mappings = nullptr; // loaded with the private counts
    const char* programName = "";            // short name (16 characters are kept)
    const char* commandLine = "";            // arguments joined by blanks (80 are kept)
    const unsigned char* auxv = nullptr;
    std::size_t auxvSize = 0;
    std::size_t pageSize = 4096;
    std::uint64_t sizeLimit = kDumpSizeLimit; // the whole file
};

// Address ranges to copy into the dump: sorted, disjoint, adjacent ones joined.
class CRangeSet {
public:
    static constexpr std::size_t kMaxRanges = 4096;
    struct Range {
        std::uint64_t start;
        std::uint64_t end;
        unsigned tier; // the priority it was added with: 0 first
    };

    // Adds the parts of [start, end) that the set does not hold yet, from
    // start upward, at most limit bytes of them (the rest is cut off);
    // returns how many bytes were added. A full table takes nothing more.
    // Adjacent ranges are joined only when they share their tier.
    std::uint64_t Add(std::uint64_t start, std::uint64_t end, std::uint64_t limit, unsigned tier = 0);
    void Clear();
    std::size_t Count() const { return m_count; }
    const Range& At(std::size_t i) const { return m_ranges[i]; }
    std::uint64_t Total() const { return m_total; }
    // Whether a range was refused because the table was full.
    bool Refused() const { return m_refused; }

private:
    bool Insert(std::size_t at, std::uint64_t start, std::uint64_t end, unsigned tier);

    Range m_ranges[kMaxRanges] = {};
    std::size_t m_count = 0;
    std::uint64_t m_total = 0;
    bool m_refused = false;
};

// How whole a dump is.
enum class DumpOutcome {
    Whole,    // everything chosen for it
    Limited,  // whole as a file, but the size bound left out memory it would have held
    CutShort, // the file could not be written to its end (a full disk): it holds what came first
};

// Writes the core file to fd (open for writing, at offset 0).
DumpOutcome WriteCoreDump(int fd, const CoreDumpInput& input);

} // namespace crash
