/*
 * Formats crash report text without the C library's printf. It provides a small printf subset
 * writing into fixed buffers, a report buffer that flushes to a file descriptor, and the mapping
 * of a signal and its code to a 32-bit exception code and a readable name. It also converts Unix
 * seconds to civil time in two timestamp layouts, substitutes markers in templates, prints a hex
 * and character dump of stack words, and has small path and version helpers. Every formatter
 * writes through Sink, which never stores past cap - 1 characters, so output is cut rather than
 * overflowed and there is always room for the closing NUL.
 */
#include "app/crash/CrashReportFormat.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace crash {

namespace {

// Collects characters into out and drops any that would take the last byte, so len stays below cap
// and out[len] can hold the NUL. With cap 0 nothing is stored.
struct Sink {
    char* out;
    std::size_t cap;
    std::size_t len = 0;

    void Put(char c)
    {
        if (len + 1 < cap) {
            out[len++] = c;
        }
    }
    void Repeat(char c, int count)
    {
        for (int i = 0; i < count; ++i) {
            Put(c);
        }
    }
};

std::size_t Length(const char* s)
{
    std::size_t n = 0;
    while (s[n] != '\0') {
        ++n;
    }
    return n;
}

// Digits of value in the given base, most significant first, into buf; returns the count.
int Digits(unsigned long long value, unsigned base, bool upper, char* buf)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char rev[32];
    int n = 0;
    // The do-while gives "0" for value 0. The 32 places hold the 20 decimal digits of the largest
    // 64-bit value.
    do {
        rev[n++] = digits[value % base];
        value /= base;
    } while (value != 0);
    for (int i = 0; i < n; ++i) {
        buf[i] = rev[n - 1 - i];
    }
    return n;
}

void PutField(Sink& sink, const char* text, int len, bool negative, bool left, bool zero, int width)
{
    // width counts the sign too. Example: -42 with width 6 gives "-00042" with the '0' flag and "
    // -42" without it.
    int total = len + (negative ? 1 : 0);
    int pad = width > total ? width - total : 0;
    if (!left && !zero) {
        sink.Repeat(' ', pad);
    }
    if (negative) {
        sink.Put('-');
    }
    // Zeros go after the sign. When both '-' and '0' are given, left wins and the padding is
    // blanks on the right.
    if (!left && zero) {
        sink.Repeat('0', pad);
    }
    for (int i = 0; i < len; ++i) {
        sink.Put(text[i]);
    }
    if (left) {
        sink.Repeat(' ', pad);
    }
}

} // namespace

// Supports the flags '-' and '0', a decimal width, the l, ll and z length markers, and the
// conversions d, i, u, x, X, p, c, s and %. There is no precision, so "%.2d" prints "%." and then
// "2d" as text. Returns the number of characters stored, which is less than the full length when
// the text is cut at cap - 1.
std::size_t FormatV(char* out, std::size_t cap, const char* format, va_list args)
{
    Sink sink{out, cap};
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            sink.Put(*p);
            continue;
        }
        ++p;
        bool left = false;
        bool zero = false;
        for (;; ++p) {
            if (*p == '-') {
                left = true;
            } else if (*p == '0') {
                zero = true;
            } else {
                break;
            }
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') {
            width = width * 10 + (*p++ - '0');
        }
        int longs = 0;
        bool sizeT = false;
        for (;; ++p) {
            if (*p == 'l') {
                ++longs;
            } else if (*p == 'z') {
                sizeT = true;
            } else {
                break;
            }
        }
        char buf[32];
        switch (*p) {
        case 'd':
        case 'i': {
            long long v;
            // With z the value is read as a long, the width of ssize_t here.
            if (sizeT) {
                v = va_arg(args, long); // ssize_t
            } else if (longs >= 2) {
                v = va_arg(args, long long);
            } else if (longs == 1) {
                v = va_arg(args, long);
            } else {
                v = va_arg(args, int);
            }
            bool negative = v < 0;
            // Negating in unsigned arithmetic also gives the right magnitude for the most negative
            // long long, whose negation as a signed value would overflow.
            unsigned long long magnitude =
                negative ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
            int n = Digits(magnitude, 10, false, buf);
            PutField(sink, buf, n, negative, left, zero, width);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'p': {
            unsigned long long v;
            if (*p == 'p') {
                v = reinterpret_cast<std::uintptr_t>(va_arg(args, void*));
            } else if (sizeT) {
                v = va_arg(args, std::size_t);
            } else if (longs >= 2) {
                v = va_arg(args, unsigned long long);
            } else if (longs == 1) {
                v = va_arg(args, unsigned long);
            } else {
                v = va_arg(args, unsigned);
            }
            unsigned base = *p == 'u' ? 10 : 16;
            int n = 0;
            if (*p == 'p') {
                buf[0] = '0';
                buf[1] = 'x';
                n = 2 + Digits(v, 16, false, buf + 2);
            } else {
                n = Digits(v, base, *p == 'X', buf);
            }
            PutField(sink, buf, n, false, left, zero, width);
            break;
        }
        case 'c':
            buf[0] = static_cast<char>(va_arg(args, int));
            // The '0' flag is ignored for %c and %s, which are padded with blanks only.
            PutField(sink, buf, 1, false, left, false, width);
            break;
        case 's': {
            const char* s = va_arg(args, const char*);
            // A null string prints "(null)" instead of being read.
            if (s == nullptr) {
                s = "(null)";
            }
            PutField(sink, s, static_cast<int>(Length(s)), false, left, false, width);
            break;
        }
        case '%':
            sink.Put('%');
            break;
        // A '%' that ends the format steps back, so the loop's ++p lands on the NUL and ends the
        // loop rather than reading past it.
        case '\0':
            --p; // a lone '%' at the end
            break;
        // An unknown conversion is copied as written, the '%' included.
        default:
            sink.Put('%');
            sink.Put(*p);
            break;
        }
    }
    // The NUL goes at len, which Sink kept below cap.
    if (cap > 0) {
        out[sink.len] = '\0';
    }
    return sink.len;
}

std::size_t Format(char* out, std::size_t cap, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::size_t n = FormatV(out, cap, format, args);
    va_end(args);
    return n;
}

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // Partial writes continue from where they stopped. A write returning 0 counts as failure,
        // so the loop cannot spin forever.
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void CReportBuffer::Attach(int fd)
{
    m_fd = fd;
    m_fill = 0;
    m_data[0] = '\0';
    m_failed = false;
}

bool CReportBuffer::Flush()
{
    // Without a descriptor the text is discarded. After a failed write m_failed stays set until
    // Attach, and the buffered text is dropped either way.
    if (m_fd >= 0 && m_fill > 0 && !WriteAll(m_fd, m_data, m_fill)) {
        m_failed = true;
    }
    m_fill = 0;
    m_data[0] = '\0';
    return !m_failed;
}

int CReportBuffer::VPrintf(const char* format, va_list args)
{
    if (m_fill > kFlushAt) {
        Flush();
    }
    // One piece is at most kMaxPerCall characters, which always fit after a flush.
    std::size_t n = FormatV(m_data + m_fill, kMaxPerCall + 1, format, args);
    m_fill += n;
    return static_cast<int>(n);
}

void CReportBuffer::Append(const char* text)
{
    while (*text != '\0') {
        if (m_fill > kFlushAt) {
            Flush();
        }
        std::size_t n = 0;
        // Long text is copied in pieces of at most kMaxPerCall characters, with the flush
        // threshold checked before each piece: the same bound VPrintf keeps.
        while (n < kMaxPerCall && text[n] != '\0') {
            m_data[m_fill + n] = text[n];
            ++n;
        }
        m_fill += n;
        m_data[m_fill] = '\0';
        text += n;
    }
}

int ReportPrintf(CReportBuffer& report, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = report.VPrintf(format, args);
    va_end(args);
    return n;
}

std::uint32_t ExceptionCodeFor(const SignalFacts& f)
{
    // Turns the signal and its si_code into a 32-bit code that ExceptionName can name; any signal
    // not listed gives 0.
    switch (f.signal) {
    case SIGSEGV:
        // A fault just below the stack's low end, within the guard gap, is read as a stack
        // overflow. Example: stackLow 0x10000, faultAddress 0xF800 and stackGuardGap 4096 give a
        // distance of 2048, so a stack overflow. stackLow 0 means the stack is not known, which
        // gives an access violation.
        if (f.stackLow != 0 && f.faultAddress < f.stackLow && f.stackLow - f.faultAddress <= f.stackGuardGap) {
            return kCodeStackOverflow;
        }
        return kCodeAccessViolation;
    case SIGBUS:
        return f.code == BUS_ADRALN ? kCodeDatatypeMisalignment : kCodeInPageError;
    case SIGILL:
        return (f.code == ILL_PRVOPC || f.code == ILL_PRVREG) ? kCodePrivilegedInstruction : kCodeIllegalInstruction;
    case SIGFPE:
        switch (f.code) {
        case FPE_INTDIV:
            return kCodeIntegerDivideByZero;
        case FPE_INTOVF:
            return kCodeIntegerOverflow;
        case FPE_FLTDIV:
            // These float codes are the ones ExceptionName lists for the float cases, so each one
            // names its case in the report.
            return 0xC000008Eu;
        case FPE_FLTOVF:
            return 0xC0000091u;
        case FPE_FLTUND:
            return 0xC0000093u;
        case FPE_FLTRES:
            return 0xC000008Fu;
        case FPE_FLTSUB:
            return 0xC000008Cu;
        default:
            return 0xC0000090u; // invalid operation
        }
    case SIGABRT:
        return f.fromTerminate ? kCodeCppException : kCodeFatalAppExit;
    default:
        return 0;
    }
}

const char* SignalName(int signal)
{
    // Returns null for any signal not listed, so callers must check before printing the result.
    switch (signal) {
    case SIGABRT:
        return "SIGABRT";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGSEGV:
        return "SIGSEGV";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGSYS:
        return "SIGSYS";
    default:
        return nullptr;
    }
}

namespace {

const char* SignalExceptionName(int signal)
{
    switch (signal) {
    case SIGABRT:
        return "a SIGABRT signal";
    case SIGBUS:
        return "a SIGBUS signal";
    case SIGFPE:
        return "a SIGFPE signal";
    case SIGILL:
        return "a SIGILL signal";
    case SIGSEGV:
        return "a SIGSEGV signal";
    case SIGTRAP:
        return "a SIGTRAP signal";
    case SIGSYS:
        return "a SIGSYS signal";
    default:
        return "an Unknown exception type";
    }
}

} // namespace

const char* ExceptionName(std::uint32_t code, int signal)
{
    // Codes not in the table, 0 among them, fall back on a text built from the signal. Example:
    // code 0 with SIGTRAP gives "a SIGTRAP signal".
    switch (code) {
    case 0x40010005u:
        return "a Control-C";
    case 0x40010008u:
        return "a Control-Break";
    case 0x80000002u:
        return "a Datatype Misalignment";
    case 0x80000003u:
        return "a Breakpoint";
    case 0xC0000005u:
        return "an Access Violation";
    case 0xC0000006u:
        return "an In Page Error";
    case 0xC0000017u:
        return "a No Memory";
    case 0xC000001Du:
        return "an Illegal Instruction";
    case 0xC0000025u:
        return "a Noncontinuable Exception";
    case 0xC0000026u:
        return "an Invalid Disposition";
    case 0xC000008Cu:
        return "a Array Bounds Exceeded";
    case 0xC000008Du:
        return "a Float Denormal Operand";
    case 0xC000008Eu:
        return "a Float Divide by Zero";
    case 0xC000008Fu:
        return "a Float Inexact Result";
    case 0xC0000090u:
        return "a Float Invalid Operation";
    case 0xC0000091u:
        return "a Float Overflow";
    case 0xC0000092u:
        return "a Float Stack Check";
    case 0xC0000093u:
        return "a Float Underflow";
    case 0xC0000094u:
        return "an Integer Divide by Zero";
    case 0xC0000095u:
        return "an Integer Overflow";
    case 0xC0000096u:
        return "a Privileged Instruction";
    case 0xC00000FDu:
        return "a Stack Overflow";
    case 0xC0000142u:
        return "a DLL Initialization Failed";
    case 0xE06D7363u:
        return "a Microsoft C++ Exception";
    default:
        return SignalExceptionName(signal);
    }
}

CivilTime ToCivilTime(std::int64_t unixSeconds, std::int64_t utcOffset)
{
    std::int64_t local = unixSeconds + utcOffset;
    // Floor division, so negative times fall on the day before: local -1 gives days -1 and secs
    // 86399, which is 23:59:59 of that day.
    std::int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
    std::int64_t secs = local - days * 86400;
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    std::int64_t z = days + 719468;
    // era is the floor of z / 146097, the 400-year cycle of 146097 days. doe is the day within the
    // cycle (0 to 146096) and yoe the year within it (0 to 399).
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t year = yoe + era * 400;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Example for unixSeconds 0 and offset 0: z 719468, era 4, doe 135080, yoe 369, doy 306, mp
    // 10, day 1, month 1, and year 1969 raised to 1970 because month <= 2.
    std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    if (month <= 2) {
        ++year;
    }
    CivilTime t{};
    t.year = year;
    t.month = static_cast<int>(month);
    t.day = static_cast<int>(day);
    t.hour = static_cast<int>(secs / 3600);
    t.minute = static_cast<int>(secs / 60 % 60);
    t.second = static_cast<int>(secs % 60);
    return t;
}

void FormatDosTime(char* out, std::size_t cap, std::int64_t unixSeconds, std::int64_t utcOffset)
{
    // out starts empty, so a year outside 1980 to 2107 leaves an empty string.
    if (cap > 0) {
        out[0] = '\0';
    }
    const CivilTime t = ToCivilTime(unixSeconds, utcOffset);
    if (t.year < 1980 || t.year > 2107) {
        return;
    }
    // The seconds are rounded down to an even number, a two-second resolution, so 13:05:07 prints
    // as 13:05:06. The date is month/day/year without padding.
    Format(out, cap, "%d/%d/%d %02d:%02d:%02d", t.month, t.day, static_cast<int>(t.year), t.hour, t.minute,
           t.second & ~1);
}

void FormatFileStamp(char* out, std::size_t cap, std::int64_t unixSeconds, std::int64_t utcOffset)
{
    const CivilTime t = ToCivilTime(unixSeconds, utcOffset);
    // Produces YYYYMMDD-hhmmss, with every field zero-padded to its width.
    Format(out, cap, "%04lld%02d%02d-%02d%02d%02d", static_cast<long long>(t.year), t.month, t.day, t.hour, t.minute,
           t.second);
}

std::size_t FillMarkers(char* out, std::size_t cap, const char* text, const char* const* values, std::size_t count)
{
    Sink sink{out, cap};
    for (const char* p = text; *p != '\0'; ++p) {
        const auto marker = static_cast<unsigned char>(*p);
        // Bytes 1 to 9 in text are markers for values[0] to values[8]. A marker past count, or one
        // whose value is null, is dropped. Example: "\1 in \2" with {"a", "b"} gives "a in b".
        if (marker >= 1 && marker <= 9) {
            if (marker <= count && values[marker - 1] != nullptr) {
                for (const char* v = values[marker - 1]; *v != '\0'; ++v) {
                    sink.Put(*v);
                }
            }
        } else {
            sink.Put(*p);
        }
    }
    if (cap > 0) {
        out[sink.len] = '\0';
    }
    return sink.len;
}

void WriteStackDump(CReportBuffer& report, std::uint64_t address, const unsigned char* bytes, std::size_t readable,
                    std::size_t wanted)
{
    constexpr std::size_t kWord = 8;
    constexpr std::size_t kPerLine = 4;
    ReportPrintf(report, "\r\n\r\nStack:\r\n");
    // Only whole 8-byte words are shown, counted from the smaller of readable and wanted. Example:
    // readable 20 and wanted 64 give 2 words on one line.
    std::size_t words = (readable < wanted ? readable : wanted) / kWord;
    for (std::size_t first = 0; first < words; first += kPerLine) {
        std::size_t count = words - first < kPerLine ? words - first : kPerLine;
        ReportPrintf(report, "0x%016llx: ", static_cast<unsigned long long>(address + first * kWord));
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char* w = bytes + (first + i) * kWord;
            unsigned long long value = 0;
            // Builds each word from its bytes with the last byte most significant, so the value
            // reads as a little-endian word whatever the alignment of bytes.
            for (std::size_t b = kWord; b-- > 0;) {
                value = value << 8 | w[b];
            }
            ReportPrintf(report, "%016llx ", value);
        }
        // A short last line is padded so its character column lines up with the full lines.
        for (std::size_t i = count; i < kPerLine; ++i) {
            ReportPrintf(report, "                 "); // one word's width and its blank
        }
        char chars[kPerLine * kWord + 1];
        std::size_t n = 0;
        for (std::size_t i = 0; i < count * kWord; ++i) {
            unsigned char c = bytes[first * kWord + i];
            // Bytes outside printable ASCII show as '.'.
            chars[n++] = (c < 32 || c > 126) ? '.' : static_cast<char>(c);
        }
        chars[n] = '\0';
        ReportPrintf(report, "%s\r\n", chars);
    }
    // The note appears only when fewer whole words were read than wanted. Readable 60 of 64 gives
    // 7 of 8 words and the note; readable 60 of 63 gives 7 of 7 words and no note.
    if (readable < wanted && readable / kWord < wanted / kWord) {
        ReportPrintf(report, "Exception encountered during stack dump.\r\n");
    } else {
        ReportPrintf(report, "\r\n");
    }
}

void ParseVersionTriple(const char* text, unsigned out[3])
{
    // Parts not found stay 0. Example: "1.2" gives {1, 2, 0}, "1.x" gives {1, 0, 0}, and "v1.2"
    // gives {0, 0, 0} because it does not start with a digit.
    out[0] = out[1] = out[2] = 0;
    const char* p = text;
    for (int i = 0; i < 3; ++i) {
        if (*p < '0' || *p > '9') {
            return;
        }
        unsigned v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + static_cast<unsigned>(*p++ - '0');
        }
        out[i] = v;
        if (*p != '.') {
            return;
        }
        ++p;
    }
}

bool EnsureTrailingSlash(char* path, std::size_t cap)
{
    // One trailing '/' is dropped and written back, so "abc/" and "abc" both end as "abc/", and
    // the empty path becomes "/".
    std::size_t n = Length(path);
    if (n > 0 && path[n - 1] == '/') {
        --n;
    }
    // Room is needed for the '/' and the NUL, so "abc" needs cap 5. When that does not fit, path
    // is left as it was and false is returned.
    if (n + 2 > cap) {
        return false;
    }
    path[n] = '/';
    path[n + 1] = '\0';
    return true;
}

} // namespace crash
