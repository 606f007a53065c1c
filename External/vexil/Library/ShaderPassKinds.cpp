/*
 * Supplies construction, support tests and drawing for the passes that do more than set state.
 * Grab, off-screen and script passes forward to one shared handler pointer, read afresh at each
 * call, and each falls back in its own way when it is null. A use-pass is not drawn itself:
 * ExpandUsePass looks up the named passes in another shader and wraps each in a UsePassProxy,
 * which keeps its target alive by a reference and forwards drawing to it.
 */
#include "External/vexil/Library/ShaderPassKinds.h"

#include "External/vexil/Library/VexilErrors.h"
#include "External/vexil/Library/intshader.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"

namespace
{
SpecialPassHandler* gSpecialPassHandler = nullptr;
} // namespace

void SetSpecialPassHandler(SpecialPassHandler* handler)
{
    // Only the pointer is kept, so a handler must be removed with null before it is destroyed;
    // script pass destructors still call through it.
    gSpecialPassHandler = handler;
}

SpecialPassHandler* GetSpecialPassHandler()
{
    return gSpecialPassHandler;
}

TexturePass::TexturePass(const PassState& state, int property, int slot)
    : Pass(state), textureProperty(property), textureSlot(slot)
{
    borderScale.SetLiteral(0.0f);
}

bool TexturePass::IsSupported()
{
    return gGraphicsCaps.hasRenderToTexture && RenderTexture::IsEnabled() && gGraphicsCaps.hasRenderToRectTexture &&
           Pass::IsSupported();
}

GrabPass::GrabPass(const PassState& state) : TexturePass(state, FastPropertyName("_GrabTexture").index, 0)
{
}

bool GrabPass::ApplyPass()
{
    return gSpecialPassHandler != nullptr && gSpecialPassHandler->ApplyGrabPass(*this);
}

void GrabPass::UpdateChannelAssigns(ChannelAssigns& target, bool& grabsScreen)
{
    Pass::UpdateChannelAssigns(target, grabsScreen);
    // Set after the base call, so the flag ends true whatever the base leaves in it.
    grabsScreen = true;
}

OffscreenPass::OffscreenPass(const PassState& state) : TexturePass(state, -1, 1)
{
    clearColor = MakeLiteralVector(0, 0, 0, 0);
}

bool OffscreenPass::ApplyPass()
{
    return gSpecialPassHandler != nullptr ? gSpecialPassHandler->ApplyOffscreenPass(*this) : ApplyOrdinaryPass();
}

ScriptPass::~ScriptPass()
{
    // Runs in the destructor body, while scriptName and scriptObject are still intact for the
    // handler to read.
    if (gSpecialPassHandler != nullptr)
        gSpecialPassHandler->ScriptPassDestroyed(*this);
}

bool ScriptPass::IsSupported()
{
    return gSpecialPassHandler != nullptr ? gSpecialPassHandler->IsScriptPassSupported(*this)
                                          : IsSupportedAsOrdinaryPass();
}

void ScriptPass::BecameVisible()
{
    if (gSpecialPassHandler != nullptr)
        gSpecialPassHandler->ScriptPassBecameVisible(*this, true);
}

void ScriptPass::BecameInvisible()
{
    if (gSpecialPassHandler != nullptr)
        gSpecialPassHandler->ScriptPassBecameVisible(*this, false);
}

bool ScriptPass::ApplyPass()
{
    return gSpecialPassHandler != nullptr && gSpecialPassHandler->ApplyScriptPass(*this);
}

bool UsePass::ExpandUsePass(std::vector<Pass*>& passes, std::vector<int>& dependencies)
{
    // The last slash separates the parts, since shader names may contain slashes themselves:
    // "A/B/BASE" gives shader "A/B" and pass "BASE".
    const std::size_t slash = m_Text.rfind('/');
    if (slash == std::string::npos || slash == 0)
    {
        ReportVexilError("UsePass: unable to separate shader/passname part in '" + m_Text + "'");
        return false;
    }
    // The shader name is taken whole, however long.
    const std::string shaderName = m_Text.substr(0, slash);
    const std::string passName = m_Text.substr(slash + 1);
    int instanceID = 0;
    IntShader* shader = FindParsedShader(shaderName, instanceID);
    if (shader == nullptr)
        return false;
    // An instance ID of 0 leaves nothing to record as a dependency.
    if (instanceID != 0)
        dependencies.push_back(instanceID);
    passes.clear();
    if (!shader->GetSubShaders().empty())
        shader->GetSubShaders().front()->FindPassesByName(passName, passes);
    // Replaces each found pass in place by a new proxy, so the caller receives proxies and never
    // the other shader's own passes.
    for (Pass*& pass : passes)
        pass = new UsePassProxy(*pass);
    return true;
}

Pass* UsePass::Clone() const
{
    return new UsePass(*this, m_Text);
}

UsePassProxy::UsePassProxy(Pass& referenced) : Pass(PassState()), m_Referenced(referenced)
{
    // Paired with the Release in the destructor; without it the reference member could dangle once
    // the other shader lets go of its pass.
    m_Referenced.AddRef();
    name = referenced.name;
}

UsePassProxy::~UsePassProxy()
{
    m_Referenced.Release();
}

void UsePassProxy::UpdateChannelAssigns(ChannelAssigns& target, bool& grabsScreen)
{
    m_Referenced.UpdateChannelAssigns(target, grabsScreen);
}
