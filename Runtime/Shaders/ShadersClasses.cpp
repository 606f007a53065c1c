/*
 * Joins the shader classes to the rest of the engine. The registration block at the end registers
 * the classes and hands out three hooks: functions for global textures, a finder for parsed
 * shaders and a handler for special passes. The global texture functions work on global property
 * sheet 0 and look it up anew at each call, so registering them before that sheet exists is
 * harmless: until then they do nothing.
 */
#include "External/vexil/Library/ShaderPassKinds.h"
#include "External/vexil/Library/TexEnv.h"
#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Graphics/GlobalTextureBindings.h"
#include "Runtime/Shaders/CGProgram.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/OffScreenPasses.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ScriptPasses.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Global texture properties live in the global property sheet; without one (no shader
// system yet) there is nothing to bind.
TexEnv* GlobalTexEnv(const char* name)
{
    PropertySheet* sheet = GetGlobalPropertySheet(0);
    // The pointer is borrowed from the sheet's entry, which keeps owning the environment.
    return sheet != nullptr ? sheet->GetOrCreateTexEnv(FastPropertyName(name).GetIndex()).texEnv.get() : nullptr;
}

void BindGlobalTexture(const char* name, Texture& texture)
{
    // The texture comes as a reference, so this can replace a binding but not clear one.
    if (PropertySheet* sheet = GetGlobalPropertySheet(0))
        sheet->SetTexture(FastPropertyName(name).GetIndex(), &texture);
}

void SetGlobalTexGen(const char* name, int mode)
{
    if (TexEnv* environment = GlobalTexEnv(name))
        environment->SetTexGen(mode);
}

void ResetGlobalTransform(const char* name)
{
    if (TexEnv* environment = GlobalTexEnv(name))
        environment->ResetTransform();
}

void MarkLightmapEnvironment(const char* name)
{
    if (TexEnv* environment = GlobalTexEnv(name))
    {
        environment->SetUseGlobalOverride(true);
        // Counts up even when the override was already on, so each marking shows as a change to
        // code that compares counter values.
        ++environment->changeCounter;
    }
}

// Fall-backs and use-passes of shader texts find the shaders they name through the
// script mapper, which parses pending ones.
IntShader* FindParsedShaderByName(const std::string& name, int& instanceID)
{
    // The lookup writes a std::int32_t while the hook's signature has an int reference, so a local
    // stands between them. It starts at 0, which is what the caller gets when the lookup writes
    // nothing.
    std::int32_t found = 0;
    IntShader* shader = FindParsedShader(name, &found);
    instanceID = found;
    return shader;
}

// Grab, off-screen and script passes reach render textures, cameras and scripts through
// this library.
class ShaderSpecialPasses : public SpecialPassHandler
{
public:
    // The leading :: picks the free function of the same name. Without it, this call and the five
    // below would find the member itself and recurse without end.
    bool ApplyGrabPass(GrabPass& pass) override { return ::ApplyGrabPass(pass); }
    bool ApplyOffscreenPass(OffscreenPass& pass) override { return ::ApplyOffscreenPass(pass); }
    bool IsScriptPassSupported(ScriptPass& pass) override { return ::IsScriptPassSupported(pass); }
    void ScriptPassBecameVisible(ScriptPass& pass, bool visible) override { ::ScriptPassBecameVisible(pass, visible); }
    bool ApplyScriptPass(ScriptPass& pass) override { return ::ApplyScriptPass(pass); }
    void ScriptPassDestroyed(ScriptPass& pass) override { ::ScriptPassDestroyed(pass); }
};
} // namespace

ENGINE_LIBRARY_CLASSES(Shaders)
{
    GlobalTextureBindings bindings;
    bindings.bindGlobalTexture = BindGlobalTexture;
    bindings.setGlobalTexGen = SetGlobalTexGen;
    bindings.markLightmapEnvironment = MarkLightmapEnvironment;
    bindings.resetGlobalTransform = ResetGlobalTransform;
    SetGlobalTextureBindings(bindings);
    RegisterClassCallbacks(Material::kClassID, &Material::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(Shader::kClassID, &Shader::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(CGProgram::kClassID, &CGProgram::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(ScriptMapper::kClassID, &ScriptMapper::RegisterClass, nullptr, nullptr);
    SetParsedShaderFinder(FindParsedShaderByName);
    // Static because the handler is registered by address and must outlive this block.
    static ShaderSpecialPasses specialPasses;
    SetSpecialPassHandler(&specialPasses);
}
