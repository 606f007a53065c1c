// Reads a class with fields of every kind through the converting reader, driven by a
// mutated stored tree and mutated bytes, then through the fast reader of the data's byte
// order. Nothing may crash, leak, hang or allocate beyond what the bytes can hold.
#include "Fuzz/Runtime/Serialize/SafeBinaryReadFuzzTarget.h"
#include "Runtime/Serialize/TransferFunctions/FastBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/VectorCache.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterFieldRename("FuzzTarget", "m_OldName", "m_NewName");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::uint8_t flags = data[0];
    const std::size_t treeSize = data[1] | (static_cast<std::size_t>(data[2]) << 8);
    if (size - 3 < treeSize)
        return 0;
    const bool bigEndian = (flags & kFuzzBigEndian) != 0;
    std::uint32_t options = bigEndian ? static_cast<std::uint32_t>(kSwapEndianess) : 0u;
    if (flags & kFuzzFileReferences)
        options |= kReadWriteFromSerializedFile;

    const std::vector<std::uint8_t> treeBytes(data + 3, data + 3 + treeSize);
    TypeTree stored;
    const std::uint8_t* cursor = treeBytes.data();
    if (!TypeTree::Read(stored, cursor, treeBytes.data() + treeBytes.size(), 6, bigEndian))
        return 0;

    std::vector<std::uint8_t> bytes(data + 3 + treeSize, data + size);
    VectorCache cache(bytes);
    {
        FuzzTarget target;
        SafeBinaryRead reader;
        reader.Init(cache, stored, 0, static_cast<std::int64_t>(bytes.size()), options);
        reader.Transfer(target, "Base");
        reader.GetCachedReader().End();
    }
    FuzzTarget fast;
    if (bigEndian)
    {
        FastBinaryReadSwapped reader(options);
        reader.GetCachedReader().Init(cache, 0, static_cast<std::int64_t>(bytes.size()));
        reader.Transfer(fast, "Base");
        reader.GetCachedReader().End();
    }
    else
    {
        FastBinaryRead reader(options);
        reader.GetCachedReader().Init(cache, 0, static_cast<std::int64_t>(bytes.size()));
        reader.Transfer(fast, "Base");
        reader.GetCachedReader().End();
    }
    return 0;
}
