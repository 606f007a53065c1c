#pragma once
// The classes whose objects the serialized-file fuzzer reads: one with a field of every
// kind the readers handle, and one like it whose layout depends on the instance, so it
// always takes the converting reader.

#include "Fuzz/Runtime/Serialize/SafeBinaryReadFuzzTarget.h"
#include "Runtime/BaseClasses/BaseObject.h"

#include <cstdint>

class FuzzedObject : public Object
{
    DECLARE_OBJECT_CLASS(FuzzedObject, Object, 9301)
    DECLARE_OBJECT_SERIALIZE()

public:
    FuzzedObject(BaseAllocator* allocator, ObjectCreationMode mode) : Object(allocator, mode) {}

    FuzzTarget m_Data;
};

class FuzzedScriptObject : public FuzzedObject
{
    DECLARE_OBJECT_CLASS(FuzzedScriptObject, FuzzedObject, 9302)

public:
    FuzzedScriptObject(BaseAllocator* allocator, ObjectCreationMode mode) : FuzzedObject(allocator, mode) {}
    bool HasInstanceDependentLayout() const override { return true; }
};

void RegisterFuzzedClasses();

// Input layout: a flags byte, then the store. Bits 0-1 times 4 give the header offset
// (bytes of the store before the file), bit 2 marks the built-in resources file, bit 3
// reads on the loading thread.
constexpr std::uint8_t kFuzzHeaderOffsetMask = 3;
constexpr std::uint8_t kFuzzBuiltinResources = 4;
constexpr std::uint8_t kFuzzLoadingThread = 8;
