/*
 * Orders an index permutation and leaves the keys where they are. One pass over the values fills a
 * histogram for each of the four key bytes, an early check returns when the kept order already
 * fits, and otherwise counting passes run from the lowest byte to the highest, moving indices from
 * m_Order to m_Work and swapping the two. Every pass keeps indices with equal bytes in their
 * incoming order, which is why ties retain the order left by the previous call of the same count.
 */
#include "Runtime/Filters/Mesh/RadixSorter.h"

#include <new>

namespace
{
bool IsOrdered(const std::uint32_t* values, const std::uint32_t* order, std::uint32_t count, bool isSigned)
{
    for (std::uint32_t i = 1; i < count; ++i)
    {
        const std::uint32_t previous = values[order[i - 1]];
        const std::uint32_t current = values[order[i]];
        const bool descends = isSigned ? static_cast<std::int32_t>(current) < static_cast<std::int32_t>(previous)
                                       : current < previous;
        if (descends)
            return false;
    }
    return true;
}
} // namespace

bool RadixSorter::Sort(const std::uint32_t* values, std::uint32_t count, bool isSigned)
{
    // A different count starts again from the identity order: a kept order of another
    // size would name values that do not exist.
    if (count != m_Order.size())
    {
        try
        {
            std::vector<std::uint32_t> order(count);
            std::vector<std::uint32_t> work(count);
            for (std::uint32_t i = 0; i < count; ++i)
                order[i] = i;
            // Both vectors are fully built before either swap, so a failed allocation leaves the
            // old order and its scratch buffer intact and of matching size.
            m_Order.swap(order);
            m_Work.swap(work);
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
    }
    if (count == 0)
        return true;

    std::uint32_t histogram[4][256] = {};
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const std::uint32_t value = values[i];
        for (int byte = 0; byte < 4; ++byte)
            ++histogram[byte][(value >> (byte * 8)) & 0xFFu];
    }
    if (IsOrdered(values, m_Order.data(), count, isSigned))
        return true;

    std::uint32_t negatives = 0;
    if (isSigned)
    {
        for (int bucket = 128; bucket < 256; ++bucket)
            negatives += histogram[3][bucket];
    }

    for (int byte = 0; byte < 4; ++byte)
    {
        const std::uint32_t* counts = histogram[byte];
        const int shift = byte * 8;
        // When one bucket holds every value the pass would only copy the order, so it is skipped:
        // keys all below 65536 need just the two low passes.
        if (counts[(values[0] >> shift) & 0xFFu] == count)
            continue;
        std::uint32_t offsets[256];
        if (byte == 3 && isSigned)
        {
            // Negative values (top byte 128 to 255) come first.
            offsets[128] = 0;
            for (int bucket = 129; bucket < 256; ++bucket)
                offsets[bucket] = offsets[bucket - 1] + counts[bucket - 1];
            // For signed keys 5, -1, -2 negatives is 2, so bucket 0 starts at slot 2 and 5 lands
            // behind -2 and -1, which fill slots 0 and 1.
            offsets[0] = negatives;
            for (int bucket = 1; bucket < 128; ++bucket)
                offsets[bucket] = offsets[bucket - 1] + counts[bucket - 1];
        }
        else
        {
            offsets[0] = 0;
            for (int bucket = 1; bucket < 256; ++bucket)
                offsets[bucket] = offsets[bucket - 1] + counts[bucket - 1];
        }
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const std::uint32_t index = m_Order[i];
            m_Work[offsets[(values[index] >> shift) & 0xFFu]++] = index;
        }
        m_Order.swap(m_Work);
    }
    return true;
}
