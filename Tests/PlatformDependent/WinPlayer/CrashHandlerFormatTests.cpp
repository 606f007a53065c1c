// The helpers of the crash report that run inside the signal handler, tested in the test
// process itself: the formatter, time stamps, the signal table, the memory map parser,
// safe memory reads, the log buffer, the stack dump and report.ini.

#include "PlatformDependent/WinPlayer/CrashFormat.h"
#include "PlatformDependent/WinPlayer/CrashHandler.h"
#include "PlatformDependent/WinPlayer/CrashLog.h"
#include "PlatformDependent/WinPlayer/CrashMemory.h"
#include "PlatformDependent/WinPlayer/CrashProcessMaps.h"
#include "PlatformDependent/WinPlayer/CrashReport.h"
#include "PlatformDependent/WinPlayer/CrashReportFileCopy.h"
#include "PlatformDependent/WinPlayer/CrashReportIni.h"
#include "PlatformDependent/WinPlayer/CrashSignalNames.h"
#include "PlatformDependent/Win/CrashSignalStack.h"
#include "PlatformDependent/WinPlayer/CrashTime.h"
#include "Tests/PlatformDependent/WinPlayer/ChildProcess.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// The attribute makes the compiler check arguments against the format string, as it does for
// printf; it has to sit on a separate declaration.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char buffer[256];
    va_list arguments;
    va_start(arguments, format);
    CrashFormatV(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    return buffer;
}

std::string LibcFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same wrapper around the C library, which supplies the expected text. Both buffers hold 256
// bytes, so a longer result would be cut in both.
std::string LibcFormat(const char* format, ...)
{
    char buffer[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    return buffer;
}

TEST(CrashFormat, ConversionsTheReportUsesPrintAsPrintfDoes)
{
    EXPECT_EQ(Format("(0x%08x)", 0xC0000005u), LibcFormat("(0x%08x)", 0xC0000005u));
    EXPECT_EQ(Format("%04x:%016lx.", 0x33u, 0x4011d6ul), LibcFormat("%04x:%016lx.", 0x33u, 0x4011d6ul));
    EXPECT_EQ(Format("File Size:  %-10lld  File", 123456ll), LibcFormat("File Size:  %-10lld  File", 123456ll));
    EXPECT_EQ(Format("%02x %02X ", 7u, 0xABu), LibcFormat("%02x %02X ", 7u, 0xABu));
    // The smallest int is written as a subtraction because its magnitude does not fit an int. A
    // formatter that simply negated the value would overflow here.
    EXPECT_EQ(Format("%d %d %i", -2147483647 - 1, 0, 42), LibcFormat("%d %d %i", -2147483647 - 1, 0, 42));
    // Zero padding goes between sign and digits and left alignment pads behind, so the result is
    // "-0042|-42  |  -42".
    EXPECT_EQ(Format("%05d|%-5d|%5d", -42, -42, -42), LibcFormat("%05d|%-5d|%5d", -42, -42, -42));
    // The largest 64-bit value needs 20 digits, the longest decimal number the formatter can meet.
    EXPECT_EQ(Format("%llu MB %u%%", 18446744073709551615ull, 99u), LibcFormat("%llu MB %u%%", 18446744073709551615ull, 99u));
    EXPECT_EQ(Format("%zu", static_cast<std::size_t>(12345)), "12345");
    EXPECT_EQ(Format("[%5s][%-5s][%s]", "ab", "ab", ""), LibcFormat("[%5s][%-5s][%s]", "ab", "ab", ""));
    EXPECT_EQ(Format("%c%c", 'o', 'k'), "ok");
}

TEST(CrashFormat, CutsAtTheCapacityAndAlwaysTerminates)
{
    char buffer[8];
    // Filling the buffer first means that a terminator found later was written by the call.
    std::memset(buffer, 'x', sizeof(buffer));
    // The full text "abcdef-123" has ten characters, but eight bytes hold seven and the
    // terminator. The result counts what was stored, whereas snprintf would return 10.
    EXPECT_EQ(CrashFormat(buffer, sizeof(buffer), "%s-%d", "abcdef", 123), 7);
    EXPECT_STREQ(buffer, "abcdef-");
    // A capacity of one leaves room for the terminator alone.
    EXPECT_EQ(CrashFormat(buffer, 1, "abc"), 0);
    EXPECT_STREQ(buffer, "");
}

struct FileTimeCase
{
    std::int64_t unixSeconds;
    // Seconds added to the UTC time before it is split into date and time, so the result can fall
    // on another day.
    std::int64_t utcOffset;
    // Empty when the local time lies outside the range the format can hold.
    const char* text;
};

TEST(CrashTime, FormatsLocalTimeInTwoSecondStepsWithinTheDosRange)
{
    // DOS time counts seconds in steps of two and years in seven bits from 1980, which gives 2107
    // as the last year. The rows sit on both sides of each limit.
    const FileTimeCase cases[] = {
        {315532800, 0, "1980-01-01_000000"},          // the first time the format holds
        {315532799, 0, ""},                           // one second earlier
        {1709821387, 0, "2024-03-07_142306"},         // 14:23:07, odd seconds round down
        {1709821386, 0, "2024-03-07_142306"},
        {1709251199, 0, "2024-02-29_235958"},         // leap day
        {1709251199, 1, "2024-03-01_000000"},         // an offset carries over midnight
        {1709856000, -3600, "2024-03-07_230000"},     // a negative offset goes back a day
        {1709821387, 5 * 3600 + 1800, "2024-03-07_195306"},
        {4354819199, 0, "2107-12-31_235958"},         // the last year the format holds
        {4354819200, 0, ""},
        {0, 0, ""},
    };
    for (const FileTimeCase& c : cases)
    {
        char text[kFileTimeTextCapacity];
        // With the buffer full of 'x', an out-of-range time must actively write an empty string to
        // pass.
        std::memset(text, 'x', sizeof(text));
        FormatFileTimeLocal(c.unixSeconds, c.utcOffset, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << c.unixSeconds << " " << c.utcOffset;
    }
}

struct SignalCase
{
    int signal;
    int code;
    // Only its distance from stackPointer separates a stack overflow from an ordinary access
    // violation.
    std::uintptr_t faultAddress;
    std::uintptr_t stackPointer;
    std::uint32_t exceptionCode;
    const char* text;
};

TEST(CrashSignalNames, SignalsMapToTheExceptionTexts)
{
    // The fault addresses of the stack cases are offsets from this value. Eight bytes below and
    // 0x800 above still count as a stack overflow; 0x20000 below is too far away.
    const std::uintptr_t sp = 0x7ffd00100000;
    const SignalCase cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0, sp, 0xC0000005, "an Access Violation"},
        {SIGSEGV, SEGV_ACCERR, 0x1000, sp, 0xC0000005, "an Access Violation"},
        {SIGSEGV, SEGV_MAPERR, sp - 8, sp, 0xC00000FD, "a Stack Overflow"},
        {SIGSEGV, SEGV_MAPERR, sp + 0x800, sp, 0xC00000FD, "a Stack Overflow"},
        {SIGSEGV, SEGV_MAPERR, sp - 0x20000, sp, 0xC0000005, "an Access Violation"},
        {SIGSEGV, SI_USER, sp, sp, 0xC0000005, "an Access Violation"}, // sent, not a fault
        {SIGBUS, BUS_ADRALN, 0, sp, 0x80000002, "a Datatype Misalignment"},
        {SIGBUS, BUS_ADRERR, 0, sp, 0xC0000006, "an In Page Error"},
        {SIGBUS, BUS_OBJERR, 0, sp, 0xC0000006, "an In Page Error"},
        {SIGILL, ILL_ILLOPN, 0, sp, 0xC000001D, "an Illegal Instruction"},
        {SIGILL, ILL_PRVOPC, 0, sp, 0xC0000096, "a Privileged Instruction"},
        {SIGFPE, FPE_INTDIV, 0, sp, 0xC0000094, "an Integer Divide by Zero"},
        {SIGFPE, FPE_INTOVF, 0, sp, 0xC0000095, "an Integer Overflow"},
        {SIGFPE, FPE_FLTDIV, 0, sp, 0xC000008E, "a Float Divide by Zero"},
        {SIGFPE, FPE_FLTOVF, 0, sp, 0xC0000091, "a Float Overflow"},
        {SIGFPE, FPE_FLTUND, 0, sp, 0xC0000093, "a Float Underflow"},
        {SIGFPE, FPE_FLTRES, 0, sp, 0xC000008F, "a Float Inexact Result"},
        {SIGFPE, FPE_FLTINV, 0, sp, 0xC0000090, "a Float Invalid Operation"},
        {SIGFPE, FPE_FLTSUB, 0, sp, 0xC000008C, "a Array Bounds Exceeded"},
        {SIGABRT, SI_TKILL, 0, sp, 0x40000015, "a Fatal Application Exit"},
        {SIGTRAP, TRAP_BRKPT, 0, sp, 0x80000003, "a Breakpoint"},
        {SIGSYS, 1, 0, sp, 0, "an Unknown exception type"},
    };
    for (const SignalCase& c : cases)
    {
        // Two steps are checked in turn: signal and code give an exception code, and that code
        // gives the text. SIGSYS has no counterpart, so it yields 0 and the unknown text.
        const std::uint32_t code = ExceptionCodeForSignal(c.signal, c.code, c.faultAddress, c.stackPointer);
        EXPECT_EQ(code, c.exceptionCode) << SignalName(c.signal) << " " << c.code;
        EXPECT_STREQ(DescribeExceptionCode(code), c.text) << SignalName(c.signal) << " " << c.code;
    }
    // These codes come from none of the signals above, yet the description table must know the
    // first two and fall back for the third.
    EXPECT_STREQ(DescribeExceptionCode(0x40010005), "a Control-C");
    EXPECT_STREQ(DescribeExceptionCode(0xC0000142), "a DLL Initialization Failed");
    EXPECT_STREQ(DescribeExceptionCode(0x12345678), "an Unknown exception type");
}

TEST(CrashSignalNames, ExcludedModulesMatchWithoutRegardToCase)
{
    EXPECT_TRUE(IsExcludedCrashModule("ntdll.dll"));
    EXPECT_TRUE(IsExcludedCrashModule("NTDLL.DLL"));
    EXPECT_TRUE(IsExcludedCrashModule("shockwave 3D asset.x32"));
    // The whole name has to match; an excluded name followed by a further suffix does not count.
    EXPECT_FALSE(IsExcludedCrashModule("ntdll.dll.so"));
    EXPECT_FALSE(IsExcludedCrashModule("libc.so.6"));
    EXPECT_FALSE(IsExcludedCrashModule("Unknown"));
}

TEST(CrashProcessMaps, ParsesMapLines)
{
    // The order is address range, permissions, file offset, device, inode and path, with the
    // numbers of range and offset in hexadecimal. The run of blanks before the path must not
    // become part of it.
    const std::string line = "7f0a1b2c3000-7f0a1b2c5000 r-xp 0001a000 fd:01 1234567                    /usr/lib/x86_64-linux-gnu/libc.so.6";
    MemoryMapping mapping;
    ASSERT_TRUE(ParseMemoryMappingLine(line.data(), static_cast<int>(line.size()), mapping));
    EXPECT_EQ(mapping.start, 0x7f0a1b2c3000u);
    EXPECT_EQ(mapping.end, 0x7f0a1b2c5000u);
    EXPECT_EQ(mapping.offset, 0x1a000u);
    EXPECT_EQ(mapping.inode, 1234567u);
    EXPECT_TRUE(mapping.readable);
    EXPECT_TRUE(mapping.executable);
    // The path is taken by its length and not up to a terminator.
    EXPECT_EQ(std::string(mapping.path, static_cast<std::size_t>(mapping.pathLength)), "/usr/lib/x86_64-linux-gnu/libc.so.6");

    // A mapping without a file has no path. The same object is parsed into again, so the
    // executable flag and path length of the first line must be overwritten.
    const std::string anonymous = "7ffd1000-7ffd3000 rw-p 00000000 00:00 0 ";
    ASSERT_TRUE(ParseMemoryMappingLine(anonymous.data(), static_cast<int>(anonymous.size()), mapping));
    EXPECT_FALSE(mapping.executable);
    EXPECT_EQ(mapping.pathLength, 0);

    // The bad lines are empty, have a start that is not hexadecimal, stop after the range, and
    // lack the inode.
    for (const char* bad : {"", "zz-10 r-xp 0 0:0 0", "1000-2000", "1000-2000 r-xp 0 00:00"})
        EXPECT_FALSE(ParseMemoryMappingLine(bad, static_cast<int>(std::strlen(bad)), mapping)) << bad;
}

// Code that lives in the test program itself, wherever the engine's own code is linked.
namespace { void CodeOfThisProgram() {} }

TEST(CrashProcessMaps, ModuleListHoldsTheCodeOfThisProgramAndTheLibraryOfGetpid)
{
    // Room for 2048 modules, so that the lookups below do not fail for want of space.
    CrashModuleList modules(2048, 512 * 1024);
    ASSERT_TRUE(modules.Collect());
    const long self = modules.FindContaining(reinterpret_cast<std::uintptr_t>(&CodeOfThisProgram));
    ASSERT_GE(self, 0);
    // readlink adds no terminator. The zeroed array and the size reduced by one guarantee that the
    // path ends.
    char executable[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", executable, sizeof(executable) - 1), 0);
    EXPECT_STREQ(modules.GetPath(static_cast<std::size_t>(self)), executable);
    // getpid lives in the C library, so its address must lead to a second module whose path names
    // libc.
    const long libc = modules.FindContaining(reinterpret_cast<std::uintptr_t>(&getpid));
    ASSERT_GE(libc, 0);
    EXPECT_NE(std::string(modules.GetPath(static_cast<std::size_t>(libc))).find("libc"), std::string::npos);
    // Address 0 belongs to no module, and -1 is the answer for that, which is why indexes are
    // signed here.
    EXPECT_EQ(modules.FindContaining(0), -1);
    EXPECT_GT(modules.GetMappedBytes(), 0u);

    // A list without room keeps what fits and still answers.
    CrashModuleList small(1, 4096);
    ASSERT_TRUE(small.Collect());
    // With space for one module, collecting still succeeds and the count stops at the limit.
    EXPECT_EQ(small.GetCount(), 1u);
}

TEST(CrashProcessMaps, MappingEndIsTheTopOfTheStack)
{
    int local = 0;
    // The address of a local lies inside the stack's mapping, so the end of that mapping must lie
    // above it. An address in no mapping gives 0.
    const std::uintptr_t top = FindMappingEnd(reinterpret_cast<std::uintptr_t>(&local));
    EXPECT_GT(top, reinterpret_cast<std::uintptr_t>(&local));
    EXPECT_EQ(FindMappingEnd(0), 0u);
}

// Two pages, the second inaccessible.
class HalfReadablePages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Memory = static_cast<unsigned char*>(mmap(nullptr, 2 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        // mmap reports failure with MAP_FAILED, which is not a null pointer.
        ASSERT_NE(m_Memory, MAP_FAILED);
        // The bytes repeat the low eight bits of their offset, so a value read back tells where it
        // came from.
        for (std::size_t i = 0; i < kPage; ++i)
            m_Memory[i] = static_cast<unsigned char>(i);
        // A plain read beyond the first page would now fault, which is the condition the protected
        // reads have to survive.
        ASSERT_EQ(mprotect(m_Memory + kPage, kPage, PROT_NONE), 0);
    }
    void TearDown() override { munmap(m_Memory, 2 * kPage); }

    std::uintptr_t At(std::size_t offset) const { return reinterpret_cast<std::uintptr_t>(m_Memory + offset); }

    // mprotect works on whole pages and needs a page-aligned address, so this has to be a multiple
    // of the system's page size.
    static constexpr std::size_t kPage = 4096;
    unsigned char* m_Memory = nullptr;
};

TEST_F(HalfReadablePages, SafeReadsStopAtTheFirstUnreadableByte)
{
    // Both ways of reading have to keep the same contract: the result is the number of bytes
    // copied before the first unreadable one.
    for (auto read : {&SafeReadMemory, &SafeReadMemoryThroughPipe})
    {
        std::vector<unsigned char> out(512, 0xEE);
        // Starting 100 bytes before the page end, 100 of the 300 bytes can be read. The first has
        // offset 3996, stored as 156, and the last has 4095, stored as 255.
        EXPECT_EQ(read(out.data(), At(kPage - 100), 300), 100u);
        EXPECT_EQ(out[0], static_cast<unsigned char>(kPage - 100));
        EXPECT_EQ(out[99], static_cast<unsigned char>(kPage - 1));
        EXPECT_EQ(read(out.data(), At(kPage), 8), 0u);
        // A null address counts as unreadable memory and gives 0, just like the inaccessible page.
        EXPECT_EQ(read(out.data(), 0, 8), 0u);
        EXPECT_EQ(read(out.data(), At(16), 32), 32u);
        EXPECT_EQ(out[0], 16);
    }
}

// A file the log writes into, read back as text.
class CrashLogFile : public ::testing::Test
{
protected:
    // The fixture opens and closes the descriptor that the log writes to, while Text reads the
    // same file by its path.
    void SetUp() override { m_Fd = open(m_Folder.File("log").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600); }
    void TearDown() override { close(m_Fd); }
    std::string Text() const { return ReadWholeFile(m_Folder.File("log")); }

    TemporaryFolder m_Folder;
    int m_Fd = -1;
};

TEST_F(CrashLogFile, PrintsBeyondTheBufferAreWrittenInOrderAndEachIsCutAt1024Characters)
{
    std::string expected;
    {
        CrashLog log(m_Fd);
        // These lines add up to 9890 characters, so their order in the file also shows that
        // partial buffers are written out in sequence.
        for (int i = 0; i < 1000; ++i)
        {
            log.Printf("line %d\r\n", i);
            expected += "line " + std::to_string(i) + "\r\n";
        }
        // A single print of 2000 characters keeps its first 1024, and nothing marks the cut.
        const std::string longText(2000, 'y');
        log.Printf("%s", longText.c_str());
        expected += std::string(1024, 'y');
        EXPECT_TRUE(log.Flush());
    }
    EXPECT_EQ(Text(), expected);
}

TEST_F(CrashLogFile, AShortStackEndsWithAPaddedLine)
{
    // Six words at the top of the stack: one full line, one line of two words and padding.
    alignas(8) const char words[6 * 8 + 1] = "ABCDEFGHabcdefgh01234567........\x01zzzzzzzQRSTUVWX";
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(words);
    {
        CrashLog log(m_Fd);
        // The end address is known here, so the dump stops after six words, 48 bytes, without
        // touching memory beyond the array.
        WriteStackDump(log, start, start + 6 * 8);
        log.Flush();
    }
    // The expected word is the number held by the eight bytes, so on a little-endian machine
    // "ABCDEFGH" appears as 4847464544434241.
    auto word = [&](int index) {
        std::uint64_t value;
        std::memcpy(&value, words + index * 8, 8);
        char text[32];
        std::snprintf(text, sizeof(text), "%016lx ", static_cast<unsigned long>(value));
        return std::string(text);
    };
    // A full line covers four words, so the second line starts at index 4, 32 bytes further on.
    auto address = [&](int index) {
        char text[32];
        std::snprintf(text, sizeof(text), "0x%016lx: ", static_cast<unsigned long>(start + index * 8));
        return std::string(text);
    };
    // A word takes 16 digits and a blank, so the two missing words leave 34 blanks and the text
    // column stays aligned. The byte 0x01 cannot be printed and becomes a dot.
    const std::string expected = "\r\n\r\nStack:\r\n" + address(0) + word(0) + word(1) + word(2) + word(3) +
                                 "ABCDEFGHabcdefgh01234567........\r\n" + address(4) + word(4) + word(5) +
                                 std::string(34, ' ') + ".zzzzzzzQRSTUVWX\r\n" + "\r\n";
    EXPECT_EQ(Text(), expected);
}

TEST_F(CrashLogFile, AStackRunningIntoUnreadableMemoryEndsWithTheExceptionLine)
{
    void* memory = mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(memory) + 4096, 4096, PROT_NONE), 0);
    // Five readable words before the inaccessible page, no known top.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(memory) + 4096 - 5 * 8;
    {
        CrashLog log(m_Fd);
        // An end of 0 means that the top is unknown, so only the failing read can stop the dump.
        WriteStackDump(log, start, 0);
        log.Flush();
    }
    munmap(memory, 8192);
    const std::string text = Text();
    // The mapping is zero-filled, so the last readable word shows as eight dots right before the
    // exception line.
    const std::string ending = "........\r\nException encountered during stack dump.\r\n";
    ASSERT_GE(text.size(), ending.size());
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
    // One full line and one line with the single word left.
    EXPECT_NE(text.find(std::string("0000000000000000 ") + std::string(3 * 17, ' ') + "........\r\n"), std::string::npos);
    // The blank lines and "Stack:", two dump lines, the exception line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
}

TEST(CrashReportIni, IsUtf16LittleEndianWithByteOrderMarkSectionAndKeysInOrder)
{
    TemporaryFolder folder;
    const std::string path = folder.File("report.ini");
    // An existing file covers two things at once: the old text must be cut off, and the mode must
    // be tightened, since the mode passed to open applies only to new files.
    WriteWholeFile(path, "old content that must go");
    {
        // The scope ends the writer before the file is read back.
        CrashReportIni ini;
        ASSERT_TRUE(ini.Create(path.c_str()));
        const std::u16string name = u"Sp\u00e9l \U0001F600";
        // The length is counted in UTF-16 units: the emoji takes two, so this name has seven.
        EXPECT_TRUE(ini.WriteKey("AppName", name.data(), name.size()));
        EXPECT_TRUE(ini.WriteAsciiKey("Time", "2024-03-07_142306"));
    }
    const std::string bytes = ReadWholeFile(path);
    std::u16string expectedText = u"[QuarnCrashHandler]\r\nAppName=Sp\u00e9l \U0001F600\r\nTime=2024-03-07_142306\r\n";
    std::string expected = "\xFF\xFE";
    for (char16_t unit : expectedText)
    {
        expected += static_cast<char>(unit & 0xFF);
        expected += static_cast<char>(unit >> 8);
    }
    EXPECT_EQ(bytes, expected);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(CrashReportFileCopy, CopiesTheOutputLogReadableByTheOwnerOnly)
{
    TemporaryFolder data, crash;
    const std::string content(10000, 'L');
    WriteWholeFile(data.File("output_log.txt"), content);
    // An older copy, readable by everyone.
    WriteWholeFile(crash.File("output_log.txt"), std::string(20000, 'o'));

    // The old copy is twice as long as the new text, so a copy that did not truncate would leave a
    // tail of 'o' behind. The crash folder is passed with its trailing slash.
    EXPECT_TRUE(CopyOutputLogIntoCrashFolder(data.Path().c_str(), (crash.Path() + "/").c_str()));
    EXPECT_EQ(ReadWholeFile(crash.File("output_log.txt")), content);
    struct stat info;
    ASSERT_EQ(stat(crash.File("output_log.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The second folder has no earlier copy, so here the mode comes from creating the file and not
    // from changing it.
    TemporaryFolder other;
    EXPECT_TRUE(CopyFileIntoCrashFolder(data.File("output_log.txt").c_str(), (other.Path() + "/").c_str()));
    ASSERT_EQ(stat(other.File("output_log.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A missing source and a missing target folder are both reported as false.
    EXPECT_FALSE(CopyOutputLogIntoCrashFolder(other.File("missing").c_str(), (crash.Path() + "/").c_str()));
    EXPECT_FALSE(CopyFileIntoCrashFolder(data.File("output_log.txt").c_str(), "/nonexistent-folder/"));
}

TEST(CrashHandler, PreparationNamesTheFolderByTheTimeOfPreparationAndCreatesNothing)
{
    TemporaryFolder base;
    // The clock is read on both sides of the call because a step of the two-second name may pass
    // in between; either name is then accepted.
    const std::int64_t before = GetCurrentUnixSeconds();
    CrashHandler* handler = PrepareCrashReport("App", "App 1.0", base.Path().c_str());
    const std::int64_t after = GetCurrentUnixSeconds();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(GetCrashHandler(), handler);
    EXPECT_FALSE(handler->IsInstalled());

    const std::int64_t offset = GetLocalUtcOffsetSeconds();
    char early[kFileTimeTextCapacity], late[kFileTimeTextCapacity];
    FormatFileTimeLocal(before, offset, early, sizeof(early));
    FormatFileTimeLocal(after, offset, late, sizeof(late));
    const std::string name = handler->GetFolderName();
    EXPECT_TRUE(name == std::string("Crash_") + early || name == std::string("Crash_") + late) << name;
    EXPECT_EQ(handler->GetFolderPath(), base.Path() + "/" + name + "/");
    struct stat info;
    // stat has to fail: at this point the path is only a name, and no folder exists yet.
    EXPECT_NE(stat(handler->GetFolderPath().c_str(), &info), 0);

    // The file is registered through the free function and read back from the handler, which shows
    // that both use the same one. Path and description are joined by a bar.
    AddCrashReportFile("/data/output_log.txt", "Output log file");
    ASSERT_EQ(handler->GetReportFiles().size(), 1u);
    EXPECT_EQ(handler->GetReportFiles()[0].joined, "/data/output_log.txt|Output log file");
}

TEST(CrashSignalStack, AThreadGetsAnAlternateStackOfTheHandlersSize)
{
    bool installed = false;
    stack_t stack{};
    // An alternate signal stack belongs to one thread, so a fresh thread leaves the test runner's
    // own stack alone.
    std::thread thread([&] {
        // Whatever stack the thread had (the sanitizer's) goes first.
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        sigaltstack(&disable, nullptr);
        // The second call finds a stack already in place and must report success as well.
        installed = InstallCrashHandlerForCurrentThread() && InstallCrashHandlerForCurrentThread();
        // Passing null as the new stack only queries the current one, for checking after the
        // thread has ended.
        sigaltstack(nullptr, &stack);
    });
    // The join comes before the checks because the thread writes both variables without a lock.
    thread.join();
    EXPECT_TRUE(installed);
    EXPECT_EQ(stack.ss_flags & SS_DISABLE, 0);
    EXPECT_GE(stack.ss_size, kCrashSignalStackSize);
}

TEST(CrashHandler, NotifierMessageNamesTheFolder)
{
    // The folder name is put in quotes inside a fixed text, so a change of wording must be made
    // here too.
    EXPECT_EQ(FormatCrashMessage("Crash_2024-03-07_142306"),
              "The game crashed.\nThe crash report folder named \"Crash_2024-03-07_142306\" next to game executable.\n"
              "It would be great if you'd send it to the developer of the game!");
}
} // namespace
