#pragma once
// The sections of "error.log". All are safe in a signal handler: memory is read through
// SafeReadMemory, files through open/fstat/read, text through CrashLog.
//
// Linux forms of what the log shows:
// - registers: the 64-bit set (RDI, RSI, RAX, RBX, RCX, RDX, RIP, RBP, SegCs, EFlags,
//   RSP, SegSs, then R8 to R15), 64-bit values and addresses as 16 hexadecimal digits;
// - the code bytes are read at RIP ("Bytes at CS:RIP:");
// - stack words are 64 bits, at most 2048 of them (16 KB), from RSP up to the end of the
//   stack's mapping; a missing word pads with 17 blanks;
// - modules are the ELF files of /proc/self/maps in address order; the image size spans
//   the file's mappings; ELF files carry no version resource, so the version lines are
//   empty and 0.0.0.0;
// - memory: physical memory and its free part are MemTotal and MemAvailable of
//   /proc/meminfo, the paging file is the swap space (SwapTotal, SwapFree), the user
//   address space is the 47-bit user half of x86-64 less every mapping of the process.

#include <cstddef>
#include <cstdint>

class CrashLog;
class CrashModuleList;
struct CrashContext;
struct CrashRegisters;

// The system's memory figures in bytes.
struct CrashMemoryStatus
{
    std::uint32_t memoryLoad = 0; // percent of physical memory in use
    std::uint64_t totalPhysical = 0;
    std::uint64_t availablePhysical = 0;
    std::uint64_t totalPageFile = 0;
    std::uint64_t availablePageFile = 0;
    std::uint64_t totalVirtual = 0;
    std::uint64_t availableVirtual = 0;
};

// Reads /proc/meminfo; the process's mapped bytes give the free address space.
CrashMemoryStatus ReadCrashMemoryStatus(std::uint64_t mappedBytes);

struct CrashSystemSummary
{
    const char* crashTime;      // FormatFileTimeLocal of the crash
    const char* executablePath; // "Unknown" when not known
    const char* userName;       // "Unknown" when not known
    CrashMemoryStatus memory;
};

// "%s [version: %s]" and the line naming the fault, its module, CS and RIP.
void WriteCrashHeadline(CrashLog& log, const char* appName, const char* info, const char* moduleFileName,
                        const CrashContext& context);
void WriteSystemSummary(CrashLog& log, const CrashSystemSummary& summary);
// The signal, then for an access violation with a fault address which access failed.
void WriteFaultDescription(CrashLog& log, const CrashContext& context);
void WriteRegisterDump(CrashLog& log, const CrashRegisters& registers);
// The 16 bytes at the address; "?? " for each byte that cannot be read.
void WriteCodeBytes(CrashLog& log, std::uintptr_t address);
// The words from stackPointer up to stackTop (exclusive), at most kCrashStackDumpWords;
// a stackTop of 0 (unknown) reads until the limit or the first unreadable word.
void WriteStackDump(CrashLog& log, std::uintptr_t stackPointer, std::uintptr_t stackTop);
void WriteModuleTable(CrashLog& log, const CrashModuleList& modules, std::int64_t utcOffsetSeconds);
void WriteLogEnd(CrashLog& log);

constexpr std::size_t kCrashStackDumpWords = 2048;

// The part of a path after its last "/".
const char* FileNamePart(const char* path);
