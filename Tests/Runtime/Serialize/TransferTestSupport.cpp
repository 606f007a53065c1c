#include "Tests/Runtime/Serialize/TransferTestSupport.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace
{
class StoredByteSwapper
{
public:
    explicit StoredByteSwapper(Bytes& bytes) : m_Bytes(bytes) {}

    std::size_t Swap(const TypeTree& node, std::size_t position)
    {
        if (node.typeName == "ColorRGBA" && node.children.size() == 1 && node.children.front().m_Name == "rgba")
            position += 4;
        else if (node.isArray)
        {
            const std::uint32_t count = ReadNativeCount(position);
            Reverse(position, 4);
            position += 4;
            const TypeTree& element = *std::next(node.children.begin());
            for (std::uint32_t i = 0; i < count; ++i)
                position = Swap(element, position);
        }
        else if (node.children.empty())
        {
            if (node.byteCount > 1)
                Reverse(position, static_cast<std::size_t>(node.byteCount));
            position += static_cast<std::size_t>(std::max(node.byteCount, 0));
        }
        else
        {
            for (const TypeTree& child : node.children)
                position = Swap(child, position);
        }
        if (node.fieldFlags & kAlignBytesFieldFlag)
            position = (position + 3) & ~std::size_t(3);
        return position;
    }

private:
    std::uint32_t ReadNativeCount(std::size_t position) const
    {
        if (position + 4 > m_Bytes.size())
            throw std::out_of_range("native data shorter than its tree");
        std::uint32_t count;
        std::memcpy(&count, m_Bytes.data() + position, 4);
        return count;
    }

    void Reverse(std::size_t position, std::size_t size)
    {
        if (position + size > m_Bytes.size())
            throw std::out_of_range("native data shorter than its tree");
        std::reverse(m_Bytes.begin() + static_cast<std::ptrdiff_t>(position),
                     m_Bytes.begin() + static_cast<std::ptrdiff_t>(position + size));
    }

    Bytes& m_Bytes;
};
} // namespace

Bytes SwapStoredBytes(const TypeTree& tree, const Bytes& native)
{
    Bytes swapped = native;
    StoredByteSwapper swapper(swapped);
    const std::size_t end = swapper.Swap(tree, 0);
    if (end != native.size())
        throw std::logic_error("the tree does not describe all of the data");
    return swapped;
}
