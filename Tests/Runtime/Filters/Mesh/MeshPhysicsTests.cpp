// What meshes hand the physics kit: the cooking descriptions, the loading-thread cooking
// and the physics meshes made from it on awake, the shared meshes, and what is released
// or deleted when the mesh dies.

#include "Runtime/Filters/Mesh/PhysicsMeshKit.h"
#include "Tests/Runtime/Filters/Mesh/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace mesh_test;

namespace
{
// One cook call as the kit saw it. The points and triangles are copied out because the description
// holds raw pointers to the caller's data. triangleDescription is filled for triangle cooks and
// keeps its default for convex ones. Its pointer members are copied as pointers, so they can be
// compared later but not followed.
struct CookedDescription
{
    bool convex;
    std::uint32_t pointCount, triangleCount, pointStride, triangleStride, flags;
    std::vector<Vector3f> points;
    std::vector<std::uint32_t> triangles;
    PhysicsTriangleMeshDescription triangleDescription;
};

// A kit that records every call; its "physics meshes" are numbered tokens.
class RecordingKit : public PhysicsMeshKit
{
public:
    bool CookConvexMesh(const PhysicsConvexMeshDescription& description, PhysicsMemoryStream& stream) override
    {
        Record(true, description);
        calls.push_back("cook convex");
        // StoreBuffer stands first in the condition, so the bytes reach the stream even when
        // cookSucceeds is false and the cook reports failure.
        return stream.StoreBuffer("convex", 6) && cookSucceeds;
    }
    bool CookTriangleMesh(const PhysicsTriangleMeshDescription& description, PhysicsMemoryStream& stream) override
    {
        // Record has to run first, since it appends the entry that cooked.back() completes.
        Record(false, description);
        cooked.back().triangleDescription = description;
        calls.push_back("cook triangle");
        return stream.StoreBuffer("triangle", 8) && cookSucceeds;
    }
    PhysicsConvexMesh* CreateConvexMesh(PhysicsMemoryStream& stream) override
    {
        // The stream's text goes into the log, so a test can tell which cooked data a physics mesh
        // was made from.
        calls.push_back("create convex from " + Contents(stream));
        // The address is just a distinct, non-null identity. No such object lives there, so it may
        // be compared but not dereferenced.
        return reinterpret_cast<PhysicsConvexMesh*>(&tokens[0]);
    }
    PhysicsTriangleMesh* CreateTriangleMesh(PhysicsMemoryStream& stream) override
    {
        calls.push_back("create triangle from " + Contents(stream));
        return reinterpret_cast<PhysicsTriangleMesh*>(&tokens[1]);
    }
    void ReleaseConvexMesh(PhysicsConvexMesh*) override { calls.emplace_back("release convex"); }
    void ReleaseTriangleMesh(PhysicsTriangleMesh*) override { calls.emplace_back("release triangle"); }

    std::vector<CookedDescription> cooked;
    std::vector<std::string> calls;
    bool cookSucceeds = true;

private:
    void Record(bool convex, const PhysicsConvexMeshDescription& d)
    {
        CookedDescription record{convex, d.pointCount, d.triangleCount, d.pointStrideBytes, d.triangleStrideBytes,
                                 d.flags, {}, {}, {}};
        // Reads the points as tightly packed Vector3f values and ignores the description's stride.
        // This holds while the stride is 12 bytes, which the first test checks.
        const Vector3f* points = static_cast<const Vector3f*>(d.points);
        record.points.assign(points, points + d.pointCount);
        const std::uint32_t* triangles = static_cast<const std::uint32_t*>(d.triangles);
        record.triangles.assign(triangles, triangles + d.triangleCount * 3);
        cooked.push_back(record);
    }
    static std::string Contents(PhysicsMemoryStream& stream)
    {
        // The stored bytes have no terminating zero, so the write position supplies the length.
        return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetWritePosition());
    }
    int tokens[2] = {};
};

// Installs the kit globally for one test. Meshes are locals of the test body and die before
// TearDown, so their release calls still reach this kit. The kit itself is a member and outlives
// both.
class MeshWithPhysicsKit : public ::testing::Test
{
protected:
    void SetUp() override { SetPhysicsMeshKit(&kit); }
    void TearDown() override { SetPhysicsMeshKit(nullptr); }
    RecordingKit kit;
};

// The triangle uses vertices 0 to 2. The fourth vertex is there to show that cooking takes the
// collision vertex count, 3, and not all 4 vertices.
ObjectHandle<Mesh> CreateTriangle()
{
    ObjectHandle<Mesh> mesh = CreateMesh();
    const Vector3f vertices[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}};
    mesh->SetVertices(vertices, 4);
    const std::uint32_t triangle[] = {0, 2, 1};
    mesh->SetTriangles(triangle, 3, 0, false);
    return mesh;
}
} // namespace

TEST_F(MeshWithPhysicsKit, ALoneTriangleIsGivenTwiceWithTheFlagsOfItsKind)
{
    ObjectHandle<Mesh> mesh = CreateTriangle();
    ASSERT_EQ(mesh->m_CollisionVertexCount, 3);
    Matrix4x4f identity;
    identity.SetIdentity();
    PhysicsMemoryStream convexStream, mirroredStream, triangleStream;
    EXPECT_TRUE(CookPhysicsMesh(*mesh, true, identity, 0, convexStream));
    EXPECT_TRUE(CookPhysicsMesh(*mesh, true, identity, kOddNegativeScaleClass, mirroredStream));
    EXPECT_TRUE(CookPhysicsMesh(*mesh, false, identity, kOddNegativeScaleClass, triangleStream));
    ASSERT_EQ(kit.cooked.size(), 3u);
    for (const CookedDescription& d : kit.cooked)
    {
        EXPECT_EQ(d.pointCount, 3u);
        EXPECT_EQ(d.triangleCount, 2u);
        EXPECT_EQ(d.pointStride, 12u);
        EXPECT_EQ(d.triangleStride, 12u);
        // One triangle is handed over as two, with its three indices repeated, hence the triangle
        // count of 2 above.
        EXPECT_EQ(d.triangles, (std::vector<std::uint32_t>{0, 2, 1, 0, 2, 1}));
    }
    // The convex cook sets 4 and the odd negative scale adds 1, so the mirrored convex mesh gets 4
    // + 1 = 5 and the mirrored triangle mesh just 1.
    EXPECT_EQ(kit.cooked[0].flags, 4u);
    EXPECT_EQ(kit.cooked[1].flags, 5u);
    EXPECT_EQ(kit.cooked[2].flags, 1u);
    const PhysicsTriangleMeshDescription& triangle = kit.cooked[2].triangleDescription;
    EXPECT_EQ(triangle.heightFieldVerticalAxis, 0xFFu);
    EXPECT_EQ(triangle.materialIndexStride, 0u);
    EXPECT_EQ(triangle.materialIndices, nullptr);
    EXPECT_FLOAT_EQ(triangle.convexEdgeThreshold, 0.001f);
    EXPECT_EQ(triangleStream.GetWritePosition(), 8u);
}

TEST_F(MeshWithPhysicsKit, ScaledCookingTransformsThePointsAndTooFewIndicesFail)
{
    ObjectHandle<Mesh> mesh = CreateTriangle();
    Matrix4x4f scale;
    scale.SetIdentity();
    // Scales x by 3, which takes vertex 1 from (1, 0, 0) to (3, 0, 0).
    scale.m_Data[0] = 3.0f;
    PhysicsMemoryStream stream;
    ASSERT_TRUE(CookPhysicsMesh(*mesh, false, scale, kNonUniformScaleClass, stream));
    EXPECT_EQ(kit.cooked.back().points[1], (Vector3f{3, 0, 0}));
    // The same matrix with scale class 0 leaves the points alone: the class decides whether the
    // matrix is applied, not the matrix's contents.
    ASSERT_TRUE(CookPhysicsMesh(*mesh, false, scale, 0, stream));
    EXPECT_EQ(kit.cooked.back().points[1], (Vector3f{1, 0, 0}));

    // Two indices make no whole triangle. Both calls must fail before they reach the kit, so the
    // number of recorded cooks stays the same.
    mesh->m_CollisionTriangles.resize(2);
    const std::size_t before = kit.cooked.size();
    EXPECT_FALSE(CookPhysicsMesh(*mesh, true, scale, 0, stream));
    EXPECT_TRUE(CreatePhysicsMesh(*mesh, true, scale, 0).IsNull());
    EXPECT_EQ(kit.cooked.size(), before);
}

TEST_F(MeshWithPhysicsKit, LoadingThreadCookingBecomesPhysicsMeshesOnAwake)
{
    {
        ObjectHandle<Mesh> mesh = CreateTriangle();
        mesh->m_MeshUsageFlags = Mesh::kWantsConvexPhysicsMesh | Mesh::kWantsTrianglePhysicsMesh;
        mesh->AwakeOnLoadThread();
        mesh->AwakeAfterLoad(AwakeMode::FromFile | AwakeMode::OnLoadThread);
        EXPECT_FALSE(mesh->m_CollisionMeshDirty);
        EXPECT_NE(mesh->GetSharedConvexMesh(), nullptr);
        // A later change of geometry marks the shared meshes stale.
        mesh->Clear();
        EXPECT_TRUE(mesh->m_CollisionMeshDirty);
    }
    // The mesh died with the inner scope, so its releases are in the log. A single cook of each
    // kind shows that GetSharedConvexMesh reused the mesh made on awake.
    EXPECT_EQ(kit.calls, (std::vector<std::string>{"cook triangle", "cook convex", "create triangle from triangle",
                                                   "create convex from convex", "release triangle",
                                                   "release convex"}));
}

TEST_F(MeshWithPhysicsKit, AStreamStillPendingWhenTheMeshDiesIsDeletedNotReleased)
{
    {
        ObjectHandle<Mesh> mesh = CreateTriangle();
        mesh->m_MeshUsageFlags = Mesh::kWantsTrianglePhysicsMesh;
        kit.cookSucceeds = false;
        mesh->AwakeOnLoadThread();
        // True although AwakeAfterLoad has not run and the kit reported failure: the cooked stream
        // alone counts.
        EXPECT_TRUE(mesh->HasSharedPhysicsMesh());
    }
    // No physics mesh was created from the stream, so no release may reach the kit.
    EXPECT_EQ(kit.calls, std::vector<std::string>{"cook triangle"});
}

TEST_F(MeshWithPhysicsKit, SharedMeshesAreMadeOnceAndRetriedAfterFailure)
{
    ObjectHandle<Mesh> mesh = CreateTriangle();
    kit.cookSucceeds = false;
    EXPECT_EQ(mesh->GetSharedTriangleMesh(), nullptr);
    kit.cookSucceeds = true;
    PhysicsTriangleMesh* shared = mesh->GetSharedTriangleMesh();
    EXPECT_NE(shared, nullptr);
    EXPECT_EQ(mesh->GetSharedTriangleMesh(), shared);
    // Two cooks for three calls: the failed one, which is not remembered, and the successful one,
    // whose mesh the last call returns again.
    EXPECT_EQ(kit.cooked.size(), 2u);
}

TEST(MeshWithoutPhysicsKit, NothingIsCookedOrCreated)
{
    // Uses no fixture, so this also fails if an earlier test left its kit installed.
    ASSERT_EQ(GetPhysicsMeshKit(), nullptr);
    ObjectHandle<Mesh> mesh = CreateTriangle();
    EXPECT_EQ(mesh->GetSharedConvexMesh(), nullptr);
    mesh->m_MeshUsageFlags = Mesh::kWantsConvexPhysicsMesh;
    mesh->AwakeOnLoadThread();
    mesh->AwakeAfterLoad(AwakeMode::FromFile | AwakeMode::OnLoadThread);
    EXPECT_FALSE(mesh->HasSharedPhysicsMesh());
}
