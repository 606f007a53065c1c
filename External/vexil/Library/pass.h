#pragma once
// Subshaders and passes: a subshader is a render state block with an ordered list of
// passes; a pass is a render state block with texture stages, applied to the device right
// before a draw. Passes are shared between subshaders (a use-pass expansion shares the
// passes it found) and counted: a subshader releases its passes, and a pass is deleted
// with its last reference.

#include "External/vexil/Library/PassState.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/TextureStage.h"

#include <cstdint>
#include <string>
#include <vector>

class GfxDevice;

// Light modes, by the numbers the renderer's lighting loops select passes by.
enum PassLightMode
{
    kLightModeVertex = 0,
    kLightModeVertexOrNone = 1,
    kLightModeVertexOnly = 2,
    kLightModePixelOnly = 3,
    kLightModePixel = 4,
    kLightModeVertexOrPixel = 5,
    kLightModeVertexAndPixel = 6,
    kLightModePixelOrNone = 7,
    kLightModeNone = 8,
    kLightModeAlways = 9,
    kLightModeShadowCaster = 10,
    kLightModeShadowCollector = 11,
    kLightModeCount = 12,
};
// "VERTEX", "VERTEXORNONE" ... "SHADOWCOLLECTOR".
const char* GetLightModeName(int lightMode);

class Pass : public PassState
{
public:
    // A copy of the state around it: reference count 1, no stages, no combiners.
    explicit Pass(const PassState& state);
    // Deletes the device combiners; clears the current pass when it is this one.
    ~Pass() override;

    // The state, then the texture stages. False when nothing is to be drawn.
    virtual bool ApplyPass();
    virtual bool IsScriptPass() const { return false; }
    virtual void BecameVisible() {}
    virtual void BecameInvisible() {}
    // The state's own test, then the device's combiners for the stages (kept).
    virtual bool IsSupported();
    // A use-pass fills the list with the passes it stands for and answers true.
    virtual bool ExpandUsePass(std::vector<Pass*>& passes, std::vector<int>& dependencies);
    // A new pass with the same state (name included), channels, tags and stages;
    // reference count 1, no combiners, an empty tag word.
    virtual Pass* Clone() const;
    // Channel assignments from lighting, colour material and the stages' texture
    // generation, bound into the pass's own.
    virtual void CreateDefaultChannelAssigns();
    // Fixes the pass's own assignments (the texture-coordinate shorthand expanded per
    // stage, or the defaults) and merges them into the target.
    virtual void UpdateChannelAssigns(ChannelAssigns& target, bool& grabsScreen);

    // Reads LIGHTMODE, REQUIREOPTIONS and LIGHTTEXCOUNT into the tag word.
    void ParseTags();
    void AddRef() { ++m_RefCount; }
    // Deletes the pass with its last reference.
    void Release();
    int GetRefCount() const { return m_RefCount; }

    int GetLightMode() const { return m_LightMode; }
    bool RequiresSoftVegetation() const { return m_RequireSoftVegetation; }
    // Bit 0 "0", bit 1 "1", bit 2 "2".
    int GetLightTexCount() const { return m_LightTexCount; }
    TextureCombinersHandle GetCombiners() const { return m_Combiners; }

    std::vector<TextureStage> stages;

protected:
    Pass(const Pass& other);
    void CopyPassPartFrom(const Pass& other);

private:
    // The current device's combiners for the stages, in place of any held; whether it made
    // them.
    bool MakeCombiners(GfxDevice& device);
    // Deletes the combiners through the device that made them, when it is still current.
    void DeleteCombiners();

    // Made by the device whose serial is kept beside them: a later device (the first one
    // gone, with the handles it made) gets combiners of its own on the next application.
    TextureCombinersHandle m_Combiners = nullptr;
    std::uint32_t m_CombinersDevice = 0;
    int m_RefCount = 1;
    bool m_RequireSoftVegetation = false;
    int m_LightMode = kLightModeVertexOrNone;
    int m_LightTexCount = 7;
};

class SubShader : public PassState
{
public:
    explicit SubShader(const PassState& state) : PassState(state) {}
    // The state, and a clone of every pass.
    SubShader(const SubShader& other);
    // Releases its passes.
    ~SubShader() override;

    // Takes the passes (their references); the pass count becomes their number.
    void SetPasses(std::vector<Pass*> passes);
    const std::vector<Pass*>& GetPasses() const { return m_Passes; }
    int GetPassCount() const { return m_PassCount; }

    // Every pass supported, except shadow caster and collector passes, which only lower
    // the pass count.
    bool IsSupported();
    // Replaces every use-pass by the passes it stands for.
    void ResolveUsePasses(std::vector<int>& dependencies);
    // The passes whose name is exactly the text.
    void FindPassesByName(const std::string& name, std::vector<Pass*>& passes) const;
    // Resets its own assignments, collects every pass's into them and merges them into
    // the target.
    void UpdateChannelAssigns(ChannelAssigns& target, bool& grabsScreen);

private:
    std::vector<Pass*> m_Passes;
    int m_PassCount = 0;
};

// The pass applied last; cleared when it is destroyed.
Pass* GetCurrentPass();
