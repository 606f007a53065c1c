/*
 * Reads /proc/self/maps through a stack buffer, parses it line by line and passes each mapping to
 * a visitor function. CrashModuleList uses this walk to join the mappings of a file into modules,
 * while FindMappingEnd stops it at the first mapping that holds an address. The path in a
 * MemoryMapping points into the line buffer, so a visitor has to copy what it wants to keep.
 */
#include "PlatformDependent/WinPlayer/CrashProcessMaps.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// A map line is at most a path (PATH_MAX) and about 100 characters before it.
constexpr int kLineBufferSize = 4096 + 256;

// Moves p past the digits and fails when there are none, so a missing field rejects the line.
// "ff-" gives 255 and leaves p at the dash.
bool ParseHex(const char*& p, const char* end, std::uint64_t& value)
{
    const char* start = p;
    value = 0;
    while (p < end)
    {
        const char c = *p;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        ++p;
    }
    return p != start;
}

bool ParseDecimal(const char*& p, const char* end, std::uint64_t& value)
{
    const char* start = p;
    value = 0;
    while (p < end && *p >= '0' && *p <= '9')
        value = value * 10 + static_cast<std::uint64_t>(*p++ - '0');
    return p != start;
}

bool Expect(const char*& p, const char* end, char c)
{
    if (p >= end || *p != c)
        return false;
    ++p;
    return true;
}

void SkipBlanks(const char*& p, const char* end)
{
    while (p < end && *p == ' ')
        ++p;
}

// The context VisitForMappingEnd fills; end stays 0 when no mapping matches.
struct MappingEndLookup
{
    std::uintptr_t address;
    std::uintptr_t end;
};

bool VisitForMappingEnd(const MemoryMapping& mapping, void* context)
{
    auto* lookup = static_cast<MappingEndLookup*>(context);
    if (lookup->address >= mapping.start && lookup->address < mapping.end)
    {
        lookup->end = mapping.end;
        return false;
    }
    return true;
}
} // namespace

// "1000-3000 r-xp 00000000 08:01 42   /lib/a.so" gives start 0x1000, end 0x3000, readable and
// executable, inode 42 and a path of length 9. Use the mapping only after true: a late failure may
// already have set its flags.
bool ParseMemoryMappingLine(const char* line, int length, MemoryMapping& mapping)
{
    const char* p = line;
    const char* end = line + length;
    std::uint64_t start = 0, stop = 0, offset = 0, device = 0, inode = 0;
    if (!ParseHex(p, end, start) || !Expect(p, end, '-') || !ParseHex(p, end, stop) || !Expect(p, end, ' '))
        return false;
    // The four permission characters and the blank after them must be there before p[0] and p[2]
    // are read.
    if (end - p < 5)
        return false;
    mapping.readable = p[0] == 'r';
    mapping.executable = p[2] == 'x';
    p += 4;
    if (!Expect(p, end, ' ') || !ParseHex(p, end, offset) || !Expect(p, end, ' '))
        return false;
    // Both halves of the device number go into one variable, as only their form is checked.
    if (!ParseHex(p, end, device) || !Expect(p, end, ':') || !ParseHex(p, end, device) || !Expect(p, end, ' '))
        return false;
    if (!ParseDecimal(p, end, inode))
        return false;
    SkipBlanks(p, end);
    mapping.start = static_cast<std::uintptr_t>(start);
    mapping.end = static_cast<std::uintptr_t>(stop);
    mapping.offset = offset;
    mapping.inode = inode;
    mapping.path = p;
    mapping.pathLength = static_cast<int>(end - p);
    return true;
}

bool ForEachMemoryMapping(MappingVisitor visit, void* context)
{
    int fd;
    do
        fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;

    char buffer[kLineBufferSize];
    int filled = 0;
    bool skippingLongLine = false;
    bool more = true;
    while (more)
    {
        const ssize_t got = read(fd, buffer + filled, sizeof(buffer) - static_cast<std::size_t>(filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<int>(got);
        int lineStart = 0;
        for (int i = 0; i < filled && more; ++i)
        {
            if (buffer[i] != '\n')
                continue;
            // The piece before this line end is the tail of a dropped line, which must not be
            // parsed as a line of its own.
            if (!skippingLongLine)
            {
                MemoryMapping mapping;
                if (ParseMemoryMappingLine(buffer + lineStart, i - lineStart, mapping))
                    more = visit(mapping, context);
            }
            skippingLongLine = false;
            lineStart = i + 1;
        }
        // The unfinished last line moves to the front, and the next read appends the rest of it.
        std::memmove(buffer, buffer + lineStart, static_cast<std::size_t>(filled - lineStart));
        filled -= lineStart;
        // A line longer than the buffer cannot be parsed: drop it up to its line end.
        if (filled == static_cast<int>(sizeof(buffer)))
        {
            // Emptying the buffer also keeps the next read's size above 0; a read of 0 bytes would
            // look like the end of the file.
            filled = 0;
            skippingLongLine = true;
        }
    }
    // Reached after an early stop by the visitor too, which still counts as success.
    close(fd);
    return true;
}

// Allocates all the storage here; Collect and Visit never resize it, so the list has to exist
// before the crash.
CrashModuleList::CrashModuleList(std::size_t maxModules, std::size_t pathBytes) : m_Modules(maxModules), m_Paths(pathBytes)
{
}

bool CrashModuleList::Collect()
{
    m_Count = 0;
    m_PathsUsed = 0;
    m_MappedBytes = 0;
    // With this false, the first file starts a new module, so m_LastInode needs no reset.
    m_LastWasModule = false;
    return ForEachMemoryMapping(&CrashModuleList::Visit, this);
}

bool CrashModuleList::Visit(const MemoryMapping& mapping, void* context)
{
    auto* list = static_cast<CrashModuleList*>(context);
    // Counted before any filter, so anonymous mappings and files without room are in the total
    // too.
    list->m_MappedBytes += mapping.end - mapping.start;

    const bool isFile = mapping.pathLength > 0 && mapping.path[0] == '/';
    if (!isFile)
    {
        list->m_LastWasModule = false;
        return true;
    }
    if (list->m_LastWasModule && list->m_Count > 0)
    {
        CrashModule& last = list->m_Modules[list->m_Count - 1];
        const char* lastPath = list->m_Paths.data() + last.pathOffset;
        // Mappings 0x1000-0x2000 and 0x2000-0x4000 of one file become a single module
        // 0x1000-0x4000. Adjacency is not tested, so a gap between two such mappings falls inside
        // the module. A mapping that is no file, lying between them, starts a new module instead.
        if (mapping.inode == list->m_LastInode && static_cast<int>(last.pathLength) == mapping.pathLength &&
            std::memcmp(lastPath, mapping.path, static_cast<std::size_t>(mapping.pathLength)) == 0)
        {
            last.end = mapping.end;
            return true;
        }
    }
    const std::size_t needed = static_cast<std::size_t>(mapping.pathLength) + 1;
    if (list->m_Count == list->m_Modules.size() || list->m_PathsUsed + needed > list->m_Paths.size())
    {
        // The walk goes on so that m_MappedBytes stays complete.
        list->m_LastWasModule = false;
        return true;
    }
    CrashModule& module = list->m_Modules[list->m_Count++];
    module.base = mapping.start;
    module.end = mapping.end;
    module.pathOffset = static_cast<std::uint32_t>(list->m_PathsUsed);
    module.pathLength = static_cast<std::uint32_t>(mapping.pathLength);
    std::memcpy(list->m_Paths.data() + list->m_PathsUsed, mapping.path, static_cast<std::size_t>(mapping.pathLength));
    list->m_Paths[list->m_PathsUsed + static_cast<std::size_t>(mapping.pathLength)] = '\0';
    list->m_PathsUsed += needed;
    list->m_LastInode = mapping.inode;
    list->m_LastWasModule = true;
    return true;
}

long CrashModuleList::FindContaining(std::uintptr_t address) const
{
    // The end is exclusive: an address equal to a module's end belongs to whatever follows it.
    for (std::size_t i = 0; i < m_Count; ++i)
    {
        if (address >= m_Modules[i].base && address < m_Modules[i].end)
            return static_cast<long>(i);
    }
    return -1;
}

std::uintptr_t FindMappingEnd(std::uintptr_t address)
{
    MappingEndLookup lookup{address, 0};
    ForEachMemoryMapping(&VisitForMappingEnd, &lookup);
    return lookup.end;
}
