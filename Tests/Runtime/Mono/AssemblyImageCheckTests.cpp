/*
 * Feeds assembly images to CheckAssemblyImage and compares the kind of damage it reports. Intact
 * assemblies must pass; the damage tests then take the engine assembly's bytes, change one value
 * in a fresh copy and expect one particular result. Metadata cells are located through
 * FindAssemblyMetadataCell, while header fields are reached by offsets computed from the PE
 * layout. AssemblyReferenceNames is tested alongside, and must give no names for an image with
 * damaged metadata.
 */
#include "Runtime/Mono/AssemblyImageCheck.h"

#include "Runtime/Mono/AssemblyMetadataSchema.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace assembly_metadata;

namespace
{
// Sets one cell of a metadata table; false when the image has no such cell.
bool SetCell(std::string& image, TableID table, std::uint32_t row, std::size_t column, std::uint32_t value)
{
    std::size_t offset = 0, size = 0;
    if (!FindAssemblyMetadataCell(image.data(), image.size(), table, row, column, offset, size))
        return false;
    // Copies as many bytes as the cell is wide. On a little-endian machine a two-byte cell takes
    // the low half of the value, so 0xFFFF fills it completely.
    std::memcpy(image.data() + offset, &value, size);
    return true;
}

// A missing cell reads as 0, just like a stored 0, so callers keep the row below RowCount.
std::uint32_t GetCell(const std::string& image, TableID table, std::uint32_t row, std::size_t column)
{
    std::size_t offset = 0, size = 0;
    if (!FindAssemblyMetadataCell(image.data(), image.size(), table, row, column, offset, size))
        return 0;
    // Starting from 0 keeps the upper bytes clear when the cell is narrower than four bytes.
    std::uint32_t value = 0;
    std::memcpy(&value, image.data() + offset, size);
    return value;
}

// Each look-up checks the whole image first, so the count is bisected rather than counted
// row by row.
std::uint32_t RowCount(const std::string& image, TableID table)
{
    // Doubles a probe until it misses, then bisects. With 5 rows, probes 1, 2 and 4 hit and 8
    // misses, leaving low 5 and high 8; rows 6 and 5 then miss, and 5 is returned. An empty table
    // misses at 1 and then at 0, giving 0.
    std::size_t offset = 0, size = 0;
    const auto exists = [&](std::uint32_t row) {
        return FindAssemblyMetadataCell(image.data(), image.size(), table, row, 0, offset, size);
    };
    // Rows below `low` exist and row `high` does not (a metadata token indexes 24 bits of rows).
    std::uint32_t low = 0, high = 1;
    while (high < (1u << 24) && exists(high))
    {
        low = high + 1;
        high *= 2;
    }
    while (low < high)
    {
        const std::uint32_t middle = low + (high - low) / 2;
        if (exists(middle))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

std::vector<std::string> BuiltAssemblies()
{
    return {GetEngineAssemblyPath(), GetDomainLoaderPath(), TestDataPath("Assemblies/GameScripts.dll"),
            TestDataPath("Assemblies/Samples.dll"), TestDataPath("Assemblies/MethodBodyScripts.dll"),
            TestDataPath("Assemblies/UnsafeScripts.dll")};
}
} // namespace

TEST(AssemblyImageCheck, TheBuildsAssembliesPass)
{
    for (const std::string& path : BuiltAssemblies())
    {
        const std::string image = ReadFileText(path);
        ASSERT_FALSE(image.empty()) << path;
        EXPECT_EQ(CheckAssemblyImage(image.data(), image.size()), AssemblyImageDamage::kNone) << path;
    }
    // Shows that names are found in an intact image, so the empty lists expected of damaged ones
    // mean something.
    const std::string scripts = ReadFileText(TestDataPath("Assemblies/GameScripts.dll"));
    const std::vector<std::string> references = AssemblyReferenceNames(scripts.data(), scripts.size());
    EXPECT_NE(std::find(references.begin(), references.end(), "QuarnEngine"), references.end());
}

// One stored value damaged at a time, each where the runtime would trust it.
TEST(AssemblyImageCheck, DamagedValuesAreFoundWhereTheRuntimeWouldTrustThem)
{
    const std::string engine = ReadFileText(GetEngineAssemblyPath());
    ASSERT_FALSE(engine.empty());
    const std::uint32_t types = RowCount(engine, kTypeDef);
    const std::uint32_t methods = RowCount(engine, kMethodDef);
    ASSERT_GT(types, 3u);
    // Column 0 of a method row is the address of its body, which is 0 for a method without one,
    // such as an abstract method.
    std::uint32_t bodyRow = 0;
    while (bodyRow < methods && GetCell(engine, kMethodDef, bodyRow, 0) == 0)
        ++bodyRow;
    ASSERT_LT(bodyRow, methods) << "a method with a body";
    // Column 4 is the first field of a type, counted from 1. A value above 1 means that earlier
    // types own fields, so the search runs back from the last type until it finds one.
    std::uint32_t withFields = types - 1;
    while (withFields > 0 && GetCell(engine, kTypeDef, withFields, 4) <= 1)
        --withFields;
    ASSERT_GT(withFields, 0u) << "a type whose fields follow others";

    struct Case
    {
        const char* what;
        TableID table;
        // Rows here count from 0, but row numbers stored in a cell count from 1, with 0 meaning no
        // row.
        std::uint32_t row;
        std::size_t column;
        std::uint32_t value;
        AssemblyImageDamage damage;
    };
    const std::uint32_t fields = RowCount(engine, kField);
    // The case after next needs a field that already has its constant, so that adding the data
    // flag is the only damage.
    std::uint32_t constant = 0;
    while (constant < fields && (GetCell(engine, kField, constant, 0) & 0x8000) == 0)
        ++constant;
    ASSERT_LT(constant, fields) << "a field with a constant";
    const std::uint32_t constantFlags = GetCell(engine, kField, constant, 0);
    // Another table's signature in a field's place: a valid blob, but no field signature.
    const std::uint32_t methodSignature = GetCell(engine, kMethodDef, 0, 4);
    // A base type keeps its table tag in the low two bits and the row above them. 0x3 is tag 3
    // with row 0, and no table has that tag; 0xFFF1 is tag 1 with row 16380, past the end of its
    // table.
    const Case cases[] = {
        {"a method signature as a field's", kField, 0, 2, methodSignature, AssemblyImageDamage::kSignature},
        {"a constant field that also has data", kField, constant, 0, constantFlags | 0x100,
         AssemblyImageDamage::kFieldFlags},
        {"a field with a constant it lacks", kField, 0, 0, 0x8016, AssemblyImageDamage::kFieldFlags},
        {"a type name past the string heap", kTypeDef, 1, 1, 0xFFFF, AssemblyImageDamage::kHeapIndex},
        {"a field signature past the blob heap", kField, 0, 2, 0xFFFF, AssemblyImageDamage::kHeapIndex},
        {"a module id past the GUID heap", kModule, 0, 2, 0xFFFF, AssemblyImageDamage::kHeapIndex},
        {"a base type with an undefined tag", kTypeDef, 1, 3, 0x3, AssemblyImageDamage::kCodedIndex},
        {"a base type past its table", kTypeDef, 1, 3, 0xFFF1, AssemblyImageDamage::kCodedIndex},
        {"a field list past its table", kTypeDef, 1, 4, 0xFFFF, AssemblyImageDamage::kMemberList},
        {"a field list going back", kTypeDef, types - 1, 4, 1, AssemblyImageDamage::kMemberList},
        {"a field list starting at no row", kTypeDef, withFields, 4, 0, AssemblyImageDamage::kMemberList},
        {"a method body outside every section", kMethodDef, bodyRow, 0, 0x7FFFFFF0,
         AssemblyImageDamage::kMethodBody},
        {"an accessor naming no method", kMethodSemantics, 0, 1, 0xFFFF, AssemblyImageDamage::kTableIndex},
        {"a member reference owned by nothing", kMemberRef, 0, 0, 0, AssemblyImageDamage::kCodedIndex},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps damage from adding up, and lets SetCell find its cell
        // in an image that still passes the check.
        std::string damaged = engine;
        ASSERT_TRUE(SetCell(damaged, c.table, c.row, c.column, c.value));
        EXPECT_EQ(CheckAssemblyImage(damaged.data(), damaged.size()), c.damage);
        EXPECT_TRUE(AssemblyReferenceNames(damaged.data(), damaged.size()).empty());
    }
}

TEST(AssemblyImageCheck, DamagedHeadersAreRefused)
{
    const std::string engine = ReadFileText(GetEngineAssemblyPath());
    // Makes sure that the read at 0x3C below stays inside the image.
    ASSERT_GT(engine.size(), 0x100u);
    // The four bytes at 0x3C of the DOS header hold the offset of the PE signature.
    std::uint32_t peHeader = 0;
    std::memcpy(&peHeader, engine.data() + 0x3C, 4);
    // The signature takes 4 bytes and the file header follows, with the section count at its byte
    // 2 and the optional header's size at byte 16.
    const std::size_t optionalHeaderSize = peHeader + 4 + 16;
    const std::size_t sectionCount = peHeader + 4 + 2;
    // The third byte of the debug directory's size (the engine's assembly has none).
    const std::size_t debugDirectorySize = peHeader + 24 + 96 + 6 * 8 + 4 + 2;
    struct Case
    {
        const char* what;
        std::size_t offset;
        std::uint8_t value;
        AssemblyImageDamage damage;
    };
    const Case cases[] = {
        {"no DOS signature", 0, 'X', AssemblyImageDamage::kPEHeaders},
        {"no PE signature", peHeader + 1, 'X', AssemblyImageDamage::kPEHeaders},
        {"an optional header of another size", optionalHeaderSize, 0xE1, AssemblyImageDamage::kPEHeaders},
        {"no sections", sectionCount, 0, AssemblyImageDamage::kPEHeaders},
        {"a debug directory outside every section", debugDirectorySize, 0x3A, AssemblyImageDamage::kPEHeaders},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string damaged = engine;
        damaged[c.offset] = static_cast<char>(c.value);
        // The section count is two bytes wide, so the high byte is cleared as well to make it
        // truly 0.
        if (c.offset == sectionCount)
            damaged[c.offset + 1] = 0;
        EXPECT_EQ(CheckAssemblyImage(damaged.data(), damaged.size()), c.damage);
    }
    // A file cut in half is reported as header damage, and so is an empty one with a null pointer,
    // which has nothing to read.
    EXPECT_EQ(CheckAssemblyImage(engine.data(), engine.size() / 2), AssemblyImageDamage::kPEHeaders);
    EXPECT_EQ(CheckAssemblyImage(nullptr, 0), AssemblyImageDamage::kPEHeaders);
}
