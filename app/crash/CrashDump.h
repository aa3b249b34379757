// The crash dump: an ELF core file of the crashing thread that gdb opens
// together with the program ("gdb zandrel crash.dmp"). It holds the thread's
// registers and signal, the process's name, the auxiliary vector, the list of
// mapped files, and the contents of the memory gdb needs for a backtrace
// (stack, heap, writable data, the first page of every mapped ELF file), with
// the total size capped. Safe to call from a signal handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <csignal>
#include <ucontext.h>

namespace crash {

class CMappingTable;

struct CoreDumpInput {
    int signal = 0;
    const siginfo_t* info = nullptr;
    const ucontext_t* context = nullptr;
    const CMappingTable* mappings = nullptr;
    const char* programName = ""; // short name (16 characters are kept)
    const char* commandLine = ""; // arguments joined by blanks (80 are kept)
    const unsigned char* auxv = nullptr;
    std::size_t auxvSize = 0;
    std::size_t pageSize = 4096;
    std::uint64_t sizeLimit = 256ull << 20;   // memory contents in all
    std::uint64_t mappingLimit = 64ull << 20; // one mapping larger than this is left out
};

// Writes the core file to fd (open for writing, at offset 0). False when the
// file could not be written completely.
bool WriteCoreDump(int fd, const CoreDumpInput& input);

} // namespace crash
