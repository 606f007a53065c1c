/*
 * Walks the bytes of a .NET assembly from the PE headers down to signatures, method bodies and
 * resources, and reports the first kind of damage it meets. AssemblyImage::Check runs the steps in
 * a fixed order, because each step fills or proves what later ones use without testing again:
 * sections, then heaps, then the table layout, then the cells. The functions at the end that list
 * names, bodies or cells build an AssemblyImage over the caller's bytes and read from it once the
 * whole check has passed. Those bytes are not copied, so they must stay in place while the image
 * is used.
 */
#include "Runtime/Mono/AssemblyImageCheck.h"

#include "Runtime/Mono/AssemblyMetadataSchema.h"
#include "Runtime/Mono/AssemblyMethodBodyCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace
{
using Damage = AssemblyImageDamage;
using namespace assembly_metadata;

constexpr std::size_t kDosHeaderSize = 0x40;
// The field is the last four bytes of the 0x40-byte header, so the size test for that header also
// covers reading it.
constexpr std::size_t kNewHeaderOffsetField = 0x3C;
constexpr std::size_t kFileHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
// The runtime reads the optional header in its standard size and the section table right
// after it, whatever the file header says; only the standard sizes agree with it.
constexpr std::uint16_t kPE32Magic = 0x10B;
constexpr std::uint16_t kPE32PlusMagic = 0x20B;
// Both sizes end with 16 directory entries of 8 bytes: 96 + 128 = 224 here, and 112 + 128 = 240
// for PE32+.
constexpr std::size_t kPE32OptionalHeaderSize = 224;
constexpr std::size_t kPE32PlusOptionalHeaderSize = 240;
constexpr std::size_t kDataDirectoryCount = 16;
constexpr std::size_t kCertificateDirectoryIndex = 4;
constexpr std::size_t kDebugDirectoryIndex = 6;
constexpr std::size_t kDebugEntrySize = 28;
constexpr std::size_t kCLIDirectoryIndex = 14;
constexpr std::size_t kCLIHeaderSize = 72;
constexpr std::uint32_t kMetadataSignature = 0x424A5342;
constexpr std::size_t kMaxVersionLength = 255;
constexpr std::size_t kMaxStreamNameLength = 32;
// A token keeps its row in the low 24 bits, so a larger table could not be addressed. IsValidToken
// uses the same value as the mask.
constexpr std::uint32_t kMaxRows = 0xFFFFFF;
// A stream with this bit is refused, because the table layout here starts right after the row
// counts.
constexpr std::uint8_t kHeapSizeExtraData = 0x40;
// Nesting of types inside a signature; the runtime's parser recurses as deep.
constexpr int kMaxSignatureDepth = 64;

// Built byte by byte, so the result depends neither on the alignment of the pointer nor on the
// byte order of the machine.
std::uint16_t Read16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Read32(const unsigned char* p)
{
    // The bytes are widened before the shift; a byte of 0x80 or more moved up by 24 would overflow
    // a signed int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One section header's placement. The fields are 64 bits wide although the file stores 32, so that
// address plus size cannot wrap in the range tests.
struct Section
{
    std::uint64_t virtualAddress;
    std::uint64_t rawSize;
    std::uint64_t rawOffset;
};

// A metadata stream inside the caller's bytes. An absent one keeps size 0, so the string and GUID
// range tests need no case of their own for it.
struct Heap
{
    const unsigned char* data = nullptr;
    std::uint64_t size = 0;
    bool present = false;
};

// A metadata table. An absent one has 0 rows, which makes every row reference into it fail the
// range tests.
struct Table
{
    std::uint32_t rows = 0;
    std::uint32_t rowSize = 0;
    const unsigned char* base = nullptr;
};

// The check and the readers that rely on it. Cell, CellOffset and MethodName test no ranges: rows
// passed to them count from 0 and must be below the table's row count, and the table layout must
// have been set up by CheckTableStream.
class AssemblyImage
{
public:
    AssemblyImage(const unsigned char* data, std::size_t size) : m_Data(data), m_Size(size) {}

    Damage Check();
    // Lies above kMaxRows, so it cannot collide with a real row.
    static constexpr std::uint32_t kNoRow = 0xFFFFFFFF;
    std::uint32_t DamagedMethodRow() const { return m_DamagedMethodRow; }
    // "Namespace.Type::Method" of a MethodDef row of a checked image.
    std::string MethodName(std::uint32_t row) const;
    // The body of a MethodDef row of a loadable image: where it lies in the file and its
    // layout; false for a method without one.
    bool MethodBody(std::uint32_t row, std::size_t& offset, MethodBodyLayout& layout) const;
    const Table& GetTable(TableID table) const { return m_Tables[table]; }
    const Heap& Strings() const { return m_Strings; }
    std::uint32_t Cell(TableID table, std::uint32_t row, std::size_t column) const;
    std::size_t CellOffset(TableID table, std::uint32_t row, std::size_t column) const
    {
        // Distance from the start of the caller's bytes, not from the table stream.
        return static_cast<std::size_t>(m_Tables[table].base - m_Data) +
               static_cast<std::size_t>(row) * m_Tables[table].rowSize + m_ColumnOffsets[table][column];
    }
    std::size_t CellSize(TableID table, std::size_t column) const { return m_ColumnSizes[table][column]; }

private:
    Damage CheckPEHeaders();
    Damage CheckCLIHeader();
    Damage CheckStreams(const unsigned char* root, std::uint64_t size);
    Damage CheckTableStream();
    Damage CheckRows();
    Damage CheckMemberLists();
    Damage CheckMethodBodies();
    Damage CheckMethodBody(std::uint32_t rva, MethodBodyLayout* layout = nullptr) const;
    MethodBodyTokenRanges BodyTokenRanges() const;
    Damage CheckResources();
    Damage CheckSignatures();
    Damage CheckFieldFlags();

    // Signature blobs: the runtime decodes the type references inside them as it does
    // coded indexes, and asserts on a tag or row it does not know.
    class SignatureReader;
    bool CheckTypeDefOrRefEncoded(std::uint32_t value) const;

    // The file offset of [rva, rva + length) when it lies in one section, as the runtime
    // maps it (the first section whose raw data holds the address).
    // `room` (when given) receives the bytes the section holds from there on.
    bool MapRVA(std::uint64_t rva, std::uint64_t length, std::uint64_t& offset, std::uint64_t* room = nullptr) const;
    // Two bytes reach row 65535; from 65536 rows on, the index takes four.
    std::uint32_t IndexSize(TableID table) const { return m_Tables[table].rows < 0x10000 ? 2 : 4; }
    std::uint32_t CodedIndexSize(CodedIndexKind kind) const;
    std::uint32_t ColumnSize(const Column& column) const;
    bool IsValidToken(std::uint32_t token, std::initializer_list<TableID> tables) const;
    bool IsValidBlob(std::uint32_t index) const;

    const unsigned char* m_Data;
    std::uint64_t m_Size;
    std::vector<Section> m_Sections;
    std::uint64_t m_CLIOffset = 0;
    std::uint64_t m_ResourcesOffset = 0;
    std::uint64_t m_ResourcesSize = 0;
    std::uint32_t m_EntryPointToken = 0;
    Heap m_TableStream, m_Strings, m_UserStrings, m_Blobs, m_Guids;
    std::uint8_t m_HeapSizes = 0;
    Table m_Tables[kTableCount];
    // The row counts again as a plain array, the form in which BodyTokenRanges hands them to the
    // method body check.
    std::uint32_t m_TableRows[kTableCount] = {};
    // The MethodDef row whose body the check found damaged.
    std::uint32_t m_DamagedMethodRow = kNoRow;
    // Where each column starts in its row and how wide it is. Both vary per file, since the widths
    // follow from row counts and heap sizes.
    std::uint32_t m_ColumnOffsets[kTableCount][kMaxColumns] = {};
    std::uint32_t m_ColumnSizes[kTableCount][kMaxColumns] = {};
};

// Turns a virtual address into a file offset. With a section at 0x2000 whose 0x400 raw bytes start
// at file offset 0x200, address 0x2010 gives offset 0x210 and room 0x3F0. On failure both outputs
// stay untouched.
bool AssemblyImage::MapRVA(std::uint64_t rva, std::uint64_t length, std::uint64_t& offset, std::uint64_t* room) const
{
    for (const Section& section : m_Sections)
    {
        if (rva < section.virtualAddress || rva >= section.virtualAddress + section.rawSize)
            continue;
        // A range that starts in this section but runs past its raw data fails at once; later
        // sections are not tried.
        if (rva + length > section.virtualAddress + section.rawSize)
            return false;
        offset = rva - section.virtualAddress + section.rawOffset;
        if (room != nullptr)
            *room = section.virtualAddress + section.rawSize - rva;
        return true;
    }
    return false;
}

// Checks the headers up to the data directories, and fills m_Sections and m_CLIOffset for the
// later steps. Sections must be collected before the directories are tested, since MapRVA searches
// them.
Damage AssemblyImage::CheckPEHeaders()
{
    if (m_Size < kDosHeaderSize || m_Data[0] != 'M' || m_Data[1] != 'Z')
        return Damage::kPEHeaders;
    const std::uint64_t peHeader = Read32(m_Data + kNewHeaderOffsetField);
    const std::uint64_t fileHeader = peHeader + 4;
    const std::uint64_t optionalHeader = fileHeader + kFileHeaderSize;
    // The sum is 64 bits wide, so a huge header offset cannot wrap. It also covers the four
    // signature bytes compared after it, because they lie before the optional header.
    if (optionalHeader + 2 > m_Size || std::memcmp(m_Data + peHeader, "PE\0\0", 4) != 0)
        return Damage::kPEHeaders;
    const std::uint64_t sectionCount = Read16(m_Data + fileHeader + 2);
    const std::uint64_t optionalHeaderSize = Read16(m_Data + fileHeader + 16);
    const std::uint16_t magic = Read16(m_Data + optionalHeader);
    std::uint64_t directories;
    // The magic and the stated size must agree; the number added is where the directory entries
    // begin in that format.
    if (magic == kPE32Magic && optionalHeaderSize == kPE32OptionalHeaderSize)
        directories = optionalHeader + 96;
    else if (magic == kPE32PlusMagic && optionalHeaderSize == kPE32PlusOptionalHeaderSize)
        directories = optionalHeader + 112;
    else
        return Damage::kPEHeaders;
    const std::uint64_t sectionTable = optionalHeader + optionalHeaderSize;
    if (sectionCount == 0 || sectionTable + sectionCount * kSectionHeaderSize > m_Size)
        return Damage::kPEHeaders;
    for (std::uint64_t i = 0; i < sectionCount; ++i)
    {
        const unsigned char* header = m_Data + sectionTable + i * kSectionHeaderSize;
        Section section{Read32(header + 12), Read32(header + 16), Read32(header + 20)};
        // This is what makes an offset from MapRVA readable: raw data of each accepted section
        // lies within the file.
        if (section.rawOffset + section.rawSize > m_Size)
            return Damage::kPEHeaders;
        m_Sections.push_back(section);
    }
    // Every directory the runtime may follow lies inside one section (the certificate
    // table alone is placed by file offset), and so does the data of each debug entry.
    for (std::size_t index = 0; index < kDataDirectoryCount; ++index)
    {
        const unsigned char* entry = m_Data + directories + index * 8;
        const std::uint32_t rva = Read32(entry), size = Read32(entry + 4);
        std::uint64_t offset = 0;
        // An entry of size 0 counts as absent, whatever address it holds.
        if (index != kCertificateDirectoryIndex && size != 0 && !MapRVA(rva, size, offset))
            return Damage::kPEHeaders;
        if (index != kDebugDirectoryIndex || size == 0)
            continue;
        // Only whole entries are visited: a directory of 60 bytes holds two of 28, and the last 4
        // bytes are passed over.
        for (std::uint64_t at = offset; at + kDebugEntrySize <= offset + size; at += kDebugEntrySize)
        {
            const std::uint64_t dataSize = Read32(m_Data + at + 16);
            const std::uint64_t dataRVA = Read32(m_Data + at + 20);
            const std::uint64_t dataOffset = Read32(m_Data + at + 24);
            std::uint64_t mapped;
            // Debug data is placed twice, by file offset and by address. The file range has to fit
            // in any case, the address only when it is not 0.
            if (dataOffset + dataSize > m_Size || (dataRVA != 0 && !MapRVA(dataRVA, dataSize, mapped)))
                return Damage::kPEHeaders;
        }
    }
    const unsigned char* cli = m_Data + directories + kCLIDirectoryIndex * 8;
    std::uint64_t cliOffset;
    // Exactly 72 bytes are mapped even when the directory states more, which covers each header
    // field that CheckCLIHeader reads.
    if (Read32(cli + 4) < kCLIHeaderSize || !MapRVA(Read32(cli), kCLIHeaderSize, cliOffset))
        return Damage::kCLIHeader;
    m_CLIOffset = cliOffset;
    return Damage::kNone;
}

// Reads the entry point, the resources range and the metadata range from the CLI header, then goes
// straight on to the streams. CheckStreams is therefore not listed as a step in Check.
Damage AssemblyImage::CheckCLIHeader()
{
    const unsigned char* cli = m_Data + m_CLIOffset;
    if (Read32(cli) < kCLIHeaderSize)
        return Damage::kCLIHeader;
    // Every directory the runtime may follow must lie inside one section.
    for (std::size_t directory : {24u, 32u})
    {
        const std::uint32_t rva = Read32(cli + directory);
        const std::uint32_t size = Read32(cli + directory + 4);
        std::uint64_t offset;
        if (rva != 0 && !MapRVA(rva, size, offset))
            return Damage::kCLIHeader;
    }
    m_EntryPointToken = Read32(cli + 20);
    const std::uint32_t resourcesRVA = Read32(cli + 24);
    // Without resources the size stays 0, so CheckResources refuses a row that claims data in this
    // file.
    m_ResourcesSize = resourcesRVA != 0 ? Read32(cli + 28) : 0;
    // The result needs no test, since the loop above has already mapped the same range.
    if (resourcesRVA != 0)
        MapRVA(resourcesRVA, m_ResourcesSize, m_ResourcesOffset);

    std::uint64_t metadataOffset;
    const std::uint32_t metadataSize = Read32(cli + 12);
    if (!MapRVA(Read32(cli + 8), metadataSize, metadataOffset))
        return Damage::kMetadataRoot;
    return CheckStreams(m_Data + metadataOffset, metadataSize);
}

// Finds the heaps by name. Offsets in the stream headers count from the metadata root, so each
// range is tested against the metadata size rather than the file size.
Damage AssemblyImage::CheckStreams(const unsigned char* root, std::uint64_t size)
{
    if (size < 16 || Read32(root) != kMetadataSignature)
        return Damage::kMetadataRoot;
    const std::uint64_t versionLength = Read32(root + 12);
    if (versionLength > kMaxVersionLength + 1 || 16 + versionLength + 4 > size)
        return Damage::kMetadataRoot;
    // The version text is padded to four bytes: a length of 10 takes 12, and the stream count's
    // block starts at 28.
    std::uint64_t at = 16 + ((versionLength + 3) & ~std::uint64_t(3));
    // Needed besides the test above, as the padding can pass the end: with length 10 and 30 bytes
    // in all, the first test holds but 28 + 4 does not fit.
    if (at + 4 > size)
        return Damage::kMetadataRoot;
    const std::uint32_t streamCount = Read16(root + at + 2);
    at += 4;
    bool tablesSeen = false;
    for (std::uint32_t i = 0; i < streamCount; ++i)
    {
        if (at + 8 > size)
            return Damage::kStreamHeaders;
        const std::uint64_t offset = Read32(root + at);
        const std::uint64_t length = Read32(root + at + 4);
        const char* name = reinterpret_cast<const char*>(root + at + 8);
        const std::uint64_t nameRoom = size - (at + 8);
        // The search for the terminator stops at the end of the metadata or after 32 bytes.
        // Reaching either limit means that none was found, so the strcmp calls below run on
        // terminated names of at most 31 characters.
        const std::size_t nameLength = strnlen(name, static_cast<std::size_t>(std::min<std::uint64_t>(nameRoom, kMaxStreamNameLength)));
        if (nameLength == nameRoom || nameLength == kMaxStreamNameLength)
            return Damage::kStreamHeaders;
        // The name and its terminator are padded to four bytes: "#~" takes 4, "#Strings" takes 12.
        at += 8 + ((nameLength + 1 + 3) & ~std::size_t(3));
        if (offset + length > size)
            return Damage::kStreamHeaders;
        Heap* heap = nullptr;
        if (std::strcmp(name, "#~") == 0)
            heap = &m_TableStream;
        else if (std::strcmp(name, "#Strings") == 0)
            heap = &m_Strings;
        else if (std::strcmp(name, "#US") == 0)
            heap = &m_UserStrings;
        else if (std::strcmp(name, "#Blob") == 0)
            heap = &m_Blobs;
        else if (std::strcmp(name, "#GUID") == 0)
            heap = &m_Guids;
        else if (std::strcmp(name, "#-") == 0)
            return Damage::kStreamHeaders;
        // Streams with other names are skipped, though their range had to fit too.
        if (heap == nullptr)
            continue;
        // A second stream of the same name would make it unclear which one the indexes mean.
        if (heap->present)
            return Damage::kStreamHeaders;
        *heap = Heap{root + offset, length, true};
        tablesSeen = tablesSeen || heap == &m_TableStream;
    }
    // The table stream and the strings are required; the other heaps may be absent.
    if (!tablesSeen || !m_Strings.present)
        return Damage::kStreamHeaders;
    // Every index below the size names a terminated string.
    if (m_Strings.size == 0 || m_Strings.data[m_Strings.size - 1] != 0)
        return Damage::kHeapIndex;
    return Damage::kNone;
}

// Width of an index that can point into several tables, with the table's number in its low bits.
// The largest of the tables decides: with 2 tag bits, 14 bits remain for the row, so 16383 rows
// still fit in two bytes and 16384 need four.
std::uint32_t AssemblyImage::CodedIndexSize(CodedIndexKind kind) const
{
    const CodedIndex& coded = kCodedIndexes[kind];
    std::uint32_t largest = 0;
    for (std::size_t i = 0; i < coded.tableCount; ++i)
    {
        if (coded.tables[i] != kNoTable)
            largest = std::max(largest, m_Tables[coded.tables[i]].rows);
    }
    return largest < (1u << (16 - coded.tagBits)) ? 2 : 4;
}

// Width of a column in this file. Bits 1, 2 and 4 of the heap sizes widen string, GUID and blob
// indexes. The other widths depend on row counts, so all counts must be read before the first
// call.
std::uint32_t AssemblyImage::ColumnSize(const Column& column) const
{
    switch (column.kind)
    {
    case kU16:
        return 2;
    case kU32:
        return 4;
    case kString:
        return (m_HeapSizes & 0x01) ? 4 : 2;
    case kGuid:
        return (m_HeapSizes & 0x02) ? 4 : 2;
    case kBlob:
        return (m_HeapSizes & 0x04) ? 4 : 2;
    case kIndex:
    case kList:
        return IndexSize(static_cast<TableID>(column.target));
    case kCoded:
    case kCodedOrNull:
        return CodedIndexSize(static_cast<CodedIndexKind>(column.target));
    }
    return 0;
}

// Works in two passes: all row counts first, then the layout, because a column's width can depend
// on the row count of a table that comes later.
Damage AssemblyImage::CheckTableStream()
{
    const Heap& stream = m_TableStream;
    // The fixed header: the heap sizes are at byte 6, the mask of present tables at bytes 8 to 15,
    // and the row counts start at byte 24.
    if (stream.size < 24)
        return Damage::kTableStreamHeader;
    m_HeapSizes = stream.data[6];
    if (m_HeapSizes & kHeapSizeExtraData)
        return Damage::kTableStreamHeader;
    std::uint64_t valid = 0;
    for (int i = 0; i < 8; ++i)
        valid |= static_cast<std::uint64_t>(stream.data[8 + i]) << (8 * i);
    std::uint64_t at = 24;
    for (std::size_t table = 0; table < 64; ++table)
    {
        if ((valid & (std::uint64_t(1) << table)) == 0)
            continue;
        // The row size of an unknown table cannot be computed, so the tables after it could not be
        // found.
        if (table >= kTableCount || !kSchemas[table].defined)
            return Damage::kTableStreamHeader;
        if (at + 4 > stream.size)
            return Damage::kTableStreamHeader;
        m_Tables[table].rows = Read32(stream.data + at);
        if (m_Tables[table].rows > kMaxRows)
            return Damage::kTableRows;
        m_TableRows[table] = m_Tables[table].rows;
        at += 4;
    }

    // Readers of the runtime size "has custom attribute" indexes with or without the
    // newest tables; refuse the sizes on which they would disagree.
    std::uint32_t olderLargest = 0;
    const CodedIndex& attributes = kCodedIndexes[kHasCustomAttribute];
    for (std::size_t i = 0; i < attributes.tableCount; ++i)
    {
        const TableID target = attributes.tables[i];
        if (target != kGenericParamConstraint && target != kMethodSpec)
            olderLargest = std::max(olderLargest, m_Tables[target].rows);
    }
    // Five tag bits leave 11 for the row, so the limit is 2048. With 3000 method specs and fewer
    // than 2048 rows in each other target, one reader would take two bytes and another four, and
    // the file is refused.
    if ((olderLargest < (1u << 11)) != (CodedIndexSize(kHasCustomAttribute) == 2))
        return Damage::kTableRows;

    // Tables lie one after the other in number order. Absent ones are visited too, but with 0 rows
    // they move nothing.
    for (std::size_t table = 0; table < kTableCount; ++table)
    {
        const TableSchema& schema = kSchemas[table];
        std::uint32_t offset = 0;
        for (std::size_t column = 0; column < schema.columnCount; ++column)
        {
            m_ColumnOffsets[table][column] = offset;
            m_ColumnSizes[table][column] = ColumnSize(schema.columns[column]);
            offset += m_ColumnSizes[table][column];
        }
        m_Tables[table].rowSize = offset;
        m_Tables[table].base = stream.data + at;
        // The product is 64 bits wide: 0xFFFFFF rows times a row size could exceed 32 bits and
        // slip past the size test.
        at += static_cast<std::uint64_t>(offset) * m_Tables[table].rows;
        if (at > stream.size)
            return Damage::kTableRows;
    }
    // Exactly one row each: a module without an assembly manifest is refused here.
    if (m_Tables[kModule].rows != 1 || m_Tables[kAssembly].rows != 1)
        return Damage::kTableRows;
    return Damage::kNone;
}

// Takes a row counted from 0, while the row numbers stored in cells count from 1; callers subtract
// 1 before following a reference. A two-byte cell is widened.
std::uint32_t AssemblyImage::Cell(TableID table, std::uint32_t row, std::size_t column) const
{
    const unsigned char* cell = m_Tables[table].base + static_cast<std::uint64_t>(row) * m_Tables[table].rowSize +
                                m_ColumnOffsets[table][column];
    return m_ColumnSizes[table][column] == 2 ? Read16(cell) : Read32(cell);
}

bool AssemblyImage::IsValidBlob(std::uint32_t index) const
{
    return IsBlobInHeap(m_Blobs.data, m_Blobs.size, index);
}

// The top byte names the table, the rest the row from 1: 0x06000003 needs table 6 among the
// allowed ones and at least three rows in it. Row 0 fails.
bool AssemblyImage::IsValidToken(std::uint32_t token, std::initializer_list<TableID> tables) const
{
    const std::uint32_t row = token & kMaxRows;
    for (TableID table : tables)
    {
        if ((token >> 24) == table)
            return row >= 1 && row <= m_Tables[table].rows;
    }
    return false;
}

// Tests each cell against what its column may refer to. Later steps follow references without
// testing them again, so this has to pass first.
Damage AssemblyImage::CheckRows()
{
    for (std::size_t table = 0; table < kTableCount; ++table)
    {
        const TableSchema& schema = kSchemas[table];
        const TableID id = static_cast<TableID>(table);
        for (std::uint32_t row = 0; row < m_Tables[table].rows; ++row)
        {
            for (std::size_t column = 0; column < schema.columnCount; ++column)
            {
                const Column& kind = schema.columns[column];
                const std::uint32_t value = Cell(id, row, column);
                switch (kind.kind)
                {
                case kU16:
                case kU32:
                    break;
                case kString:
                    // The heap ends with a zero byte, so an index below its size always leads to a
                    // terminated string.
                    if (value >= m_Strings.size)
                        return Damage::kHeapIndex;
                    break;
                case kGuid:
                    // GUID indexes count entries of 16 bytes from 1, and 0 means none: a heap of
                    // 32 bytes allows 0, 1 and 2.
                    if (value > m_Guids.size / 16)
                        return Damage::kHeapIndex;
                    break;
                case kBlob:
                    if (!IsValidBlob(value))
                        return Damage::kHeapIndex;
                    break;
                case kIndex:
                    // A plain row reference may not be null, unlike the nullable coded index
                    // below.
                    if (value == 0 || value > m_Tables[kind.target].rows)
                        return Damage::kTableIndex;
                    break;
                case kList:
                    // One past the last row ends an empty list at the table's end.
                    if (value == 0 || value > m_Tables[kind.target].rows + 1)
                        return Damage::kMemberList;
                    break;
                case kCoded:
                case kCodedOrNull:
                {
                    const CodedIndex& coded = kCodedIndexes[kind.target];
                    // The low bits choose the table, the rest is the row: with 2 tag bits, 0x0D
                    // gives tag 1 and row 3.
                    const std::uint32_t tag = value & ((1u << coded.tagBits) - 1);
                    const std::uint32_t target = value >> coded.tagBits;
                    if (tag >= coded.tableCount || coded.tables[tag] == kNoTable)
                        return Damage::kCodedIndex;
                    // Row 0 stands for no reference, which only the kCodedOrNull columns allow.
                    if (target > m_Tables[coded.tables[tag]].rows || (target == 0 && kind.kind == kCoded))
                        return Damage::kCodedIndex;
                    break;
                }
                }
            }
        }
    }
    return Damage::kNone;
}

// Makes sure that member ranges never run backwards. First members of 1, 4, 4 give the first owner
// 1 to 3, the second none and the third the rest; 1, 4, 3 is refused. CheckRows has already
// bounded each value.
Damage AssemblyImage::CheckMemberLists()
{
    struct ListColumn
    {
        TableID table;
        std::size_t column;
    };
    // The runtime takes an owner's members up to the next owner's first one.
    const ListColumn lists[] = {{kTypeDef, 4}, {kTypeDef, 5}, {kMethodDef, 5}, {kEventMap, 1}, {kPropertyMap, 1}};
    for (const ListColumn& list : lists)
    {
        std::uint32_t previous = 1;
        for (std::uint32_t row = 0; row < m_Tables[list.table].rows; ++row)
        {
            const std::uint32_t first = Cell(list.table, row, list.column);
            if (first < previous)
                return Damage::kMemberList;
            previous = first;
        }
    }
    // A token of 0 means that there is no entry point, as is usual for a library.
    if (m_EntryPointToken != 0 && !IsValidToken(m_EntryPointToken, {kMethodDef, kFile}))
        return Damage::kTableIndex;
    return Damage::kNone;
}

// Maps only the first byte, since the body's length is known only after its header is read. The
// room left in the section is the limit for the body check. The leading colons select the free
// function instead of this method.
Damage AssemblyImage::CheckMethodBody(std::uint32_t rva, MethodBodyLayout* layout) const
{
    std::uint64_t offset, room;
    if (!MapRVA(rva, 1, offset, &room))
        return Damage::kMethodBody;
    return ::CheckMethodBody(m_Data + offset, room, rva, BodyTokenRanges(), layout) ? Damage::kNone
                                                                                    : Damage::kMethodBody;
}

// The result points into this image and the caller's bytes, so it must not outlive either.
MethodBodyTokenRanges AssemblyImage::BodyTokenRanges() const
{
    MethodBodyTokenRanges ranges;
    ranges.tableRows = m_TableRows;
    ranges.userStrings = m_UserStrings.data;
    ranges.userStringsSize = m_UserStrings.size;
    return ranges;
}

// Needs CheckRows and CheckMemberLists to have passed, not the whole check, so it can also name
// the method whose body was found damaged.
std::string AssemblyImage::MethodName(std::uint32_t row) const
{
    // The owner is the last type whose method list starts at or before the method.
    const char* strings = reinterpret_cast<const char*>(m_Strings.data);
    std::uint32_t owner = kNoRow;
    for (std::uint32_t type = 0; type < m_Tables[kTypeDef].rows; ++type)
    {
        // The row counts from 0 and the list from 1. With lists starting at 1, 4, 4, method row 3
        // is number 4 and goes to the third type; the second, whose list is empty, is overwritten.
        if (Cell(kTypeDef, type, 5) <= row + 1)
            owner = type;
    }
    std::string name;
    if (owner != kNoRow)
    {
        const std::string nameSpace = strings + Cell(kTypeDef, owner, 2);
        name = (nameSpace.empty() ? "" : nameSpace + ".") + (strings + Cell(kTypeDef, owner, 1)) + "::";
    }
    return name + (strings + Cell(kMethodDef, row, 3));
}

bool AssemblyImage::MethodBody(std::uint32_t row, std::size_t& offset, MethodBodyLayout& layout) const
{
    const std::uint32_t rva = Cell(kMethodDef, row, 0);
    std::uint64_t mapped;
    // Address 0 marks a method without a body, such as an abstract one. The body is checked again
    // here because that pass fills the layout.
    if (rva == 0 || !MapRVA(rva, 1, mapped) || CheckMethodBody(rva, &layout) != Damage::kNone)
        return false;
    offset = static_cast<std::size_t>(mapped);
    return true;
}

// Checks each body and stops at the first damaged one, whose row it keeps so that
// CheckAssemblyImage can name the method. Then it checks where the initial data of fields starts.
Damage AssemblyImage::CheckMethodBodies()
{
    for (std::uint32_t row = 0; row < m_Tables[kMethodDef].rows; ++row)
    {
        const std::uint32_t rva = Cell(kMethodDef, row, 0);
        if (rva != 0)
        {
            const Damage damage = CheckMethodBody(rva);
            if (damage != Damage::kNone)
            {
                m_DamagedMethodRow = row;
                return damage;
            }
        }
    }
    std::uint64_t offset;
    for (std::uint32_t row = 0; row < m_Tables[kFieldRVA].rows; ++row)
    {
        // The row gives an address but no length, so the test is that the data starts inside a
        // section.
        if (!MapRVA(Cell(kFieldRVA, row, 0), 1, offset))
            return Damage::kDataRange;
    }
    return Damage::kNone;
}

// Relies on CheckCLIHeader having mapped the whole resources range, so an offset inside that range
// can be read directly.
Damage AssemblyImage::CheckResources()
{
    // Resources of this file: a 32-bit length, then the bytes, at the row's offset.
    for (std::uint32_t row = 0; row < m_Tables[kManifestResource].rows; ++row)
    {
        // A value other than 0 refers to another file or assembly that holds the resource.
        if (Cell(kManifestResource, row, 3) != 0)
            continue;
        const std::uint64_t at = Cell(kManifestResource, row, 0);
        if (at + 4 > m_ResourcesSize)
            return Damage::kDataRange;
        const std::uint64_t length = Read32(m_Data + m_ResourcesOffset + at);
        // With 100 bytes of resources, a length of 56 at offset 40 just fits (40 + 4 + 56); 57 is
        // refused.
        if (at + 4 + length > m_ResourcesSize)
            return Damage::kDataRange;
    }
    return Damage::kNone;
}

// Reads one signature blob; every read is bounded by the blob.
class AssemblyImage::SignatureReader
{
public:
    // Decodes the length in front of the blob to find its end. One byte serves up to 127, two up
    // to 16383, four beyond: 0x81 0x02 means 258 bytes after a two-byte prefix. These reads are
    // not bounded here, so the index must have passed IsValidBlob, which CheckRows sees to.
    SignatureReader(const AssemblyImage& image, std::uint32_t blobIndex) : m_Image(image)
    {
        const unsigned char* blob = image.m_Blobs.data + blobIndex;
        std::uint64_t header = 1, length = blob[0];
        if ((blob[0] & 0xC0) == 0x80)
        {
            header = 2;
            length = ((blob[0] & 0x3Fu) << 8) | blob[1];
        }
        else if ((blob[0] & 0xE0) == 0xC0)
        {
            header = 4;
            length = ((blob[0] & 0x1Fu) << 24) | (blob[1] << 16) | (blob[2] << 8) | blob[3];
        }
        m_At = blob + header;
        m_End = m_At + length;
    }

    bool Byte(std::uint8_t& value)
    {
        if (m_At >= m_End)
            return false;
        value = *m_At++;
        return true;
    }
    // Leaves the position alone, so the reader chosen by this byte can still consume it.
    bool Peek(std::uint8_t& value) const
    {
        if (m_At >= m_End)
            return false;
        value = *m_At;
        return true;
    }
    // Reads a number in the same 1, 2 or 4 byte form as the blob length: 0xC0 0x00 0x40 0x00 is
    // 16384. A first byte of 0xE0 or more fits no form and fails.
    bool Compressed(std::uint32_t& value)
    {
        std::uint8_t first;
        if (!Byte(first))
            return false;
        if ((first & 0x80) == 0)
        {
            value = first;
            return true;
        }
        std::uint8_t b1, b2, b3;
        if ((first & 0xC0) == 0x80)
        {
            if (!Byte(b1))
                return false;
            value = ((first & 0x3Fu) << 8) | b1;
            return true;
        }
        if ((first & 0xE0) == 0xC0)
        {
            if (!Byte(b1) || !Byte(b2) || !Byte(b3))
                return false;
            value = ((first & 0x1Fu) << 24) | (b1 << 16) | (b2 << 8) | b3;
            return true;
        }
        return false;
    }

    // Skips the required (0x1F) and optional (0x20) modifiers that may stand before a type. Each
    // is followed by a type reference, which is checked like any other.
    bool CustomModifiers()
    {
        std::uint8_t next;
        while (Peek(next) && (next == 0x1F || next == 0x20))
        {
            ++m_At;
            std::uint32_t type;
            if (!Compressed(type) || !m_Image.CheckTypeDefOrRefEncoded(type))
                return false;
        }
        return true;
    }

    // Reads one type and calls itself for the types inside it. A pointer to an array of int, 0x0F
    // 0x1D 0x08, uses depths 0, 1 and 2. False means malformed or cut short, with the position
    // left where reading stopped.
    bool Type(int depth)
    {
        // Keeps a long chain of nested types from exhausting the stack; depth 64 is still
        // accepted.
        if (depth > kMaxSignatureDepth)
            return false;
        if (!CustomModifiers())
            return false;
        std::uint8_t element;
        if (!Byte(element))
            return false;
        std::uint32_t value;
        switch (element)
        {
        case 0x01: // void
        case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09:
        case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: // bool .. string
        case 0x16: // typed reference
        case 0x18: case 0x19: // native int, native unsigned int
        case 0x1C: // object
            return true;
        case 0x0F: // pointer
        case 0x10: // by reference
        case 0x45: // pinned
            return Type(depth + 1);
        case 0x1D: // single-dimensional array
            return Type(depth + 1);
        case 0x11: // value type
        case 0x12: // class
            return Compressed(value) && m_Image.CheckTypeDefOrRefEncoded(value);
        case 0x13: // type parameter
        case 0x1E: // method type parameter
            return Compressed(value);
        case 0x14: // array
        {
            std::uint32_t rank, sizes, bounds;
            // The element type, the rank, then two counted lists of sizes and lower bounds,
            // neither longer than the rank. A two-dimensional int array is 0x14 0x08 0x02 0x00
            // 0x00.
            if (!Type(depth + 1) || !Compressed(rank) || !Compressed(sizes) || sizes > rank)
                return false;
            for (std::uint32_t i = 0; i < sizes; ++i)
            {
                if (!Compressed(value))
                    return false;
            }
            if (!Compressed(bounds) || bounds > rank)
                return false;
            for (std::uint32_t i = 0; i < bounds; ++i)
            {
                if (!Compressed(value))
                    return false;
            }
            return true;
        }
        case 0x15: // generic instance
        {
            std::uint8_t kind;
            std::uint32_t count;
            // Holds class or value type, the generic type, and the count of its arguments, which
            // must be at least 1; then the arguments follow.
            if (!Byte(kind) || (kind != 0x11 && kind != 0x12) || !Compressed(value) ||
                !m_Image.CheckTypeDefOrRefEncoded(value) || !Compressed(count) || count == 0)
                return false;
            for (std::uint32_t i = 0; i < count; ++i)
            {
                if (!Type(depth + 1))
                    return false;
            }
            return true;
        }
        case 0x1B: // function pointer
            // A function pointer contains a whole method signature. The greater depth is passed
            // on, so nested function pointers meet the same limit.
            return Method(depth + 1);
        default:
            return false;
        }
    }

    // Reads the convention, the generic parameter count when bit 0x10 is set, the parameter count,
    // the return type and the parameters. An instance method that takes an int and returns nothing
    // is 0x20 0x01 0x01 0x08.
    bool Method(int depth)
    {
        std::uint8_t convention;
        std::uint32_t count, generics;
        if (!Byte(convention) || (convention & 0x0F) > 0x05 || (convention & 0x80) != 0)
            return false;
        if ((convention & 0x10) && !Compressed(generics))
            return false;
        // The count stands before the return type. A count far too large does no harm to the loop
        // below: each type needs at least one byte, so it stops at the end of the blob.
        if (!Compressed(count) || !Type(depth))
            return false;
        for (std::uint32_t i = 0; i < count; ++i)
        {
            std::uint8_t next;
            // A sentinel starts the variable part of a call site's arguments.
            if (Peek(next) && next == 0x41)
                ++m_At;
            if (!Type(depth))
                return false;
        }
        return true;
    }

    bool Field()
    {
        std::uint8_t kind;
        return Byte(kind) && kind == 0x06 && Type(0);
    }

    bool Property()
    {
        std::uint8_t kind;
        std::uint32_t count;
        // Bit 0x20 marks an instance property and is masked out, so 0x08 and 0x28 both pass. The
        // type follows the count, then come the index parameters.
        if (!Byte(kind) || (kind & ~0x20u) != 0x08 || !Compressed(count) || !Type(0))
            return false;
        for (std::uint32_t i = 0; i < count; ++i)
        {
            if (!Type(0))
                return false;
        }
        return true;
    }

    bool Locals()
    {
        std::uint8_t kind;
        std::uint32_t count;
        // A count of 0 is accepted here, while Instantiation requires at least one type.
        if (!Byte(kind) || kind != 0x07 || !Compressed(count))
            return false;
        for (std::uint32_t i = 0; i < count; ++i)
        {
            if (!Type(0))
                return false;
        }
        return true;
    }

    bool Instantiation()
    {
        std::uint8_t kind;
        std::uint32_t count;
        // The type arguments of one generic method call; a list without any would not instantiate
        // anything.
        if (!Byte(kind) || kind != 0x0A || !Compressed(count) || count == 0)
            return false;
        for (std::uint32_t i = 0; i < count; ++i)
        {
            if (!Type(0))
                return false;
        }
        return true;
    }

    // These two fix the starting depth at 0, which gives them the parameterless form that the
    // reader table in CheckSignatures calls.
    bool MethodSignature() { return Method(0); }
    bool TypeSignature() { return Type(0); }

    // A member reference may name a field or a method, and the first byte tells which: 0x06 starts
    // a field signature.
    bool FieldOrMethod()
    {
        std::uint8_t first;
        if (!Peek(first))
            return false;
        return first == 0x06 ? Field() : Method(0);
    }

    // A stand-alone signature describes local variables when it starts with 0x07; otherwise it is
    // read as the signature of a call site.
    bool LocalsOrMethod()
    {
        std::uint8_t first;
        if (!Peek(first))
            return false;
        return first == 0x07 ? Locals() : Method(0);
    }

private:
    const AssemblyImage& m_Image;
    const unsigned char* m_At;
    const unsigned char* m_End;
};

// Like a coded index cell, but taken from inside a signature, where CheckRows does not look. Value
// 0x09 is tag 1, row 2. Row 0 is refused, since a signature has to name a real type.
bool AssemblyImage::CheckTypeDefOrRefEncoded(std::uint32_t value) const
{
    const CodedIndex& coded = kCodedIndexes[kTypeDefOrRef];
    const std::uint32_t tag = value & 0x3;
    const std::uint32_t row = value >> 2;
    return tag < coded.tableCount && row >= 1 && row <= m_Tables[coded.tables[tag]].rows;
}

// Runs the matching reader over each signature column. A new reader is made per row, as it holds
// the position in one blob.
Damage AssemblyImage::CheckSignatures()
{
    struct SignatureColumn
    {
        TableID table;
        std::size_t column;
        bool (SignatureReader::*read)();
    };
    const SignatureColumn columns[] = {
        {kField, 2, &SignatureReader::Field},
        {kMethodDef, 4, &SignatureReader::MethodSignature},
        {kMemberRef, 2, &SignatureReader::FieldOrMethod},
        {kStandAloneSig, 0, &SignatureReader::LocalsOrMethod},
        {kProperty, 2, &SignatureReader::Property},
        {kTypeSpec, 0, &SignatureReader::TypeSignature},
        {kMethodSpec, 1, &SignatureReader::Instantiation},
    };
    for (const SignatureColumn& column : columns)
    {
        for (std::uint32_t row = 0; row < m_Tables[column.table].rows; ++row)
        {
            SignatureReader reader(*this, Cell(column.table, row, column.column));
            if (!(reader.*column.read)())
                return Damage::kSignature;
        }
    }
    return Damage::kNone;
}

Damage AssemblyImage::CheckFieldFlags()
{
    // What the runtime asserts about a field's flags when it lays out statics: a field
    // with data in the file has no constant, and each kind names a row that holds it.
    constexpr std::uint32_t kAccessMask = 0x0007, kStatic = 0x0010, kLiteral = 0x0040, kHasFieldRVA = 0x0100,
                            kHasDefault = 0x8000;
    const std::uint32_t fields = m_Tables[kField].rows;
    // One slot more than there are fields, because the parents stored in the cells count from 1.
    // CheckRows has bounded them.
    std::vector<bool> hasData(fields + 1, false), hasConstant(fields + 1, false);
    for (std::uint32_t row = 0; row < m_Tables[kFieldRVA].rows; ++row)
        hasData[Cell(kFieldRVA, row, 1)] = true;
    for (std::uint32_t row = 0; row < m_Tables[kConstant].rows; ++row)
    {
        const std::uint32_t parent = Cell(kConstant, row, 1);
        // Tag 0 means that the constant belongs to a field: 0x2C is field 11. Constants of
        // parameters and properties are passed over.
        if ((parent & 0x3) == 0)
            hasConstant[parent >> 2] = true;
    }
    for (std::uint32_t row = 0; row < fields; ++row)
    {
        const std::uint32_t flags = Cell(kField, row, 0);
        // Refuses an access value of 7, a literal that is not static, a field with both file data
        // and a constant, and a flag for either one without the row that supplies it.
        if ((flags & kAccessMask) == kAccessMask || ((flags & kLiteral) && !(flags & kStatic)) ||
            ((flags & kHasFieldRVA) && (flags & kHasDefault)) || ((flags & kHasFieldRVA) && !hasData[row + 1]) ||
            ((flags & kHasDefault) && !hasConstant[row + 1]))
            return Damage::kFieldFlags;
    }
    return Damage::kNone;
}

// Runs the steps in order of dependence and stops at the first damage. The member lists come
// before the method bodies because MethodName needs them to find the owner. Call it once per
// image: the heaps are marked as present by the first run, so a second one would report them as
// duplicates.
Damage AssemblyImage::Check()
{
    for (Damage (AssemblyImage::*step)() : {&AssemblyImage::CheckPEHeaders, &AssemblyImage::CheckCLIHeader,
                                            &AssemblyImage::CheckTableStream, &AssemblyImage::CheckRows,
                                            &AssemblyImage::CheckMemberLists, &AssemblyImage::CheckFieldFlags,
                                            &AssemblyImage::CheckSignatures,
                                            &AssemblyImage::CheckMethodBodies, &AssemblyImage::CheckResources})
    {
        const Damage damage = (this->*step)();
        if (damage != Damage::kNone)
            return damage;
    }
    return Damage::kNone;
}
} // namespace

// Gives fixed texts that the caller must not free. A value outside the enumeration gives
// "unknown".
const char* DescribeAssemblyImageDamage(AssemblyImageDamage damage)
{
    switch (damage)
    {
    case Damage::kNone:
        return "none";
    case Damage::kPEHeaders:
        return "PE headers or section table";
    case Damage::kCLIHeader:
        return "CLI header";
    case Damage::kMetadataRoot:
        return "metadata root";
    case Damage::kStreamHeaders:
        return "metadata stream headers";
    case Damage::kTableStreamHeader:
        return "metadata table stream header";
    case Damage::kTableRows:
        return "metadata table rows";
    case Damage::kHeapIndex:
        return "heap index";
    case Damage::kTableIndex:
        return "table index";
    case Damage::kCodedIndex:
        return "coded index";
    case Damage::kMemberList:
        return "member list";
    case Damage::kFieldFlags:
        return "field flags";
    case Damage::kSignature:
        return "signature";
    case Damage::kMethodBody:
        return "method body";
    case Damage::kDataRange:
        return "data range";
    }
    return "unknown";
}

namespace
{
// Whether the module of an image that passed its check carries the attribute.
bool ModuleDeclaresUnverifiableCode(const AssemblyImage& image)
{
    // Splits a coded index into its table and a row from 0, ready for Cell: with 5 tag bits, 0x27
    // is tag 7 and row 1, returned as 0. Row 0 would wrap to a huge number, so it is meant for
    // references that are not null.
    const auto target = [](CodedIndexKind kind, std::uint32_t value, TableID& table) {
        const CodedIndex& coded = kCodedIndexes[kind];
        table = coded.tables[value & ((1u << coded.tagBits) - 1)];
        return (value >> coded.tagBits) - 1;
    };
    const char* strings = reinterpret_cast<const char*>(image.Strings().data);
    for (std::uint32_t row = 0; row < image.GetTable(kCustomAttribute).rows; ++row)
    {
        TableID parent, constructor, owner;
        target(kHasCustomAttribute, image.Cell(kCustomAttribute, row, 0), parent);
        const std::uint32_t reference = target(kCustomAttributeType, image.Cell(kCustomAttribute, row, 1), constructor);
        // Looks only at attributes on the module itself whose constructor is a member reference,
        // that is, one reached through a reference rather than defined in this image.
        if (parent != kModule || constructor != kMemberRef)
            continue;
        const std::uint32_t type = target(kMemberRefParent, image.Cell(kMemberRef, reference, 0), owner);
        // Compilers put this attribute on modules built with unsafe code. Columns 1 and 2 of a
        // type reference are its name and namespace.
        if (owner == kTypeRef && std::strcmp(strings + image.Cell(kTypeRef, type, 1), "UnverifiableCodeAttribute") == 0 &&
            std::strcmp(strings + image.Cell(kTypeRef, type, 2), "System.Security") == 0)
            return true;
    }
    return false;
}
} // namespace

AssemblyImageDamage CheckAssemblyImage(const char* data, std::size_t size, std::string* damagedMethod,
                                       bool* unverifiableCode)
{
    // Set before anything can fail, so the flag is false for null or damaged data.
    if (unverifiableCode != nullptr)
        *unverifiableCode = false;
    if (data == nullptr)
        return Damage::kPEHeaders;
    AssemblyImage image(reinterpret_cast<const unsigned char*>(data), size);
    const Damage damage = image.Check();
    // A row is recorded only for a damaged body; for other damage, or none, the text is emptied.
    if (damagedMethod != nullptr)
        *damagedMethod = image.DamagedMethodRow() != AssemblyImage::kNoRow ? image.MethodName(image.DamagedMethodRow())
                                                                           : std::string();
    // The search follows references without range tests, so it must wait for a check that found no
    // damage.
    if (unverifiableCode != nullptr && damage == Damage::kNone)
        *unverifiableCode = ModuleDeclaresUnverifiableCode(image);
    return damage;
}

// False also for damaged data, so this alone does not tell clean code from an unreadable image.
bool DeclaresUnverifiableCode(const char* data, std::size_t size)
{
    bool unverifiableCode = false;
    CheckAssemblyImage(data, size, nullptr, &unverifiableCode);
    return unverifiableCode;
}

std::vector<AssemblyMethodBody> AssemblyMethodBodies(const char* data, std::size_t size)
{
    std::vector<AssemblyMethodBody> bodies;
    if (data == nullptr)
        return bodies;
    AssemblyImage image(reinterpret_cast<const unsigned char*>(data), size);
    if (image.Check() != Damage::kNone)
        return bodies;
    for (std::uint32_t row = 0; row < image.GetTable(kMethodDef).rows; ++row)
    {
        AssemblyMethodBody body;
        // Methods without a body are left out, so positions in the result do not match method
        // rows.
        if (image.MethodBody(row, body.offset, body.layout))
        {
            body.method = image.MethodName(row);
            bodies.push_back(std::move(body));
        }
    }
    return bodies;
}

// Names in row order, repeated if the table repeats them. An empty result can mean no references
// as well as null or damaged data.
std::vector<std::string> AssemblyReferenceNames(const char* data, std::size_t size)
{
    std::vector<std::string> names;
    if (data == nullptr)
        return names;
    AssemblyImage image(reinterpret_cast<const unsigned char*>(data), size);
    if (image.Check() != Damage::kNone)
        return names;
    const Table& references = image.GetTable(kAssemblyRef);
    for (std::uint32_t row = 0; row < references.rows; ++row)
        names.emplace_back(reinterpret_cast<const char*>(image.Strings().data + image.Cell(kAssemblyRef, row, 6)));
    return names;
}

// Locates one cell in the caller's bytes. The row counts from 0, the size is 2 or 4, and both
// outputs stay untouched when the result is false.
bool FindAssemblyMetadataCell(const char* data, std::size_t size, int table, std::uint32_t row, std::size_t column,
                              std::size_t& offset, std::size_t& cellSize)
{
    if (data == nullptr || table < 0 || static_cast<std::size_t>(table) >= kTableCount)
        return false;
    AssemblyImage image(reinterpret_cast<const unsigned char*>(data), size);
    const TableID id = static_cast<TableID>(table);
    // The row test comes after the check, which sets the counts; an absent table has 0 rows and
    // fails here.
    if (image.Check() != Damage::kNone || row >= image.GetTable(id).rows || column >= kSchemas[id].columnCount)
        return false;
    offset = image.CellOffset(id, row, column);
    cellSize = image.CellSize(id, column);
    return true;
}

// Pairs of namespace and name in row order; the namespace is empty for a type that has none.
std::vector<AssemblyTypeName> AssemblyTypeNames(const char* data, std::size_t size)
{
    std::vector<AssemblyTypeName> names;
    if (data == nullptr)
        return names;
    AssemblyImage image(reinterpret_cast<const unsigned char*>(data), size);
    if (image.Check() != Damage::kNone)
        return names;
    const char* strings = reinterpret_cast<const char*>(image.Strings().data);
    for (std::uint32_t row = 0; row < image.GetTable(kTypeDef).rows; ++row)
        names.push_back({strings + image.Cell(kTypeDef, row, 2), strings + image.Cell(kTypeDef, row, 1)});
    return names;
}
