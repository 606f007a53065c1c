#include "Runtime/Filters/Mesh/PackedBitVector.h"

#include "Runtime/Math/Quaternion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
std::uint32_t LowBitsMask(int bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}

// ceil(count·bits / 8) without overflow.
std::uint64_t BytesFor(std::uint64_t count, int bits)
{
    return (count * static_cast<std::uint64_t>(bits) + 7u) / 8u;
}

// Items of 0 bits take no bytes, so nothing in the data bounds their number; this bound
// keeps unpacking a damaged vector from allocating without limit.
constexpr std::uint64_t kMaxZeroWidthItems = 1u << 20;

bool HoldsItems(const AlignedByteVector& data, std::uint64_t count, int bits)
{
    if (bits < 0 || bits > 32 || data.bytes.size() < BytesFor(count, bits))
        return false;
    return bits > 0 || count <= kMaxZeroWidthItems;
}

class BitWriter
{
public:
    explicit BitWriter(std::vector<std::uint8_t>& bytes) : m_Bytes(bytes) {}

    void Write(std::uint32_t value, int bits)
    {
        int stored = 0;
        while (stored < bits)
        {
            const int take = std::min(8 - m_Bit, bits - stored);
            m_Bytes[m_Byte] |= static_cast<std::uint8_t>((value >> stored) << m_Bit);
            m_Bit += take;
            stored += take;
            if (m_Bit == 8)
            {
                ++m_Byte;
                m_Bit = 0;
            }
        }
    }

private:
    std::vector<std::uint8_t>& m_Bytes;
    std::size_t m_Byte = 0;
    int m_Bit = 0;
};

class BitReader
{
public:
    BitReader(const std::uint8_t* bytes, std::uint64_t firstBit) : m_Bytes(bytes), m_Byte(firstBit / 8), m_Bit(firstBit % 8) {}

    std::uint32_t Read(int bits)
    {
        std::uint64_t item = 0;
        int read = 0;
        while (read < bits)
        {
            item |= static_cast<std::uint64_t>(m_Bytes[m_Byte] >> m_Bit) << read;
            const int take = std::min(8 - m_Bit, bits - read);
            m_Bit += take;
            read += take;
            if (m_Bit == 8)
            {
                ++m_Byte;
                m_Bit = 0;
            }
        }
        return static_cast<std::uint32_t>(item) & LowBitsMask(bits);
    }

private:
    const std::uint8_t* m_Bytes;
    std::uint64_t m_Byte;
    int m_Bit;
};

// Reads the same bits as BitReader, a machine word at a time: an item of at most 32 bits
// starting anywhere in a byte lies within the 8 bytes from its first byte. Near the end
// of the data, where 8 bytes are not there to load, it reads byte by byte.
class WordBitReader
{
public:
    WordBitReader(const std::uint8_t* bytes, std::size_t size, std::uint64_t firstBit)
        : m_Bytes(bytes), m_Size(size), m_Position(firstBit)
    {
    }

    std::uint32_t Read(int bits)
    {
        const std::uint64_t byte = m_Position / 8;
        const int shift = static_cast<int>(m_Position % 8);
        m_Position += static_cast<std::uint64_t>(bits);
        if (byte + 8 > m_Size)
            return BitReader(m_Bytes, byte * 8 + static_cast<std::uint64_t>(shift)).Read(bits);
        std::uint64_t word;
        std::memcpy(&word, m_Bytes + byte, sizeof(word));
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap64(word);
        return static_cast<std::uint32_t>(word >> shift) & LowBitsMask(bits);
    }

private:
    const std::uint8_t* m_Bytes;
    std::size_t m_Size;
    std::uint64_t m_Position;
};

template <class Value>
void PackIntegers(PackedIntVector& vector, const Value* values, std::size_t count)
{
    std::uint32_t maximum = 0;
    for (std::size_t i = 0; i < count; ++i)
        maximum = std::max<std::uint32_t>(maximum, values[i]);
    int bits = 0;
    while (bits < 32 && (maximum >> bits) != 0)
        ++bits;
    vector.m_NumItems = static_cast<std::uint32_t>(count);
    vector.m_BitSize = static_cast<std::uint8_t>(bits);
    vector.m_Data.bytes.assign(BytesFor(count, bits), 0);
    BitWriter writer(vector.m_Data.bytes);
    for (std::size_t i = 0; i < count; ++i)
        writer.Write(values[i], bits);
}

template <class Value>
bool UnpackIntegers(const PackedIntVector& vector, Value* output)
{
    if (!vector.IsWellFormed())
        return false;
    if (vector.m_BitSize == 0)
    {
        std::fill(output, output + vector.m_NumItems, Value(0));
        return true;
    }
    WordBitReader reader(vector.m_Data.bytes.data(), vector.m_Data.bytes.size(), 0);
    for (std::uint32_t i = 0; i < vector.m_NumItems; ++i)
        output[i] = static_cast<Value>(reader.Read(vector.m_BitSize));
    return true;
}

// v in [0, 1] (NaN stored as 0) scaled to n bits, truncated.
std::uint32_t QuantiseUnit(float t, int bits)
{
    if (!(t > 0.0f))
        return 0;
    if (t > 1.0f)
        t = 1.0f;
    return static_cast<std::uint32_t>(static_cast<double>(t) * static_cast<double>(LowBitsMask(bits)));
}
} // namespace

void PackedIntVector::PackUInt16(const std::uint16_t* values, std::size_t count) { PackIntegers(*this, values, count); }
void PackedIntVector::PackUInt32(const std::uint32_t* values, std::size_t count) { PackIntegers(*this, values, count); }
bool PackedIntVector::UnpackUInt16(std::uint16_t* output) const { return UnpackIntegers(*this, output); }
bool PackedIntVector::UnpackUInt32(std::uint32_t* output) const { return UnpackIntegers(*this, output); }

bool PackedIntVector::IsWellFormed() const { return HoldsItems(m_Data, m_NumItems, m_BitSize); }

std::uint32_t PackedIntVector::GetItem(std::size_t index) const
{
    BitReader reader(m_Data.bytes.data(), static_cast<std::uint64_t>(index) * m_BitSize);
    return reader.Read(m_BitSize);
}

void PackedFloatVector::PackFloats(const float* values, std::size_t count, int bitSize, bool widenByRange)
{
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < count; ++i)
    {
        minimum = std::min(minimum, values[i]);
        maximum = std::max(maximum, values[i]);
    }
    m_Range = maximum - minimum;
    m_Start = minimum;

    double widened = bitSize;
    if (widenByRange)
        widened = bitSize + std::ceil(std::log2(static_cast<double>(m_Range)));
    // A zero (or not-a-number) range widens to 0 bits.
    const int bits = !(widened > 0.0) ? 0 : widened > 32.0 ? 32 : static_cast<int>(widened);

    m_NumItems = static_cast<std::uint32_t>(count);
    m_BitSize = static_cast<std::uint8_t>(bits);
    m_Data.bytes.assign(BytesFor(count, bits), 0);
    BitWriter writer(m_Data.bytes);
    const float rangeInverse = 1.0f / m_Range;
    for (std::size_t i = 0; i < count; ++i)
    {
        const float t = (values[i] - m_Start) * rangeInverse;
        writer.Write(QuantiseUnit(t, bits), bits);
    }
}

bool PackedFloatVector::IsWellFormed() const { return HoldsItems(m_Data, m_NumItems, m_BitSize); }

bool PackedFloatVector::UnpackFloats(float* output, std::size_t first, long count) const
{
    if (!IsWellFormed() || first > m_NumItems)
        return false;
    const std::size_t items = count < 0 ? m_NumItems - first : static_cast<std::size_t>(count);
    if (items > m_NumItems - first)
        return false;
    if (m_BitSize == 0)
    {
        std::fill(output, output + items, m_Start);
        return true;
    }
    const float rangeInverse = 1.0f / m_Range;
    const float scale = rangeInverse * static_cast<float>(LowBitsMask(m_BitSize));
    WordBitReader reader(m_Data.bytes.data(), m_Data.bytes.size(), static_cast<std::uint64_t>(first) * m_BitSize);
    for (std::size_t i = 0; i < items; ++i)
        output[i] = static_cast<float>(reader.Read(m_BitSize)) / scale + m_Start;
    return true;
}

void PackedQuatVector::PackQuats(const Quaternionf* values, std::size_t count)
{
    m_NumItems = static_cast<std::uint32_t>(count);
    m_Data.bytes.assign(count * 4, 0);
    BitWriter writer(m_Data.bytes);
    for (std::size_t i = 0; i < count; ++i)
    {
        const float components[4] = {values[i].x, values[i].y, values[i].z, values[i].w};
        int largest = 0;
        for (int c = 1; c < 4; ++c)
        {
            if (std::fabs(components[c]) > std::fabs(components[largest]))
                largest = c;
        }
        const std::uint32_t sign = components[largest] < 0.0f ? 1u : 0u;
        writer.Write(static_cast<std::uint32_t>(largest) | (sign << 2), 3);
        for (int c = 0; c < 4; ++c)
        {
            if (c == largest)
                continue;
            const int bits = c == (largest + 1) % 4 ? 9 : 10;
            const float unit = (components[c] + 1.0f) * 0.5f;
            writer.Write(QuantiseUnit(unit, bits), bits);
        }
    }
}

bool PackedQuatVector::IsWellFormed() const { return HoldsItems(m_Data, m_NumItems, 32); }

bool PackedQuatVector::UnpackQuats(Quaternionf* output) const
{
    if (!IsWellFormed())
        return false;
    WordBitReader reader(m_Data.bytes.data(), m_Data.bytes.size(), 0);
    for (std::uint32_t i = 0; i < m_NumItems; ++i)
    {
        // A quaternion fills one 32-bit item; its fields follow each other from bit 0.
        const std::uint32_t item = reader.Read(32);
        int at = 0;
        auto field = [&](int bits) {
            const std::uint32_t value = (item >> at) & LowBitsMask(bits);
            at += bits;
            return value;
        };
        const std::uint32_t header = field(3);
        const int omitted = static_cast<int>(header & 3u);
        float components[4] = {};
        float sum = 0.0f;
        for (int c = 0; c < 4; ++c)
        {
            if (c == omitted)
                continue;
            const int bits = c == (omitted + 1) % 4 ? 9 : 10;
            components[c] = static_cast<float>(field(bits)) / (static_cast<float>(LowBitsMask(bits)) * 0.5f) - 1.0f;
            sum += components[c] * components[c];
        }
        components[omitted] = std::sqrt(1.0f - sum);
        if (header & 4u)
            components[omitted] = -components[omitted];
        output[i] = Quaternionf{components[0], components[1], components[2], components[3]};
    }
    return true;
}
