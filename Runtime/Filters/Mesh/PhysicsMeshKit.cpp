/*
 * Turns a mesh's collision triangles into physics meshes through a replaceable kit.
 * CookPhysicsMesh describes the geometry and has the kit write cooked data to a stream, and
 * CreatePhysicsMesh has the kit build a mesh from that stream. The shared getters do this once
 * without a transform and keep the result in the Mesh. SetPhysicsMeshKit must have supplied a kit
 * first, otherwise cooking fails and the handles come back as they were constructed.
 */
#include "Runtime/Filters/Mesh/PhysicsMeshKit.h"

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstring>

namespace
{
PhysicsMeshKit* gPhysicsMeshKit = nullptr;
} // namespace

PhysicsMeshKit* GetPhysicsMeshKit() { return gPhysicsMeshKit; }
void SetPhysicsMeshKit(PhysicsMeshKit* kit) { gPhysicsMeshKit = kit; }

bool CookPhysicsMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int scaleClass,
                     PhysicsMemoryStream& stream)
{
    const std::vector<std::uint32_t>& triangles = mesh.m_CollisionTriangles;
    // Needs one whole triangle and a positive vertex count within m_Vertices, since the kit
    // receives bare pointers and counts.
    if (triangles.size() < 3 || mesh.m_CollisionVertexCount <= 0 ||
        static_cast<std::size_t>(mesh.m_CollisionVertexCount) > mesh.m_Vertices.size())
        return false;
    PhysicsMeshKit* kit = GetPhysicsMeshKit();
    if (kit == nullptr)
        return false;

    const std::size_t pointCount = static_cast<std::size_t>(mesh.m_CollisionVertexCount);
    const Vector3f* points = mesh.m_Vertices.data();
    std::vector<Vector3f> transformed;
    // The matrix matters only for these two scale classes; otherwise the kit reads the mesh's own
    // vertices without a copy.
    if (scaleClass & (kUniformScaleClass | kNonUniformScaleClass))
    {
        transformed.resize(pointCount);
        TransformPointArray3x4(matrix, points, transformed.data(), static_cast<int>(pointCount));
        points = transformed.data();
    }

    // Rounds down, so one or two leftover indices are ignored: 8 indices make 2 triangles.
    std::size_t triangleCount = triangles.size() / 3;
    const std::uint32_t* triangleData = triangles.data();
    // The kit is given a lone triangle twice.
    std::uint32_t doubled[6];
    // Indices 4, 7, 9 become 4, 7, 9, 4, 7, 9. The array is declared outside this block because
    // the description points into it during cooking.
    if (triangleCount == 1)
    {
        for (int i = 0; i < 6; ++i)
            doubled[i] = triangles[i % 3];
        triangleData = doubled;
        triangleCount = 2;
    }

    // The index order stays as it is; the flag alone tells the kit about the flip.
    const std::uint32_t flip = (scaleClass & kOddNegativeScaleClass) ? kPhysicsFlipNormals : 0u;
    if (convex)
    {
        PhysicsConvexMeshDescription description;
        description.pointCount = static_cast<std::uint32_t>(pointCount);
        description.triangleCount = static_cast<std::uint32_t>(triangleCount);
        description.points = points;
        description.triangles = triangleData;
        description.flags = kPhysicsComputeConvex | flip;
        return kit->CookConvexMesh(description, stream);
    }
    PhysicsTriangleMeshDescription description;
    description.pointCount = static_cast<std::uint32_t>(pointCount);
    description.triangleCount = static_cast<std::uint32_t>(triangleCount);
    description.points = points;
    description.triangles = triangleData;
    description.flags = flip;
    return kit->CookTriangleMesh(description, stream);
}

PhysicsMeshHandle CreatePhysicsMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int scaleClass)
{
    PhysicsMeshHandle handle;
    PhysicsMemoryStream stream;
    if (!CookPhysicsMesh(mesh, convex, matrix, scaleClass, stream))
        return handle;
    // Not null here, because cooking succeeds only with a kit. Stores moved only the write
    // position, so reading starts at the first cooked byte without a rewind.
    PhysicsMeshKit* kit = GetPhysicsMeshKit();
    if (convex)
        handle.convex = kit->CreateConvexMesh(stream);
    else
        handle.triangle = kit->CreateTriangleMesh(stream);
    return handle;
}

PhysicsConvexMesh* Mesh::GetSharedConvexMesh()
{
    // A failed creation leaves the field null, so the next call cooks again.
    if (m_SharedConvexMesh == nullptr)
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        m_SharedConvexMesh = CreatePhysicsMesh(*this, true, identity, 0).convex;
    }
    return m_SharedConvexMesh;
}

PhysicsTriangleMesh* Mesh::GetSharedTriangleMesh()
{
    if (m_SharedTriangleMesh == nullptr)
    {
        Matrix4x4f identity;
        // Scale class 0 means no vertex copy and no flip, so the identity only fills the
        // parameter.
        identity.SetIdentity();
        m_SharedTriangleMesh = CreatePhysicsMesh(*this, false, identity, 0).triangle;
    }
    return m_SharedTriangleMesh;
}
