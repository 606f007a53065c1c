#pragma once
// Runs values of plain types through the back-ends over byte vectors, and makes
// big-endian twins of native data by following its type tree.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/FastBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/VectorCache.h"

#include <cstdint>
#include <vector>

typedef std::vector<std::uint8_t> Bytes;

template <class T>
Bytes WriteNative(T& value, std::uint32_t options = 0)
{
    Bytes bytes;
    VectorCache cache(bytes);
    BinaryWrite writer(options);
    writer.GetCachedWriter().Init(cache, 0);
    writer.Transfer(value, "Base");
    writer.GetCachedWriter().End();
    return bytes;
}

template <class T>
TypeTree TreeOf(T value = T(), std::uint32_t options = 0)
{
    TypeTree tree;
    BuildTypeTreeOfValue(value, tree, options);
    return tree;
}

// Reads with FastBinaryRead or FastBinaryReadSwapped; returns the end position.
template <class Reader, class T>
std::int64_t ReadStreamed(const Bytes& bytes, T& value, std::uint32_t options = 0)
{
    Bytes copy = bytes;
    VectorCache cache(copy);
    Reader reader(options);
    reader.GetCachedReader().Init(cache, 0, static_cast<std::int64_t>(copy.size()));
    reader.Transfer(value, "Base");
    return reader.GetCachedReader().End();
}

template <class T>
std::int64_t ReadSafe(const TypeTree& stored, const Bytes& bytes, T& value, std::uint32_t options = 0,
                      const char* rootName = "Base")
{
    Bytes copy = bytes;
    VectorCache cache(copy);
    SafeBinaryRead reader;
    reader.Init(cache, stored, 0, static_cast<std::int64_t>(copy.size()), options);
    reader.Transfer(value, rootName);
    return reader.GetCachedReader().End();
}

// The same for an engine object, through its own VirtualTransfer.
inline TypeTree ObjectTreeOf(Object& object)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    object.VirtualTransfer(builder);
    return tree;
}

inline Bytes WriteObjectNative(Object& object)
{
    Bytes bytes;
    VectorCache cache(bytes);
    BinaryWrite writer(0);
    writer.GetCachedWriter().Init(cache, 0);
    object.VirtualTransfer(writer);
    writer.GetCachedWriter().End();
    return bytes;
}

template <class Reader>
std::int64_t ReadObjectStreamed(const Bytes& bytes, Object& object)
{
    Bytes copy = bytes;
    VectorCache cache(copy);
    Reader reader(0);
    reader.GetCachedReader().Init(cache, 0, static_cast<std::int64_t>(copy.size()));
    object.VirtualTransfer(reader);
    return reader.GetCachedReader().End();
}

inline void ReadObjectSafe(const TypeTree& stored, const Bytes& bytes, Object& object, std::uint32_t options)
{
    Bytes copy = bytes;
    VectorCache cache(copy);
    SafeBinaryRead reader;
    reader.Init(cache, stored, 0, static_cast<std::int64_t>(copy.size()), options);
    object.VirtualTransfer(reader);
}

// The big-endian twin of native data, made by the data writer; a tree that does not
// describe the data fails the test.
Bytes SwapStoredBytes(const TypeTree& tree, const Bytes& native);
