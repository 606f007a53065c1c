#include "Runtime/Utilities/OutOfLineString.h"

#include <cstring>
#include <limits>
#include <new>

void OutOfLineString::Assign(std::string_view text, BaseAllocator& allocator)
{
    Block* block = nullptr;
    if (!text.empty())
    {
        if (text.size() > std::numeric_limits<std::size_t>::max() - sizeof(Block) - 1)
            throw std::bad_array_new_length();
        AllocatorReference reference(allocator);
        void* memory = reference.Allocate(sizeof(Block) + text.size() + 1);
        if (memory == nullptr)
            throw std::bad_alloc();
        block = new (memory) Block{reference, text.size()};
        std::memcpy(Text(block), text.data(), text.size());
        Text(block)[text.size()] = '\0';
    }
    // Freed only now: the text may have been this string's own.
    Clear();
    m_Block = block;
}

void OutOfLineString::Clear()
{
    if (m_Block == nullptr)
        return;
    AllocatorReference reference = m_Block->allocator;
    m_Block->~Block();
    reference.Deallocate(m_Block);
    m_Block = nullptr;
}
