#pragma once
// The script runtime's types as the engine sees them: opaque handles, never looked into
// except through the runtime's functions.

#include <cstdint>

struct MonoDomain;
struct MonoAssembly;
struct MonoImage;
struct MonoClass;
struct MonoClassField;
struct MonoMethod;
struct MonoMethodSignature;
struct MonoMethodHeader;
struct MonoProperty;
struct MonoType;
struct MonoVTable;
struct MonoObject;
struct MonoString;
struct MonoArray;
struct MonoException;
struct MonoThread;
struct MonoReflectionType;
struct MonoReflectionMethod;
struct MonoReflectionAssembly;
struct MonoCustomAttrInfo;

// The verifier's findings: a runtime list of entries, each a message and a status. A
// strict check (no flags) reports invalid code (kMonoVerifyError) and unverifiable code
// alike.
struct MonoVerifyInfo
{
    char* message;
    std::int32_t status;
};
struct MonoVerifyList
{
    MonoVerifyInfo* data;
    MonoVerifyList* next;
};
constexpr std::int32_t kMonoVerifyError = 1;
constexpr int kMonoVerifyStrict = 0;

typedef std::int32_t mono_bool;

// ECMA-335 element types: the kinds `mono_type_get_type` answers.
enum MonoElementType : int
{
    kTypeBoolean = 0x02,
    kTypeChar = 0x03,
    kTypeInt8 = 0x04,
    kTypeUInt8 = 0x05,
    kTypeInt16 = 0x06,
    kTypeUInt16 = 0x07,
    kTypeInt32 = 0x08,
    kTypeUInt32 = 0x09,
    kTypeInt64 = 0x0a,
    kTypeUInt64 = 0x0b,
    kTypeSingle = 0x0c,
    kTypeDouble = 0x0d,
    kTypeString = 0x0e,
    kTypeValueType = 0x11,
    kTypeClass = 0x12,
    kTypeGenericInstance = 0x15,
    kTypeObject = 0x1c,
    kTypeSingleArray = 0x1d,
};

enum MonoImageOpenStatus
{
    MONO_IMAGE_OK = 0,
    MONO_IMAGE_ERROR_ERRNO = 1,
    MONO_IMAGE_MISSING_ASSEMBLYREF = 2,
    MONO_IMAGE_IMAGE_INVALID = 3,
};

enum MonoDebugFormat
{
    MONO_DEBUG_FORMAT_NONE = 0,
    MONO_DEBUG_FORMAT_MONO = 1,
};
