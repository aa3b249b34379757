/*
 * Reads this process's own state with plain system calls for the crash reporter: memory copied
 * through process_vm_readv or, where that call is refused, through a pipe; small /proc files;
 * directory entries; the thread list; each blocked thread's stack and instruction pointers; and
 * the table of mappings parsed from maps or smaps. Several functions keep static buffers or a
 * static pipe, so calls must not overlap. The small text helpers at the end serve the mapping
 * table and its callers.
 */
#include "app/crash/CrashProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace crash {

namespace {

// Reads a hexadecimal or decimal number at p, moving p past it.
std::uint64_t Number(const char*& p, const char* end, unsigned base)
{
    // Stops at the first character that is not a digit of base and leaves p there. With no digit
    // at all it returns 0 and p is unchanged, so callers check p themselves. Example: "7f00-" in
    // base 16 gives 0x7f00 with p on the '-'.
    std::uint64_t v = 0;
    for (; p < end; ++p) {
        unsigned d;
        if (*p >= '0' && *p <= '9') {
            d = static_cast<unsigned>(*p - '0');
        } else if (base == 16 && *p >= 'a' && *p <= 'f') {
            d = static_cast<unsigned>(*p - 'a' + 10);
        } else if (base == 16 && *p >= 'A' && *p <= 'F') {
            d = static_cast<unsigned>(*p - 'A' + 10);
        } else {
            break;
        }
        v = v * base + d;
    }
    return v;
}

void SkipBlanks(const char*& p, const char* end)
{
    while (p < end && *p == ' ') {
        ++p;
    }
}

void SkipField(const char*& p, const char* end)
{
    while (p < end && *p != ' ') {
        ++p;
    }
    SkipBlanks(p, end);
}

} // namespace

std::size_t SafeReadThroughPipe(void* dst, std::uintptr_t addr, std::size_t size)
{
    // The pipe is made once and kept in a static for every later call. A failed pipe2 leaves both
    // ends at -1, so the next call tries again. O_NONBLOCK keeps write from waiting on a full
    // pipe.
    static int pipeFds[2] = {-1, -1};
    if (pipeFds[0] < 0 && ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeFds[0] = pipeFds[1] = -1;
        return 0;
    }
    // Pieces never cross a 4 KB boundary, so a piece is either readable as a
    // whole or not at all (write fails with EFAULT); it always fits into the pipe.
    constexpr std::size_t kStep = 4096;
    std::size_t done = 0;
    while (done < size) {
        // Example: addr + done = 0x1ff0 gives toBoundary 0x10, so the first piece is 16 bytes and
        // the next one starts at 0x2000.
        std::size_t toBoundary = kStep - ((addr + done) & (kStep - 1));
        std::size_t want = size - done < toBoundary ? size - done : toBoundary;
        ssize_t n = ::write(pipeFds[1], reinterpret_cast<const void*>(addr + done), want);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        // Everything just written is read back before the next piece, so the pipe is empty again
        // and bytes of different pieces cannot mix.
        std::size_t got = 0;
        while (got < static_cast<std::size_t>(n)) {
            ssize_t r = ::read(pipeFds[0], static_cast<char*>(dst) + done + got, static_cast<std::size_t>(n) - got);
            if (r < 0 && errno == EINTR) {
                continue;
            }
            if (r <= 0) {
                return done + got;
            }
            got += static_cast<std::size_t>(r);
        }
        done += got;
        // A short write means the kernel stopped partway through the piece, so the result counts
        // only the bytes from the start up to the first one not copied.
        if (static_cast<std::size_t>(n) < want) {
            break;
        }
    }
    return done;
}

std::size_t SafeRead(void* dst, std::uintptr_t addr, std::size_t size)
{
    // Once process_vm_readv has been refused, every later call goes straight to the pipe way
    // through this static.
    static bool usePipe = false;
    if (usePipe) {
        return SafeReadThroughPipe(dst, addr, size);
    }
    std::size_t done = 0;
    // process_vm_readv is called on this process's own id, so a bad address ends in an error
    // return rather than a fault.
    pid_t pid = static_cast<pid_t>(::syscall(SYS_getpid));
    while (done < size) {
        iovec local{static_cast<char*>(dst) + done, size - done};
        iovec remote{reinterpret_cast<void*>(addr + done), size - done};
        // A partial count means the copy stopped at an unreadable page. The loop retries from
        // there, and that retry's error ends it with the bytes read so far.
        ssize_t n = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // ENOSYS and EPERM mean the call itself is unavailable, not that the memory is bad. The
        // rest is read through the pipe, and the switch is kept for later calls.
        if (n < 0 && (errno == ENOSYS || errno == EPERM)) {
            usePipe = true;
            return done + SafeReadThroughPipe(static_cast<char*>(dst) + done, addr + done, size - done);
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

long ReadSmallFile(const char* path, char* buf, std::size_t cap)
{
    // With cap 0 there is no room even for the terminating NUL.
    if (cap == 0) {
        return -1;
    }
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    std::size_t fill = 0;
    // At most cap - 1 bytes are read, so buf[fill] is always inside buf. A longer file is cut
    // without notice.
    while (fill + 1 < cap) {
        ssize_t n = ::read(fd, buf + fill, cap - 1 - fill);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        fill += static_cast<std::size_t>(n);
    }
    ::close(fd);
    buf[fill] = '\0';
    return static_cast<long>(fill);
}

void ForEachDirEntry(int dir, void (*visit)(const char* name, void* context), void* context)
{
    // Static, so the 8 KB buffer does not sit on a signal handler's stack. Entries are read in
    // batches until getdents64 returns 0 at the end, or an error.
    alignas(8) static char entries[8192];
    for (;;) {
        long n = ::syscall(SYS_getdents64, dir, entries, sizeof entries);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        for (long at = 0; at < n;) {
            // struct linux_dirent64: inode, offset, record length, type, name.
            unsigned short length = 0;
            // The record length sits at byte 16 of each record and the name at byte 19. memcpy
            // reads the length without needing alignment, and at += length steps to the next
            // record.
            __builtin_memcpy(&length, entries + at + 16, sizeof length);
            visit(entries + at + 19, context);
            at += length;
        }
    }
}

std::size_t ListThreads(int* tids, std::size_t cap)
{
    int fd = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    struct Listed {
        int* tids;
        std::size_t cap;
        std::size_t count;
    } listed{tids, cap, 0};
    ForEachDirEntry(
        fd,
        [](const char* name, void* context) {
            auto& list = *static_cast<Listed*>(context);
            // Only names starting with a digit are thread ids, so "." and ".." are skipped. Ids
            // past cap are dropped.
            if (name[0] >= '0' && name[0] <= '9' && list.count < list.cap) {
                const char* p = name;
                // Number stops at the name's NUL, so the 12-character bound only limits how far it
                // may look.
                list.tids[list.count++] = static_cast<int>(Number(p, p + 12, 10));
            }
        },
        &listed);
    ::close(fd);
    return listed.count;
}

bool ThreadSyscallPoint(int tid, std::uintptr_t& sp, std::uintptr_t& pc)
{
    char path[64] = "/proc/self/task/";
    std::size_t len = 16;
    char digits[16];
    int n = 0;
    // Digits come out least significant first and are reversed below. The n == 0 test makes tid 0
    // write a single "0".
    for (unsigned v = static_cast<unsigned>(tid); n == 0 || v != 0; v /= 10) {
        digits[n++] = static_cast<char>('0' + v % 10);
    }
    while (n > 0) {
        path[len++] = digits[--n];
    }
    const char kTail[] = "/syscall";
    // The loop also copies kTail's NUL, which ends the path.
    for (char c : kTail) {
        path[len++] = c;
    }
    char text[256];
    const long size = ReadSmallFile(path, text, sizeof text);
    // "nr arg1 ... arg6 sp pc", or "-1 sp pc" outside a call, or "running".
    if (size <= 0 || text[0] < '-' || text[0] > '9') {
        return false;
    }
    std::uintptr_t fields[9] = {};
    int count = 0;
    const char* p = text;
    const char* end = text + size;
    // At most 9 fields are kept: a call number, six arguments, the stack pointer and the
    // instruction pointer.
    while (p < end && count < 9) {
        SkipBlanks(p, end);
        if (p >= end || *p == '\n') {
            break;
        }
        // Only 0x-prefixed tokens are parsed. Other tokens, such as the decimal call number or
        // "-1", count as a field with value 0, so the stack and instruction pointers are always
        // the last two fields. Example: "-1 0x7ffc10 0x401000" gives fields {0, 0x7ffc10,
        // 0x401000} and count 3.
        if (p + 1 < end && p[0] == '0' && p[1] == 'x') {
            p += 2;
            fields[count++] = static_cast<std::uintptr_t>(Number(p, end, 16));
        } else {
            fields[count++] = 0;
            SkipField(p, end);
            continue;
        }
    }
    if (count < 2) {
        return false;
    }
    sp = fields[count - 2];
    pc = fields[count - 1];
    // A zero stack pointer is taken as no usable answer.
    return sp != 0;
}

bool StringsEqual(const char* a, const char* b)
{
    // Stops at the first difference or at the end of a; the final test covers b being longer than
    // a.
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

const char* FileNamePart(const char* path)
{
    const char* name = path;
    // Example: "/usr/lib/libc.so.6" gives "libc.so.6". A path ending in "/" gives the empty
    // string, and a path with no "/" is returned whole.
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/') {
            name = p + 1;
        }
    }
    return name;
}

void CopyText(char* dst, std::size_t cap, const char* src)
{
    if (cap == 0) {
        return;
    }
    std::size_t i = 0;
    // Example: cap 4 and "abcdef" copy "abc" and put the NUL at dst[3].
    for (; i + 1 < cap && src[i] != '\0'; ++i) {
        dst[i] = src[i];
    }
    dst[i] = '\0';
}

bool CMappingTable::Add(const char* line, std::size_t len)
{
    if (m_count >= kMaxMappings) {
        return false;
    }
    const char* p = line;
    const char* end = line + len;
    Mapping m{};
    // Stays -1 until a following "Anonymous:" line of smaps fills it in; with plain maps it stays
    // -1.
    m.anonymousKb = -1;
    m.start = Number(p, end, 16);
    // A line without the '-' between the two addresses is not a mapping and is not added.
    if (p >= end || *p != '-') {
        return false;
    }
    ++p;
    m.end = Number(p, end, 16);
    SkipBlanks(p, end);
    // The permission field has four characters, such as "rw-p". The fourth is 's' for a shared
    // mapping.
    if (end - p < 4) {
        return false;
    }
    m.prot = static_cast<unsigned char>((p[0] == 'r' ? 4 : 0) | (p[1] == 'w' ? 2 : 0) | (p[2] == 'x' ? 1 : 0));
    m.shared = p[3] == 's';
    SkipField(p, end);
    m.offset = Number(p, end, 16);
    SkipBlanks(p, end);
    SkipField(p, end); // device
    // The device field is skipped whole; the inode is read as decimal.
    m.inode = Number(p, end, 10);
    SkipBlanks(p, end);
    // The path runs to the end of the line, so any text after it, a suffix such as " (deleted)"
    // for example, stays part of it.
    std::size_t pathLen = static_cast<std::size_t>(end - p);
    // When the pool cannot hold the path and its NUL, the mapping is still added, with an empty
    // path that looks like anonymous memory.
    if (m_pathFill + pathLen + 1 > kPathPool) {
        pathLen = 0;
    }
    char* path = m_paths + m_pathFill;
    for (std::size_t i = 0; i < pathLen; ++i) {
        path[i] = p[i];
    }
    path[pathLen] = '\0';
    m_pathFill += pathLen + 1;
    m.path = path;
    m_entries[m_count++] = m;
    return true;
}

void CMappingTable::Line(const char* line, std::size_t len)
{
    // A mapping's line starts with its address in lower-case hexadecimal; the
    // lines of smaps below it with a capitalised field name.
    if (len > 0 && ((line[0] >= '0' && line[0] <= '9') || (line[0] >= 'a' && line[0] <= 'f'))) {
        Add(line, len);
        return;
    }
    static constexpr char kAnonymous[] = "Anonymous:";
    constexpr std::size_t kAnonymousLen = sizeof kAnonymous - 1;
    // A field line before any mapping has no entry to attach to. Any capitalised field other than
    // "Anonymous:" is ignored.
    if (m_count > 0 && len > kAnonymousLen) {
        for (std::size_t i = 0; i < kAnonymousLen; ++i) {
            if (line[i] != kAnonymous[i]) {
                return;
            }
        }
        const char* p = line + kAnonymousLen;
        const char* end = line + len;
        SkipBlanks(p, end);
        // The value is in kilobytes, as smaps gives it. It goes to the most recent mapping, the
        // one whose block this line belongs to.
        m_entries[m_count - 1].anonymousKb = static_cast<long long>(Number(p, end, 10));
    }
}

bool CMappingTable::Load(bool withPrivateCounts)
{
    // Reset first, so a failed open leaves the table empty rather than holding the previous load.
    m_count = 0;
    m_pathFill = 0;
    int fd = ::open(withPrivateCounts ? "/proc/self/smaps" : "/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Lines are taken from a small window; a path can be as long as PATH_MAX.
    static char window[3 * 4096 + 256];
    std::size_t fill = 0;
    bool eof = false;
    while (!eof || fill > 0) {
        // Reads only while there is room; a full window is first emptied of its complete lines
        // below.
        if (!eof && fill < sizeof(window)) {
            ssize_t n = ::read(fd, window + fill, sizeof(window) - fill);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                eof = true;
            } else {
                fill += static_cast<std::size_t>(n);
            }
        }
        std::size_t used = 0;
        for (;;) {
            std::size_t nl = used;
            while (nl < fill && window[nl] != '\n') {
                ++nl;
            }
            if (nl == fill) {
                // At end of file, a last line without a newline is still handed to Line.
                if (eof && nl > used) { // last line without its newline
                    Line(window + used, nl - used);
                    used = fill;
                } else if (used == 0 && fill == sizeof(window)) {
                    used = fill; // an absurdly long line: dropped
                }
                break;
            }
            Line(window + used, nl - used);
            used = nl + 1;
        }
        // The unfinished line is moved to the front, so the next read appends the rest of it.
        for (std::size_t i = used; i < fill; ++i) {
            window[i - used] = window[i];
        }
        fill -= used;
        if (eof && fill == 0) {
            break;
        }
    }
    ::close(fd);
    return true;
}

const Mapping* CMappingTable::Find(std::uintptr_t addr) const
{
    // Linear scan over half-open ranges, so an address equal to a mapping's end is not in that
    // mapping.
    for (std::size_t i = 0; i < m_count; ++i) {
        if (addr >= m_entries[i].start && addr < m_entries[i].end) {
            return &m_entries[i];
        }
    }
    return nullptr;
}

const Mapping* CMappingTable::FindNamed(const char* name) const
{
    // Returns the first entry with exactly that path, so for a file mapped several times it is the
    // earliest listed.
    for (std::size_t i = 0; i < m_count; ++i) {
        if (StringsEqual(m_entries[i].path, name)) {
            return &m_entries[i];
        }
    }
    return nullptr;
}

} // namespace crash
