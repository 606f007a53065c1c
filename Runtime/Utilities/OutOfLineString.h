#pragma once
// A string that an object keeps but seldom reads, held out of line: one word in the
// object, null while the string is empty, the text in one block from the allocator it was
// assigned with. Objects that a frame walks stay small, so the walk reads fewer bytes.

#include "Runtime/Utilities/AllocatorReference.h"

#include <cstddef>
#include <string_view>

class OutOfLineString
{
public:
    OutOfLineString() = default;
    OutOfLineString(const OutOfLineString&) = delete;
    OutOfLineString& operator=(const OutOfLineString&) = delete;
    ~OutOfLineString() { Clear(); }

    // Never null: "" while empty.
    const char* c_str() const { return m_Block != nullptr ? Text(m_Block) : ""; }
    std::string_view view() const { return m_Block != nullptr ? std::string_view(Text(m_Block), m_Block->length) : std::string_view(); }
    bool empty() const { return m_Block == nullptr; }

    // Copies text into memory of allocator (the default allocator's when it refuses);
    // an empty text frees the block. Text may lie inside this string's own block.
    void Assign(std::string_view text, BaseAllocator& allocator);
    void Clear();

private:
    struct Block
    {
        AllocatorReference reference;
        std::size_t length;
    };

    static char* Text(Block* block) { return reinterpret_cast<char*>(block + 1); }

    Block* m_Block = nullptr;
};
