// Combining meshes: how strips are joined or turned into lists, which values inputs
// without a channel contribute, how bone indices follow the appended bind poses, and the
// refusals that leave the output as it was.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Filters/Mesh/Renderers/CombineMeshes.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/Quaternion.h"
#include "Tests/Runtime/Camera/TestCamera.h"
#include "Tests/TestSupport/ReportRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Reads the raw index bytes as 16-bit values, two bytes each. It suits only meshes that store
// 16-bit indices; a 32-bit buffer would come out as twice as many halves.
std::vector<std::uint16_t> Indices(const Mesh& mesh)
{
    const auto* data = reinterpret_cast<const std::uint16_t*>(mesh.m_IndexBuffer.data());
    return std::vector<std::uint16_t>(data, data + mesh.m_IndexBuffer.size() / 2);
}

// Returns the matrix by value so that it can be written inside a CombineInstance initializer,
// which SetIdentity, filling a matrix in place, does not allow.
Matrix4x4f Identity()
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    return matrix;
}

class CombineMeshesTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureCameraTestClasses(); }
    void TearDown() override
    {
        // Meshes go in the reverse order of their creation, each found again through its instance
        // ID.
        for (auto id = m_Meshes.rbegin(); id != m_Meshes.rend(); ++id)
            DestroySingleObject(DereferencePPtr(*id));
    }

    // Vertex i sits at (i, 0, 0), so a position in the output tells which input vertex it came
    // from. A count of 0 gives an empty mesh to combine into. The fixture destroys the mesh, so
    // tests must not.
    Mesh* NewMesh(int vertexCount, bool use16BitIndices = true)
    {
        auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Meshes.push_back(mesh->GetInstanceID());
        // The index size is set here, before the helpers below store any triangles.
        mesh->m_Use16BitIndices = use16BitIndices ? 1 : 0;
        std::vector<Vector3f> vertices;
        for (int i = 0; i < vertexCount; ++i)
            vertices.push_back({static_cast<float>(i), 0, 0});
        mesh->SetVertices(vertices.data(), vertexCount);
        return mesh;
    }

    // A mesh whose sub-mesh 0 is a strip over vertices 0, 1, ..., length - 1.
    Mesh* NewStrip(int length)
    {
        Mesh* mesh = NewMesh(length);
        std::vector<std::uint32_t> strip;
        for (int i = 0; i < length; ++i)
            strip.push_back(static_cast<std::uint32_t>(i));
        // EXPECT rather than ASSERT, because a fatal GoogleTest assertion can't be used in a
        // function that returns a value.
        EXPECT_TRUE(mesh->SetTriangles(strip.data(), length, 0, true));
        return mesh;
    }

    Mesh* NewTriangle(bool use16BitIndices = true)
    {
        Mesh* mesh = NewMesh(3, use16BitIndices);
        const std::uint32_t triangle[] = {0, 1, 2};
        EXPECT_TRUE(mesh->SetTriangles(triangle, 3, 0, false));
        return mesh;
    }

    std::vector<std::int32_t> m_Meshes;
};

// Strip triangles alternate their winding, so the second strip must begin at an even position to
// keep its facing. After four indices, two joining ones (3, 4) put its first index at position 6.
// After three, two would put it at position 5, so a third is added and it again starts at 6.
TEST_F(CombineMeshesTest, MergedStripsAreJoinedByTwoDegenerateIndicesOrThreeAfterAnOddStrip)
{
    struct Case
    {
        int firstLength;
        std::vector<std::uint16_t> expected;
    };
    // The second strip (0, 1, 2) lands after the first's vertices.
    const Case cases[] = {
        {4, {0, 1, 2, 3, 3, 4, 4, 5, 6}},
        {3, {0, 1, 2, 2, 3, 3, 3, 4, 5}},
    };
    for (const Case& c : cases)
    {
        // Each case gets a fresh output, so nothing carries over from the case before.
        Mesh* output = NewMesh(0);
        const CombineInstance instances[] = {{NewStrip(c.firstLength), 0, Identity()}, {NewStrip(3), 0, Identity()}};
        ASSERT_TRUE(CombineMeshes(instances, *output, true, false));
        EXPECT_EQ(Indices(*output), c.expected) << "first strip of " << c.firstLength;
        ASSERT_EQ(output->GetSubMeshCount(), 1);
        // With strips as the only inputs the merged sub-mesh stays a strip; the next test shows
        // what a list among them changes.
        EXPECT_NE(output->m_SubMeshes[0].isTriStrip, 0u);
        EXPECT_EQ(output->m_SubMeshes[0].indexCount, c.expected.size());
        EXPECT_EQ(output->GetVertexCount(), c.firstLength + 3);
    }
}

TEST_F(CombineMeshesTest, AStripBesideAListBecomesAListAndEachInputKeepsItsOwnSubMesh)
{
    Mesh* output = NewMesh(0);
    // A 32-bit input is read with its own index size.
    Mesh* strip = NewStrip(4);
    // The null input adds no vertices, so the triangle's indices rise by the strip's four only, to
    // 4, 5, 6. It still takes up sub-mesh 1, which keeps sub-mesh numbers in step with input
    // numbers.
    const CombineInstance instances[] = {{strip, 0, Identity()}, {nullptr, 0, Identity()}, {NewTriangle(false), 0, Identity()}};
    ASSERT_TRUE(CombineMeshes(instances, *output, false, false));
    // The strip's two triangles as the mesh lists them, then the triangle after its vertices.
    std::vector<std::uint32_t> triangles;
    // The expected order comes from the mesh's own strip expansion, so this test checks that
    // combining agrees with it and does not fix the winding itself.
    strip->GetSubMeshTriangles(triangles, 0);
    ASSERT_EQ(triangles.size(), 6u);
    std::vector<std::uint16_t> expected(triangles.begin(), triangles.end());
    expected.insert(expected.end(), {4, 5, 6});
    EXPECT_EQ(Indices(*output), expected);
    ASSERT_EQ(output->GetSubMeshCount(), 3);
    const SubMesh& first = output->m_SubMeshes[0];
    const SubMesh& triangle = output->m_SubMeshes[2];
    EXPECT_EQ((std::vector<std::uint32_t>{first.firstByte, first.indexCount, first.isTriStrip, first.triangleCount}),
              (std::vector<std::uint32_t>{0, 6, 0, 2}));
    // firstByte counts bytes, not indices: the six 16-bit indices before this sub-mesh take 12
    // bytes.
    EXPECT_EQ((std::vector<std::uint32_t>{triangle.firstByte, triangle.indexCount, triangle.isTriStrip,
                                          triangle.triangleCount}),
              (std::vector<std::uint32_t>{12, 3, 0, 1}));
    EXPECT_EQ(output->m_SubMeshes[1], SubMesh{}) << "a skipped input leaves its sub-mesh empty";
}

TEST_F(CombineMeshesTest, ChannelsAnInputLacksGetDefaultsAndMatricesPlaceWithoutScaling)
{
    Mesh* plain = NewTriangle();
    Mesh* rich = NewTriangle();
    const Vector3f normals[] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    ASSERT_TRUE(rich->SetNormals(normals, 3));
    const Vector2f uv[] = {{0.5f, 0.25f}, {1, 1}, {0, 1}};
    ASSERT_TRUE(rich->SetUV(uv, 3));

    // A quarter turn about y, scaled 3 along its first axis and 0 along its third.
    Matrix4x4f matrix;
    // The scales are chosen to tell normals from positions: 3 would show up as a normal of length
    // 3 if it were not normalized, and 0 shrinks a normal to nothing, where dividing by its length
    // would give NaN.
    matrix.SetTRS(Vector3f{0, 10, 0}, AxisAngleToQuaternion({0, 1, 0}, 3.14159265f / 2), Vector3f{3, 1, 0});
    Mesh* output = NewMesh(0);
    const CombineInstance instances[] = {{plain, 0, Identity()}, {rich, 0, matrix}};
    ASSERT_TRUE(CombineMeshes(instances, *output, true, true));

    ASSERT_EQ(output->m_Normals.size(), 6u);
    ASSERT_EQ(output->m_UV.size(), 6u);
    for (int i = 0; i < 3; ++i)
    {
        // The first input has neither channel, but the second has both, so the output must hold a
        // value for every vertex: up for normals, zero for UVs.
        EXPECT_EQ(output->m_Normals[i], (Vector3f{0, 1, 0}));
        EXPECT_EQ(output->m_UV[i], (Vector2f{0, 0}));
        EXPECT_EQ(output->m_UV[3 + i], uv[i]);
    }
    EXPECT_TRUE(output->m_Colors.empty()) << "no input has colours";
    // x turns to -z at unit length; the flattened axis gives zero, never NaN; y stays.
    const Vector3f expectedNormals[] = {{0, 0, -1}, {0, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 3; ++i)
    {
        const Vector3f& n = output->m_Normals[3 + i];
        EXPECT_NEAR(n.x, expectedNormals[i].x, 1e-5f) << i;
        EXPECT_NEAR(n.y, expectedNormals[i].y, 1e-5f) << i;
        EXPECT_NEAR(n.z, expectedNormals[i].z, 1e-5f) << i;
    }
    // Positions take the whole matrix: vertex (1, 0, 0) of the second input.
    const Vector3f placed = output->m_Vertices[4];
    EXPECT_NEAR(placed.x, 0.0f, 1e-5f);
    EXPECT_NEAR(placed.y, 10.0f, 1e-5f);
    EXPECT_NEAR(placed.z, -3.0f, 1e-5f);

    // Without matrices everything is copied as it is.
    ASSERT_TRUE(CombineMeshes(instances, *output, true, false));
    // The output was already filled by the first call; finding the unplaced vertex at the same
    // index shows that its contents are replaced, not added to. Plain copies involve no
    // arithmetic, so the comparison is exact.
    EXPECT_EQ(output->m_Vertices[4], (Vector3f{1, 0, 0}));
    EXPECT_EQ(output->m_Normals[3], (Vector3f{1, 0, 0}));
}

TEST_F(CombineMeshesTest, BoneIndicesFollowTheBindPosesAppendedBeforeThem)
{
    // Makes a triangle whose three vertices share one influence: full weight on the last of its
    // bind poses, plus a second index chosen by the caller.
    const auto skinned = [&](int bindPoses, std::int32_t secondIndex) {
        Mesh* mesh = NewTriangle();
        BoneInfluence influence;
        influence.weight[0] = 1.0f;
        influence.boneIndex[0] = bindPoses - 1;
        influence.boneIndex[1] = secondIndex;
        const BoneInfluence weights[] = {influence, influence, influence};
        EXPECT_TRUE(mesh->SetBoneWeights(weights, 3));
        std::vector<Matrix4x4f> poses(static_cast<std::size_t>(bindPoses), Identity());
        mesh->SetBindPoses(poses.data(), bindPoses);
        return mesh;
    };
    // The middle input has a bind pose but no weights: its pose is appended and counted too.
    Mesh* unweighted = NewTriangle();
    const Matrix4x4f pose = Identity();
    unweighted->SetBindPoses(&pose, 1);
    Mesh* output = NewMesh(0);
    // The last input's second index, from data, cannot be raised within the int range.
    const CombineInstance instances[] = {{skinned(2, 0), 0, Identity()},
                                         {unweighted, 0, Identity()},
                                         {skinned(1, std::numeric_limits<std::int32_t>::max()), 0, Identity()}};
    ASSERT_TRUE(CombineMeshes(instances, *output, true, false));

    ASSERT_EQ(output->m_Skin.size(), 9u);
    // Two poses, one and one. The offsets added to bone indices are therefore 0 for the first
    // input and 3 for the last.
    EXPECT_EQ(output->m_BindPose.size(), 4u);
    EXPECT_EQ(output->m_Skin[0].boneIndex[0], 1);
    // Vertices 3 to 5 belong to the unweighted input; their indices stay 0 and are not raised by
    // the two poses before them.
    EXPECT_EQ(output->m_Skin[3], BoneInfluence{}) << "an unweighted input gives zero weights and indices";
    EXPECT_EQ(output->m_Skin[6].boneIndex[0], 3) << "raised by the three poses appended before";
    EXPECT_FLOAT_EQ(output->m_Skin[6].weight[0], 1.0f);
    EXPECT_EQ(output->m_Skin[0].boneIndex[1], 0);
    // The largest int plus 3 would overflow, so -1 is stored instead of a wrapped value.
    EXPECT_EQ(output->m_Skin[6].boneIndex[1], -1) << "an index carried past the int range names no bone";
}

TEST_F(CombineMeshesTest, RefusalsAreLoggedAndLeaveTheOutputUntouched)
{
    // The output starts with a triangle of its own, so that a refusal that cleared or partly wrote
    // it would show.
    Mesh* output = NewTriangle();
    // One such mesh fits 16-bit indices; only the sum of two, 80000, goes past the limit. Using
    // the same mesh twice as input is not what gets refused.
    Mesh* large = NewMesh(40000);
    const std::uint32_t triangle[] = {0, 1, 2};
    ASSERT_TRUE(large->SetTriangles(triangle, 3, 0, false));
    struct Case
    {
        std::vector<CombineInstance> instances;
        std::string error;
    };
    // A bad sub-mesh index is named in the message in the cases with one input, while the case
    // with two inputs expects the text without a number.
    const Case cases[] = {
        {{{NewTriangle(), 0, Identity()}, {output, 0, Identity()}}, "Output mesh can't be the same as one of the input meshes!"},
        {{{NewStrip(3), -1, Identity()}}, "Submesh index out of range: -1!"},
        {{{NewStrip(3), 1, Identity()}}, "Submesh index out of range: 1!"},
        {{{NewTriangle(), 0, Identity()}, {NewTriangle(), 1, Identity()}}, "Submesh index out of range!"},
        // 16-bit indices reach 65535 vertices.
        {{{large, 0, Identity()}, {large, 0, Identity()}},
         "Combined mesh would have 80000 vertices, more than 16-bit indices reach (65535)!"},
    };
    // Copies taken once before the loop, so every case is compared with the starting state and not
    // with what an earlier case left.
    const std::vector<Vector3f> vertices = output->m_Vertices;
    const std::vector<std::uint8_t> indices = output->m_IndexBuffer;
    for (const Case& c : cases)
    {
        // Made anew for each case, so the count below covers this call's reports alone.
        ReportRecorder reports;
        EXPECT_FALSE(CombineMeshes(c.instances, *output, true, true));
        // Fatal, because the next lines read the first report and need it to exist.
        ASSERT_EQ(reports.Get().size(), 1u) << c.error;
        EXPECT_EQ(reports.Get()[0].message, c.error);
        EXPECT_EQ(reports.Get()[0].mode, kLogModeError);
        EXPECT_EQ(output->m_Vertices, vertices);
        EXPECT_EQ(output->m_IndexBuffer, indices);
    }
}
} // namespace
