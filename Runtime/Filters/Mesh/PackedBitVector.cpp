#include "Runtime/Filters/Mesh/PackedBitVector.h"

#include "Runtime/Filters/Mesh/PackedQuatLanes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Utilities/ProcessorFeatures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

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

// Calls store(i, item) for `count` items of `bits` bits from firstBit on, reading the same
// bits as BitReader but a machine word at a time: an item of at most 32 bits starting
// anywhere in a byte lies within the 8 bytes from its first byte. Items too near the end
// of the data for 8 bytes to load are read byte by byte.
template <class Store>
void ReadItemsByWord(const std::uint8_t* bytes, std::size_t size, std::uint64_t firstBit, int bits,
                     std::size_t count, Store store)
{
    const std::uint32_t mask = LowBitsMask(bits);
    // Items starting below this bit have their 8 bytes inside the data.
    const std::uint64_t wordEnd = size >= 8 ? (static_cast<std::uint64_t>(size) - 7) * 8 : 0;
    std::size_t wordItems = 0;
    if (wordEnd > firstBit)
        wordItems = static_cast<std::size_t>(
            std::min<std::uint64_t>(count, (wordEnd - firstBit + static_cast<std::uint64_t>(bits) - 1) / bits));
    std::uint64_t position = firstBit;
    for (std::size_t i = 0; i < wordItems; ++i, position += static_cast<std::uint64_t>(bits))
    {
        std::uint64_t word;
        std::memcpy(&word, bytes + position / 8, sizeof(word));
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap64(word);
        store(i, static_cast<std::uint32_t>(word >> (position % 8)) & mask);
    }
    BitReader reader(bytes, position);
    for (std::size_t i = wordItems; i < count; ++i)
        store(i, reader.Read(bits));
}

std::uint64_t LoadLittleEndianWord(const std::uint8_t* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof(word));
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

// Eight items of kBits bits fill kBits bytes exactly, so in a run of such groups each
// item's byte offset and shift are constants: one load, one shift and one mask per item.
// Reads whole groups from the byte-aligned firstByte on while every load stays inside the
// data; answers how many items it read (a multiple of 8).
template <int kBits, class Store>
std::size_t ReadItemGroups(const std::uint8_t* bytes, std::size_t size, std::size_t firstByte, std::size_t count,
                           Store& store)
{
    constexpr std::uint32_t mask = kBits >= 32 ? 0xFFFFFFFFu : (1u << kBits) - 1u;
    // The last item of a group loads 8 bytes from its own first byte.
    constexpr std::size_t kLastLoadEnd = (7 * kBits) / 8 + 8;
    std::size_t groups = count / 8;
    if (size < firstByte + kLastLoadEnd)
        return 0;
    groups = std::min(groups, (size - firstByte - kLastLoadEnd) / kBits + 1);
    const std::uint8_t* group = bytes + firstByte;
    for (std::size_t g = 0; g < groups; ++g, group += kBits)
    {
        [&]<std::size_t... kItem>(std::index_sequence<kItem...>) {
            ((store(g * 8 + kItem, static_cast<std::uint32_t>(LoadLittleEndianWord(group + kItem * kBits / 8) >>
                                                              (kItem * kBits % 8)) &
                                       mask)),
             ...);
        }(std::make_index_sequence<8>());
    }
    return groups * 8;
}

template <class Store, int... kBits>
std::size_t ReadItemGroupsOfWidth(int bits, const std::uint8_t* bytes, std::size_t size, std::size_t firstByte,
                                  std::size_t count, Store& store, std::integer_sequence<int, kBits...>)
{
    std::size_t read = 0;
    // The fold stops at the matching width; only its side effect on `read` is wanted.
    static_cast<void>(
        ((bits == kBits + 1 ? (read = ReadItemGroups<kBits + 1>(bytes, size, firstByte, count, store), true) : false) ||
         ...));
    return read;
}

// Calls store(i, item) for `count` items of `bits` bits (1 to 32) from firstBit on, the
// same bits BitReader reads: items up to the first byte-aligned group one by one, then
// whole groups of eight through the width's own unrolled reader, the rest one by one.
template <class Store>
void ReadItems(const std::uint8_t* bytes, std::size_t size, std::uint64_t firstBit, int bits, std::size_t count,
               Store store)
{
    // Item positions are multiples of the width, so an aligned group starts every 8 items
    // counted from bit 0, and at every item for whole-byte widths.
    const std::uint64_t firstItem = firstBit / static_cast<std::uint64_t>(bits);
    std::size_t head = bits % 8 == 0 ? 0 : static_cast<std::size_t>((8 - firstItem % 8) % 8);
    if (firstBit % static_cast<std::uint64_t>(bits) != 0)
        head = count;
    head = std::min(head, count);
    ReadItemsByWord(bytes, size, firstBit, bits, head, store);
    const std::uint64_t groupBit = firstBit + static_cast<std::uint64_t>(head) * static_cast<std::uint64_t>(bits);
    auto shifted = [&store, head](std::size_t i, std::uint32_t item) { store(head + i, item); };
    const std::size_t grouped = ReadItemGroupsOfWidth(bits, bytes, size, static_cast<std::size_t>(groupBit / 8),
                                                      count - head, shifted, std::make_integer_sequence<int, 32>());
    const std::size_t done = head + grouped;
    auto rest = [&store, done](std::size_t i, std::uint32_t item) { store(done + i, item); };
    ReadItemsByWord(bytes, size, groupBit + static_cast<std::uint64_t>(grouped) * static_cast<std::uint64_t>(bits),
                    bits, count - done, rest);
}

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
    ReadItems(vector.m_Data.bytes.data(), vector.m_Data.bytes.size(), 0, vector.m_BitSize, vector.m_NumItems,
              [output](std::size_t i, std::uint32_t item) { output[i] = static_cast<Value>(item); });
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

namespace
{
typedef std::uint64_t WordLanes __attribute__((vector_size(16)));
typedef std::int32_t ItemLanes __attribute__((vector_size(16)));
typedef float ValueLanes __attribute__((vector_size(16)));

// The widest items two of which, with the shift of their first bit, fit one 64-bit load.
constexpr int kMaxPairedBits = 28;

// Items k, k + 1, k + 8 and k + 9 of a run of sixteen kBits-bit items (k even) in 32-bit
// lanes, as the comment below describes.
template <int kBits, std::size_t kFirst>
WordLanes LoadItemPairs(const std::uint8_t* run)
{
    constexpr std::uint64_t mask = (std::uint64_t{1} << kBits) - 1u;
    constexpr std::size_t at = kFirst * kBits / 8;
    const WordLanes words =
        WordLanes{LoadLittleEndianWord(run + at), LoadLittleEndianWord(run + at + kBits)} >> (kFirst * kBits % 8);
    return (words & mask) | ((words << (32 - kBits)) & (mask << 32));
}

// Sixteen items of kBits bits fill 2·kBits bytes; items k and k + 8 of such a run lie
// kBits bytes apart at the same shift within their bytes, and so do items k + 1 and k + 9.
// One pair of 64-bit lanes therefore loads four items (k, k + 1 in one lane, k + 8, k + 9
// in the other), one shift aligns them and two masks part them into 32-bit lanes. Each
// lane is then converted exactly as the item-by-item loop converts it (signed conversion,
// division by scale, then start added), so the results are bit-identical. Converts whole
// runs from the byte-aligned firstByte on while every load stays inside the data and
// answers how many items it wrote (a multiple of 16).
template <int kBits>
std::size_t UnpackFloatRuns(const std::uint8_t* bytes, std::size_t size, std::size_t firstByte, std::size_t count,
                            float scale, float start, float* output)
{
    static_assert(kBits <= kMaxPairedBits);
    // The last pair (items 6, 7 and 14, 15) loads 8 bytes from item 14's first byte.
    constexpr std::size_t kLastLoadEnd = (6 * kBits) / 8 + kBits + 8;
    if (size < firstByte + kLastLoadEnd)
        return 0;
    const std::size_t runs = std::min(count / 16, (size - firstByte - kLastLoadEnd) / (2 * kBits) + 1);
    const ValueLanes scales = ValueLanes{} + scale;
    const ValueLanes starts = ValueLanes{} + start;
    const std::uint8_t* run = bytes + firstByte;
    for (std::size_t r = 0; r < runs; ++r, run += 2 * kBits, output += 16)
    {
        // pairs[p] holds items 2p, 2p + 1, 2p + 8 and 2p + 9 in its 32-bit lanes.
        const WordLanes pairs[4] = {LoadItemPairs<kBits, 0>(run), LoadItemPairs<kBits, 2>(run),
                                    LoadItemPairs<kBits, 4>(run), LoadItemPairs<kBits, 6>(run)};
        const WordLanes quads[4] = {__builtin_shufflevector(pairs[0], pairs[1], 0, 2),
                                    __builtin_shufflevector(pairs[2], pairs[3], 0, 2),
                                    __builtin_shufflevector(pairs[0], pairs[1], 1, 3),
                                    __builtin_shufflevector(pairs[2], pairs[3], 1, 3)};
        for (int q = 0; q < 4; ++q)
        {
            const ValueLanes values =
                __builtin_convertvector(reinterpret_cast<ItemLanes>(quads[q]), ValueLanes) / scales + starts;
            std::memcpy(output + 4 * q, &values, sizeof(values));
        }
    }
    return runs * 16;
}

template <int... kBits>
std::size_t UnpackFloatRunsOfWidth(int bits, const std::uint8_t* bytes, std::size_t size, std::size_t firstByte,
                                   std::size_t count, float scale, float start, float* output,
                                   std::integer_sequence<int, kBits...>)
{
    std::size_t written = 0;
    // The fold stops at the matching width; only its side effect on `written` is wanted.
    static_cast<void>(((bits == kBits + 1
                            ? (written = UnpackFloatRuns<kBits + 1>(bytes, size, firstByte, count, scale, start, output),
                               true)
                            : false) ||
                       ...));
    return written;
}
} // namespace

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
    const std::uint8_t* bytes = m_Data.bytes.data();
    const std::size_t size = m_Data.bytes.size();
    // Items [from, to) a block at a time: read, then converted in a loop the compiler
    // vectorises.
    auto convertBlocks = [&](std::size_t from, std::size_t to) {
        constexpr std::size_t kBlock = 256;
        std::uint32_t block[kBlock];
        for (std::size_t done = from; done < to; done += kBlock)
        {
            const std::size_t n = std::min(kBlock, to - done);
            ReadItems(bytes, size, static_cast<std::uint64_t>(first + done) * m_BitSize, m_BitSize, n,
                      [&block](std::size_t i, std::uint32_t item) { block[i] = item; });
            float* target = output + done;
            // Below 2^31 a signed conversion gives the same float and vectorises.
            if (m_BitSize < 32)
                for (std::size_t i = 0; i < n; ++i)
                    target[i] = static_cast<float>(static_cast<std::int32_t>(block[i])) / scale + m_Start;
            else
                for (std::size_t i = 0; i < n; ++i)
                    target[i] = static_cast<float>(block[i]) / scale + m_Start;
        }
    };
    // Runs of sixteen from the first item at a multiple of 8, which starts on a byte; the
    // lanes take the low half of a little-endian word as the first item.
    std::size_t head = 0;
    std::size_t paired = 0;
    if constexpr (std::endian::native == std::endian::little)
    {
        head = std::min((8 - first % 8) % 8, items);
        convertBlocks(0, head);
        paired = UnpackFloatRunsOfWidth(m_BitSize, bytes, size, (first + head) * m_BitSize / 8, items - head, scale,
                                        m_Start, output + head, std::make_integer_sequence<int, kMaxPairedBits>());
    }
    convertBlocks(head + paired, items);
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

namespace
{
// One item by the layout in PackedQuatLanes.h: the three stored components in 9 or 10 bits, the omitted
// one the root of what they leave of 1, negated when the header's sign bit is set.
Quaternionf UnpackQuatItem(std::uint32_t item)
{
    const int omitted = static_cast<int>(item & 3u);
    float components[4];
    float sum = 0.0f;
    int at = 3;
    for (int c = 0; c < 4; ++c)
    {
        if (c == omitted)
            continue;
        const bool nine = c == (omitted + 1) % 4;
        components[c] = static_cast<float>((item >> at) & (nine ? kMask9 : kMask10)) / (nine ? kHalf9 : kHalf10) - 1.0f;
        sum += components[c] * components[c];
        at += nine ? 9 : 10;
    }
    components[omitted] = std::sqrt(1.0f - sum);
    if (item & 4u)
        components[omitted] = -components[omitted];
    return Quaternionf{components[0], components[1], components[2], components[3]};
}

} // namespace

bool PackedQuatVector::UnpackQuats(Quaternionf* output) const
{
    if (!IsWellFormed())
        return false;
    const std::uint8_t* bytes = m_Data.bytes.data();
    std::size_t done = 0;
    static_assert(sizeof(Quaternionf) == 4 * sizeof(float));
    // The lanes load items as little-endian words.
    if constexpr (std::endian::native == std::endian::little)
    {
#if defined(__x86_64__)
        if (ProcessorHasAVX2())
        {
            done = m_NumItems / 8 * 8;
            UnpackQuatsEightWide(bytes, done, reinterpret_cast<float*>(output));
        }
#endif
        for (; done + 4 <= m_NumItems; done += 4)
            UnpackQuatLanes<FourLanes>(bytes + done * 4, output + done);
    }
    ReadItems(bytes, m_Data.bytes.size(), static_cast<std::uint64_t>(done) * 32, 32, m_NumItems - done,
              [output, done](std::size_t i, std::uint32_t item) { output[done + i] = UnpackQuatItem(item); });
    return true;
}
