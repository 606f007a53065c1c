/*
 * Walks an object's fields through SerializeTraits without touching any stream, and hands each
 * pointer it meets in TransferPPtr to the functor. Transfer pushes the field's flags before going
 * into a field and pops them after, so the functor sees the flags of all enclosing fields
 * combined. Types made of plain values are passed over at once, which spares walking large number
 * arrays.
 */
#pragma once
// The back-end that visits every persistent pointer of an object with the field flags
// in force, and may store a new instance ID into each.

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

#include <cstdint>
#include <vector>

class PPtrRemapFunctor
{
public:
    virtual ~PPtrRemapFunctor() = default;
    // Called whether or not results are stored back; the returned ID is dropped when they are not,
    // so a functor can also just collect pointers.
    virtual std::int32_t Remap(std::int32_t instanceID, std::uint32_t fieldFlags) = 0;
};

class PPtrRemapTransfer : public TransferBase
{
public:
    // The flag stack starts with one entry of 0, so its top exists before the first field is
    // entered. The functor is held by reference and must outlive this object.
    PPtrRemapTransfer(PPtrRemapFunctor& functor, bool writeBack, std::uint32_t options = 0)
        : TransferBase(options), m_Functor(functor), m_WriteBack(writeBack), m_FlagStack(1, 0u)
    {
    }

    bool IsReading() const { return false; }
    bool IsWriting() const { return false; }
    bool IsBuildingTypeTree() const { return false; }
    bool IsRemappingPPtrs() const { return true; }

    template <class T>
    void Transfer(T& data, const char*, std::uint32_t fieldFlags = 0)
    {
        // Plain numbers hold no pointers.
        if constexpr (!SerializeTraits<T>::kIsBasicType && !SerializeTraits<T>::kIsMemoryImage)
        {
            // A field with flags 4 inside one with flags 1 is visited with 5; the pop brings back
            // 1 for its next sibling.
            PushFieldFlags(fieldFlags);
            SerializeTraits<T>::Transfer(data, *this);
            PopFieldFlags();
        }
    }

    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char*, std::uint32_t fieldFlags = 0)
    {
        Transfer(data, name, fieldFlags);
    }

    template <class T>
    void TransferBasicData(T&)
    {
    }

    template <class C>
    void TransferArray(C& data, const char* = "Array", std::uint32_t = 0)
    {
        typedef ContainerElementType<C> Element;
        if constexpr (SerializeTraits<Element>::kIsBasicType || SerializeTraits<Element>::kIsMemoryImage)
            return;
        else if constexpr (IsAssociativeContainer<C>::value)
        {
            // Keys cannot be changed inside an associative container, so copies are visited and
            // the container is refilled from them. Without write-back the copies are dropped once
            // the functor has seen them.
            std::vector<Element> elements = CopyContainerToVector(data);
            TransferArray(elements);
            if (m_WriteBack)
                AssignContainerFromVector(data, elements);
        }
        else
        {
            // Elements pass no flags of their own and so take on those of the array's field.
            ForEachElement(data, [this](Element& element) { Transfer(element, "data"); });
        }
    }

    bool TransferPPtr(std::int32_t& instanceID)
    {
        // The result says whether instanceID was stored into, even if the new ID equals the old
        // one.
        const std::int32_t remapped = m_Functor.Remap(instanceID, GetCurrentFieldFlags());
        if (!m_WriteBack)
            return false;
        instanceID = remapped;
        return true;
    }

    void TransferTypelessData(const char*, std::int32_t&, std::int64_t&, std::uint32_t = 0) {}
    void TypelessDataContent(std::int64_t, std::int64_t, std::int32_t, void*) {}
    void Align() {}
    void SetClassVersion(int) {}

    // Whether remapped instance IDs are stored back.
    bool IsWritingBack() const { return m_WriteBack; }

    // Flags accumulate down nested fields: a pushed set is the top set or the field's own.
    void PushFieldFlags(std::uint32_t fieldFlags) { m_FlagStack.push_back(m_FlagStack.back() | fieldFlags); }
    // Must pair with a push: one pop too many removes the base entry that GetCurrentFieldFlags
    // relies on.
    void PopFieldFlags() { m_FlagStack.pop_back(); }
    std::uint32_t GetCurrentFieldFlags() const { return m_FlagStack.back(); }
    std::size_t GetFieldFlagDepth() const { return m_FlagStack.size(); }

private:
    PPtrRemapFunctor& m_Functor;
    bool m_WriteBack;
    std::vector<std::uint32_t> m_FlagStack;
};
