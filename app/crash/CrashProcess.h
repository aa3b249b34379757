// What the crash reporter reads about its own process at the time of a crash:
// memory through process_vm_readv (an unreadable address fails the call
// instead of faulting) and the list of mappings from /proc/self/maps, kept in
// static tables. Safe to call from a signal handler.
#pragma once

#include <cstddef>
#include <cstdint>

namespace crash {

// Copies up to size bytes from addr in this process into dst; returns how many
// bytes could be read from the start (0 when the first byte is unreadable).
// Where process_vm_readv is not allowed (a seccomp filter, an old kernel),
// the bytes go through a pipe instead: write(2) fails with EFAULT on them.
std::size_t SafeRead(void* dst, std::uintptr_t addr, std::size_t size);
// The pipe way on its own.
std::size_t SafeReadThroughPipe(void* dst, std::uintptr_t addr, std::size_t size);

// Reads a whole small file (in /proc) into buf with plain system calls; returns
// its length (the text is NUL-terminated), or -1.
long ReadSmallFile(const char* path, char* buf, std::size_t cap);

struct Mapping {
    std::uintptr_t start;
    std::uintptr_t end;
    std::uint64_t offset;
    std::uint64_t inode;
    unsigned char prot; // 4 read, 2 write, 1 execute
    bool shared;
    const char* path; // "" for anonymous memory, "[stack]", "/usr/lib/..."
    // Kilobytes of the mapping that are private copies (written pages of a
    // file mapping, touched anonymous memory); -1 when not known.
    long long anonymousKb;
};

// The mappings of this process, in address order.
class CMappingTable {
public:
    static constexpr std::size_t kMaxMappings = 8192;
    static constexpr std::size_t kPathPool = 512 * 1024;

    // Reads /proc/self/maps, or with withPrivateCounts /proc/self/smaps (which
    // also gives each mapping's anonymousKb); false when it cannot be read
    // (the table is then empty).
    bool Load(bool withPrivateCounts = false);
    std::size_t Count() const { return m_count; }
    const Mapping& At(std::size_t i) const { return m_entries[i]; }
    // The mapping holding addr, or null.
    const Mapping* Find(std::uintptr_t addr) const;
    // The mapping named name ("[stack]"), or null.
    const Mapping* FindNamed(const char* name) const;

private:
    bool Add(const char* line, std::size_t len);
    void Line(const char* line, std::size_t len);

    Mapping m_entries[kMaxMappings];
    std::size_t m_count = 0;
    char m_paths[kPathPool];
    std::size_t m_pathFill = 0;
};

// Calls visit(name, context) for each entry of the open directory dir, "."
// and ".." included, in the order the kernel gives them; dir stays open.
// Reads through one static buffer: not for two callers at once.
void ForEachDirEntry(int dir, void (*visit)(const char* name, void* context), void* context);

// The threads of this process (from /proc/self/task), at most cap of them;
// returns how many were written to tids.
std::size_t ListThreads(int* tids, std::size_t cap);

// Where a thread of this process stands, as /proc/self/task/<tid>/syscall
// tells for a thread blocked in a system call: its stack pointer and
// instruction pointer. False for a running thread or when the file cannot be read.
bool ThreadSyscallPoint(int tid, std::uintptr_t& sp, std::uintptr_t& pc);

bool StringsEqual(const char* a, const char* b);
// The file name part of a path (after its last "/").
const char* FileNamePart(const char* path);
// Copies src into dst, cut to cap - 1 characters, always NUL-terminated.
void CopyText(char* dst, std::size_t cap, const char* src);

} // namespace crash
