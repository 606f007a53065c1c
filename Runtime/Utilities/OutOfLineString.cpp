/*
 * Replaces the text by filling the new block first, so an exception on the way leaves the old text
 * in place.
 */
#include "Runtime/Utilities/OutOfLineString.h"

#include <cstring>
#include <limits>
#include <new>
#include <utility>

void OutOfLineString::Assign(std::string_view text, BaseAllocator& allocator)
{
    Block* block = nullptr;
    if (!text.empty())
    {
        // Header, text and closing zero share one block; the limit is tested by subtraction
        // because the sum itself could wrap round to a small size.
        if (text.size() > std::numeric_limits<std::size_t>::max() - sizeof(Block) - 1)
            throw std::bad_array_new_length();
        block = MakeSelfFreeingBlock<Block>(allocator, sizeof(Block) + text.size() + 1, text.size());
        std::memcpy(Text(block), text.data(), text.size());
        Text(block)[text.size()] = '\0';
    }
    // Freed only now: the text may have been this string's own.
    Clear();
    m_Block = block;
}

void OutOfLineString::Clear()
{
    if (m_Block != nullptr)
        FreeSelfFreeingBlock(std::exchange(m_Block, nullptr));
}
