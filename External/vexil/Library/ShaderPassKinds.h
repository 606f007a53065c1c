#pragma once
// The passes beside the ordinary one, as the parser makes them: grab passes copy the
// screen into a texture, off-screen passes draw into a cleared texture, script passes
// leave the pass to a script, and use-passes stand for passes of another shader. Their
// drawing belongs to the render loop; here they carry their options, their support test
// and, for use-passes, their expansion into proxies.

#include "External/vexil/Library/pass.h"

#include <string>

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

    // Copying the screen is the render loop's; nothing is drawn.
    bool ApplyPass() override { return false; }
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
    Pass* Clone() const override { return new OffscreenPass(*this); }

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
    bool IsScriptPass() const override { return true; }
    Pass* Clone() const override { return new ScriptPass(*this); }

    std::string scriptName;

private:
    ScriptPass(const ScriptPass& other) = default;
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
