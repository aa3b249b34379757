// The report's formatter, buffer, stack dump and exception codes on synthetic input.
#include "app/crash/CrashDump.h"
#include "app/crash/CrashProcess.h"
#include "app/crash/CrashReportFormat.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace crash;

// Checks the crash report's helpers on made-up input: the printf-like formatter against the C
// library, the report buffer's flushing and cutting, the stack dump's layout, the mapping of
// signal facts to exception codes and names, date and file stamps, marker filling, the memory
// readers, the mapping table and the range set used for dumps. CapturedReport attaches a
// CReportBuffer to a temporary file, so a test reads back exactly the bytes that reached the
// descriptor; its Text flushes first. g_none is read through volatile, so the null pointer reaches
// "%s" at run time rather than as a constant.
static const char* volatile g_none = nullptr;

namespace {

std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 256-byte stack buffer through FormatV, so a result longer than 255 characters
// would be cut; every case here stays well under that.
std::string Fmt(const char* format, ...)
{
    char buf[256];
    va_list args;
    va_start(args, format);
    FormatV(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

// Everything written to a report buffer that is attached to a temporary file.
struct CapturedReport {
    // The report writes to the temporary file's descriptor, not through the FILE, so Text must
    // flush the buffer before it reads the file.
    CapturedReport()
    {
        file = std::tmpfile();
        report.Attach(fileno(file));
    }
    ~CapturedReport() { std::fclose(file); }
    // Flushes, rewinds and reads the whole file each time, so a second call returns everything
    // again from the start rather than only what is new.
    std::string Text()
    {
        report.Flush();
        std::string text;
        std::rewind(file);
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) {
            text.append(buf, n);
        }
        return text;
    }
    std::FILE* file;
    CReportBuffer report;
};

} // namespace

TEST(CrashFormat, ConversionsMatchPrintf)
{
    struct Case {
        std::string got;
        std::string expected;
    } cases[] = {
        {Fmt("%08x", 0xabcu), "00000abc"},
        {Fmt("0x%016llx", 0x7ffd12345678ull), "0x00007ffd12345678"},
        {Fmt("%04x:%016lx", 0x33u, 0x10ul), "0033:0000000000000010"},
        {Fmt("%02x ", 0x5u), "05 "},
        {Fmt("%d|%d|%d", 0, -42, 2147483647), "0|-42|2147483647"},
        {Fmt("%lld", -9223372036854775807ll - 1), "-9223372036854775808"},
        {Fmt("%-10d|", 1234), "1234      |"},
        {Fmt("%-10lld|", 12345678901ll), "12345678901|"},
        {Fmt("%5s|%-5s|", "ab", "cd"), "   ab|cd   |"},
        {Fmt("%u %X %c %%", 4000000000u, 0xbeefu, 'Z'), "4000000000 BEEF Z %"},
        {Fmt("%05d", -42), "-0042"},
        {Fmt("%zu", static_cast<std::size_t>(123)), "123"},
        {Fmt("%s", g_none), "(null)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.expected);
    }
    // This last case is checked against snprintf itself rather than a hand-written expectation.
    char expected[64];
    std::snprintf(expected, sizeof expected, "%d.%02u %08x", 4, 7u, 0xC0000005u);
    EXPECT_EQ(Fmt("%d.%02u %08x", 4, 7u, 0xC0000005u), expected);
}

TEST(CrashFormat, TruncatesToTheBufferAndAlwaysTerminates)
{
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    // Ten characters into eight bytes: seven are kept and the eighth is the NUL; the return counts
    // what was kept, not the would-be length as snprintf returns.
    EXPECT_EQ(Format(buf, sizeof buf, "%s", "0123456789"), 7u);
    EXPECT_STREQ(buf, "0123456");
    EXPECT_EQ(Format(buf, 1, "abc"), 0u);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(Format(buf, 0, "abc"), 0u); // nothing written at all
}

TEST(CrashFormat, ReportBufferFlushesOnlyPastItsMarkAndKeepsEveryByte)
{
    CapturedReport captured;
    std::string piece(1000, 'a');
    std::string expected;
    // Each of the 20 pieces starts with its own letter, 'A' to 'T', so a piece lost, doubled or
    // reordered changes the text. A piece is only added while the fill is at most kFlushAt, so the
    // fill stays under that mark plus one call's most.
    for (int i = 0; i < 20; ++i) {
        piece[0] = static_cast<char>('A' + i);
        expected += piece;
        ReportPrintf(captured.report, "%s", piece.c_str());
        // Text waits in the buffer until more than 7168 bytes are there.
        EXPECT_LE(captured.report.Fill(), CReportBuffer::kFlushAt + CReportBuffer::kMaxPerCall);
    }
    EXPECT_EQ(captured.Text(), expected);
    EXPECT_FALSE(captured.report.Failed());
}

TEST(CrashFormat, OnePieceIsCutAt1024BytesWithItsNul)
{
    CapturedReport captured;
    std::string big(3000, 'q');
    // The return counts the characters kept; the other 1977 are dropped, not carried into a later
    // piece.
    EXPECT_EQ(ReportPrintf(captured.report, "%s", big.c_str()), 1023);
    EXPECT_EQ(captured.Text(), std::string(1023, 'q'));
}

TEST(CrashFormat, FullPiecesRightAtTheFlushMarkStayInsideTheBuffer)
{
    CapturedReport captured;
    // Fill exactly to the mark, where no flush happens yet, then add the largest pieces.
    std::string lead(CReportBuffer::kFlushAt, 'l');
    captured.report.Append(lead.c_str());
    ASSERT_EQ(captured.report.Fill(), CReportBuffer::kFlushAt);
    std::string big(2000, 'b');
    ReportPrintf(captured.report, "%s", big.c_str());
    // The lead plus 1023 characters is kSize - 1, so the buffer is kFlushAt + 1024 bytes: a
    // largest piece added right at the mark still fits with its NUL. The 2000-byte Append that
    // follows is not cut, as the expected text shows.
    EXPECT_EQ(captured.report.Fill(), CReportBuffer::kSize - 1);
    captured.report.Append(big.c_str());
    EXPECT_EQ(captured.Text(), lead + std::string(1023, 'b') + big);
}

TEST(CrashFormat, LongTextsAreAppendedWhole)
{
    CapturedReport captured;
    std::string path = "/";
    // Each line is 4010 bytes, far past the 1023 characters one ReportPrintf keeps, yet Append
    // writes it whole.
    path.append(4000, 'p').append("/zandrel");
    std::string expected;
    for (int i = 0; i < 5; ++i) {
        captured.report.Append(path.c_str());
        ReportPrintf(captured.report, "\r\n");
        expected += path + "\r\n";
    }
    EXPECT_EQ(captured.Text(), expected);
}

TEST(CrashFormat, ReportBufferNotesAFailedWrite)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // SIGPIPE is ignored so the write fails with an error instead of the signal ending the test
    // process.
    close(fds[0]); // writes now fail with EPIPE
    std::signal(SIGPIPE, SIG_IGN);
    CReportBuffer report;
    report.Attach(fds[1]);
    ReportPrintf(report, "lost");
    EXPECT_FALSE(report.Flush());
    EXPECT_TRUE(report.Failed());
    close(fds[1]);
}

TEST(CrashFormat, StackDumpPadsTheLastLineAndShowsCharacters)
{
    // Six words: one full line and a line of two words padded by two word widths.
    std::vector<unsigned char> bytes(48);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<unsigned char>(i < 8 ? "Zandrel!"[i] : i);
    }
    CapturedReport captured;
    WriteStackDump(captured.report, 0x7ffc00001000ull, bytes.data(), bytes.size(), bytes.size());
    std::string expected = "\r\n\r\nStack:\r\n"
                           "0x00007ffc00001000: 216c6572646e615a 0f0e0d0c0b0a0908 1716151413121110 1f1e1d1c1b1a1918 "
                           "Zandrel!........................\r\n"
                           "0x00007ffc00001020: 2726252423222120 2f2e2d2c2b2a2928 "
                           + std::string(34, ' ')
                           + " !\"#$%&'()*+,-./\r\n"
                             "\r\n";
    EXPECT_EQ(captured.Text(), expected);
}

TEST(CrashFormat, StackDumpEndsAtAnUnreadableWordWithItsMessage)
{
    std::vector<unsigned char> bytes(64, 0x41);
    CapturedReport captured;
    // 40 bytes wanted, 13 readable: one whole word, then the failure.
    WriteStackDump(captured.report, 0x1000, bytes.data(), 13, 40);
    std::string expected = "\r\n\r\nStack:\r\n"
                           "0x0000000000001000: 4141414141414141 "
                           + std::string(3 * 17, ' ')
                           + "AAAAAAAA\r\n"
                             "Exception encountered during stack dump.\r\n";
    EXPECT_EQ(captured.Text(), expected);
}

TEST(CrashFormat, StackDumpShowsOnlyWholeWords)
{
    std::vector<unsigned char> bytes(20, 0x20);
    CapturedReport captured;
    // 20 bytes are two words and four spare bytes; the spare bytes are not shown, the line is
    // padded by two word widths (34), and the 0x20 bytes show as 16 blanks. Readable and wanted
    // are equal, so no failure message follows.
    WriteStackDump(captured.report, 0x2000, bytes.data(), 20, 20); // 2 words and 4 spare bytes
    std::string text = captured.Text();
    EXPECT_NE(text.find("0x0000000000002000: 2020202020202020 2020202020202020 " + std::string(34, ' ')
                        + std::string(16, ' ') + "\r\n\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Exception"), std::string::npos);
}

TEST(CrashFormat, ExceptionCodesFollowTheSignal)
{
    // The three SIGSEGV cases differ only in the fault address: 4096 bytes below 0x7ff000000000
    // lies within the 1 MiB given with it and is a stack overflow; 2 MiB below lies outside and
    // stays an access violation. Only SIGABRT with its last field true becomes the C++ exception
    // code.
    struct Case {
        SignalFacts facts;
        std::uint32_t code;
        const char* name;
    } cases[] = {
        {{SIGSEGV, SEGV_MAPERR, 0x10, 0x7ff000000000, 1 << 20, false}, 0xC0000005u, "an Access Violation"},
        {{SIGSEGV, SEGV_MAPERR, 0x7ff000000000 - 4096, 0x7ff000000000, 1 << 20, false},
         0xC00000FDu,
         "a Stack Overflow"},
        {{SIGSEGV, SEGV_MAPERR, 0x7ff000000000 - (2 << 20), 0x7ff000000000, 1 << 20, false},
         0xC0000005u,
         "an Access Violation"},
        {{SIGBUS, BUS_ADRALN, 0, 0, 0, false}, 0x80000002u, "a Datatype Misalignment"},
        {{SIGBUS, BUS_ADRERR, 0, 0, 0, false}, 0xC0000006u, "an In Page Error"},
        {{SIGILL, ILL_PRVOPC, 0, 0, 0, false}, 0xC0000096u, "a Privileged Instruction"},
        {{SIGILL, ILL_ILLOPN, 0, 0, 0, false}, 0xC000001Du, "an Illegal Instruction"},
        {{SIGFPE, FPE_INTDIV, 0, 0, 0, false}, 0xC0000094u, "an Integer Divide by Zero"},
        {{SIGFPE, FPE_INTOVF, 0, 0, 0, false}, 0xC0000095u, "an Integer Overflow"},
        {{SIGFPE, FPE_FLTDIV, 0, 0, 0, false}, 0xC000008Eu, "a Float Divide by Zero"},
        {{SIGFPE, FPE_FLTINV, 0, 0, 0, false}, 0xC0000090u, "a Float Invalid Operation"},
        {{SIGABRT, SI_TKILL, 0, 0, 0, true}, 0xE06D7363u, "a Microsoft C++ Exception"},
        // abort() outside std::terminate, or a SIGABRT sent from outside: no
        // name in the table, so the signal names it.
        {{SIGABRT, SI_TKILL, 0, 0, 0, false}, 0x40000015u, "a SIGABRT signal"},
        {{SIGABRT, SI_USER, 0, 0, 0, false}, 0x40000015u, "a SIGABRT signal"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExceptionCodeFor(c.facts), c.code) << c.name;
        EXPECT_STREQ(ExceptionName(c.code, c.facts.signal), c.name);
    }
    // A code of no name, the signal unknown.
    EXPECT_STREQ(ExceptionName(0x40000015u), "an Unknown exception type");
    // A code the table does not name, with the signal given, is named by the signal instead.
    EXPECT_STREQ(ExceptionName(0x12345678u, SIGBUS), "a SIGBUS signal");
}

TEST(CrashFormat, DateTextHasTwoSecondSteps)
{
    char buf[64];
    // 2026-12-14 10:00:03 UTC
    FormatDosTime(buf, sizeof buf, 1797242403, 0);
    EXPECT_STREQ(buf, "12/14/2026 10:00:02");
    FormatDosTime(buf, sizeof buf, 1797242403, 3 * 3600);
    EXPECT_STREQ(buf, "12/14/2026 13:00:02");
    FormatDosTime(buf, sizeof buf, 1797242403, -11 * 3600);
    EXPECT_STREQ(buf, "12/13/2026 23:00:02");
    FormatDosTime(buf, sizeof buf, 0, 0); // 1970 cannot be held
    EXPECT_STREQ(buf, "");
}

TEST(CrashFormat, TrailingSlashAndKernelVersion)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"/tmp", "/tmp/"}, {"/tmp/", "/tmp/"}, {"/", "/"}, {"/a//", "/a//"}};
    for (const Case& c : cases) {
        char buf[32];
        std::strcpy(buf, c.in);
        // A slash is added only when missing; a path ending in one, even doubled, is left as it
        // is.
        EXPECT_TRUE(EnsureTrailingSlash(buf, sizeof buf));
        EXPECT_STREQ(buf, c.out);
    }
    char small[5] = "/abc";
    // "/abc" with its NUL fills all five bytes, so there is no room for the slash and the call
    // returns false.
    EXPECT_FALSE(EnsureTrailingSlash(small, sizeof small));

    unsigned v[3];
    // Numbers are read up to the first character that is neither a digit nor a dot; a missing
    // third number is 0.
    ParseVersionTriple("6.1.0-18-amd64", v);
    EXPECT_EQ(v[0], 6u);
    EXPECT_EQ(v[1], 1u);
    EXPECT_EQ(v[2], 0u);
    ParseVersionTriple("5.15", v);
    EXPECT_EQ(v[0], 5u);
    EXPECT_EQ(v[1], 15u);
    EXPECT_EQ(v[2], 0u);
}

TEST(CrashProcess, SafeReadStopsAtUnreadableMemory)
{
    using Reader = std::size_t (*)(void*, std::uintptr_t, std::size_t);
    for (Reader read : {&SafeRead, &SafeReadThroughPipe}) {
        const char text[] = "readable";
        char out[16] = {};
        EXPECT_EQ(read(out, reinterpret_cast<std::uintptr_t>(text), sizeof text), sizeof text);
        EXPECT_STREQ(out, "readable");
        // Address 0x10 is unmapped: the read returns 0 bytes rather than faulting.
        EXPECT_EQ(read(out, 0x10, 4), 0u);
        // A read running off the end of a mapping stops there; a long one is whole.
        long page = sysconf(_SC_PAGESIZE);
        char* area =
            static_cast<char*>(mmap(nullptr, page * 4, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(area, MAP_FAILED);
        for (long i = 0; i < page * 3; ++i) {
            area[i] = static_cast<char>(i * 7);
        }
        // Unmapping the fourth page makes the readable area end at 3 pages, so a 16-byte read
        // starting 8 bytes before that end gets 8.
        ASSERT_EQ(munmap(area + page * 3, page), 0);
        std::vector<char> big(page * 4);
        EXPECT_EQ(read(big.data(), reinterpret_cast<std::uintptr_t>(area + page * 3 - 8), 16), 8u);
        EXPECT_EQ(read(big.data(), reinterpret_cast<std::uintptr_t>(area + 1), page * 3 - 1),
                  static_cast<std::size_t>(page * 3 - 1));
        EXPECT_EQ(std::memcmp(big.data(), area + 1, page * 3 - 1), 0);
        munmap(area, page * 3);
    }
}

TEST(CrashProcess, MappingTableFindsThisProgramAndTheStack)
{
    static CMappingTable table; // large: kept out of the test's stack
    ASSERT_TRUE(table.Load());
    ASSERT_GT(table.Count(), 3u);
    int local = 0;
    const Mapping* stack = table.Find(reinterpret_cast<std::uintptr_t>(&local));
    ASSERT_NE(stack, nullptr);
    const Mapping* code = table.Find(reinterpret_cast<std::uintptr_t>(&SafeRead));
    ASSERT_NE(code, nullptr);
    EXPECT_STREQ(FileNamePart(code->path), "crash_tests");
    // The read (1) and execute (4) protection bits are both set on the code's mapping.
    EXPECT_EQ(code->prot & 5, 5);
    EXPECT_NE(table.FindNamed("[stack]"), nullptr);
}

TEST(CrashFormat, FileStampsSortInTimeOrder)
{
    char stamp[32];
    FormatFileStamp(stamp, sizeof stamp, 1765803599, 0); // 2025-12-15 12:59:59 UTC
    EXPECT_STREQ(stamp, "20251215-125959");
    // 12:59:59 plus 3 hours and 1 second is 16:00:00; the offset carries through minutes and
    // hours.
    FormatFileStamp(stamp, sizeof stamp, 1765803599, 3 * 3600 + 1); // past midnight? no: 16:00:00
    EXPECT_STREQ(stamp, "20251215-160000");
    FormatFileStamp(stamp, sizeof stamp, 1767225599, 1); // the last second of 2025, one second on
    EXPECT_STREQ(stamp, "20260101-000000");
}

TEST(CrashFormat, MarkersAreFilledWithTheirValues)
{
    char out[64];
    const char* values[] = {"/a/b.dmp", "/bin/z"};
    // Bytes 1 and 2 in the pattern are markers for the first and second value, each used as often
    // as it appears; '%' passes through as plain text. Length: 5 + 8 + 6 + 6 + 1 + 8 + 6 = 40.
    EXPECT_EQ(FillMarkers(out, sizeof out, "dump \1 (gdb \2 \1) 100%", values, 2), 40u);
    EXPECT_STREQ(out, "dump /a/b.dmp (gdb /bin/z /a/b.dmp) 100%");
    // A marker without a value gives nothing; a short buffer cuts the text.
    FillMarkers(out, sizeof out, "[\3]", values, 2);
    EXPECT_STREQ(out, "[]");
    // Six bytes hold "dump " and the NUL; nothing of the marker's value fits.
    FillMarkers(out, 6, "dump \1", values, 2);
    EXPECT_STREQ(out, "dump ");
}

TEST(CrashDumpRanges, OnlyWhatIsNotYetHeldIsAddedWithinTheLimit)
{
    static CRangeSet set;
    // The set is static, so it is cleared first in case the test runs more than once in the
    // process.
    set.Clear();
    EXPECT_EQ(set.Add(0x10000, 0x14000, ~0ull), 0x4000u);
    // Overlapping both ends: only the two gaps are new, and joined.
    EXPECT_EQ(set.Add(0xf000, 0x15000, ~0ull), 0x2000u);
    ASSERT_EQ(set.Count(), 1u);
    EXPECT_EQ(set.At(0).start, 0xf000u);
    EXPECT_EQ(set.At(0).end, 0x15000u);
    // Apart, then cut by the limit from its start upward.
    EXPECT_EQ(set.Add(0x20000, 0x30000, 0x1000), 0x1000u);
    ASSERT_EQ(set.Count(), 2u);
    EXPECT_EQ(set.At(1).start, 0x20000u);
    EXPECT_EQ(set.At(1).end, 0x21000u);
    // Filling the hole between two ranges makes one.
    EXPECT_EQ(set.Add(0x15000, 0x20000, ~0ull), 0xb000u);
    ASSERT_EQ(set.Count(), 1u);
    EXPECT_EQ(set.Total(), 0x12000u);
    // Every byte is already held, so nothing is added and 0 is returned.
    EXPECT_EQ(set.Add(0x10000, 0x11000, ~0ull), 0u);
}
