#pragma once
// The stored layouts of the bit-packed arrays that data files use where they trade
// precision for size: an integer form, a quantised float form and a quaternion form, all
// stored under the type name "PackedBitVector". This header holds the records and their
// transfer; packing and unpacking come with the codecs that use them.

#include "Runtime/Serialize/SerializeTraits.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct Quaternionf;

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

    // The smallest width b with every value below 2^b (0 when all are 0), then the values.
    void PackUInt16(const std::uint16_t* values, std::size_t count);
    void PackUInt32(const std::uint32_t* values, std::size_t count);
    // Writes all m_NumItems items into output sized by the caller (16-bit slots keep the
    // low bits). False, writing nothing, for a malformed vector.
    bool UnpackUInt16(std::uint16_t* output) const;
    bool UnpackUInt32(std::uint32_t* output) const;
    // Width at most 32 and enough bytes for every item.
    bool IsWellFormed() const;
    // Item i of a well-formed vector, i below m_NumItems, read byte by byte: the reference
    // that the unpacking calls' word-wide reads match.
    std::uint32_t GetItem(std::size_t index) const;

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

    // Quantises the values over their range to bitSize bits; widenByRange adds
    // ceil(log2(range)) bits so that the step stays near 2^-bitSize units.
    void PackFloats(const float* values, std::size_t count, int bitSize, bool widenByRange);
    // Writes count items beginning with item first; a count of -1 means every item from
    // first on. False, writing nothing, for a malformed vector or a range past its items.
    bool UnpackFloats(float* output, std::size_t first, long count) const;
    bool IsWellFormed() const;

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

    // A 3-bit header (the omitted largest component and its sign), then the other three
    // components in 9, 10 and 10 bits, the 9 going to the component after the omitted one.
    void PackQuats(const Quaternionf* values, std::size_t count);
    // Writes all m_NumItems quaternions; false, writing nothing, for too few bytes.
    bool UnpackQuats(Quaternionf* output) const;
    bool IsWellFormed() const;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_NumItems, "m_NumItems", "UInt32");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
    }
};
