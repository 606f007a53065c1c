/*
 * Prepares a decoded shader for running: it points the run state at the constants and scans the
 * instructions once for traits that can be known without executing them. A vertex program yields
 * its declared inputs; a pixel program yields the texture sets and colours it names, whether it
 * samples or writes depth, and its fetches if they are simple enough to list. The scans ignore
 * which path would be taken, so they describe what a program may do.
 */
#include "PlatformDependent/Win/d3d9/StandInReferenceProgram.h"

namespace
{
// Whether a pixel program fetches from textures, so that its fetches need the quad.
bool ProgramSamples(const DecodedShader& shader)
{
    const unsigned version = ShaderVersionBitOf(shader.version);
    for (const ShaderInstruction& instruction : shader.instructions)
    {
        const ShaderInstructionInfo* info = FindShaderInstruction(instruction.opcode, version);
        if (info != nullptr && info->kind == kShaderTexture && instruction.opcode != D3DSIO_TEXKILL)
            return true;
    }
    return false;
}

// The fetches of a pixel program in the order it makes them, when each one's coordinates
// are a texture coordinate register as read (swizzled, divided for texldp). False when a
// fetch may depend on other values (computed coordinates, modifiers, flow control,
// instructions it does not know).
bool ProgramDirectFetches(const DecodedShader& shader, std::vector<ReferenceDirectFetch>& out)
{
    // After a false return the list may still hold the fetches found before the refusal, so it
    // counts only when the result is true.
    out.clear();
    const unsigned version = ShaderVersionBitOf(shader.version);
    for (const ShaderInstruction& instruction : shader.instructions)
    {
        const ShaderInstructionInfo* info = FindShaderInstruction(instruction.opcode, version);
        if (info == nullptr || info->kind == kShaderFlow)
            return false;
        // texkill and texcoord read no texture, so they neither add a fetch nor spoil the list.
        if (info->kind != kShaderTexture || instruction.opcode == D3DSIO_TEXKILL ||
            instruction.opcode == D3DSIO_TEXCOORD)
            continue;
        // Other texture instructions can compute their coordinates, as texbem does from an earlier
        // fetch.
        if (instruction.opcode != D3DSIO_TEX)
            return false;
        ReferenceDirectFetch fetch;
        if (version == kShaderPS11)
        {
            // tex tN: sampler N at texture coordinate N, as interpolated.
            fetch.sampler = fetch.set = static_cast<int>(instruction.destination.index & 7);
            out.push_back(fetch);
            continue;
        }
        // From here on a fetch names its coordinates and its sampler as two sources, both read
        // below.
        if (instruction.sources.size() < 2)
            return false;
        const ShaderParameter& coordinates = instruction.sources[0];
        // "texld r0, t2, s1" passes and gives set 2, sampler 1; "texld r0, r1, s1" is refused,
        // because r1 may hold anything computed earlier.
        if (coordinates.type != D3DSPR_TEXTURE || coordinates.relative || coordinates.index < 0 ||
            coordinates.index >= 8 || coordinates.sourceModifier != D3DSPSM_NONE)
            return false;
        fetch.sampler = instruction.sources[1].index;
        fetch.set = coordinates.index;
        fetch.swizzle = coordinates.swizzle;
        // texldp shares its opcode with texld; only this control bit tells them apart.
        fetch.projected = (instruction.controls & D3DSI_TEXLD_PROJECT) != 0;
        out.push_back(fetch);
    }
    return true;
}

bool ProgramWritesDepth(const DecodedShader& shader)
{
    for (const ShaderInstruction& instruction : shader.instructions)
    {
        if (instruction.hasDestination && instruction.destination.type == D3DSPR_DEPTHOUT)
            return true;
    }
    return false;
}
} // namespace

void StandInReferenceProgram::SetVertexProgram(const DecodedShader& shader, const float (*constantsF)[4],
                                               int constantFCount, const int (*constantsI)[4], int constantICount)
{
    // Only the address is kept, so the shader must outlive its use here.
    m_Shader = &shader;
    m_Run.constantsF = constantsF;
    m_Run.constantFCount = constantFCount;
    m_Run.constantsI = constantsI;
    m_Run.constantICount = constantICount;
    // Each input the program declares, in its order.
    m_Traits.inputs.clear();
    for (const ShaderInstruction& instruction : shader.instructions)
    {
        // Vertex shaders have sixteen input registers, v0 to v15.
        if (instruction.opcode != D3DSIO_DCL || instruction.destination.type != D3DSPR_INPUT ||
            instruction.destination.index >= 16)
            continue;
        ReferenceProgramInput input;
        input.input = instruction.destination.index;
        // "dcl_texcoord1 v3" gives input 3, usage 5 (D3DDECLUSAGE_TEXCOORD) and usage index 1.
        input.usage = instruction.declaration & D3DSP_DCL_USAGE_MASK;
        input.usageIndex = (instruction.declaration & D3DSP_DCL_USAGEINDEX_MASK) >> D3DSP_DCL_USAGEINDEX_SHIFT;
        m_Traits.inputs.push_back(input);
    }
}

void StandInReferenceProgram::SetPixelProgram(const DecodedShader& shader, const float (*constantsF)[4],
                                              int constantFCount)
{
    m_Shader = &shader;
    m_Run.constantsF = constantsF;
    m_Run.constantFCount = constantFCount;
    m_Traits.pixelVersion1 = ShaderVersionBitOf(shader.version) == kShaderPS11;
    // The texture coordinate sets and colours the program names anywhere.
    unsigned sets = 0;
    unsigned colors = 0;
    // Builds one bit per register: naming t0 and t2 gives sets 5, naming v1 gives colours 2. A
    // relative index is not known until the program runs, so it marks all eight sets or both
    // colours.
    auto note = [&sets, &colors](const ShaderParameter& parameter) {
        if (parameter.type == D3DSPR_TEXTURE)
            sets |= parameter.relative ? 0xFFu : 1u << (parameter.index & 7);
        else if (parameter.type == D3DSPR_INPUT)
        {
            if (parameter.relative)
                colors = 3;
            else if (parameter.index >= 0 && parameter.index < 2)
                colors |= 1u << parameter.index;
        }
    };
    for (const ShaderInstruction& instruction : shader.instructions)
    {
        // Destinations count too: in pixel shader 1.1 "tex t0" names its coordinate set only
        // there. A declared register is noted even if nothing reads it.
        if (instruction.hasDestination || instruction.opcode == D3DSIO_DCL)
            note(instruction.destination);
        for (const ShaderParameter& source : instruction.sources)
            note(source);
    }
    m_Traits.textureSets = sets;
    m_Traits.colors = colors;
    m_Traits.samples = ProgramSamples(shader);
    m_Traits.writesDepth = ProgramWritesDepth(shader);
    // directFetches is meaningful only while fetchesDirect is true.
    m_Traits.fetchesDirect = ProgramDirectFetches(shader, m_Traits.directFetches);
}
