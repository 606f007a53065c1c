#pragma once
// One heap allocation carved into the arrays of many containers, for a reader that fills
// many arrays at once: one allocation instead of one per array. Each holder of a
// reference keeps the whole block alive; the last release frees it. Pieces are never
// freed one by one, so a container that leaves the block (to grow, or when destroyed)
// only drops its reference.
//
// The count of references is not synchronised: the holders of one block (the arrays one
// reader filled) are created and given back by one thread at a time.

#include <cstddef>
#include <cstdint>

class SharedArrayBlock
{
public:
    // A block with room for `capacity` bytes, holding one reference for the caller; null
    // when the heap refuses.
    static SharedArrayBlock* Create(std::size_t capacity);

    SharedArrayBlock(const SharedArrayBlock&) = delete;
    SharedArrayBlock& operator=(const SharedArrayBlock&) = delete;

    // The next `size` bytes at `alignment` (a power of two up to kAlignment); null when
    // they do not fit in what is left.
    void* Carve(std::size_t size, std::size_t alignment);

    // Sets aside the next `size` bytes for the next TakeOffer of exactly that size (a
    // container about to allocate); null, and no offer, when they do not fit.
    void* Offer(std::size_t size, std::size_t alignment)
    {
        void* piece = Carve(size, alignment);
        m_Offer = piece;
        m_OfferSize = piece != nullptr ? size : 0;
        return piece;
    }
    // The offered piece when it was offered with this size; null otherwise. Either way the
    // offer is over.
    void* TakeOffer(std::size_t size)
    {
        void* piece = size == m_OfferSize ? m_Offer : nullptr;
        m_Offer = nullptr;
        m_OfferSize = 0;
        return piece;
    }
    bool HasOffer() const { return m_Offer != nullptr; }

    void AddReference() { ++m_References; }
    // Frees the block when this was the last reference.
    void Release();

    // Whether the pointer lies in the block. Exact while the caller holds a reference: the
    // heap cannot hand out the block's memory while the block lives.
    bool Contains(const void* pointer) const
    {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(pointer);
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(Start());
        return at >= start && at - start < m_Capacity;
    }

    std::size_t GetCapacity() const { return m_Capacity; }
    std::size_t GetUsed() const { return m_Used; }

    // The alignment of the block's start.
    static constexpr std::size_t kAlignment = 64;

private:
    explicit SharedArrayBlock(std::size_t capacity) : m_Capacity(capacity) {}
    ~SharedArrayBlock() = default;

    // The bytes follow the header, which takes one aligned line.
    unsigned char* Start() const
    {
        return const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(this)) + kHeaderSize;
    }

    std::size_t m_References = 1;
    std::size_t m_Capacity;
    std::size_t m_Used = 0;
    void* m_Offer = nullptr;
    std::size_t m_OfferSize = 0;

    static constexpr std::size_t kHeaderSize = kAlignment;
};
