#pragma once
// What meshes need of the physics kit: cooking collision triangles into a memory stream,
// and creating and releasing convex and triangle physics meshes from cooked streams. The
// kit lives above this library and registers itself at start-up; until one does,
// GetPhysicsMeshKit answers null, cooking fails and nothing is created.

#include "Runtime/Filters/Mesh/PhysicsMemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Mesh;
struct Matrix4x4f;
// The kit's own mesh objects; meshes only hold and hand back pointers to them.
class PhysicsConvexMesh;
class PhysicsTriangleMesh;

// Convex description flags.
enum : std::uint32_t
{
    kPhysicsFlipNormals = 1,
    kPhysicsComputeConvex = 4,
};

// The points and triangles handed to the cooker: strides in bytes, triangles as three
// 32-bit indices.
struct PhysicsConvexMeshDescription
{
    std::uint32_t pointCount = 0;
    std::uint32_t triangleCount = 0;
    std::uint32_t pointStrideBytes = 12;
    std::uint32_t triangleStrideBytes = 12;
    const void* points = nullptr;
    const void* triangles = nullptr;
    std::uint32_t flags = 0;
};

struct PhysicsTriangleMeshDescription : PhysicsConvexMeshDescription
{
    std::uint32_t materialIndexStride = 0;
    const void* materialIndices = nullptr;
    // 0xFF: not a height field.
    std::uint32_t heightFieldVerticalAxis = 0xFF;
    float heightFieldVerticalExtent = 0.0f;
    const void* precomputedMap = nullptr;
    float convexEdgeThreshold = 0.001f;
};

class PhysicsMeshKit
{
public:
    virtual ~PhysicsMeshKit() = default;
    // Cook the described points and triangles into the stream; true on success.
    virtual bool CookConvexMesh(const PhysicsConvexMeshDescription& description, PhysicsMemoryStream& stream) = 0;
    virtual bool CookTriangleMesh(const PhysicsTriangleMeshDescription& description, PhysicsMemoryStream& stream) = 0;
    // A physics mesh from cooked data, owned by the caller, or null.
    virtual PhysicsConvexMesh* CreateConvexMesh(PhysicsMemoryStream& stream) = 0;
    virtual PhysicsTriangleMesh* CreateTriangleMesh(PhysicsMemoryStream& stream) = 0;
    virtual void ReleaseConvexMesh(PhysicsConvexMesh* mesh) = 0;
    virtual void ReleaseTriangleMesh(PhysicsTriangleMesh* mesh) = 0;
};

// The registered kit, or null (before a kit registers, or when its creation failed).
PhysicsMeshKit* GetPhysicsMeshKit();
// Registered by the physics kit at start-up; null unregisters it.
void SetPhysicsMeshKit(PhysicsMeshKit* kit);

// Transform scale classes the cooking reads (bit values of the transform's scale class).
enum : int
{
    kUniformScaleClass = 2,
    kNonUniformScaleClass = 4,
    kOddNegativeScaleClass = 8,
};

// Cooks the mesh's collision triangles into the stream: points transformed by the matrix
// when the scale class has bit 2 or 4, normals flipped with bit 8; a lone triangle is given
// twice. False with fewer than 3 collision indices, no collision vertices, or no kit.
bool CookPhysicsMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int scaleClass,
                     PhysicsMemoryStream& stream);
// One of the kit's physics meshes: the convex one or the triangle one, or neither.
struct PhysicsMeshHandle
{
    PhysicsConvexMesh* convex = nullptr;
    PhysicsTriangleMesh* triangle = nullptr;
    bool IsNull() const { return convex == nullptr && triangle == nullptr; }
};

// Cooks into a temporary stream and creates the physics mesh of the kind asked for; the
// caller owns the result. Null when cooking or creating fails.
PhysicsMeshHandle CreatePhysicsMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int scaleClass);
