// Compressed meshes: what each level stores, the 5-bit weight stream, decompression
// within the quantisation step, and malformed vectors dropped without reading outside
// their bytes.

#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Tests/Runtime/Filters/Mesh/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mesh_test;

namespace
{
// A mesh of n vertices on a spiral with every compressible channel.
ObjectHandle<Mesh> CreateFullMesh(int n)
{
    // The channels are built as plain arrays of n entries each and handed to the mesh together at
    // the end. With n below 3 the mesh gets vertices but no triangles.
    ObjectHandle<Mesh> mesh = CreateMesh("Full");
    std::vector<Vector3f> vertices;
    std::vector<Vector2f> uv, uv1;
    std::vector<Vector3f> normals;
    std::vector<Vector4f> tangents;
    std::vector<BoneInfluence> skin;
    for (int i = 0; i < n; ++i)
    {
        const float a = 0.37f * static_cast<float>(i);
        vertices.push_back({std::cos(a) * 3.0f, static_cast<float>(i) * 0.01f, std::sin(a) * 2.0f});
        // UV stays within -0.5 to 1 and UV1 within -0.25 to 4. Both sets end up in one packed
        // vector with a single range, so that range runs from about -0.5 to nearly 4.
        uv.push_back({std::fmod(a, 1.0f), 0.5f * std::sin(a)});
        uv1.push_back({0.25f * std::cos(a), 4.0f * std::fmod(a, 1.0f)});
        const Vector3f normal = NormalizeSafe(Vector3f{std::cos(a), std::sin(a * 0.5f), std::sin(a) - 0.3f});
        normals.push_back(normal);
        // Swapping and negating the normal's components keeps the unit length, which decompression
        // relies on to rebuild z. The w sign alternates, -1 on even and 1 on odd vertices, so a
        // shifted sign stream would show.
        tangents.push_back({-normal.y, normal.x, normal.z, i % 2 ? 1.0f : -1.0f});
        BoneInfluence influence;
        // Four non-zero weights that add up to 1 give the longest entry per vertex in the weight
        // stream: three stored weights and four bone indices.
        influence.weight[0] = 0.4f;
        influence.weight[1] = 0.3f;
        influence.weight[2] = 0.2f;
        influence.weight[3] = 0.1f;
        for (int k = 0; k < 4; ++k)
            influence.boneIndex[k] = (i + k) % 7;
        skin.push_back(influence);
    }
    // Vertices go in first because the other channel setters refuse a count that differs from the
    // vertex count.
    mesh->SetVertices(vertices.data(), n);
    mesh->SetUV(uv.data(), n);
    mesh->SetUV1(uv1.data(), n);
    mesh->SetNormals(normals.data(), n);
    mesh->SetTangents(tangents.data(), n);
    mesh->SetBoneWeights(skin.data(), n);
    std::vector<std::uint32_t> triangles;
    // Each run of three neighbouring vertices makes a triangle, n - 2 in all. For n = 50 that is
    // 48 triangles and 144 indices.
    for (int i = 0; i + 2 < n; ++i)
        triangles.insert(triangles.end(), {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1),
                                           static_cast<std::uint32_t>(i + 2)});
    mesh->SetTriangles(triangles.data(), static_cast<int>(triangles.size()), 0, false);
    return mesh;
}

// The gap between two neighbouring stored values. With 8 bits and a range of 2 it is 2 / 255,
// about 0.0078. A width of 0 would divide by zero, so the whole range counts as the step.
double StepOf(const PackedFloatVector& vector)
{
    return vector.m_BitSize == 0 ? vector.m_Range : vector.m_Range / (std::ldexp(1.0, vector.m_BitSize) - 1.0);
}
} // namespace

TEST(CompressedMesh, LevelsOneToThreeStoreTheBaseWidths)
{
    ObjectHandle<Mesh> mesh = CreateFullMesh(50);
    CompressedMesh levels[3];
    for (int level = 1; level <= 3; ++level)
        levels[level - 1].Compress(*mesh, level);
    const CompressedMesh& c = levels[0];
    // The item counts below follow from 50 vertices: three floats per position give 150, two UV
    // sets of two floats give 200, and each normal needs one sign while each tangent needs two,
    // for z and w.
    EXPECT_EQ(c.m_Vertices.m_BitSize, 20);
    EXPECT_EQ(c.m_Vertices.m_NumItems, 150u);
    EXPECT_EQ(c.m_UV.m_NumItems, 200u);
    EXPECT_EQ(c.m_Normals.m_BitSize, 8);
    EXPECT_EQ(c.m_NormalSigns.m_NumItems, 50u);
    EXPECT_EQ(c.m_Tangents.m_BitSize, 8);
    EXPECT_EQ(c.m_TangentSigns.m_NumItems, 100u);
    EXPECT_EQ(c.m_BindPoses.m_NumItems, 0u);
    EXPECT_EQ(c.m_Triangles.m_NumItems, 144u);
    for (int level = 1; level < 3; ++level)
    {
        // Vertices, UVs and weights must match level 1 byte for byte, so a change that makes their
        // width depend on the level between 1 and 3 fails here.
        EXPECT_EQ(levels[level].m_Vertices.m_Data.bytes, c.m_Vertices.m_Data.bytes);
        EXPECT_EQ(levels[level].m_UV.m_Data.bytes, c.m_UV.m_Data.bytes);
        EXPECT_EQ(levels[level].m_Weights.m_Data.bytes, c.m_Weights.m_Data.bytes);
    }

    // At level 4 the base widths fall away. Vertices and normals are left with 0 bits, while a UV
    // range of about 4.5 has a log2 of about 2.2 and so still gets 3 bits.
    CompressedMesh level4;
    level4.Compress(*mesh, 4);
    EXPECT_EQ(level4.m_Vertices.m_BitSize, 0);
    EXPECT_EQ(level4.m_Normals.m_BitSize, 0);
    // UVs span about 4.5 units: ceil(log2(range)) bits alone.
    EXPECT_EQ(level4.m_UV.m_BitSize, static_cast<int>(std::ceil(std::log2(level4.m_UV.m_Range))));
}

// Each vertex's weights are stored as parts of 31 and its entry ends once they total 31 or three
// are written. The fourth weight is whatever remains, so 12, 9 and 6 leave 4 for it.
TEST(CompressedMesh, WeightStreamQuantisesToFiveBits)
{
    struct Case
    {
        float weights[4];
        std::vector<std::uint32_t> stored;
        std::size_t indexCount;
    };
    // In the second case 0.5 * 31 is 15.5, stored once as 15 and once as 16 so that the pair still
    // totals 31 and needs no third weight.
    const Case cases[] = {
        {{1, 0, 0, 0}, {31}, 1},
        {{0.5f, 0.5f, 0, 0}, {15, 16}, 2},
        {{0.4f, 0.3f, 0.2f, 0.1f}, {12, 9, 6}, 4},
    };
    for (const Case& c : cases)
    {
        ObjectHandle<Mesh> mesh = CreateMesh();
        const Vector3f vertex{};
        mesh->SetVertices(&vertex, 1);
        BoneInfluence influence;
        for (int k = 0; k < 4; ++k)
        {
            influence.weight[k] = c.weights[k];
            influence.boneIndex[k] = 10 + k;
        }
        mesh->SetBoneWeights(&influence, 1);
        CompressedMesh compressed;
        compressed.Compress(*mesh, 1);
        // UnpackUInt32 gets a bare pointer, so the vector must already have room for m_NumItems
        // values.
        std::vector<std::uint32_t> weights(compressed.m_Weights.m_NumItems);
        ASSERT_TRUE(compressed.m_Weights.UnpackUInt32(weights.data()));
        EXPECT_EQ(weights, c.stored);
        EXPECT_EQ(compressed.m_BoneIndices.m_NumItems, c.indexCount);

        ObjectHandle<Mesh> back = CreateMesh();
        compressed.Decompress(*back);
        ASSERT_EQ(back->m_Skin.size(), 1u);
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
            sum += back->m_Skin[0].weight[k];
        EXPECT_NEAR(sum, 1.0f, 1e-6f);
        // Bone indices past indexCount are not in the stream, so the values 10 + k given to the
        // unused slots are not expected back.
        for (std::size_t k = 0; k < c.indexCount; ++k)
            EXPECT_EQ(back->m_Skin[0].boneIndex[k], static_cast<int>(10 + k));
        if (c.indexCount == 4)
        {
            // The remainder 31 - 12 - 9 - 6 = 4 comes back as about 0.129 where 0.1 went in: the
            // fourth weight collects the rounding of the other three.
            EXPECT_FLOAT_EQ(back->m_Skin[0].weight[3], 4.0f / 31.0f);
        }
    }
}

TEST(CompressedMesh, DecompressesWithinTheQuantisationStep)
{
    ObjectHandle<Mesh> mesh = CreateFullMesh(1000);
    CompressedMesh compressed;
    compressed.Compress(*mesh, 2);
    ObjectHandle<Mesh> back = CreateMesh();
    // The index buffers are compared as raw bytes below, so both meshes have to use the same index
    // width before decompression.
    back->m_Use16BitIndices = mesh->m_Use16BitIndices;
    compressed.Decompress(*back);

    ASSERT_EQ(back->m_Vertices.size(), 1000u);
    ASSERT_EQ(back->m_UV.size(), 1000u);
    ASSERT_EQ(back->m_UV1.size(), 1000u);
    ASSERT_EQ(back->m_Tangents.size(), 1000u);
    EXPECT_EQ(back->m_IndexBuffer, mesh->m_IndexBuffer);
    // One full step is allowed, plus 1e-5 for float rounding. That margin matters: 20 bits over a
    // range of about 13 give a step of only about 1.2e-5.
    const double vertexStep = StepOf(compressed.m_Vertices) + 1e-5;
    const double uvStep = StepOf(compressed.m_UV) + 1e-5;
    const double normalStep = StepOf(compressed.m_Normals);
    for (std::size_t i = 0; i < 1000; ++i)
    {
        EXPECT_NEAR(back->m_Vertices[i].x, mesh->m_Vertices[i].x, vertexStep);
        EXPECT_NEAR(back->m_Vertices[i].z, mesh->m_Vertices[i].z, vertexStep);
        EXPECT_NEAR(back->m_UV[i].y, mesh->m_UV[i].y, uvStep);
        EXPECT_NEAR(back->m_UV1[i].y, mesh->m_UV1[i].y, uvStep);
        EXPECT_NEAR(back->m_Normals[i].x, mesh->m_Normals[i].x, normalStep + 1e-5);
        // z comes from the unit length, so its error follows x and y's.
        EXPECT_NEAR(back->m_Normals[i].z, mesh->m_Normals[i].z, 0.2);
        // The sign survives unless x and y round outside the unit circle (z then 0).
        if (back->m_Normals[i].z != 0.0f)
        {
            EXPECT_EQ(back->m_Normals[i].z > 0.0f, mesh->m_Normals[i].z > 0.0f);
        }
        EXPECT_EQ(back->m_Tangents[i].w, mesh->m_Tangents[i].w);
    }
}

// UV and UV1 share m_UV at two floats per vertex and set, so a lone UV1 would have the same item
// count as a lone UV0. Compress drops it and reports once.
TEST(CompressedMesh, ALoneSecondUVSetIsDroppedWithAnError)
{
    ObjectHandle<Mesh> mesh = CreateQuad();
    const Vector2f uv1[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    mesh->SetUV1(uv1, 4);
    ReportRecorder reports;
    CompressedMesh compressed;
    compressed.Compress(*mesh, 1);
    EXPECT_EQ(compressed.m_UV.m_NumItems, 0u);
    ASSERT_EQ(reports.Messages().size(), 1u);
    EXPECT_EQ(reports.Messages()[0], "Mesh compression doesn't work on Meshes wich only have a UV1 channel but no UV0 "
                                     "channel. UVs will be dropped.");
    EXPECT_EQ(reports.Get()[0].file, "..\\..\\Runtime\\Filters\\Mesh\\CompressedMesh");
}

// The sign stream records whether z is above zero, so a z of exactly 0 falls on the negative side
// and must not decode as positive.
TEST(CompressedMesh, NormalsWithoutPositiveZDecodeBelowTheHorizon)
{
    ObjectHandle<Mesh> mesh = CreateQuad();
    const Vector3f normals[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}};
    mesh->SetNormals(normals, 4);
    CompressedMesh compressed;
    compressed.Compress(*mesh, 1);
    ObjectHandle<Mesh> back = CreateMesh();
    compressed.Decompress(*back);
    ASSERT_EQ(back->m_Normals.size(), 4u);
    EXPECT_LE(back->m_Normals[0].z, 0.0f);
    EXPECT_GT(back->m_Normals[2].z, 0.99f);
    EXPECT_LT(back->m_Normals[3].z, -0.99f);
}

TEST(CompressedMesh, MalformedVectorsAreDroppedAndShortOnesReadInBounds)
{
    ObjectHandle<Mesh> mesh = CreateFullMesh(20);
    CompressedMesh good;
    // The mesh is compressed once and each case damages its own copy, so no damage carries over to
    // the next case.
    good.Compress(*mesh, 1);

    struct Case
    {
        const char* name;
        void (*damage)(CompressedMesh&);
        // What survives: UVs, normals, skin.
        bool uv, normals, skin;
    };
    // For 20 vertices, 39 UV items are one short of the 40 a single set needs. The weights hold 60
    // items of 5 bits, 38 bytes, so a claim of 240 items would need 150 bytes.
    const Case cases[] = {
        {"UV bytes cut", [](CompressedMesh& c) { c.m_UV.m_Data.bytes.resize(3); }, false, true, true},
        {"UV items below two per vertex", [](CompressedMesh& c) { c.m_UV.m_NumItems = 39; }, false, true, true},
        {"normal width above 32", [](CompressedMesh& c) { c.m_Normals.m_BitSize = 40; }, true, false, true},
        {"normal signs missing", [](CompressedMesh& c) { c.m_NormalSigns = PackedIntVector(); }, true, true, true},
        {"bone indices cut short",
         [](CompressedMesh& c) {
             // Five indices stand where 20 vertices with four bones each need 80. The skin is
             // still expected at full size, and without a report.
             std::vector<std::uint32_t> some(5, 1);
             c.m_BoneIndices.PackUInt32(some.data(), some.size());
         },
         true, true, true},
        {"weights claim more items than bytes", [](CompressedMesh& c) { c.m_Weights.m_NumItems *= 4; }, true, true,
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CompressedMesh damaged = good;
        c.damage(damaged);
        ObjectHandle<Mesh> back = CreateMesh();
        ReportRecorder reports;
        damaged.Decompress(*back);
        EXPECT_EQ(back->m_Vertices.size(), 20u);
        EXPECT_EQ(back->m_UV.size(), c.uv ? 20u : 0u);
        EXPECT_EQ(back->m_Normals.size(), c.normals ? 20u : 0u);
        EXPECT_EQ(back->m_Skin.size(), c.skin ? 20u : 0u);
        // A dropped channel brings exactly one report. Missing normal signs and too few bone
        // indices drop nothing and stay silent.
        EXPECT_EQ(reports.Get().size(), (c.uv && c.normals && c.skin) ? 0u : 1u);
    }
}
