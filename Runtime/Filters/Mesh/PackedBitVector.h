#pragma once
// The stored layouts of the bit-packed arrays that data files use where they trade
// precision for size: an integer form, a quantised float form and a quaternion form, all
// stored under the type name "PackedBitVector". This header holds the records and their
// transfer; packing and unpacking come with the codecs that use them.

#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>
#include <vector>

// A byte list whose stream is aligned to 4 bytes right after its bytes, inside the field.
struct AlignedByteVector
{
    std::vector<std::uint8_t> bytes;
};

template <>
struct SerializeTraits<AlignedByteVector>
{
    static const char* GetTypeString(const AlignedByteVector*) { return "vector"; }
    template <class TransferFunction>
    static void Transfer(AlignedByteVector& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data.bytes, "Array", 0);
        transfer.Align();
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsMemoryImage = false;
};

struct PackedIntVector
{
    std::uint32_t m_NumItems = 0;
    std::uint8_t m_BitSize = 0;
    AlignedByteVector m_Data;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_NumItems, "m_NumItems", "UInt32");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

struct PackedFloatVector
{
    std::uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    std::uint8_t m_BitSize = 0;
    AlignedByteVector m_Data;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_NumItems, "m_NumItems", "UInt32");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

// Every item is 32 bits wide, so this form stores no bit size.
struct PackedQuatVector
{
    std::uint32_t m_NumItems = 0;
    AlignedByteVector m_Data;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_NumItems, "m_NumItems", "UInt32");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
    }
};
