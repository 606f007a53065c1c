#pragma once
// GPU programs given as text by shader passes: the reference-counted program object of
// the current device's kind, shared between identical texts through one cache, and the
// parameters each program uploads before a draw. Main thread only.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/TextureStage.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// What a program uploads: vector values (literal or from properties), matrix properties
// and the textures it samples, in the order they are bound to texture units.
class GpuProgramParameters
{
public:
    struct VectorParam
    {
        // Parameter index of an assembly program, uniform location of GLSL.
        std::int32_t registerIndex = 0;
        VectorOrProperty value;
        std::int32_t dimension = 4;
        // The texture property whose scale and offset this "<texture>_ST" vector is; -1
        // for every other parameter.
        std::int32_t textureKey = -1;
    };
    struct MatrixParam
    {
        std::int32_t registerIndex = 0;
        std::int32_t nameID = -1;
    };
    struct TextureParam
    {
        std::int32_t nameID = -1;
        // Uniform location of the sampler; assembly programs ignore it.
        std::int32_t registerIndex = 0;
    };

    // The name gives the texture key: a 4-component vector named "<texture>_ST" takes
    // the property id of "<texture>".
    void AddVectorParam(int registerIndex, int dimension, const char* name, const VectorOrProperty& value);
    void AddMatrixParam(int registerIndex, int nameID);
    // The texture's dimension is not kept.
    void AddTextureParam(int nameID, int dimension, int registerIndex);
    // Every parameter of other after this one's.
    void Append(const GpuProgramParameters& other);

    const std::vector<VectorParam>& GetVectorParams() const { return m_VectorParams; }
    const std::vector<MatrixParam>& GetMatrixParams() const { return m_MatrixParams; }
    const std::vector<TextureParam>& GetTextureParams() const { return m_TextureParams; }

private:
    std::vector<VectorParam> m_VectorParams;
    std::vector<MatrixParam> m_MatrixParams;
    std::vector<TextureParam> m_TextureParams;
};

// What a program text's beginning says about it.
struct GpuProgramTextKind
{
    // kGpuProgramNone when the text makes no program.
    std::int32_t kind = kGpuProgramNone;
    // The device that builds it.
    std::int32_t renderer = kGfxRendererNull;
    // A "!!TS1.0" or "!!RC1.0" text: no program and no message.
    bool silent = false;
    // A "3.0-" text, which needs shader level 30.
    bool needsShaderLevel30 = false;
    // Characters before the text the API takes ("3.0-", or "!!GLSL" for GLSL).
    std::int32_t skip = 0;
    bool recognized = false;
};

// Kinds by prefix, compared case-sensitively.
GpuProgramTextKind RecognizeGpuProgramText(std::string_view text);

class GpuProgram
{
public:
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;
    virtual ~GpuProgram();

    // Uploads the parameters with the program bound. Called while the pass's shader is
    // current: property values, matrices and textures are resolved through the shader
    // state here (ShaderStateInterface.h).
    virtual void ApplyParameters(const GpuProgramParameters& params) = 0;

    void AddReference() { ++m_RefCount; }
    // At zero references the cache entry goes and the program is deleted.
    void Release();
    // False when creation failed; on OpenGL also when the board lacks the kind.
    bool IsSupported() const;
    // Bit 0 the vertex stage, bit 1 the fragment stage.
    int GetShaderStages() const;
    int GetKind() const { return m_Kind; }
    std::uint32_t GetProgramID() const { return m_ProgramID; }
    bool IsFailed() const { return m_Failed; }
    int GetReferenceCount() const { return m_RefCount; }

protected:
    GpuProgram() = default;

    std::int32_t m_Kind = kGpuProgramNone;
    std::uint32_t m_ProgramID = 0;
    bool m_Failed = false;

private:
    friend GpuProgram* CreateGpuProgram(const std::string&, GpuProgramParameters&, ChannelAssigns&);

    std::int32_t m_RefCount = 1;
    std::map<std::string, GpuProgram*>::iterator m_CacheEntry;
    bool m_InCache = false;
    // What creation read from the text (GLSL uniforms and attributes), given to every
    // caller of the same text, the later ones served from the cache included.
    GpuProgramParameters m_DerivedParameters;
    ChannelAssigns m_DerivedChannels;
};

// Builds the program of a recognized text for its device; null when the device makes
// none. Each device registers its own.
typedef GpuProgram* (*GpuProgramFactory)(const std::string& text, const GpuProgramTextKind& kind,
                                         GpuProgramParameters& params, ChannelAssigns& channels);
void RegisterGpuProgramFactory(int renderer, GpuProgramFactory factory);

// The program of the text for the current device, with one new reference for the
// caller, or null. Identical texts share one program; a null result is remembered too, so
// its diagnostics appear once. params and channels receive what GLSL creation reads from
// the text, on every call for it.
GpuProgram* CreateGpuProgram(const std::string& text, GpuProgramParameters& params, ChannelAssigns& channels);
// Texts in the cache (tests).
std::size_t GetGpuProgramCacheSize();

// Whether a parameter's value reads a property rather than being literal.
bool RefersToProperty(const VectorOrProperty& value);
// The matrix property through the current shader; identity without a shader state.
Matrix4x4f GetGpuProgramMatrixProperty(int nameID);
// A program's creation error through the shader system's error report, or the log
// without one.
void ReportGpuProgramError(const std::string& text);
// Binds each texture parameter's environment to units 0, 1, 2, ... and publishes how many
// units the program took (SetGpuProgramTextureUnitsUsed); returns that count.
int ApplyGpuProgramTextureParams(const GpuProgramParameters& params);

// Texture units the last fragment program's parameters bound; the pass's combiners
// start after them. Inline, because every pass application resets and reads it.
extern int gGpuProgramTextureUnitsUsed;
inline int GetGpuProgramTextureUnitsUsed()
{
    return gGpuProgramTextureUnitsUsed;
}
inline void SetGpuProgramTextureUnitsUsed(int count)
{
    gGpuProgramTextureUnitsUsed = count;
}
