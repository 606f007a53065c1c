#pragma once
// The tables the reference page of the scene description reads beside the writer's own:
// what each field means, how each stored type is written, the enumerations fields take,
// when each manager slot is needed and what older data versions switch on.

#include <span>
#include <string>

struct FieldMeaning
{
    // "Class.field" for one class and those derived from it, or a field name for any class.
    const char* field;
    const char* meaning;
};
// The meanings of fields of one class (FieldMeanings.cpp)...
std::span<const FieldMeaning> GetClassFieldMeanings();
// ...and of fields by their name alone.
std::span<const FieldMeaning> GetFieldMeanings();

// The field's meaning in one line, for a field of the class or of one of its bases; a
// field's meaning by its name alone serves every class that has no meaning of its own for
// it. Null when there is none.
const char* MeaningOfField(int classID, const std::string& field);

// The JSON form of a value of a stored type ("Vector3f", "PPtr<...>"); null when unknown.
const char* WrittenFormOfType(const std::string& typeName);

struct EnumerationValue
{
    const char* name;
    int number;
};

struct Enumeration
{
    const char* name;
    // The fields that take it, as "Class.field" or "Class.field.member", separated by ", ";
    // the page refuses a field no class has.
    const char* fields;
    // Where else it is taken (a compact description's key, a script call), or empty.
    const char* elsewhere;
    std::span<const EnumerationValue> values;
};
std::span<const Enumeration> GetEnumerations();

// When the manager of the slot (by its class name) is needed; null when unknown.
const char* WhenManagerIsNeeded(const std::string& className);

struct VersionBehaviour
{
    // Data whose m_Version is older than this...
    const char* olderThan;
    // ...is played this way.
    const char* behaviour;
};
std::span<const VersionBehaviour> GetVersionBehaviours();
