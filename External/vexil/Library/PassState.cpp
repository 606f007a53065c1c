#include "External/vexil/Library/PassState.h"

#include "External/vexil/Library/ProgramSet.h"
#include "External/vexil/Library/intshader.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/StringUtility.h"

#include <algorithm>

namespace
{
std::uint32_t gShaderStateFlags = ~0u;
PassState* gDefaultPassState = nullptr;

// Resolves a state's values against the current shader's sheets, taken once: a state
// holds some twenty components and is applied before every draw.
class ValueResolver
{
public:
    float operator()(const FloatOrProperty& value) const
    {
        if (!value.isProperty)
            return value.value;
        const float* found = m_Sheets.FindFloat(value.propertyID);
        return found != nullptr ? *found : 0.0f;
    }

    // Writes the four values in place: vectors returned by value come back in two halves
    // that the compiler stores and reloads, which stalls on every colour of every pass.
    void Into(const VectorOrProperty& value, float* out) const
    {
        const FloatOrProperty* c = value.components;
        if (value.vectorProperty != -1)
        {
            const Vector4f* found = m_Sheets.FindVector(value.vectorProperty);
            const Vector4f vector = found != nullptr ? *found : Vector4f{0.0f, 0.0f, 0.0f, 0.0f};
            out[0] = vector.x;
            out[1] = vector.y;
            out[2] = vector.z;
            out[3] = vector.w;
        }
        else if (!(c[0].isProperty | c[1].isProperty | c[2].isProperty | c[3].isProperty))
        {
            // Literal colours, the usual case, need no lookup.
            out[0] = c[0].value;
            out[1] = c[1].value;
            out[2] = c[2].value;
            out[3] = c[3].value;
        }
        else
        {
            for (int i = 0; i < 4; ++i)
                out[i] = (*this)(c[i]);
        }
    }

private:
    CurrentShaderSheets m_Sheets;
};

// Binds the variant of each stage, or no program, and uploads the variants' parameters.
void ApplyPrograms(GfxDevice& device, ProgramSet* vertexPrograms, ProgramSet* fragmentPrograms)
{
    const PassProgram* vertex =
        vertexPrograms != nullptr ? vertexPrograms->SelectVariant(kGpuProgramStageVertex) : nullptr;
    const PassProgram* fragment =
        fragmentPrograms != nullptr ? fragmentPrograms->SelectVariant(kGpuProgramStageFragment) : nullptr;
    const GpuProgram* vertexProgram = vertex != nullptr ? vertex->GetProgram() : nullptr;
    const GpuProgram* fragmentProgram = fragment != nullptr ? fragment->GetProgram() : nullptr;
    device.SetGpuPrograms(vertexProgram != nullptr ? vertexProgram->GetKind() : kGpuProgramNone,
                          vertexProgram != nullptr ? static_cast<int>(vertexProgram->GetProgramID()) : 0,
                          fragmentProgram != nullptr ? fragmentProgram->GetKind() : kGpuProgramNone,
                          fragmentProgram != nullptr ? static_cast<int>(fragmentProgram->GetProgramID()) : 0);
    if (vertex != nullptr)
        vertex->ApplyParameters();
    // A program of both stages chosen for each uploads its parameters once.
    if (fragment != nullptr && fragment != vertex)
        fragment->ApplyParameters();
}

bool IsConstantBlendFactor(int factor)
{
    return factor >= 11 && factor <= 14;
}
} // namespace

bool TagNameLess::operator()(const std::string& a, const std::string& b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char left, char right) {
        return static_cast<unsigned char>(ToUpperASCII(left)) < static_cast<unsigned char>(ToUpperASCII(right));
    });
}

VectorOrProperty MakeLiteralVector(float x, float y, float z, float w)
{
    VectorOrProperty vector;
    vector.components[0].SetLiteral(x);
    vector.components[1].SetLiteral(y);
    vector.components[2].SetLiteral(z);
    vector.components[3].SetLiteral(w);
    return vector;
}

PassState::PassState()
{
    SetDefaults();
}

PassState::PassState(const PassState& other)
    : depthCompare(other.depthCompare), alphaCompare(other.alphaCompare), alphaReference(other.alphaReference),
      shininess(other.shininess), cullMode(other.cullMode), depthWrite(other.depthWrite), lighting(other.lighting),
      alphaToMask(other.alphaToMask), blendSource(other.blendSource), blendDestination(other.blendDestination),
      colorMask(other.colorMask), color(other.color), blendColor(other.blendColor), diffuse(other.diffuse),
      ambient(other.ambient), specular(other.specular), emission(other.emission), shadeModel(other.shadeModel),
      separateSpecular(other.separateSpecular), fogStart(other.fogStart), fogEnd(other.fogEnd),
      fogDensity(other.fogDensity), fogModeValue(other.fogModeValue), fogColor(other.fogColor),
      fogMode(other.fogMode), depthOffsetFactor(other.depthOffsetFactor), depthOffsetUnits(other.depthOffsetUnits),
      channels(other.channels), vertexPrograms(other.vertexPrograms), fragmentPrograms(other.fragmentPrograms),
      tags(other.tags), colorMaterial(other.colorMaterial), lod(other.lod),
      programUnsupported(other.programUnsupported)
{
}

void PassState::SetDefaults()
{
    name.clear();
    depthCompare = 4;
    alphaCompare = 0;
    alphaReference.SetLiteral(0.0f);
    shininess.SetLiteral(0.0f);
    cullMode = 2;
    depthWrite = 2;
    lighting = false;
    alphaToMask = false;
    blendSource = 1;
    blendDestination = 0;
    colorMask = 15;
    color = blendColor = diffuse = ambient = specular = emission = MakeLiteralVector(0, 0, 0, 1);
    shadeModel = 0;
    separateSpecular = false;
    fogStart.SetLiteral(0.0f);
    fogEnd.SetLiteral(1.0f);
    fogDensity.SetLiteral(1.0f);
    fogModeValue.SetLiteral(0.0f);
    fogColor = MakeLiteralVector(0, 0, 0, 0);
    fogMode = 0;
    depthOffsetFactor.SetLiteral(0.0f);
    depthOffsetUnits.SetLiteral(0.0f);
    channels = ChannelAssigns();
    vertexPrograms.reset();
    fragmentPrograms.reset();
    tags.clear();
    colorMaterial = 0;
    lod = 0;
    programUnsupported = false;
}

void PassState::SetPrograms(const std::shared_ptr<ProgramSet>& set)
{
    if (!set->IsSupported())
        programUnsupported = true;
    const int stages = set->GetSupportedStages();
    if (stages & kGpuProgramStageVertex)
        vertexPrograms = set;
    if (stages & kGpuProgramStageFragment)
        fragmentPrograms = set;
    if (stages != 0)
    {
        set->ComputeProgramFlags();
        set->MergeChannelAssigns(channels);
    }
}

int PassState::GetProgramFlags() const
{
    int flags = 0;
    if (vertexPrograms != nullptr)
        flags |= vertexPrograms->GetProgramFlags();
    if (fragmentPrograms != nullptr)
        flags |= fragmentPrograms->GetProgramFlags();
    return flags;
}

bool PassState::IsStateSupported() const
{
    if (programUnsupported)
        return false;
    if ((vertexPrograms != nullptr && !vertexPrograms->IsSupported()) ||
        (fragmentPrograms != nullptr && !fragmentPrograms->IsSupported()))
        return false;
    const GraphicsCaps& caps = gGraphicsCaps;
    if ((IsConstantBlendFactor(blendSource) || IsConstantBlendFactor(blendDestination)) && !caps.hasBlendColor)
        return false;
    // Source colour on the source side, or destination colour on the destination side.
    const bool ownSideColor = blendSource == 3 || blendSource == 6 || blendDestination == 2 || blendDestination == 4;
    if (ownSideColor && !caps.hasBlendSquare)
        return false;
    return true;
}

bool PassState::Apply() const
{
    GfxDevice& device = GetGfxDevice();
    const std::uint32_t flags = gShaderStateFlags;

    ApplyPrograms(device, vertexPrograms.get(), fragmentPrograms.get());
    const ValueResolver resolve;

    if (flags & kShaderStateApplyFog)
    {
        int mode = fogMode;
        if (mode == -1)
        {
            const float value = resolve(fogModeValue);
            // Truncated; anything outside the four modes (NaN included) is no fog.
            mode = value >= 0.0f && value < 4.0f ? static_cast<int>(value) : 0;
        }
        if (mode != 0)
        {
            float colorValues[4];
            resolve.Into(fogColor, colorValues);
            device.EnableFog(mode, resolve(fogStart), resolve(fogEnd), resolve(fogDensity), colorValues);
        }
        else
            device.DisableFog();
    }
    device.SetDepthState(depthWrite, depthCompare);
    device.SetDepthOffset(resolve(depthOffsetFactor), resolve(depthOffsetUnits));
    if (flags & kShaderStateApplyColorMask)
        device.SetColorMask(colorMask);
    device.SetAlphaTest(alphaCompare, resolve(alphaReference), alphaToMask);
    device.SetCullMode(cullMode);
    device.SetBlendFunc(blendSource, blendDestination);
    device.SetLighting(lighting, separateSpecular);
    device.SetColorMaterial(colorMaterial);
    if (lighting || vertexPrograms != nullptr)
    {
        ColorRGBAf material[4];
        resolve.Into(ambient, &material[0].r);
        resolve.Into(diffuse, &material[1].r);
        resolve.Into(specular, &material[2].r);
        resolve.Into(emission, &material[3].r);
        device.SetMaterial(material[0], material[1], material[2], material[3], resolve(shininess));
    }
    float colorValues[4];
    resolve.Into(color, colorValues);
    device.SetColor(colorValues);
    ColorRGBAf blend;
    resolve.Into(blendColor, &blend.r);
    device.SetBlendColor(blend);
    return true;
}

std::uint32_t GetShaderStateFlags()
{
    return gShaderStateFlags;
}

void SetShaderStateFlags(std::uint32_t bits)
{
    gShaderStateFlags |= bits;
}

void ClearShaderStateFlags(std::uint32_t bits)
{
    gShaderStateFlags &= ~bits;
}

const PassState& GetDefaultPassState()
{
    if (gDefaultPassState == nullptr)
        gDefaultPassState = new PassState();
    return *gDefaultPassState;
}

const PassState& SetDefaultPassState(const PassState* state)
{
    PassState* replacement = state != nullptr ? new PassState(*state) : new PassState();
    replacement->channels = ChannelAssigns();
    delete gDefaultPassState;
    gDefaultPassState = replacement;
    return *gDefaultPassState;
}

void DeleteDefaultPassState()
{
    delete gDefaultPassState;
    gDefaultPassState = nullptr;
}
