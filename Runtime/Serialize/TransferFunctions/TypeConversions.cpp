/*
 * Answers how a stored field may be read when its name or type differs from the one requested.
 * Each table sits in a function-local static built on first use, so code that registers entries
 * during static initialisation doesn't depend on initialisation order. The lookups and the
 * registrations take no lock, so registrations must be over before another thread looks anything
 * up. A converter runs with the reader on the stored field, pulls the value through
 * ReadStoredValue and writes it through an untyped pointer, which must point to exactly the
 * requested type.
 */
#include "Runtime/Serialize/TransferFunctions/TypeConversions.h"

#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"

#include <cstdint>
#include <map>
#include <vector>

namespace
{
// The transparent std::less<> lets find take a string_view without building a std::string.
template <class Value>
using StringMap = std::map<std::string, Value, std::less<>>;


// Type name -> new field name -> old field names.
StringMap<StringMap<std::set<std::string, std::less<>>>>& FieldRenames()
{
    static StringMap<StringMap<std::set<std::string, std::less<>>>> table;
    return table;
}

// A stored integer, widened by its own signedness, then cut to the requested width;
// a requested bool is whether the stored value is nonzero.
template <class Stored, class Requested>
bool ConvertInteger(void* data, SafeBinaryRead& transfer)
{
    // Needs no initial value: ReadStoredValue zeroes it first. If the reader is corrupted, that
    // zero is converted and overwrites the destination.
    Stored stored;
    transfer.ReadStoredValue(stored);
    // Narrowing wraps rather than clamps: a stored UInt16 of 300 read as UInt8 gives 44, and a
    // stored SInt16 of -1 read as UInt32 gives 4294967295.
    const std::int64_t value = static_cast<std::int64_t>(stored);
    if constexpr (std::is_same_v<Requested, bool>)
        *static_cast<bool*>(data) = value != 0;
    else
        *static_cast<Requested*>(data) = static_cast<Requested>(value);
    return true;
}

// Float to double is exact, while double to float rounds: 16777217.0 becomes 16777216.
template <class Stored, class Requested>
bool ConvertFloat(void* data, SafeBinaryRead& transfer)
{
    Stored stored;
    transfer.ReadStoredValue(stored);
    *static_cast<Requested*>(data) = static_cast<Requested>(stored);
    return true;
}

// The integer type names and the C++ types they are stored and held as. A stored bool
// is read as its byte.
template <class... Types>
struct TypeList
{
};

// In the order of kIntegerTypeNames.
using IntegerTypes = TypeList<std::int32_t, std::uint32_t, int, unsigned int, std::uint16_t, std::int16_t,
                              std::uint8_t, std::int8_t, char, bool>;

// Reading a bool as its byte keeps the number: a stored 2 requested as SInt32 stays 2, where
// reading it as bool would give 1.
template <class T>
using StoredAs = std::conditional_t<std::is_same_v<T, bool>, std::uint8_t, T>;

using ConverterTable = StringMap<StringMap<ConversionFunction>>;

template <class Stored, class... Requested>
void AddIntegerConvertersFrom(ConverterTable& table, const char* storedName, TypeList<Requested...>)
{
    // The comma fold runs left to right, so index keeps each name in step with its type.
    int index = 0;
    ((table[storedName][kIntegerTypeNames[index++].name] = &ConvertInteger<StoredAs<Stored>, Requested>), ...);
}

template <class... Stored>
void AddIntegerConverters(ConverterTable& table, TypeList<Stored...>)
{
    int index = 0;
    ((AddIntegerConvertersFrom<Stored>(table, kIntegerTypeNames[index++].name, IntegerTypes())), ...);
}

// Each pair is stored name, then readable-as name, and works one way only. Pairs don't chain:
// vector_set reads as set and set as vector, but vector_set doesn't read as vector.
const char* const kEngineTypeNameEquivalences[][2] = {
    {"PPtr<TransformComponent>", "PPtr<Transform>"},
    {"PPtr<FileTexture>", "PPtr<Texture2D>"},
    {"PPtr<FileTexture>", "PPtr<Texture>"},
    {"PPtr<Animation>", "PPtr<AnimationClip>"},
    {"PPtr<GOComponent>", "PPtr<Component>"},
    {"PPtr<Script>", "PPtr<TextAsset>"},
    {"UniqueIdentifier", "GUID"},
    {"Vector3f", "Vector2f"},
    {"Vector3f", "Vector4f"},
    {"vector_set", "set"},
    {"vector_map", "map"},
    {"set", "vector"},
    {"list", "vector"},
    {"deque", "vector"},
};

// Stored type name -> type names that may read it. The engine's own equivalences and
// converters are in the tables from their first use, so every reader converts, on any
// thread, without a registration step that a program could forget.
StringMap<std::vector<std::string>>& TypeNameEquivalences()
{
    static StringMap<std::vector<std::string>> table = [] {
        StringMap<std::vector<std::string>> built;
        for (const auto& pair : kEngineTypeNameEquivalences)
            built[pair[0]].emplace_back(pair[1]);
        return built;
    }();
    return table;
}

// Stored type name -> requested type name -> converter.
ConverterTable& Converters()
{
    static ConverterTable table = [] {
        ConverterTable built;
        built["float"]["double"] = &ConvertFloat<float, double>;
        built["double"]["float"] = &ConvertFloat<double, float>;
        // Adds all 10 x 10 name pairs. No built-in entry links integers with float or double.
        AddIntegerConverters(built, IntegerTypes());
        return built;
    }();
    return table;
}

} // namespace

// The order must match IntegerTypes, since both are walked by the same index; a mismatch would
// convert with the wrong width or sign.
const IntegerTypeName kIntegerTypeNames[10] = {
    {"SInt32", 4}, {"UInt32", 4}, {"int", 4},   {"unsigned int", 4}, {"UInt16", 2},
    {"SInt16", 2}, {"UInt8", 1},  {"SInt8", 1}, {"char", 1},         {"bool", 1},
};

void RegisterTypeNameEquivalence(const char* storedTypeName, const char* readAsTypeName)
{
    std::vector<std::string>& readers = TypeNameEquivalences()[storedTypeName];
    for (const std::string& reader : readers)
        if (reader == readAsTypeName)
            return;
    readers.emplace_back(readAsTypeName);
}

void RegisterConverter(const char* storedTypeName, const char* requestedTypeName, ConversionFunction converter)
{
    // A later registration for the same pair replaces the earlier one, built-in ones included.
    Converters()[storedTypeName][requestedTypeName] = converter;
}

void RegisterFieldRename(const char* typeName, const char* oldFieldName, const char* newFieldName)
{
    // Keyed by the new name, which is what the lookup starts from; several old names can gather
    // under it.
    FieldRenames()[typeName][newFieldName].insert(oldFieldName);
}

bool IsTypeNameReadableAs(std::string_view storedTypeName, std::string_view requestedTypeName)
{
    if (storedTypeName == requestedTypeName)
        return true;
    // One direction only: PPtr<A> reads as PPtr<$B>, but the reverse needs equal names or a
    // registered pair.
    if (storedTypeName.starts_with("PPtr<") && requestedTypeName.starts_with("PPtr<$"))
        return true;
    const auto& table = TypeNameEquivalences();
    auto found = table.find(storedTypeName);
    if (found == table.end())
        return false;
    for (const std::string& reader : found->second)
        if (reader == requestedTypeName)
            return true;
    return false;
}

ConversionFunction FindConverter(std::string_view storedTypeName, std::string_view requestedTypeName)
{
    // Uses find, not operator[], so a miss adds no entry and the lookup stays read-only.
    const auto& table = Converters();
    auto stored = table.find(storedTypeName);
    if (stored == table.end())
        return nullptr;
    auto requested = stored->second.find(requestedTypeName);
    return requested != stored->second.end() ? requested->second : nullptr;
}

const std::set<std::string, std::less<>>* FindOldFieldNames(std::string_view typeName, std::string_view newFieldName)
{
    const auto& table = FieldRenames();
    auto type = table.find(typeName);
    if (type == table.end())
        return nullptr;
    auto field = type->second.find(newFieldName);
    // The pointer refers into the table itself; map nodes don't move, so later renames leave it
    // valid.
    return field != type->second.end() ? &field->second : nullptr;
}
