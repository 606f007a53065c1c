/*
 * Writes an object by sending its fields through SerializeTraits, which call back into this class
 * until plain values reach TransferBasicData and the block cache. Names, type strings and field
 * flags are ignored, so the order of the calls alone fixes the layout, and a reader must make the
 * same calls in the same order. Typeless bytes take two steps: the count is written first and the
 * position after it is handed out, then WriteTypelessData seeks there to fill them in.
 */
#pragma once
// The writer of objects in native byte order: values go straight into the locked block
// in stream order.

#include "Runtime/Serialize/CacheWrap.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

#include <cstdint>
#include <type_traits>
#include <vector>

class BinaryWrite : public TransferBase
{
public:
    explicit BinaryWrite(std::uint32_t options = 0) : TransferBase(options) {}

    BlockCacheWriter& GetCachedWriter() { return m_Cache; }

    bool IsReading() const { return false; }
    bool IsWriting() const { return true; }
    bool IsBuildingTypeTree() const { return false; }
    bool IsRemappingPPtrs() const { return false; }

    template <class T>
    void Transfer(T& data, const char*, std::uint32_t = 0)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }

    template <class T>
    void TransferWithTypeString(T& data, const char*, const char*, std::uint32_t = 0)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }

    template <class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // A bool is stored as one byte holding 0 or 1, whatever its size in memory; the
            // streamed readers take one byte back.
            const std::uint8_t byte = data ? 1 : 0;
            m_Cache.Write(&byte, 1);
        }
        else
            m_Cache.Write(&data, sizeof(T));
    }

    template <class C>
    void TransferArray(C& data, const char* = "Array", std::uint32_t = 0)
    {
        typedef ContainerElementType<C> Element;
        if constexpr (IsAssociativeContainer<C>::value)
        {
            // The elements are copied to a vector first, so the stream holds a count followed by
            // the elements, as for any other array.
            std::vector<Element> elements = CopyContainerToVector(data);
            TransferArray(elements);
        }
        else
        {
            std::int32_t count = static_cast<std::int32_t>(data.size());
            TransferBasicData(count);
            if constexpr (IsContiguousContainer<C>::value && IsMemoryImageType<Element>())
            {
                // An empty container has no first element to dereference, so only its count of 0
                // is written.
                if (count != 0)
                    m_Cache.WriteLarge(&*data.begin(), static_cast<std::int64_t>(count) * sizeof(Element));
            }
            else
            {
                ForEachElement(data, [this](Element& element) { Transfer(element, "data"); });
            }
        }
    }

    // Pointers of data for a serialized file become (file ID, path ID) of the file
    // being written; otherwise the instance ID and a 0 word.
    bool TransferPPtr(std::int32_t& instanceID)
    {
        // The conversion works on local copies, so the object being written keeps its instance ID.
        // The result is false because nothing was stored into instanceID, where the readers return
        // true.
        std::int32_t fileID = instanceID;
        std::int32_t pathID = 0;
        if (NeedsInstanceIDRemapping())
            InstanceIDToFileAndPathID(instanceID, fileID, pathID);
        TransferBasicData(fileID);
        TransferBasicData(pathID);
        return false;
    }

    // Writes the count and notes where the bytes go; WriteTypelessData puts them there.
    void TransferTypelessData(const char*, std::int32_t& byteCount, std::int64_t& position, std::uint32_t = 0)
    {
        TransferTypelessDataSize(byteCount, position);
    }

    void TransferTypelessDataSize(std::int32_t& byteCount, std::int64_t& position)
    {
        TransferBasicData(byteCount);
        // Taken after the count went out: with the count at 100, position is 104.
        position = m_Cache.GetPosition();
    }

    void WriteTypelessData(std::int64_t position, std::int64_t offset, std::int32_t size, const void* data)
    {
        // Without data nothing is written, no padding either, and the cursor stays where it was.
        if (data == nullptr)
            return;
        m_Cache.SeekToPosition(position + offset);
        m_Cache.WriteLarge(data, size);
        // The cursor is left at the end of this piece, so padding and later fields follow it:
        // position 104, offset 0 and size 10 give 114 before aligning.
        m_Cache.SeekToPosition(position + offset + size);
        m_Cache.Align4();
    }

    void TypelessDataContent(std::int64_t position, std::int64_t offset, std::int32_t size, void* data)
    {
        WriteTypelessData(position, offset, size, data);
    }

    void Align() { m_Cache.Align4(); }
    void SetClassVersion(int) {}

private:
    BlockCacheWriter m_Cache;
};
