// Meshes written from their compact descriptions and read back by the engine: primitives
// and explicit arrays, every compression level and stored version, both byte orders.

#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Tests/Runtime/Filters/Mesh/MeshTestSupport.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/Mesh/MeshDescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

using namespace mesh_test;

namespace
{
// The ordered JSON type keeps object keys in the order they were inserted, where the default
// nlohmann type sorts them by name.
typedef nlohmann::ordered_json Json;

// Registration runs once before the first test of the suite, so each test can run alone or in any
// order. The tests build meshes directly through Build, or write a file through the data writer
// and compare what comes back with a mesh that Build made from the same description.
class MeshDescription : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        settings_test::EnsureSettingsClassesRegistered();
        RegisterMeshDescription();
    }

    // A refused description is recorded as a failure here, but the mesh is still returned, in
    // whatever state the build left it. ASSERT macros cannot be used in a function that returns a
    // value, so callers check channel sizes themselves before they index into them.
    static ObjectHandle<Mesh> Build(const Json& description)
    {
        ObjectHandle<Mesh> mesh = CreateMesh();
        std::string error;
        EXPECT_TRUE(BuildMeshFromDescription(description, *mesh, error)) << error;
        return mesh;
    }
};

// Two sub-meshes (a list and a strip) over five vertices with every channel a script sets.
Json ExplicitMesh()
{
    // Each bone weight row is four weights followed by four bone indices: [0.5, 0.5, 0, 0, 0, 1,
    // 0, 0] is half bone 0 and half bone 1. The weights of every row sum to 1, and every index is
    // 0 or 1 because there are two bind poses. The per-vertex channels need one row for each of
    // the five vertices. The strip's four indices stand for two triangles.
    return Json::parse(R"({
        "name": "Explicit",
        "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0], [2, 1, 0.5]],
        "normals": [[0, 0, -1], [0, 0, -1], [0, 0, -1], [0.6, 0, -0.8], [0, 1, 0]],
        "tangents": [[1, 0, 0, 1], [1, 0, 0, -1], [1, 0, 0, 1], [0, 1, 0, 1], [0, 0, 1, -1]],
        "uv": [[0, 0], [1, 0], [0, 1], [1, 1], [0.5, 0.25]],
        "uv1": [[0.1, 0.2], [0.3, 0.4], [0.5, 0.6], [0.7, 0.8], [0.9, 1.0]],
        "colors": [[255, 0, 0, 255], [0, 255, 0, 255], [0, 0, 255, 255], [9, 8, 7, 6], [1, 2, 3, 4]],
        "boneWeights": [[1, 0, 0, 0, 0, 0, 0, 0], [0.5, 0.5, 0, 0, 0, 1, 0, 0], [0.25, 0.25, 0.25, 0.25, 1, 0, 1, 0],
                        [0.75, 0.25, 0, 0, 1, 0, 0, 0], [1, 0, 0, 0, 1, 0, 0, 0]],
        "bindPoses": [[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1], [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1]],
        "subMeshes": [[0, 2, 1, 2, 3, 1], { "strip": [1, 3, 4, 2] }]
    })");
}

// Each shape is checked against its expected counts and bounds, then against itself: the winding,
// the stored normals and the vertex positions must all agree on which way is out.
TEST_F(MeshDescription, PrimitivesFaceOutwardWithTheirNormalsAndBounds)
{
    // Faces do not share vertices, so counts multiply by face: a plain cube has 6 * 4 = 24
    // vertices and 6 * 2 * 3 = 36 indices, and one of 3 cells has 6 * 16 = 96 and 6 * 18 * 3 =
    // 324. The extent is half the size, so the quad of size 3 reaches 1.5 in x and y and has no
    // depth.
    const struct
    {
        const char* primitive;
        float size;
        int cells;
        std::size_t vertices, indices;
        Vector3f extent;
    } cases[] = {{"cube", 2.0f, 1, 24, 36, {1, 1, 1}},
                 // Each face a grid of 3 x 3 cells: 16 vertices and 18 triangles.
                 {"cube", 2.0f, 3, 96, 324, {1, 1, 1}},
                 {"quad", 3.0f, 1, 4, 6, {1.5f, 1.5f, 0}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.primitive) + " of " + std::to_string(c.cells) + " cells");
        // A count of 1 leaves "cells" out of the description, so those cases also cover its
        // default.
        ObjectHandle<Mesh> mesh = Build(c.cells == 1 ? Json{{"primitive", c.primitive}, {"size", c.size}}
                                                     : Json{{"primitive", c.primitive}, {"size", c.size}, {"cells", c.cells}});
        EXPECT_EQ(mesh->m_Vertices.size(), c.vertices);
        EXPECT_EQ(IndexValues(*mesh).size(), c.indices);
        EXPECT_EQ(mesh->m_UV.size(), c.vertices);
        EXPECT_EQ(mesh->m_LocalAABB.m_Extent, c.extent);
        EXPECT_EQ(mesh->m_LocalAABB.m_Center, (Vector3f{0, 0, 0}));
        // Normals recomputed from the winding are the ones given: every face is wound
        // clockwise seen from outside.
        const std::vector<Vector3f> given = mesh->m_Normals;
        // This overwrites m_Normals, which is why the given normals were copied first. The
        // comparison can hold at a cube's corners because each corner has its own vertex for each
        // face, so no vertex has two face directions to blend.
        mesh->RecalculateNormals();
        ASSERT_EQ(mesh->m_Normals.size(), given.size());
        for (std::size_t i = 0; i < given.size(); ++i)
            EXPECT_LT(Magnitude(mesh->m_Normals[i] - given[i]), 1e-5f) << i;
        // Every vertex lies in its face's plane (the quad's through the centre).
        const float offset = std::string(c.primitive) == "cube" ? c.size / 2 : 0.0f;
        // The dot product of a point with a unit normal is the distance of its plane from the
        // origin along that normal. A cube of size 2 gives 1 on every face; a normal pointing
        // inward would give -1.
        for (std::size_t i = 0; i < given.size(); ++i)
            EXPECT_NEAR(Dot(mesh->m_Vertices[i], given[i]), offset, 1e-5f) << i;
    }
    // Seen from the side the quad faces, u runs left to right and v bottom to top.
    ObjectHandle<Mesh> quad = Build(Json{{"primitive", "quad"}, {"size", 2.0f}});
    // The loop below indexes both arrays with one counter, so a size mismatch has to stop the test
    // here.
    ASSERT_EQ(quad->m_UV.size(), quad->m_Vertices.size());
    for (std::size_t i = 0; i < quad->m_Vertices.size(); ++i)
    {
        // A quad of size 2 spans -1 to 1, so x = -1 maps to u = 0 and x = 1 to u = 1. These values
        // are exact in floating point, which allows an exact comparison.
        EXPECT_EQ(quad->m_UV[i].x, (quad->m_Vertices[i].x + 1) / 2) << i;
        EXPECT_EQ(quad->m_UV[i].y, (quad->m_Vertices[i].y + 1) / 2) << i;
    }
}

// A box's faces carry tangents for normal maps: at every vertex a unit tangent across the
// normal, pointing the way u grows over the face, and the normal crossed with it, times its
// w, pointing the way v grows.
TEST_F(MeshDescription, BoxPrimitivesCarryTangentsAlongTheirTextureCoordinates)
{
    for (const char* primitive : {"cube", "quad"})
    {
        SCOPED_TRACE(primitive);
        ObjectHandle<Mesh> mesh = Build(Json{{"primitive", primitive}, {"size", 2.0f}});
        const std::vector<Vector3f>& vertices = mesh->m_Vertices;
        // Tangents are read by vertex index below, so a mesh without them must stop the test here.
        ASSERT_EQ(mesh->m_Tangents.size(), vertices.size());
        // Four vertices a face.
        for (std::size_t i = 0; i < vertices.size(); ++i)
        {
            const Vector4f& t = mesh->m_Tangents[i];
            const Vector3f tangent{t.x, t.y, t.z};
            const Vector3f& normal = mesh->m_Normals[i];
            EXPECT_NEAR(Magnitude(tangent), 1.0f, 1e-5f) << i;
            EXPECT_NEAR(Dot(tangent, normal), 0.0f, 1e-5f) << i;
            // The sign in w says which way the binormal runs. Any magnitude other than 1 would
            // scale the binormal and make the checks below meaningless, so this one stops the
            // test.
            ASSERT_EQ(std::abs(t.w), 1.0f) << i;
            // The cross product alone gives one handedness only; multiplying by w flips it for
            // faces whose texture coordinates are mirrored.
            const Vector3f binormal = CrossProduct(normal, tangent) * t.w;
            // Integer division finds the first vertex of the face: i = 6 gives 4, so j runs from 4
            // to 7. This relies on the vertices being stored face by face, four at a time.
            for (std::size_t j = i / 4 * 4; j < i / 4 * 4 + 4; ++j)
            {
                const Vector3f step = vertices[j] - vertices[i];
                // UVs run from 0 to 1 across an edge of length 2, so a step along the tangent is
                // twice the difference in u: 2 between opposite edges, 0 along the same edge and
                // for j equal to i.
                EXPECT_NEAR(Dot(step, tangent), (mesh->m_UV[j].x - mesh->m_UV[i].x) * 2.0f, 1e-5f) << i << "," << j;
                EXPECT_NEAR(Dot(step, binormal), (mesh->m_UV[j].y - mesh->m_UV[i].y) * 2.0f, 1e-5f) << i << "," << j;
            }
        }
    }
}

// The round shapes and the plane against their geometry: every point on the surface, unit
// normals pointing out of it, every triangle facing the way its normals point, UVs in the
// unit square, the extents of the shape and its area within the tessellation's shortfall.
TEST_F(MeshDescription, RoundPrimitivesAndThePlaneFollowTheirGeometry)
{
    constexpr float kPi = 3.14159265f;
    // The distance of a point from the shape's axis segment (y between -h and h), less
    // the radius, and the outward direction there; the plane is the surface y = 0.
    const auto roundShape = [](float half) {
        // A half length of 0 pins the axis point to the origin and gives a sphere; 0.5 gives a
        // capsule. On the capsule (0, 1, 0) clamps to (0, 0.5, 0), which leaves a distance of 0.5
        // - 0.5 = 0 and an outward direction straight up. The half length is captured by value
        // because the returned lambda outlives this call.
        return [half](const Vector3f& p) {
            const Vector3f axis{0, std::clamp(p.y, -half, half), 0};
            return std::pair<float, Vector3f>{Magnitude(p - axis) - 0.5f, NormalizeSafe(p - axis)};
        };
    };
    const auto cylinder = [](const Vector3f& p) {
        // Points away from the caps are judged by their distance from the y axis alone; the extent
        // checks further down bound their height.
        const float side = std::sqrt(p.x * p.x + p.z * p.z);
        // On a cap (|y| = 1) or on the side (radius 0.5).
        if (std::abs(std::abs(p.y) - 1.0f) < 1e-5f && side < 0.5f - 1e-4f)
            return std::pair<float, Vector3f>{0.0f, {0, p.y, 0}};
        // Rim points come here too: (0.5, 1, 0) has a side distance of 0.5, which is not below
        // 0.4999, so its outward direction is (1, 0, 0) and not the cap's.
        return std::pair<float, Vector3f>{side - 0.5f, NormalizeSafe(Vector3f{p.x, 0, p.z})};
    };
    const auto plane = [](const Vector3f& p) { return std::pair<float, Vector3f>{p.y, {0, 1, 0}}; };
    // The areas follow from a radius of 0.5. The sphere has 4 * pi * 0.25 = pi; the capsule adds a
    // side of 2 * pi * 0.5 * 1 = pi to that; the cylinder has a side of 2 * pi and two caps of
    // 0.25 * pi each; the plane is 10 by 10.
    const struct
    {
        const char* primitive;
        // The surfaces are lambdas of different types, so the table needs a common wrapper to hold
        // them.
        std::function<std::pair<float, Vector3f>(const Vector3f&)> surface;
        Vector3f extent;
        float area;
    } cases[] = {
        {"sphere", roundShape(0.0f), {0.5f, 0.5f, 0.5f}, kPi},
        {"capsule", roundShape(0.5f), {0.5f, 1.0f, 0.5f}, 2.0f * kPi},
        {"cylinder", cylinder, {0.5f, 1.0f, 0.5f}, 2.5f * kPi},
        {"plane", plane, {5.0f, 0.0f, 5.0f}, 100.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.primitive);
        ObjectHandle<Mesh> mesh = Build(Json{{"primitive", c.primitive}});
        const std::vector<Vector3f>& vertices = mesh->m_Vertices;
        ASSERT_EQ(mesh->m_Normals.size(), vertices.size());
        ASSERT_EQ(mesh->m_UV.size(), vertices.size());
        for (std::size_t i = 0; i < vertices.size(); ++i)
        {
            const auto [distance, outward] = c.surface(vertices[i]);
            EXPECT_NEAR(distance, 0.0f, 1e-5f) << i;
            EXPECT_NEAR(Magnitude(mesh->m_Normals[i]), 1.0f, 1e-5f) << i;
            // The shape's own normal, except along a cylinder's rim, where side and cap meet.
            if (std::string(c.primitive) != "cylinder" || std::abs(std::abs(vertices[i].y) - 1.0f) > 1e-5f ||
                std::abs(mesh->m_Normals[i].y) < 0.5f)
            {
                // A cosine above 0.999 keeps the normal within about 2.6 degrees of the true
                // direction. Cylinder vertices at cap height whose normals are mostly vertical do
                // not get here; the triangle check below covers the way they face.
                EXPECT_GT(Dot(mesh->m_Normals[i], outward), 0.999f) << i;
            }
            EXPECT_TRUE(mesh->m_UV[i].x >= 0 && mesh->m_UV[i].x <= 1 && mesh->m_UV[i].y >= 0 && mesh->m_UV[i].y <= 1)
                << i;
        }
        const std::vector<std::uint32_t> indices = IndexValues(*mesh);
        // The loop reads three indices at a time, so a count that is not a multiple of 3 would run
        // past the end.
        ASSERT_EQ(indices.size() % 3, 0u);
        float area = 0.0f;
        for (std::size_t t = 0; t < indices.size(); t += 3)
        {
            const Vector3f& a = vertices[indices[t]];
            // The length of the cross product is twice the triangle's area, and its direction is
            // the way the winding faces.
            const Vector3f face = CrossProduct(vertices[indices[t + 1]] - a, vertices[indices[t + 2]] - a);
            area += 0.5f * Magnitude(face);
            const Vector3f normals = mesh->m_Normals[indices[t]] + mesh->m_Normals[indices[t + 1]] +
                                     mesh->m_Normals[indices[t + 2]];
            // Only the sign matters, so the sum of the three normals needs no averaging. A
            // triangle with no area has a zero cross product and fails here as well.
            EXPECT_GT(Dot(face, normals), 0.0f) << "triangle " << t / 3;
        }
        EXPECT_NEAR(mesh->m_LocalAABB.m_Extent.x, c.extent.x, 1e-5f);
        EXPECT_NEAR(mesh->m_LocalAABB.m_Extent.y, c.extent.y, 1e-5f);
        EXPECT_NEAR(mesh->m_LocalAABB.m_Extent.z, c.extent.z, 1e-5f);
        EXPECT_LT(Magnitude(mesh->m_LocalAABB.m_Center), 1e-5f);
        // Flat facets between points on a round surface cover a little less of it.
        EXPECT_LE(area, c.area * 1.0001f);
        // The lower bound catches missing triangles and too coarse a tessellation: the sphere must
        // cover at least 0.97 * pi, about 3.05, of its 3.14.
        EXPECT_GE(area, c.area * 0.97f);
    }
}

// The expected weights are worked out from each vertex's height alone, so the test does not depend
// on the order in which the tube's vertices are stored.
TEST_F(MeshDescription, TheSkinnedTubeBlendsItsBonesAcrossEachJoint)
{
    const int segments = 3;
    const float length = 2.0f;
    ObjectHandle<Mesh> mesh = Build(Json{{"primitive", "skinnedTube"}, {"segments", segments}, {"segmentLength", length},
                                         {"radius", 0.5f}});
    ASSERT_EQ(mesh->m_Skin.size(), mesh->m_Vertices.size());
    // With 3 segments this is (3 * 4 + 1) * 17 = 221 vertices.
    EXPECT_EQ(mesh->m_Vertices.size(), static_cast<std::size_t>((segments * 4 + 1) * 17));
    // The tube starts at y = 0 and grows upward: three segments of length 2 end at 6, which puts
    // the centre at 3.
    EXPECT_EQ(mesh->m_LocalAABB.m_Center, (Vector3f{0, segments * length / 2, 0}));
    ASSERT_EQ(mesh->m_BindPose.size(), static_cast<std::size_t>(segments));
    for (int bone = 0; bone < segments; ++bone)
    {
        // The bind pose takes the bone's joint to the origin.
        const Vector3f joint = mesh->m_BindPose[bone].MultiplyPoint3(Vector3f(0, bone * length, 0));
        // Bone 2 has its joint at (0, 4, 0) in this tube, so its bind pose must take exactly that
        // point to the origin.
        EXPECT_EQ(joint, (Vector3f{0, 0, 0})) << "bone " << bone;
    }
    for (std::size_t v = 0; v < mesh->m_Vertices.size(); ++v)
    {
        const float along = mesh->m_Vertices[v].y / length;
        const BoneInfluence& influence = mesh->m_Skin[v];
        EXPECT_FLOAT_EQ(influence.weight[0] + influence.weight[1] + influence.weight[2] + influence.weight[3], 1.0f);
        // Within a quarter segment of joint j the weight of bone j is 2 (along - j) + 1/2.
        const int joint = static_cast<int>(std::lround(along));
        // Around joint 1 this gives 0 at along = 0.75, 1/2 at the joint itself and 1 at along =
        // 1.25. Outside that span the clamp leaves the vertex to a single bone.
        const float upper = std::clamp(2.0f * (along - joint) + 0.5f, 0.0f, 1.0f);
        // Joint 0 and the tube's far end have a bone on one side only, so there is nothing to
        // blend with there and those vertices belong in the other branch.
        if (joint >= 1 && joint < segments && upper > 0.0f && upper < 1.0f)
        {
            EXPECT_EQ(influence.boneIndex[0], joint - 1) << v;
            EXPECT_EQ(influence.boneIndex[1], joint) << v;
            EXPECT_NEAR(influence.weight[1], upper, 1e-6f) << v;
        }
        else
        {
            EXPECT_EQ(influence.weight[0], 1.0f) << v;
            // The bone is the segment the vertex lies in: along = 1.25 gives bone 1. At the very
            // top along is 3, one past the last bone, and the clamp brings it back to 2.
            EXPECT_EQ(influence.boneIndex[0], std::clamp(static_cast<int>(std::floor(along)), 0, segments - 1)) << v;
        }
    }
}

// The same description is built twice, once directly and once through a written file that the
// engine's reader loads. The direct build is the reference for everything compared.
TEST_F(MeshDescription, WrittenMeshesReadBackAsBuilt)
{
    struct Case
    {
        const char* name;
        int storedVersion, compression, indexFormat;
        bool bigEndian;
    };
    // Compression is asked for with stored version 4 only. Version 1 holds 16-bit indices only, so
    // its case has to ask for 16.
    const Case cases[] = {
        {"plain", 4, 0, 16, false},       {"plain, 32-bit, big-endian", 4, 0, 32, true},
        {"compressed 1", 4, 1, 16, false}, {"compressed 2, big-endian", 4, 2, 32, true},
        {"compressed 3", 4, 3, 16, false}, {"version 3, big-endian", 3, 0, 32, true},
        {"version 2", 2, 0, 16, false},    {"version 1, big-endian", 1, 0, 16, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Json description = ExplicitMesh();
        description["storedVersion"] = c.storedVersion;
        description["compression"] = c.compression;
        description["indexFormat"] = c.indexFormat;
        const ObjectHandle<Mesh> built = Build(description);
        const Json folderDescription = {
            {"files",
             {{"mainData",
               {{"bigEndian", c.bigEndian},
                {"objects", Json::array({{{"pathID", 7}, {"class", "Mesh"}, {"mesh", description}}})}}}}}};
        TemporaryFolder folder;
        std::string error;
        ASSERT_TRUE(WriteDataFolderFromJson(folderDescription, folder.Path(), error)) << error;
        // The recorder must exist before the read, so that whatever the reader reports is caught
        // and can be compared with an empty list below.
        ReportRecorder reports;
        const ObjectHandle<Mesh> read = settings_test::ReadStoredObject<Mesh>(folder / "mainData", 7);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(reports.Messages(), std::vector<std::string>{});
        EXPECT_STREQ(read->GetName(), "Explicit");
        EXPECT_EQ(read->m_MeshCompression, c.storedVersion == 4 ? c.compression : 0);
        EXPECT_EQ(read->m_Use16BitIndices, c.indexFormat == 16 ? 1 : 0);
        // Sub-meshes, indices, colours and bounds must match exactly at every compression level;
        // only the cases that are really compressed get a tolerance, and only for the values
        // compared after this.
        EXPECT_EQ(read->m_SubMeshes, built->m_SubMeshes);
        EXPECT_EQ(IndexValues(*read), IndexValues(*built));
        EXPECT_EQ(read->m_Colors, built->m_Colors);
        EXPECT_EQ(read->m_LocalAABB, built->m_LocalAABB);
        if (c.compression == 0 || c.storedVersion != 4)
        {
            EXPECT_EQ(read->m_Vertices, built->m_Vertices);
            EXPECT_EQ(read->m_UV1, built->m_UV1);
            EXPECT_EQ(read->m_Normals, built->m_Normals);
            EXPECT_EQ(read->m_Tangents, built->m_Tangents);
            EXPECT_EQ(read->m_Skin, built->m_Skin);
            EXPECT_EQ(read->m_BindPose, built->m_BindPose);
            continue;
        }
        // Within the quantisation step of each packed channel's range and width.
        CompressedMesh packed;
        // Packing the reference mesh again at the same level yields the range and bit size of each
        // channel, from which the tolerances are derived.
        packed.Compress(*built, c.compression);
        // A channel of range 2 held in 8 bits has steps of 2 / 255, about 0.0078. The small
        // constant on top leaves room for float rounding.
        auto step = [](const PackedFloatVector& v) { return v.m_Range / (std::ldexp(1.0, v.m_BitSize) - 1.0) + 1e-5; };
        ASSERT_EQ(read->m_Vertices.size(), built->m_Vertices.size());
        ASSERT_EQ(read->m_UV.size(), built->m_UV.size());
        for (std::size_t i = 0; i < built->m_Vertices.size(); ++i)
        {
            // Each of the three coordinates may be off by a step, so the distance between the
            // points may reach the square root of 3 steps. The UVs below are compared one
            // coordinate at a time and need no such factor.
            EXPECT_LT(Magnitude(read->m_Vertices[i] - built->m_Vertices[i]), std::sqrt(3.0) * step(packed.m_Vertices))
                << i;
            EXPECT_NEAR(read->m_UV[i].x, built->m_UV[i].x, step(packed.m_UV)) << i;
            EXPECT_NEAR(read->m_UV[i].y, built->m_UV[i].y, step(packed.m_UV)) << i;
        }
    }
}

// Refusals come from two places: the first table calls the mesh builder directly, the second goes
// through the file writer, which checks keys and value kinds earlier and puts the object in front
// of the message.
TEST_F(MeshDescription, FaultyDescriptionsAreRefusedWithTheirReason)
{
    const struct
    {
        const char* description;
        // The reason only has to occur somewhere in the error, so the text around it may change
        // without breaking the case.
        const char* reason;
    } cases[] = {
        {R"({"primitive": "torus"})", "unknown primitive \"torus\""},
        {R"({"primitive": "cube", "compression": 4})", "\"compression\" is 0 to 3"},
        {R"({"primitive": "cube", "indexFormat": 8})", "\"indexFormat\" is 16 or 32"},
        {R"({"vertices": [[0, 0]]})", "\"vertices\" holds arrays of 3 numbers"},
        {R"({"vertices": [[0, 0, 0]], "triangles": [0, 0, 1]})", "the mesh refused its triangles"},
        {R"({"vertices": [[0, 0, 0]], "uv": [[0, 0], [1, 1]]})", "the mesh refused its uv"},
        {R"({"vertices": [[0, 0, 0]], "boneWeights": [[1, 0, 0, 0, 0, 0, 0, 0], [1, 0, 0, 0, 0, 0, 0, 0]]})",
         "the mesh refused its bone weights"},
        {R"({"vertices": [[0, 0, 0]], "bindPoses": [[1, 0, 0]]})", "\"bindPoses\" holds arrays of 16 numbers"},
        {R"({"primitive": "skinnedTube", "segments": 0})", "1 to 256 segments"},
        {R"({"primitive": "cube", "cells": 0})", "a cube has 1 to 64 \"cells\" along each edge"},
        {R"({"primitive": "cube", "cells": 65})", "a cube has 1 to 64 \"cells\" along each edge"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        ObjectHandle<Mesh> mesh = CreateMesh();
        std::string error;
        ReportRecorder quiet;
        EXPECT_FALSE(BuildMeshFromDescription(Json::parse(c.description), *mesh, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // The writer checks the keys and the kinds of their values before the mesh is built, and
    // names them with the object.
    const struct
    {
        const char* mesh;
        const char* reason;
    } written[] = {
        {R"({"primitive": "cube", "sise": 2})", "object 7 (Mesh): \"mesh\": unknown key \"sise\""},
        {R"({"vertexes": [[0, 0, 0]]})", "object 7 (Mesh): \"mesh\": unknown key \"vertexes\""},
        {R"({"primitive": "cube", "size": "2"})", "object 7 (Mesh): \"mesh\": \"size\" is a number: \"2\""},
        {R"({"primitive": 3})", "object 7 (Mesh): \"mesh\": \"primitive\" is a string: 3"},
        {R"({"vertices": [[0, 0, "x"]]})", "object 7 (Mesh): \"mesh\": \"vertices\" is a list of lists of numbers"},
        {R"({"vertices": [[0, 0, 0]], "triangles": [0, -1, 0]})",
         "object 7 (Mesh): \"mesh\": \"triangles\" holds indices, whole numbers from 0"},
        {R"({"primitive": "quad", "name": false})", "object 7 (Mesh): \"mesh\": \"name\" is a string: false"},
        {R"({"vertices": [[0, 0, 0]], "subMeshes": [{"strips": [0, 0, 0]}]})",
         "object 7 (Mesh): \"mesh\": \"subMeshes[0]\" is a list of indices or { \"strip\": [...] }"},
        {R"({"vertices": [[0, 0, 0]], "subMeshes": [[0, "a", 0]]})",
         "object 7 (Mesh): \"mesh\": \"subMeshes[0]\" holds indices"},
        {R"({"primitive": "quad", "indexFormat": 16.5})", "object 7 (Mesh): \"mesh\": \"indexFormat\" is a whole number"},
    };
    // Indices made in code are signed JSON numbers; those from 0 are indices as parsed ones are.
    const Json signedIndices = {{"objects", Json::array({{{"pathID", 7}, {"class", "Mesh"},
                                                           {"mesh", {{"vertices", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
                                                                     {"triangles", {0, 2, 1}}}}}})}};
    // This description must be accepted. The index -1 in the table above is refused, so the check
    // has to go by the number's value and not by whether JSON holds it as signed.
    Bytes signedBytes;
    std::string signedError;
    EXPECT_TRUE(WriteSerializedFileFromJson(signedIndices, signedBytes, signedError)) << signedError;
    for (const auto& c : written)
    {
        SCOPED_TRACE(c.mesh);
        const Json file = {{"objects", Json::array({{{"pathID", 7}, {"class", "Mesh"}, {"mesh", Json::parse(c.mesh)}}})}};
        Bytes bytes;
        std::string error;
        ReportRecorder quiet;
        EXPECT_FALSE(WriteSerializedFileFromJson(file, bytes, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // A refused file must leave the output empty, with no partly written bytes for a caller to
        // save by mistake.
        EXPECT_TRUE(bytes.empty());
    }
    // Version 1 keeps 16-bit indices only.
    const Json description = {{"files",
                               {{"mainData",
                                 {{"objects", Json::array({{{"pathID", 7},
                                                            {"class", "Mesh"},
                                                            {"mesh", {{"primitive", "quad"},
                                                                      {"indexFormat", 32},
                                                                      {"storedVersion", 1}}}}})}}}}}};
    TemporaryFolder folder;
    std::string error;
    // A quad's few vertices would fit 16-bit indices easily, so it is the format asked for that is
    // refused here, not an index that is too large.
    EXPECT_FALSE(WriteDataFolderFromJson(description, folder.Path(), error));
    EXPECT_NE(error.find("16-bit indices only"), std::string::npos) << error;
}
} // namespace
