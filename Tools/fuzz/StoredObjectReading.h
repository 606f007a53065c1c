#pragma once
// What the fuzz targets that read one stored object share: an unregistered object of a
// class, the type tree the class writes, reading bytes into an object through the fast
// reader (native or swapped) or the converting reader against that tree, and writing an
// object's stored fields back.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ObjectModelSetup.h"
#include "Runtime/Serialize/TransferFunctions/FastBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/VectorCache.h"
#include "Tools/fuzz/StoredObjectInput.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

// An object of the class made outside the object table, deleted with the handle.
struct FuzzObjectHandle
{
    Object* object;
    explicit FuzzObjectHandle(int classID)
        : object(CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Unregistered))
    {
    }
    ~FuzzObjectHandle() { DeleteObjectWithAllocator(object); }
    FuzzObjectHandle(const FuzzObjectHandle&) = delete;
    FuzzObjectHandle& operator=(const FuzzObjectHandle&) = delete;
};

// The same for a class known where it is made: `*handle` is the object of that class.
template <class T>
struct FuzzObjectOf : FuzzObjectHandle
{
    FuzzObjectOf() : FuzzObjectHandle(T::kClassID) {}
    T& operator*() const { return *static_cast<T*>(object); }
    T* operator->() const { return static_cast<T*>(object); }
};

// The type tree objects of the class write, built once per class.
inline const TypeTree& FuzzClassTypeTree(int classID)
{
    static std::map<int, TypeTree> trees;
    auto found = trees.find(classID);
    if (found == trees.end())
    {
        FuzzObjectHandle handle(classID);
        found = trees.emplace(classID, TypeTree()).first;
        BuildTypeTree(*handle.object, found->second, 0);
    }
    return found->second;
}

// One fast reader of the byte order over the cache's bytes.
template <class Reader>
void ReadFuzzedObjectWith(VectorCache& cache, std::size_t size, int flags, Object& object)
{
    Reader reader(flags);
    reader.GetCachedReader().Init(cache, 0, static_cast<std::int64_t>(size));
    object.VirtualTransfer(reader);
    reader.GetCachedReader().End();
}

// Reads the bytes into the object through the fast reader of the byte order.
inline void ReadFuzzedObjectFast(std::vector<std::uint8_t> bytes, int flags, bool bigEndian, Object& object)
{
    VectorCache cache(bytes);
    if (bigEndian)
        ReadFuzzedObjectWith<FastBinaryReadSwapped>(cache, bytes.size(), flags, object);
    else
        ReadFuzzedObjectWith<FastBinaryRead>(cache, bytes.size(), flags, object);
}

// Reads the bytes into the object with the transfer flags: `safe` through the converting
// reader against the stored tree, otherwise through the fast reader of the byte order.
inline void ReadFuzzedObject(std::vector<std::uint8_t> bytes, const TypeTree& stored, int flags, bool bigEndian,
                             bool safe, Object& object)
{
    if (!safe)
    {
        ReadFuzzedObjectFast(std::move(bytes), flags, bigEndian, object);
        return;
    }
    VectorCache cache(bytes);
    SafeBinaryRead reader;
    reader.Init(cache, stored, 0, static_cast<std::int64_t>(bytes.size()),
                static_cast<std::uint32_t>(flags) | (bigEndian ? static_cast<std::uint32_t>(kSwapEndianess) : 0u));
    object.VirtualTransfer(reader);
    reader.GetCachedReader().End();
}

// The same without flags, against the class's own tree.
inline void ReadFuzzedObject(std::vector<std::uint8_t> bytes, int classID, bool bigEndian, bool safe, Object& object)
{
    ReadFuzzedObject(std::move(bytes), FuzzClassTypeTree(classID), 0, bigEndian, safe, object);
}

// A stored-object input read both ways: into an object of the class through the fast
// reader of the input's byte order, then, when the input carries a tree, into another
// through the converting reader against it; each object read is handed to `exercise`.
template <class T>
void ReadStoredObjectInputBothWays(const StoredObjectInput& input, const std::function<void(T&)>& exercise)
{
    {
        FuzzObjectOf<T> fast;
        ReadFuzzedObjectFast(input.bytes, 0, input.bigEndian, *fast);
        exercise(*fast);
    }
    if (input.hasTree)
    {
        FuzzObjectOf<T> safe;
        ReadFuzzedObject(input.bytes, input.tree, 0, input.bigEndian, true, *safe);
        exercise(*safe);
    }
}

// The object's stored fields as the fast reader of this byte order reads them back.
inline std::vector<std::uint8_t> WriteFuzzedObject(Object& object, int flags = 0)
{
    std::vector<std::uint8_t> bytes;
    WriteObjectToBuffer(object, bytes, static_cast<std::uint32_t>(flags));
    return bytes;
}
