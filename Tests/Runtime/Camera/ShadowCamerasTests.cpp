/*
 * Checks the cameras and matrices that spot, point and directional lights use to draw their shadow
 * maps. The helpers build a light and the culling data of a camera; the tests pass these to the
 * setup functions and project known points through the matrices that come back. For directional
 * lights the fit leaves its points in a DirectionalFitScratch, and BuildCascadeOutlinePlanes turns
 * those points and the cascade's clip matrix into planes for dropping casters, so the fit has to
 * run first. Degenerate ranges, boxes and outlines are covered beside the normal cases.
 */
#include "Runtime/Camera/CameraRenderView.h"
#include "Runtime/RenderRegistry/Scene.h"
#include "Runtime/Camera/ShadowCameras.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Camera/ShadowLightInfo.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/QualitySettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Takes a point through the matrix and the divide by w. The success check is an EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value.
Vector3f Project(const Matrix4x4f& matrix, const Vector3f& point)
{
    Vector3f out;
    EXPECT_TRUE(matrix.PerspectiveMultiplyPoint3(point, out));
    return out;
}

ShadowLightInfo MakeLight(int type, const Vector3f& position, const Quaternionf& rotation, float range)
{
    ShadowLightInfo light;
    light.type = type;
    light.range = range;
    // A cotangent of 1 is a half angle of 45 degrees, so spot lights made here have a 90-degree
    // cone.
    light.cotanHalfSpotAngle = 1.0f;
    light.position = position;
    light.localToWorld.SetTR(position, rotation);
    // The rigid inverse suffices because the matrix holds just a rotation and a translation.
    InvertMatrix4x4Rigid(light.localToWorld, light.worldToLocal);
    // Transforms (0, 0, 1) as a point, which adds the position, then takes the position off again;
    // what remains is the rotated z axis.
    light.forward = light.localToWorld.MultiplyPoint3(Vector3f{0.0f, 0.0f, 1.0f}) - position;
    return light;
}

// A camera 1 unit up at z = -20 looking along +z (its first slices reach the ground), and
// a quality level of that many cascades out to the shadow distance.
ShadowCullData MakeCullData(int cascades, float shadowDistance = 50.0f)
{
    CameraRenderView view;
    view.position = Vector3f{0.0f, 1.0f, -20.0f};
    Matrix4x4f translate;
    translate.SetTranslate(-view.position);
    Matrix4x4f flip;
    flip.SetScale(Vector3f{1.0f, 1.0f, -1.0f});
    // The translation applies first, then the flip, because view space looks along -z. The world
    // point (0, 1, -10) becomes (0, 0, 10) and then (0, 0, -10), which is 10 units in front of the
    // camera.
    MultiplyMatrices4x4(view.worldToCamera, flip, translate);
    view.projection.SetPerspective(60.0f, 4.0f / 3.0f, 0.3f, 200.0f);
    view.nearClip = 0.3f;
    view.farClip = 200.0f;
    view.viewport[2] = 160;
    view.viewport[3] = 120;
    QualitySetting level;
    level.shadowDistance = shadowDistance;
    level.shadowCascades = cascades;
    ShadowCullData data;
    SetupShadowCullData(data, view, level);
    // Needs the near plane and shadow distance that SetupShadowCullData has just stored. With 4
    // cascades from 0.3 to 50 the boundaries fall near 0.3, 3.6, 10.2, 23.5 and 50.
    FillCascadeSplits(data.nearPlane, data.shadowDistance, cascades, data.splitDistances, data.splitFractions);
    return data;
}

// 1.3 radians is about 74 degrees, so the pitch stops some 16 degrees short of straight down.
Quaternionf LookingDown()
{
    // (0, 0, 1) turned to (0, -1, 0) with a little tilt so the light is not axis-aligned.
    return QuaternionMultiply(AxisAngleToQuaternion(Vector3f{1.0f, 0.0f, 0.0f}, 1.3f),
                              AxisAngleToQuaternion(Vector3f{0.0f, 1.0f, 0.0f}, 0.4f));
}
} // namespace

TEST(ShadowCamerasTest, SpotConeMapsItsRangeOntoTheShadowDepths)
{
    const ShadowLightInfo light =
        MakeLight(kLightSpot, Vector3f{1.0f, 2.0f, 3.0f}, AxisAngleToQuaternion(Vector3f{0, 1, 0}, 0.5f), 10.0f);
    ShadowCamera camera;
    Matrix4x4f worldToShadow;
    ASSERT_TRUE(SetupSpotShadowCamera(light, camera, worldToShadow));
    EXPECT_FLOAT_EQ(camera.nearPlane, 0.4f);
    EXPECT_FLOAT_EQ(camera.farPlane, 10.0f);
    const Vector3f axis = NormalizeSafe(light.forward);
    // On the axis: the centre of the map, depth 0 at the near plane and 1 at the range.
    const Vector3f nearPoint = Project(worldToShadow, light.position + axis * 0.4f);
    const Vector3f farPoint = Project(worldToShadow, light.position + axis * 10.0f);
    // The matrix ends in texture coordinates from 0 to 1, so the centre is 0.5 and not the 0 of
    // clip space.
    EXPECT_NEAR(nearPoint.x, 0.5f, 1e-4f);
    EXPECT_NEAR(nearPoint.y, 0.5f, 1e-4f);
    EXPECT_NEAR(nearPoint.z, 0.0f, 1e-4f);
    EXPECT_NEAR(farPoint.z, 1.0f, 1e-4f);

    // A range of 0 lights nothing and makes no map; nor does one that is not finite.
    for (float range : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    {
        // A copy of the working light with just the range changed, so a refusal can have no other
        // cause.
        ShadowLightInfo degenerate = light;
        degenerate.range = range;
        // NaN compares false with everything and infinity is above 0, so a guard that merely
        // rejects range <= 0 would let both through.
        EXPECT_FALSE(SetupSpotShadowCamera(degenerate, camera, worldToShadow)) << range;
        EXPECT_FALSE(SetupPointShadowFace(degenerate, 0, camera, worldToShadow)) << range;
    }
}

TEST(ShadowCamerasTest, PointFacesLookAlongTheCubeAxesWithTheirNearPlanes)
{
    struct Case
    {
        float range, nearPlane;
    };
    // The near planes fit a hundredth of the range, held at 0.01 at most: 0.5 gives 0.005, 1 gives
    // 0.01, and 5 gives 0.01 instead of 0.05.
    for (const Case& c : {Case{0.5f, 0.005f}, Case{5.0f, 0.01f}, Case{1.0f, 0.01f}})
    {
        const ShadowLightInfo light = MakeLight(kLightPoint, Vector3f{2.0f, 1.0f, -1.0f}, Quaternionf::identity, c.range);
        // The index is the face number: +x, -x, +y, -y, +z, -z. Reordering this list would pair
        // faces with the wrong axes.
        const Vector3f axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (int face = 0; face < 6; ++face)
        {
            ShadowCamera camera;
            Matrix4x4f clip;
            ASSERT_TRUE(SetupPointShadowFace(light, face, camera, clip));
            EXPECT_FLOAT_EQ(camera.nearPlane, c.nearPlane) << c.range;
            // The far plane lies 1 % past the range: 5.05 for a range of 5.
            EXPECT_FLOAT_EQ(camera.farPlane, 1.01f * c.range) << c.range;
            // The point half the range along the face's axis is the centre of that face.
            const Vector3f p = Project(clip, light.position + axes[face] * (c.range * 0.5f));
            EXPECT_NEAR(p.x, 0.0f, 1e-4f) << face;
            EXPECT_NEAR(p.y, 0.0f, 1e-4f) << face;
            EXPECT_GT(p.z, -1.0f) << face;
            // The depth checks tell a face from its opposite. In a perspective projection a point
            // behind the camera on the same axis also lands at x = y = 0, but with a depth above
            // 1.
            EXPECT_LT(p.z, 1.0f) << face;
        }
    }
}

TEST(ShadowCamerasTest, DirectionalCascadeCoversItsSliceOfTheReceiversAndSnapsToTexels)
{
    const ShadowLightInfo light = MakeLight(kLightDirectional, Vector3f{}, LookingDown(), 10.0f);
    const MinMaxAABB ground(Vector3f{-30.0f, -0.5f, -30.0f}, Vector3f{30.0f, 0.0f, 60.0f});
    const MinMaxAABB casters(Vector3f{-2.0f, 0.0f, 5.0f}, Vector3f{2.0f, 4.0f, 9.0f});
    for (int cascades : {1, 2, 4})
    {
        const ShadowCullData data = MakeCullData(cascades);
        // Shared by the cascades of one run, so each fit has to replace the points of the one
        // before.
        DirectionalFitScratch scratch;
        for (int cascade = 0; cascade < cascades; ++cascade)
        {
            ShadowCamera camera;
            Matrix4x4f clip;
            Matrix4x4f worldToShadow;
            ASSERT_TRUE(SetupDirectionalCascade(light, data, cascade, 256, 256, casters, ground, scratch, camera, clip,
                                                worldToShadow))
                << cascades << " " << cascade;
            // Every fitted point lies in the map, give or take the one texel the snapping
            // moves the camera by.
            const float texel = 1.0f / 256.0f + 1e-4f;
            // Without this an empty fit would pass, as the loop below would check nothing.
            ASSERT_FALSE(scratch.points.empty());
            for (const Vector3f& point : scratch.points)
            {
                const Vector3f p = Project(worldToShadow, point);
                EXPECT_GE(p.x, -texel);
                EXPECT_LE(p.x, 1.0f + texel);
                EXPECT_GE(p.y, -texel);
                EXPECT_LE(p.y, 1.0f + texel);
            }
            // Casters lie within the depth range.
            for (const Vector3f& corner : {casters.min, casters.max})
            {
                const Vector3f p = Project(worldToShadow, corner);
                EXPECT_GT(p.z, 0.0f);
                EXPECT_LT(p.z, 1.0f);
            }
            // The light camera sits on whole texels along the light's right and up axes.
            Matrix4x4f lightToView;
            // The inverse of the view matrix takes the view-space origin to the camera's position
            // in the world.
            ASSERT_TRUE(InvertMatrix4x4Full(camera.view, lightToView));
            const Vector3f position = lightToView.MultiplyPoint3(Vector3f::zero);
            // An orthographic projection has 2 / width at (0, 0), so this is the width divided by
            // 256 texels. A map 51.2 units wide has 0.0390625 there, and 2 / (0.0390625 * 256)
            // gives 0.2 units a texel.
            const float texelX = 2.0f / (camera.projection.Get(0, 0) * 256.0f);
            const float texelY = 2.0f / (camera.projection.Get(1, 1) * 256.0f);
            // The light stands at the origin, so transforming a point gives the bare axis
            // direction.
            const Vector3f right = NormalizeSafe(light.localToWorld.MultiplyPoint3(Vector3f{1, 0, 0}));
            const Vector3f up = NormalizeSafe(light.localToWorld.MultiplyPoint3(Vector3f{0, 1, 0}));
            const float alongRight = Dot(position, right) / texelX;
            const float alongUp = Dot(position, up) / texelY;
            // Measured in texels: the position may be off a whole number by 0.02. Moving in whole
            // texels keeps the shadow edges of still objects from shimmering as the view camera
            // moves.
            EXPECT_NEAR(alongRight, std::round(alongRight), 2e-2f);
            EXPECT_NEAR(alongUp, std::round(alongUp), 2e-2f);
        }
    }
}

TEST(ShadowCamerasTest, DirectionalCascadeWithNothingToFitIsSkippedWithIdentityMatrices)
{
    const ShadowLightInfo light = MakeLight(kLightDirectional, Vector3f{}, LookingDown(), 10.0f);
    const ShadowCullData data = MakeCullData(1);
    const MinMaxAABB casters(Vector3f{-2.0f, 0.0f, 5.0f}, Vector3f{2.0f, 4.0f, 9.0f});
    struct Case
    {
        const char* name;
        MinMaxAABB receivers;
        MinMaxAABB casters;
    };
    // The camera stands at z = -20 and looks along +z, so receivers between z = -90 and -80 are
    // behind it. The other two cases pass a default-constructed box for one side.
    const Case cases[] = {
        {"receivers behind the camera", MinMaxAABB(Vector3f{-5, -1, -90}, Vector3f{5, 0, -80}), casters},
        {"no receivers", MinMaxAABB(), casters},
        {"no casters", MinMaxAABB(Vector3f{-5, -1, 0}, Vector3f{5, 0, 10}), MinMaxAABB()},
    };
    for (const Case& c : cases)
    {
        DirectionalFitScratch scratch;
        ShadowCamera camera;
        Matrix4x4f clip;
        Matrix4x4f worldToShadow;
        // Starts as something other than identity, so the check below proves that the refused
        // setup wrote the matrix.
        clip.SetScale(Vector3f{2.0f, 2.0f, 2.0f});
        EXPECT_FALSE(SetupDirectionalCascade(light, data, 0, 256, 256, c.casters, c.receivers, scratch, camera, clip,
                                             worldToShadow))
            << c.name;
        EXPECT_TRUE(clip.IsIdentity(1e-6f)) << c.name;
        EXPECT_TRUE(worldToShadow.IsIdentity(1e-6f)) << c.name;
    }

    // A light shining straight down on a flat caster and receiver: the fit has no depth.
    ShadowLightInfo down = MakeLight(kLightDirectional, Vector3f{}, Quaternionf::identity, 10.0f);
    // The light's z axis becomes world -y and its y axis world z. The inverse and the forward
    // vector were computed for the unrotated light and have to be replaced along with it.
    down.localToWorld.SetAxesAndPosition(Vector3f{1, 0, 0}, Vector3f{0, 0, 1}, Vector3f{0, -1, 0}, Vector3f{});
    InvertMatrix4x4Rigid(down.localToWorld, down.worldToLocal);
    down.forward = Vector3f{0, -1, 0};
    // Has no height, and the light shines along y, so its extent in light depth is exactly 0.
    const MinMaxAABB flat(Vector3f{-5, 0, 0}, Vector3f{5, 0, 10});
    DirectionalFitScratch scratch;
    ShadowCamera camera;
    Matrix4x4f clip;
    Matrix4x4f worldToShadow;
    EXPECT_FALSE(SetupDirectionalCascade(down, data, 0, 256, 256, flat, flat, scratch, camera, clip, worldToShadow));
    // Even when the fit is refused, a division by that zero depth must not leave infinities or NaN
    // in the projection.
    EXPECT_TRUE(IsFiniteMatrix(camera.projection));
}

TEST(ShadowCamerasTest, CascadeTilesSplitTheMap)
{
    struct Case
    {
        int column, row, columns, rows;
        float x0, y0, x1, y1;
    };
    // Column 1 of 2 maps x to 0.5 + 0.5x, so the unit square lands on 0.5 to 1 in x, while a
    // single row leaves y as it is.
    const Case cases[] = {
        {0, 0, 1, 1, 0.0f, 0.0f, 1.0f, 1.0f},
        {1, 0, 2, 1, 0.5f, 0.0f, 1.0f, 1.0f},
        {1, 1, 2, 2, 0.5f, 0.5f, 1.0f, 1.0f},
        {0, 1, 2, 2, 0.0f, 0.5f, 0.5f, 1.0f},
    };
    for (const Case& c : cases)
    {
        const Matrix4x4f tile = GetCascadeTileMatrix(c.column, c.row, c.columns, c.rows);
        const Vector3f a = tile.MultiplyPoint3(Vector3f{0.0f, 0.0f, 0.3f});
        const Vector3f b = tile.MultiplyPoint3(Vector3f{1.0f, 1.0f, 0.3f});
        EXPECT_FLOAT_EQ(a.x, c.x0);
        EXPECT_FLOAT_EQ(a.y, c.y0);
        EXPECT_FLOAT_EQ(b.x, c.x1);
        EXPECT_FLOAT_EQ(b.y, c.y1);
        // Tiles divide the map in x and y; depth must come through unchanged.
        EXPECT_FLOAT_EQ(a.z, 0.3f);
    }
}

TEST(ShadowCamerasTest, CascadeOutlineKeepsCastersOnTheRaysThroughTheSliceAndDropsTheRest)
{
    // Light looking down -z: clip x and y are world x and y. The slice's points outline the
    // triangle (0, 0), (1, 0), (0, 1), at two depths and with an inner point.
    Matrix4x4f clip;
    clip.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 100.0f);
    DirectionalFitScratch scratch;
    scratch.points = {{0, 0, -1}, {1, 0, -1}, {0, 1, -1}, {0, 0, -5}, {1, 0, -5}, {0, 1, -5}, {0.2f, 0.2f, -3}};
    // In clip units, where the map is 2 wide: 2.5 % of it, or 6.4 texels of a 256 map.
    const float margin = 0.05f;
    BuildCascadeOutlinePlanes(clip, margin, scratch);
    // One plane for each edge of the triangle. The repeated corners at the second depth and the
    // inner point must add none.
    ASSERT_EQ(scratch.outlinePlanes.size(), 3u);
    struct Case
    {
        const char* name;
        Vector3f center;
        float extent;
        bool outside;
    };
    // The long edge is x + y = 1, so a point lies (x + y - 1) / 1.414 beyond it: 0.042 for (0.53,
    // 0.53), within the margin of 0.05, but 0.085 for (0.56, 0.56). The box at (0.9, 0.9) comes no
    // nearer than its corner (0.8, 0.8), 0.42 beyond. No plane limits depth, so z = -90 is kept.
    const Case cases[] = {
        {"on a ray through the outline, far along it", {0.2f, 0.2f, -90.0f}, 0.1f, false},
        {"straddling an edge", {-0.05f, 0.5f, -3.0f}, 0.1f, false},
        {"within the margin beyond the long edge", {0.53f, 0.53f, -3.0f}, 0.0f, false},
        {"inside the tile's rectangle, beyond the long edge", {0.9f, 0.9f, -3.0f}, 0.1f, true},
        {"just beyond the margin of the long edge", {0.56f, 0.56f, -3.0f}, 0.0f, true},
        {"beyond the left edge", {-0.2f, 0.5f, -3.0f}, 0.05f, true},
    };
    for (const Case& c : cases)
    {
        const AABB box{c.center, Vector3f{c.extent, c.extent, c.extent}};
        EXPECT_EQ(IsAABBOutsidePlanes(box, scratch.outlinePlanes.data(),
                                      static_cast<int>(scratch.outlinePlanes.size())),
                  c.outside)
            << c.name;
    }

    // Points in a line, or not finite, outline nothing: no planes, no casters dropped.
    scratch.points = {{0, 0, -1}, {1, 1, -1}, {2, 2, -3}};
    // The scratch still holds the three planes from above, so an empty result also shows that the
    // old ones are cleared.
    BuildCascadeOutlinePlanes(clip, margin, scratch);
    EXPECT_TRUE(scratch.outlinePlanes.empty());
    scratch.points = {{0, 0, -1}, {1, 0, -1}, {0, std::numeric_limits<float>::quiet_NaN(), -1}};
    BuildCascadeOutlinePlanes(clip, margin, scratch);
    EXPECT_TRUE(scratch.outlinePlanes.empty());

    // A real fit under a tilted light: each fitted point lies inside every plane by the
    // margin, so no receiver the cascade shades loses a caster it reads.
    const ShadowLightInfo light = MakeLight(kLightDirectional, Vector3f{}, LookingDown(), 10.0f);
    const MinMaxAABB ground(Vector3f{-30.0f, -0.5f, -30.0f}, Vector3f{30.0f, 0.0f, 60.0f});
    const MinMaxAABB casters(Vector3f{-2.0f, 0.0f, 5.0f}, Vector3f{2.0f, 4.0f, 9.0f});
    const ShadowCullData data = MakeCullData(4);
    for (int cascade = 0; cascade < 4; ++cascade)
    {
        ShadowCamera camera;
        Matrix4x4f cascadeClip;
        Matrix4x4f worldToShadow;
        // Refills scratch.points, which still holds the degenerate points. The planes must then be
        // built with this cascade's clip matrix, not with the clip of the hand-made triangle.
        ASSERT_TRUE(SetupDirectionalCascade(light, data, cascade, 256, 256, casters, ground, scratch, camera,
                                            cascadeClip, worldToShadow));
        BuildCascadeOutlinePlanes(cascadeClip, margin, scratch);
        // A closed outline needs at least three edges; this also keeps the loops below from
        // passing with no planes to check.
        ASSERT_GE(scratch.outlinePlanes.size(), 3u) << cascade;
        // Plane distances are positive on the inside. A point on the outline itself is at 0.05 and
        // inner points are farther in; 1e-4 allows for rounding.
        for (const Vector3f& point : scratch.points)
            for (const Plane& plane : scratch.outlinePlanes)
                // Distances to the planes are clip units beyond the outline plus the margin.
                EXPECT_GE(plane.GetDistanceToPoint(point), margin - 1e-4f) << cascade;
    }
}
