/*
 * Starts and stops the shader system and owns its error shader with that shader's property sheet.
 * EnsureShaderSystem runs InitializeShaderSystem once a graphics device exists, then parses the
 * base state before the error shader, so that the second parse begins from the state the first one
 * set. CleanupShaderSystem frees both and clears the flag, after which start-up can run again from
 * the beginning.
 */
#include "Runtime/Shaders/ShaderSystem.h"

#include "External/vexil/Library/BuiltinShaderTexts.h"
#include "External/vexil/Library/PassState.h"
#include "External/vexil/Library/ShaderParser.h"
#include "External/vexil/Library/TexEnv.h"
#include "External/vexil/Library/VexilErrors.h"
#include "External/vexil/Library/VexilShaderState.h"
#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/pass.h"
#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/ShaderKeywords.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/StringUtility.h"

#include <climits>
#include <memory>

namespace
{
// Tells only that InitializeShaderSystem ran. The error shader may still be missing then, since
// making it also needs a device.
bool gShaderSystemInitialized = false;
std::unique_ptr<IntShader> gErrorShader;
std::unique_ptr<PropertySheet> gErrorShaderSheet;
} // namespace

void InitializeShaderSystem()
{
    if (gShaderSystemInitialized)
        return;
    // Set before the calls below, so a call that comes back here during them returns at once.
    gShaderSystemInitialized = true;
    SetGlobalMaximumLOD(INT_MAX);
    SetDefaultPassState(nullptr);
    CreateGlobalPropertySheet0();
    ClearGlobalTextureOverride();
    InstallVexilChannelBindingReporter();
    RegisterVexilShaderState();
}

void EnsureShaderSystem()
{
    // Parsing asks the device what it supports; without one the next call tries again.
    if (gErrorShader || !IsGfxDeviceCreated())
        return;
    InitializeShaderSystem();
    if (std::unique_ptr<IntShader> baseState = ParseShader(FindBuiltinShaderText("__BaseState__")))
        SetDefaultPassState(baseState->GetSubShaders().front().get());
    // When this parse gives null, gErrorShader stays empty and the next call tries both parses
    // again.
    gErrorShader = ParseShader(FindBuiltinShaderText("Default"));
    if (gErrorShader)
        gErrorShaderSheet = gErrorShader->CreatePropertySheet();
}

IntShader* GetErrorShader()
{
    // Borrowed: the pointer holds until CleanupShaderSystem, as EnsureShaderSystem does not
    // replace an existing error shader.
    return gErrorShader.get();
}

PropertySheet* GetErrorShaderSheet()
{
    return gErrorShaderSheet.get();
}

Pass* FindPassByLightMode(const IntShader& shader, int lightMode)
{
    const char* wanted = GetLightModeName(lightMode);
    for (const auto& subShader : shader.GetSubShaders())
    {
        for (Pass* pass : subShader->GetPasses())
        {
            const ShaderTagMap& tags = pass->GetTags();
            auto found = tags.find("LIGHTMODE");
            // A pass without the tag is passed over; it does not count as a match for a default
            // mode.
            if (found != tags.end() && EqualsIgnoringCase(found->second, wanted))
                return pass;
        }
    }
    return nullptr;
}

void CleanupShaderSystem()
{
    // The default shader lives as long as the system whose error shader it holds.
    Shader::DestroyDefault();
    // The sheet was created from the error shader, so it goes before it.
    gErrorShaderSheet.reset();
    gErrorShader.reset();
    UnregisterVexilShaderState();
    SetChannelBindingErrorReporter(nullptr);
    DeleteGlobalPropertySheets();
    DeleteDefaultPassState();
    CleanupShaderKeywords();
    // With gErrorShader empty and the flag down, the next EnsureShaderSystem does its full work
    // again.
    gShaderSystemInitialized = false;
}

bool IsShaderSystemInitialized()
{
    return gShaderSystemInitialized;
}

void ClearWithColorWorkaround(bool clearColor, bool clearDepth, const ColorRGBAf& color, float depth)
{
    GetGfxDevice().Clear(clearColor, clearDepth, color, depth);
}
