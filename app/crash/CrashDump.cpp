/*
 * Writes an x86-64 ELF core file of the running process into fd, kept within a size limit. Notes
 * come first: each thread's status and floating-point registers, with the process-wide notes after
 * the first thread's status. Chooser then fills the global CRangeSet with memory in five tiers of
 * priority, each tier taking only what the budget and earlier tiers left. WriteCoreDump gives each
 * range one load segment, tier by tier, and copies memory in chunks, leaving all-zero chunks as
 * holes. The buffers are fixed globals shared by every call, so two dumps must not run at once.
 */
#include "app/crash/CrashDump.h"

#include "app/crash/CrashProcess.h"
#include "app/crash/CrashReportFormat.h"
#include "app/crash/CrashThreads.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <initializer_list>
#include <link.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <asm/prctl.h>
#include <sys/procfs.h>
#include <sys/user.h>
#endif

namespace crash {

// Adds the bytes of [start, end) that no range covers yet, at most limit of them, and returns that
// count; bytes already covered keep their earlier tier. E.g. with [0x2000,0x3000) held,
// Add(0x1000, 0x4000, 0x1800) takes 0x1000..0x2000, skips the held range, then takes
// 0x3000..0x3800 and returns 0x1800.
std::uint64_t CRangeSet::Add(std::uint64_t start, std::uint64_t end, std::uint64_t limit, unsigned tier)
{
    std::uint64_t added = 0;
    std::uint64_t pos = start;
    std::size_t i = 0;
    // Ranges stay sorted by address and never overlap, so the first range ending after pos is the
    // only one that can cover it.
    while (i < m_count && m_ranges[i].end <= pos) {
        ++i;
    }
    while (pos < end && added < limit) {
        // pos lies inside an existing range: jump over it.
        if (i < m_count && m_ranges[i].start <= pos) {
            pos = m_ranges[i].end;
            ++i;
            continue;
        }
        // The free gap runs up to the next range or to end, and is cut further by what the limit
        // still allows.
        const std::uint64_t gapEnd = (i < m_count && m_ranges[i].start < end) ? m_ranges[i].start : end;
        const std::uint64_t take = gapEnd - pos < limit - added ? gapEnd - pos : limit - added;
        // A full table stops the whole Add; the refusal is remembered for Refused.
        if (!Insert(i, pos, pos + take, tier)) {
            m_refused = true;
            break;
        }
        added += take;
        pos += take;
        // Insert may have merged or shifted ranges, so the index is found again from the start.
        i = 0;
        while (i < m_count && m_ranges[i].end <= pos) {
            ++i;
        }
    }
    m_total += added;
    return added;
}

// Puts [start, end) at index at, keeping address order. A touching neighbour of the same tier is
// extended instead of using a new slot, so adjacent ranges stay separate only when their tiers
// differ. Returns false only when a new slot is needed and the table already holds kMaxRanges.
bool CRangeSet::Insert(std::size_t at, std::uint64_t start, std::uint64_t end, unsigned tier)
{
    if (at > 0 && m_ranges[at - 1].end == start && m_ranges[at - 1].tier == tier) {
        m_ranges[at - 1].end = end;
        // The grown range now meets the next one of the same tier: the two become one and the tail
        // moves down a slot.
        if (at < m_count && m_ranges[at].start == end && m_ranges[at].tier == tier) {
            m_ranges[at - 1].end = m_ranges[at].end;
            std::memmove(&m_ranges[at], &m_ranges[at + 1], (m_count - at - 1) * sizeof(Range));
            --m_count;
        }
        return true;
    }
    if (at < m_count && m_ranges[at].start == end && m_ranges[at].tier == tier) {
        m_ranges[at].start = start;
        return true;
    }
    if (m_count >= kMaxRanges) {
        return false;
    }
    // Shifts the ranges from at onward up one slot to open the gap.
    std::memmove(&m_ranges[at + 1], &m_ranges[at], (m_count - at) * sizeof(Range));
    m_ranges[at] = Range{start, end, tier};
    ++m_count;
    return true;
}

void CRangeSet::Clear()
{
    m_count = 0;
    m_total = 0;
    m_refused = false;
}

#if defined(__x86_64__)

namespace {

// The notes buffer; a note that would not fit is dropped and the dump reported as Limited.
constexpr std::size_t kNoteCap = 4 * 1024 * 1024;
constexpr std::size_t kChunk = 64 * 1024;
// How much of a stack is taken upward from its pointer: 16 MiB for thread 0, the faulting thread,
// and 2 MiB for the others.
constexpr std::uint64_t kFaultingStack = 16ull << 20;
constexpr std::uint64_t kOtherStack = 2ull << 20;
// The written-file and anonymous tiers never take a mapping larger than 16 MiB; anonymous ones up
// to 1 MiB go in a first pass.
constexpr std::uint64_t kLargestMapping = 16ull << 20;
constexpr std::uint64_t kSmallMapping = 1ull << 20;
constexpr std::uint64_t kStackGap = 1ull << 20; // below a stack mapping, where an overflow leaves the pointer
constexpr std::uint64_t kRedZone = 256;         // below the stack pointer, still the thread's

// Working storage is fixed at namespace scope, so building and writing a dump allocates nothing
// here.
unsigned char g_notes[kNoteCap];
unsigned char g_chunk[kChunk];
// One note header plus one load header per range the set can hold.
Elf64_Phdr g_phdrs[CRangeSet::kMaxRanges + 1];
CRangeSet g_ranges;
// Indexed like the mapping table: marks the mappings Stacks took part of, so AnonymousMemory does
// not then take them whole.
bool g_isStack[CMappingTable::kMaxMappings];

// Rounds up to a multiple of 4, as note fields are padded: 5 becomes 8, and 8 stays 8.
std::size_t Align4(std::size_t n)
{
    return (n + 3) & ~std::size_t{3};
}

struct NoteWriter {
    std::size_t fill = 0;
    bool overflow = false;

    // Starts a note named "CORE" of the given type; returns where its descriptor goes.
    unsigned char* Begin(std::uint32_t type, std::size_t descSize)
    {
        // Header, the name "CORE" with its NUL padded to 8 bytes, and the descriptor padded to 4.
        std::size_t total = sizeof(Elf64_Nhdr) + 8 + Align4(descSize);
        // A dropped note leaves fill as it was, so a later, smaller note can still fit.
        if (fill + total > kNoteCap) {
            overflow = true;
            return nullptr;
        }
        // namesz is 5: the four letters and the terminating NUL.
        Elf64_Nhdr header{5, static_cast<Elf64_Word>(descSize), type};
        std::memcpy(g_notes + fill, &header, sizeof header);
        std::memcpy(g_notes + fill + sizeof header, "CORE\0\0\0", 8);
        unsigned char* desc = g_notes + fill + sizeof header + 8;
        // Zeroed so the padding after a shorter descriptor goes out as zeros.
        std::memset(desc, 0, Align4(descSize));
        fill += total;
        return desc;
    }
    void Add(std::uint32_t type, const void* data, std::size_t size)
    {
        if (unsigned char* desc = Begin(type, size)) {
            std::memcpy(desc, data, size);
        }
    }
};

// Lets the copy loop skip all-zero chunks instead of writing them.
bool AllZero(const unsigned char* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] != 0) {
            return false;
        }
    }
    return true;
}

// One NT_PRSTATUS per thread: pr_pid holds the thread's id, and every thread carries the same
// signal.
void AddStatus(NoteWriter& notes, const CoreDumpInput& in, const ThreadState& t)
{
    elf_prstatus status;
    std::memset(&status, 0, sizeof status);
    status.pr_info.si_signo = in.signal;
    status.pr_cursig = static_cast<short>(in.signal);
    status.pr_pid = t.tid;
    status.pr_ppid = static_cast<pid_t>(::syscall(SYS_getppid));
    status.pr_pgrp = static_cast<pid_t>(::syscall(SYS_getpgid, 0));
    status.pr_sid = static_cast<pid_t>(::syscall(SYS_getsid, 0));
    // The saved registers are copied byte for byte, so their layout must match the kernel's
    // register set; the assert checks the size.
    static_assert(sizeof t.regs == sizeof status.pr_reg);
    std::memcpy(&status.pr_reg, &t.regs, sizeof t.regs);
    status.pr_fpvalid = t.fpValid ? 1 : 0;
    notes.Add(NT_PRSTATUS, &status, sizeof status);
}

// The process-wide notes: process info, the signal info and auxiliary vector when given, and the
// NT_FILE table of mappings whose path starts with '/'.
void AddProcessNotes(NoteWriter& notes, const CoreDumpInput& in)
{
    const CMappingTable& maps = *in.mappings;
    elf_prpsinfo ps;
    std::memset(&ps, 0, sizeof ps);
    ps.pr_sname = 'R';
    ps.pr_uid = static_cast<unsigned>(::syscall(SYS_getuid));
    ps.pr_gid = static_cast<unsigned>(::syscall(SYS_getgid));
    ps.pr_pid = static_cast<pid_t>(::syscall(SYS_getpid));
    ps.pr_ppid = static_cast<pid_t>(::syscall(SYS_getppid));
    ps.pr_pgrp = static_cast<pid_t>(::syscall(SYS_getpgid, 0));
    ps.pr_sid = static_cast<pid_t>(::syscall(SYS_getsid, 0));
    CopyText(ps.pr_fname, sizeof ps.pr_fname, in.programName);
    CopyText(ps.pr_psargs, sizeof ps.pr_psargs, in.commandLine);
    notes.Add(NT_PRPSINFO, &ps, sizeof ps);

    if (in.info != nullptr) {
        notes.Add(NT_SIGINFO, in.info, sizeof(siginfo_t));
    }
    if (in.auxv != nullptr && in.auxvSize > 0) {
        notes.Add(NT_AUXV, in.auxv, in.auxvSize);
    }
    // NT_FILE: count, page size, {start, end, page offset} per file mapping, then the names.
    std::size_t files = 0;
    std::size_t names = 0;
    // The first pass sizes the descriptor: 16 bytes of count and page size, 24 per file, then
    // every name with its NUL. Two files "/a" and "/bc" need 16 + 48 + 3 + 4 = 71 bytes.
    for (std::size_t i = 0; i < maps.Count(); ++i) {
        const Mapping& m = maps.At(i);
        if (m.path[0] == '/') {
            ++files;
            names += std::strlen(m.path) + 1;
        }
    }
    const std::size_t page = in.pageSize;
    if (unsigned char* desc = notes.Begin(NT_FILE, 16 + files * 24 + names)) {
        std::uint64_t head[2] = {files, page};
        std::memcpy(desc, head, sizeof head);
        unsigned char* entry = desc + 16;
        unsigned char* name = desc + 16 + files * 24;
        for (std::size_t i = 0; i < maps.Count(); ++i) {
            const Mapping& m = maps.At(i);
            if (m.path[0] != '/') {
                continue;
            }
            // The file offset is stored in page units.
            std::uint64_t e[3] = {m.start, m.end, m.offset / page};
            std::memcpy(entry, e, sizeof e);
            entry += sizeof e;
            std::size_t len = std::strlen(m.path) + 1;
            std::memcpy(name, m.path, len);
            name += len;
        }
    }
}

// These kernel-provided areas are never copied by TakePages, the fault tier or the anonymous tier.
bool Special(const Mapping& m)
{
    return StringsEqual(m.path, "[vvar]") || StringsEqual(m.path, "[vsyscall]");
}

// The mapping of a stack whose pointer is sp: the one holding it, or the one
// just above it when an overflow left the pointer in the gap below.
const Mapping* StackMapping(const CMappingTable& maps, std::uint64_t sp, std::size_t& index)
{
    // Takes the first mapping, in table order, that holds sp or starts at most kStackGap above it;
    // index is set even when that mapping is rejected.
    for (std::size_t i = 0; i < maps.Count(); ++i) {
        const Mapping& m = maps.At(i);
        if ((sp >= m.start && sp < m.end) || (m.start > sp && m.start - sp <= kStackGap)) {
            index = i;
            // Prot bits are 4 read, 2 write, 1 execute: a stack must be readable, writable and not
            // a file mapping.
            return (m.prot & 6) == 6 && m.path[0] != '/' ? &m : nullptr;
        }
    }
    return nullptr;
}

// Pages written by the process in a file mapping (its private copies).
bool WrittenFileMapping(const CMappingTable& maps, std::size_t i)
{
    const Mapping& m = maps.At(i);
    // Only private, readable file mappings can hold pages the process wrote.
    if (m.path[0] != '/' || m.shared || (m.prot & 4) == 0) {
        return false;
    }
    // A non-negative anonymous count settles it: any private anonymous kilobytes mean written
    // pages. A negative count means it is unknown.
    if (m.anonymousKb >= 0) {
        return m.anonymousKb > 0;
    }
    // Without the counts: the writable data, and the relocated part just
    // below it that was made read-only after relocation.
    if ((m.prot & 2) != 0) {
        return true;
    }
    // A read-only, non-executable mapping counts when the next one directly follows it in the same
    // file (same inode and path) and is writable.
    if (i + 1 < maps.Count()) {
        const Mapping& next = maps.At(i + 1);
        return (m.prot & 1) == 0 && next.start == m.end && next.inode == m.inode && (next.prot & 2) != 0
               && StringsEqual(next.path, m.path);
    }
    return false;
}

// The priorities of what the dump copies, in the order the header describes.
enum Tier : unsigned {
    // The values also order the load segments in the file.
    kTierLibraries,
    kTierStacks,
    kTierWritten,
    kTierFault,
    kTierAnonymous,
    kTierCount,
};

// Chooses the ranges within the budget; the set is left in g_ranges.
class Chooser {
public:
    // Holds the budget for the contents; Choose must run before Limited is read or g_ranges is
    // used.
    Chooser(const CoreDumpInput& in, std::uint64_t budget) : m_in(in), m_maps(*in.mappings), m_budget(budget) {}

    // True when the budget (or the table) left out memory that was chosen.
    bool Limited() const { return m_limited || g_ranges.Refused(); }

    void Choose()
    {
        // Both globals keep what an earlier call left, so each choice starts from empty.
        g_ranges.Clear();
        std::memset(g_isStack, 0, sizeof g_isStack);
        // Order is priority: each step takes only what the budget left after the steps before it,
        // and bytes already taken keep the earlier tier.
        Libraries();
        Stacks();
        WrittenFileMappings();
        FaultNeighbourhood();
        AnonymousMemory();
    }

private:
    // Never below zero, even once the budget is used up.
    std::uint64_t Left() const { return m_budget > g_ranges.Total() ? m_budget - g_ranges.Total() : 0; }
    // Round to pages: with 4096-byte pages, Down(0x1234) is 0x1000 and Up(0x1234) is 0x2000.
    std::uint64_t Down(std::uint64_t v) const { return v / m_in.pageSize * m_in.pageSize; }
    std::uint64_t Up(std::uint64_t v) const { return Down(v + m_in.pageSize - 1); }

    void Take(std::uint64_t lo, std::uint64_t hi, unsigned tier)
    {
        const std::uint64_t left = Left();
        const std::uint64_t added = g_ranges.Add(lo, hi, left, tier);
        // Adding exactly what was left while the range was larger means the budget stopped it; a
        // budget already at zero counts too.
        if (added == left && hi - lo > added) {
            m_limited = true; // the budget ran out within the range
        }
    }
    // A whole mapping or nothing: one larger than what is left is skipped.
    void TakeWhole(std::uint64_t lo, std::uint64_t hi, unsigned tier)
    {
        // Compared against the whole size, even where an earlier tier already took some of the
        // bytes.
        if (hi - lo > Left()) {
            m_limited = true;
            return;
        }
        Take(lo, hi, tier);
    }
    // The pages holding [address, address + size), where they are mapped and readable.
    void TakePages(std::uint64_t address, std::uint64_t size, unsigned tier)
    {
        // Each page on its own: a page that is unmapped, unreadable or special is skipped, and
        // each of the others is taken whole.
        for (std::uint64_t at = Down(address); at < Up(address + size); at += m_in.pageSize) {
            const Mapping* m = m_maps.Find(at);
            if (m != nullptr && (m->prot & 4) != 0 && !Special(*m)) {
                TakeWhole(at, at + m_in.pageSize, tier);
            }
        }
    }

    // 1. The headers of every mapped ELF file, and the dynamic linker's list
    // of them as gdb walks it: the program's dynamic section names r_debug,
    // which leads to the link_map entries, each with its name and the
    // module's dynamic section.
    void Libraries()
    {
        // The first page of each readable file mapping at file offset 0 that starts with the ELF
        // magic.
        for (std::size_t i = 0; i < m_maps.Count(); ++i) {
            const Mapping& m = m_maps.At(i);
            unsigned char magic[4] = {};
            if (m.path[0] == '/' && m.offset == 0 && (m.prot & 4) != 0 && SafeRead(magic, m.start, 4) == 4
                && std::memcmp(magic, "\177ELF", 4) == 0) {
                TakeWhole(m.start, m.start + m_in.pageSize, kTierLibraries);
            }
        }
        // The dynamic linker's r_debug in this process heads the chain of link namespaces.
        auto address = reinterpret_cast<std::uintptr_t>(&_r_debug);
        // One list per link namespace (dlmopen); r_debug_extended links them.
        for (int space = 0; space < 16 && address != 0; ++space) {
            // Zero-filled, so fields a short read did not reach read as zero and end the walks.
            r_debug_extended debug{};
            const std::size_t got = SafeRead(&debug, address, sizeof debug);
            // Without the base part there is no list to follow.
            if (got < sizeof debug.base) {
                return;
            }
            TakePages(address, got, kTierLibraries);
            std::uintptr_t entry = reinterpret_cast<std::uintptr_t>(debug.base.r_map);
            // At most 4096 entries per list and 16 lists, so a damaged or cyclic chain still ends.
            for (int count = 0; count < 4096 && entry != 0; ++count) {
                link_map map{};
                if (SafeRead(&map, entry, sizeof map) != sizeof map) {
                    break;
                }
                TakePages(entry, sizeof map, kTierLibraries);
                TakeName(reinterpret_cast<std::uintptr_t>(map.l_name));
                TakeDynamicSection(reinterpret_cast<std::uintptr_t>(map.l_ld));
                entry = reinterpret_cast<std::uintptr_t>(map.l_next);
            }
            // r_next exists only from version 2 of the structure; an older one ends the chain.
            address = debug.base.r_version >= 2 ? reinterpret_cast<std::uintptr_t>(debug.r_next) : 0;
        }
    }
    void TakeName(std::uintptr_t name)
    {
        if (name == 0) {
            return;
        }
        static char text[4096];
        const std::size_t got = SafeRead(text, name, sizeof text);
        std::size_t length = 0;
        // The name runs to its NUL within what was read; a name with no NUL there is taken as all
        // that was read, plus one byte.
        while (length < got && text[length] != '\0') {
            ++length;
        }
        TakePages(name, length + 1, kTierLibraries);
    }
    void TakeDynamicSection(std::uintptr_t dynamic)
    {
        if (dynamic == 0) {
            return;
        }
        // Up to 512 entries are read; the section is taken through its DT_NULL entry, or through
        // all that were read when none was found.
        static Elf64_Dyn entries[512];
        const std::size_t got = SafeRead(entries, dynamic, sizeof entries) / sizeof entries[0];
        std::size_t count = 0;
        while (count < got && entries[count].d_tag != DT_NULL) {
            ++count;
        }
        TakePages(dynamic, (count + 1) * sizeof entries[0], kTierLibraries);
    }

    // 2. The stacks, the faulting thread's first.
    void Stacks()
    {
        // Thread 0's stack goes first, so the budget reaches it before the others.
        for (std::size_t t = 0; t < m_in.threadCount; ++t) {
            const std::uint64_t sp = m_in.threads[t].regs.rsp;
            std::size_t index = 0;
            const Mapping* m = sp != 0 ? StackMapping(m_maps, sp, index) : nullptr;
            if (m == nullptr) {
                continue;
            }
            g_isStack[index] = true;
            // Starts kRedZone below the pointer, rounded down to a page, but never below the
            // mapping: sp 0x10080 with 4096-byte pages gives 0xF000.
            std::uint64_t lo = sp > kRedZone ? Down(sp - kRedZone) : 0;
            lo = lo < m->start ? m->start : lo;
            const std::uint64_t cap = t == 0 ? kFaultingStack : kOtherStack;
            // Upward from lo to the mapping's end or the thread's cap, whichever comes first; on
            // x86-64 a stack's live frames lie above its pointer.
            const std::uint64_t hi = m->end - lo > cap ? lo + cap : m->end;
            Take(lo, hi, kTierStacks);
        }
    }

    // 3. What the process wrote in its file mappings.
    void WrittenFileMappings()
    {
        for (std::size_t i = 0; i < m_maps.Count(); ++i) {
            const Mapping& m = m_maps.At(i);
            // Whole or nothing, and only up to 16 MiB each.
            if (WrittenFileMapping(m_maps, i) && m.end - m.start <= kLargestMapping) {
                TakeWhole(m.start, m.end, kTierWritten);
            }
        }
    }

    // 4. The neighbourhood of the fault.
    void FaultNeighbourhood()
    {
        if (m_in.threadCount == 0) {
            return;
        }
        // Every general register of thread 0 and its rip; each value that points into memory marks
        // a neighbourhood to keep.
        const ThreadRegisters& r = m_in.threads[0].regs;
        std::uint64_t near[18] = {r.rax, r.rbx, r.rcx, r.rdx, r.rsi, r.rdi, r.rbp, r.rsp, r.r8,
                                  r.r9,  r.r10, r.r11, r.r12, r.r13, r.r14, r.r15, r.rip, 0};
        std::size_t count = 17;
        // For a memory fault, the faulting address as well.
        if (m_in.info != nullptr && (m_in.signal == SIGSEGV || m_in.signal == SIGBUS)) {
            near[count++] = reinterpret_cast<std::uintptr_t>(m_in.info->si_addr);
        }
        const std::uint64_t page = m_in.pageSize;
        for (std::size_t k = 0; k < count; ++k) {
            const Mapping* m = m_maps.Find(near[k]);
            // Only readable, writable memory that is neither special nor a shared file mapping:
            // code and read-only data are skipped, so rip counts only when it points into writable
            // memory.
            if (m == nullptr || (m->prot & 4) == 0 || (m->prot & 2) == 0 || Special(*m)
                || (m->shared && m->path[0] == '/')) {
                continue;
            }
            // Three pages: the one before the address, its own and the one after, clamped to the
            // mapping. With 4096-byte pages, 0x50001234 in a mapping from 0x50000000 gives
            // 0x50000000 to 0x50003000.
            std::uint64_t lo = Down(near[k]);
            lo = lo >= m->start + page ? lo - page : m->start;
            const std::uint64_t hi = m->end - lo > 3 * page ? lo + 3 * page : m->end;
            Take(lo, hi, kTierFault);
        }
    }

    // 5. Anonymous memory: the small mappings, then the larger ones.
    void AnonymousMemory()
    {
        // Two passes: mappings up to 1 MiB first, so many small ones fit before a large one can
        // use up the budget; then those up to 16 MiB.
        for (std::uint64_t largest : {kSmallMapping, kLargestMapping}) {
            for (std::size_t i = 0; i < m_maps.Count(); ++i) {
                const Mapping& m = m_maps.At(i);
                const bool vdso = StringsEqual(m.path, "[vdso]");
                const std::uint64_t size = m.end - m.start;
                // In the second pass, a mapping that fit the first is not tried again, even if the
                // first pass skipped it.
                const bool takenBefore = largest != kSmallMapping && size <= kSmallMapping;
                // Skipped: stacks, file mappings, special areas, unreadable or read-only memory
                // and mappings with no anonymous pages; [vdso] is exempt from the last two. An
                // unknown (negative) count does not exclude a mapping.
                if (g_isStack[i] || m.path[0] == '/' || Special(m) || (m.prot & 4) == 0 || ((m.prot & 2) == 0 && !vdso)
                    || (m.anonymousKb == 0 && !vdso) || size > largest || takenBefore) {
                    continue;
                }
                TakeWhole(m.start, m.end, kTierAnonymous);
            }
        }
    }

    const CoreDumpInput& m_in;
    const CMappingTable& m_maps;
    std::uint64_t m_budget;
    bool m_limited = false;
};

} // namespace

// Returns Whole when everything chosen fits, Limited when the budget, the range table or the notes
// buffer left something out, and CutShort when a write, seek or truncate fails.
DumpOutcome WriteCoreDump(int fd, const CoreDumpInput& in)
{
    const CMappingTable& maps = *in.mappings;
    const std::size_t page = in.pageSize;

    NoteWriter notes;
    // Notes are built first, because their size is part of the fixed cost that sets the budget for
    // memory.
    for (std::size_t t = 0; t < in.threadCount; ++t) {
        AddStatus(notes, in, in.threads[t]);
        if (t == 0) {
            // The process-wide notes follow the first thread's status and come before its
            // floating-point registers.
            AddProcessNotes(notes, in);
        }
        if (in.threads[t].fpValid) {
            notes.Add(NT_FPREGSET, &in.threads[t].fpregs, sizeof in.threads[t].fpregs);
        }
    }

    // What is left for the contents once the headers, as many as there can
    // be, and the notes have their place.
    const std::uint64_t fixed =
        sizeof(Elf64_Ehdr) + (CRangeSet::kMaxRanges + 1) * sizeof(Elf64_Phdr) + notes.fill + page;
    // The fixed cost counts every possible load header, plus one page to pad the notes to a page
    // boundary; a limit below that leaves a budget of zero.
    Chooser chooser(in, in.sizeLimit > fixed ? in.sizeLimit - fixed : 0);
    chooser.Choose();
    const std::size_t loads = g_ranges.Count();

    const std::size_t phnum = loads + 1;
    const std::uint64_t notesOffset = sizeof(Elf64_Ehdr) + phnum * sizeof(Elf64_Phdr);
    // Contents start at the first page boundary after the notes: with 4096-byte pages, 3 headers
    // (ending at 232) and 1000 bytes of notes give 4096.
    std::uint64_t offset = (notesOffset + notes.fill + page - 1) / page * page;

    Elf64_Ehdr eh;
    std::memset(&eh, 0, sizeof eh);
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = ELFCLASS64;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_ident[EI_OSABI] = ELFOSABI_NONE;
    eh.e_type = ET_CORE;
    eh.e_machine = EM_X86_64;
    eh.e_version = EV_CURRENT;
    eh.e_phoff = sizeof(Elf64_Ehdr);
    eh.e_ehsize = sizeof(Elf64_Ehdr);
    eh.e_phentsize = sizeof(Elf64_Phdr);
    eh.e_phnum = static_cast<Elf64_Half>(phnum);

    Elf64_Phdr& note = g_phdrs[0];
    std::memset(&note, 0, sizeof note);
    note.p_type = PT_NOTE;
    note.p_offset = notesOffset;
    note.p_filesz = notes.fill;
    note.p_align = 4;
    // The contents in the order of their priority, each tier in address order.
    std::size_t written = 0;
    // One load header per range, tier by tier, each tier in address order; file offsets follow
    // this order with no gaps.
    for (unsigned tier = 0; tier < kTierCount; ++tier) {
        for (std::size_t k = 0; k < loads; ++k) {
            const CRangeSet::Range& range = g_ranges.At(k);
            if (range.tier != tier) {
                continue;
            }
            const Mapping* m = maps.Find(range.start);
            // A range outside every mapping is marked read-only.
            const unsigned prot = m != nullptr ? m->prot : 4;
            Elf64_Phdr& ph = g_phdrs[++written];
            std::memset(&ph, 0, sizeof ph);
            ph.p_type = PT_LOAD;
            ph.p_flags = ((prot & 4) ? PF_R : 0) | ((prot & 2) ? PF_W : 0) | ((prot & 1) ? PF_X : 0);
            ph.p_offset = offset;
            ph.p_vaddr = range.start;
            ph.p_filesz = range.end - range.start;
            ph.p_memsz = range.end - range.start;
            ph.p_align = page;
            offset += ph.p_filesz;
        }
    }
    const std::uint64_t fileSize = offset;

    // Headers and then notes go out in sequence from offset 0; the gap up to the first content
    // page stays unwritten.
    bool ok = WriteAll(fd, &eh, sizeof eh) && WriteAll(fd, g_phdrs, phnum * sizeof(Elf64_Phdr))
              && WriteAll(fd, g_notes, notes.fill);

    // Contents: unreadable parts stay zero; runs of zero bytes become holes.
    // Each piece goes straight to the file, so that a full disk shows at once.
    for (std::size_t k = 0; ok && k < loads; ++k) {
        // Headers are in file order, so walking them by index walks the file.
        const Elf64_Phdr& ph = g_phdrs[k + 1];
        for (std::uint64_t done = 0; ok && done < ph.p_filesz;) {
            std::size_t n = ph.p_filesz - done < kChunk ? static_cast<std::size_t>(ph.p_filesz - done) : kChunk;
            std::size_t got = SafeRead(g_chunk, ph.p_vaddr + done, n);
            // Bytes that could not be read are written as zeros.
            if (got < n) {
                std::memset(g_chunk + got, 0, n - got);
            }
            // An all-zero chunk is only sought past, leaving a hole.
            if (AllZero(g_chunk, n)) {
                ok = ::lseek(fd, static_cast<off_t>(ph.p_offset + done + n), SEEK_SET) >= 0;
            } else {
                ok = ::lseek(fd, static_cast<off_t>(ph.p_offset + done), SEEK_SET) >= 0 && WriteAll(fd, g_chunk, n);
            }
            done += n;
        }
    }
    if (ok) {
        // Sets the final size, so holes at the very end still count in the file's length.
        ok = ::ftruncate(fd, static_cast<off_t>(fileSize)) == 0;
    }
    if (!ok) {
        return DumpOutcome::CutShort;
    }
    return chooser.Limited() || notes.overflow ? DumpOutcome::Limited : DumpOutcome::Whole;
}

#else

DumpOutcome WriteCoreDump(int, const CoreDumpInput&)
{
    return DumpOutcome::CutShort; // the core layout is written for x86-64 only
}

#endif

} // namespace crash
