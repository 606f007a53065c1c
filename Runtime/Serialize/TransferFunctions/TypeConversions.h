#pragma once
// The three process-wide tables that keep older data readable by the converting reader:
// type names that may read one another, converters between type names, and renamed
// fields. They are filled at start-up (before the loading thread exists) and only read
// afterwards.

#include <set>
#include <string>
#include <string_view>

class SafeBinaryRead;

// Reads the stored value at the reader's current field and writes it, converted, to data.
typedef bool (*ConversionFunction)(void* data, SafeBinaryRead& transfer);

void RegisterTypeNameEquivalence(const char* storedTypeName, const char* readAsTypeName);
void RegisterConverter(const char* storedTypeName, const char* requestedTypeName, ConversionFunction converter);
void RegisterFieldRename(const char* typeName, const char* oldFieldName, const char* newFieldName);

// The integer type names that convert into one another pairwise, with the bytes each
// takes in the stream.
struct IntegerTypeName
{
    const char* name;
    int width;
};
extern const IntegerTypeName kIntegerTypeNames[10];

// Whether data stored under one type name may be read as another: equal names, a
// registered equivalence, or any persistent pointer read as a pointer to a script class.
bool IsTypeNameReadableAs(std::string_view storedTypeName, std::string_view requestedTypeName);
ConversionFunction FindConverter(std::string_view storedTypeName, std::string_view requestedTypeName);
// The old names of a field of a type; null when it has none.
const std::set<std::string, std::less<>>* FindOldFieldNames(std::string_view typeName, std::string_view newFieldName);
