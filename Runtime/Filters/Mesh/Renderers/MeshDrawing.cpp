/*
 * Draws a mesh straight away with the pass already in effect. Both public functions turn their
 * placement into a matrix and a scale class and hand them to DrawNow, which saves the modelview
 * matrix, loads the camera's view, applies the object matrix, draws the sub-meshes and restores
 * the modelview.
 */
#include "Runtime/Filters/Mesh/Renderers/MeshDrawing.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/RenderRegistry/RenderManager.h"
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
    // The view is loaded before the object matrix is applied. Without a manager, or when the
    // current camera is null or not a Camera, the cast gives null and the saved modelview stays in
    // use.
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
    // Pairs with the push at the top; a return added in between would leave the matrix stack
    // unbalanced.
    device.PopModelviewMatrix();
}
} // namespace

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
