#pragma once
// A stable least-significant-byte-first radix sort of 32-bit keys that hands out the
// permutation ordering them and never moves the keys. The permutation of one sort is the
// starting order of the next sort of as many keys, so sorting by several keys in turn,
// least significant first, orders by all of them.

#include <cstdint>
#include <vector>

class RadixSorter
{
public:
    // False when memory runs out; the order is then that of the last successful sort.
    bool Sort(const std::uint32_t* values, std::uint32_t count, bool isSigned);
    // Value indices in sorted order; as many as the last sort's count.
    const std::uint32_t* GetOrder() const { return m_Order.data(); }

private:
    std::vector<std::uint32_t> m_Order;
    std::vector<std::uint32_t> m_Work;
};
