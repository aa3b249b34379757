#include "app/crash/CrashDump.h"

#include "app/crash/CrashProcess.h"
#include "app/crash/CrashReportFormat.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <asm/prctl.h>
#include <sys/procfs.h>
#include <sys/user.h>
#endif

namespace crash {

#if defined(__x86_64__)

namespace {

constexpr std::size_t kNoteCap = 1024 * 1024;
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kMaxLoads = 8000;

unsigned char g_notes[kNoteCap];
unsigned char g_chunk[kChunk];
Elf64_Phdr g_phdrs[kMaxLoads + 1];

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
        std::size_t total = sizeof(Elf64_Nhdr) + 8 + Align4(descSize);
        if (fill + total > kNoteCap) {
            overflow = true;
            return nullptr;
        }
        Elf64_Nhdr header{5, static_cast<Elf64_Word>(descSize), type};
        std::memcpy(g_notes + fill, &header, sizeof header);
        std::memcpy(g_notes + fill + sizeof header, "CORE\0\0\0", 8);
        unsigned char* desc = g_notes + fill + sizeof header + 8;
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

void FillRegisters(const ucontext_t* uc, user_regs_struct& r)
{
    std::memset(&r, 0, sizeof r);
    if (uc == nullptr) {
        return;
    }
    const greg_t* g = uc->uc_mcontext.gregs;
    r.r15 = static_cast<unsigned long>(g[REG_R15]);
    r.r14 = static_cast<unsigned long>(g[REG_R14]);
    r.r13 = static_cast<unsigned long>(g[REG_R13]);
    r.r12 = static_cast<unsigned long>(g[REG_R12]);
    r.rbp = static_cast<unsigned long>(g[REG_RBP]);
    r.rbx = static_cast<unsigned long>(g[REG_RBX]);
    r.r11 = static_cast<unsigned long>(g[REG_R11]);
    r.r10 = static_cast<unsigned long>(g[REG_R10]);
    r.r9 = static_cast<unsigned long>(g[REG_R9]);
    r.r8 = static_cast<unsigned long>(g[REG_R8]);
    r.rax = static_cast<unsigned long>(g[REG_RAX]);
    r.rcx = static_cast<unsigned long>(g[REG_RCX]);
    r.rdx = static_cast<unsigned long>(g[REG_RDX]);
    r.rsi = static_cast<unsigned long>(g[REG_RSI]);
    r.rdi = static_cast<unsigned long>(g[REG_RDI]);
    r.orig_rax = ~0ul;
    r.rip = static_cast<unsigned long>(g[REG_RIP]);
    unsigned long segs = static_cast<unsigned long>(g[REG_CSGSFS]);
    r.cs = segs & 0xffff;
    r.ss = (segs >> 48) & 0xffff;
    if (r.ss == 0) {
        r.ss = 0x2b;
    }
    r.eflags = static_cast<unsigned long>(g[REG_EFL]);
    r.rsp = static_cast<unsigned long>(g[REG_RSP]);
    unsigned long base = 0;
    if (::syscall(SYS_arch_prctl, ARCH_GET_FS, &base) == 0) {
        r.fs_base = base;
    }
    base = 0;
    if (::syscall(SYS_arch_prctl, ARCH_GET_GS, &base) == 0) {
        r.gs_base = base;
    }
}

// How much of a mapping's contents the dump carries.
std::uint64_t ContentsSize(const Mapping& m, const CoreDumpInput& in, std::uint64_t budget)
{
    std::uint64_t size = m.end - m.start;
    if ((m.prot & 4) == 0) {
        return 0;
    }
    if (StringsEqual(m.path, "[vvar]") || StringsEqual(m.path, "[vsyscall]")) {
        return 0;
    }
    bool file = m.path[0] == '/';
    if (file && (m.prot & 2) == 0) {
        // Code and read-only data come from the files themselves; the first
        // page of an ELF file is kept for its build id.
        return (m.offset == 0 && in.pageSize <= budget) ? in.pageSize : 0;
    }
    if (m.shared && file) {
        return 0;
    }
    if (size > in.mappingLimit || size > budget) {
        return 0;
    }
    return size;
}

bool AllZero(const unsigned char* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

bool WriteCoreDump(int fd, const CoreDumpInput& in)
{
    const CMappingTable& maps = *in.mappings;
    const std::size_t page = in.pageSize;
    pid_t pid = static_cast<pid_t>(::syscall(SYS_getpid));
    pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));

    // Notes.
    NoteWriter notes;
    {
        elf_prstatus status;
        std::memset(&status, 0, sizeof status);
        status.pr_info.si_signo = in.signal;
        status.pr_info.si_code = in.info != nullptr ? in.info->si_code : 0;
        status.pr_cursig = static_cast<short>(in.signal);
        status.pr_pid = tid;
        status.pr_ppid = static_cast<pid_t>(::syscall(SYS_getppid));
        status.pr_pgrp = static_cast<pid_t>(::syscall(SYS_getpgid, 0));
        status.pr_sid = static_cast<pid_t>(::syscall(SYS_getsid, 0));
        user_regs_struct regs;
        FillRegisters(in.context, regs);
        static_assert(sizeof regs == sizeof status.pr_reg);
        std::memcpy(&status.pr_reg, &regs, sizeof regs);
        status.pr_fpvalid = (in.context != nullptr && in.context->uc_mcontext.fpregs != nullptr);
        notes.Add(NT_PRSTATUS, &status, sizeof status);

        elf_prpsinfo ps;
        std::memset(&ps, 0, sizeof ps);
        ps.pr_sname = 'R';
        ps.pr_uid = static_cast<unsigned>(::syscall(SYS_getuid));
        ps.pr_gid = static_cast<unsigned>(::syscall(SYS_getgid));
        ps.pr_pid = pid;
        ps.pr_ppid = status.pr_ppid;
        ps.pr_pgrp = status.pr_pgrp;
        ps.pr_sid = status.pr_sid;
        crash::CopyText(ps.pr_fname, sizeof ps.pr_fname, in.programName);
        crash::CopyText(ps.pr_psargs, sizeof ps.pr_psargs, in.commandLine);
        notes.Add(NT_PRPSINFO, &ps, sizeof ps);

        if (in.info != nullptr) {
            notes.Add(NT_SIGINFO, in.info, sizeof(siginfo_t));
        }
        if (status.pr_fpvalid) {
            notes.Add(NT_FPREGSET, in.context->uc_mcontext.fpregs, sizeof(user_fpregs_struct));
        }
        if (in.auxv != nullptr && in.auxvSize > 0) {
            notes.Add(NT_AUXV, in.auxv, in.auxvSize);
        }

        // NT_FILE: count, page size, {start, end, page offset} per file mapping, then the names.
        std::size_t files = 0;
        std::size_t names = 0;
        for (std::size_t i = 0; i < maps.Count(); ++i) {
            const Mapping& m = maps.At(i);
            if (m.path[0] == '/') {
                ++files;
                names += std::strlen(m.path) + 1;
            }
        }
        std::size_t descSize = 16 + files * 24 + names;
        if (unsigned char* desc = notes.Begin(NT_FILE, descSize)) {
            std::uint64_t head[2] = {files, page};
            std::memcpy(desc, head, sizeof head);
            unsigned char* entry = desc + 16;
            unsigned char* name = desc + 16 + files * 24;
            for (std::size_t i = 0; i < maps.Count(); ++i) {
                const Mapping& m = maps.At(i);
                if (m.path[0] != '/') {
                    continue;
                }
                std::uint64_t e[3] = {m.start, m.end, m.offset / page};
                std::memcpy(entry, e, sizeof e);
                entry += sizeof e;
                std::size_t len = std::strlen(m.path) + 1;
                std::memcpy(name, m.path, len);
                name += len;
            }
        }
    }

    // Program headers: the notes, then one load segment per readable mapping.
    std::size_t loads = 0;
    std::uint64_t budget = in.sizeLimit;
    static std::uint64_t contentsSize[kMaxLoads];
    static std::size_t mapIndex[kMaxLoads];
    // The stack of the crashing thread first, so that the cap never leaves it out.
    std::uintptr_t sp = 0;
    if (in.context != nullptr) {
        sp = static_cast<std::uintptr_t>(in.context->uc_mcontext.gregs[REG_RSP]);
    }
    const Mapping* stack = maps.Find(sp);
    if (stack != nullptr && (stack->end - stack->start) <= budget) {
        budget -= stack->end - stack->start;
    }
    for (std::size_t i = 0; i < maps.Count() && loads < kMaxLoads; ++i) {
        const Mapping& m = maps.At(i);
        if ((m.prot & 4) == 0 || StringsEqual(m.path, "[vvar]") || StringsEqual(m.path, "[vsyscall]")) {
            continue;
        }
        std::uint64_t size;
        if (&m == stack) {
            size = m.end - m.start;
        } else {
            size = ContentsSize(m, in, budget);
            budget -= size;
        }
        contentsSize[loads] = size;
        mapIndex[loads] = i;
        ++loads;
    }

    const std::size_t phnum = loads + 1;
    const std::uint64_t notesOffset = sizeof(Elf64_Ehdr) + phnum * sizeof(Elf64_Phdr);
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
    for (std::size_t k = 0; k < loads; ++k) {
        const Mapping& m = maps.At(mapIndex[k]);
        Elf64_Phdr& ph = g_phdrs[k + 1];
        std::memset(&ph, 0, sizeof ph);
        ph.p_type = PT_LOAD;
        ph.p_flags = ((m.prot & 4) ? PF_R : 0) | ((m.prot & 2) ? PF_W : 0) | ((m.prot & 1) ? PF_X : 0);
        ph.p_offset = offset;
        ph.p_vaddr = m.start;
        ph.p_filesz = contentsSize[k];
        ph.p_memsz = m.end - m.start;
        ph.p_align = page;
        offset += contentsSize[k];
    }
    const std::uint64_t fileSize = offset;

    bool ok = WriteAll(fd, &eh, sizeof eh) && WriteAll(fd, g_phdrs, phnum * sizeof(Elf64_Phdr))
              && WriteAll(fd, g_notes, notes.fill);

    // Contents: unreadable parts stay zero; runs of zero bytes become holes.
    for (std::size_t k = 0; ok && k < loads; ++k) {
        const Elf64_Phdr& ph = g_phdrs[k + 1];
        for (std::uint64_t done = 0; ok && done < ph.p_filesz;) {
            std::size_t n = ph.p_filesz - done < kChunk ? static_cast<std::size_t>(ph.p_filesz - done) : kChunk;
            std::size_t got = SafeRead(g_chunk, ph.p_vaddr + done, n);
            if (got < n) {
                std::memset(g_chunk + got, 0, n - got);
            }
            if (AllZero(g_chunk, n)) {
                ok = ::lseek(fd, static_cast<off_t>(ph.p_offset + done + n), SEEK_SET) >= 0;
            } else {
                ok = ::lseek(fd, static_cast<off_t>(ph.p_offset + done), SEEK_SET) >= 0 && WriteAll(fd, g_chunk, n);
            }
            done += n;
        }
    }
    if (ok) {
        ok = ::ftruncate(fd, static_cast<off_t>(fileSize)) == 0;
    }
    return ok && !notes.overflow;
}

#else

bool WriteCoreDump(int, const CoreDumpInput&)
{
    return false; // the core layout is written for x86-64 only
}

#endif

} // namespace crash
