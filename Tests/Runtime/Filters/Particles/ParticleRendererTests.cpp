// The particle renderer on the null device: the quads read back from the device's
// dynamic buffer against the layouts' geometry, the texture sheet's cells, the sort, the
// bounds, and the stored form.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Filters/Particles/EllipsoidParticleEmitter.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Tests/Runtime/Filters/Particles/ParticleSystemFixture.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/SerializedFormTable.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// DrawAndRead copies the chunk's raw bytes straight into this struct, so the field order is part
// of the check. DrawChunk compares sizeof(Vertex) with the buffer's stride, which notices a change
// of size but not two fields of equal size changing places.
struct Vertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv;
};

class ParticleRendererTest : public ParticleDrawingTest
{
protected:
    void SetUp() override
    {
        // The base goes first: MakeObject needs the classes registered, and the tests below need
        // the camera it makes.
        ParticleDrawingTest::SetUp();
        GameObject& system = MakeObject("System", Vector3f::zero,
                                        {EllipsoidParticleEmitter::kClassID, ParticleRenderer::kClassID});
        emitter = &Get<EllipsoidParticleEmitter>(system);
        renderer = &Get<ParticleRenderer>(system);
        // With emission off, the particles in the arrays are those that Add puts there, so indices
        // and counts can be asserted exactly.
        emitter->SetEmit(false);
    }

    // The four colour bytes differ from each other, so a swapped channel shows. The default life
    // of ten seconds matters only to tests that read energy.
    void Add(const Vector3f& position, float size, const Vector3f& velocity = Vector3f::zero, float seconds = 10.0f,
             ColorRGBA32 color = ColorRGBA32{10, 20, 30, 40})
    {
        emitter->EmitParticle(position, velocity, size, seconds, color);
    }

    // The quads' vertices: 36 bytes, position, normal, colour and texture coordinate.
    std::vector<Vertex> Render() { return DrawAndRead<Vertex>(*renderer, 0xF, kDynamicVBOQuads); }

    // The size limit at view depth z of the perspective camera.
    float Limit(float z) const
    {
        // Far width over far distance is the view's width per unit of depth. View z is negative in
        // front of the camera, hence the minus. With a far width of 1000 at distance 1000 and
        // m_MaxParticleSize 0.005, z = −2 gives 0.01.
        return z * (-camera->GetFarPlaneWorldWidth() * renderer->m_MaxParticleSize / camera->GetFarClipPlane());
    }

    EllipsoidParticleEmitter* emitter = nullptr;
    ParticleRenderer* renderer = nullptr;
};

// An animation curve of floats under the renderer's root.
std::string CurveForm(const char* name)
{
    // Indented one level and ended by a newline, so several of these can be joined inside a larger
    // table as children of its root.
    return std::string("  AnimationCurve ") + name + R"( version=2 flags=1
    set m_Curve flags=1
      Keyframe data
        float time
        float value
        float inSlope
        float outSlope
    int m_PreInfinity flags=1
    int m_PostInfinity flags=1
)";
}

// `first` is the index of the quad's first vertex. The corners must come in drawing order, because
// each is compared with the vertex at the same offset and not with the nearest one.
void ExpectCorners(const std::vector<Vertex>& quad, std::size_t first, const Vector3f (&corners)[4], float tolerance)
{
    for (std::size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(::testing::Message() << "corner " << i);
        EXPECT_VECTOR_NEAR(quad[first + i].position, corners[i], tolerance);
    }
}
} // namespace

// Checks the cell table itself, then the sheet sizes at which the table stays empty or is refused.
TEST_F(ParticleRendererTest, TheTextureSheetCutsCellsFromTheTopLeft)
{
    renderer->m_UVAnimation = {4, 2, 1.0f};
    renderer->BuildUVFrames();
    ASSERT_EQ(renderer->GetUVFrameCount(), 8);
    for (int i = 0; i < 8; ++i)
    {
        const Rectf& cell = renderer->GetUVFrames()[i];
        // Columns run with i and rows run downward, while v grows upward. Cell 0 of the 4 by 2
        // sheet starts at (0, 0.5); cell 5 is column 1 of row 1 and starts at (0.25, 0).
        EXPECT_FLOAT_EQ(cell.x, 0.25f * (i % 4));
        EXPECT_FLOAT_EQ(cell.y, 0.5f - 0.5f * (i / 4));
        EXPECT_FLOAT_EQ(cell.width, 0.25f);
        EXPECT_FLOAT_EQ(cell.height, 0.5f);
    }

    struct Case
    {
        int x, y;
        const char* error;
    };
    // The sizes sit on the edges of the rule. Counts below one act as one, so 0 by −5 is a single
    // cell without an error; 256 by 256 is exactly 65536 and allowed; 65537 is one too many;
    // 100000 by 100000 is a product that 32 bits cannot hold.
    const Case cases[] = {{1, 1, nullptr}, {0, -5, nullptr}, {65537, 1, "more than 65536 cells"},
                          {100000, 100000, "more than 65536 cells"}, {256, 256, nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.x << " x " << c.y);
        // The list keeps growing until cleared, and the check below wants exactly one message for
        // this case alone.
        Errors().clear();
        renderer->m_UVAnimation = {c.x, c.y, 1.0f};
        renderer->BuildUVFrames();
        // Widened to 64 bits before multiplying, since 100000 × 100000 is 10,000,000,000.
        const std::int64_t cells = static_cast<std::int64_t>(std::max(c.x, 1)) * std::max(c.y, 1);
        // A count of 0 stands both for a single cell, which needs no table, and for a refused
        // sheet. A refused sheet also drops the table left by the case before it.
        EXPECT_EQ(renderer->GetUVFrameCount(), cells == 1 || c.error != nullptr ? 0 : cells);
        if (c.error != nullptr)
        {
            ASSERT_EQ(Errors().size(), 1u);
            EXPECT_NE(Errors()[0].find(c.error), std::string::npos) << Errors()[0];
        }
        else
            EXPECT_TRUE(Errors().empty());
    }
}

// Draws one particle with almost all of its life left and one near its end, and recomputes the
// cell of each from its stored integer energy.
TEST_F(ParticleRendererTest, TheCellFollowsTheRemainingEnergy)
{
    renderer->m_UVAnimation = {4, 2, 1.0f};
    renderer->BuildUVFrames();
    emitter->m_MaxEnergy = 1.0f;
    emitter->UpdateParticles(0.0f);
    // EmitParticle adds one unit: 1025 and 100 units.
    const Vector3f ahead = camera->GetGameObject()->QueryComponent<Transform>()->TransformPoint({0.0f, 0.0f, 5.0f});
    Add(ahead, 0.1f, Vector3f::zero, 1.0f);
    // Energy counts 1024 units to the second, so 99/1024 s is 99 units before the added one.
    Add(ahead, 0.1f, Vector3f::zero, 99.0f / 1024.0f);
    ASSERT_EQ(emitter->GetParticleArray()[0].energy, 1025);
    ASSERT_EQ(emitter->GetParticleArray()[1].energy, 100);
    const std::vector<Vertex> quads = Render();
    ASSERT_EQ(quads.size(), 8u);
    // Eight cells times one cycle, over 1026 units. The divisor is one above the fullest
    // particle's 1025, which keeps the product under 8: 1025 × r is about 7.99.
    const float r = 8.0f / 1026.0f;
    for (int i = 0; i < 2; ++i)
    {
        const std::int32_t energy = emitter->GetParticleArray()[static_cast<std::size_t>(i)].energy;
        // Remaining energy falls as the particle ages, so the index is counted back from the end.
        // 1025 units truncate to 7 and give 8 − 7 − 1 = 0, the first cell; 100 units give 0.78,
        // truncated to 0, and so cell 7. Unsigned wrap does no harm to the remainder, because 8
        // divides 2^32.
        const int frame = static_cast<int>((8u - static_cast<std::uint32_t>(energy * r) - 1u) % 8u);
        EXPECT_EQ(frame, i == 0 ? 0 : 7);
        const Rectf& cell = renderer->GetUVFrames()[frame];
        const Vertex* quad = &quads[static_cast<std::size_t>(4 * i)];
        // Corner 0 is the upper left and corner 2 the lower right, so the two together fix the
        // whole cell. The top edge is y + height, since v grows upward.
        EXPECT_EQ(quad[0].uv.x, cell.x);
        EXPECT_EQ(quad[0].uv.y, cell.y + cell.height);
        EXPECT_EQ(quad[2].uv.x, cell.x + cell.width);
        EXPECT_EQ(quad[2].uv.y, cell.y);
    }

    // Without cycles or with no largest energy the arithmetic saturates; the cells stay in
    // the table.
    for (auto [cycles, largest] : {std::pair{0.0f, 1.0f}, std::pair{1.0f, 0.0f}, std::pair{1e30f, 1.0f}})
    {
        // With 1e30 cycles the product is far outside the range of a 32-bit integer, where a plain
        // conversion from float has no defined result in C++.
        renderer->m_UVAnimation.cycles = cycles;
        emitter->m_MaxEnergy = largest;
        emitter->UpdateParticles(0.0f);
        for (const Vertex& vertex : Render())
        {
            EXPECT_GE(vertex.uv.x, 0.0f);
            EXPECT_LE(vertex.uv.x, 1.0f);
        }
    }
}

// One moving particle is drawn once per layout with only m_StretchParticles changed between draws.
// The expected corners are built in view space, either directly around the centre or by passing
// world corners through View.
TEST_F(ParticleRendererTest, EachLayoutPutsItsCornersWhereItsGeometrySays)
{
    Transform& cameraTransform = *camera->GetGameObject()->QueryComponent<Transform>();
    // Ten units back along z, the particle at (1, 2, 0) lies at depth 10 and the view's x and y
    // run along the world's.
    cameraTransform.SetPosition({0.0f, 0.0f, -10.0f});
    const Vector3f p{1.0f, 2.0f, 0.0f};
    const Vector3f v{3.0f, 0.0f, 0.0f};
    const float size = 0.5f;
    // Ten times the view's width, so the size limit never cuts in and the corners show the
    // layout's geometry alone.
    renderer->m_MaxParticleSize = 10.0f;
    renderer->m_LengthScale = 2.0f;
    renderer->m_VelocityScale = 0.25f;
    Add(p, size, v);
    const Vector3f c = View(p);
    const float h = size / 2;
    // The stretch reaches k = lengthScale × size / |v| + velocityScale along v.
    const float k = 2.0f * size / 3.0f + 0.25f;
    struct Case
    {
        const char* name;
        int mode;
        Vector3f corners[4];
    };
    // Here k = 2 × 0.5 / 3 + 0.25, about 0.583, and v × k is 1.75 long. The head is therefore at
    // world x 2.75 and the tail at −0.75.
    const Vector3f head = View(p + v * k);
    const Vector3f tail = View(p - v * k);
    // Velocity runs along the view's x: the width lies along its y.
    const Vector3f acrossHead{0.0f, h * (head.x > c.x ? 1.0f : -1.0f), 0.0f};
    // The cross product of the eye's ray to the centre with the stretch is perpendicular to both;
    // dropping z and rescaling leaves half the size across the streak. With c = (1, 2, −10) and c
    // − tail = (1.75, 0, 0) it is (0, −17.5, −3.5), which becomes (0, −0.25, 0). The sign is
    // opposite to acrossHead because the streak runs the other way, and so both quads wind alike.
    Vector3f acrossTail = CrossProduct(c, c - tail);
    acrossTail = Vector3f{acrossTail.x, acrossTail.y, 0.0f} * (h / std::hypot(acrossTail.x, acrossTail.y));
    // Each row lists its corners in the order the renderer writes them. The sorted layout shares
    // the camera-facing geometry, as sorting changes only the order of particles.
    const Case cases[] = {
        {"camera facing", kParticleCameraFacing,
         {{c.x - h, c.y + h, c.z}, {c.x + h, c.y + h, c.z}, {c.x + h, c.y - h, c.z}, {c.x - h, c.y - h, c.z}}},
        {"sorted", kParticleSortedCameraFacing,
         {{c.x - h, c.y + h, c.z}, {c.x + h, c.y + h, c.z}, {c.x + h, c.y - h, c.z}, {c.x - h, c.y - h, c.z}}},
        {"stretched forward", kParticleStretchedForward,
         {c + acrossHead, head + acrossHead, head - acrossHead, c - acrossHead}},
        {"stretched trailing", kParticleStretchedTrailing, {c + acrossTail, tail + acrossTail, tail - acrossTail, c - acrossTail}},
        {"flat", kParticleFlatXZ,
         {View(p + Vector3f{-h, 0, h}), View(p + Vector3f{h, 0, h}), View(p + Vector3f{h, 0, -h}), View(p + Vector3f{-h, 0, -h})}},
        // Seen level, the upright square stands across the view.
        {"upright", kParticleUprightCameraFacing,
         {View(p + Vector3f{-h, h, 0}), View(p + Vector3f{h, h, 0}), View(p + Vector3f{h, -h, 0}), View(p + Vector3f{-h, -h, 0})}},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        renderer->m_StretchParticles = row.mode;
        const std::vector<Vertex> quad = Render();
        ASSERT_EQ(quad.size(), 4u);
        ExpectCorners(quad, 0, row.corners, 1e-4f);
        for (const Vertex& vertex : quad)
        {
            // The normal is in view space and points at the viewer in each layout, even the flat
            // one, whose square does not face the camera.
            EXPECT_EQ(vertex.normal, (Vector3f{0.0f, 0.0f, 1.0f}));
            EXPECT_EQ(vertex.color, (ColorRGBA32{10, 20, 30, 40}));
        }
    }

    // Looking straight down, the upright square has no width.
    cameraTransform.SetPosition({1.0f, 12.0f, 0.0f});
    // A quarter turn about x carries the forward axis from +z to −y. From (1, 12, 0) the camera
    // then looks along the upright square's own axis at the particle ten units below.
    cameraTransform.SetRotation(AxisAngleToQuaternion({1.0f, 0.0f, 0.0f}, 1.5707964f));
    renderer->m_StretchParticles = kParticleUprightCameraFacing;
    const std::vector<Vertex> down = Render();
    // The quad is still written with four vertices; its left and right corners merely fall
    // together.
    ASSERT_EQ(down.size(), 4u);
    EXPECT_VECTOR_NEAR(down[0].position, down[1].position, 1e-5f);
    EXPECT_VECTOR_NEAR(down[2].position, down[3].position, 1e-5f);
}

// The limit is a share of the view's width at the particle's depth: near particles reach it.
TEST_F(ParticleRendererTest, ParticlesShrinkToTheirDepthsLimit)
{
    // At half a percent of the view's width, a particle of size 1 is left whole only where the
    // view is at least 200 units wide.
    renderer->m_MaxParticleSize = 0.005f;
    Transform& cameraTransform = *camera->GetGameObject()->QueryComponent<Transform>();
    // The camera stands at the origin, so forward times a distance is a point on its axis at that
    // depth.
    const Vector3f forward = cameraTransform.TransformDirection({0.0f, 0.0f, 1.0f});
    const float size = 1.0f;
    for (float distance : {2.0f, 50.0f, 400.0f})
        Add(forward * distance, size);
    const std::vector<Vertex> quads = Render();
    ASSERT_EQ(quads.size(), 12u);
    for (int i = 0; i < 3; ++i)
    {
        // Index i names both the particle and its quad, which holds only while particles are drawn
        // in the order they were added.
        const Vector3f c = View(emitter->GetPositions()[static_cast<std::size_t>(i)]);
        const float expected = std::min(size, Limit(c.z));
        const Vertex* quad = &quads[static_cast<std::size_t>(4 * i)];
        EXPECT_NEAR(quad[1].position.x - quad[0].position.x, expected, 1e-4f) << i;
        EXPECT_NEAR(quad[0].position.y - quad[3].position.y, expected, 1e-4f) << i;
        // Guards the test's own setup: without a particle on each side of the limit, the
        // comparisons above could pass with the limit never acting, or always acting.
        if (i == 0)
        {
            EXPECT_LT(expected, size) << "the nearest is limited";
        }
        else if (i == 2)
        {
            EXPECT_EQ(expected, size) << "the farthest is not";
        }
    }
}

// Width, height and rotation come from three curves read at the particle's age. Height and
// rotation are constant, so only the width depends on the age being right.
TEST_F(ParticleRendererTest, CurvesShapeAndTurnTheSquareOverItsLife)
{
    const Vector3f forward =
        camera->GetGameObject()->QueryComponent<Transform>()->TransformDirection({0.0f, 0.0f, 1.0f});
    // A life of 4 s is 4096 units. The particle is given one unit less than 3 s, which the unit
    // added on emission makes up: 3072 of 4096 is three quarters.
    emitter->m_MaxEnergy = 4.0f;
    emitter->UpdateParticles(0.0f);
    // Three quarters of its life left: age 0.25.
    Add(forward * 5.0f, 1.0f, Vector3f::zero, 3.0f - 1.0f / 1024.0f);
    AnimationCurve width, height, rotation;
    width.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f));
    width.AddKey(AnimationCurve::Keyframe(1.0f, 5.0f));
    height.AddKey(AnimationCurve::Keyframe(0.0f, 0.5f));
    height.AddKey(AnimationCurve::Keyframe(1.0f, 0.5f));
    rotation.AddKey(AnimationCurve::Keyframe(0.0f, 90.0f));
    rotation.AddKey(AnimationCurve::Keyframe(1.0f, 90.0f));
    renderer->SetWidthCurve(width);
    renderer->SetHeightCurve(height);
    renderer->SetRotationCurve(rotation);
    const float age = 0.25f;
    // Taken from the curve and not worked out by hand, because the value between keys depends on
    // their slopes: a straight line gives 2 at age 0.25, flat slopes 1.625.
    const float wf = width.Evaluate(age);
    const Vector3f c = View(emitter->GetPositions()[0]);
    // The limit applies after the curves have scaled the size, and to width and height separately,
    // so a limited square may change its proportions.
    const float hw = std::min(wf, Limit(c.z)) / 2, hh = std::min(0.5f, Limit(c.z)) / 2;
    // Turned by 90 degrees: across is (0, −1) × hw and up (1, 0) × hh.
    const Vector3f across{0.0f, -hw, 0.0f}, up{hh, 0.0f, 0.0f};
    // The formula is that of an unturned square, with the axes turned. Corner 0, normally the
    // upper left, lands at c + (hh, hw), the upper right: a clockwise quarter turn.
    const Vector3f corners[4] = {c - across + up, c + across + up, c + across - up, c - across - up};
    const std::vector<Vertex> quad = Render();
    ASSERT_EQ(quad.size(), 4u);
    ExpectCorners(quad, 0, corners, 1e-4f);

    // A single key shapes nothing.
    AnimationCurve one;
    // Key value 3 would show if it were used: as a rotation of three degrees it would shrink a
    // horizontal edge of 1 to 0.9986, well outside the tolerance below.
    one.AddKey(AnimationCurve::Keyframe(0.0f, 3.0f));
    renderer->SetWidthCurve(one);
    renderer->SetHeightCurve(one);
    renderer->SetRotationCurve(one);
    const std::vector<Vertex> plain = Render();
    EXPECT_NEAR(plain[1].position.x - plain[0].position.x, std::min(1.0f, Limit(c.z)), 1e-5f);
}

// Sorting is observed in the emitter's own arrays, which the draw reorders, and not in the
// vertices.
TEST_F(ParticleRendererTest, SortingDrawsFarthestFirstAndKeepsTies)
{
    renderer->m_StretchParticles = kParticleSortedCameraFacing;
    const Vector3f forward =
        camera->GetGameObject()->QueryComponent<Transform>()->TransformDirection({0.0f, 0.0f, 1.0f});
    // Sizes tag the particles: two pairs of ties among them, and a NaN position.
    const float distances[] = {3.0f, 9.0f, 3.0f, 6.0f, 9.0f, 1.0f};
    for (int i = 0; i < 6; ++i)
        Add(forward * distances[i], static_cast<float>(i + 1));
    // Comparisons with NaN are false both ways, which can upset a sort's ordering. This particle
    // is expected at the end, behind the nearest one.
    Add({std::nanf(""), 0.0f, 0.0f}, 100.0f);
    // Called for its side effect; the returned vertices are not needed.
    Render();
    std::vector<float> order;
    for (const Particle& particle : emitter->GetParticleArray())
        order.push_back(particle.size);
    // Distances 9, 9, 6, 3, 3, 1 belong to sizes 2, 5, 4, 1, 3, 6. Within each tie the particle
    // added first stays first.
    EXPECT_EQ(order, (std::vector<float>{2, 5, 4, 1, 3, 6, 100}));

    // A system of thousands comes out ordered too.
    emitter->ClearParticles();
    // 5000 particles share 97 possible distances, so ties are plentiful. The generator's fixed
    // starting state makes the sequence the same on each run.
    TestLcg random;
    for (int i = 0; i < 5000; ++i)
        Add(forward * (1.0f + static_cast<float>(random.Step() % 97)), static_cast<float>(i));
    Render();
    const ParticleArray& particles = emitter->GetParticleArray();
    for (std::size_t i = 1; i < particles.size(); ++i)
    {
        // Negated because view z is negative ahead of the camera. Position comes from one array
        // and size from another, so this also requires the sort to move both together.
        const float before = -View(emitter->GetPositions()[i - 1]).z;
        const float now = -View(emitter->GetPositions()[i]).z;
        ASSERT_GE(before, now) << i;
        // Exact equality is enough, since equal distances were built by the same arithmetic into
        // the same position. Size holds the order of adding, so it must rise within a tie.
        if (before == now)
        {
            ASSERT_LT(particles[i - 1].size, particles[i].size) << "ties keep their order";
        }
    }
}

TEST_F(ParticleRendererTest, ColoursAreSwappedForDevicesTakingBGRA)
{
    Add(camera->GetGameObject()->QueryComponent<Transform>()->TransformPoint({0, 0, 5}), 1.0f);
    // This is global state that outlives the test; ParticleDrawingTest::TearDown sets it back.
    gGraphicsCaps.usesBGRAVertexColors = true;
    const std::vector<Vertex> quad = Render();
    ASSERT_EQ(quad.size(), 4u);
    // Red 10 and blue 30 change places, while green and alpha stay.
    EXPECT_EQ(quad[0].color, (ColorRGBA32{30, 20, 10, 40}));
}

// First compares the box with one built by hand, with and without tails, then follows the
// renderable flag as the particles come and go.
TEST_F(ParticleRendererTest, BoundsHoldTheTailsAndHalfTheLargestSizeWhileThereAreParticles)
{
    emitter->m_MaxSize = 0.5f;
    emitter->UpdateParticles(0.0f);
    renderer->m_LengthScale = 1.0f;
    renderer->m_VelocityScale = 0.5f;
    Add({0.0f, 0.0f, 0.0f}, 0.5f, {0.0f, 0.0f, 2.0f});
    // This one stands still. The stretch divides size by speed, so the expected box gives it no
    // tail and must stay finite.
    Add({4.0f, 1.0f, 0.0f}, 0.5f);
    for (int mode : {kParticleCameraFacing, kParticleStretchedTrailing})
    {
        renderer->m_StretchParticles = mode;
        AABB box;
        renderer->GetWorldAABB(box);
        MinMaxAABB expected({0.0f, 0.0f, 0.0f}, {4.0f, 1.0f, 0.0f});
        // The tail of the moving particle is 2 × (1 × 0.5 / 2 + 0.5) = 1.5 behind it. With the
        // margin of 0.25 the box then starts at z = −1.75.
        if (mode == kParticleStretchedTrailing)
            expected.Encapsulate(Vector3f{0.0f, 0.0f, -2.0f * (0.5f / 2.0f + 0.5f)});
        expected.min -= Vector3f::one * 0.25f;
        expected.max += Vector3f::one * 0.25f;
        EXPECT_VECTOR_NEAR(box.m_Center - box.m_Extent, expected.min, 1e-6f);
        EXPECT_VECTOR_NEAR(box.m_Center + box.m_Extent, expected.max, 1e-6f);
    }
    // Renderable exactly while the emitter has particles, as of the emitter's last update.
    emitter->UpdateParticles(0.0f);
    // Changes to renderers wait in a queue, so it is worked off before the flag is read.
    UpdateChangedRenderers();
    EXPECT_TRUE(renderer->GetRenderable());
    emitter->ClearParticles();
    // The particles are gone but the emitter has not updated yet; a draw in between must already
    // produce nothing.
    EXPECT_TRUE(Render().empty());
    emitter->UpdateParticles(0.0f);
    UpdateChangedRenderers();
    EXPECT_FALSE(renderer->GetRenderable());
    // The queue must be empty again, with no renderer left waiting.
    EXPECT_EQ(GetChangedRendererCount(), 0);
}

// Compares the layout of a new object with a written-out table, then sends one set of values
// through the streamed and the tree-guided readers, and last through a tree altered to look like
// version 1.
TEST_F(ParticleRendererTest, TheStoredFormAndItsOlderTileCount)
{
    const std::string form = std::string("ParticleRenderer Base version=2") + kRendererFormFields + R"(
  float m_CameraVelocityScale
  int m_StretchParticles flags=0x800
  float m_LengthScale flags=0x800
  float m_VelocityScale
  float m_MaxParticleSize
)" + CurveForm("m_HeightCurve") + CurveForm("m_WidthCurve") + CurveForm("m_RotationCurve") + R"(
  UVAnimation "UV Animation"
    int "x Tile" flags=0x800
    int "y Tile" flags=0x800
    float cycles flags=0x800
)";
    EXPECT_TRUE(NewObjectMatchesTable(ParticleRenderer::kClassID, form));

    renderer->m_UVAnimation = {3, 2, 0.5f};
    renderer->m_StretchParticles = kParticleStretchedTrailing;
    AnimationCurve curve;
    curve.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f));
    curve.AddKey(AnimationCurve::Keyframe(2.0f, 4.0f));
    renderer->SetRotationCurve(curve);
    // The tree describes the fields behind the bytes. SwapStoredBytes needs it to know how wide
    // each value is, and ReadObjectSafe to find the fields.
    const TypeTree tree = ObjectTreeOf(*renderer);
    const Bytes native = WriteObjectNative(*renderer);
    const Bytes bigEndian = SwapStoredBytes(tree, native);
    // Each read gets a new object, so no value can be left over from an earlier one. Listing its
    // id in m_Objects has TearDown destroy it.
    auto fresh = [&]() -> ParticleRenderer& {
        auto* read = static_cast<ParticleRenderer*>(
            CreateObjectOfClass(ParticleRenderer::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Objects.push_back(read->GetInstanceID());
        return *read;
    };
    auto expect = [](const ParticleRenderer& read) {
        EXPECT_EQ(read.m_UVAnimation.xTile, 3);
        EXPECT_EQ(read.m_UVAnimation.yTile, 2);
        EXPECT_EQ(read.m_UVAnimation.cycles, 0.5f);
        EXPECT_EQ(read.m_StretchParticles, kParticleStretchedTrailing);
        // Fatal, and so leaves the lambda before GetKey(1) is asked of a curve with fewer keys.
        ASSERT_EQ(read.GetRotationCurve().GetKeyCount(), 2);
        EXPECT_EQ(read.GetRotationCurve().GetKey(1).value, 4.0f);
    };
    {
        // The streamed reader gets no tree, so it depends on the fields being read in exactly the
        // order they were written.
        ParticleRenderer& read = fresh();
        ReadObjectStreamed<FastBinaryReadSwapped>(bigEndian, read);
        expect(read);
    }
    // The tree-guided reader must give the same values for either byte order, with the swap
    // announced by its flag.
    for (bool swapped : {false, true})
    {
        ParticleRenderer& read = fresh();
        ReadObjectSafe(tree, swapped ? bigEndian : native, read, swapped ? kSwapEndianess : 0u);
        expect(read);
    }

    // Version 1 stored one integer, the cells across, under another name.
    TypeTree old = tree;
    old.version = 1;
    // The last child is the UV Animation record. It is reset to drop its three children and
    // rebuilt as a plain four-byte integer, which also means setting its parent again.
    TypeTree& record = old.children.back();
    record = TypeTree();
    record.parent = &old;
    record.typeName = "int";
    record.m_Name = "m_AnimatedTextureCount";
    record.byteCount = 4;
    // The final 12 bytes are the record's two integers and one float. Four bytes of the old count
    // replace them, in native order, hence no swap flag in the read below.
    Bytes oldBytes(native.begin(), native.end() - 12);
    const std::int32_t count = 6;
    oldBytes.insert(oldBytes.end(), reinterpret_cast<const std::uint8_t*>(&count),
                    reinterpret_cast<const std::uint8_t*>(&count) + 4);
    ParticleRenderer& read = fresh();
    ReadObjectSafe(old, oldBytes, read, 0u);
    // The old count becomes the columns of a sheet with a single row.
    EXPECT_EQ(read.m_UVAnimation.xTile, 6);
    EXPECT_EQ(read.m_UVAnimation.yTile, 1);
}
