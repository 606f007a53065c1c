// Crashes child processes on purpose and reads the report folders they leave.

#include "PlatformDependent/WinPlayer/CrashDumpWriter.h"
#include "PlatformDependent/WinPlayer/CrashHandler.h"
#include "PlatformDependent/WinPlayer/CrashReportFileCopy.h"
#include "PlatformDependent/Win/CrashSignalStack.h"
#include "PlatformDependent/WinPlayer/PlayerMessages.h"
#include "PlatformDependent/WinPlayer/UnicodeConversion.h"
#include "Tests/PlatformDependent/WinPlayer/ChildProcess.h"
#include "Tests/TestSupport/ChildProgress.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Opaque to the optimiser, so that the faults below are real faults and not traps the
// compiler put in their place.
volatile std::uintptr_t gZero = 0;

// The sanitizers would report these before the processor faults; the handler is what is
// under test.
__attribute__((noinline, no_sanitize("address", "undefined"))) void WriteToNull()
{
    *reinterpret_cast<volatile int*>(gZero) = 1;
}

// Each level keeps a 512-byte volatile frame, so the stack runs out after a bounded number of
// calls. gZero is 0, so the early return is never taken, but the compiler cannot know that and
// must keep the recursion as written.
__attribute__((noinline, no_sanitize("address", "undefined"))) int Recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (gZero == 1)
        return 0;
    // Adding frame[0] after the call keeps the frame in use and stops the recursion from being
    // turned into a loop, which would run forever without touching new stack.
    return Recurse(depth + 1) + frame[0];
}

// Printing the result gives it a use, so the recursion cannot be dropped as dead code. The printf
// itself is not reached, because Recurse faults first.
void OverflowStack()
{
    std::printf("%d\n", Recurse(0));
}

// Integer division by zero raises SIGFPE on x86. The divisor is read from the volatile gZero at
// run time, and the volatile quotient keeps the division from being removed as unused.
__attribute__((noinline, no_sanitize("address", "undefined"))) void DivideByZero()
{
    volatile int numerator = 1;
    volatile int quotient = numerator / static_cast<int>(gZero);
    (void)quotient;
}

// The signal is raised inside the C library and not in this program, which is why its entry in
// kCrashCases names libc.so.6 as the faulting module.
void Abort()
{
    std::abort();
}

// AddressSanitizer gives each thread an alternate signal stack of its own; without it, a
// thread has none but the crash handler's.
void DropAlternateSignalStack()
{
    stack_t disable{};
    disable.ss_flags = SS_DISABLE;
    sigaltstack(&disable, nullptr);
}

// Runs the crash on a new thread that has been set up as a player thread would be. Alternate
// signal stacks belong to a single thread, so nothing the main thread installed helps here.
void CrashOnSecondThread(void (*crash)())
{
    std::thread thread([crash] {
        // The order matters: the inherited or sanitizer stack goes first, then the crash handler
        // sets up this thread, and only then comes the fault. After a stack overflow a handler can
        // run only on an alternate stack.
        DropAlternateSignalStack();
        InstallCrashHandlerForCurrentThread();
        crash();
    });
    thread.join();
}

// How a child ended. If fork fails or the child times out, signaled and exited both stay false, so
// a test that asserts either of them fails. The -1 cannot be confused with a real exit status,
// which lies in 0 to 255.
struct ChildOutcome
{
    bool signaled = false;
    int signal = 0;
    bool exited = false;
    int exitCode = -1;
    bool timedOut = false;
};

// Runs the body in a forked child, which is expected to crash; the wait is bounded by the
// child's CPU time (ChildProgress).
ChildOutcome RunCrashingChild(const std::function<void()>& body, std::chrono::seconds limit = std::chrono::seconds(60))
{
    ChildOutcome outcome;
    // Anything still buffered in stdio would be copied into the child by fork and could then be
    // printed twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
    {
        body();
        // A body that returns without crashing shows up as exit code 0, not as a signal. _exit
        // also keeps the child from running the parent's exit handlers or carrying on with the
        // remaining tests.
        _exit(0);
    }
    if (child < 0)
        return outcome;
    int status = 0;
    if (!WaitForChildEnd(child, limit, status))
    {
        outcome.timedOut = true;
        // After SIGKILL the child is still waited for, so that no zombie is left. The outcome
        // returns with only timedOut set, so this kill is not mistaken for the crash signal.
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return outcome;
    }
    outcome.signaled = WIFSIGNALED(status);
    // WTERMSIG and WEXITSTATUS mean something only when the matching WIF test holds, so the
    // defaults are kept otherwise.
    outcome.signal = outcome.signaled ? WTERMSIG(status) : 0;
    outcome.exited = WIFEXITED(status);
    outcome.exitCode = outcome.exited ? WEXITSTATUS(status) : -1;
    return outcome;
}

// The two escaped bytes are one non-ASCII character in UTF-8. With it in the name, the tests also
// cover the conversion to the UTF-16 of report.ini and back.
constexpr const char* kAppName = "Quarn T\xC3\xABst";
constexpr const char* kInfo = "Quarn T\xC3\xABst 1.0.0f1";

// Options for one crashing child. The defaults describe a player with no callback, no display and
// no notifier, so a test sets only what it is about.
struct ChildSetup
{
    std::string basePath;
    CrashReportCallback callback = nullptr;
    bool silent = false;
    bool display = false;
    bool messageBoxes = true;
    std::string notifier;
    std::string outputLog; // registered as "Output log file" when set
};

// What the player's start-up does, in the child.
CrashHandler* PrepareAndInstall(const ChildSetup& setup)
{
    // These variables are cleared so that DISPLAY alone, set from the test case, tells whether
    // there is a display, whatever the machine running the tests has. The changes stay in the
    // child's own environment.
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    if (setup.display)
        setenv("DISPLAY", ":99", 1);
    else
        unsetenv("DISPLAY");
    SetMessageBoxesAllowed(setup.messageBoxes);
    // The exit codes 90 and 91 tell a failed preparation from a failed installation; the tests see
    // them as an exit where they expected a signal.
    CrashHandler* handler = PrepareCrashReport(kAppName, kInfo, setup.basePath.c_str());
    if (handler == nullptr)
        _exit(90);
    // Without a notifier of its own, a test gets a path under the temporary folder where it puts
    // nothing, so no real notifier is started.
    handler->SetNotifierPath(setup.notifier.empty() ? setup.basePath + "/no-notifier" : setup.notifier);
    handler->SetPreReportCallback(setup.callback, setup.silent);
    if (!InstallCrashHandler())
        _exit(91);
    if (!setup.outputLog.empty())
        AddCrashReportFile(setup.outputLog.c_str(), "Output log file");
    return handler;
}

// Looks only at the direct children of the base folder. Each path gets a trailing slash, so
// callers can append a file name directly and compare the result with the paths in report.ini,
// which are written the same way.
std::vector<std::string> CrashFolders(const std::string& base)
{
    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(base))
    {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Crash_", 0) == 0)
            folders.push_back(entry.path().string() + "/");
    }
    return folders;
}

// lstat does not follow links, so a symbolic link counts as existing even when its target is gone.
bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Only the permission bits are kept. A missing file gives 0, which matches neither of the modes
// the tests expect.
unsigned Mode(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// report.ini as UTF-8 text, after checking its byte-order mark; empty when it is missing.
std::string ReadReportIni(const std::string& path)
{
    const std::string bytes = ReadWholeFile(path);
    // An odd byte count is refused too, since the loop below reads the bytes in pairs.
    if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE' || bytes.size() % 2 != 0)
        return std::string();
    std::u16string units;
    // Low byte first: EB 00 becomes 0x00EB. Without the casts to unsigned char a negative char
    // would be sign-extended, and the same pair would come out as 0xFFEB.
    for (std::size_t i = 2; i < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return Utf16ToUtf8(units);
}

// "2024-03-07_142306" with an even number of seconds.
bool IsEvenFileTime(const std::string& text)
{
    if (text.size() != 17 || text[4] != '-' || text[7] != '-' || text[10] != '_')
        return false;
    // The indices left out, 4, 7 and 10, are the separators checked above.
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 13, 14, 15, 16})
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    // The last digit alone decides whether the seconds are even: 06 passes, 07 does not.
    return (text[16] - '0') % 2 == 0;
}

// The "key=value" lines of a report.ini text, in order; empty when a line is not one.
std::vector<std::pair<std::string, std::string>> IniKeys(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> keys;
    // The first line is the section header. It is skipped without being looked at, so a caller
    // that cares about it checks it separately.
    std::size_t at = text.find("\r\n");
    if (at == std::string::npos)
        return {};
    at += 2;
    while (at < text.size())
    {
        const std::size_t end = text.find("\r\n", at);
        const std::size_t equals = text.find('=', at);
        // Refuses a line without "=" before its end, and a last line without its "\r\n".
        if (end == std::string::npos || equals == std::string::npos || equals > end)
            return {};
        // For "A=bc\r\n" at offset 0, equals is 1 and end is 4: the key is one character from 0,
        // the value 4 - 1 - 1 = 2 characters from 2, and the next line starts at 6. The split is
        // at the first "=", so a value may contain more of them.
        keys.emplace_back(text.substr(at, equals - at), text.substr(equals + 1, end - equals - 1));
        at = end + 2;
    }
    return keys;
}

bool EndsWith(const std::string& text, const std::string& ending)
{
    // The length test must come first, because the unsigned subtraction would wrap around for a
    // text shorter than the ending.
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

std::string ExecutableFileName()
{
    // readlink does not terminate what it writes. The zeroed array, with its last byte held back,
    // supplies the terminator.
    char path[4096] = {};
    if (readlink("/proc/self/exe", path, sizeof(path) - 1) <= 0)
        return std::string();
    return std::filesystem::path(path).filename().string();
}

// The parts of crash.dmp the tests look at.
struct ParsedDump
{
    // Set only when the whole file was parsed. A dump that is refused midway keeps the fields read
    // up to then, so check this one before the others.
    bool valid = false;
    std::uint32_t signal = 0;
    std::uint32_t exceptionCode = 0;
    std::uint64_t faultAddress = 0;
    std::uint64_t rsp = 0;
    std::uint64_t rip = 0;
    std::uint64_t stackAddress = 0;
    std::uint64_t stackBytes = 0;
    std::vector<std::string> modulePaths;
};

// Reads a 16-byte file header (magic, version at 8, section count at 12) and then the sections.
// Each section has a 16-byte header, with its type at 0 and its payload size at 8, followed by the
// payload. The first section starts at 16 and its payload at 32; with a size of 40, the next
// section starts at 72.
ParsedDump ParseDump(const std::string& bytes)
{
    ParsedDump dump;
    std::size_t at = 0;
    auto u32 = [&](std::size_t offset) {
        std::uint32_t v = 0;
        // memcpy copes with unaligned offsets, which arise among the modules because their paths
        // have any length.
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    };
    auto u64 = [&](std::size_t offset) {
        std::uint64_t v = 0;
        std::memcpy(&v, bytes.data() + offset, 8);
        return v;
    };
    if (bytes.size() < 16 || bytes.compare(0, 8, std::string(kCrashDumpMagic, 8)) != 0 || u32(8) != kCrashDumpVersion ||
        u32(12) != kCrashDumpSectionCount)
        return dump;
    at = 16;
    // Each type from 1 to 4 must appear once and in this order; a missing or swapped section ends
    // the parse with valid still false.
    for (std::uint32_t expectedType = 1; expectedType <= 4; ++expectedType)
    {
        if (at + 16 > bytes.size() || u32(at) != expectedType)
            return dump;
        const std::uint64_t size = u64(at + 8);
        const std::size_t payload = at + 16;
        if (payload + size > bytes.size())
            return dump;
        switch (expectedType)
        {
        case kCrashDumpException:
            if (size != 40)
                return dump;
            dump.signal = u32(payload);
            dump.exceptionCode = u32(payload + 8);
            dump.faultAddress = u64(payload + 24);
            break;
        case kCrashDumpRegisters:
            if (size != 184)
                return dump;
            // The 184 bytes are 23 registers of 8 bytes each. The stack pointer is number 7, at
            // byte 56, and the instruction pointer number 16, at byte 128.
            dump.rsp = u64(payload + 7 * 8);
            dump.rip = u64(payload + 16 * 8);
            break;
        case kCrashDumpStack:
            dump.stackAddress = u64(payload);
            // The payload begins with the 8-byte address the stack was copied from; the rest is
            // the copy itself. A payload of just 8 bytes therefore means that no stack was read.
            dump.stackBytes = size - 8;
            break;
        case kCrashDumpModules:
        {
            // A 4-byte count, then for each module 20 fixed bytes, with the path length at 16, and
            // the path without a terminator. One module with a 10-character path fills 4 + 20 + 10
            // = 34 bytes, and the entries must end exactly where the payload does.
            const std::uint32_t count = u32(payload);
            std::size_t entry = payload + 4;
            for (std::uint32_t i = 0; i < count; ++i)
            {
                const std::uint32_t length = u32(entry + 16);
                dump.modulePaths.push_back(bytes.substr(entry + 20, length));
                entry += 20 + length;
            }
            if (entry != payload + size)
                return dump;
            break;
        }
        }
        at = payload + size;
    }
    // Bytes left over after the last section make the dump invalid as well.
    dump.valid = at == bytes.size();
    return dump;
}

// One way to crash and what the report should say of it. exceptionText carries its own article
// because the log reads "caused " followed by it. name becomes part of the test's name, so it may
// hold only letters, digits and underscores.
struct CrashCase
{
    const char* name;
    void (*crash)();
    int signal;
    const char* exceptionText;
    const char* moduleFileName; // null: this test program
    // After a stack overflow the stack pointer may lie beyond the stack's end (when the
    // fault came of a write into a new frame rather than a call).
    bool stackAlwaysReadable;
};

// GoogleTest finds this overload by the argument's type and prints the name in place of the raw
// bytes of the struct.
void PrintTo(const CrashCase& c, std::ostream* out)
{
    *out << c.name;
}

// CrashCase::crash takes no arguments, so the second-thread variants need functions of their own
// that supply the inner crash.
void CrashOnSecondThreadWithNullWrite()
{
    CrashOnSecondThread(&WriteToNull);
}

void CrashOnSecondThreadWithStackOverflow()
{
    CrashOnSecondThread(&OverflowStack);
}

// A null write and a stack overflow both arrive as SIGSEGV; the different texts check that the
// handler tells them apart.
const CrashCase kCrashCases[] = {
    {"NullWrite", &WriteToNull, SIGSEGV, "an Access Violation (0xc0000005)", nullptr, true},
    {"Abort", &Abort, SIGABRT, "a Fatal Application Exit (0x40000015)", "libc.so.6", true},
    {"StackOverflow", &OverflowStack, SIGSEGV, "a Stack Overflow (0xc00000fd)", nullptr, false},
    {"IntegerDivideByZero", &DivideByZero, SIGFPE, "an Integer Divide by Zero (0xc0000094)", nullptr, true},
    {"NullWriteOnSecondThread", &CrashOnSecondThreadWithNullWrite, SIGSEGV, "an Access Violation (0xc0000005)", nullptr,
     true},
    {"StackOverflowOnSecondThread", &CrashOnSecondThreadWithStackOverflow, SIGSEGV, "a Stack Overflow (0xc00000fd)",
     nullptr, false},
};

class CrashKinds : public ::testing::TestWithParam<CrashCase>
{
};

TEST_P(CrashKinds, WriteAReportAndEndWithTheSignal)
{
    const CrashCase& c = GetParam();
    // Created before the fork, so the parent still has the folder to read once the child is dead.
    TemporaryFolder base;
    const ChildOutcome outcome = RunCrashingChild([&] {
        // Done before the handler is installed, so that the stack overflow case depends on the
        // alternate stack the crash handler provides and not on a sanitizer's.
        DropAlternateSignalStack();
        ChildSetup setup;
        setup.basePath = base.Path();
        PrepareAndInstall(setup);
        c.crash();
    });
    ASSERT_FALSE(outcome.timedOut);
    ASSERT_TRUE(outcome.signaled) << "exit code " << outcome.exitCode;
    // The handler must let the process die of the original signal once the report is written, so
    // that whoever waits for the process still sees a crash.
    EXPECT_EQ(outcome.signal, c.signal);

    const std::vector<std::string> folders = CrashFolders(base.Path());
    ASSERT_EQ(folders.size(), 1u);
    const std::string& folder = folders[0];
    const std::string module = c.moduleFileName ? c.moduleFileName : ExecutableFileName();
    const std::string log = ReadWholeFile(folder + "error.log");
    // The module appears twice, as the culprit and in the address line. The comparison stops after
    // the colon because the address that follows differs between builds and runs.
    const std::string headline = std::string(kAppName) + " [version: " + kInfo + "]\r\n\r\n" + module + " caused " +
                                 c.exceptionText + "\r\n  in module " + module + " at 0033:";
    EXPECT_EQ(log.substr(0, headline.size()), headline);
    EXPECT_TRUE(EndsWith(log, "\r\n\r\n== [end of error.log] ==\r\n")) << log.substr(log.size() > 200 ? log.size() - 200 : 0);
    const bool stackRead = log.find("\r\n\r\nStack:\r\n0x") != std::string::npos;
    // When the stack cannot be read, the log has a message in place of the values and goes
    // straight on to the modules. That is accepted only for the overflow cases.
    const bool stackUnreadable =
        log.find("\r\n\r\nStack:\r\nException encountered during stack dump.\r\nModule 1\r\n") != std::string::npos;
    EXPECT_TRUE(stackRead || (stackUnreadable && !c.stackAlwaysReadable));
    EXPECT_NE(log.find("\r\nModule 1\r\n"), std::string::npos);

    const ParsedDump dump = ParseDump(ReadWholeFile(folder + "crash.dmp"));
    ASSERT_TRUE(dump.valid);
    EXPECT_EQ(dump.signal, static_cast<std::uint32_t>(c.signal));
    EXPECT_EQ(dump.stackAddress, dump.rsp);
    // The log and the dump must agree on whether the stack could be read.
    EXPECT_EQ(dump.stackBytes > 0, stackRead);
    EXPECT_NE(ReadReportIni(folder + "report.ini").find("\r\nFile02=" + folder + "crash.dmp|Error dump\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(CrashHandler, CrashKinds, ::testing::ValuesIn(kCrashCases),
                         [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

// A report callback is a plain function that is given only the crash folder, so the source folder
// has to reach it through a global. It is set before the fork and the child inherits the value.
std::string gDataFolder;

void CopyOutputLogCallback(const char* folderPath)
{
    CopyOutputLogIntoCrashFolder(gDataFolder.c_str(), folderPath);
}

TEST(CrashHandler, ReportFolderFilesAndContentsOfANullWrite)
{
    TemporaryFolder base;
    gDataFolder = base.Path() + "/Game_Data";
    std::filesystem::create_directory(gDataFolder);
    const std::string outputLog = gDataFolder + "/output_log.txt";
    WriteWholeFile(outputLog, "log line one\nlog line two\n");

    const ChildOutcome outcome = RunCrashingChild([&] {
        ChildSetup setup;
        setup.basePath = base.Path();
        setup.callback = &CopyOutputLogCallback;
        setup.outputLog = outputLog;
        PrepareAndInstall(setup);
        // The folder keeps the time of preparation; the report the time of the crash.
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
        WriteToNull();
    });
    ASSERT_FALSE(outcome.timedOut);
    ASSERT_TRUE(outcome.signaled);
    EXPECT_EQ(outcome.signal, SIGSEGV);

    const std::vector<std::string> folders = CrashFolders(base.Path());
    ASSERT_EQ(folders.size(), 1u);
    const std::string& folder = folders[0];
    // parent_path only takes off the trailing slash here; substr(6) then drops "Crash_" and leaves
    // the time.
    const std::string folderTime = std::filesystem::path(folder).parent_path().filename().string().substr(6);
    EXPECT_TRUE(IsEvenFileTime(folderTime)) << folderTime;

    // Owner-only access throughout, since the dump holds a copy of the process's stack. The log
    // copied in by the callback must be just as private.
    EXPECT_EQ(Mode(folder), 0700u);
    for (const char* name : {"error.log", "crash.dmp", "report.ini", "output_log.txt"})
        EXPECT_EQ(Mode(folder + name), 0600u) << name;
    EXPECT_EQ(ReadWholeFile(folder + "output_log.txt"), "log line one\nlog line two\n");

    const std::string ini = ReadReportIni(folder + "report.ini");
    EXPECT_EQ(ini.rfind("[QuarnCrashHandler]\r\n", 0), 0u) << ini;
    const auto keys = IniKeys(ini);
    ASSERT_EQ(keys.size(), 7u) << ini;
    // Time is compared with itself, which checks only its key and its place in the file; the value
    // is examined below. File03 names the log where it was registered, not the copy in the crash
    // folder.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"AppName", kAppName},
        {"Info", kInfo},
        {"FilesPath", folder},
        {"File01", folder + "error.log|Error log"},
        {"Time", keys[4].second},
        {"File02", folder + "crash.dmp|Error dump"},
        {"File03", outputLog + "|Output log file"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(keys[i], expected[i]);
    const std::string crashTime = keys[4].second;
    EXPECT_TRUE(IsEvenFileTime(crashTime)) << crashTime;
    // Times are in steps of two seconds, so the 2.1 second sleep is sure to reach a later step.
    // The fields have a fixed width and run from year to second, so comparing the strings compares
    // the times.
    EXPECT_GT(crashTime, folderTime);

    const std::string log = ReadWholeFile(folder + "error.log");
    // The sections in their order.
    const std::vector<std::string> sections = {
        "Error occurred at " + crashTime + ".\r\n",
        ", run by ",
        "% memory in use.\r\n",
        " MB physical memory [",
        " MB paging file [",
        " MB user address space [",
        "Signal 11 (SIGSEGV), code 1.\r\n",
        "Write to location 0000000000000000 caused an access violation.\r\n",
        "\r\nContext:\r\nRDI:    0x",
        "\r\nRIP:    0x",
        "\r\nEFlags: 0x",
        "\r\nR14:    0x",
        "\r\nBytes at CS:RIP:\r\n",
        "\r\n\r\nStack:\r\n0x",
        "\r\nModule 1\r\n/",
        "\r\nImage Base: 0x",
        "\r\nVersion:\r\n   Company:    \r\n   Product:    \r\n   FileDesc:   \r\n   FileVer:    0.0.0.0\r\n"
        "   ProdVer:    0.0.0.0\r\n\r\n",
        "\r\n== [end of error.log] ==\r\n",
    };
    std::size_t at = 0;
    // Each search starts where the previous match ended, which is what enforces the order. A match
    // is not reused: a section beginning with "\r\n" needs a line break beyond the one that ended
    // the section before it.
    for (const std::string& section : sections)
    {
        const std::size_t found = log.find(section, at);
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << section;
        at = found + section.size();
    }
    // The first "\n" must be the second half of the first "\r\n". A log without any line break
    // fails too, because npos + 1 wraps to 0.
    EXPECT_EQ(log.find('\n'), log.find("\r\n") + 1) << "lines end with \\r\\n";

    const ParsedDump dump = ParseDump(ReadWholeFile(folder + "crash.dmp"));
    ASSERT_TRUE(dump.valid);
    EXPECT_EQ(dump.signal, static_cast<std::uint32_t>(SIGSEGV));
    EXPECT_EQ(dump.exceptionCode, 0xC0000005u);
    EXPECT_EQ(dump.faultAddress, 0u);
    EXPECT_EQ(dump.stackAddress, dump.rsp);
    char rip[32];
    // Padded to 16 hex digits like the log's own line, so the instruction pointer in the dump can
    // be looked up in the text.
    std::snprintf(rip, sizeof(rip), "RIP:    0x%016lx", static_cast<unsigned long>(dump.rip));
    EXPECT_NE(log.find(rip), std::string::npos);
    bool listsThisProgram = false;
    for (const std::string& path : dump.modulePaths)
        listsThisProgram = listsThisProgram || std::filesystem::path(path).filename() == ExecutableFileName();
    EXPECT_TRUE(listsThisProgram);
}

// File numbers are handed out without gaps: when the dump cannot be written, the next file takes
// its number, and the error log is still completed.
TEST(CrashHandler, WithoutADumpTheOutputLogIsListedAsFileTwo)
{
    TemporaryFolder base;
    const std::string outputLog = base.File("output_log.txt");
    const ChildOutcome outcome = RunCrashingChild([&] {
        ChildSetup setup;
        setup.basePath = base.Path();
        setup.outputLog = outputLog;
        CrashHandler* handler = PrepareAndInstall(setup);
        // A folder in the way of "crash.dmp".
        mkdir(handler->GetFolderPath().c_str(), 0700);
        // A directory cannot be opened for writing, so creating the dump fails. The crash folder
        // is made first because it may not exist before a crash.
        mkdir((handler->GetFolderPath() + "crash.dmp").c_str(), 0700);
        WriteToNull();
    });
    ASSERT_TRUE(outcome.signaled);
    const std::vector<std::string> folders = CrashFolders(base.Path());
    ASSERT_EQ(folders.size(), 1u);
    const std::string ini = ReadReportIni(folders[0] + "report.ini");
    EXPECT_NE(ini.find("\r\nFile02=" + outputLog + "|Output log file\r\n"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("Error dump"), std::string::npos);
    EXPECT_EQ(ini.find("File03"), std::string::npos);
    EXPECT_TRUE(EndsWith(ReadWholeFile(folders[0] + "error.log"), "== [end of error.log] ==\r\n"));
}

// Without an error log there is no report: neither report.ini nor the dump may remain in the
// folder, yet the process must still die of its own signal.
TEST(CrashHandler, AnUnwritableErrorLogDeclinesAndRemovesReportIni)
{
    TemporaryFolder base;
    const ChildOutcome outcome = RunCrashingChild([&] {
        ChildSetup setup;
        setup.basePath = base.Path();
        CrashHandler* handler = PrepareAndInstall(setup);
        mkdir(handler->GetFolderPath().c_str(), 0700);
        mkdir((handler->GetFolderPath() + "error.log").c_str(), 0700);
        WriteToNull();
    });
    ASSERT_TRUE(outcome.signaled);
    EXPECT_EQ(outcome.signal, SIGSEGV);
    const std::vector<std::string> folders = CrashFolders(base.Path());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_FALSE(Exists(folders[0] + "report.ini"));
    EXPECT_FALSE(Exists(folders[0] + "crash.dmp"));
}

// Both are set before the fork, as the callback has no other way to learn them. The record is a
// file because the parent cannot see changes in the child's memory.
std::string gCallbackRecord;
void (*gCallbackCrash)() = nullptr;

// Records each call, then crashes inside the report.
void CrashingCallback(const char*)
{
    // Appending makes a second call visible as a second line. The callback runs while a signal is
    // being handled, where open, write and close are allowed but stdio is not.
    const int fd = open(gCallbackRecord.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    write(fd, "callback\n", 9);
    close(fd);
    gCallbackCrash();
}

struct ReentryCase
{
    const char* name;
    void (*crash)();
    // The signal of the crash inside the callback, which is the one that ends the process.
    int signal;
};

void PrintTo(const ReentryCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashReentry : public ::testing::TestWithParam<ReentryCase>
{
};

// The first crash is the same null write in each case. The callback then crashes in turn; the
// record must hold exactly one line, showing that the nested crash did not start another report.
// The callback runs before error.log is written, so that file must be missing.
TEST_P(CrashReentry, ACrashWhileWritingTheReportIsDeclinedAndEndsTheProcess)
{
    TemporaryFolder base;
    gCallbackRecord = base.File("callbacks.txt");
    gCallbackCrash = GetParam().crash;
    const ChildOutcome outcome = RunCrashingChild([&] {
        ChildSetup setup;
        setup.basePath = base.Path();
        setup.callback = &CrashingCallback;
        PrepareAndInstall(setup);
        WriteToNull();
    });
    ASSERT_FALSE(outcome.timedOut);
    ASSERT_TRUE(outcome.signaled);
    EXPECT_EQ(outcome.signal, GetParam().signal);
    EXPECT_EQ(ReadWholeFile(gCallbackRecord), "callback\n");
    const std::vector<std::string> folders = CrashFolders(base.Path());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_FALSE(Exists(folders[0] + "error.log"));
}

const ReentryCase kReentryCases[] = {
    {"NullWrite", &WriteToNull, SIGSEGV},
    {"Abort", &Abort, SIGABRT},
};

INSTANTIATE_TEST_SUITE_P(CrashHandler, CrashReentry, ::testing::ValuesIn(kReentryCases),
                         [](const ::testing::TestParamInfo<ReentryCase>& info) { return std::string(info.param.name); });

// Atomic because one thread sets it inside the crash handler while the other polls it.
std::atomic<bool> gSecondThreadGo{false};

// Lets the other thread crash while this report is written, and gives it time to.
void ReleaseSecondCrashCallback(const char*)
{
    gSecondThreadGo = true;
    // 300 million nanoseconds, or 0.3 seconds, is ample for a thread that polls every millisecond
    // to see the flag and crash while this report is still open.
    const timespec pause{0, 300 * 1000 * 1000};
    nanosleep(&pause, nullptr);
}

// The main thread aborts and, from within its report, releases a second thread that writes to
// null. The differing signals show whose crash won: SIGABRT and the Application Exit text belong
// to the first, and the report must be complete although the other thread crashed during it.
TEST(CrashHandler, ACrashOnAnotherThreadDuringTheReportWaitsForIt)
{
    TemporaryFolder base;
    const ChildOutcome outcome = RunCrashingChild([&] {
        ChildSetup setup;
        setup.basePath = base.Path();
        setup.callback = &ReleaseSecondCrashCallback;
        PrepareAndInstall(setup);
        std::thread second([] {
            // Done before waiting for the flag, so the second thread is fully set up when it
            // faults.
            InstallCrashHandlerForCurrentThread();
            while (!gSecondThreadGo)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            WriteToNull();
        });
        Abort();
        second.join();
    });
    ASSERT_FALSE(outcome.timedOut);
    ASSERT_TRUE(outcome.signaled);
    EXPECT_EQ(outcome.signal, SIGABRT);
    const std::vector<std::string> folders = CrashFolders(base.Path());
    ASSERT_EQ(folders.size(), 1u);
    const std::string log = ReadWholeFile(folders[0] + "error.log");
    EXPECT_NE(log.find("caused a Fatal Application Exit (0x40000015)"), std::string::npos);
    EXPECT_TRUE(EndsWith(log, "\r\n== [end of error.log] ==\r\n"));
    EXPECT_NE(ReadReportIni(folders[0] + "report.ini").find("|Error dump\r\n"), std::string::npos);
}

// notified is the expected result: true only when the crash is not silent, there is a display and
// message boxes are allowed.
struct NotifierCase
{
    const char* name;
    bool silent;
    bool display;
    bool messageBoxes; // false in batch mode
    bool notified;
};

void PrintTo(const NotifierCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashNotifier : public ::testing::TestWithParam<NotifierCase>
{
};

TEST_P(CrashNotifier, RunsAfterTheReportOnlyWhenTheUserCanSeeIt)
{
    const NotifierCase& c = GetParam();
    TemporaryFolder base;
    // The record lies beside the crash folder and not in it, so it does not appear in the listing
    // the script makes.
    const std::string record = base.File("notified.txt");
    const std::string script = base.File("notify.sh");
    // Records its arguments and the report folder's files as it found them.
    WriteWholeFile(script, "#!/bin/sh\n{ printf '%s\\n--\\n' \"$1\" \"$2\"; ls \"" + base.Path() + "\"/Crash_*; } > \"" +
                               record + "\"\n");
    // The script is started by its path, which needs the execute bit.
    chmod(script.c_str(), 0700);

    const ChildOutcome outcome = RunCrashingChild([&] {
        ChildSetup setup;
        setup.basePath = base.Path();
        setup.silent = c.silent;
        setup.display = c.display;
        setup.messageBoxes = c.messageBoxes;
        setup.notifier = script;
        PrepareAndInstall(setup);
        WriteToNull();
    });
    ASSERT_FALSE(outcome.timedOut);
    ASSERT_TRUE(outcome.signaled);
    EXPECT_EQ(outcome.signal, SIGSEGV);
    const std::vector<std::string> folders = CrashFolders(base.Path());
    ASSERT_EQ(folders.size(), 1u);
    if (!c.notified)
    {
        EXPECT_FALSE(Exists(record));
        return;
    }
    const std::string folderName = std::filesystem::path(folders[0]).parent_path().filename().string();
    // The shell's printf repeats its format for each argument, hence a "--" after the title and
    // another after the message. The listing, which ls sorts, proves that all three files were
    // there when the script ran. The record is read as soon as the child has ended, so this relies
    // on the script having finished by then.
    EXPECT_EQ(ReadWholeFile(record), "Oops!\n--\n" + FormatCrashMessage(folderName) +
                                         "\n--\ncrash.dmp\nerror.log\nreport.ini\n");
}

// The first case meets every condition; each of the others breaks exactly one, so a failure points
// to the condition that was ignored.
const NotifierCase kNotifierCases[] = {
    {"Shown", false, true, true, true},
    {"SilentCrashes", true, true, true, false},
    {"NoDisplay", false, false, true, false},
    {"BatchMode", false, true, false, false},
};

INSTANTIATE_TEST_SUITE_P(CrashHandler, CrashNotifier, ::testing::ValuesIn(kNotifierCases),
                         [](const ::testing::TestParamInfo<NotifierCase>& info) { return std::string(info.param.name); });

void PreviousSegvHandler(int signal, siginfo_t* info, void* ucontext)
{
    // What the script runtime's chained handler does with a native crash.
    CrashHandler* handler = GetCrashHandler();
    // The exit code carries the result out of the child: 30 when there is no handler, otherwise 40
    // plus what ProcessCrash returned. The test expects 41, a result of 1.
    _exit(handler == nullptr ? 30 : 40 + handler->ProcessCrash(signal, info, ucontext));
}

// Uninstalling must put back the earlier SIGSEGV handler while the prepared CrashHandler stays
// usable. The null write then reaches PreviousSegvHandler, which has the report written through
// ProcessCrash. Exit codes 10, 11 and 12 tell which step failed.
TEST(CrashHandler, UninstallRestoresThePreviousHandlerAndProcessCrashStillReports)
{
    TemporaryFolder base;
    const ChildOutcome outcome = RunCrashingChild([&] {
        struct sigaction previous{};
        previous.sa_sigaction = &PreviousSegvHandler;
        previous.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&previous.sa_mask);
        // Must come before PrepareAndInstall, so that this is the handler the crash handler finds
        // and later restores.
        sigaction(SIGSEGV, &previous, nullptr);

        ChildSetup setup;
        setup.basePath = base.Path();
        CrashHandler* handler = PrepareAndInstall(setup);
        struct sigaction current{};
        // With a null new action, sigaction only reads the current one.
        sigaction(SIGSEGV, nullptr, &current);
        if (!handler->IsInstalled() || current.sa_sigaction == &PreviousSegvHandler)
            _exit(10);
        // A second preparation must be refused while the first one exists.
        if (PrepareCrashReport("other", "other", base.Path().c_str()) != nullptr)
            _exit(11);
        UninstallCrashHandler();
        sigaction(SIGSEGV, nullptr, &current);
        if (handler->IsInstalled() || current.sa_sigaction != &PreviousSegvHandler)
            _exit(12);
        WriteToNull();
    });
    ASSERT_FALSE(outcome.timedOut);
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 41);
    const std::vector<std::string> folders = CrashFolders(base.Path());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_NE(ReadWholeFile(folders[0] + "error.log").find("caused an Access Violation"), std::string::npos);
}
} // namespace
