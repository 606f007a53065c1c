#pragma once
// Where the shadow map of each light type is seen from: the matrices the casters are
// drawn with and the world-to-shadow matrix receivers sample the map with. Plain maths;
// the caller hands the matrices to the device.

#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/PolygonBody.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"

#include <vector>

struct ShadowCullData;
struct ShadowLightInfo;

struct ShadowCamera
{
    Matrix4x4f view = Matrix4x4f().SetIdentity();
    Matrix4x4f projection = Matrix4x4f().SetIdentity();
    // "_ShadowProjectionParams" (0, near, far, 0).
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
};

// Maps clip space (-1..1) into texture space (0..1) on all three axes.
Matrix4x4f GetShadowTextureBiasMatrix();

// The spot light's cone: near 0.04 × range, far range. False for a range of 0 (or one
// that is not finite), which lights nothing.
bool SetupSpotShadowCamera(const ShadowLightInfo& light, ShadowCamera& camera, Matrix4x4f& worldToShadow);

// Face 0 to 5 of a point light's cube: 90 degrees from the light's position, near the
// smaller of 0.01 × range and 0.01, far 1.01 × range. False for a range of 0.
bool SetupPointShadowFace(const ShadowLightInfo& light, int face, ShadowCamera& camera, Matrix4x4f& clip);

// Reusable storage of the directional fit, kept by the caller from frame to frame.
struct DirectionalFitScratch
{
    std::vector<Vector3f> points;
    PolygonBody body;
    std::vector<Vector2f> outline;
    std::vector<Plane> outlinePlanes;
};

// The orthographic light camera of one cascade of a directional light: fitted over the
// slice of the camera's view between the cascade's split fractions (clipped to the
// receivers and stretched towards the light when the light's projection is 1), deep
// enough for every caster and receiver, and snapped to whole texels of the tile. False
// when the slice leaves nothing or the fit is flat or not finite.
bool SetupDirectionalShadowCamera(const ShadowLightInfo& light, const ShadowCullData& cullData, int cascade,
                                  int tileWidth, int tileHeight, const MinMaxAABB& casterBounds,
                                  const MinMaxAABB& receiverBounds, DirectionalFitScratch& scratch,
                                  ShadowCamera& camera);
// The same, with the cascade's clip matrix (projection × view) and world-to-shadow matrix
// (bias × clip); both identity when the cascade is skipped.
bool SetupDirectionalCascade(const ShadowLightInfo& light, const ShadowCullData& cullData, int cascade,
                             int tileWidth, int tileHeight, const MinMaxAABB& casterBounds,
                             const MinMaxAABB& receiverBounds, DirectionalFitScratch& scratch, ShadowCamera& camera,
                             Matrix4x4f& clip, Matrix4x4f& worldToShadow);

// The planes along the light around what a cascade's receivers can read of its tile:
// the convex outline of the fitted points (scratch.points, as the last fit left them) seen
// through the cascade's clip matrix, each edge pushed outwards by margin (in clip units,
// where the tile spans -1 to 1). Every receiver point the cascade shades lies within the
// fitted points' slice, and so within the outline, so a caster outside one of the planes
// draws no texel that a receiver samples. Fewer than three distinct points give no planes.
void BuildCascadeOutlinePlanes(const Matrix4x4f& clip, float margin, DirectionalFitScratch& scratch);

// The matrix that takes a cascade's whole-texture coordinates into its tile of a
// columns × rows layout.
Matrix4x4f GetCascadeTileMatrix(int column, int row, int columns, int rows);

// Scale (1, 1, -1): a light's or projector's local space, looking along +z, into the view
// space of a camera looking along -z.
Matrix4x4f GetFlipZMatrix();
// A spot or point light's range that reaches somewhere: finite and above 0.
bool IsUsableLightRange(float range);
// a × b.
Matrix4x4f MultiplyShadowMatrices(const Matrix4x4f& a, const Matrix4x4f& b);
// Whether every element is finite.
bool IsFiniteMatrix(const Matrix4x4f& matrix);
