/*
 * Keeps separate read and write positions over one byte buffer, either the caller's or its own.
 * The typed reads go through ReadValue to ReadBuffer, and stores go through StoreBuffer, which may
 * replace the buffer, so a pointer from GetBuffer holds only until the next store. Both positions
 * stay at or below the capacity, which never shrinks.
 */
#include "Runtime/Filters/Mesh/PhysicsMemoryStream.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
// Small stores grow the buffer by a page; larger ones by twice their size.
constexpr std::uint32_t kGrowthStep = 4096;
constexpr std::uint64_t kLargestCapacity = std::numeric_limits<std::uint32_t>::max();

template <typename T>
T ReadValue(PhysicsMemoryStream& stream)
{
    // Stays zero when ReadBuffer refuses, which gives the typed reads their 0 on failure.
    T value{};
    stream.ReadBuffer(&value, sizeof value);
    return value;
}
} // namespace

PhysicsMemoryStream::PhysicsMemoryStream(std::uint8_t* buffer, std::uint32_t size) : m_Capacity(size), m_Buffer(buffer)
{
    if (buffer != nullptr)
        return;
    m_OwnsBuffer = true;
    if (size > 0)
    {
        m_Buffer = static_cast<std::uint8_t*>(std::calloc(size, 1));
        // With capacity 0 a failed allocation refuses every non-empty read, while a later store
        // can still try to allocate.
        if (m_Buffer == nullptr)
            m_Capacity = 0;
    }
}

PhysicsMemoryStream::~PhysicsMemoryStream()
{
    if (m_OwnsBuffer)
        std::free(m_Buffer);
}

std::uint8_t PhysicsMemoryStream::ReadByte() { return ReadValue<std::uint8_t>(*this); }
std::uint16_t PhysicsMemoryStream::ReadWord() { return ReadValue<std::uint16_t>(*this); }
std::uint32_t PhysicsMemoryStream::ReadDword() { return ReadValue<std::uint32_t>(*this); }
float PhysicsMemoryStream::ReadFloat() { return ReadValue<float>(*this); }
double PhysicsMemoryStream::ReadDouble() { return ReadValue<double>(*this); }

bool PhysicsMemoryStream::ReadBuffer(void* destination, std::uint32_t n)
{
    // Compared as what is left, so that a position plus a count near 2^32 cannot wrap
    // around and pass.
    if (n > m_Capacity - m_ReadPosition)
        return false;
    if (n > 0)
        std::memcpy(destination, m_Buffer + m_ReadPosition, n);
    m_ReadPosition += n;
    return true;
}

bool PhysicsMemoryStream::StoreBuffer(const void* data, std::uint32_t n)
{
    // Summed in 64 bits, because two 32-bit counts can pass 2^32.
    const std::uint64_t end = static_cast<std::uint64_t>(m_WritePosition) + n;
    if (end >= m_Capacity)
    {
        // At least n is added, so one growth is enough: storing 4096 bytes into an empty 4096-byte
        // buffer gives 8192, and storing 5000 there gives 14096.
        const std::uint64_t growth = n <= kGrowthStep ? kGrowthStep : 2ull * n;
        const std::uint64_t capacity = m_Capacity + growth;
        if (capacity > kLargestCapacity)
            return false;
        // Zeroed, so that reads between the written bytes and the capacity yield 0.
        std::uint8_t* grown = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(capacity), 1));
        if (grown == nullptr)
            return false;
        if (m_WritePosition > 0)
            std::memcpy(grown, m_Buffer, m_WritePosition);
        // A caller's buffer is left for the caller to release; from here on the stream frees its
        // own.
        if (m_OwnsBuffer)
            std::free(m_Buffer);
        m_Buffer = grown;
        m_OwnsBuffer = true;
        m_Capacity = static_cast<std::uint32_t>(capacity);
    }
    if (n > 0)
        std::memcpy(m_Buffer + m_WritePosition, data, n);
    m_WritePosition += n;
    return true;
}
