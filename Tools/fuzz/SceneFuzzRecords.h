#pragma once
// The input layout of the fuzz targets that build a scene from records: a kind byte, a
// 16-bit little-endian length and that many bytes (cut to what the input holds). The bytes
// of a component record start with its game object's position (three floats), then the
// component's stored fields in the native byte order; other records hold stored fields
// only. Seed programs write such inputs with the same helpers.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Math/Vector3.h"
#include "Tools/fuzz/StoredObjectReading.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

struct SceneFuzzRecord
{
    std::uint8_t kind = 0;
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
};

// The record at `at`, its kind taken modulo `kinds`; `at` moves past it. False when fewer
// than three bytes are left.
inline bool NextSceneFuzzRecord(const std::uint8_t* data, std::size_t size, std::size_t& at, std::uint8_t kinds,
                                SceneFuzzRecord& record)
{
    if (size - at < 3)
        return false;
    record.kind = data[at] % kinds;
    record.length = std::min<std::size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
    record.bytes = data + at + 3;
    at += 3 + record.length;
    return true;
}

// Takes the game object's position off the front of a component record (missing floats
// read as 0); the record keeps the component's fields.
inline Vector3f TakeSceneFuzzPosition(SceneFuzzRecord& record)
{
    float position[3] = {0, 0, 0};
    const std::size_t positionBytes = std::min(record.length, sizeof(position));
    std::memcpy(position, record.bytes, positionBytes);
    record.bytes += positionBytes;
    record.length -= positionBytes;
    return Vector3f{position[0], position[1], position[2]};
}

// Reads stored fields into the object through the native fast reader.
inline void ReadSceneFuzzFields(Object& object, const std::uint8_t* data, std::size_t size, int flags)
{
    ReadFuzzedObjectFast(std::vector<std::uint8_t>(data, data + size), flags, false, object);
}

// The object's stored fields as the fast reader reads them back.
inline std::vector<std::uint8_t> WriteSceneFuzzFields(Object& object, int flags)
{
    return WriteFuzzedObject(object, flags);
}

// Appends a record: the position first when one is given, then the fields.
inline void AppendSceneFuzzRecord(std::vector<std::uint8_t>& input, std::uint8_t kind, const Vector3f* position,
                                  const std::vector<std::uint8_t>& fields)
{
    std::vector<std::uint8_t> bytes;
    if (position != nullptr)
    {
        const auto* raw = reinterpret_cast<const std::uint8_t*>(position);
        bytes.insert(bytes.end(), raw, raw + sizeof(Vector3f));
    }
    bytes.insert(bytes.end(), fields.begin(), fields.end());
    input.push_back(kind);
    input.push_back(static_cast<std::uint8_t>(bytes.size() & 0xFF));
    input.push_back(static_cast<std::uint8_t>(bytes.size() >> 8));
    input.insert(input.end(), bytes.begin(), bytes.end());
}
