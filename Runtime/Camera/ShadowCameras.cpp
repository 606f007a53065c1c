/*
 * Builds the view and projection matrices for spot, point and directional shadow maps, plus the
 * matrices and planes derived from them. The setup functions return false when a light or a fit is
 * unusable, so the result has to be tested before the output is used. The directional path
 * collects points for a cascade, fits an orthographic box around them along the light's axes and
 * snaps it to whole texels. Those points stay in the scratch object, where
 * BuildCascadeOutlinePlanes reads them, so it has to run before the next fit reuses the scratch.
 */
#include "Runtime/Camera/ShadowCameras.h"

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Camera/ShadowLightInfo.h"
#include "Runtime/Geometry/Frustum.h"

#include <algorithm>
#include <cmath>

namespace
{
bool IsUsableExtent(float value)
{
    // Infinity, NaN, zero and negative values all fail.
    return std::isfinite(value) && value > 0.0f;
}

Vector3f Column(const Matrix4x4f& m, int column)
{
    return Vector3f{m.Get(0, column), m.Get(1, column), m.Get(2, column)};
}
} // namespace

// Turns a space that looks along +z into one that looks along -z: a point 5 units ahead moves from
// z = 5 to z = -5.
Matrix4x4f GetFlipZMatrix()
{
    Matrix4x4f flip;
    return flip.SetScale(Vector3f{1.0f, 1.0f, -1.0f});
}

bool IsUsableLightRange(float range)
{
    return std::isfinite(range) && range > 0.0f;
}

Matrix4x4f MultiplyShadowMatrices(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(out, a, b);
    return out;
}

bool IsFiniteMatrix(const Matrix4x4f& matrix)
{
    for (float value : matrix.m_Data)
        if (!std::isfinite(value))
            return false;
    return true;
}

// Maps clip coordinates from -1..1 to 0..1 on all three axes: -1 becomes 0, 0 becomes 0.5 and 1
// stays 1.
Matrix4x4f GetShadowTextureBiasMatrix()
{
    Matrix4x4f bias;
    bias.SetScale(Vector3f{0.5f, 0.5f, 0.5f});
    bias.Get(0, 3) = 0.5f;
    bias.Get(1, 3) = 0.5f;
    bias.Get(2, 3) = 0.5f;
    return bias;
}

bool SetupSpotShadowCamera(const ShadowLightInfo& light, ShadowCamera& camera, Matrix4x4f& worldToShadow)
{
    if (!IsUsableLightRange(light.range) || !std::isfinite(light.cotanHalfSpotAngle))
        return false;
    // A range of 50 gives a near plane at 2 and a far plane at 50.
    camera.nearPlane = 0.04f * light.range;
    camera.farPlane = light.range;
    camera.view = MultiplyShadowMatrices(GetFlipZMatrix(), light.worldToLocal);
    camera.projection.SetPerspectiveCotan(light.cotanHalfSpotAngle, camera.nearPlane, camera.farPlane);
    // The rightmost factor applies first: world to view, view to clip, then clip to the 0..1
    // range.
    worldToShadow = MultiplyShadowMatrices(GetShadowTextureBiasMatrix(), MultiplyShadowMatrices(camera.projection, camera.view));
    return IsFiniteMatrix(worldToShadow);
}

bool SetupPointShadowFace(const ShadowLightInfo& light, int face, ShadowCamera& camera, Matrix4x4f& clip)
{
    if (!IsUsableLightRange(light.range) || face < 0 || face > 5)
        return false;
    // The near plane is capped at 0.01: a range of 0.5 gives 0.005, a range of 10 gives 0.01. The
    // far plane lies 1% beyond the range, so at a range of 10 it is 10.1.
    camera.nearPlane = std::min(0.01f * light.range, 0.01f);
    camera.farPlane = 1.01f * light.range;
    camera.view = CubeFaceViewMatrix(face, light.position);
    // A 90 degree square view per face lets the six faces meet at their edges without gaps.
    camera.projection.SetPerspective(90.0f, 1.0f, camera.nearPlane, camera.farPlane);
    clip = MultiplyShadowMatrices(camera.projection, camera.view);
    return IsFiniteMatrix(clip);
}

bool SetupDirectionalShadowCamera(const ShadowLightInfo& light, const ShadowCullData& cullData, int cascade,
                                  int tileWidth, int tileHeight, const MinMaxAABB& casterBounds,
                                  const MinMaxAABB& receiverBounds, DirectionalFitScratch& scratch,
                                  ShadowCamera& camera)
{
    // Gives the camera defined values before any check, so an early return does not leave those of
    // an earlier cascade.
    camera = ShadowCamera();
    camera.projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
    // The negated comparison also rejects a NaN far plane. Tiles under 2 texels would make the
    // integer halves used for the texel size zero.
    if (cascade < 0 || cascade >= kMaxShadowCascades || tileWidth < 2 || tileHeight < 2 ||
        !(cullData.farPlane > 0.0f) || !casterBounds.IsValid())
        return false;

    // The view from the near plane to the shadow distance, then the cascade's slice of it.
    Vector3f corners[8];
    CalculateFrustumCornersFromMatrix(cullData.clipToWorld, corners);
    // With a far plane of 1000 and a shadow distance of 100, this keeps the first tenth. The split
    // fractions below then apply to that shortened frustum, not to the whole view.
    GetFrustumSliceCorners(corners, 0.0f, cullData.shadowDistance / cullData.farPlane, corners);
    GetFrustumSliceCorners(corners, cullData.splitFractions[cascade], cullData.splitFractions[cascade + 1], corners);

    std::vector<Vector3f>& points = scratch.points;
    points.clear();
    if (light.projection == 1)
    {
        if (!receiverBounds.IsValid())
            return false;
        CollectShadowVolumePoints(corners, light.forward, receiverBounds, points, scratch.body);
        if (points.empty())
            return false;
    }
    else
    {
        points.assign(corners, corners + 8);
    }

    // First placed behind the casters' sphere with the light's axes.
    const Vector3f right = NormalizeSafe(Column(light.localToWorld, 0));
    const Vector3f up = NormalizeSafe(Column(light.localToWorld, 1));
    const Vector3f forward = NormalizeSafe(Column(light.localToWorld, 2));
    AABB casters;
    casters.FromMinMaxAABB(casterBounds);
    const float radius = Magnitude(casters.m_Extent);
    Matrix4x4f lightToWorld;
    // This placement is provisional: it gives a space with the light's axes to measure in, and the
    // fitted center is taken back to world space through the same matrix. A caster radius of 10
    // puts it 12 units behind their center.
    lightToWorld.SetAxesAndPosition(right, up, forward, casters.m_Center - forward * (radius * 1.2f));
    Matrix4x4f worldToLight;
    InvertMatrix4x4Rigid(lightToWorld, worldToLight);

    // Depth: every caster and receiver.
    MinMaxAABB all = casterBounds;
    if (receiverBounds.IsValid())
    {
        all.Encapsulate(receiverBounds.min);
        all.Encapsulate(receiverBounds.max);
    }
    float minZ = INFINITY, maxZ = -INFINITY;
    for (int i = 0; i < 8; ++i)
    {
        // The bits of i choose the corner: 5 is binary 101 and takes max x, min y and max z.
        const Vector3f corner{(i & 1) ? all.max.x : all.min.x, (i & 2) ? all.max.y : all.min.y,
                              (i & 4) ? all.max.z : all.min.z};
        const float z = worldToLight.MultiplyPoint3(corner).z;
        minZ = std::min(minZ, z);
        maxZ = std::max(maxZ, z);
    }
    // Depths from 2 to 22 give a half depth of 10 around a center of 12.
    const float halfDepth = (maxZ - minZ) * 0.5f;
    const float centerZ = (maxZ + minZ) * 0.5f;

    // Width and height: the fitted points.
    float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (const Vector3f& point : points)
    {
        const Vector3f p = worldToLight.MultiplyPoint3(point);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const float halfWidth = (maxX - minX) * 0.5f;
    const float halfHeight = (maxY - minY) * 0.5f;
    // A flat fit would divide by zero in the snapping and the projection.
    if (!IsUsableExtent(halfWidth) || !IsUsableExtent(halfHeight) || !IsUsableExtent(halfDepth))
        return false;
    const Vector3f center =
        lightToWorld.MultiplyPoint3(Vector3f{(maxX + minX) * 0.5f, (maxY + minY) * 0.5f, centerZ});

    // Whole texels of the tile, so that shadows do not shimmer as the camera moves.
    const float texelX = halfWidth / static_cast<float>(tileWidth / 2);
    const float texelY = halfHeight / static_cast<float>(tileHeight / 2);
    // Removing the remainder puts the center on a texel boundary: 10.3 along an axis with 0.25
    // texels leaves 0.05 over and becomes 10.25.
    const Vector3f position = center - right * std::fmod(Dot(center, right), texelX) -
                              up * std::fmod(Dot(center, up), texelY) - forward * (halfDepth * 1.1f);
    lightToWorld.SetAxesAndPosition(right, up, forward, position);

    // With a half depth of 10 the camera sits 11 behind the center, so the contents span 1 to 21,
    // inside the planes at 1 and 22.
    camera.nearPlane = 0.1f * halfDepth;
    camera.farPlane = 2.2f * halfDepth;
    camera.projection.SetOrtho(-halfWidth, halfWidth, -halfHeight, halfHeight, camera.nearPlane, camera.farPlane);
    Matrix4x4f inverse;
    InvertMatrix4x4Rigid(lightToWorld, inverse);
    camera.view = MultiplyShadowMatrices(GetFlipZMatrix(), inverse);
    return IsFiniteMatrix(camera.view) && IsFiniteMatrix(camera.projection);
}

bool SetupDirectionalCascade(const ShadowLightInfo& light, const ShadowCullData& cullData, int cascade,
                             int tileWidth, int tileHeight, const MinMaxAABB& casterBounds,
                             const MinMaxAABB& receiverBounds, DirectionalFitScratch& scratch, ShadowCamera& camera,
                             Matrix4x4f& clip, Matrix4x4f& worldToShadow)
{
    if (!SetupDirectionalShadowCamera(light, cullData, cascade, tileWidth, tileHeight, casterBounds, receiverBounds,
                                      scratch, camera))
    {
        // Both failure paths give identity matrices, so the outputs are defined whatever the
        // result.
        clip.SetIdentity();
        worldToShadow.SetIdentity();
        return false;
    }
    clip = MultiplyShadowMatrices(camera.projection, camera.view);
    worldToShadow = MultiplyShadowMatrices(GetShadowTextureBiasMatrix(), clip);
    // Finite factors can still overflow in the product.
    if (!IsFiniteMatrix(clip) || !IsFiniteMatrix(worldToShadow))
    {
        clip.SetIdentity();
        worldToShadow.SetIdentity();
        return false;
    }
    return true;
}

namespace
{
// Positive when o, a, b turn left: (0,0), (1,0), (0,1) gives 1. Zero means the three are
// collinear.
float Cross(const Vector2f& o, const Vector2f& a, const Vector2f& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The convex hull of the points (sorted here), counter-clockwise, by the monotone chain;
// hull has room for twice the points.
int ConvexHull(Vector2f* points, int count, Vector2f* hull)
{
    std::sort(points, points + count,
              [](const Vector2f& a, const Vector2f& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    int size = 0;
    for (int i = 0; i < count; ++i)
    {
        // Popping on zero as well drops duplicates and points in the middle of an edge.
        while (size >= 2 && Cross(hull[size - 2], hull[size - 1], points[i]) <= 0.0f)
            --size;
        hull[size++] = points[i];
    }
    // The upper chain starts at the second-to-last point, as the last is already on the hull, and
    // the lower bound keeps it from popping the finished lower chain.
    for (int i = count - 2, lower = size + 1; i >= 0; --i)
    {
        while (size >= lower && Cross(hull[size - 2], hull[size - 1], points[i]) <= 0.0f)
            --size;
        hull[size++] = points[i];
    }
    // The last point closes the loop on the first.
    return size > 0 ? size - 1 : 0;
}
} // namespace

void BuildCascadeOutlinePlanes(const Matrix4x4f& clip, float margin, DirectionalFitScratch& scratch)
{
    std::vector<Plane>& planes = scratch.outlinePlanes;
    // Cleared first, so the early returns leave no planes rather than those of an earlier cascade.
    planes.clear();
    std::vector<Vector2f>& outline = scratch.outline;
    const std::size_t count = scratch.points.size();
    // The hull is written behind the projected points, which need twice their count.
    outline.resize(3 * count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const Vector3f p = clip.MultiplyPoint3(scratch.points[i]);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(margin))
            return;
        outline[i] = Vector2f{p.x, p.y};
    }
    const int size = count >= 3 ? ConvexHull(outline.data(), static_cast<int>(count), outline.data() + count) : 0;
    if (size < 3)
        return;
    const Vector2f* hull = outline.data() + count;
    for (int i = 0; i < size; ++i)
    {
        const Vector2f& a = hull[i];
        const Vector2f& b = hull[(i + 1) % size];
        // The inward normal of a counter-clockwise edge, in clip x and y.
        Vector2f normal{a.y - b.y, b.x - a.x};
        const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y);
        if (!(length > 0.0f))
            continue;
        normal /= length;
        // Shifts the edge outward by margin, in clip units. The bottom edge from (-1,-1) to (1,-1)
        // has the normal (0,1) and an offset of margin + 1, so a point on it evaluates to margin
        // and one that far below it to zero.
        const float offset = margin - (normal.x * a.x + normal.y * a.y);
        // Clip x and y are affine in the world position: rows 0 and 1 of the matrix.
        Plane plane;
        plane.m_Normal = Vector3f{normal.x * clip.Get(0, 0) + normal.y * clip.Get(1, 0),
                                  normal.x * clip.Get(0, 1) + normal.y * clip.Get(1, 1),
                                  normal.x * clip.Get(0, 2) + normal.y * clip.Get(1, 2)};
        plane.m_Distance = normal.x * clip.Get(0, 3) + normal.y * clip.Get(1, 3) + offset;
        planes.push_back(plane);
    }
}

// Squeezes 0..1 coordinates into one tile of a grid: column 1 of 2 scales x by 0.5 and adds 0.5,
// giving 0.5..1. Columns and rows must be nonzero.
Matrix4x4f GetCascadeTileMatrix(int column, int row, int columns, int rows)
{
    Matrix4x4f tile;
    tile.SetIdentity();
    tile.Get(0, 0) = 1.0f / static_cast<float>(columns);
    tile.Get(1, 1) = 1.0f / static_cast<float>(rows);
    tile.Get(0, 3) = static_cast<float>(column) / static_cast<float>(columns);
    tile.Get(1, 3) = static_cast<float>(row) / static_cast<float>(rows);
    return tile;
}
