#include "Runtime/Utilities/MemoryPool.h"

#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdlib>

namespace
{
std::uint32_t PoolElementSize(std::size_t requested)
{
    const std::size_t unit = MemoryPool::kMinimumElementSize;
    const std::size_t size = std::max(requested, unit);
    return static_cast<std::uint32_t>((size + unit - 1) / unit * unit);
}
} // namespace

MemoryPool::MemoryPool(bool mayGrow, const char* /*name*/, std::size_t elementSize, std::size_t blockSize,
                       const BlockSource& source)
    : m_ElementSize(PoolElementSize(elementSize))
    // A block smaller than one element would hold nothing and every allocation would add
    // another empty block, so a block holds at least one element.
    , m_BlockSize(static_cast<std::uint32_t>(std::max<std::size_t>(blockSize, m_ElementSize)))
    , m_ElementsPerBlock(m_BlockSize / m_ElementSize)
    , m_Source(&source)
    , m_FreeList(nullptr)
    , m_MayGrow(true)
{
    AllocNewBlock();
    m_MayGrow = mayGrow;
}

MemoryPool::~MemoryPool()
{
    DeallocateAll();
}

void MemoryPool::AllocNewBlock()
{
    if (!m_MayGrow)
        return;
    char* block = static_cast<char*>(m_Source->allocate(m_BlockSize));
    if (block == nullptr)
    {
        ErrorStringAtLine("out of memory!", 103);
        return;
    }
    m_Blocks.push_back(block);

    // Address order, so a fresh block hands out its elements front to back.
    FreeElement* rest = m_FreeList;
    for (std::uint32_t i = m_ElementsPerBlock; i-- > 0;)
    {
        FreeElement* element = reinterpret_cast<FreeElement*>(block + std::size_t(i) * m_ElementSize);
        element->next = rest;
        rest = element;
    }
    m_FreeList = rest;
}

void* MemoryPool::AllocateChecked(std::size_t size)
{
    // The message names the block size; the test is against the element size.
    if (size > m_ElementSize)
    {
        ErrorStringAtLine("requested larger amount than block size!", 124);
        return nullptr;
    }
    return Allocate();
}

void MemoryPool::DeallocateAll()
{
    for (void* block : m_Blocks)
        m_Source->release(block, m_BlockSize);
    m_Blocks.clear();
    m_FreeList = nullptr;
}
