// Every thread's registers at the time of a crash, for the dump. The thread
// that faulted gives its own from its signal's context. Every other thread is
// sent the stop signal (a real-time signal of its own); the handler records
// that thread's registers and then waits with every signal blocked, so that
// the memory stays as the threads left it while the dump is written, until
// the reporting thread ends the process. This works wherever the process
// runs, needing no permission. A thread that keeps the signal blocked (some
// libraries start their threads so) or does not answer within the time
// given is stopped through ptrace by a child process, which reads its
// registers and lets it go on; where tracing is not allowed either, it is
// taken from /proc: its stack and instruction pointer where it waits in a
// system call (gdb unwinds from there as far as the code needs no frame
// pointer), no registers at all otherwise. Safe to call from a signal
// handler: fixed tables, system calls only.
#pragma once

#include <cstddef>
#include <csignal>
#include <ucontext.h>

#if defined(__x86_64__)
#include <sys/user.h>
#endif

namespace crash {

#if defined(__x86_64__)
using ThreadRegisters = user_regs_struct;
using ThreadFpRegisters = user_fpregs_struct;
#else
struct ThreadRegisters {
    unsigned long unused;
};
struct ThreadFpRegisters {
    unsigned long unused;
};
#endif

struct ThreadState {
    enum class Source : unsigned char {
        Context, // the thread's own registers, all of them
        Proc,    // the stack and instruction pointers from /proc only
        None,    // nothing is known but that the thread exists
    };
    int tid = 0;
    Source source = Source::None;
    bool fpValid = false;
    ThreadRegisters regs{};
    ThreadFpRegisters fpregs{};
};

constexpr std::size_t kMaxThreads = 1024;

// Installs the stop signal's handler. Call on the main thread, before any
// crash can be reported; RemoveThreadStop puts the old action back.
void InstallThreadStop();
void RemoveThreadStop();
// The stop signal's number (0 before InstallThreadStop).
int ThreadStopSignal();

// The state of the calling thread from the context of a signal it took
// (with its own thread-pointer bases).
void StateFromContext(const ucontext_t* context, ThreadState& out);

// Records the calling thread's state from the context of its own fatal
// signal: a thread that faulted while another one writes the report, and
// that therefore will not answer the stop signal.
void RecordOwnState(const ucontext_t* context);

// Stops every other thread of the process and gathers the states: out[0] is
// the calling thread (from its fatal signal's context), the others follow in
// the order /proc lists them. Waits at most timeoutMs for the answers.
// Returns how many states were written (at most cap).
std::size_t GatherThreadStates(const ucontext_t* context, ThreadState* out, std::size_t cap, long timeoutMs);

} // namespace crash
