// The text side of the crash report: a small printf-style formatter, the
// report buffer that is flushed to the report file with plain write(2), and the
// pieces of the report that are pure functions of their input (exception codes
// and names, the date text, the stack dump). Everything here is safe to call
// from a signal handler: no heap, no locks, no C runtime streams, no locale.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace crash {

// Formats like vsnprintf for the subset the report uses: flags '-' and '0',
// a field width, the length modifiers l, ll and z, and the conversions
// d i u x X c s p %. Writes at most cap - 1 characters and a terminating NUL
// (nothing when cap is 0); returns the number of characters written.
std::size_t FormatV(char* out, std::size_t cap, const char* format, va_list args);
std::size_t Format(char* out, std::size_t cap, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The report buffer: text collects here and reaches the file only when more
// than kFlushAt bytes are waiting and at the end of the report.
class CReportBuffer {
public:
    static constexpr std::size_t kSize = 8192;
    static constexpr std::size_t kFlushAt = 7168;
    static constexpr std::size_t kMaxPerCall = 1023; // characters; 1024 bytes with the NUL
    static_assert(kFlushAt + kMaxPerCall + 1 <= kSize, "one piece must fit after the flush mark");

    // Starts a new report written to fd (-1: keep the text in the buffer only).
    void Attach(int fd);
    // Writes what is waiting to the file; false when a write failed.
    bool Flush();

    const char* Text() const { return m_data; }
    std::size_t Fill() const { return m_fill; }
    bool Failed() const { return m_failed; }

    int VPrintf(const char* format, va_list args);
    // Appends a text of any length (a long path) unformatted.
    void Append(const char* text);

private:
    char m_data[kSize] = {};
    std::size_t m_fill = 0;
    int m_fd = -1;
    bool m_failed = false;
};

// Appends one formatted piece (at most 1023 characters and its NUL) to the report.
int ReportPrintf(CReportBuffer& report, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes all of a buffer to fd, going on after short writes and EINTR.
bool WriteAll(int fd, const void* data, std::size_t size);

// Exception codes in the form the program has always reported them.
constexpr std::uint32_t kCodeAccessViolation = 0xC0000005u;
constexpr std::uint32_t kCodeInPageError = 0xC0000006u;
constexpr std::uint32_t kCodeDatatypeMisalignment = 0x80000002u;
constexpr std::uint32_t kCodeIllegalInstruction = 0xC000001Du;
constexpr std::uint32_t kCodePrivilegedInstruction = 0xC0000096u;
constexpr std::uint32_t kCodeIntegerDivideByZero = 0xC0000094u;
constexpr std::uint32_t kCodeIntegerOverflow = 0xC0000095u;
constexpr std::uint32_t kCodeStackOverflow = 0xC00000FDu;
constexpr std::uint32_t kCodeCppException = 0xE06D7363u;
constexpr std::uint32_t kCodeFatalAppExit = 0x40000015u;

// The facts about one signal that decide its exception code.
struct SignalFacts {
    int signal = 0;
    int code = 0;                     // si_code
    std::uintptr_t faultAddress = 0;  // si_addr
    std::uintptr_t stackLow = 0;      // lowest address of the main stack mapping, 0 when unknown
    std::uintptr_t stackGuardGap = 0; // size of the gap below it that the kernel keeps free
    bool fromTerminate = false;       // SIGABRT raised by our terminate handler's abort
};

std::uint32_t ExceptionCodeFor(const SignalFacts& facts);
// "an Access Violation", ...; a code of no name of its own is named by the
// signal that raised it ("a SIGABRT signal"), "an Unknown exception type"
// when that is not known either.
const char* ExceptionName(std::uint32_t code, int signal = 0);
// "SIGABRT", "SIGBUS", ... for the signals a crash can come with; null for others.
const char* SignalName(int signal);

// A local date and time.
struct CivilTime {
    std::int64_t year;
    int month, day, hour, minute, second;
};
// unixSeconds (UTC) as local time, utcOffset being the local offset in seconds.
CivilTime ToCivilTime(std::int64_t unixSeconds, std::int64_t utcOffset);

// Date and time as "month/day/year hh:mm:ss" with the seconds in steps of two;
// unixSeconds is UTC, utcOffset the local offset in seconds. Years outside
// 1980..2107 give an empty text (the range the two-second form can hold).
void FormatDosTime(char* out, std::size_t cap, std::int64_t unixSeconds, std::int64_t utcOffset);

// A time as report file names carry it: "yyyymmdd-hhmmss" (UTC for an
// offset of 0).
void FormatFileStamp(char* out, std::size_t cap, std::int64_t unixSeconds, std::int64_t utcOffset);

// Copies text into out (cut to cap - 1 characters, NUL-terminated) with each
// marker character '\1' to '\9' replaced by values[0] to values[8] (nothing
// where no value is given). Texts of the string table are prepared with such
// markers before a crash, so that the handler fills them without the heap.
// Returns the length written.
std::size_t FillMarkers(char* out, std::size_t cap, const char* text, const char* const* values, std::size_t count);

// The stack dump from the stack pointer `address`: `wanted` bytes were to be
// shown, `readable` of them (the start of `bytes`) could be read. Eight-byte
// words, four to a line, each line padded to full width before its characters.
void WriteStackDump(CReportBuffer& report, std::uint64_t address, const unsigned char* bytes, std::size_t readable,
                    std::size_t wanted);

// "1.2.3" -> {1,2,3}; digits after the third number or any other text are ignored.
void ParseVersionTriple(const char* text, unsigned out[3]);

// Removes one trailing "/" when there is one and appends "/" (in place; cap is
// the buffer's size). False when the result would not fit.
bool EnsureTrailingSlash(char* path, std::size_t cap);

} // namespace crash
