/*
 * Applies passes to the graphics device and prepares them after a parse: use-passes are expanded,
 * support is tested by building the texture combiners, and vertex channels are assigned. A
 * SubShader owns one reference to each pass in its list and forwards these steps to them.
 * Combiners belong to the device that made them, so a pass remembers that device's serial and
 * builds them again when it changes. The most recently applied pass is kept in gCurrentPass until
 * it is destroyed.
 */
#include "External/vexil/Library/pass.h"

#include "External/vexil/Library/ProgramSet.h"
#include "External/vexil/Library/intshader.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/StringUtility.h"

#include <algorithm>

namespace
{
Pass* gCurrentPass = nullptr;

// Indexed by light mode value: ParseTags stores the index of the matching name as the mode. Keep
// the order in step with the constants; an entry left out at the end would be a null pointer that
// the comparison then reads.
const char* const kLightModeNames[kLightModeCount] = {
    "VERTEX", "VERTEXORNONE", "VERTEXONLY", "PIXELONLY", "PIXEL", "VERTEXORPIXEL", "VERTEXANDPIXEL",
    "PIXELORNONE", "NONE", "ALWAYS", "SHADOWCASTER", "SHADOWCOLLECTOR",
};

// Null means the tag is absent, which callers treat differently from a tag with an empty value.
// The pointer refers into the map.
const std::string* FindTag(const ShaderTagMap& tags, const char* name)
{
    auto found = tags.find(name);
    return found != tags.end() ? &found->second : nullptr;
}

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    const std::size_t length = std::char_traits<char>::length(b);
    if (a.size() != length)
        return false;
    for (std::size_t i = 0; i < length; ++i)
    {
        if (ToUpperASCII(a[i]) != ToUpperASCII(b[i]))
            return false;
    }
    return true;
}

constexpr int kTexCoordUnitCount = kVertexCompTexCoord7 - kVertexCompTexCoord0 + 1;

// The texture-coordinate source a stage of the generation mode takes: the normal for
// sphere maps and cube reflections, nothing for object-linear generation, else the
// first texture coordinates. Stages beyond the eight coordinate sets get none: their
// targets would be generic attributes or no target at all.
void BindStageChannel(ChannelAssigns& channels, int texGen, int unit)
{
    if (unit >= kTexCoordUnitCount)
        return;
    // A binding that was not found arrives as texGen -1 and takes the texture-coordinate branch.
    // With texGen 0 and unit 3, the first coordinate set feeds coordinate target 3.
    if (texGen == 1 || texGen == 4 || texGen == 5)
        channels.Bind(kShaderChannelNormal, kVertexCompNormal);
    else if (texGen != 2)
        channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0 + unit);
}
} // namespace

const char* GetLightModeName(int lightMode)
{
    return lightMode >= 0 && lightMode < kLightModeCount ? kLightModeNames[lightMode] : "<unknown>";
}

Pass::Pass(const PassState& state) : PassState(state)
{
}

Pass::Pass(const Pass& other) : PassState(other)
{
    CopyPassPartFrom(other);
}

// Leaves the combiner handle out: two passes holding the same handle would both delete it.
void Pass::CopyPassPartFrom(const Pass& other)
{
    name = other.name;
    stages = other.stages;
}

Pass::~Pass()
{
    DeleteCombiners();
    if (gCurrentPass == this)
        gCurrentPass = nullptr;
}

// The unit count is reset before the state is applied, because applying the state may raise it and
// the result is read right after. If a fragment program took 2 units, the pass's own stages start
// at unit 2.
bool Pass::ApplyPass()
{
    gCurrentPass = this;
    SetGpuProgramTextureUnitsUsed(0);
    PassState::Apply();
    GfxDevice& device = GetGfxDevice();
    // The units a fragment program's textures took come before the pass's stages.
    const int firstUnit = device.IsShaderActive(kGpuProgramStageFragment) ? GetGpuProgramTextureUnitsUsed() : 0;
    // Combiners made by an earlier device mean nothing to this one, so they are made anew. A pass
    // that has none is not given any here; IsSupported creates them first.
    if (m_Combiners != nullptr && m_CombinersDevice != device.GetSerial())
        MakeCombiners(device);
    device.SetTextureCombiners(m_Combiners, firstUnit);
    return true;
}

// Besides answering, this leaves the combiners ready for ApplyPass. A null result from the device
// means the stages cannot be drawn, and so the pass is unsupported.
bool Pass::IsSupported()
{
    if (!IsStateSupported())
        return false;
    return MakeCombiners(GetGfxDevice());
}

bool Pass::MakeCombiners(GfxDevice& device)
{
    // Has to run before m_CombinersDevice is overwritten, since the old serial decides whether the
    // old handle may be deleted.
    DeleteCombiners();
    const bool needsPrimaryColor =
        lighting || vertexPrograms != nullptr || channels.GetSourceForTarget(kVertexCompColor) != kShaderChannelNone ||
        colorMaterial != 0;
    m_Combiners = device.CreateTextureCombiners(static_cast<int>(stages.size()), stages.data(), needsPrimaryColor,
                                                separateSpecular);
    m_CombinersDevice = device.GetSerial();
    return m_Combiners != nullptr;
}

void Pass::DeleteCombiners()
{
    // Handles of a device that is gone went with it; another device never sees them.
    if (m_Combiners != nullptr && IsGfxDeviceCreated() && GetGfxDevice().GetSerial() == m_CombinersDevice)
        GetGfxDevice().DeleteTextureCombiners(m_Combiners);
    m_Combiners = nullptr;
}

// An ordinary pass has nothing to expand; false makes ResolveUsePasses leave it where it is.
bool Pass::ExpandUsePass(std::vector<Pass*>&, std::vector<int>&)
{
    return false;
}

Pass* Pass::Clone() const
{
    return new Pass(*this);
}

// Used when the pass declares no bindings. It reads texture generation through the current shader,
// so that shader and its sheets must be set up beforehand.
void Pass::CreateDefaultChannelAssigns()
{
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    if (lighting)
        channels.Bind(kShaderChannelNormal, kVertexCompNormal);
    if (colorMaterial != 0)
        channels.Bind(kShaderChannelColor, kVertexCompColor);
    for (std::size_t i = 0; i < stages.size(); ++i)
        BindStageChannel(channels, FindCurrentShaderTextureBinding(stages[i].textureProperty).second,
                         static_cast<int>(i));
    // Without a vertex-stage program the fixed-function vertex path feeds the fragment
    // programs' textures: unit i for the i-th texture parameter.
    if (fragmentPrograms != nullptr && fragmentPrograms->GetCombinedPrograms().empty() &&
        fragmentPrograms->GetVertexPrograms().empty())
    {
        for (const std::unique_ptr<PassProgram>& program : fragmentPrograms->GetFragmentPrograms())
        {
            const auto& textures = program->parameters.GetTextureParams();
            for (std::size_t i = 0; i < textures.size(); ++i)
                BindStageChannel(channels, FindCurrentShaderTextureBinding(textures[i].nameID).second,
                                 static_cast<int>(i));
        }
    }
}

// Three cases: declared bindings with a vertex program lose the shorthand, declared bindings
// without one have it spread over the stages, and a pass without bindings gets the defaults. The
// result is then merged into the subshader's set.
void Pass::UpdateChannelAssigns(ChannelAssigns& target, bool&)
{
    if (!channels.IsEmpty() && vertexPrograms != nullptr)
    {
        // A vertex program reads its own inputs: the per-unit shorthand means nothing to it.
        channels.Unbind(kVertexCompTexCoord);
    }
    else if (!channels.IsEmpty())
    {
        // The shorthand target stands for all stages: with two stages whose environments have
        // texGen 0, its source is bound to coordinate targets 0 and 1. Stages that generate
        // coordinates, or whose property is not in the active sheet, are skipped.
        const int source = channels.GetSourceForTarget(kVertexCompTexCoord);
        if (source != kShaderChannelNone)
        {
            const IntShader* shader = GetCurrentShader();
            const PropertySheet* sheet = shader != nullptr ? shader->GetActiveSheet() : nullptr;
            const std::size_t units = std::min<std::size_t>(stages.size(), kTexCoordUnitCount);
            for (std::size_t i = 0; i < units && sheet != nullptr; ++i)
            {
                const TexEnv* environment = sheet->FindTexEnv(stages[i].textureProperty);
                if (environment != nullptr && environment->GetTexGen() == 0)
                    channels.Bind(source, kVertexCompTexCoord0 + static_cast<int>(i));
            }
            // The shorthand is removed once spread, so that just the per-unit targets reach the
            // merge.
            channels.Unbind(kVertexCompTexCoord);
        }
    }
    else
        CreateDefaultChannelAssigns();
    target.MergeFrom(channels);
}

// Each field is set to its default before its tag is read, so calling this again gives the same
// result. Without a LIGHTMODE tag the mode is VertexOrNone, while an unknown name is logged and
// becomes VertexOnly.
void Pass::ParseTags()
{
    const ShaderTagMap& tags = GetTags();
    m_LightMode = kLightModeVertexOrNone;
    if (const std::string* value = FindTag(tags, "LIGHTMODE"))
    {
        m_LightMode = -1;
        for (int mode = 0; mode < kLightModeCount && m_LightMode == -1; ++mode)
        {
            if (EqualsIgnoringCase(*value, kLightModeNames[mode]))
                m_LightMode = mode;
        }
        if (m_LightMode == -1)
        {
            ErrorString("Invalid lightMode: " + *value);
            m_LightMode = kLightModeVertexOnly;
        }
    }

    m_RequireSoftVegetation = false;
    // A substring search ignoring case, so the option may stand anywhere among others in the
    // value.
    if (const std::string* value = FindTag(tags, "REQUIREOPTIONS"))
        m_RequireSoftVegetation = ToUpper(*value).find("SOFTVEGETATION") != std::string::npos;

    // A bit mask with bit n set when a count of n is accepted; 7 accepts 0, 1 and 2. The value
    // "02" gives 1 + 4 = 5, and an empty value gives 0. Other characters are logged and skipped.
    m_LightTexCount = 7;
    if (const std::string* value = FindTag(tags, "LIGHTTEXCOUNT"))
    {
        m_LightTexCount = 0;
        for (char c : *value)
        {
            if (c >= '0' && c <= '2')
                m_LightTexCount |= 1 << (c - '0');
            else
                ErrorString("Invalid character in LightTexCount - must be 0, 1, or 2");
        }
    }
}

// May destroy the pass, so the caller must not touch it afterwards through the reference it gave
// up.
void Pass::Release()
{
    if (--m_RefCount == 0)
        delete this;
}

// Passes are cloned rather than shared, so changing channels or combiners in the copy leaves the
// source subshader alone.
SubShader::SubShader(const SubShader& other) : PassState(other), m_PassCount(other.m_PassCount)
{
    for (const Pass* pass : other.m_Passes)
        m_Passes.push_back(pass->Clone());
}

SubShader::~SubShader()
{
    for (Pass* pass : m_Passes)
        pass->Release();
}

// Takes over one reference per pass in the new list. The old references are dropped first, so a
// pass present in both lists needs a reference of its own for the new one.
void SubShader::SetPasses(std::vector<Pass*> passes)
{
    for (Pass* pass : m_Passes)
        pass->Release();
    m_Passes = std::move(passes);
    m_PassCount = static_cast<int>(m_Passes.size());
}

// An unsupported pass rules out the subshader unless it is a shadow caster or collector; such a
// pass just lowers m_PassCount and remains in the list.
bool SubShader::IsSupported()
{
    for (Pass* pass : m_Passes)
    {
        if (pass->IsSupported())
            continue;
        const std::string* lightMode = FindTag(pass->GetTags(), "LIGHTMODE");
        if (lightMode == nullptr ||
            (!EqualsIgnoringCase(*lightMode, "SHADOWCASTER") && !EqualsIgnoringCase(*lightMode, "SHADOWCOLLECTOR")))
            return false;
        --m_PassCount;
    }
    return true;
}

// Replaces each expandable pass by its expansion in the same position, so drawing order is kept.
// If A, U, B has U expanding to X, Y, the list becomes A, X, Y, B and the count goes from 3 to 4.
void SubShader::ResolveUsePasses(std::vector<int>& dependencies)
{
    for (std::size_t i = 0; i < m_Passes.size(); ++i)
    {
        std::vector<Pass*> expanded;
        if (!m_Passes[i]->ExpandUsePass(expanded, dependencies) || expanded.empty())
            continue;
        m_Passes[i]->Release();
        m_Passes.erase(m_Passes.begin() + static_cast<std::ptrdiff_t>(i));
        m_Passes.insert(m_Passes.begin() + static_cast<std::ptrdiff_t>(i), expanded.begin(), expanded.end());
        m_PassCount += static_cast<int>(expanded.size()) - 1;
        // Skips over the inserted passes, so they are not expanded a second time; in the example i
        // moves from 1 to 2 and the loop goes on with B.
        i += expanded.size() - 1;
    }
}

// Names must match exactly, including case, and several passes may share one. No reference is
// added for the caller.
void SubShader::FindPassesByName(const std::string& passName, std::vector<Pass*>& passes) const
{
    passes.clear();
    for (Pass* pass : m_Passes)
    {
        if (pass->name == passName)
            passes.push_back(pass);
    }
}

void SubShader::UpdateChannelAssigns(ChannelAssigns& target, bool& grabsScreen)
{
    // Starts from an empty set so that a repeated call does not keep channels that the passes no
    // longer use.
    channels = ChannelAssigns();
    for (Pass* pass : m_Passes)
        pass->UpdateChannelAssigns(channels, grabsScreen);
    target.MergeFrom(channels);
}

Pass* GetCurrentPass()
{
    return gCurrentPass;
}
