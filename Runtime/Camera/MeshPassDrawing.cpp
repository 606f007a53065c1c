/*
 * Draws one sub-mesh in two steps: the current shader's channel needs select the vertex buffer,
 * then the applied pass's channel assignments, cut down to what that buffer holds, drive the draw.
 * The missing mask links the two steps. A pass must already be applied, since without its channels
 * nothing is drawn.
 */
#include "Runtime/Camera/MeshPassDrawing.h"

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/VertexBuffer.h"
#include "Runtime/Shaders/Shader.h"

int ResolveSubMeshIndex(const Mesh& mesh, int subMeshIndex)
{
    const int count = mesh.GetSubMeshCount();
    if (count == 0 || subMeshIndex < 0)
        return -1;
    // With 3 sub-meshes, index 1 stays 1 and index 7 becomes 2.
    return subMeshIndex < count ? subMeshIndex : count - 1;
}

void DrawMeshVBOSubset(VBO& vbo, const Mesh& mesh, int subMeshIndex, std::uint32_t missingChannels)
{
    const int resolved = ResolveSubMeshIndex(mesh, subMeshIndex);
    const ChannelAssigns* passChannels = GetCurrentPassChannels();
    if (resolved < 0 || passChannels == nullptr)
        return;
    // A copy, so the unbinding below leaves the pass's own assignments intact for later draws.
    ChannelAssigns channels = *passChannels;
    if (missingChannels != 0)
    {
        for (int target = 0; target < kVertexCompCount; ++target)
        {
            const int source = channels.GetSourceForTarget(target);
            // Source 3 is missing when the mask contains 8; a negative source is ruled out first
            // because it cannot be a shift count.
            if (source >= 0 && (missingChannels & (1u << source)) != 0)
                channels.Unbind(target);
        }
    }
    const SubMesh& subMesh = mesh.m_SubMeshes[static_cast<std::size_t>(resolved)];
    vbo.DrawVBO(channels, static_cast<int>(mesh.GetUploadedFirstByte(subMesh)), static_cast<int>(subMesh.indexCount),
                subMesh.isTriStrip != 0, static_cast<int>(subMesh.triangleCount), 0, mesh.GetVertexCount());
}

void DrawMeshWithCurrentPass(Mesh& mesh, int subMeshIndex)
{
    const Shader* shader = GetCurrentShaderObject();
    const int wanted = shader != nullptr ? static_cast<int>(shader->GetChannelsForSubShader(GetCurrentSubShaderIndex())) : 0;
    int missing = 0;
    if (VBO* vbo = mesh.GetVertexBuffer(wanted, missing))
        DrawMeshVBOSubset(*vbo, mesh, subMeshIndex, static_cast<std::uint32_t>(missing));
}
