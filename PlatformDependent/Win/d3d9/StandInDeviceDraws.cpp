// Where the stand-in device's validated draws land: the state the device holds, handed to
// the reference rasteriser in its terms.

#include "PlatformDependent/Win/d3d9/StandInDevice.h"

#include "PlatformDependent/Win/d3d9/StandInResources.h"
#include "PlatformDependent/Win/d3d9/StandInShaders.h"
#include "PlatformDependent/Win/d3d9/StandInTextures.h"

#include <cstring>

// Gathers what the device holds into one draw state and runs the reference rasteriser on it, as
// the last step of a draw whose caller has already validated it. The state points at surfaces,
// shader programs and a fixed-function block instead of owning them, so those locals and members
// have to outlive the Draw call at the end. A surface or program that is not bound is not set on
// the state. No device binding changes here; only the two reference programs are loaded anew.
void StandInDevice::ExecuteDraw(const ReferencePrimitives& primitives, const std::uint8_t* vertices,
                                std::size_t vertexBytes, UINT stride)
{
    // The render states cross over without a length, so both sides have to agree on the array size
    // at compile time.
    static_assert(kRenderStates == kReferenceRenderStates);
    ReferenceDrawState state;
    state.renderStates = m_RenderStates;
    state.viewport = m_Viewport;
    state.scissor = m_ScissorRect;
    ReferenceSurface target, depth;
    if (m_RenderTarget != nullptr)
    {
        target = ReferenceSurfaceOf(*m_RenderTarget);
        state.target = &target;
    }
    if (m_BoundDepth != nullptr)
    {
        depth = ReferenceSurfaceOf(*m_BoundDepth);
        state.depth = &depth;
    }
    state.declaration = m_Declaration != nullptr ? &m_Declaration->GetElements() : nullptr;
    state.vertices = vertices;
    state.vertexBytes = vertexBytes;
    state.stride = stride;
    if (m_VertexShader != nullptr)
    {
        // Loading the program at the draw picks up constants changed since the last one, without
        // the setters having to tell it.
        m_ReferenceVertexProgram.SetVertexProgram(static_cast<StandInVertexShader*>(m_VertexShader)->GetDecoded(),
                                                  m_VertexConstantsF, kVertexConstants, m_VertexConstantsI, 16);
        state.vertexProgram = &m_ReferenceVertexProgram;
    }
    if (m_PixelShader != nullptr)
    {
        m_ReferencePixelProgram.SetPixelProgram(static_cast<StandInPixelShader*>(m_PixelShader)->GetDecoded(),
                                                m_PixelConstantsF, static_cast<int>(PixelConstantRegisters()));
        state.pixelProgram = &m_ReferencePixelProgram;
    }
    const D3DMATRIX projection = GetTransform(D3DTS_PROJECTION);
    // With row vectors the fourth column gives the output w. (0, 0, 1, 0) makes w the view-space
    // depth, as a perspective projection does; an orthographic one has (0, 0, 0, 1) and yields
    // false.
    state.fogFromW = projection.m[0][3] == 0.0f && projection.m[1][3] == 0.0f && projection.m[2][3] == 1.0f &&
                     projection.m[3][3] == 0.0f;
    for (int sampler = 0; sampler < ReferenceDrawState::kSamplers; ++sampler)
    {
        const StandInTextureStorage* texture = GetStandInTextureStorage(m_Textures[sampler]);
        if (texture == nullptr)
            continue;
        state.textures[sampler] = texture;
        const DWORD* states = m_SamplerStates[sampler];
        ReferenceSamplerState& out = state.samplers[sampler];
        out.addressU = states[D3DSAMP_ADDRESSU];
        out.addressV = states[D3DSAMP_ADDRESSV];
        out.addressW = states[D3DSAMP_ADDRESSW];
        out.borderColor = states[D3DSAMP_BORDERCOLOR];
        out.magFilter = states[D3DSAMP_MAGFILTER];
        out.minFilter = states[D3DSAMP_MINFILTER];
        out.mipFilter = states[D3DSAMP_MIPFILTER];
        // The state holds the bits of a float: 0.5 arrives as 0x3F000000, which a numeric
        // conversion would turn into 1056964608.
        std::memcpy(&out.mipLodBias, &states[D3DSAMP_MIPMAPLODBIAS], sizeof(float));
        out.maxMipLevel = states[D3DSAMP_MAXMIPLEVEL];
    }
    // The fixed-function state, read by draws without a vertex program or a pixel program.
    static_assert(kStageStates == kReferenceStageStates && kStages == kReferenceStages);
    ReferenceFixedFunction fixed;
    fixed.world = GetTransform(D3DTS_WORLD);
    fixed.view = GetTransform(D3DTS_VIEW);
    fixed.projection = projection;
    for (int stage = 0; stage < kReferenceStages; ++stage)
        fixed.textures[stage] = GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage));
    fixed.material = m_Material;
    for (const auto& light : m_Lights)
    {
        // LightEnable creates a missing light, so walking m_Lights finds the enabled ones.
        if (IsLightEnabled(light.first))
            fixed.lights.push_back(light.second);
    }
    state.fixedFunction = &fixed;
    state.stageStates = m_StageStates;
    m_Reference.Draw(state, primitives);
}
