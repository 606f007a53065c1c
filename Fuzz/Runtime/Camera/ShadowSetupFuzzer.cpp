// The shadow set-up maths from mutated values: the cull data of a camera and quality level,
// the map size and the light's screen extent, the spot, point-face and directional cascade
// cameras. Nothing may crash or hit undefined behaviour; a size stays within the largest
// map, an extent is finite and not negative, and a camera that is set up hands only finite
// matrices on.

#include "Fuzz/Runtime/Camera/ShadowSetupFuzzTarget.h"
#include "Runtime/Camera/CameraRenderView.h"
#include "Runtime/Camera/ShadowCameras.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Camera/ShadowLightInfo.h"
#include "Runtime/Camera/ShadowMapSize.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Tools/fuzz/FuzzCheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The four floats are read as x, y, z, w, so the seeds' camera value {0, 0, 0, 1} is no rotation.
// Mutated floats rarely have unit length, and the rigid inverses taken of both the camera's and
// the light's matrix hold only for a pure rotation and translation, hence the normalization.
Quaternionf Rotation(const float q[4])
{
    return NormalizeQuaternionSafe(Quaternionf{q[0], q[1], q[2], q[3]});
}

Vector3f Point(const float p[3])
{
    return Vector3f{p[0], p[1], p[2]};
}

// The corners may come in either order on each axis: (3, 0, 0) and (1, 2, 0) give a box from (1,
// 0, 0) to (3, 2, 0). The boxes passed on are therefore ordered even when the input's minimum lies
// above its maximum.
MinMaxAABB Box(const float a[3], const float b[3])
{
    MinMaxAABB box;
    box.Encapsulate(Point(a));
    box.Encapsulate(Point(b));
    return box;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ShadowSetupFuzzInput in{};
    // The smaller of the two sizes bounds both the read and the write, so the tail of a longer
    // input is ignored. Copying also avoids reading floats from a buffer with no promised
    // alignment.
    std::memcpy(&in, data, std::min(size, sizeof(in)));

    CameraRenderView view;
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetTR(Point(in.cameraPosition), Rotation(in.cameraRotation));
    Matrix4x4f worldToLocal;
    InvertMatrix4x4Rigid(cameraToWorld, worldToLocal);
    Matrix4x4f flip;
    // The camera looks along +z in its own space, while view space looks along -z. The flip is the
    // left factor and so acts after the inverse: a point 5 units ahead ends up at z = -5.
    flip.SetScale(Vector3f{1.0f, 1.0f, -1.0f});
    MultiplyMatrices4x4(view.worldToCamera, flip, worldToLocal);
    view.position = Point(in.cameraPosition);
    view.orthographic = in.orthographic != 0;
    // orthographicSize is half the view's height: 10 with an aspect of 4/3 spans -10 to 10
    // vertically and about -13.3 to 13.3 horizontally.
    if (view.orthographic)
        view.projection.SetOrtho(-in.orthographicSize * in.aspect, in.orthographicSize * in.aspect,
                                 -in.orthographicSize, in.orthographicSize, in.nearPlane, in.farPlane);
    else
        view.projection.SetPerspective(in.fieldOfView, in.aspect, in.nearPlane, in.farPlane);
    view.nearClip = in.nearPlane;
    view.farClip = in.farPlane;
    view.viewport[2] = std::clamp(in.pixelWidth, 0, 16384);
    view.viewport[3] = std::clamp(in.pixelHeight, 0, 16384);

    QualitySetting level;
    level.shadowDistance = in.shadowDistance;
    level.shadowCascades = in.cascades;
    level.shadowResolution = in.qualityResolution;
    ShadowCullData cullData;
    SetupShadowCullData(cullData, view, level);
    // Reads the near plane, distance and cascade count from cullData, so it has to follow
    // SetupShadowCullData.
    FillCascadeSplits(cullData.nearPlane, cullData.shadowDistance, cullData.cascadeCount, cullData.splitDistances,
                      cullData.splitFractions);
    cullData.resolutionShift = 2 - GetShadowResolution(in.lightResolution, in.qualityResolution);
    FUZZ_CHECK(cullData.resolutionShift >= 0 && cullData.resolutionShift <= 2);

    ShadowLightInfo light;
    light.type = in.lightType;
    light.range = in.range;
    // An angle of 40 degrees is halved to 20, whose cotangent is about 2.75. The clamp turns 0
    // into 1 degree, as the tangent would otherwise be zero and the division infinite.
    light.cotanHalfSpotAngle = 1.0f / std::tan(std::clamp(in.spotAngle, 1.0f, 179.0f) * 0.5f * 0.017453292f);
    light.projection = in.projection;
    light.position = Point(in.lightPosition);
    light.localToWorld.SetTR(light.position, Rotation(in.lightRotation));
    InvertMatrix4x4Rigid(light.localToWorld, light.worldToLocal);
    // Subtracting the transformed origin cancels the translation and leaves the rotated z axis.
    light.forward = light.localToWorld.MultiplyPoint3(Vector3f{0, 0, 1}) - light.localToWorld.MultiplyPoint3(Vector3f{});

    GraphicsCaps caps;
    caps.videoMemoryMB = in.videoMemoryMB;
    caps.maxRenderTextureSize = std::clamp(in.maxRenderTextureSize, 0, 8192);
    caps.maxCubeMapSize = std::clamp(in.maxCubeMapSize, 0, 8192);

    LightExtentScratch extentScratch;
    const int mapSize = GetShadowMapSize(light, cullData, caps, extentScratch);
    FUZZ_CHECK(mapSize >= 0 && mapSize <= 4096);
    float width = 0.0f;
    float height = 0.0f;
    GetLightScreenExtent(light, cullData, extentScratch, width, height);
    FUZZ_CHECK(std::isfinite(width) && std::isfinite(height) && width >= 0.0f && height >= 0.0f);

    ShadowCamera camera;
    Matrix4x4f matrix;
    // The light's type is not consulted from here on, so one input runs the spot, point and
    // directional set-up alike. A false result means no camera, and the matrix is then not looked
    // at.
    if (SetupSpotShadowCamera(light, camera, matrix))
        FUZZ_CHECK(IsFiniteMatrix(matrix));
    for (int face = 0; face < 6; ++face)
        if (SetupPointShadowFace(light, face, camera, matrix))
            FUZZ_CHECK(IsFiniteMatrix(matrix));

    DirectionalFitScratch scratch;
    const MinMaxAABB casters = Box(in.casterMin, in.casterMax);
    const MinMaxAABB receivers = Box(in.receiverMin, in.receiverMax);
    // The map size may be 0, which the check above allows, but a cascade is given a tile of at
    // least 2.
    const int tile = std::max(mapSize, 2);
    // The bound is the count in cullData, not the input's raw cascades value, which can be
    // negative or huge.
    for (int cascade = 0; cascade < cullData.cascadeCount; ++cascade)
    {
        Matrix4x4f clip;
        if (SetupDirectionalCascade(light, cullData, cascade, tile, tile, casters, receivers, scratch, camera, clip,
                                    matrix))
            FUZZ_CHECK(IsFiniteMatrix(clip) && IsFiniteMatrix(matrix));
    }
    return 0;
}
