#pragma once
// What a shader pass hands the device for its fixed-function texture stages, and the
// values a shader may take from material properties. The device reads these records;
// the shader system fills them and resolves their properties through the current shader
// (ShaderStateInterface.h).

#include "Runtime/Math/Vector4.h"

#include <cstdint>

// A literal float, or the id of the float property it comes from.
struct FloatOrProperty
{
    float value = 0.0f;
    std::int32_t propertyID = -1;
    bool isProperty = false;

    void SetLiteral(float literal)
    {
        value = literal;
        isProperty = false;
    }
    void SetPropertyName(std::int32_t id)
    {
        propertyID = id;
        isProperty = true;
    }
    // The literal, or the property's value through the current shader (0 without one).
    float Resolve() const;
};

// Four components, or the whole vector from a vector property (id -1: none).
struct VectorOrProperty
{
    FloatOrProperty components[4];
    std::int32_t vectorProperty = -1;

    // (0, 0, 0, 0) for a vector property when no shader is current.
    Vector4f Resolve() const;
};

// A combiner word: byte 3 the scale (1, 2, 4), byte 2 the first source, byte 1 the
// operation, byte 0 the second source (the third in the three-operand forms). Sources:
// 0 previous, 1 texture, 2 constant, 3 primary colour; +4 alpha, +8 one minus.
enum : std::uint32_t
{
    // Replace by the texture's colour.
    kDefaultColorCombiner = 0x01010000u,
    // Replace by the texture's alpha.
    kDefaultAlphaCombiner = 0x01050004u,
};

// One "SetTexture" of a pass.
struct TextureStage
{
    std::int32_t textureProperty = -1;
    std::int32_t matrixProperty = -1;
    std::uint32_t colorCombiner = kDefaultColorCombiner;
    std::uint32_t alphaCombiner = kDefaultAlphaCombiner;
    VectorOrProperty constantColor;
    bool hasConstantColor = false;
};
