#pragma once
// A bit array sized at run time, stored in 32-bit words.

#include <cstddef>
#include <cstdint>
#include <vector>

class DynamicBitset
{
public:
    DynamicBitset() = default;
    // All n bits start clear.
    explicit DynamicBitset(std::size_t bitCount);

    // A no-op when n equals the bit count; 0 frees the words; otherwise the existing
    // bits are kept and the new ones take value.
    void Resize(std::size_t bitCount, bool value = false);

    std::size_t Size() const { return m_BitCount; }
    std::size_t WordCount() const { return m_Words.size(); }

    bool Test(std::size_t index) const { return (m_Words[index >> 5] >> (index & 31)) & 1u; }
    void Set(std::size_t index) { m_Words[index >> 5] |= 1u << (index & 31); }
    void Reset(std::size_t index) { m_Words[index >> 5] &= ~(1u << (index & 31)); }
    void Set(std::size_t index, bool value) { value ? Set(index) : Reset(index); }

    // Every bit to value; the bits of the last word beyond the bit count stay clear.
    void SetAll(bool value);

    const std::uint32_t* Words() const { return m_Words.data(); }

private:
    void ClearUnusedBits();

    std::vector<std::uint32_t> m_Words;
    std::size_t m_BitCount = 0;
};
