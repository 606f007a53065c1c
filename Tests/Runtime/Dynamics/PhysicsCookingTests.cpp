// The kit's mesh cooking and creation: the cooked layout, descriptions it refuses, cooked
// streams it refuses (damaged counts, indices, points, flags), and degenerate meshes.

#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/Filters/Mesh/PhysicsMeshKit.h"
#include "Runtime/Math/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Runs the kit's mesh cooker and mesh creator against sound and damaged input, with the kit's
// errors collected in a list so that a refusal can be matched to exactly one report. The fixture
// installs its own Bullet mesh kit as the global one, and the tests reach it through that global
// pointer. Descriptions go through cooking into a memory stream, and the stream's bytes go back
// through creation. The damaged streams skip cooking and are written by hand as 32-bit words, so
// they depend on the same word order that the first test pins down.
class ErrorList final : public PhysicsOutputStream
{
public:
    void ReportError(int, const char* message, const char*, int) override { errors.push_back(message); }
    void Print(const char*) override {}
    std::vector<std::string> errors;
};

class PhysicsCookingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before the global is replaced, because TearDown has to put back whatever kit was
        // installed earlier.
        m_Before = GetPhysicsMeshKit();
        m_SDK = CreateBulletPhysicsSDK(m_Output);
        m_Cooking = CreateBulletPhysicsMeshKit(m_Output);
        SetPhysicsMeshKit(m_Cooking.get());
        m_Kit = GetPhysicsMeshKit();
        ASSERT_NE(m_Kit, nullptr);
    }
    void TearDown() override
    {
        // The global pointer is moved off the test's kit before that kit is destroyed, otherwise
        // it would dangle. The check after both resets shows that destroying the kit and the SDK
        // leaves the restored pointer alone.
        SetPhysicsMeshKit(m_Before);
        m_Cooking.reset();
        m_SDK.reset();
        EXPECT_EQ(GetPhysicsMeshKit(), m_Before);
    }

    // The description borrows the vectors' storage, so both must outlive its use; a temporary
    // lasts just to the end of the full expression. The division drops indices that don't fill a
    // triangle: 7 indices give 2 triangles.
    static PhysicsTriangleMeshDescription Describe(const std::vector<Vector3f>& points,
                                                   const std::vector<std::uint32_t>& triangles, std::uint32_t flags)
    {
        PhysicsTriangleMeshDescription d;
        d.pointCount = static_cast<std::uint32_t>(points.size());
        d.points = points.data();
        d.triangleCount = static_cast<std::uint32_t>(triangles.size() / 3);
        d.triangles = triangles.data();
        d.flags = flags;
        return d;
    }

    // Whether a mesh of the kind comes out of the bytes; releases it.
    bool Creates(bool convex, std::vector<std::uint8_t> bytes)
    {
        PhysicsMemoryStream stream(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        if (convex)
        {
            PhysicsConvexMesh* mesh = m_Kit->CreateConvexMesh(stream);
            // Release comes before the result is judged, so a refused stream passes null to it and
            // the kit has to accept that.
            m_Kit->ReleaseConvexMesh(mesh);
            return mesh != nullptr;
        }
        PhysicsTriangleMesh* mesh = m_Kit->CreateTriangleMesh(stream);
        m_Kit->ReleaseTriangleMesh(mesh);
        return mesh != nullptr;
    }

    static std::vector<std::uint8_t> Bytes(const std::vector<std::uint32_t>& words)
    {
        std::vector<std::uint8_t> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        return bytes;
    }

    // Copies the bit pattern rather than converting the value, since the cooked stream holds
    // floats as raw words next to its integers.
    static std::uint32_t FloatBits(float f)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return bits;
    }

    // Declared ahead of the SDK and the mesh kit that report into it, so it is destroyed after
    // them even if TearDown doesn't reset them.
    ErrorList m_Output;
    std::unique_ptr<PhysicsSDK> m_SDK;
    std::unique_ptr<PhysicsMeshKit> m_Cooking;
    PhysicsMeshKit* m_Kit = nullptr;
    PhysicsMeshKit* m_Before = nullptr;
};

const std::vector<Vector3f> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
constexpr std::uint32_t kMagic = 0x4D435051;
constexpr std::uint32_t kConvex = 1;
constexpr std::uint32_t kTriangleMesh = 2;

TEST_F(PhysicsCookingTest, CooksHeaderCountsFlagsPointsAndIndices)
{
    const std::vector<std::uint32_t> triangles = {0, 2, 1};
    PhysicsMemoryStream stream;
    ASSERT_TRUE(m_Kit->CookTriangleMesh(Describe(kTriangle, triangles, kPhysicsFlipNormals), stream));
    // Five header words (magic, kind, flags, point count, triangle count), then three floats per
    // point, then three indices per triangle: 5 + 9 + 3 = 17 words, or 68 bytes. The indices 0, 2,
    // 1 keep the order they were given in; the flip shows up just as flag 1.
    const std::vector<std::uint32_t> expected = {kMagic, kTriangleMesh, 1, 3, 1, 0, 0, 0, FloatBits(1), 0, 0, 0, 0,
                                                 FloatBits(1), 0, 2, 1};
    ASSERT_EQ(stream.GetWritePosition(), expected.size() * 4);
    EXPECT_EQ(std::memcmp(stream.GetBuffer(), expected.data(), expected.size() * 4), 0);

    PhysicsMemoryStream convex;
    ASSERT_TRUE(m_Kit->CookConvexMesh(Describe(kTriangle, triangles, kPhysicsComputeConvex), convex));
    // Reading starts at the front although cooking has just written, as the stream keeps separate
    // read and write positions. The third word is the flags, 4 for a computed hull.
    EXPECT_EQ(convex.ReadDword(), kMagic);
    EXPECT_EQ(convex.ReadDword(), kConvex);
    EXPECT_EQ(convex.ReadDword(), 4u);
    EXPECT_TRUE(m_Output.errors.empty());
}

TEST_F(PhysicsCookingTest, RefusesDescriptionsItCannotCook)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        std::vector<Vector3f> points;
        std::vector<std::uint32_t> triangles;
    };
    // The index case uses 3 with three points, the first value out of range. The bad coordinates
    // sit in different points and axes, so a check of the first point or of x alone would not
    // pass.
    const Case cases[] = {
        {"no points", {}, {0, 1, 2}},
        {"an index past the points", kTriangle, {0, 1, 3}},
        {"a NaN point", {{0, 0, 0}, {nan, 0, 0}, {0, 0, 1}}, {0, 1, 2}},
        {"an infinite point", {{0, 0, 0}, {1, 0, 0}, {0, -inf, 1}}, {0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        for (bool convex : {false, true})
        {
            m_Output.errors.clear();
            PhysicsMemoryStream stream;
            const PhysicsTriangleMeshDescription d = Describe(c.points, c.triangles, 0);
            EXPECT_FALSE(convex ? m_Kit->CookConvexMesh(d, stream) : m_Kit->CookTriangleMesh(d, stream)) << c.name;
            // A refused description must leave the stream untouched, with no half-written header
            // behind.
            EXPECT_EQ(stream.GetWritePosition(), 0u) << c.name;
            EXPECT_EQ(m_Output.errors.size(), 1u) << c.name;
        }
    }
    PhysicsMemoryStream stream;
    EXPECT_FALSE(m_Kit->CookTriangleMesh(Describe(kTriangle, {}, 0), stream));
}

TEST_F(PhysicsCookingTest, RefusesDamagedCookedStreams)
{
    const std::uint32_t one = FloatBits(1);
    const std::uint32_t nan = FloatBits(std::numeric_limits<float>::quiet_NaN());
    // A triangle: 3 points, 1 triangle.
    auto mesh = [&](std::uint32_t kind, std::uint32_t flags, std::uint32_t points, std::uint32_t triangles,
                    std::uint32_t x, std::uint32_t index) {
        // The words follow the cooked layout with one coordinate and the last index left open. The
        // body stays at 12 words whatever counts are passed, so a count can be made to disagree
        // with the bytes that are there.
        return std::vector<std::uint32_t>{kMagic, kind, flags, points, triangles, 0, 0, 0, x, 0, 0, 0, 0, one, 0, 1,
                                          index};
    };
    struct Case
    {
        const char* name;
        bool convex;
        std::vector<std::uint32_t> words;
        bool creates;
    };
    // With 4 points, or with 2 triangles, the stream would need 20 words but has 17. In the 2^32
    // case the points need 0x55555556 * 12 bytes, which wraps to 8 in 32 bits, and the triangles
    // need 0x40000000 * 12, which wraps to 0. A 32-bit sum would therefore seem to fit the 48
    // bytes present, so the size check needs wider arithmetic or a division.
    const Case cases[] = {
        {"a sound triangle mesh", false, mesh(kTriangleMesh, 1, 3, 1, one, 2), true},
        {"a sound flat hull", true, mesh(kConvex, 4, 3, 1, one, 2), true},
        {"the other kind", true, mesh(kTriangleMesh, 0, 3, 1, one, 2), false},
        {"a wrong magic", false, {0x12345678, kTriangleMesh, 0, 0, 0}, false},
        {"a header cut short", false, {kMagic, kTriangleMesh, 0, 3}, false},
        {"more points than bytes", false, mesh(kTriangleMesh, 0, 4, 1, one, 2), false},
        {"more triangles than bytes", false, mesh(kTriangleMesh, 0, 3, 2, one, 2), false},
        {"counts whose bytes pass 2^32", false, mesh(kTriangleMesh, 0, 0x55555556, 0x40000000, one, 2), false},
        {"an index past the points", false, mesh(kTriangleMesh, 0, 3, 1, one, 3), false},
        {"a huge index", true, mesh(kConvex, 0, 3, 1, one, 0xFFFFFFFF), false},
        {"a NaN point", true, mesh(kConvex, 4, 3, 1, nan, 2), false},
        {"unknown flags", false, mesh(kTriangleMesh, 2, 3, 1, one, 2), false},
        {"no points", true, {kMagic, kConvex, 4, 0, 0}, false},
        {"empty", false, {}, false},
    };
    for (const Case& c : cases)
    {
        m_Output.errors.clear();
        EXPECT_EQ(Creates(c.convex, Bytes(c.words)), c.creates) << c.name;
        EXPECT_EQ(m_Output.errors.size(), c.creates ? 0u : 1u) << c.name;
    }
}

TEST_F(PhysicsCookingTest, DegenerateMeshesGiveAnErrorAndNoMeshOrAFlatOne)
{
    struct Case
    {
        const char* name;
        bool convex;
        std::vector<Vector3f> points;
        std::vector<std::uint32_t> triangles;
        bool creates;
    };
    // The line and single-point hulls span no area, while the square in the y = 0 plane does and
    // is accepted. Triangle 0, 1, 2 has its corners on the x axis and 0, 0, 1 repeats a corner, so
    // both have zero area; adding 0, 3, 1, with an area of 0.5, is enough for a mesh.
    const Case cases[] = {
        {"hull of points on a line", true, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {0, 1, 2}, false},
        {"hull of one point", true, {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, {0, 1, 2}, false},
        {"flat hull of points on a plane", true, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {0, 1, 2}, true},
        {"only zero-area triangles", false, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2, 0, 0, 1}, false},
        {"zero-area triangles beside a sound one", false, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 1}},
         {0, 1, 2, 0, 3, 1}, true},
    };
    for (const Case& c : cases)
    {
        m_Output.errors.clear();
        PhysicsMemoryStream stream;
        const PhysicsTriangleMeshDescription d =
            Describe(c.points, c.triangles, c.convex ? std::uint32_t{kPhysicsComputeConvex} : 0u);
        // Cooking has to succeed even for these shapes: indices and coordinates are valid, and the
        // degenerate geometry is refused at creation.
        ASSERT_TRUE(c.convex ? m_Kit->CookConvexMesh(d, stream) : m_Kit->CookTriangleMesh(d, stream)) << c.name;
        std::vector<std::uint8_t> bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetWritePosition());
        EXPECT_EQ(Creates(c.convex, bytes), c.creates) << c.name;
        EXPECT_EQ(m_Output.errors.size(), c.creates ? 0u : 1u) << c.name;
    }
}

} // namespace
