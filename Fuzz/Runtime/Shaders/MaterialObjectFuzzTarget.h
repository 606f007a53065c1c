#pragma once
// The input of the material object fuzzer: a flag byte, then one object's stored bytes.
// The flags choose the class, the byte order and the reader.

#include <cstdint>

enum MaterialObjectFuzzFlags : std::uint8_t
{
    // Low two bits: the class, an index into kMaterialObjectFuzzClasses (taken modulo).
    kMaterialObjectFuzzClassMask = 0x3,
    kMaterialObjectFuzzBigEndian = 0x4,
    // Read through the converting reader with the class's own tree instead of the fast one.
    kMaterialObjectFuzzSafeReader = 0x8,
};

// Material, Shader, ScriptMapper.
constexpr int kMaterialObjectFuzzClasses[] = {21, 48, 94};
constexpr int kMaterialObjectFuzzClassCount = 3;

inline int MaterialObjectFuzzClass(std::uint8_t flags)
{
    return kMaterialObjectFuzzClasses[(flags & kMaterialObjectFuzzClassMask) % kMaterialObjectFuzzClassCount];
}

// The instance ID a stored reference with file ID 1 resolves to in the fuzzer: a shader
// it makes at start-up (the fast reader takes a stored file ID as the instance ID).
constexpr const char* kMaterialObjectFuzzShaderText = R"(Shader "Fuzz/Base" {
    Properties {
        _Color ("Color", Color) = (1, 1, 1, 1)
        _Shininess ("Shininess", Range (0.01, 1)) = 0.5
        _MainTex ("Base", 2D) = "white" {}
        _Tint ("Tint", Static Color) = (0, 1, 0, 1)
    }
    SubShader { Tags { "Queue" = "Transparent+1" } Pass { SetTexture [_MainTex] { combine texture * primary } } Pass { } }
    Fallback Off
})";
