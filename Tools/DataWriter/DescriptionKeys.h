#pragma once
// The keys of a compact description (a mesh's "mesh", a terrain's "terrain"...), each with
// the kind of value it takes and what it means. The writer checks a compact description
// against them before its writer reads it, so an unknown key or a value of the wrong kind
// is an error naming the key, and the reference page of the scene description lists them.

#include <nlohmann/json.hpp>

#include <span>
#include <string>

enum class DescriptionValueKind
{
    kNumber,       // a finite JSON number
    kInteger,      // a whole JSON number
    kBoolean,      // true or false
    kFlag,         // true or false, or 0 or 1
    kString,       // a JSON string
    kPointer,      // { "m_FileID": 0, "m_PathID": 7 }
    kPointers,     // a list of pointers
    kNumbers,      // a list of numbers
    kIntegers,     // a list of whole numbers
    kNumberLists,  // a list of lists of numbers
    kObject,       // a JSON object of the member keys (any keys when it names none)
    kObjects,      // a list of JSON objects of the member keys
    kAny,          // read and checked by the description's own writer
};

struct DescriptionKey
{
    const char* name;
    DescriptionValueKind kind;
    const char* meaning;
    // The keys of an object, or of each object of a list.
    std::span<const DescriptionKey> members = {};
};

// How the kind reads on the reference page and in errors ("a list of numbers").
const char* DescriptionValueKindText(DescriptionValueKind kind);

// Checks the object against the keys: each of its keys must be one of them (none when there
// are none) and hold a value of its kind, members of objects too (an object of no member
// keys takes any). The error names the key by its path ("splats[0].tileSize").
bool CheckDescriptionKeys(const nlohmann::ordered_json& description, std::span<const DescriptionKey> keys,
                          std::string& error);
