/*
 * Stops every other thread at a crash and reads its registers. GatherThreadStates sets
 * g_gathering, lists the threads and sends each other one the stop signal with tgkill. Each
 * handler claims a slot through g_slotCount, fills it, marks it ready, then blocks all signals and
 * pauses until the process ends. The gatherer checks the ready slots every millisecond until each
 * live thread has answered or the time runs out. On x86-64 it hands the silent ones to
 * TraceThreads, whose forked child reads them through ptrace into the same slots, and fills the
 * rest from ThreadSyscallPoint. InstallThreadStop must run first, or no stop signal is sent.
 */
#include "app/crash/CrashThreads.h"

#include "app/crash/CrashProcess.h"
#include "app/crash/CrashReportFormat.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <asm/prctl.h>
#endif

namespace crash {

namespace {

// The answers of the stopped threads: a slot is claimed, filled, then marked ready.
ThreadState g_slots[kMaxThreads];
// Set with release only after the slot is written, and read with acquire in Answer, so a reader
// that sees true also sees the whole ThreadState.
std::atomic<bool> g_slotReady[kMaxThreads];
// Counts claimed slots, not filled ones, and keeps counting past kMaxThreads when more threads
// answer; readers clamp it.
std::atomic<unsigned> g_slotCount{0};
// Set only by GatherThreadStates; until then the stop handler returns at once, so a stray delivery
// of the signal does not park a thread.
std::atomic<bool> g_gathering{false};

// Zero until InstallThreadStop; g_oldAction keeps the action it replaced and g_installed whether
// sigaction succeeded.
int g_stopSignal = 0;
struct sigaction g_oldAction {};
bool g_installed = false;

// The kernel thread id from the raw system call, the same kind of id that /proc lists and that
// tgkill and ptrace take.
int CurrentThread()
{
    return static_cast<int>(::syscall(SYS_gettid));
}

int CurrentProcess()
{
    return static_cast<int>(::syscall(SYS_getpid));
}

// The raw rt_sigprocmask takes the kernel's 8-byte signal set, not glibc's sigset_t; with every
// signal blocked, neither another stop signal nor a fatal one can wake or end the thread before
// the process exits.
[[noreturn]] void WaitForever()
{
    std::uint64_t all = ~std::uint64_t{0};
    ::syscall(SYS_rt_sigprocmask, SIG_BLOCK, &all, nullptr, sizeof all);
    for (;;) {
        ::pause();
    }
}

// fetch_add gives each answering thread its own slot even when several answer at once; a thread
// whose index falls past the table is not recorded and later counts as unanswered.
void Record(const ucontext_t* context)
{
    const unsigned index = g_slotCount.fetch_add(1);
    if (index >= kMaxThreads) {
        return;
    }
    StateFromContext(context, g_slots[index]);
    g_slotReady[index].store(true, std::memory_order_release);
}

void OnStopSignal(int, siginfo_t* info, void* context)
{
    // Only the reporting thread of this process stops the others.
    if (!g_gathering.load() || info == nullptr || info->si_pid != CurrentProcess()) {
        return;
    }
    // The slot must be ready before parking, since WaitForever never returns.
    Record(static_cast<const ucontext_t*>(context));
    WaitForever();
}

// The ready slot of a thread, or null.
const ThreadState* Answer(int tid)
{
    unsigned count = g_slotCount.load();
    if (count > kMaxThreads) {
        count = kMaxThreads;
    }
    // A slot that has been claimed but not yet marked ready counts as no answer.
    for (unsigned i = 0; i < count; ++i) {
        if (g_slotReady[i].load(std::memory_order_acquire) && g_slots[i].tid == tid) {
            return &g_slots[i];
        }
    }
    return nullptr;
}

// Uses the monotonic clock, which a change of the wall clock cannot move. From 1.9 s to 2.1 s: 1 *
// 1000 + (-800000000 / 1000000) = 200.
long ElapsedMs(const timespec& since)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

// Claims slots the same way as Record, for states read by the tracer; when the table is full the
// state is dropped.
void Store(const ThreadState& state)
{
    const unsigned index = g_slotCount.fetch_add(1);
    if (index < kMaxThreads) {
        g_slots[index] = state;
        g_slotReady[index].store(true, std::memory_order_release);
    }
}

#if defined(__x86_64__)
// The registers of threads that did not answer the stop signal, through
// ptrace from a child process (no thread may trace its own process): the
// child stops each such thread, reads its registers, sends them back and
// lets it go on. Where tracing is not allowed, or takes longer than
// timeoutMs, the threads stay unknown.
void TraceThreads(const int* tids, std::size_t count, long timeoutMs)
{
    // results carries ThreadState records from the child to the parent; go holds the child back
    // until the parent has named it as a permitted tracer.
    int results[2];
    int go[2];
    if (::pipe2(results, O_CLOEXEC) != 0) {
        return;
    }
    if (::pipe2(go, O_CLOEXEC) != 0) {
        ::close(results[0]);
        ::close(results[1]);
        return;
    }
    // _Fork runs no atfork handlers, so the child copies the process without calling back into
    // library code.
    const pid_t child = ::_Fork();
    if (child == 0) {
        ::close(results[0]);
        ::close(go[1]);
        char byte = 0;
        // Waits for the go byte, which is sent only after PR_SET_PTRACER; a closed pipe ends the
        // child instead.
        if (::read(go[0], &byte, 1) != 1) {
            ::_exit(1);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const int tid = tids[i];
            // SEIZE attaches without stopping the thread; INTERRUPT then stops it, and waitpid
            // with __WALL, which a traced thread that is not a child needs, waits for that stop.
            if (::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) {
                continue;
            }
            int status = 0;
            if (::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) == 0 && ::waitpid(tid, &status, __WALL) == tid) {
                static ThreadState state;
                state = ThreadState{};
                state.tid = tid;
                state.source = ThreadState::Source::Context;
                if (::ptrace(PTRACE_GETREGS, tid, nullptr, &state.regs) == 0) {
                    state.fpValid = ::ptrace(PTRACE_GETFPREGS, tid, nullptr, &state.fpregs) == 0;
                    // Each state goes whole into the pipe; the parent puts it back together from
                    // however many reads it takes.
                    WriteAll(results[1], &state, sizeof state);
                }
            }
            ::ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
        }
        ::_exit(0);
    }
    ::close(results[1]);
    ::close(go[0]);
    if (child < 0) {
        ::close(results[0]);
        ::close(go[1]);
        return;
    }
    // Where the kernel lets only an ancestor trace (Yama), this child may.
    ::prctl(PR_SET_PTRACER, child, 0, 0, 0);
    const char byte = 'g';
    WriteAll(go[1], &byte, 1);
    ::close(go[1]);

    // state and fill keep a partial record across reads, since a read may return part of a
    // ThreadState; only a complete one is stored.
    static ThreadState state;
    std::size_t fill = 0;
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        // The time left is recomputed on every pass, so EINTR retries and many records together
        // still end within timeoutMs of start.
        const long left = timeoutMs - ElapsedMs(start);
        if (left <= 0) {
            break;
        }
        pollfd p{results[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // Zero from poll is the timeout, and a negative result other than EINTR is an error;
        // either ends the wait.
        if (ready <= 0) {
            break;
        }
        const ssize_t n = ::read(results[0], reinterpret_cast<char*>(&state) + fill, sizeof state - fill);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the child closed its end by exiting, so every thread it could read has
        // already been sent.
        if (n <= 0) {
            break;
        }
        fill += static_cast<std::size_t>(n);
        if (fill == sizeof state) {
            Store(state);
            fill = 0;
        }
    }
    ::close(results[0]);
    // A child still busy after the time given is ended; its tracees go on.
    if (::waitpid(child, nullptr, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    ::prctl(PR_SET_PTRACER, 0, 0, 0, 0);
}
#endif

} // namespace

void InstallThreadStop()
{
    if (g_installed) {
        return;
    }
    // A real-time signal that nothing else in the program uses.
    g_stopSignal = SIGRTMIN + 7;
    struct sigaction sa {};
    sa.sa_sigaction = &OnStopSignal;
    // The full mask keeps every other signal out while the handler records.
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigfillset(&sa.sa_mask);
    // On failure g_installed stays false; GatherThreadStates then sends no stop signal and goes
    // straight to ptrace and /proc.
    g_installed = ::sigaction(g_stopSignal, &sa, &g_oldAction) == 0;
}

void RemoveThreadStop()
{
    if (g_installed) {
        ::sigaction(g_stopSignal, &g_oldAction, nullptr);
        g_installed = false;
    }
}

int ThreadStopSignal()
{
    return g_stopSignal;
}

void StateFromContext(const ucontext_t* context, ThreadState& out)
{
    out = ThreadState{};
    out.tid = CurrentThread();
    out.source = ThreadState::Source::Context;
#if defined(__x86_64__)
    if (context == nullptr) {
        out.source = ThreadState::Source::None;
        return;
    }
    const greg_t* g = context->uc_mcontext.gregs;
    ThreadRegisters& r = out.regs;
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
    // REG_CSGSFS packs cs into bits 0-15 and ss into bits 48-63; a context that leaves ss zero
    // gets 0x2b, the x86-64 Linux user data selector.
    unsigned long segs = static_cast<unsigned long>(g[REG_CSGSFS]);
    r.cs = segs & 0xffff;
    r.ss = (segs >> 48) & 0xffff;
    if (r.ss == 0) {
        r.ss = 0x2b;
    }
    r.eflags = static_cast<unsigned long>(g[REG_EFL]);
    r.rsp = static_cast<unsigned long>(g[REG_RSP]);
    unsigned long base = 0;
    // fs_base and gs_base are not in the context and are read live, which matches only because the
    // calling thread is the one the context belongs to.
    if (::syscall(SYS_arch_prctl, ARCH_GET_FS, &base) == 0) {
        r.fs_base = base;
    }
    base = 0;
    if (::syscall(SYS_arch_prctl, ARCH_GET_GS, &base) == 0) {
        r.gs_base = base;
    }
    if (context->uc_mcontext.fpregs != nullptr) {
        // Copied only when the kernel supplied fpregs; the static_assert ties the sizes of the two
        // layouts.
        static_assert(sizeof(ThreadFpRegisters) == sizeof(*context->uc_mcontext.fpregs));
        std::memcpy(&out.fpregs, context->uc_mcontext.fpregs, sizeof out.fpregs);
        out.fpValid = true;
    }
#else
    (void)context;
    out.source = ThreadState::Source::None;
#endif
}

void RecordOwnState(const ucontext_t* context)
{
    // Fills a slot like a stop-signal answer would, so Answer finds this thread and the gatherer
    // neither waits for it nor traces it.
    Record(context);
}

std::size_t GatherThreadStates(const ucontext_t* context, ThreadState* out, std::size_t cap, long timeoutMs)
{
    if (cap == 0) {
        return 0;
    }
    StateFromContext(context, out[0]);
    std::size_t count = 1;
    const int self = CurrentThread();
    const int process = CurrentProcess();

    // The tables are static, not on the stack, so the function cannot run twice at once.
    static int tids[kMaxThreads];
    const std::size_t listed = ListThreads(tids, kMaxThreads);
    // Set before any signal goes out, so no handler sees false and returns unrecorded.
    g_gathering.store(true);
    if (g_installed) {
        for (std::size_t i = 0; i < listed; ++i) {
            if (tids[i] != self) {
                ::syscall(SYS_tgkill, process, tids[i], g_stopSignal);
            }
        }
        timespec start{};
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            std::size_t waiting = 0;
            // tgkill with signal 0 only checks that the thread still exists.
            for (std::size_t i = 0; i < listed; ++i) {
                // A thread that has ended meanwhile answers no more.
                if (tids[i] != self && Answer(tids[i]) == nullptr && ::syscall(SYS_tgkill, process, tids[i], 0) == 0) {
                    ++waiting;
                }
            }
            // Checks once per millisecond; with timeoutMs 500 and one thread that never answers,
            // the loop runs about 500 passes.
            if (waiting == 0 || ElapsedMs(start) >= timeoutMs) {
                break;
            }
            timespec pause{0, 1000000};
            ::nanosleep(&pause, nullptr);
        }
    }
#if defined(__x86_64__)
    // The threads that did not answer, through ptrace.
    static int deaf[kMaxThreads];
    std::size_t deafCount = 0;
    // Listed threads still without an answer: they block the signal, were too slow, or have ended.
    for (std::size_t i = 0; i < listed; ++i) {
        if (tids[i] != self && Answer(tids[i]) == nullptr) {
            deaf[deafCount++] = tids[i];
        }
    }
    if (deafCount > 0) {
        TraceThreads(deaf, deafCount, timeoutMs);
    }
#endif
    // out[0] already holds the caller, so the others start at out[1], and listing stops once cap
    // states are written.
    for (std::size_t i = 0; i < listed && count < cap; ++i) {
        if (tids[i] == self) {
            continue;
        }
        ThreadState& state = out[count++];
        if (const ThreadState* answer = Answer(tids[i])) {
            state = *answer;
            continue;
        }
        state = ThreadState{};
        state.tid = tids[i];
        state.source = ThreadState::Source::None;
#if defined(__x86_64__)
        std::uintptr_t sp = 0;
        std::uintptr_t pc = 0;
        // Only the stack and instruction pointers are known; 0x33 and 0x2b are the 64-bit user
        // code and data selectors, so the dump reads these as 64-bit user state.
        if (ThreadSyscallPoint(tids[i], sp, pc)) {
            state.source = ThreadState::Source::Proc;
            state.regs.rsp = sp;
            state.regs.rip = pc;
            state.regs.cs = 0x33;
            state.regs.ss = 0x2b;
        }
#endif
    }
    return count;
}

} // namespace crash
