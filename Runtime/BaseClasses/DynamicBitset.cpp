/*
 * Sizes the word array and keeps the unused high bits of its last word clear. Growing and filling
 * work on whole words first and trim the last one afterwards.
 */
#include "Runtime/BaseClasses/DynamicBitset.h"

namespace
{
std::size_t WordsFor(std::size_t bitCount)
{
    // Rounds up: 32 bits need one word, 33 need two.
    return (bitCount + 31) / 32;
}
} // namespace

DynamicBitset::DynamicBitset(std::size_t bitCount) : m_Words(WordsFor(bitCount), 0u), m_BitCount(bitCount)
{
}

void DynamicBitset::Resize(std::size_t bitCount, bool value)
{
    if (bitCount == m_BitCount)
        return;
    if (bitCount == 0)
    {
        std::vector<std::uint32_t>().swap(m_Words);
        m_BitCount = 0;
        return;
    }

    const std::size_t oldBitCount = m_BitCount;
    m_Words.resize(WordsFor(bitCount), value ? ~0u : 0u);
    m_BitCount = bitCount;
    // The tail of the old last word was kept clear; it now holds new bits.
    for (std::size_t i = oldBitCount; i < bitCount && (i & 31) != 0; ++i)
        Set(i, value);
    // Growing from 40 to 50 bits with true sets bits 40 to 63 above; this clears 50 to 63 again.
    ClearUnusedBits();
}

void DynamicBitset::SetAll(bool value)
{
    for (std::uint32_t& word : m_Words)
        word = value ? ~0u : 0u;
    ClearUnusedBits();
}

void DynamicBitset::ClearUnusedBits()
{
    const std::size_t used = m_BitCount & 31;
    if (used != 0 && !m_Words.empty())
        m_Words.back() &= (1u << used) - 1u;
}
