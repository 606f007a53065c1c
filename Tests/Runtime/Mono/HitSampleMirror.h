#pragma once
// The 64-bit layout of the test scripts' HitSample struct, which holds an object reference.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoTypes.h"

#include <cstdint>

struct HitSampleMirror
{
    Vector3f point;
    MonoObject* target;
    std::int32_t faceID;
};
