/*
 * Packs or unpacks a sequence of typed values, optionally as differences from an earlier state.
 * The old value is taken from the base at a running offset, the bits are written or read, and the
 * result is appended to the output buffer. Neither types nor positions go on the stream, so sender
 * and receiver must make the same calls in the same order. A failure clears the ok flag but does
 * not stop the calls, so it is checked at the end.
 */
#include "Runtime/Network/NetworkStatePacker.h"

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/StringCompressor.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <type_traits>

NetworkStatePacker::NetworkStatePacker(BitStream& stream, std::vector<uint8_t>* output, const uint8_t* base,
                                       size_t baseSize, bool reading)
    : m_Stream(stream), m_Base(base), m_BaseSize(base ? baseSize : 0), m_Output(output), m_Reading(reading)
{
}

NetworkStatePacker::NetworkStatePacker(BitStream& stream, bool reading) : m_Stream(stream), m_Reading(reading)
{
}

void NetworkStatePacker::ReadBase(void* out, size_t size)
{
    // Zeroed first, then copied whole or not at all: with a 6-byte base, a second float at offset
    // 4 would end at 8, so it becomes 0 rather than half an old value. The offset still advances,
    // so later values count as missing too.
    std::memset(out, 0, size);
    if (m_BaseOffset + size <= m_BaseSize)
        std::memcpy(out, m_Base + m_BaseOffset, size);
    m_BaseOffset += size;
}

void NetworkStatePacker::Append(const void* data, size_t size)
{
    if (!m_Output)
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_Output->insert(m_Output->end(), bytes, bytes + size);
}

namespace
{
template <typename T>
void WriteValue(BitStream& stream, T value)
{
    // The cast through the unsigned type of the same width stops sign extension: an int16_t of -1
    // becomes 0xFFFF, not 0xFFFFFFFF, and fits the 16 bits asked for.
    if constexpr (std::is_same_v<T, float>)
        stream.WriteFloat(value);
    else
        stream.WriteNumber(uint32_t(std::make_unsigned_t<T>(value)), sizeof(T) * 8);
}

template <typename T>
bool ReadValue(BitStream& stream, T& value)
{
    if constexpr (std::is_same_v<T, float>)
        return stream.ReadFloat(value);
    else
    {
        uint32_t bits = 0;
        if (!stream.ReadNumber(bits, sizeof(T) * 8))
            return false;
        value = T(std::make_unsigned_t<T>(bits));
        return true;
    }
}

template <typename T>
bool Unchanged(T value, T base, float tolerance)
{
    // Strictly less, so a NaN on either side counts as changed and is sent.
    if constexpr (std::is_same_v<T, float>)
        return std::fabs(value - base) < tolerance;
    else
    {
        (void)tolerance;
        return value == base;
    }
}
} // namespace

template <typename T, typename IsUnchanged, typename Read, typename Write>
bool NetworkStatePacker::SerializeAgainstBase(T& value, const T& base, IsUnchanged unchanged, Read read, Write write)
{
    if (m_Reading)
    {
        // Starts as true so that without delta, where there is no change bit, the value is read.
        bool changed = true;
        if (UsesDelta() && !m_Stream.ReadBool(changed))
            m_Ok = false;
        else if (!changed)
            value = base;
        else if (!read(value))
            m_Ok = false;
        // False even when the base was taken: value then equals the base already, so the caller
        // can append value.
        return false;
    }
    if (UsesDelta() && unchanged(value, base))
    {
        m_Stream.WriteBool(false);
        return true;
    }
    if (UsesDelta())
        m_Stream.WriteBool(true);
    if (write(value))
        m_Written = true;
    else
        m_Ok = false;
    return false;
}

template <typename T>
void NetworkStatePacker::SerializeNumber(T& value, float tolerance)
{
    T base{};
    if (UsesDelta())
        ReadBase(&base, sizeof(T));
    // With a tolerance of 0.01 and a base of 1.0, a value of 1.006 goes as a 0 bit and 1.0 is
    // stored; a later 1.012 is compared with that 1.0 and sent. Storing 1.006 would let a slow
    // drift go unsent.
    const bool keptBase = SerializeAgainstBase(
        value, base, [tolerance](T current, T previous) { return Unchanged(current, previous, tolerance); },
        [this](T& read) { return ReadValue(m_Stream, read); },
        [this](T written) {
            WriteValue(m_Stream, written);
            return true;
        });
    // Within its tolerance the receiver keeps the base, and so does the next comparison.
    Append(keptBase ? &base : &value, sizeof(T));
}

void NetworkStatePacker::Serialize(bool& value)
{
    uint8_t base = 0;
    if (UsesDelta())
        ReadBase(&base, 1);
    if (m_Reading)
    {
        if (!m_Stream.ReadBool(value))
            m_Ok = false;
    }
    else
    {
        // A bool has no change bit, which would cost as much as the value; the base just decides
        // whether it counts as written data.
        m_Stream.WriteBool(value);
        if (!UsesDelta() || value != (base != 0))
            m_Written = true;
    }
    const uint8_t stored = value ? 1 : 0;
    Append(&stored, 1);
}

void NetworkStatePacker::Serialize(uint8_t& value)
{
    SerializeNumber(value, 0.0f);
}

void NetworkStatePacker::Serialize(int16_t& value)
{
    SerializeNumber(value, 0.0f);
}

void NetworkStatePacker::Serialize(int32_t& value)
{
    SerializeNumber(value, 0.0f);
}

void NetworkStatePacker::Serialize(float& value, float tolerance)
{
    SerializeNumber(value, tolerance);
}

void NetworkStatePacker::Serialize(Vector3f& value, float tolerance)
{
    SerializeNumber(value.x, tolerance);
    SerializeNumber(value.y, tolerance);
    SerializeNumber(value.z, tolerance);
}

void NetworkStatePacker::Serialize(Quaternionf& value, float tolerance)
{
    SerializeNumber(value.x, tolerance);
    SerializeNumber(value.y, tolerance);
    SerializeNumber(value.z, tolerance);
    SerializeNumber(value.w, tolerance);
}

namespace
{
struct StoredViewID
{
    int32_t levelPrefix;
    uint32_t id;
    uint32_t type;
};
static_assert(sizeof(StoredViewID) == 12);
} // namespace

void NetworkStatePacker::Serialize(NetworkViewID& value)
{
    StoredViewID stored = {};
    NetworkViewID base;
    if (UsesDelta())
    {
        ReadBase(&stored, sizeof(stored));
        base.levelPrefix = stored.levelPrefix;
        base.id = stored.id;
        base.type = stored.type;
    }
    SerializeAgainstBase(
        value, base, std::equal_to<>(), [this](NetworkViewID& read) { return read.Read(m_Stream); },
        [this](const NetworkViewID& written) { return written.Write(m_Stream); });
    // View IDs compare exactly, so a kept base equals the value and the value can be stored in
    // either case.
    stored = {value.levelPrefix, value.id, value.type};
    Append(&stored, sizeof(stored));
}

std::string NetworkStatePacker::ReadBaseString()
{
    uint32_t length = 0;
    ReadBase(&length, 4);
    std::string text;
    // The length is tested first so that the subtraction cannot wrap. A length of 50 in a 10-byte
    // base gives an empty text and moves the offset to the end, where later values find nothing
    // either.
    if (length <= m_BaseSize && m_BaseOffset <= m_BaseSize - length)
        text.assign(reinterpret_cast<const char*>(m_Base + m_BaseOffset), length);
    m_BaseOffset = m_BaseOffset + length <= m_BaseSize ? m_BaseOffset + length : m_BaseSize;
    return text;
}

void NetworkStatePacker::AppendString(const std::string& text)
{
    const uint32_t length = uint32_t(text.size());
    Append(&length, 4);
    Append(text.data(), text.size());
}

void NetworkStatePacker::Serialize(std::string& value)
{
    const std::string base = UsesDelta() ? ReadBaseString() : std::string();
    // What the receiver will hold of a written text: the text cut as the compressor cuts it.
    std::string sent = m_Reading ? std::string() : value.substr(0, StringCompressor::kDefaultMaxCharacters);
    std::string& text = m_Reading ? value : sent;
    SerializeAgainstBase(
        text, base, std::equal_to<>(),
        [this, &base](std::string& read) {
            if (StringCompressor::DecodeString(read, m_Stream))
                return true;
            read = base;
            return false;
        },
        [this](const std::string& written) {
            StringCompressor::EncodeString(written, m_Stream);
            return true;
        });
    AppendString(text);
}

void NetworkStatePacker::SerializeBytes(uint8_t* data, size_t length)
{
    std::string block(reinterpret_cast<const char*>(data), length);
    std::string base = UsesDelta() ? ReadBaseString() : std::string();
    // A base of another length counts as zeros, on both sides alike.
    if (base.size() != length)
        base.assign(length, '\0');
    // Both strings hold `length` bytes here, so taking the base leaves enough for the copy below.
    // With delta, a block of zeros without a matching base goes as a single 0 bit.
    SerializeAgainstBase(
        block, base, std::equal_to<>(),
        [this, length](std::string& read) { return m_Stream.ReadBytes(reinterpret_cast<uint8_t*>(read.data()), length); },
        [this, length](const std::string& written) {
            m_Stream.WriteBytes(reinterpret_cast<const uint8_t*>(written.data()), length);
            return true;
        });
    if (m_Reading)
        std::memcpy(data, block.data(), length);
    AppendString(block);
}
