#pragma once
// The back-end that builds a class's type tree from its transfer routine: one node per
// field, sizes summed upwards, alignment and versions marked.

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstdint>

class TypeTreeBuilder : public TransferBase
{
public:
    // The tree is the root to fill; with an object address, fields inside
    // [address, address + size) record their byte offset.
    TypeTreeBuilder(TypeTree& root, std::uint32_t options, const void* objectAddress = nullptr,
                    std::int64_t objectSize = 0);

    bool IsReading() const { return false; }
    bool IsWriting() const { return false; }
    bool IsBuildingTypeTree() const { return true; }
    bool IsRemappingPPtrs() const { return false; }

    template <class T>
    void Transfer(T& data, const char* name, std::uint32_t fieldFlags = 0)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(&data), fieldFlags);
    }

    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, std::uint32_t fieldFlags = 0)
    {
        BeginField(name, typeName, &data, fieldFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndField();
    }

    template <class T>
    void TransferBasicData(T&)
    {
        m_Current->byteCount = static_cast<std::int32_t>(sizeof(T));
        m_Position += static_cast<std::int64_t>(sizeof(T));
    }

    // One "data" element stands for all of them.
    template <class C>
    void TransferArray(C& data, const char* name = "Array", std::uint32_t fieldFlags = 0)
    {
        std::int32_t count = static_cast<std::int32_t>(data.size());
        BeginArray(name, "Array", &count, fieldFlags);
        ContainerElementType<C> element{};
        Transfer(element, "data");
        EndArray();
    }

    // Adds the hidden file reference pair; the pointer itself is left alone.
    bool TransferPPtr(std::int32_t& instanceID);

    void TransferTypelessData(const char* name, std::int32_t& byteCount, std::int64_t& position,
                              std::uint32_t fieldFlags = 0);
    void EndTypelessData() {}
    // The second half of typeless data is nothing to a tree.
    void TypelessDataContent(std::int64_t, std::int64_t, std::int32_t, void*) { EndTypelessData(); }

    void Align();
    void SetClassVersion(int version);
    void AddCurrentFieldFlags(std::uint32_t fieldFlags)
    {
        if (m_Current != nullptr)
            m_Current->fieldFlags |= fieldFlags;
    }

    void BeginField(const char* name, const char* typeName, void* fieldAddress, std::uint32_t fieldFlags);
    void EndField();
    void BeginArray(const char* name, const char* typeName, void* countAddress, std::uint32_t fieldFlags);
    void EndArray();

private:
    TypeTree& m_Root;
    TypeTree* m_Current = nullptr;
    const char* m_ObjectAddress;
    std::int64_t m_ObjectSize;
    std::int32_t m_NodeCounter = 0;
    std::int64_t m_Position = 0;
};

// The tree of a value of a plain type (a struct with a Transfer routine, a container or
// a primitive) under a root of the given name.
template <class T>
void BuildTypeTreeOfValue(T& data, TypeTree& tree, std::uint32_t options = 0, const char* rootName = "Base")
{
    tree.Clear();
    TypeTreeBuilder builder(tree, options, &data, static_cast<std::int64_t>(sizeof(T)));
    builder.Transfer(data, rootName);
}

// The fewest bytes that one value of T takes in a stream, measured once from its tree.
template <class T>
std::int64_t MinimumStreamBytes()
{
    if constexpr (SerializeTraits<T>::kIsBasicType || SerializeTraits<T>::kIsMemoryImage)
        return static_cast<std::int64_t>(sizeof(T));
    else
    {
        static const std::int64_t bytes = [] {
            T value{};
            TypeTree tree;
            BuildTypeTreeOfValue(value, tree);
            return MinimumStoredByteCount(tree);
        }();
        return bytes;
    }
}
