#pragma once
// An object's stored bytes as JSON values, by walking its type tree the way the
// engine's readers walk it, and back: one JSON object per class-valued field, lists for
// arrays, strings for "string" fields, hex for typeless data, numbers for primitives.

#include "Runtime/Serialize/TypeTree.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<std::uint8_t> Bytes;

// Decodes [bytes, bytes + size) in the byte order given. `basePosition` is the position
// of the first byte in its file: alignment rounds positions in the file. False (with the
// reason) when the walk would pass the end or meets a leaf of unknown size.
bool DecodeStoredValues(const TypeTree& tree, const std::uint8_t* bytes, std::int64_t size, bool bigEndian,
                        std::int64_t basePosition, nlohmann::ordered_json& values, std::string& error);

// Encodes values in the layout BinaryWrite gives (native order, padded to 4 after
// aligned fields); every field of the tree must have a value.
bool EncodeStoredValues(const TypeTree& tree, const nlohmann::ordered_json& values, Bytes& native, std::string& error);

// A float as JSON: the shortest decimal form that reads back as the same float, or
// "NaN", "Infinity", "-Infinity".
nlohmann::ordered_json FloatToJson(float value);
nlohmann::ordered_json DoubleToJson(double value);

// The bytes as a JSON string; bytes that are no part of well-formed UTF-8 become U+FFFD
// one for one.
std::string BytesToValidUtf8(const std::string& bytes);
