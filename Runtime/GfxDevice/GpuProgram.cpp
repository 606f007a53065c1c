/*
 * Turns the program text of a shader pass into a shared, reference-counted object.
 * CreateGpuProgram looks the whole text up in a cache; on a miss it classifies the text by its
 * prefix, passes it to the factory registered for the matching renderer and caches the outcome,
 * null included. What the factory derived from the text is kept on the program, so that a cache
 * hit gives its caller the same parameters and channels. Release drops the cache entry together
 * with the last reference. Factories have to be registered before the first creation, because a
 * cached null is not retried.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderStateInterface.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <iterator>

namespace
{
struct TextPrefix
{
    const char* prefix;
    std::int32_t kind;
    std::int32_t renderer;
};

// No entry is a prefix of another, so their order does not affect the match. A new entry that
// begins with an existing one would have to come before it.
const TextPrefix kPrefixes[] = {
    {"!!ARBvp1.0", kGpuProgramVertexARB, kGfxRendererOpenGL},
    {"3.0-!!ARBvp1.0", kGpuProgramVertexARB, kGfxRendererOpenGL},
    {"!!ARBfp1.0", kGpuProgramFragmentARB, kGfxRendererOpenGL},
    {"3.0-!!ARBfp1.0", kGpuProgramFragmentARB, kGfxRendererOpenGL},
    {"!!GLSL", kGpuProgramGLSL, kGfxRendererOpenGL},
    {"!!ATIfs1.0", kGpuProgramFragmentATI, kGfxRendererOpenGL},
    {"vs_1_1", kGpuProgramVertexD3D9, kGfxRendererD3D9},
    {"vs_2_0", kGpuProgramVertexD3D9, kGfxRendererD3D9},
    {"vs_3_0", kGpuProgramVertexD3D9, kGfxRendererD3D9},
    {"ps_2_0", kGpuProgramPixelD3D9, kGfxRendererD3D9},
    {"ps_3_0", kGpuProgramPixelD3D9, kGfxRendererD3D9},
};
const char* const kSilentPrefixes[] = {"!!TS1.0", "!!RC1.0"};
const std::string_view kLevel30Prefix = "3.0-";
const std::string_view kGLSLPrefix = "!!GLSL";

constexpr int kRendererCount = 3;
// Indexed by renderer. CreateGpuProgram takes the index from kPrefixes without a range check, so
// each renderer named there must be below kRendererCount.
GpuProgramFactory gFactories[kRendererCount] = {};

std::map<std::string, GpuProgram*>& ProgramCache()
{
    // Built on the first call, so it does not depend on the initialization order of other globals.
    // Map iterators survive changes to other entries, which lets a program keep its own for
    // Release.
    static std::map<std::string, GpuProgram*> cache;
    return cache;
}
} // namespace

int gGpuProgramTextureUnitsUsed = 0;

void GpuProgramParameters::AddVectorParam(int registerIndex, int dimension, const char* name,
                                          const VectorOrProperty& value)
{
    VectorParam param;
    param.registerIndex = registerIndex;
    param.dimension = dimension;
    param.value = value;
    const std::string_view text = name != nullptr ? name : "";
    // With dimension 4, "_MainTex_ST" yields the property ID of "_MainTex". A bare "_ST" has no
    // texture name before the suffix and keeps the key -1, as does a null name.
    if (dimension == 4 && text.size() > 3 && text.substr(text.size() - 3) == "_ST")
        param.textureKey = GetShaderPropertyID(std::string(text.substr(0, text.size() - 3)).c_str());
    m_VectorParams.push_back(param);
}

void GpuProgramParameters::AddMatrixParam(int registerIndex, int nameID)
{
    m_MatrixParams.push_back({registerIndex, nameID});
}

void GpuProgramParameters::AddTextureParam(int nameID, int, int registerIndex)
{
    m_TextureParams.push_back({nameID, registerIndex});
}

// other must be a different object: inserting a vector's own range into itself is undefined.
void GpuProgramParameters::Append(const GpuProgramParameters& other)
{
    m_VectorParams.insert(m_VectorParams.end(), other.m_VectorParams.begin(), other.m_VectorParams.end());
    m_MatrixParams.insert(m_MatrixParams.end(), other.m_MatrixParams.begin(), other.m_MatrixParams.end());
    m_TextureParams.insert(m_TextureParams.end(), other.m_TextureParams.begin(), other.m_TextureParams.end());
}

GpuProgramTextKind RecognizeGpuProgramText(std::string_view text)
{
    GpuProgramTextKind result;
    for (const char* silent : kSilentPrefixes)
        if (text.starts_with(silent))
        {
            // The kind stays kGpuProgramNone, but recognized is set so that CreateGpuProgram does
            // not report the text as unknown.
            result.silent = true;
            result.recognized = true;
            return result;
        }
    for (const TextPrefix& entry : kPrefixes)
        if (text.starts_with(entry.prefix))
        {
            result.kind = entry.kind;
            result.renderer = entry.renderer;
            result.recognized = true;
            result.needsShaderLevel30 = text.starts_with(kLevel30Prefix);
            // "3.0-!!ARBvp1.0" skips 4 characters and leaves "!!ARBvp1.0"; "!!GLSL" skips 6,
            // marker included. For the other entries the prefix belongs to the program itself, so
            // skip stays 0.
            if (result.needsShaderLevel30)
                result.skip = static_cast<std::int32_t>(kLevel30Prefix.size());
            else if (entry.kind == kGpuProgramGLSL)
                result.skip = static_cast<std::int32_t>(kGLSLPrefix.size());
            return result;
        }
    return result;
}

GpuProgram::~GpuProgram() = default;

void GpuProgram::Release()
{
    if (--m_RefCount > 0)
        return;
    // The entry has to go before the delete, or the next lookup of this text would return a
    // dangling pointer. m_CacheEntry is meaningful only while m_InCache is set.
    if (m_InCache)
        ProgramCache().erase(m_CacheEntry);
    delete this;
}

bool GpuProgram::IsSupported() const
{
    if (m_Failed)
        return false;
    // The capability flags below decide for OpenGL only. Without a device, or on another renderer,
    // a program that did not fail counts as supported.
    if (!IsGfxDeviceCreated() || GetGfxDevice().rendererType != kGfxRendererOpenGL)
        return true;
    const GraphicsCaps& caps = gGraphicsCaps;
    switch (m_Kind)
    {
    case kGpuProgramVertexARB: return caps.hasVertexPrograms;
    case kGpuProgramFragmentATI: return caps.hasATIFragmentShader;
    case kGpuProgramFragmentARB: return caps.hasFragmentPrograms;
    case kGpuProgramGLSL: return caps.hasGLSL;
    default: return true;
    }
}

int GpuProgram::GetShaderStages() const
{
    switch (m_Kind)
    {
    case kGpuProgramVertexARB:
    case kGpuProgramVertexD3D9: return kGpuProgramStageVertex;
    case kGpuProgramFragmentATI:
    case kGpuProgramFragmentARB:
    case kGpuProgramPixelD3D9: return kGpuProgramStageFragment;
    case kGpuProgramGLSL: return kGpuProgramStageVertex | kGpuProgramStageFragment;
    default: return 0;
    }
}

void RegisterGpuProgramFactory(int renderer, GpuProgramFactory factory)
{
    if (renderer >= 0 && renderer < kRendererCount)
        gFactories[renderer] = factory;
}

GpuProgram* CreateGpuProgram(const std::string& text, GpuProgramParameters& params, ChannelAssigns& channels)
{
    std::map<std::string, GpuProgram*>& cache = ProgramCache();
    const auto found = cache.find(text);
    if (found != cache.end())
    {
        GpuProgram* program = found->second;
        // A null entry records an earlier text that gave no program; it is returned without
        // repeating the diagnostics. Release is what erases entries, so a null one stays in the
        // cache.
        if (program != nullptr)
        {
            program->AddReference();
            params.Append(program->m_DerivedParameters);
            channels.MergeFrom(program->m_DerivedChannels);
        }
        return program;
    }

    GpuProgram* program = nullptr;
    GpuProgramParameters derivedParams;
    ChannelAssigns derivedChannels;
    const GpuProgramTextKind kind = RecognizeGpuProgramText(text);
    if (!kind.recognized)
    {
        // The marker is searched for anywhere in the text, not just at its start.
        if (text.find("!!error") != std::string::npos)
            LogString("Shader had programs with errors, disabling subshader\n");
        else if (ShaderStateInterface* shaderState = GetShaderStateInterface())
        {
            if (text.empty())
                shaderState->ReportVexilError("Empty program string");
            else
                shaderState->ReportVexilError(
                    ("Unrecognized program string: " + text.substr(0, 10) + " ...").c_str());
        }
    }
    else if (!kind.silent && IsGfxDeviceCreated() && GetGfxDevice().rendererType == kind.renderer &&
             gFactories[kind.renderer] != nullptr)
        program = gFactories[kind.renderer](text, kind, derivedParams, derivedChannels);
    // Must precede the move below, which empties derivedParams. It also runs when the factory
    // returned null, so the caller still receives whatever was derived.
    params.Append(derivedParams);
    channels.MergeFrom(derivedChannels);

    const auto entry = cache.emplace(text, program).first;
    // No AddReference here: a new program starts with a count of 1, and that reference is the
    // caller's.
    if (program != nullptr)
    {
        program->m_CacheEntry = entry;
        program->m_InCache = true;
        program->m_DerivedParameters = std::move(derivedParams);
        program->m_DerivedChannels = derivedChannels;
    }
    return program;
}

std::size_t GetGpuProgramCacheSize()
{
    return ProgramCache().size();
}


bool RefersToProperty(const VectorOrProperty& value)
{
    // A vector property other than -1 supplies the value; otherwise one property among the
    // components is enough.
    if (value.vectorProperty != -1)
        return true;
    return std::any_of(std::begin(value.components), std::end(value.components),
                       [](const FloatOrProperty& component) { return component.isProperty; });
}

Matrix4x4f GetGpuProgramMatrixProperty(int nameID)
{
    ShaderStateInterface* shaderState = GetShaderStateInterface();
    return shaderState != nullptr ? shaderState->GetMatrix(nameID) : Matrix4x4f();
}

void ReportGpuProgramError(const std::string& text)
{
    if (ShaderStateInterface* shaderState = GetShaderStateInterface())
        shaderState->ReportVexilError(text.c_str());
    else
        ErrorString(text);
}

int ApplyGpuProgramTextureParams(const GpuProgramParameters& params)
{
    ShaderStateInterface* shaderState = GetShaderStateInterface();
    const std::vector<GpuProgramParameters::TextureParam>& textures = params.GetTextureParams();
    const int units = std::min<int>(static_cast<int>(textures.size()), kMaxSupportedTextureUnits);
    for (int unit = 0; unit < units; ++unit)
    {
        const GpuProgramParameters::TextureParam& texture = textures[static_cast<size_t>(unit)];
        TexEnv* environment = shaderState != nullptr ? shaderState->GetTexEnv(texture.nameID) : nullptr;
        // A texture without an environment is skipped but still uses up its unit, so the later
        // textures keep the unit that equals their index.
        if (environment != nullptr)
            shaderState->ApplyTexture(*environment, unit, texture.nameID);
    }
    SetGpuProgramTextureUnitsUsed(units);
    return units;
}
