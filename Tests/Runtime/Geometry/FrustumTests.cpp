/*
 * Checks frustum planes, corners and slices for two cameras whose numbers can be followed by hand,
 * one perspective and one orthographic. Planes are taken from the world-to-clip matrix and corners
 * from its inverse, which is written out here rather than computed, so the tests do not depend on
 * matrix inversion. The extracted planes are also passed on to the box test, which checks that
 * their direction and order suit culling.
 */
#include "Runtime/Geometry/Frustum.h"

#include "Runtime/Geometry/Intersection.h"
#include "Tests/Runtime/Geometry/GeometryTestUtility.h"

namespace
{
// Camera at the origin looking along -z: 90° vertical field of view, aspect 1,
// near 1, far 10. Depth row: -(f + n)/(f - n) = -11/9, -2fn/(f - n) = -20/9.
const Matrix4x4f kPerspective =
    MatrixFromRows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -11.0f / 9.0f, -20.0f / 9.0f}, {0, 0, -1, 0}});
// Its inverse, worked out by hand: z_eye = -w_clip, w_eye = (z_clip + A·w_clip) / B
// with A = -11/9, B = -20/9, so the last row is (0, 0, -0.45, 0.55).
const Matrix4x4f kPerspectiveInverse =
    MatrixFromRows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, -1}, {0, 0, -0.45f, 0.55f}});

// Orthographic left -2, right 2, bottom -1, top 1, near 0, far 10, for a camera
// at (5, 0, 0) looking along -z: x_clip = 0.5·(x - 5), z_clip = -0.2·z - 1.
const Matrix4x4f kOrthographic =
    MatrixFromRows({{0.5f, 0, 0, -2.5f}, {0, 1, 0, 0}, {0, 0, -0.2f, -1}, {0, 0, 0, 1}});
// Undoes the matrix above: x = 2·x_clip + 5 and z = -5·z_clip - 5, so z_clip -1 gives 0 and z_clip
// 1 gives -10.
const Matrix4x4f kOrthographicInverse = MatrixFromRows({{2, 0, 0, 5}, {0, 1, 0, 0}, {0, 0, -5, -5}, {0, 0, 0, 1}});

TEST(ExtractFrustumPlanes, SixInwardUnitPlanesInCameraOrder)
{
    struct Case
    {
        const char* what;
        const Matrix4x4f* worldToClip;
        // A point p is inside when normal · p + distance >= 0. For the perspective camera the last
        // matrix row plus the first gives (1, 0, -1, 0), and dividing by its length √2 gives the
        // left plane. Last plus third gives (0, 0, -20/9, -20/9), which scales to the near plane
        // (0, 0, -1), -1.
        Plane expected[6];
    };
    const Case cases[] = {
        {"perspective",
         &kPerspective,
         {{{kHalfSqrt2, 0, -kHalfSqrt2}, 0},   // left: x >= z
          {{-kHalfSqrt2, 0, -kHalfSqrt2}, 0},  // right: x <= -z
          {{0, kHalfSqrt2, -kHalfSqrt2}, 0},   // bottom
          {{0, -kHalfSqrt2, -kHalfSqrt2}, 0},  // top
          {{0, 0, -1}, -1},                    // near: z <= -1
          {{0, 0, 1}, 10}}},                   // far: z >= -10
        {"orthographic, moved camera",
         &kOrthographic,
         {{{1, 0, 0}, -3},   // x >= 3
          {{-1, 0, 0}, 7},   // x <= 7
          {{0, 1, 0}, 1},    // y >= -1
          {{0, -1, 0}, 1},   // y <= 1
          {{0, 0, -1}, 0},   // z <= 0
          {{0, 0, 1}, 10}}}, // z >= -10
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Plane planes[kFrustumPlaneCount];
        ExtractFrustumPlanes(*c.worldToClip, planes);
        for (int i = 0; i < kFrustumPlaneCount; ++i)
            EXPECT_TRUE(Near(planes[i], c.expected[i], 1e-5f)) << "plane " << i;

        // The single-plane function has to agree with the near entry of the full set.
        Plane nearPlane;
        ExtractNearPlane(*c.worldToClip, nearPlane);
        EXPECT_TRUE(Near(nearPlane, c.expected[kFrustumPlaneNear], 1e-5f));
    }
}

TEST(ExtractFrustumPlanes, CullsBoxesOutsideTheView)
{
    Plane planes[kFrustumPlaneCount];
    ExtractFrustumPlanes(kPerspective, planes);
    struct Case
    {
        const char* what;
        AABB box;
        bool visible;
    };
    // A box is culled once it lies wholly outside one plane. The centre of the left box is about
    // 10.6 outside the left plane, while the box reaches only 1.41 towards it. The last box has
    // its centre on that plane, so half of it is still in view.
    const Case cases[] = {
        {"ahead", {{0, 0, -5}, {1, 1, 1}}, true},
        {"behind the camera", {{0, 0, 5}, {1, 1, 1}}, false},
        {"left of the view", {{-20, 0, -5}, {1, 1, 1}}, false},
        {"above the view", {{0, 20, -5}, {1, 1, 1}}, false},
        {"straddling the near plane", {{0, 0, -1}, {0.5f, 0.5f, 0.5f}}, true},
        {"beyond the far plane", {{0, 0, -20}, {1, 1, 1}}, false},
        {"straddling the left plane", {{-5, 0, -5}, {0.5f, 0.5f, 0.5f}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntersectAABBPlanes(planes, kFrustumPlaneCount, c.box), c.visible) << c.what;
}

TEST(CalculateFrustumCornersFromMatrix, NearRingThenFarRing)
{
    struct Case
    {
        const char* what;
        const Matrix4x4f* clipToWorld;
        Vector3f expected[8];
    };
    // Clip corners go round (-1, -1), (1, -1), (1, 1), (-1, 1), first at z = -1, then at z = 1.
    // With the perspective inverse w is 0.45 + 0.55 = 1 on the near ring and 0.55 - 0.45 = 0.1 on
    // the far ring, so -1 becomes -10 there.
    const Case cases[] = {
        {"perspective",
         &kPerspectiveInverse,
         {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
          {-10, -10, -10}, {10, -10, -10}, {10, 10, -10}, {-10, 10, -10}}},
        {"orthographic, moved camera",
         &kOrthographicInverse,
         {{3, -1, 0}, {7, -1, 0}, {7, 1, 0}, {3, 1, 0}, {3, -1, -10}, {7, -1, -10}, {7, 1, -10}, {3, 1, -10}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Vector3f corners[8];
        CalculateFrustumCornersFromMatrix(*c.clipToWorld, corners);
        // The tolerance is wider than for the planes, since dividing by a w of 0.1 magnifies its
        // rounding error.
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(Near(corners[i], c.expected[i], 1e-4f)) << "corner " << i;
    }
}

// Dividing by a w of zero would give infinities or NaN, so such corners are expected at the origin
// instead.
TEST(CalculateFrustumCornersFromMatrix, CornersWithoutWBecomeTheZeroPoint)
{
    // w = z + 1: zero on the near ring; the far ring divides by 2.
    const Matrix4x4f m = MatrixFromRows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 1}});
    const Vector3f expected[8] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
                                  {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}};
    Vector3f corners[8];
    CalculateFrustumCornersFromMatrix(m, corners);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], expected[i]) << "corner " << i;

    CalculateFrustumCornersFromMatrix(Matrix4x4f{}, corners);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], Vector3f::zero) << "corner " << i;
}

TEST(GetFrustumSliceCorners, InterpolatesAlongTheFourEdges)
{
    // Corner i of the near ring and corner i + 4 of the far ring form one edge. The first fraction
    // places the slice's near ring along these edges and the second its far ring, so 0 and 1 must
    // return the input unchanged.
    const Vector3f corners[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                 {-10, -10, -10}, {10, -10, -10}, {10, 10, -10}, {-10, 10, -10}};
    Vector3f slice[8];
    GetFrustumSliceCorners(corners, 0.0f, 1.0f, slice);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(slice[i], corners[i]) << "corner " << i;

    // A quarter and a half of the way: 0.75·1 + 0.25·10 and 0.5·1 + 0.5·10.
    const Vector3f expected[8] = {{-3.25f, -3.25f, -3.25f}, {3.25f, -3.25f, -3.25f}, {3.25f, 3.25f, -3.25f},
                                  {-3.25f, 3.25f, -3.25f},  {-5.5f, -5.5f, -5.5f},   {5.5f, -5.5f, -5.5f},
                                  {5.5f, 5.5f, -5.5f},      {-5.5f, 5.5f, -5.5f}};
    GetFrustumSliceCorners(corners, 0.25f, 0.5f, slice);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(slice[i], expected[i]) << "corner " << i;

    // In place, as the cascade set-up slices a slice.
    Vector3f inPlace[8];
    for (int i = 0; i < 8; ++i)
        inPlace[i] = corners[i];
    GetFrustumSliceCorners(inPlace, 0.25f, 0.5f, inPlace);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(inPlace[i], expected[i]) << "corner " << i;
}
} // namespace
