#pragma once
// The readers of objects whose stored layout equals the current one: values come
// straight out of the locked block in stream order, in native byte order
// (FastBinaryRead) or reversed (FastBinaryReadSwapped).

#include "Runtime/Serialize/CacheWrap.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

class SharedArrayBlock;

template <class Derived, bool kSwap>
class StreamedBinaryRead : public TransferBase
{
public:
    explicit StreamedBinaryRead(std::uint32_t options = 0)
        : TransferBase(options | (kSwap ? static_cast<std::uint32_t>(kSwapEndianess) : 0u))
    {
    }

    BlockCacheReader& GetCachedReader() { return m_Cache; }

    bool IsReading() const { return true; }
    bool IsWriting() const { return false; }
    bool IsBuildingTypeTree() const { return false; }
    bool IsRemappingPPtrs() const { return false; }

    template <class T>
    void Transfer(T& data, const char*, std::uint32_t = 0)
    {
        SerializeTraits<T>::Transfer(data, Self());
    }

    template <class T>
    void TransferWithTypeString(T& data, const char*, const char*, std::uint32_t = 0)
    {
        SerializeTraits<T>::Transfer(data, Self());
    }

    template <class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            std::uint8_t byte;
            m_Cache.Read(&byte, 1);
            data = byte != 0;
        }
        else
        {
            m_Cache.Read(&data, sizeof(T));
            if constexpr (kSwap)
                SwapEndianBytes(data);
        }
    }

    template <class C>
    void TransferArray(C& data, const char* = "Array", std::uint32_t = 0)
    {
        ReadArray(data, NoInspection());
    }

    // Reads a vector as TransferArray does and shows its elements to the caller while they
    // are fresh in the processor's cache. A run lying in the locked block is handed to
    // inspect.CopyIn(data, source, count, arrayBlock), which makes data hold copies of the
    // count elements (in the array block, if it likes, when one was set) and looks at each
    // as it copies it, so the run is read from memory once; elements read any other way
    // are handed to inspect(first, count) once in the vector.
    template <class Element, class Allocator, class Inspect>
    void TransferArrayInspected(std::vector<Element, Allocator>& data, Inspect&& inspect)
    {
        ReadArray(data, inspect);
    }

private:
    template <class C, class Inspect>
    void ReadArray(C& data, Inspect&& inspect)
    {
        typedef ContainerElementType<C> Element;
        if constexpr (IsAssociativeContainer<C>::value)
        {
            std::vector<Element> elements;
            TransferArray(elements);
            AssignContainerFromVector(data, elements);
        }
        else
        {
            std::int32_t count = 0;
            TransferBasicData(count);
            if (!m_Cache.AcceptArray(m_Cache.GetPosition(), count, MinimumStreamBytes<Element>()))
                count = 0;
            if constexpr (CanReadInOneRun<C>())
            {
                const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(Element);
                // A run inside the locked block is copied straight into the container, so
                // its elements are not first filled with zeros.
                if (const std::uint8_t* run = m_Cache.TakeInPlace(bytes, alignof(Element)))
                {
                    const Element* first = reinterpret_cast<const Element*>(run);
                    if constexpr (kSwap || std::is_same_v<std::remove_cvref_t<Inspect>, NoInspection>)
                        data.assign(first, first + count);
                    else
                        inspect.CopyIn(data, first, static_cast<std::size_t>(count), m_ArrayBlock);
                }
                else
                {
                    data.resize(static_cast<std::size_t>(count));
                    if (count != 0)
                        m_Cache.ReadDirect(&*data.begin(), static_cast<std::int64_t>(bytes));
                    if constexpr (!kSwap)
                        inspect(data.data(), data.size());
                }
                if (count != 0)
                {
                    if constexpr (kSwap && sizeof(Element) > 1)
                    {
                        for (Element& element : data)
                            SwapEndianBytes(element);
                    }
                }
                if constexpr (kSwap)
                    inspect(data.data(), data.size());
            }
            else
            {
                data.resize(static_cast<std::size_t>(count));
                ForEachElement(data, [this](Element& element) { Transfer(element, "data"); });
                if constexpr (IsContiguousContainer<C>::value)
                    inspect(data.data(), data.size());
            }
        }
    }

public:

    // The stored pair becomes an instance ID: through the persistent manager for data
    // from a serialized file, else the first word is the ID itself.
    bool TransferPPtr(std::int32_t& instanceID)
    {
        std::int32_t fileID = 0;
        std::int32_t pathID = 0;
        TransferBasicData(fileID);
        TransferBasicData(pathID);
        if (NeedsInstanceIDRemapping())
            FileAndPathIDToInstanceID(fileID, pathID, instanceID);
        else
            instanceID = fileID;
        return true;
    }

    // Notes where the bytes start and steps over them; ReadTypelessDataAt fetches them.
    void TransferTypelessData(const char*, std::int32_t& byteCount, std::int64_t& position, std::uint32_t = 0)
    {
        std::int32_t count = 0;
        TransferBasicData(count);
        if (!m_Cache.AcceptArray(m_Cache.GetPosition(), count, 1))
            count = 0;
        byteCount = count;
        position = m_Cache.GetPosition();
        m_Cache.Skip(count);
        m_Cache.Align4();
    }

    void ReadTypelessDataAt(std::int64_t position, std::int64_t offset, std::int32_t size, void* destination)
    {
        if (destination == nullptr || size == 0)
            return;
        const std::int64_t resume = m_Cache.GetPosition();
        m_Cache.SeekToPosition(position + offset);
        m_Cache.ReadDirect(destination, size);
        m_Cache.SeekToPosition(resume);
    }

    void TypelessDataContent(std::int64_t position, std::int64_t offset, std::int32_t size, void* data)
    {
        ReadTypelessDataAt(position, offset, size, data);
    }

    void Align() { m_Cache.Align4(); }
    void SetClassVersion(int) {}

    // Memory the caller offers for the arrays that inspecting reads copy in (see
    // TransferArrayInspected), for the length of one object's read; null for none. The
    // reader only passes it on.
    void SetArrayBlock(SharedArrayBlock* block) { m_ArrayBlock = block; }
    SharedArrayBlock* GetArrayBlock() const { return m_ArrayBlock; }

protected:
    // What plain reads show their elements to: nothing looks at them.
    struct NoInspection
    {
        template <class Element>
        void operator()(const Element*, std::size_t) const
        {
        }
    };

    Derived& Self() { return static_cast<Derived&>(*this); }

    // Arrays of plain fixed-size values in one contiguous run are copied in one piece;
    // reversed byte order allows it for single numbers only.
    template <class C>
    static constexpr bool CanReadInOneRun()
    {
        typedef ContainerElementType<C> Element;
        if constexpr (!IsContiguousContainer<C>::value || !IsMemoryImageType<Element>())
            return false;
        else if constexpr (kSwap)
            return SerializeTraits<Element>::kIsBasicType;
        else
            return true;
    }

    BlockCacheReader m_Cache;
    SharedArrayBlock* m_ArrayBlock = nullptr;
};

class FastBinaryRead : public StreamedBinaryRead<FastBinaryRead, false>
{
public:
    using StreamedBinaryRead::StreamedBinaryRead;
};

class FastBinaryReadSwapped : public StreamedBinaryRead<FastBinaryReadSwapped, true>
{
public:
    using StreamedBinaryRead::StreamedBinaryRead;
};
