#include "Runtime/Filters/Mesh/Renderers/MeshDrawing.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderRegistry/RenderManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexBuffer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Scale classes the immediate draws give the object matrix: a rotation and position carry
// no scale, a whole matrix may.
constexpr std::uint16_t kTransformFromRotationAndPosition = 1;
constexpr std::uint16_t kTransformFromMatrix = 2;

void DrawNow(Mesh& mesh, const Matrix4x4f& matrix, std::uint16_t transformType, int subMeshIndex)
{
    GfxDevice& device = GetGfxDevice();
    device.PushModelviewMatrix();
    RenderManager* manager = GetRenderManager();
    if (const auto* camera = manager != nullptr ? dynamic_cast<const Camera*>(manager->GetCurrentCamera()) : nullptr)
        device.SetModelviewMatrix(camera->GetWorldToCameraMatrix());
    VisibleRecord placement;
    placement.worldMatrix = matrix;
    placement.transformType = transformType;
    ApplyObjectMatrix(placement);
    if (subMeshIndex == -1)
    {
        for (int subMesh = 0; subMesh < mesh.GetSubMeshCount(); ++subMesh)
            DrawMeshWithCurrentPass(mesh, subMesh);
    }
    else
        DrawMeshWithCurrentPass(mesh, subMeshIndex);
    device.PopModelviewMatrix();
}
} // namespace

int ResolveSubMeshIndex(const Mesh& mesh, int subMeshIndex)
{
    const int count = mesh.GetSubMeshCount();
    if (count == 0 || subMeshIndex < 0)
        return -1;
    return subMeshIndex < count ? subMeshIndex : count - 1;
}

void DrawMeshVBOSubset(VBO& vbo, const Mesh& mesh, int subMeshIndex, std::uint32_t missingChannels)
{
    const int resolved = ResolveSubMeshIndex(mesh, subMeshIndex);
    const ChannelAssigns* passChannels = GetCurrentPassChannels();
    if (resolved < 0 || passChannels == nullptr)
        return;
    ChannelAssigns channels = *passChannels;
    if (missingChannels != 0)
    {
        for (int target = 0; target < kVertexCompCount; ++target)
        {
            const int source = channels.GetSourceForTarget(target);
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

void DrawMeshNow(Mesh& mesh, const Vector3f& position, const Quaternionf& rotation, int subMeshIndex)
{
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    DrawNow(mesh, matrix, kTransformFromRotationAndPosition, subMeshIndex);
}

void DrawMeshNowWithMatrix(Mesh& mesh, const Matrix4x4f& matrix, int subMeshIndex)
{
    DrawNow(mesh, matrix, kTransformFromMatrix, subMeshIndex);
}
