/*
 * Validates a JSON description against a table of allowed keys before anything reads its values.
 * CheckDescriptionKeys makes sure the top value is an object, then CheckObject looks up each key
 * and CheckValue tests the value's kind, calling CheckObject again for nested members. The path
 * grows along the way, and the first misfit ends the check with an error that names it. Keys that
 * are absent are not reported, so a description's reader must handle required keys and defaults
 * itself.
 */
#include "Tools/DataWriter/DescriptionKeys.h"

#include <algorithm>
#include <cmath>

namespace
{
typedef nlohmann::ordered_json Json;

bool IsFiniteNumber(const Json& value)
{
    return value.is_number() && std::isfinite(value.get<double>());
}

bool IsWholeNumber(const Json& value)
{
    // Goes by how the number is stored, not its value: 3 passes, 3.0 is a floating-point number
    // and fails.
    return value.is_number_integer() || value.is_number_unsigned();
}

bool IsPointer(const Json& value)
{
    // Exactly these two keys, so a pointer with an extra or misspelt key is refused. The contains
    // checks must precede the lookups below, as operator[] on a const object requires the key to
    // exist.
    if (!value.is_object() || value.size() != 2 || !value.contains("m_FileID") || !value.contains("m_PathID"))
        return false;
    return IsWholeNumber(value["m_FileID"]) && IsWholeNumber(value["m_PathID"]);
}

bool AllOf(const Json& value, bool (*check)(const Json&))
{
    // An empty list passes, whatever the check.
    return value.is_array() && std::all_of(value.begin(), value.end(), check);
}

// Declared ahead because CheckValue and CheckObject call each other.
bool CheckObject(const Json& object, std::span<const DescriptionKey> keys, const std::string& path, std::string& error);

// `path` is the full name of the value, such as "splats[0].tileSize", and is used for errors only.
bool CheckValue(const DescriptionKey& key, const Json& value, const std::string& path, std::string& error)
{
    bool fits = true;
    switch (key.kind)
    {
    case DescriptionValueKind::kNumber: fits = IsFiniteNumber(value); break;
    case DescriptionValueKind::kInteger: fits = IsWholeNumber(value); break;
    case DescriptionValueKind::kBoolean: fits = value.is_boolean(); break;
    // The whole-number test matters: 1.0 == 1 holds in JSON comparison, yet 1.0 is not accepted as
    // a flag.
    case DescriptionValueKind::kFlag: fits = value.is_boolean() || (IsWholeNumber(value) && (value == 0 || value == 1)); break;
    case DescriptionValueKind::kString: fits = value.is_string(); break;
    case DescriptionValueKind::kPointer: fits = IsPointer(value); break;
    case DescriptionValueKind::kPointers: fits = AllOf(value, &IsPointer); break;
    case DescriptionValueKind::kNumbers: fits = AllOf(value, &IsFiniteNumber); break;
    case DescriptionValueKind::kIntegers: fits = AllOf(value, &IsWholeNumber); break;
    case DescriptionValueKind::kNumberLists:
        fits = value.is_array() && std::all_of(value.begin(), value.end(),
                                                [](const Json& list) { return AllOf(list, &IsFiniteNumber); });
        break;
    // Returns the nested result directly, so the error already set for the inner key is kept
    // rather than replaced by one about the whole object.
    case DescriptionValueKind::kObject:
        if (!value.is_object())
            fits = false;
        else if (!key.members.empty())
            return CheckObject(value, key.members, path + ".", error);
        break;
    case DescriptionValueKind::kObjects:
        fits = value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& item) { return item.is_object(); });
        // First every item must be an object, then each is checked under its index. Without member
        // keys, any objects pass.
        if (fits && !key.members.empty())
        {
            for (std::size_t i = 0; i < value.size(); ++i)
            {
                if (!CheckObject(value[i], key.members, path + "[" + std::to_string(i) + "].", error))
                    return false;
            }
        }
        break;
    case DescriptionValueKind::kAny: break;
    }
    if (!fits)
    {
        std::string shown = value.dump();
        // Keeps the error short: a value of 41 or more characters is shown as its first 37 and
        // "...", 40 in all.
        if (shown.size() > 40)
            shown = shown.substr(0, 37) + "...";
        // A "pixelSize" of 1.5 reads: "pixelSize" is a whole number: 1.5.
        error = "\"" + path + "\" is " + DescriptionValueKindText(key.kind) + ": " + shown;
    }
    return fits;
}

bool CheckObject(const Json& object, std::span<const DescriptionKey> keys, const std::string& prefix, std::string& error)
{
    for (auto it = object.begin(); it != object.end(); ++it)
    {
        // A linear search; should a table name a key twice, the first entry decides its kind.
        const auto found = std::find_if(keys.begin(), keys.end(),
                                        [&](const DescriptionKey& key) { return it.key() == key.name; });
        if (found == keys.end())
        {
            error = "unknown key \"" + prefix + it.key() + "\"";
            return false;
        }
        if (!CheckValue(*found, it.value(), prefix + it.key(), error))
            return false;
    }
    return true;
}
} // namespace

const char* DescriptionValueKindText(DescriptionValueKind kind)
{
    // There is no default case; a value outside the enumeration falls through to the empty text. A
    // new kind needs a case here and in CheckValue, where a missing one would accept any value.
    switch (kind)
    {
    case DescriptionValueKind::kNumber: return "a number";
    case DescriptionValueKind::kInteger: return "a whole number";
    case DescriptionValueKind::kBoolean: return "true or false";
    case DescriptionValueKind::kFlag: return "true or false (or 0 or 1)";
    case DescriptionValueKind::kString: return "a string";
    case DescriptionValueKind::kPointer: return "a pointer { \"m_FileID\": f, \"m_PathID\": p }";
    case DescriptionValueKind::kPointers: return "a list of pointers";
    case DescriptionValueKind::kNumbers: return "a list of numbers";
    case DescriptionValueKind::kIntegers: return "a list of whole numbers";
    case DescriptionValueKind::kNumberLists: return "a list of lists of numbers";
    case DescriptionValueKind::kObject: return "a JSON object";
    case DescriptionValueKind::kObjects: return "a list of JSON objects";
    case DescriptionValueKind::kAny: return "a value its writer checks";
    }
    return "";
}

bool CheckDescriptionKeys(const Json& description, std::span<const DescriptionKey> keys, std::string& error)
{
    // CheckObject asks its iterators for keys, which the JSON library allows on objects only, so
    // other values must stop here.
    if (!description.is_object())
    {
        error = "a JSON object of keys is expected: " + description.dump().substr(0, 40);
        return false;
    }
    return CheckObject(description, keys, "", error);
}
