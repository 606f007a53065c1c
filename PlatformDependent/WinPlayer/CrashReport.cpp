/*
 * Writes the sections of the crash log as text through a CrashLog and gathers the system's memory
 * figures. Registers and fault data come from a CrashContext the caller has filled in, while stack
 * words, code bytes and image headers are read through SafeReadMemory, so a bad address shortens
 * the output instead of raising a second fault. The sections share no state and simply append, so
 * the order of the calls is the order in the log. The final Flush is left to the caller.
 */
#include "PlatformDependent/WinPlayer/CrashReport.h"

#include "PlatformDependent/WinPlayer/CrashContext.h"
#include "PlatformDependent/WinPlayer/CrashLog.h"
#include "PlatformDependent/WinPlayer/CrashMemory.h"
#include "PlatformDependent/WinPlayer/CrashProcessMaps.h"
#include "PlatformDependent/WinPlayer/CrashSignalNames.h"
#include "PlatformDependent/WinPlayer/CrashTime.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr std::uint64_t kMegabyte = 1048576;
// The user half of the x86-64 address space (47 bits) less the page the kernel keeps.
constexpr std::uint64_t kUserAddressSpaceBytes = 0x7FFFFFFFF000ull;
constexpr int kWordsPerLine = 4;
constexpr int kWordBytes = 8;

// Rounds up, so a single byte shows as 1 MB and only 0 shows as 0.
unsigned long long ToMegabytes(std::uint64_t bytes)
{
    return (bytes + kMegabyte - 1) / kMegabyte;
}

int OpenForReading(const char* path)
{
    int fd;
    do
        fd = open(path, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// The "<name>: <number> kB" value of a meminfo text, in bytes; 0 when absent.
std::uint64_t MemInfoValue(const char* text, const char* name)
{
    const std::size_t nameLength = std::strlen(name);
    for (const char* line = text; *line != '\0';)
    {
        // The colon right after the name keeps a name from matching a longer one that starts with
        // it. The comparison is made only at line starts.
        if (std::strncmp(line, name, nameLength) == 0 && line[nameLength] == ':')
        {
            const char* p = line + nameLength + 1;
            while (*p == ' ')
                ++p;
            std::uint64_t value = 0;
            while (*p >= '0' && *p <= '9')
                value = value * 10 + static_cast<std::uint64_t>(*p++ - '0');
            return value * 1024;
        }
        const char* next = std::strchr(line, '\n');
        if (next == nullptr)
            break;
        line = next + 1;
    }
    return 0;
}

void WriteStackLine(CrashLog& log, std::uintptr_t address, const unsigned char* bytes, int words)
{
    log.Printf("0x%016lx: ", static_cast<unsigned long>(address));
    for (int i = 0; i < words; ++i)
    {
        std::uint64_t word;
        // The byte buffer has no promised alignment for a 64-bit load, hence the copy.
        std::memcpy(&word, bytes + i * kWordBytes, kWordBytes);
        log.Printf("%016lx ", static_cast<unsigned long>(word));
    }
    // Seventeen blanks stand for 16 digits and the space after them, so the text column stays
    // aligned on a short line.
    for (int i = words; i < kWordsPerLine; ++i)
        log.Printf("                 ");
    // Each word's bytes in memory order: least significant first on this machine.
    for (int i = 0; i < words * kWordBytes; ++i)
    {
        // Unprintable bytes become dots. The word 0000000000000041 ends up as "A.......", its
        // lowest byte first.
        const unsigned char c = bytes[i];
        log.Printf("%c", c >= 32 && c <= 126 ? c : '.');
    }
    log.Printf("\r\n");
}

// The length is compared first, so the magic bytes are looked at only when all four were read.
bool HasElfMagic(std::uintptr_t base)
{
    unsigned char magic[4];
    return SafeReadMemory(magic, base, sizeof(magic)) == sizeof(magic) && magic[0] == 0x7F && magic[1] == 'E' &&
           magic[2] == 'L' && magic[3] == 'F';
}

void WriteModuleEntry(CrashLog& log, int number, const CrashModule& module, const char* path, std::int64_t utcOffset)
{
    log.Printf("Module %d\r\n", number);
    log.Printf("%s\r\n", path);
    log.Printf("Image Base: 0x%016lx  Image Size: 0x%08lx\r\n", static_cast<unsigned long>(module.base),
               static_cast<unsigned long>(module.end - module.base));

    // These defaults stay when the file cannot be opened or queried, for example because it was
    // deleted after loading; the entry is then written with size 0 and an empty time.
    long long fileSize = 0;
    char fileTime[kFileTimeTextCapacity] = "";
    const int fd = OpenForReading(path);
    if (fd >= 0)
    {
        struct stat info;
        if (fstat(fd, &info) == 0)
        {
            fileSize = static_cast<long long>(info.st_size);
            FormatFileTimeLocal(info.st_mtime, utcOffset, fileTime, sizeof(fileTime));
        }
        close(fd);
    }
    log.Printf("File Size:  %-10lld  File Time:  %s\r\n", fileSize, fileTime);
    log.Printf("Version:\r\n");
    log.Printf("   Company:    %s\r\n", "");
    log.Printf("   Product:    %s\r\n", "");
    log.Printf("   FileDesc:   %s\r\n", "");
    log.Printf("   FileVer:    %d.%d.%d.%d\r\n", 0, 0, 0, 0);
    log.Printf("   ProdVer:    %d.%d.%d.%d\r\n", 0, 0, 0, 0);
    log.Printf("\r\n");
}
} // namespace

// Returns a pointer into the argument, so it lives as long as the path does. "/usr/lib/a.so" gives
// "a.so", a path without a slash comes back whole, and one ending in a slash gives an empty
// string.
const char* FileNamePart(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

CrashMemoryStatus ReadCrashMemoryStatus(std::uint64_t mappedBytes)
{
    CrashMemoryStatus status;
    char text[4096];
    std::size_t filled = 0;
    const int fd = OpenForReading("/proc/meminfo");
    if (fd >= 0)
    {
        // One byte stays free for the terminating zero that MemInfoValue depends on. Text beyond
        // 4095 bytes is not read.
        while (filled + 1 < sizeof(text))
        {
            const ssize_t got = read(fd, text + filled, sizeof(text) - 1 - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        close(fd);
    }
    // When the file could not be opened this makes an empty text, and every figure looked up in it
    // becomes 0.
    text[filled] = '\0';

    status.totalPhysical = MemInfoValue(text, "MemTotal");
    status.availablePhysical = MemInfoValue(text, "MemAvailable");
    // Keeps the unsigned subtraction below from wrapping around.
    if (status.availablePhysical > status.totalPhysical)
        status.availablePhysical = status.totalPhysical;
    // The test avoids a division by zero when the total is unknown. With 16000 bytes in total and
    // 4000 available the load is 12000 * 100 / 16000 = 75.
    if (status.totalPhysical > 0)
        status.memoryLoad = static_cast<std::uint32_t>((status.totalPhysical - status.availablePhysical) * 100 /
                                                       status.totalPhysical);
    status.totalPageFile = MemInfoValue(text, "SwapTotal");
    status.availablePageFile = MemInfoValue(text, "SwapFree");
    status.totalVirtual = kUserAddressSpaceBytes;
    // Gives 0 instead of a wrapped, huge number when the mappings add up to more than the address
    // space.
    status.availableVirtual = mappedBytes < kUserAddressSpaceBytes ? kUserAddressSpaceBytes - mappedBytes : 0;
    return status;
}

void WriteCrashHeadline(CrashLog& log, const char* appName, const char* info, const char* moduleFileName,
                        const CrashContext& context)
{
    log.Printf("%s [version: %s]\r\n\r\n", appName, info);
    // The module name appears twice, once as the cause and once with the address; the caller has
    // to supply it, as no lookup happens here.
    log.Printf("%s caused %s (0x%08x)\r\n  in module %s at %04x:%016lx.\r\n\r\n", moduleFileName,
               DescribeExceptionCode(context.exceptionCode), context.exceptionCode, moduleFileName,
               static_cast<unsigned>(context.registers.cs), static_cast<unsigned long>(context.registers.rip));
}

void WriteSystemSummary(CrashLog& log, const CrashSystemSummary& summary)
{
    const CrashMemoryStatus& memory = summary.memory;
    log.Printf("Error occurred at %s.\r\n", summary.crashTime);
    log.Printf("%s, run by %s.\r\n", summary.executablePath, summary.userName);
    log.Printf("%u%% memory in use.\r\n", memory.memoryLoad);
    log.Printf("%llu MB physical memory [%llu MB free].\r\n", ToMegabytes(memory.totalPhysical),
               ToMegabytes(memory.availablePhysical));
    log.Printf("%llu MB paging file [%llu MB free].\r\n", ToMegabytes(memory.totalPageFile),
               ToMegabytes(memory.availablePageFile));
    log.Printf("%llu MB user address space [%llu MB free].\r\n", ToMegabytes(memory.totalVirtual),
               ToMegabytes(memory.availableVirtual));
}

void WriteFaultDescription(CrashLog& log, const CrashContext& context)
{
    log.Printf("Signal %d (%s), code %d.\r\n", context.signal, SignalName(context.signal), context.signalCode);
    // Both tests are needed: the fault address and the kind of access are printed only for an
    // access violation that IsMemoryAccessFault confirms. Any other crash gets the signal line
    // alone.
    if (context.exceptionCode == kExceptionAccessViolation && IsMemoryAccessFault(context))
        log.Printf("%s location %016lx caused an access violation.\r\n", IsWriteAccess(context) ? "Write to" : "Read from",
                   static_cast<unsigned long>(context.faultAddress));
}

void WriteRegisterDump(CrashLog& log, const CrashRegisters& r)
{
    typedef unsigned long U;
    log.Printf("\r\n");
    log.Printf("Context:\r\n");
    log.Printf("RDI:    0x%016lx  RSI: 0x%016lx  RAX:   0x%016lx\r\n", U(r.rdi), U(r.rsi), U(r.rax));
    log.Printf("RBX:    0x%016lx  RCX: 0x%016lx  RDX:   0x%016lx\r\n", U(r.rbx), U(r.rcx), U(r.rdx));
    log.Printf("RIP:    0x%016lx  RBP: 0x%016lx  SegCs: 0x%08lx\r\n", U(r.rip), U(r.rbp), U(r.cs));
    log.Printf("EFlags: 0x%016lx  RSP: 0x%016lx  SegSs: 0x%08lx\r\n", U(r.eflags), U(r.rsp), U(r.ss));
    log.Printf("R8:     0x%016lx  R9:  0x%016lx  R10:   0x%016lx\r\n", U(r.r8), U(r.r9), U(r.r10));
    log.Printf("R11:    0x%016lx  R12: 0x%016lx  R13:   0x%016lx\r\n", U(r.r11), U(r.r12), U(r.r13));
    log.Printf("R14:    0x%016lx  R15: 0x%016lx\r\n", U(r.r14), U(r.r15));
}

void WriteCodeBytes(CrashLog& log, std::uintptr_t address)
{
    log.Printf("\r\nBytes at CS:RIP:\r\n");
    for (std::uintptr_t i = 0; i < 16; ++i)
    {
        unsigned char byte;
        if (SafeReadMemory(&byte, address + i, 1) == 1)
            log.Printf("%02x ", byte);
        else
            log.Printf("?? ");
    }
}

void WriteStackDump(CrashLog& log, std::uintptr_t stackPointer, std::uintptr_t stackTop)
{
    log.Printf("\r\n\r\nStack:\r\n");
    std::size_t words = kCrashStackDumpWords;
    // The known top only ever lowers the limit. From 0x7000 to 0x7028 there are 40 bytes, so 5
    // words: one full line and one line with a single word. A top at or below the stack pointer is
    // ignored and the full limit applies.
    if (stackTop > stackPointer && (stackTop - stackPointer) / kWordBytes < words)
        words = (stackTop - stackPointer) / kWordBytes;

    std::uintptr_t address = stackPointer;
    while (words > 0)
    {
        const int lineWords = words < static_cast<std::size_t>(kWordsPerLine) ? static_cast<int>(words) : kWordsPerLine;
        unsigned char bytes[kWordsPerLine * kWordBytes];
        const std::size_t wanted = static_cast<std::size_t>(lineWords) * kWordBytes;
        const std::size_t got = SafeReadMemory(bytes, address, wanted);
        // Only whole words are shown: if 20 of 32 bytes could be read, the line holds two words
        // and the last 4 bytes are dropped.
        const int readWords = static_cast<int>(got / kWordBytes);
        if (readWords > 0)
            WriteStackLine(log, address, bytes, readWords);
        // A short read ends the dump, but only after the words before the gap were written. The
        // note takes the place of the closing blank line.
        if (got < wanted)
        {
            log.Printf("Exception encountered during stack dump.\r\n");
            return;
        }
        address += wanted;
        words -= static_cast<std::size_t>(lineWords);
    }
    log.Printf("\r\n");
}

void WriteModuleTable(CrashLog& log, const CrashModuleList& modules, std::int64_t utcOffsetSeconds)
{
    // Counts only the entries written, so the numbers run without gaps and can differ from the
    // indices in the list.
    int number = 1;
    for (std::size_t i = 0; i < modules.GetCount(); ++i)
    {
        const CrashModule& module = modules.Get(i);
        // Data files mapped into memory are no modules: only executable images are listed.
        if (!HasElfMagic(module.base))
            continue;
        WriteModuleEntry(log, number++, module, modules.GetPath(i), utcOffsetSeconds);
    }
}

void WriteLogEnd(CrashLog& log)
{
    // Marks a complete report: a log without this line was cut off earlier.
    log.Printf("\r\n== [end of %s] ==\r\n", "error.log");
}
