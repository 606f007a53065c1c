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

typedef std::int32_t mono_bool;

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
