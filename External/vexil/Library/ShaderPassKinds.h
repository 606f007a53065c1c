#pragma once
// The passes beside the ordinary one, as the parser makes them: grab passes copy the
// screen into a texture, off-screen passes draw into a cleared texture, script passes
// leave the pass to a script, and use-passes stand for passes of another shader. Here
// they carry their options, their support test and, for use-passes, their expansion into
// proxies; drawing grab, off-screen and script passes needs render textures, cameras and
// scripts, which a special-pass handler registered by the shader library supplies.

#include "External/vexil/Library/pass.h"

#include <cstdint>
#include <string>

class GrabPass;
class OffscreenPass;
class ScriptPass;

// What the passes that do more than set state ask of the libraries above the shader
// language. Without a handler grab passes draw nothing, off-screen passes draw as
// ordinary passes and script passes are supported but draw nothing.
class SpecialPassHandler
{
public:
    virtual ~SpecialPassHandler() = default;
    virtual bool ApplyGrabPass(GrabPass& pass) = 0;
    virtual bool ApplyOffscreenPass(OffscreenPass& pass) = 0;
    virtual bool IsScriptPassSupported(ScriptPass& pass) = 0;
    virtual void ScriptPassBecameVisible(ScriptPass& pass, bool visible) = 0;
    virtual bool ApplyScriptPass(ScriptPass& pass) = 0;
    // The pass is being destroyed: its script object goes with it.
    virtual void ScriptPassDestroyed(ScriptPass& pass) = 0;
};

// Null removes the handler.
void SetSpecialPassHandler(SpecialPassHandler* handler);
SpecialPassHandler* GetSpecialPassHandler();

// The common part of grab and off-screen passes.
class TexturePass : public Pass
{
public:
    TexturePass(const PassState& state, int textureProperty, int textureSlot);

    // Render textures of any size must be available.
    bool IsSupported() override;

    FloatOrProperty borderScale;
    // 0: derived from the render target and the texture scale.
    int textureSize = 0;
    float textureScale = 0.5f;
    int textureProperty;
    int textureSlot;

protected:
    TexturePass(const TexturePass& other) = default;
};

class GrabPass : public TexturePass
{
public:
    // Publishes "_GrabTexture" unless the shader names another texture.
    explicit GrabPass(const PassState& state);

    // Copies the picture drawn so far into the pass texture; nothing is drawn.
    bool ApplyPass() override;
    void UpdateChannelAssigns(ChannelAssigns& target, bool& grabsScreen) override;
    // Copies keep the options.
    Pass* Clone() const override { return new GrabPass(*this); }

private:
    GrabPass(const GrabPass& other) = default;
};

class OffscreenPass : public TexturePass
{
public:
    explicit OffscreenPass(const PassState& state);
    // Draws the object into the cleared pass texture.
    bool ApplyPass() override;
    Pass* Clone() const override { return new OffscreenPass(*this); }
    // The state and texture stages, as an ordinary pass applies them.
    bool ApplyOrdinaryPass() { return Pass::ApplyPass(); }

    // Four literal zeros until "ClearColor".
    VectorOrProperty clearColor;
    bool clearsColor = false;
    bool clearsDepth = false;

private:
    OffscreenPass(const OffscreenPass& other) = default;
};

class ScriptPass : public Pass
{
public:
    explicit ScriptPass(const PassState& state) : Pass(state) {}
    // Destroys the script object the pass owns.
    ~ScriptPass() override;
    bool IsScriptPass() const override { return true; }
    bool IsSupported() override;
    void BecameVisible() override;
    void BecameInvisible() override;
    bool ApplyPass() override;
    Pass* Clone() const override { return new ScriptPass(*this); }
    // The state's own test and the device's combiners, as for an ordinary pass.
    bool IsSupportedAsOrdinaryPass() { return Pass::IsSupported(); }

    std::string scriptName;
    // Instance ID of the script object the pass made on first need; 0 before.
    std::int32_t scriptObject = 0;

private:
    // A copy makes its own script object.
    ScriptPass(const ScriptPass& other) : Pass(other), scriptName(other.scriptName) {}
};

// "UsePass" followed by a shader name, "/" and a pass name.
class UsePass : public Pass
{
public:
    UsePass(const PassState& state, const std::string& text) : Pass(state), m_Text(text) {}

    // A declaration is never drawn.
    bool IsSupported() override { return false; }
    bool ApplyPass() override { return false; }
    // The passes of that name in the first subshader of that shader, each behind a proxy.
    // A text without a usable "/" is reported.
    bool ExpandUsePass(std::vector<Pass*>& passes, std::vector<int>& dependencies) override;
    Pass* Clone() const override;

    const std::string& GetText() const { return m_Text; }

private:
    std::string m_Text;
};

// Stands for a pass of another shader, holding a reference to it.
class UsePassProxy : public Pass
{
public:
    explicit UsePassProxy(Pass& referenced);
    ~UsePassProxy() override;

    const ShaderTagMap& GetTags() const override { return m_Referenced.GetTags(); }
    ShaderTagMap& GetTags() override { return m_Referenced.GetTags(); }
    ChannelAssigns& GetChannelAssigns() override { return m_Referenced.GetChannelAssigns(); }
    int GetProgramFlags() const override { return m_Referenced.GetProgramFlags(); }
    void UpdateChannelAssigns(ChannelAssigns& target, bool& grabsScreen) override;
    bool ApplyPass() override { return m_Referenced.ApplyPass(); }
    void CreateDefaultChannelAssigns() override { m_Referenced.CreateDefaultChannelAssigns(); }
    Pass* Clone() const override { return new UsePassProxy(m_Referenced); }

    Pass& GetReferenced() const { return m_Referenced; }

private:
    Pass& m_Referenced;
};
