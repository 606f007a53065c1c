/*
 * Checks SkinMeshJob in two stages. The scalar form is compared with the fixture's
 * double-precision reference within a tolerance, and the wider lane forms are then compared with
 * the scalar form bit by bit, so the reference is needed for one width only. Skin runs one case
 * into a fresh result that is pre-filled with marker values, which makes missing writes visible.
 * The remaining tests use small inputs with answers known by hand: zero scales, unsupported bone
 * counts, empty records, non-finite positions and coordinates near the float limit.
 */
#include "Runtime/Filters/Skinning/SkinMeshJob.h"

#include "Runtime/Filters/Skinning/SkinMeshInfo.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Utilities/ProcessorFeatures.h"
#include "Tests/Runtime/Filters/Skinning/SkinMeshFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using skin_test::SkinLayout;
using skin_test::SkinMeshFixture;

namespace
{
struct KernelCase
{
    const char* name;
    bool bounds;
    SkinLayout layout;
    int bones;
};

// The 30 kernels: bounds or not × five forms × 1, 2, 4 bones.
std::vector<KernelCase> AllKernels()
{
    // The flags are normals, fixedLayout, tangents. The positions form keeps tangents in its
    // layout, so its vertices are 52 bytes, of which 12 are skinned and 40 must come through as a
    // copy.
    const struct
    {
        const char* name;
        SkinLayout layout;
    } forms[] = {{"positions", {false, false, true}},     {"normals", {true, false, false}},
                 {"normalsTangents", {true, false, true}}, {"fixedNormals", {true, true, false}},
                 {"fixedNormalsTangents", {true, true, true}}};
    std::vector<KernelCase> cases;
    for (bool bounds : {true, false})
        for (const auto& form : forms)
            for (int bones : {1, 2, 4})
                cases.push_back({form.name, bounds, form.layout, bones});
    return cases;
}

std::string CaseName(const KernelCase& c)
{
    // For example "normals+bounds 2 bones" for the normals form with bounds and two bones.
    return std::string(c.name) + (c.bounds ? "+bounds" : "") + " " + std::to_string(c.bones) + " bones";
}

// Takes a byte offset, not a float index. Going through memcpy avoids reading a float through a
// pointer into a byte buffer.
float ReadFloat(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    float value;
    std::memcpy(&value, bytes.data() + at, sizeof(value));
    return value;
}

float Axis(const Vector3f& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

void ExpectNear(double expected, float actual, const std::string& what)
{
    // The tolerance is absolute up to a magnitude of 1 and relative above it: 1e-5 for an expected
    // 0.2, 4e-5 for an expected 4. A NaN fails, because the comparison is then false.
    EXPECT_LE(std::fabs(actual - expected), 1e-5 * std::max(1.0, std::fabs(expected))) << what;
}

struct SkinResult
{
    std::vector<std::uint8_t> vertices;
    // A negative extent belongs to no real box, so bounds that were never stored stand out. Cases
    // without bounds keep these values, which leaves two results comparable.
    AABB bounds{{-7, -7, -7}, {-7, -7, -7}};
};

SkinResult Skin(const SkinMeshFixture& mesh, const KernelCase& c, SkinLaneWidth width)
{
    const std::vector<std::uint8_t> source = mesh.Interleave(c.layout);
    SkinResult result;
    // The buffer must have its final size before Record takes its address. The fill differs from
    // zero so that bytes left unwritten are not mistaken for a zero result.
    result.vertices.assign(source.size(), 0xCD);
    SkinMeshJob(mesh.Record(c.layout, c.bones, source.data(), result.vertices.data(), c.bounds ? &result.bounds : nullptr),
                width);
    return result;
}
} // namespace

// Only the scalar width runs here. Expected bounds are gathered from the reference positions
// rather than from the job's output, so an error in the skinned positions cannot hide one in the
// box.
TEST(SkinMeshJob, EveryKernelMatchesTheFormulasInDoublePrecision)
{
    const SkinMeshFixture mesh(17);
    for (const KernelCase& c : AllKernels())
    {
        SCOPED_TRACE(CaseName(c));
        const std::vector<std::uint8_t> source = mesh.Interleave(c.layout);
        const SkinResult result = Skin(mesh, c, SkinLaneWidth::Scalar);
        const int stride = c.layout.Stride();
        double low[3] = {1e30, 1e30, 1e30}, high[3] = {-1e30, -1e30, -1e30};
        for (int v = 0; v < mesh.m_VertexCount; ++v)
        {
            const auto expected = mesh.Reference(v, c.bones);
            const std::size_t at = static_cast<std::size_t>(v) * stride;
            for (int i = 0; i < 3; ++i)
            {
                ExpectNear(expected.position[i], ReadFloat(result.vertices, at + 4 * i), "position");
                low[i] = std::min(low[i], expected.position[i]);
                high[i] = std::max(high[i], expected.position[i]);
            }
            if (c.layout.normals)
                for (int i = 0; i < 3; ++i)
                    ExpectNear(expected.normal[i], ReadFloat(result.vertices, at + 12 + 4 * i), "normal");
            if (c.layout.normals && c.layout.tangents)
            {
                const std::size_t tangent = at + c.layout.TangentOffset();
                for (int i = 0; i < 3; ++i)
                    ExpectNear(expected.tangent[i], ReadFloat(result.vertices, tangent + 4 * i), "tangent");
                // Compared as bytes, since w has to arrive unchanged and not merely close.
                EXPECT_EQ(0, std::memcmp(result.vertices.data() + tangent + 12, source.data() + tangent + 12, 4))
                    << "tangent w is copied";
            }
            // Everything but what was skinned is the source's bytes: with normals off that
            // is the normal and tangent too.
            const int copyFrom = c.layout.normals ? 24 : 12;
            // 12 or 8 bytes with normals on. With normals off it is the rest of the vertex after
            // the position, 40 bytes for the positions form.
            const int copyBytes = c.layout.normals ? c.layout.CopyBytes() : stride - 12;
            EXPECT_EQ(0, std::memcmp(result.vertices.data() + at + copyFrom, source.data() + at + copyFrom, copyBytes));
        }
        if (c.bounds)
            for (int i = 0; i < 3; ++i)
            {
                // Boxes are stored as centre and half size: a low of -1 and a high of 3 give
                // centre 1 and extent 2.
                ExpectNear((low[i] + high[i]) / 2, Axis(result.bounds.m_Center, i), "bounds centre");
                ExpectNear((high[i] - low[i]) / 2, Axis(result.bounds.m_Extent, i), "bounds extent");
            }
    }
}

TEST(SkinMeshJob, EveryLaneWidthWritesTheScalarFormsBits)
{
    std::vector<SkinLaneWidth> widths = {SkinLaneWidth::Four, SkinLaneWidth::Widest};
    // The eight-lane form is requested only where the processor has AVX2; elsewhere the other two
    // widths are still compared.
    if (ProcessorHasAVX2())
        widths.push_back(SkinLaneWidth::Eight);
    // The counts sit around multiples of the lane width: 7 is one short of eight lanes, 8 fills
    // them, 9 and 17 leave one vertex over. With four lanes, 7 leaves three. 0 runs the job with
    // no vertices at all.
    for (int vertexCount : {0, 1, 7, 8, 9, 17})
    {
        const SkinMeshFixture mesh(vertexCount);
        for (const KernelCase& c : AllKernels())
        {
            const SkinResult scalar = Skin(mesh, c, SkinLaneWidth::Scalar);
            for (SkinLaneWidth width : widths)
            {
                SCOPED_TRACE(CaseName(c) + ", " + std::to_string(vertexCount) + " vertices, width " +
                             std::to_string(static_cast<int>(width)));
                const SkinResult lanes = Skin(mesh, c, width);
                EXPECT_EQ(scalar.vertices, lanes.vertices);
                // A byte comparison also tells 0.0 from -0.0, which float equality would not.
                EXPECT_EQ(0, std::memcmp(&scalar.bounds, &lanes.bounds, sizeof(AABB)));
            }
        }
    }
}

TEST(SkinMeshJob, ThirtyOneAndThirtyTwoBonesGiveTheSameOutput)
{
    // The vertices name only the first three bones; the 32nd moves the matrices to the heap.
    const SkinMeshFixture mesh(9, 32);
    const KernelCase c = {"normalsTangents", true, {true, false, true}, 4};
    const std::vector<std::uint8_t> source = mesh.Interleave(c.layout);
    std::vector<std::uint8_t> first(source.size()), second(source.size());
    AABB firstBounds, secondBounds;
    // One record runs twice with only the bone count, destination and bounds output changed in
    // between. Source, matrices and influences stay the same, so the results are compared for
    // exact equality.
    SkinMeshInfo info = mesh.Record(c.layout, 4, source.data(), first.data(), &firstBounds);
    info.boneCount = 31;
    SkinMeshJob(info);
    info.boneCount = 32;
    info.destination = second.data();
    info.boundsOutput = &secondBounds;
    SkinMeshJob(info);
    EXPECT_EQ(first, second);
    EXPECT_EQ(firstBounds, secondBounds);
}

TEST(SkinMeshJob, SmallCasesFollowTheFormulas)
{
    // Bone 0 moved by (4, 0, 0), bone 1 in place, identity root and bind poses.
    SkinMeshFixture mesh(1, 2);
    mesh.m_Root.SetIdentity();
    mesh.m_World[0].SetTranslate(Vector3f{4, 0, 0});
    mesh.m_World[1].SetIdentity();
    for (Matrix4x4f& bind : mesh.m_Bind)
        bind.SetIdentity();
    // A point at the origin shows the translation alone: x = 0.75 · 4 + 0.25 · 0 = 3.
    mesh.m_Vertices[0] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1, -1}, {1, 2, 3}};
    mesh.m_Two[0] = {{0.75f, 0.25f}, {0, 1}};
    const SkinLayout layout = {true, false, true};
    std::vector<std::uint8_t> source = mesh.Interleave(layout), out(source.size());
    SkinMeshJob(mesh.Record(layout, 2, source.data(), out.data(), nullptr));
    EXPECT_FLOAT_EQ(3.0f, ReadFloat(out, 0)) << "three quarters of the way with the first bone";
    EXPECT_EQ(0.0f, ReadFloat(out, 4));

    // A bind pose that scales to nothing takes the normal and tangent to zero: they stay
    // zero, not NaN; tangent w is still copied.
    mesh.m_Bind[0].SetScale(Vector3f{0, 0, 0});
    mesh.m_One[0] = 0;
    SkinMeshJob(mesh.Record(layout, 1, source.data(), out.data(), nullptr));
    // The normal is at bytes 12 to 23, the tangent's xyz at 36 to 47 and its w at 48. The buffer
    // still holds the first run's output, where the normal was not zero, so the zeros must come
    // from this run.
    for (int at : {12, 16, 20, 36, 40, 44})
        EXPECT_EQ(0.0f, ReadFloat(out, at)) << "byte " << at;
    EXPECT_EQ(-1.0f, ReadFloat(out, 48));
}

TEST(SkinMeshJob, RecordsWithoutAVertexToSkinStoreTheZeroBox)
{
    const SkinMeshFixture mesh(5);
    const SkinLayout layout = {true, false, true};
    const std::vector<std::uint8_t> source = mesh.Interleave(layout);
    const AABB zero = {Vector3f::zero, Vector3f::zero};
    // Counts outside 1, 2 and 4. The box starts with non-zero values so that storing the zero box
    // can be told from leaving it alone.
    for (int bonesPerVertex : {3, 0, -1, 8})
    {
        std::vector<std::uint8_t> out(source.size(), 0xAB);
        AABB bounds{{1, 2, 3}, {4, 5, 6}};
        SkinMeshJob(mesh.Record(layout, bonesPerVertex, source.data(), out.data(), &bounds));
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0xAB; }))
            << bonesPerVertex << " bones per vertex change no vertex";
        EXPECT_EQ(zero, bounds) << bonesPerVertex << " bones per vertex";
    }
    // The destination may be null here because the vertex count is set to 0 before the job runs.
    SkinMeshInfo empty = mesh.Record(layout, 4, source.data(), nullptr, nullptr);
    AABB bounds{{1, 2, 3}, {4, 5, 6}};
    empty.vertexCount = 0;
    empty.boundsOutput = &bounds;
    SkinMeshJob(empty);
    EXPECT_EQ(zero, bounds) << "no vertices";

    // Positions that are all NaN, or one infinite, give no finite box either.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        SkinMeshFixture broken(5);
        // For NaN this spoils y in all five vertices; for infinity it leaves y as it was, and the
        // line after the loop spoils vertex 2 alone.
        for (auto& vertex : broken.m_Vertices)
            vertex.position[1] = std::isnan(bad) ? bad : vertex.position[1];
        broken.m_Vertices[2].position[1] = bad;
        const std::vector<std::uint8_t> brokenSource = broken.Interleave(layout);
        std::vector<std::uint8_t> out(brokenSource.size());
        AABB box{{1, 2, 3}, {4, 5, 6}};
        SkinMeshJob(broken.Record(layout, 1, brokenSource.data(), out.data(), &box));
        EXPECT_EQ(zero, box) << bad;
    }

    // Corners near the float range: finite halves rather than an overflowed sum.
    SkinMeshFixture huge(2);
    huge.m_Root.SetIdentity();
    huge.m_World[0].SetIdentity();
    huge.m_Bind[0].SetIdentity();
    // Both vertices follow bone 0, the only bone whose matrices were set to identity.
    huge.m_One = {0, 0};
    // x runs from -3e38 to 3e38, so high - low would be 6e38 and overflow; y is 3e38 twice, so low
    // + high would. Halving first gives 1.5e38 + 1.5e38 = 3e38, which still fits.
    huge.m_Vertices[0].position[0] = huge.m_Vertices[0].position[1] = 3.0e38f;
    huge.m_Vertices[1].position[0] = -3.0e38f;
    huge.m_Vertices[1].position[1] = 3.0e38f;
    const std::vector<std::uint8_t> hugeSource = huge.Interleave(layout);
    std::vector<std::uint8_t> hugeOut(hugeSource.size());
    AABB box;
    SkinMeshJob(huge.Record(layout, 1, hugeSource.data(), hugeOut.data(), &box));
    EXPECT_EQ(box.m_Center.x, 0.0f);
    EXPECT_EQ(box.m_Extent.x, 3.0e38f);
    EXPECT_EQ(box.m_Center.y, 3.0e38f);
    EXPECT_EQ(box.m_Extent.y, 0.0f);
}

TEST(SkinMeshJob, IdentityBonesAndRootGiveTheBindPoseVerticesBounds)
{
    SkinMeshFixture mesh(13);
    mesh.m_Root.SetIdentity();
    for (int bone = 0; bone < mesh.m_BoneCount; ++bone)
    {
        mesh.m_World[bone].SetIdentity();
        mesh.m_Bind[bone].SetIdentity();
    }
    // Only positions are skinned, in a 36-byte vertex; the other 24 bytes are copied. Which bone a
    // vertex names does not matter, as they are all identity.
    const SkinLayout layout = {false, false, false};
    const std::vector<std::uint8_t> source = mesh.Interleave(layout);
    std::vector<std::uint8_t> out(source.size());
    AABB bounds;
    SkinMeshJob(mesh.Record(layout, 1, source.data(), out.data(), &bounds));
    // Starts empty, so the first Encapsulate sets both corners.
    MinMaxAABB expected;
    for (const auto& vertex : mesh.m_Vertices)
        expected.Encapsulate(Vector3f{vertex.position[0], vertex.position[1], vertex.position[2]});
    EXPECT_EQ(AABB().FromMinMaxAABB(expected), bounds);
    EXPECT_EQ(source, out);
}
