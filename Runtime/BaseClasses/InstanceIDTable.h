#pragma once
// A hash table from instance ID to a non-null pointer, held in one array: linear probing,
// at most half full, and deletion by shifting later entries back, so no tombstones pile up
// while levels come and go. IDs go in blocks of 256 neighbours: Fibonacci hashing places
// the block (ID / 256), the ID's low bits its slot inside it. A level's objects have
// consecutive IDs and are looked up in that order, so lookups walk the array one memory
// page after another instead of jumping across it (a table of a million objects is far
// larger than the caches), while blocks still spread evenly. A walk over every entry
// reads the array in order. Each entry also keeps a 32-bit tag of the caller's in bytes
// its slot has anyway, so a walk can tell entries apart without reading what they point to.
// Not locked: the instance-ID map guards it. A large array comes with its pages already
// backed: a level or prefab grows it to megabytes, and page by page that costs more than
// filling it.

#include "PlatformDependent/Win/LargeBlockMemory.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <class T>
class InstanceIDTable
{
public:
    // The smallest array (two blocks); the table never shrinks below it.
    static constexpr std::size_t kMinimumCapacity = 512;

    InstanceIDTable() { Rehash(kMinimumCapacity); }

    std::size_t Size() const { return m_Size; }
    std::size_t Capacity() const { return m_Slots.size(); }
    // Insertions and removals so far; refused insertions and growth do not count.
    std::uint64_t ChangeCount() const { return m_Changes; }

    // The mapped pointer, or null.
    T* Find(std::int32_t id) const
    {
        for (std::size_t index = HomeOf(id);; index = (index + 1) & m_Mask)
        {
            const Slot& slot = m_Slots[index];
            if (slot.value == nullptr)
                return nullptr;
            if (slot.id == id)
                return slot.value;
        }
    }

    // An ID that is already mapped keeps its pointer and tag (false then). value must not
    // be null.
    bool Insert(std::int32_t id, T* value, std::int32_t tag = 0)
    {
        Reserve(m_Size + 1);
        std::size_t index = HomeOf(id);
        for (; m_Slots[index].value != nullptr; index = (index + 1) & m_Mask)
        {
            if (m_Slots[index].id == id)
                return false;
        }
        m_Slots[index] = Slot{id, tag, value};
        ++m_Size;
        ++m_Changes;
        return true;
    }

    // Removes the ID's entry; false when there is none.
    bool Erase(std::int32_t id)
    {
        std::size_t hole = HomeOf(id);
        for (;; hole = (hole + 1) & m_Mask)
        {
            if (m_Slots[hole].value == nullptr)
                return false;
            if (m_Slots[hole].id == id)
                break;
        }
        // Later entries of the run move back into the hole unless their home lies
        // cyclically after it: every entry stays reachable from its home without gaps.
        for (std::size_t next = (hole + 1) & m_Mask; m_Slots[next].value != nullptr; next = (next + 1) & m_Mask)
        {
            const std::size_t home = HomeOf(m_Slots[next].id);
            const bool homeAfterHole = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (homeAfterHole)
                continue;
            m_Slots[hole] = m_Slots[next];
            hole = next;
        }
        m_Slots[hole] = Slot{};
        --m_Size;
        ++m_Changes;
        // A table emptied to an eighth halves, so walks after a large level has gone do not
        // read its whole array.
        if (m_Slots.size() > kMinimumCapacity && m_Size * 8 < m_Slots.size())
            Rehash(m_Slots.size() / 2);
        return true;
    }

    // Room for count entries without growing on the way.
    void Reserve(std::size_t count)
    {
        if (count * 2 <= m_Slots.size())
            return;
        std::size_t capacity = m_Slots.size();
        while (count * 2 > capacity)
            capacity *= 2;
        Rehash(capacity);
    }

    // Calls visit(id, pointer, tag) for every entry, in no particular order; visit must
    // not change the table.
    template <class Visit>
    void ForEach(Visit&& visit) const
    {
        for (const Slot& slot : m_Slots)
        {
            if (slot.value != nullptr)
                visit(slot.id, slot.value, slot.tag);
        }
    }

private:
    struct Slot
    {
        std::int32_t id = 0;
        std::int32_t tag = 0;
        // Null marks a free slot.
        T* value = nullptr;
    };

    static constexpr unsigned kBlockBits = 8;

    std::size_t HomeOf(std::int32_t id) const
    {
        const std::uint32_t bits = static_cast<std::uint32_t>(id);
        const std::uint32_t block = ((bits >> kBlockBits) * 0x9E3779B9u) >> m_Shift;
        return (static_cast<std::size_t>(block) << kBlockBits) | (bits & ((1u << kBlockBits) - 1));
    }

    // capacity: a power of two that holds the entries at most half full.
    void Rehash(std::size_t capacity)
    {
        Slots old(capacity);
        old.swap(m_Slots);
        m_Mask = capacity - 1;
        // The block's hash keeps as many bits as there are blocks.
        m_Shift = 32;
        for (std::size_t blocks = capacity >> kBlockBits; blocks > 1; blocks /= 2)
            --m_Shift;
        for (const Slot& slot : old)
        {
            if (slot.value == nullptr)
                continue;
            std::size_t index = HomeOf(slot.id);
            while (m_Slots[index].value != nullptr)
                index = (index + 1) & m_Mask;
            m_Slots[index] = slot;
        }
    }

    typedef std::vector<Slot, PrefaultedAllocator<Slot>> Slots;
    Slots m_Slots;
    std::size_t m_Size = 0;
    std::uint64_t m_Changes = 0;
    std::size_t m_Mask = 0;
    unsigned m_Shift = 32;
};
