/*
 * Routes property lookups through one process-wide pointer that is not owned: registering replaces
 * it without deleting the old one, so an implementation must be unregistered before it is
 * destroyed.
 */
#include "Runtime/GfxDevice/ShaderStateInterface.h"

#include "Runtime/GfxDevice/TextureStage.h"

namespace
{
ShaderStateInterface* gShaderState = nullptr;
}

void SetShaderStateInterface(ShaderStateInterface* shaderState)
{
    gShaderState = shaderState;
}

ShaderStateInterface* GetShaderStateInterface()
{
    return gShaderState;
}

int GetShaderPropertyID(const char* name)
{
    return gShaderState != nullptr ? gShaderState->GetPropertyID(name) : -1;
}

float FloatOrProperty::Resolve() const
{
    if (!isProperty)
        return value;
    return gShaderState != nullptr ? gShaderState->GetFloat(propertyID) : 0.0f;
}

Vector4f VectorOrProperty::Resolve() const
{
    // A vector property overrides all four components; without one, each component resolves by
    // itself, so literals and float properties can be mixed.
    if (vectorProperty != -1)
        return gShaderState != nullptr ? gShaderState->GetVector(vectorProperty) : Vector4f();
    Vector4f result;
    result.x = components[0].Resolve();
    result.y = components[1].Resolve();
    result.z = components[2].Resolve();
    result.w = components[3].Resolve();
    return result;
}
