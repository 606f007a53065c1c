#pragma once
// The process's memory map as /proc/self/maps gives it, read inside a signal handler:
// only open, read and close, a line buffer on the stack, and storage that was allocated
// before the crash.

#include <cstddef>
#include <cstdint>
#include <vector>

struct MemoryMapping
{
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::uint64_t offset = 0;
    std::uint64_t inode = 0;
    bool readable = false;
    bool executable = false;
    // The mapped file's path (or a name such as "[stack]"), not terminated; may be empty.
    const char* path = nullptr;
    int pathLength = 0;
};

// Calls visit for every mapping in address order until it returns false. False when the
// map cannot be read.
typedef bool (*MappingVisitor)(const MemoryMapping& mapping, void* context);
bool ForEachMemoryMapping(MappingVisitor visit, void* context);

// One line of the map; false when it is not one.
bool ParseMemoryMappingLine(const char* line, int length, MemoryMapping& mapping);

// A loaded file: the consecutive mappings of one file, from its first mapping's start to
// its last mapping's end.
struct CrashModule
{
    std::uintptr_t base = 0;
    std::uintptr_t end = 0;
    std::uint32_t pathOffset = 0;
    std::uint32_t pathLength = 0;
};

// The files mapped into the process, collected at crash time into storage reserved when
// the crash handler is prepared.
class CrashModuleList
{
public:
    CrashModuleList(std::size_t maxModules, std::size_t pathBytes);

    // Reads the map again; false when it cannot be read. Files beyond the reserved room are
    // left out.
    bool Collect();

    std::size_t GetCount() const { return m_Count; }
    const CrashModule& Get(std::size_t index) const { return m_Modules[index]; }
    // Zero-terminated.
    const char* GetPath(std::size_t index) const { return m_Paths.data() + m_Modules[index].pathOffset; }
    // The index of the module whose mappings hold the address, or -1.
    long FindContaining(std::uintptr_t address) const;

    // The bytes of every mapping, file-backed or not.
    std::uint64_t GetMappedBytes() const { return m_MappedBytes; }

private:
    static bool Visit(const MemoryMapping& mapping, void* context);

    std::vector<CrashModule> m_Modules;
    std::vector<char> m_Paths;
    std::size_t m_Count = 0;
    std::size_t m_PathsUsed = 0;
    std::uint64_t m_MappedBytes = 0;
    std::uint64_t m_LastInode = 0;
    bool m_LastWasModule = false;
};

// The end of the mapping that holds the address (for a stack pointer: the top of its
// stack), read from the map; 0 when no mapping holds it.
std::uintptr_t FindMappingEnd(std::uintptr_t address);
