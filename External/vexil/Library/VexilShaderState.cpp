/*
 * Answers the device layer's property, texture and error calls by forwarding them to the free
 * functions that work through the current shader. The object adds no state of its own, so one
 * instance serves the whole process. RegisterVexilShaderState hands out its address and
 * UnregisterVexilShaderState withdraws it.
 */
#include "External/vexil/Library/VexilShaderState.h"

#include "External/vexil/Library/TexEnv.h"
#include "External/vexil/Library/VexilErrors.h"
#include "External/vexil/Library/intshader.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderStateInterface.h"
#include "Runtime/GfxDevice/TextureStage.h"

namespace
{
class VexilShaderState final : public ShaderStateInterface
{
public:
    int GetPropertyID(const char* name) override { return FastPropertyName(name).GetIndex(); }
    float GetFloat(int propertyID) override { return GetCurrentShaderFloat(propertyID); }
    Vector4f GetVector(int propertyID) override { return GetCurrentShaderVector(propertyID); }
    Matrix4x4f GetMatrix(int propertyID) override { return GetCurrentShaderMatrix(propertyID); }
    TexEnv* GetTexEnv(int propertyID) override { return &GetCurrentShaderTexEnv(propertyID); }
    TexEnv* ResolveTexEnv(const TextureStage& stage) override { return &::ResolveTexEnv(stage); }
    void ApplyTexture(TexEnv& environment, int unit, int builtinParamKey) override
    {
        environment.ApplyTexture(unit, builtinParamKey);
    }
    bool CheckTexEnvLightTexture(const TextureStage& stage) override
    {
        return ::CheckTexEnvLightTexture(stage, FindStageTextureBinding(stage).first);
    }
    // The leading :: selects the free function; without it the call would find this member again
    // and recurse.
    void ReportVexilError(const char* message) override { ::ReportVexilError(message); }
};

VexilShaderState gVexilShaderState;
} // namespace

void RegisterVexilShaderState()
{
    SetShaderStateInterface(&gVexilShaderState);
}

void UnregisterVexilShaderState()
{
    // Clears the registration just when it is this instance, so an interface registered later by
    // someone else stays in place.
    if (GetShaderStateInterface() == &gVexilShaderState)
        SetShaderStateInterface(nullptr);
}
