#pragma once
// The kit's collision meshes on Bullet and the cooking that makes them. Private to this
// folder.
//
// Cooked stream (machine byte order), the same for both kinds:
//   u32 magic "QPCM", u32 kind (1 convex, 2 triangle mesh), u32 flags,
//   u32 point count, u32 triangle count,
//   point count × 3 floats, triangle count × 3 u32 indices.
// Flags: 1 flipped winding (a mirroring scale), 4 convex hull from the points.
// Cooking only copies and checks: it runs on the loading thread and touches no world.

#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Filters/Mesh/PhysicsMeshKit.h"

#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

enum : std::uint32_t
{
    kCookedMeshMagic = 0x4D435051, // "QPCM"
    kCookedConvexKind = 1,
    kCookedTriangleKind = 2,
};

// A convex hull, computed once when the mesh is created. The points are pulled in by
// the margin Bullet adds around them, so the shape's surface is the hull's own.
class PhysicsConvexMesh
{
public:
    std::vector<btVector3> hullPoints;
    float margin = 0.0f;
};

// Triangles over arrays this mesh owns, with one bounding-volume tree for every static
// shape that uses it. Bodies use a GImpact shape of their own over the same arrays.
class PhysicsTriangleMesh
{
public:
    std::vector<btScalar> points;
    std::vector<int> indices;
    // The cooked triangle each kept triangle came from (triangles without area are left out).
    std::vector<std::uint32_t> sourceTriangles;
    // The cooked triangles' second and third corners are exchanged (a mirroring scale).
    bool flipped = false;
    std::unique_ptr<btTriangleIndexVertexArray> arrays;
    std::unique_ptr<btBvhTriangleMeshShape> tree;

    int GetTriangleCount() const { return static_cast<int>(indices.size() / 3); }
};

class BulletMeshKit final : public PhysicsMeshKit
{
public:
    explicit BulletMeshKit(PhysicsOutputStream& output) : m_Output(output) {}

    bool CookConvexMesh(const PhysicsConvexMeshDescription& description, PhysicsMemoryStream& stream) override;
    bool CookTriangleMesh(const PhysicsTriangleMeshDescription& description, PhysicsMemoryStream& stream) override;
    PhysicsConvexMesh* CreateConvexMesh(PhysicsMemoryStream& stream) override;
    PhysicsTriangleMesh* CreateTriangleMesh(PhysicsMemoryStream& stream) override;
    void ReleaseConvexMesh(PhysicsConvexMesh* mesh) override;
    void ReleaseTriangleMesh(PhysicsTriangleMesh* mesh) override;

private:
    bool Cook(std::uint32_t kind, const PhysicsConvexMeshDescription& description, PhysicsMemoryStream& stream);
    void Error(const char* message);

    PhysicsOutputStream& m_Output;
};
