#pragma once
// The render state block of a shader: depth, alpha, blend, cull, colour mask,
// fixed-function lighting and material, fog, depth offset, vertex channel assignments, GPU
// program sets and tags. One class serves categories, subshaders and passes; every block starts as a copy
// of the one around it. Values a shader may take from material properties are kept
// unresolved and resolved through the current shader each time the state is applied: the
// state keeps where each value was found, and looks again only when the current sheets or
// the entries of any sheet changed, so an unchanged state costs little more than its
// device calls.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/TextureStage.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class ProgramSet;

// Tag names compare ignoring ASCII case; values are kept as written.
struct TagNameLess
{
    bool operator()(const std::string& a, const std::string& b) const;
};
using ShaderTagMap = std::map<std::string, std::string, TagNameLess>;

// A colour of (0, 0, 0, 1) or any other literal.
VectorOrProperty MakeLiteralVector(float x, float y, float z, float w);

// Compare functions: 0 off, 1 never, 2 less, 3 equal, 4 lequal, 5 greater, 6 notequal,
// 7 gequal, 8 always. Blend factors as the device takes them (0 Zero, 1 One ...).
class PassState
{
public:
    // The defaults below.
    PassState();
    // Every field but the name, which a copy leaves empty.
    PassState(const PassState& other);
    PassState& operator=(const PassState&) = delete;
    virtual ~PassState();

    void SetDefaults();
    // An unsupported set marks the state's programs unsupported; a supported one becomes
    // the program set of each stage it covers, and the attribute bindings of its
    // vertex-stage programs join the state's channel assignments.
    void SetPrograms(const std::shared_ptr<ProgramSet>& set);
    // False when a program set is unsupported or the device cannot blend with the
    // state's factors.
    bool IsStateSupported() const;
    // Binds the GPU program variants chosen for the enabled keywords with their
    // parameters, then sends the state to the device, values resolved through the current
    // shader, in the order the devices expect (fog, depth, offset, colour mask, alpha test,
    // cull, blend, lighting, colour material, material, colours). True.
    bool Apply() const;
    // The literals and property names below are copied where Apply keeps its values the
    // first time it runs: a state changed after it was applied is applied as it was until
    // this is called.
    void ForgetResolvedValues() const;

    virtual const ShaderTagMap& GetTags() const { return tags; }
    virtual ShaderTagMap& GetTags() { return tags; }
    virtual ChannelAssigns& GetChannelAssigns() { return channels; }
    // The shadow keyword flags of the vertex and fragment program sets.
    virtual int GetProgramFlags() const;

    // Upper-cased as written after "Name".
    std::string name;
    int depthCompare;
    int alphaCompare;
    FloatOrProperty alphaReference;
    FloatOrProperty shininess;
    // 0 off, 1 front, 2 back.
    int cullMode;
    // 0 off, 1 on, 2 the device's indirect setting.
    int depthWrite;
    bool lighting;
    bool alphaToMask;
    int blendSource;
    int blendDestination;
    // R 8, G 4, B 2, A 1.
    int colorMask;
    VectorOrProperty color;
    VectorOrProperty blendColor;
    VectorOrProperty diffuse;
    VectorOrProperty ambient;
    VectorOrProperty specular;
    VectorOrProperty emission;
    // 0 smooth, 1 flat; kept, not sent.
    int shadeModel;
    bool separateSpecular;
    FloatOrProperty fogStart;
    FloatOrProperty fogEnd;
    FloatOrProperty fogDensity;
    // Read while the fog mode is -1.
    FloatOrProperty fogModeValue;
    VectorOrProperty fogColor;
    // 0 off, 1 linear, 2 exp, 3 exp2, -1 from the fog mode value.
    int fogMode;
    FloatOrProperty depthOffsetFactor;
    FloatOrProperty depthOffsetUnits;
    ChannelAssigns channels;
    // Shared with the parsed shader that made them and with every state copied from this
    // one, so a subshader copied from a fallback keeps its programs when the fallback goes.
    std::shared_ptr<ProgramSet> vertexPrograms;
    std::shared_ptr<ProgramSet> fragmentPrograms;
    ShaderTagMap tags;
    // 0 off, 1 ambient, 2 diffuse, 3 specular, 4 emission, 5 ambient and diffuse.
    int colorMaterial;
    int lod;
    bool programUnsupported;

private:
    struct ResolvedValues;
    const ResolvedValues& ResolveValues() const;
    const ResolvedValues& FindValues() const;

    mutable std::unique_ptr<ResolvedValues> m_Resolved;
};

// Bit 0: apply the fog settings; bit 1: apply the colour mask. All bits set at start.
enum
{
    kShaderStateApplyFog = 1 << 0,
    kShaderStateApplyColorMask = 1 << 1,
};
std::uint32_t GetShaderStateFlags();
void SetShaderStateFlags(std::uint32_t bits);
void ClearShaderStateFlags(std::uint32_t bits);

// The state every parse starts from. Without one set, the plain defaults.
const PassState& GetDefaultPassState();
// The new default is a copy of the state with its channel assignments emptied, or the
// plain defaults for null.
const PassState& SetDefaultPassState(const PassState* state);
void DeleteDefaultPassState();
