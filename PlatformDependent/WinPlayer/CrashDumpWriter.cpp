/*
 * Writes a crash dump to an open descriptor as a header and four sections, using only stack
 * buffers of its own. A section's size goes out ahead of its payload, so the sizes are worked out
 * first: the stack is probed once to measure it and read again to copy it, and the module list is
 * walked twice. One output object carries the success state through the whole dump, and the caller
 * sees a failed write only in the final result.
 */
#include "PlatformDependent/WinPlayer/CrashDumpWriter.h"

#include "PlatformDependent/WinPlayer/CrashContext.h"
#include "PlatformDependent/WinPlayer/CrashLog.h"
#include "PlatformDependent/WinPlayer/CrashMemory.h"
#include "PlatformDependent/WinPlayer/CrashProcessMaps.h"

#include <cstring>
#include <unistd.h>

namespace
{
constexpr std::size_t kStackChunk = 1024;

// Fields go out one by one as little-endian bytes, so the layout never depends on struct
// padding.
class DumpOutput
{
public:
    explicit DumpOutput(int fd) : m_Fd(fd) {}

    // The first failed write clears m_Ok and turns later calls into no-ops, so the dump code needs
    // no check after each field.
    void Bytes(const void* data, std::size_t size)
    {
        if (m_Ok)
            m_Ok = WriteAllToDescriptor(m_Fd, data, static_cast<long>(size));
    }
    void U32(std::uint32_t value)
    {
        unsigned char bytes[4];
        // Lowest byte first: 0x01020304 goes out as 04 03 02 01, whatever the byte order of the
        // CPU.
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<unsigned char>(value >> (8 * i));
        Bytes(bytes, sizeof(bytes));
    }
    void U64(std::uint64_t value)
    {
        unsigned char bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<unsigned char>(value >> (8 * i));
        Bytes(bytes, sizeof(bytes));
    }
    void SectionHeader(CrashDumpSection type, std::uint64_t size)
    {
        U32(type);
        U32(0);
        U64(size);
    }
    bool Ok() const { return m_Ok; }

private:
    int m_Fd;
    bool m_Ok = true;
};

// How much of the stack slice can be read, found before its size is written.
std::uint64_t ReadableStackBytes(std::uintptr_t stackPointer, std::uint64_t wanted)
{
    unsigned char chunk[kStackChunk];
    std::uint64_t readable = 0;
    while (readable < wanted)
    {
        const std::size_t size = wanted - readable < kStackChunk ? static_cast<std::size_t>(wanted - readable) : kStackChunk;
        const std::size_t got = SafeReadMemory(chunk, stackPointer + readable, size);
        readable += got;
        // A short read ends the measurement, but the bytes it did return still count. With 2500
        // bytes wanted and all readable, the chunks are 1024, 1024 and 452.
        if (got < size)
            break;
    }
    return readable;
}
} // namespace

bool WriteCrashDump(int fd, const CrashContext& context, const CrashModuleList& modules, std::uintptr_t stackTop,
                    std::int64_t crashTime)
{
    DumpOutput out(fd);
    out.Bytes(kCrashDumpMagic, sizeof(kCrashDumpMagic));
    out.U32(kCrashDumpVersion);
    out.U32(kCrashDumpSectionCount);

    // Six 32-bit fields and two 64-bit ones: 24 + 16 = 40. The number has to change with the
    // fields below.
    out.SectionHeader(kCrashDumpException, 40);
    out.U32(static_cast<std::uint32_t>(context.signal));
    out.U32(static_cast<std::uint32_t>(context.signalCode));
    out.U32(context.exceptionCode);
    out.U32(static_cast<std::uint32_t>(getpid()));
    out.U32(context.threadId);
    out.U32(0);
    out.U64(context.faultAddress);
    out.U64(static_cast<std::uint64_t>(crashTime));

    const CrashRegisters& r = context.registers;
    // The order here is the order in the file, so moving an entry changes the format.
    const std::uint64_t registers[] = {r.rax, r.rbx, r.rcx, r.rdx, r.rsi, r.rdi, r.rbp,    r.rsp,
                                       r.r8,  r.r9,  r.r10, r.r11, r.r12, r.r13, r.r14,    r.r15,
                                       r.rip, r.eflags, r.cs, r.ss, r.err, r.trapno, r.cr2};
    static_assert(sizeof(registers) == 184, "23 registers");
    out.SectionHeader(kCrashDumpRegisters, sizeof(registers));
    for (std::uint64_t value : registers)
        out.U64(value);

    const std::uintptr_t stackPointer = static_cast<std::uintptr_t>(r.rsp);
    std::uint64_t wanted = kCrashDumpStackBytes;
    // A stackTop of 0, or one not above the stack pointer, leaves the full limit in place, and the
    // probe alone ends the slice. With the top 768 bytes above the pointer, wanted drops to 768.
    if (stackTop > stackPointer && stackTop - stackPointer < wanted)
        wanted = stackTop - stackPointer;
    const std::uint64_t stackBytes = ReadableStackBytes(stackPointer, wanted);
    out.SectionHeader(kCrashDumpStack, 8 + stackBytes);
    out.U64(stackPointer);
    unsigned char chunk[kStackChunk];
    for (std::uint64_t done = 0; done < stackBytes;)
    {
        const std::size_t size = stackBytes - done < kStackChunk ? static_cast<std::size_t>(stackBytes - done) : kStackChunk;
        // Read again: the first pass only measured. Memory that vanished in between is
        // written as zeros rather than breaking the section's size.
        const std::size_t got = SafeReadMemory(chunk, stackPointer + done, size);
        if (got < size)
            std::memset(chunk + got, 0, size - got);
        out.Bytes(chunk, size);
        done += size;
    }

    // Must match what the loop below writes: 4 bytes for the count, then 20 bytes and the path per
    // module. Paths of 10 and 30 bytes give 4 + 30 + 50 = 84.
    std::uint64_t modulesSize = 4;
    for (std::size_t i = 0; i < modules.GetCount(); ++i)
        modulesSize += 8 + 8 + 4 + modules.Get(i).pathLength;
    out.SectionHeader(kCrashDumpModules, modulesSize);
    out.U32(static_cast<std::uint32_t>(modules.GetCount()));
    for (std::size_t i = 0; i < modules.GetCount(); ++i)
    {
        const CrashModule& module = modules.Get(i);
        out.U64(module.base);
        out.U64(module.end - module.base);
        out.U32(module.pathLength);
        out.Bytes(modules.GetPath(i), module.pathLength);
    }
    return out.Ok();
}
