// Editing meshes: the channel setters and their checks, sub-mesh indices and counts,
// clearing, recomputed normals and bounds, stripifying, the triangle readers for both
// index sizes, transformed copies and private copies for filters.

#include "Runtime/Filters/Mesh/TriangleStrips.h"
#include "Tests/Runtime/Filters/Mesh/MeshTestSupport.h"

#include <gtest/gtest.h>

using namespace mesh_test;

namespace
{
// The reports' file field is compared with this text exactly, backslashes and missing extension
// included.
const char* const kFile = "..\\..\\Runtime\\Filters\\Mesh\\LodMesh";

// Lays points out in rows of seven on the z = 0 plane, so index 9 lands at (2, 1, 0). The count
// must not be negative, since it is cast to an unsigned size.
std::vector<Vector3f> Points(int count)
{
    std::vector<Vector3f> points(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        points[i] = Vector3f{static_cast<float>(i % 7), static_cast<float>(i / 7), 0.0f};
    return points;
}
} // namespace

// The sub-mesh a new mesh starts with lets SetTriangles write to index 0 without a call to
// SetSubMeshCount first, as several tests here do. The vertex and index dirty flags start raised,
// the collision flag does not.
TEST(MeshRecord, ANewMeshHasOneEmptySubMeshAndDefaults)
{
    ObjectHandle<Mesh> mesh = CreateMesh();
    EXPECT_EQ(mesh->GetClassID(), 43);
    ASSERT_EQ(mesh->m_SubMeshes.size(), 1u);
    EXPECT_EQ(mesh->m_SubMeshes[0], SubMesh{});
    EXPECT_EQ(mesh->m_Use16BitIndices, 1);
    EXPECT_EQ(mesh->m_MeshCompression, 0);
    EXPECT_EQ(mesh->m_LocalAABB, AABB{});
    EXPECT_TRUE(mesh->m_Vertices.empty());
    EXPECT_TRUE(mesh->m_VerticesDirty);
    EXPECT_TRUE(mesh->m_IndicesDirty);
    EXPECT_FALSE(mesh->m_CollisionMeshDirty);
    EXPECT_TRUE(mesh->HoldsNoReferences());
}

TEST(MeshVertices, TheLimitIs65535Vertices)
{
    ObjectHandle<Mesh> mesh = CreateMesh();
    ReportRecorder reports;
    // One array serves all three calls; the count argument decides the outcome. 65536 is the first
    // count refused, and the refusal leaves the mesh without vertices.
    const std::vector<Vector3f> many = Points(65536);
    EXPECT_FALSE(mesh->SetVertices(many.data(), 65536));
    EXPECT_TRUE(mesh->m_Vertices.empty());
    ASSERT_EQ(reports.Get().size(), 1u);
    EXPECT_EQ(reports.Get()[0].message, "Mesh.vertices is too large. A mesh may not have more than 65000 vertices.");
    EXPECT_EQ(reports.Get()[0].file, kFile);
    EXPECT_EQ(reports.Get()[0].mode, kLogModeError);
    EXPECT_TRUE(mesh->SetVertices(many.data(), 65535));
    EXPECT_EQ(mesh->GetVertexCount(), 65535);
    // The first vertices set the bounds.
    EXPECT_EQ(mesh->m_LocalAABB.m_Center.x, 3.0f);
    // A negative count is no count below the limit.
    EXPECT_FALSE(mesh->SetVertices(many.data(), -1));
}

TEST(MeshVertices, ChannelsPadAndShrinkWithTheVertexCount)
{
    ObjectHandle<Mesh> mesh = CreateMesh();
    const std::vector<Vector3f> two = Points(2), three = Points(3);
    ASSERT_TRUE(mesh->SetVertices(two.data(), 2));
    // Three channels are filled before the mesh grows, while UV1 and tangents are left unset to
    // show that growing pads the channels in use and leaves empty ones empty.
    const Vector2f uv[2] = {{0.5f, 0.5f}, {0.5f, 0.5f}};
    const ColorRGBA32 colors[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    const Vector3f normals[2] = {{1, 0, 0}, {0, 1, 0}};
    ASSERT_TRUE(mesh->SetUV(uv, 2));
    ASSERT_TRUE(mesh->SetColors32(colors, 2));
    ASSERT_TRUE(mesh->SetNormals(normals, 2));
    ASSERT_TRUE(mesh->SetVertices(three.data(), 3));
    // The added vertex gets a zero UV, opaque white and a normal along +y, while the entries
    // already there keep their values.
    EXPECT_EQ(mesh->m_UV[2], (Vector2f{0, 0}));
    EXPECT_EQ(mesh->m_UV[1], (Vector2f{0.5f, 0.5f}));
    EXPECT_EQ(mesh->m_Colors[2], (ColorRGBA32{255, 255, 255, 255}));
    EXPECT_EQ(mesh->m_Normals[2], (Vector3f{0, 1, 0}));
    EXPECT_TRUE(mesh->m_UV1.empty());
    EXPECT_TRUE(mesh->m_Tangents.empty());
    // Going from three vertices to one cuts the filled channels to the same length. No triangles
    // were set, so no index stands in the way.
    ASSERT_TRUE(mesh->SetVertices(two.data(), 1));
    EXPECT_EQ(mesh->m_UV.size(), 1u);
}

// The quad's triangles use vertex 3, so at least four vertices must stay. The check has to come
// before any change, because the old four are expected to be intact after the refusal.
TEST(MeshVertices, ShrinkingBelowAnIndexInUseIsRefused)
{
    ObjectHandle<Mesh> mesh = CreateQuad();
    ReportRecorder reports;
    const std::vector<Vector3f> three = Points(3);
    EXPECT_FALSE(mesh->SetVertices(three.data(), 3));
    EXPECT_EQ(mesh->GetVertexCount(), 4);
    ASSERT_EQ(reports.Messages().size(), 1u);
    EXPECT_EQ(reports.Messages()[0], "Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                                     "referenced by the triangles array.");
}

TEST(MeshChannels, SettersCheckTheCountAndClearOnZero)
{
    struct Case
    {
        const char* message;
        // Plain function pointers let one loop drive every setter; lambdas convert to them as long
        // as they capture nothing.
        bool (*set)(Mesh&, int count);
        bool (*empty)(const Mesh&);
    };
    // The arrays are static because a lambda without captures cannot use a function's automatic
    // variables. Eight entries cover the largest count passed, which is 4.
    static const Vector2f uv[8] = {};
    static const Vector3f v3[8] = {};
    static const Vector4f v4[8] = {};
    static const ColorRGBAf colors[8] = {};
    static const BoneInfluence skin[8] = {};
    const Case cases[] = {
        {"Mesh.uv is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
         [](Mesh& m, int n) { return m.SetUV(uv, n); }, [](const Mesh& m) { return m.m_UV.empty(); }},
        {"Mesh.uv1 is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
         [](Mesh& m, int n) { return m.SetUV1(uv, n); }, [](const Mesh& m) { return m.m_UV1.empty(); }},
        {"Mesh.colors is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
         [](Mesh& m, int n) { return m.SetColors(colors, n); }, [](const Mesh& m) { return m.m_Colors.empty(); }},
        {"Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
         [](Mesh& m, int n) { return m.SetNormals(v3, n); }, [](const Mesh& m) { return m.m_Normals.empty(); }},
        {"Mesh.tangents is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
         [](Mesh& m, int n) { return m.SetTangents(v4, n); }, [](const Mesh& m) { return m.m_Tangents.empty(); }},
        {"Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices "
         "array.",
         [](Mesh& m, int n) { return m.SetBoneWeights(skin, n); }, [](const Mesh& m) { return m.m_Skin.empty(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        ObjectHandle<Mesh> mesh = CreateQuad();
        ReportRecorder reports;
        // The quad has four vertices, so three entries are refused, four are accepted, and zero is
        // accepted as a request to drop the channel.
        EXPECT_FALSE(c.set(*mesh, 3));
        EXPECT_EQ(reports.Messages(), std::vector<std::string>{c.message});
        EXPECT_TRUE(c.empty(*mesh));
        EXPECT_TRUE(c.set(*mesh, 4));
        EXPECT_FALSE(c.empty(*mesh));
        // The flag is lowered by hand because the setup has already raised it. Only then can the
        // last check show that clearing a channel with a zero count leaves it down.
        mesh->m_VerticesDirty = false;
        EXPECT_TRUE(c.set(*mesh, 0));
        EXPECT_TRUE(c.empty(*mesh));
        EXPECT_FALSE(mesh->m_VerticesDirty);
    }
}

// All sub-meshes share one index buffer, so replacing one sub-mesh's indices with a longer or
// shorter run must shift the bytes behind it and correct the later firstByte values.
TEST(MeshIndices, SettingAnEarlierSubMeshMovesTheLaterOnes)
{
    ObjectHandle<Mesh> mesh = CreateQuad();
    ASSERT_TRUE(mesh->SetSubMeshCount(2));
    const std::uint32_t first[] = {0, 1, 2};
    const std::uint32_t second[] = {1, 2, 3};
    ASSERT_TRUE(mesh->SetTriangles(first, 3, 0, false));
    ASSERT_TRUE(mesh->SetTriangles(second, 3, 1, false));
    // Three 16-bit indices take 6 bytes, so the second sub-mesh starts at byte 6. Once the first
    // holds six indices, the start moves to byte 12.
    EXPECT_EQ(mesh->m_SubMeshes[1].firstByte, 6u);
    const std::uint32_t six[] = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(mesh->SetTriangles(six, 6, 0, false));
    EXPECT_EQ(mesh->m_SubMeshes[1].firstByte, 12u);
    // The second sub-mesh's own values 1, 2, 3 must come through the move unchanged; its position
    // in the buffer is all that differs.
    EXPECT_EQ(IndexValues(*mesh), (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3, 1, 2, 3}));
    EXPECT_EQ(mesh->m_SubMeshes[0].triangleCount, 2u);
    // Shrinking moves them back.
    ASSERT_TRUE(mesh->SetTriangles(first, 3, 0, false));
    EXPECT_EQ(mesh->m_SubMeshes[1].firstByte, 6u);
    EXPECT_EQ(IndexValues(*mesh), (std::vector<std::uint32_t>{0, 1, 2, 1, 2, 3}));
    // The collision triangles follow every sub-mesh.
    EXPECT_EQ(mesh->m_CollisionTriangles, (std::vector<std::uint32_t>{0, 1, 2, 1, 2, 3}));
    // The count covers the quad's four vertices, not the six collision indices.
    EXPECT_EQ(mesh->m_CollisionVertexCount, 4);
}

TEST(MeshIndices, RefusalsInTheirOrder)
{
    ObjectHandle<Mesh> mesh = CreateQuad();
    struct Case
    {
        std::vector<std::uint32_t> indices;
        int subMesh;
        bool strip;
        const char* message;
    };
    // The quad accepts indices 0 to 3, so 4 is the first one out of range. 0xFFFFFFFF becomes -1
    // when read as a signed number and would pass a signed check against the vertex count.
    const Case cases[] = {
        {{0, 1, 2}, 1, false, "Failed setting triangles. Submesh index is out of bounds."},
        {{0, 1, 2}, -1, false, "Failed setting triangles. Submesh index is out of bounds."},
        {{0, 1, 2, 3}, 0, false, "Failed setting triangles. The number of supplied triangle indices must be a "
                                 "multiple of 3."},
        {{0, 1, 4}, 0, false, "Failed setting triangles. Some indices are referencing out of bounds vertices."},
        {{0, 1, 0xFFFFFFFFu}, 0, false,
         "Failed setting triangles. Some indices are referencing out of bounds vertices."},
    };
    // The index bytes are kept for comparison: a refused call must leave the buffer as it was, so
    // each check has to run before the first write.
    const std::vector<std::uint8_t> before = mesh->m_IndexBuffer;
    for (const Case& c : cases)
    {
        ReportRecorder reports;
        EXPECT_FALSE(mesh->SetTriangles(c.indices.data(), static_cast<int>(c.indices.size()), c.subMesh, c.strip));
        EXPECT_EQ(reports.Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(mesh->m_IndexBuffer, before);
    }
    // The multiple-of-three rule holds for lists. A strip of four indices is accepted and counts
    // as 4 - 2 = 2 triangles.
    const std::uint32_t strip[] = {0, 1, 2, 3};
    ASSERT_TRUE(mesh->SetTriangles(strip, 4, 0, true));
    EXPECT_EQ(mesh->m_SubMeshes[0].triangleCount, 2u);
    // Both windows of this strip, (0, 1, 1) and (1, 1, 3), repeat a vertex. Such triangles have no
    // area and are left out of the count, which ends at 0.
    const std::uint16_t repeated[] = {0, 1, 1, 3};
    ASSERT_TRUE(mesh->SetTriangles16(repeated, 4, 0, true));
    EXPECT_EQ(mesh->m_SubMeshes[0].triangleCount, 0u);
}

TEST(MeshIndices, SubMeshCountCutsAndAppends)
{
    ObjectHandle<Mesh> mesh = CreateMesh();
    const std::vector<Vector3f> points = Points(6);
    mesh->SetVertices(points.data(), 6);
    const std::uint32_t six[] = {0, 1, 2, 3, 4, 5};
    ASSERT_TRUE(mesh->SetTriangles(six, 6, 0, false));
    ASSERT_TRUE(mesh->SetSubMeshCount(3));
    ASSERT_EQ(mesh->GetSubMeshCount(), 3);
    // Six 16-bit indices fill 12 bytes. Appended sub-meshes are empty and start at the end of the
    // buffer, so both begin at byte 12.
    EXPECT_EQ(mesh->m_SubMeshes[1].firstByte, 12u);
    EXPECT_EQ(mesh->m_SubMeshes[2].firstByte, 12u);
    // For an empty sub-mesh at the end this pointer is one past the last byte, valid to compare
    // but not to read. Null is kept for a sub-mesh index out of range.
    EXPECT_EQ(mesh->GetSubMeshIndexData(2), mesh->m_IndexBuffer.data() + 12);
    EXPECT_EQ(mesh->GetSubMeshIndexData(3), nullptr);
    EXPECT_EQ(mesh->GetSubMeshIndexData(-1), nullptr);
    ASSERT_TRUE(mesh->SetSubMeshCount(1));
    // The two sub-meshes cut off held no indices, so the 12 bytes of the first one remain.
    EXPECT_EQ(mesh->m_IndexBuffer.size(), 12u);
    ReportRecorder reports;
    EXPECT_FALSE(mesh->SetSubMeshCount(-2));
    EXPECT_EQ(reports.Get().size(), 1u);
    EXPECT_EQ(mesh->GetSubMeshCount(), 1);
    // Zero is a valid count, unlike a negative one. It removes the last sub-mesh along with its
    // indices, whereas Clear leaves one empty sub-mesh behind.
    ASSERT_TRUE(mesh->SetSubMeshCount(0));
    EXPECT_EQ(mesh->GetSubMeshCount(), 0);
    EXPECT_TRUE(mesh->m_IndexBuffer.empty());
}

TEST(MeshIndices, ClearKeepsBindPosesAndLeavesOneEmptySubMesh)
{
    ObjectHandle<Mesh> mesh = CreateQuad();
    Matrix4x4f pose;
    pose.SetIdentity();
    mesh->SetBindPoses(&pose, 1);
    // Set away from its default so that the check below can tell a reset by Clear from a value
    // that was never touched.
    mesh->m_Use16BitIndices = 0;
    mesh->Clear();
    EXPECT_EQ(mesh->m_SubMeshes, std::vector<SubMesh>{SubMesh{}});
    EXPECT_EQ(mesh->m_BindPose.size(), 1u);
    EXPECT_EQ(mesh->m_Use16BitIndices, 1);
    EXPECT_TRUE(mesh->m_Vertices.empty());
    EXPECT_TRUE(mesh->m_CollisionTriangles.empty());
}

TEST(MeshTriangles, ReadersServeListsAndStripsOfBothIndexSizes)
{
    // The same indices run through both widths and must read back alike, so callers of these
    // readers need not know how the buffer stores them.
    for (int use16 : {1, 0})
    {
        SCOPED_TRACE(use16 ? "16-bit" : "32-bit");
        ObjectHandle<Mesh> mesh = CreateMesh();
        const std::vector<Vector3f> points = Points(5);
        mesh->SetVertices(points.data(), 5);
        // The width changes while the index buffer is still empty, because it decides how the
        // bytes written later are to be read.
        mesh->m_Use16BitIndices = use16;
        mesh->SetSubMeshCount(2);
        const std::uint32_t list[] = {0, 1, 2};
        const std::uint32_t strip[] = {1, 2, 3, 4};
        ASSERT_TRUE(mesh->SetTriangles(list, 3, 0, false));
        ASSERT_TRUE(mesh->SetTriangles(strip, 4, 1, true));
        std::vector<std::uint32_t> out;
        mesh->GetTriangles(out);
        // The strip 1, 2, 3, 4 yields (1, 2, 3) and then (3, 2, 4). Every second triangle of a
        // strip swaps its first two corners so that all of them face the same way.
        EXPECT_EQ(out, (std::vector<std::uint32_t>{0, 1, 2, 1, 2, 3, 3, 2, 4}));
        mesh->GetTriangleStrip(out, 1);
        EXPECT_EQ(out, (std::vector<std::uint32_t>{1, 2, 3, 4}));
        std::uint32_t triangle[3];
        // Triangles are numbered across the sub-meshes: 0 is the list's, 1 and 2 are the strip's.
        // Number 2 is (3, 2, 4), so its last corner is 4, and 3 is the first number out of range.
        ASSERT_TRUE(mesh->GetTriangle(2, triangle));
        EXPECT_EQ(triangle[2], 4u);
        EXPECT_FALSE(mesh->GetTriangle(3, triangle));
        EXPECT_FALSE(mesh->GetTriangle(-1, triangle));

        ReportRecorder reports;
        // The vector still holds the strip read earlier, so finding it empty shows that a failed
        // read clears the output and does not leave old indices for the caller.
        mesh->GetTriangleStrip(out, 0);
        EXPECT_TRUE(out.empty());
        mesh->GetSubMeshTriangles(out, 2);
        EXPECT_TRUE(out.empty());
        mesh->GetTriangleStrip(out, -1);
        EXPECT_EQ(reports.Messages(),
                  (std::vector<std::string>{"Failed getting triangle strip, triangle indices are not stripified. use "
                                            "Optimize to stripify them.",
                                            "Failed getting triangles. Submesh index is out of bounds.",
                                            "Failed getting triangles. Submesh index is out of bounds."}));
    }
}

// The cross product of two edges is twice as long as the triangle's area, so summing these
// products before normalising lets larger triangles weigh more.
TEST(MeshNormals, AreaWeightedAndZeroForUnusedVertices)
{
    ObjectHandle<Mesh> mesh = CreateMesh();
    const Vector3f vertices[] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}, {5, 5, 5}};
    mesh->SetVertices(vertices, 5);
    // A large triangle in the xy plane and a small one in the xz plane share vertex 0.
    const std::uint32_t triangles[] = {0, 1, 2, 0, 3, 1};
    mesh->SetTriangles(triangles, 6, 0, false);
    mesh->RecalculateNormals();
    ASSERT_EQ(mesh->m_Normals.size(), 5u);
    // No triangle uses vertex 4, so its sum has no length to divide by. The result has to be a
    // zero vector, not a NaN.
    EXPECT_EQ(mesh->m_Normals[4], Vector3f{});
    // Vertex 2 belongs to the large triangle alone, so its normal is that triangle's own, straight
    // along z.
    EXPECT_NEAR(mesh->m_Normals[2].z, 1.0f, 1e-6f);
    // Vertex 0: (0, 0, 4) + (0, 2, 0), normalised.
    EXPECT_NEAR(mesh->m_Normals[0].z, 4.0f / std::sqrt(20.0f), 1e-6f);
    EXPECT_NEAR(mesh->m_Normals[0].y, 2.0f / std::sqrt(20.0f), 1e-6f);
}

TEST(MeshBounds, RecalculateAndSet)
{
    ObjectHandle<Mesh> empty = CreateMesh();
    // A stale extent is planted so that the reset shows. With no vertices, the bounds must become
    // a zero box and not keep the old size.
    empty->m_LocalAABB.m_Extent = Vector3f{1, 1, 1};
    empty->RecalculateBounds();
    EXPECT_EQ(empty->m_LocalAABB, AABB{});

    ObjectHandle<Mesh> mesh = CreateMesh();
    const Vector3f vertices[] = {{-1, 2, 3}, {3, 4, -5}};
    mesh->SetVertices(vertices, 2);
    // The centre is the middle of the smallest and largest values and the extent is half their
    // distance. For z, -5 and 3 give a centre of -1 and an extent of 4. SetVertices works this out
    // itself on the first vertices.
    EXPECT_EQ(mesh->m_LocalAABB.m_Center, (Vector3f{1, 3, -1}));
    EXPECT_EQ(mesh->m_LocalAABB.m_Extent, (Vector3f{2, 1, 4}));
}

TEST(MeshOptimize, ListsBecomeStripsUnlessAnEdgeHasThreeTriangles)
{
    ObjectHandle<Mesh> mesh = CreateQuad();
    std::vector<std::uint32_t> before;
    mesh->GetTriangles(before);
    mesh->Optimize();
    EXPECT_EQ(mesh->m_SubMeshes[0].isTriStrip, 1u);
    EXPECT_EQ(mesh->m_SubMeshes[0].triangleCount, 2u);
    std::vector<std::uint32_t> after;
    mesh->GetTriangles(after);
    // Only the number of indices is compared, since a strip may return the same triangles in
    // another order or starting from another corner.
    EXPECT_EQ(after.size(), before.size());

    ObjectHandle<Mesh> fin = CreateMesh();
    const std::vector<Vector3f> points = Points(5);
    fin->SetVertices(points.data(), 5);
    // All three triangles share the edge between vertices 0 and 1. A strip passes from one
    // triangle to a single neighbour across an edge, so Optimize leaves this sub-mesh as a list.
    const std::uint32_t three[] = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    fin->SetTriangles(three, 9, 0, false);
    fin->Optimize();
    EXPECT_EQ(fin->m_SubMeshes[0].isTriStrip, 0u);
}

TEST(MeshCopies, TransformedCopyAndFilterCopies)
{
    ObjectHandle<Mesh> mesh = CreateQuad();
    const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh->SetNormals(normals, 4);
    Matrix4x4f scale;
    scale.SetIdentity();
    // Elements 0 and 10 are the x and z entries of the diagonal, so the matrix doubles x and
    // stretches z by four.
    scale.m_Data[0] = 2.0f;
    scale.m_Data[10] = 4.0f;
    ObjectHandle<Mesh> copy = CreateMesh();
    TransformMeshVertices(*mesh, scale, *copy);
    EXPECT_EQ(copy->m_Vertices[3], (Vector3f{2, 1, 0}));
    // Scaling z by four changes the length of a normal along z, so the copy must normalise it
    // again to get back to 1.
    EXPECT_NEAR(copy->m_Normals[0].z, 1.0f, 1e-6f);
    EXPECT_EQ(copy->m_IndexBuffer, mesh->m_IndexBuffer);

    // A second mesh plays the filter's part here, which works because the checks need nothing from
    // it but a name and an instance ID.
    ObjectHandle<Mesh> filter = CreateMesh("Filter");
    ObjectHandle<Mesh> instance(InstantiateMeshForFilter(mesh.get(), filter.get()));
    ASSERT_NE(instance, nullptr);
    EXPECT_STREQ(instance->GetName(), "Quad Instance");
    EXPECT_EQ(instance->m_OwnerFilterID, filter->GetInstanceID());
    EXPECT_EQ(instance->m_Vertices, mesh->m_Vertices);
    // The instance already carries this filter's ID, so a second request returns the same object.
    // Without that check each call would make another copy.
    EXPECT_EQ(InstantiateMeshForFilter(instance.get(), filter.get()), instance.get());

    // Without a source mesh the filter gets an empty mesh that takes the filter's name, with no
    // "Instance" added.
    ObjectHandle<Mesh> fresh(InstantiateMeshForFilter(nullptr, filter.get()));
    EXPECT_STREQ(fresh->GetName(), "Filter");
    EXPECT_TRUE(fresh->m_Vertices.empty());
}
