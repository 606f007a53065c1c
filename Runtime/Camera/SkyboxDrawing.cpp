/*
 * Draws a skybox material on a cube around the camera. DrawSkybox resolves the shader, replaces
 * the camera's projection when it is oblique or its near plane is too far out, and places the cube
 * before choosing a path by pass count. Exactly six passes send one face each through DrawFace;
 * any other count draws the whole cube per pass through DrawCube. The choice of projection is
 * settled before the matrices are pushed, because the final pop must match the kind of push.
 */
#include "Runtime/Camera/SkyboxDrawing.h"

#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/pass.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
struct SkyVertex
{
    // DrawFace copies these bytes straight into the dynamic vertex buffer, so the order must stay
    // position then texture coordinates, matching kPositionAndUVChannels.
    float x, y, z, u, v;
};

// Six faces of four corners on the cube from -1 to 1: +Z, -Z, +X, -X, +Y, -Y.
constexpr SkyVertex kSkyboxFaces[6][4] = {
    {{-1, 1, 1, 0, 1}, {1, 1, 1, 1, 1}, {1, -1, 1, 1, 0}, {-1, -1, 1, 0, 0}},
    {{1, 1, -1, 0, 1}, {-1, 1, -1, 1, 1}, {-1, -1, -1, 1, 0}, {1, -1, -1, 0, 0}},
    {{1, 1, 1, 0, 1}, {1, 1, -1, 1, 1}, {1, -1, -1, 1, 0}, {1, -1, 1, 0, 0}},
    {{-1, 1, -1, 0, 1}, {-1, 1, 1, 1, 1}, {-1, -1, 1, 1, 0}, {-1, -1, -1, 0, 0}},
    {{-1, 1, -1, 0, 1}, {1, 1, -1, 1, 1}, {1, 1, 1, 1, 0}, {-1, 1, 1, 0, 0}},
    {{-1, -1, 1, 0, 1}, {1, -1, 1, 1, 1}, {1, -1, -1, 1, 0}, {-1, -1, -1, 0, 0}},
};
constexpr int kSixSidedPassCount = 6;
constexpr int kPositionAndUVChannels = (1 << kShaderChannelVertex) | (1 << kShaderChannelTexCoord0);
// Near planes beyond this share of the far plane lose too much depth precision for the sky.
constexpr float kMaxNearShare = 0.1f;

// Whether the camera's far plane is oblique: the far corners of its clip space do not lie
// at one view depth.
bool HasObliqueFarPlane(const Camera& camera)
{
    Matrix4x4f inverse;
    // A projection that cannot be inverted counts as oblique, as does a corner that does not map
    // back, so the caller falls back to its own projection.
    if (!InvertMatrix4x4Full(camera.GetProjectionMatrix(), inverse))
        return true;
    const Vector3f corners[4] = {{-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}};
    float depths[4];
    for (int i = 0; i < 4; ++i)
    {
        Vector3f view;
        if (!inverse.PerspectiveMultiplyPoint3(corners[i], view))
            return true;
        depths[i] = view.z;
    }
    const float mean = (depths[0] + depths[1] + depths[2] + depths[3]) * 0.25f;
    return std::fabs(mean - depths[0]) > 1e-6f;
}

// Draws one face with the pass of the same index. The depth state is overridden on the shader's
// own pass object, so it has to be set before the pass is applied and put back afterwards, or
// later uses of the pass would inherit it. Without clear, the face must pass a less-or-equal depth
// test and writes no depth.
void DrawFace(int face, Material& material, Shader& shader, int subShader, Pass& pass, bool clear)
{
    const int savedCompare = pass.depthCompare;
    const int savedWrite = pass.depthWrite;
    pass.depthCompare = clear ? kFuncAlways : kFuncLEqual;
    pass.depthWrite = clear ? 1 : 0;

    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    void* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    // When no chunk is available the face is skipped, but control still reaches the restore below.
    if (vbo.GetChunk(kPositionAndUVChannels, 4, 0, kDynamicVBOQuads, &vertices, &indices))
    {
        std::memcpy(vertices, kSkyboxFaces[face], sizeof(kSkyboxFaces[face]));
        vbo.ReleaseChunk(4, 0);
        if (material.SetPassWithShader(face, &shader, subShader))
            vbo.DrawChunk(pass.GetChannelAssigns());
    }
    pass.depthCompare = savedCompare;
    pass.depthWrite = savedWrite;
}

void DrawCube(GfxDevice& device)
{
    device.ImmediateBegin(kPrimitiveQuads);
    for (const auto& face : kSkyboxFaces)
        for (const SkyVertex& vertex : face)
        {
            // The corner's position doubles as the lookup direction, which is why the table's flat
            // texture coordinates go unused here.
            device.ImmediateTexCoordAll(vertex.x, vertex.y, vertex.z);
            device.ImmediateVertex(vertex.x, vertex.y, vertex.z);
        }
    device.ImmediateEnd();
}
} // namespace

void DrawSkybox(const Camera& camera, Material* material, bool clear, Shader* replacementShader,
                const std::string& replacementTag)
{
    if (material == nullptr || !IsGfxDeviceCreated())
        return;
    int subShaderIndex = 0;
    Shader* shader = ResolveReplacementShader(material->GetShader(), replacementShader, replacementTag, subShaderIndex);
    IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (parsed == nullptr || subShaderIndex < 0 || subShaderIndex >= static_cast<int>(parsed->GetSubShaders().size()))
        return;
    const SubShader& subShader = *parsed->GetSubShaders()[static_cast<std::size_t>(subShaderIndex)];
    // Taking the smaller count keeps the pass indexing below within the passes actually held.
    const int passCount = std::min(subShader.GetPassCount(), static_cast<int>(subShader.GetPasses().size()));
    if (passCount <= 0)
        return;

    GfxDevice& device = GetGfxDevice();
    // A corner lies the square root of 3 times the half size away: a far plane of 1000 gives 576
    // and a corner distance of about 998.
    const float halfSize = camera.GetFarClipPlane() * kSkyboxFarScale;
    float nearPlane = camera.GetNearClipPlane();
    bool ownProjection = !camera.GetOrthographic() && HasObliqueFarPlane(camera);
    // With a far plane of 1000, a near plane of 200 is pulled in to 100. This test also applies to
    // orthographic cameras, which skip the oblique check.
    if (nearPlane > kMaxNearShare * camera.GetFarClipPlane())
    {
        nearPlane = kMaxNearShare * camera.GetFarClipPlane();
        ownProjection = true;
    }
    if (ownProjection)
    {
        device.PushMatrices();
        Matrix4x4f projection;
        camera.GetImplicitProjectionMatrix(nearPlane, projection);
        device.SetProjectionMatrix(projection);
    }
    else
    {
        device.PushModelviewMatrix();
    }

    Matrix4x4f model;
    // Translating before scaling in place makes the scale act on the unit cube and not on the
    // camera's position.
    model.SetTranslate(camera.GetPosition());
    model.ScaleInPlace(Vector3f{halfSize, halfSize, halfSize});
    device.MultModelviewMatrix(model);
    // A depth offset left by earlier drawing would shift the sky's depth. These two values are not
    // restored afterwards.
    device.extraDepthOffsetFactor = 0.0f;
    device.extraDepthOffsetUnits = 0.0f;
    device.SetIndirectDepthWrite(clear);

    if (passCount == kSixSidedPassCount)
    {
        for (int face = 0; face < kSixSidedPassCount; ++face)
            DrawFace(face, *material, *shader, subShaderIndex, *subShader.GetPasses()[static_cast<std::size_t>(face)],
                     clear);
    }
    else
    {
        for (int pass = 0; pass < passCount; ++pass)
            if (material->SetPassWithShader(pass, shader, subShaderIndex))
                DrawCube(device);
    }

    if (ownProjection)
        device.PopMatrices();
    else
        device.PopModelviewMatrix();
}
