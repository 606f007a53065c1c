#pragma once
// Reads or writes typed values on a bit stream by one code path for both directions, so a
// single routine serves sender and receiver. With an output buffer (delta compression) each
// value is compared with the one at the same place in the delta base: an unchanged value
// goes as one 0 bit, a changed one as a 1 bit and the value; every value, sent or not, is
// appended to the output buffer, which becomes the next base. Base and buffer hold the
// values in order at their in-memory widths without alignment: bool and 8-bit 1 byte,
// 16-bit 2, int and float 4, a view ID 12 (prefix, ID, type), a string or byte block a
// uint32 length and the bytes. A base too short for a value gives 0 (the zero view ID, an
// empty string).

#include "Runtime/Network/NetworkViewID.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class BitStream;
struct Quaternionf;
struct Vector3f;

class NetworkStatePacker
{
public:
    // The state form: `output` (or null) receives the new state bytes and turns delta
    // compression on; `base` of `baseSize` bytes (null for none) is the previous state.
    NetworkStatePacker(BitStream& stream, std::vector<uint8_t>* output, const uint8_t* base, size_t baseSize,
                       bool reading);
    // The plain form, without delta.
    NetworkStatePacker(BitStream& stream, bool reading);

    void Serialize(bool& value);
    void Serialize(uint8_t& value);
    void Serialize(int16_t& value);
    void Serialize(int32_t& value);
    void Serialize(float& value, float tolerance);
    void Serialize(Vector3f& value, float tolerance);
    void Serialize(Quaternionf& value, float tolerance);
    void Serialize(NetworkViewID& value);
    // Texts go through the string compressor, cut at 4096 characters both ways.
    void Serialize(std::string& value);
    // A block of a length both sides know (no length on the stream).
    void SerializeBytes(uint8_t* data, size_t length);

    bool IsReading() const { return m_Reading; }
    bool IsWriting() const { return !m_Reading; }
    // Whether a value went to the stream as data: a delta state with every value within its
    // tolerance wrote nothing and is not sent.
    bool HasWrittenData() const { return m_Written; }
    // False after any failed read (or a view ID no packed form carries).
    bool IsOk() const { return m_Ok; }

private:
    bool UsesDelta() const { return m_Output != nullptr; }
    // Copies the next `size` base bytes into `out` (zeros past the base's end) and advances.
    void ReadBase(void* out, size_t size);
    void Append(const void* data, size_t size);
    // The one delta step of every kind of value. Reading: with delta a 0 bit keeps the base
    // and a 1 bit reads the value; without delta the value is read. Writing: with delta a
    // value `unchanged` from the base goes as a 0 bit, any other as a 1 bit and the value;
    // without delta as the value. True when the receiver keeps the base.
    template <typename T, typename IsUnchanged, typename Read, typename Write>
    bool SerializeAgainstBase(T& value, const T& base, IsUnchanged unchanged, Read read, Write write);
    template <typename T>
    void SerializeNumber(T& value, float tolerance);
    std::string ReadBaseString();
    void AppendString(const std::string& text);

    BitStream& m_Stream;
    size_t m_BaseOffset = 0;
    const uint8_t* m_Base = nullptr;
    size_t m_BaseSize = 0;
    std::vector<uint8_t>* m_Output = nullptr;
    bool m_Written = false;
    bool m_Reading;
    bool m_Ok = true;
};
