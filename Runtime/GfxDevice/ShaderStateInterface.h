#pragma once
// How the devices reach the shader system without knowing it: property values through
// the current shader, the texture environment of a texture stage, and error reports. The
// shader system registers its implementation when it starts; tests register their own.
// Without one, properties read as 0 and stages have no environment.
//
// When a device reads it. The current shader is one process-wide value, made current by
// the shader whose pass is being applied or parsed; at any other moment it is whichever
// shader did so last. So a device reads shader state only inside the calls the shader
// system makes while it applies or checks a pass, never on its own:
// - GpuProgram::ApplyParameters and GfxDevice::SetTextureCombiners, which a pass's
//   application calls after making its shader current: program parameters, constant
//   colours and texture environments are resolved there and copied into device state;
// - GfxDevice::CreateTextureCombiners, which the check of a pass calls while its shader
//   is parsed: whether the stages' light textures can be sampled.
// Draw calls, BeforeDrawCall and every other operation use what the last application
// sent, so a property changed after a pass was applied reaches the device only when a
// pass is applied again. Error reports (ReportVexilError) may come from any operation that
// creates a program.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class TexEnv;
struct TextureStage;

class ShaderStateInterface
{
public:
    virtual ~ShaderStateInterface() = default;

    // The id of a property name, given on first use (GPU program parameters and
    // uniforms name their properties).
    virtual int GetPropertyID(const char* name) = 0;
    virtual float GetFloat(int propertyID) = 0;
    virtual Vector4f GetVector(int propertyID) = 0;
    virtual Matrix4x4f GetMatrix(int propertyID) = 0;
    // The texture environment of a texture property, or null.
    virtual TexEnv* GetTexEnv(int propertyID) = 0;
    // The environment of the stage's texture property, with the stage's matrix property
    // written into it; null when none.
    virtual TexEnv* ResolveTexEnv(const TextureStage& stage) = 0;
    // Binds the environment's texture to the unit (selecting it) through the device.
    virtual void ApplyTexture(TexEnv& environment, int unit, int builtinParamKey) = 0;
    // Whether the device can sample the stage's texture (its dimension and, for light
    // textures, projected coordinates).
    virtual bool CheckTexEnvLightTexture(const TextureStage& stage) = 0;
    virtual void ReportVexilError(const char* message) = 0;
};

// Null unregisters.
void SetShaderStateInterface(ShaderStateInterface* shaderState);
ShaderStateInterface* GetShaderStateInterface();
// Through the registered interface; -1 without one.
int GetShaderPropertyID(const char* name);
