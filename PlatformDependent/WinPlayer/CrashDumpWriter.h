#pragma once
// "crash.dmp": the crashing thread's state in a small binary layout of our own. Safe in a
// signal handler.
//
// Layout, every integer little-endian, no padding anywhere:
//
//   header, 16 bytes
//     char[8]  magic "QRNCRDMP"
//     u32      version, 1
//     u32      section count, 4
//   then the sections in this order, each a 16-byte section header and its payload:
//     u32      section type
//     u32      reserved, 0
//     u64      payload size in bytes
//
//   type 1, exception, 40 bytes:
//     u32 signal, i32 signal code (si_code), u32 exception code (see CrashSignalNames.h),
//     u32 process ID, u32 thread ID, u32 reserved 0,
//     u64 fault address (0 when the signal carries none), i64 crash time (seconds since 1970, UTC)
//   type 2, registers, 23 x u64 = 184 bytes, in this order:
//     rax rbx rcx rdx rsi rdi rbp rsp r8 r9 r10 r11 r12 r13 r14 r15
//     rip eflags cs ss err trapno cr2
//   type 3, stack, 8 + n bytes:
//     u64 address of the first byte (the stack pointer), then n bytes of stack memory from
//     there: at most 16 KB, not past the top of the stack, only the readable part
//   type 4, modules, 4 + the entries:
//     u32 count, then per module: u64 base address, u64 size, u32 path length, path bytes
//     (UTF-8, no terminating zero)

#include <cstdint>

class CrashModuleList;
struct CrashContext;

constexpr char kCrashDumpMagic[8] = {'Q', 'R', 'N', 'C', 'R', 'D', 'M', 'P'};
constexpr std::uint32_t kCrashDumpVersion = 1;
constexpr std::uint32_t kCrashDumpSectionCount = 4;
constexpr std::uint64_t kCrashDumpStackBytes = 16 * 1024;

enum CrashDumpSection : std::uint32_t
{
    kCrashDumpException = 1,
    kCrashDumpRegisters = 2,
    kCrashDumpStack = 3,
    kCrashDumpModules = 4,
};

// Writes the dump into the open descriptor. stackTop is the end of the stack's mapping
// (0 when unknown). False when a write failed.
bool WriteCrashDump(int fd, const CrashContext& context, const CrashModuleList& modules, std::uintptr_t stackTop,
                    std::int64_t crashTime);
