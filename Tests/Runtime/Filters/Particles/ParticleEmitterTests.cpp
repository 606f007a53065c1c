// Emitters: how many particles a frame reserves and emits, where the first particles of
// each shape start (against the test's own generator), script access and its limits.

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Particles/EllipsoidParticleEmitter.h"
#include "Runtime/Filters/Particles/MeshParticleEmitter.h"
#include "Runtime/Filters/Particles/ParticleRandom.h"
#include "Runtime/Filters/Particles/ScriptParticle.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Tests/Runtime/Filters/Particles/ParticleSystemFixture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace
{
// Every ordered comparison with NaN is false, so it passes through a range check written the wrong
// way round.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The emitter's conversion of seconds to energy: truncated 1/1024 s units plus one, so zero
// seconds still give 1 and two seconds give 2049. From 1048575 seconds on, the result is the
// largest integer.
std::int32_t ExpectedEnergy(float seconds)
{
    return seconds >= 1048575.0f ? 0x7FFFFFFF : static_cast<std::int32_t>(seconds * 1024.0f) + 1;
}

// Fixture for objects that carry an emitter but no animator. Nothing ages or moves the particles
// after emission, so values read several frames later can be compared directly with those expected
// at birth.
class ParticleEmitterTest : public ParticleSystemTest
{
protected:
    EllipsoidParticleEmitter& MakeEllipsoid(const Vector3f& position = Vector3f::zero)
    {
        return Get<EllipsoidParticleEmitter>(MakeObject("Emitter", position, {EllipsoidParticleEmitter::kClassID}));
    }
};
} // namespace

// The capacity is set from the settings before emitting. A steady emitter needs life times rate
// plus one, a one-shot its largest burst rounded, and both are capped at 16250.
TEST_F(ParticleEmitterTest, AFrameReservesWhatTheSettingsCanKeepAlive)
{
    struct Case
    {
        const char* name;
        float maxEnergy, minEmission, maxEmission;
        bool oneShot;
        std::size_t reserved;
    };
    // The defaults give 3 * 50 + 1 = 151. The one-shot's 2.5 rounds to 3 whatever the life. A NaN
    // life ends at 1, as a product of zero would, while an infinite product goes to the cap.
    const Case cases[] = {
        {"defaults", 3.0f, 50.0f, 50.0f, false, 151},
        {"a thousand by a thousand", 1000.0f, 1000.0f, 1000.0f, false, 16250},
        {"one-shot rounds the largest burst", 3.0f, 2.0f, 2.5f, true, 3},
        {"a NaN life", kNaN, 50.0f, 50.0f, false, 1},
        {"an infinite product", 1e30f, 1e30f, 1e30f, false, 16250},
        {"a negative burst counts as huge", 3.0f, -5.0f, -5.0f, true, 16250},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new emitter for each case, so that no capacity or particles carry over from the one
        // before.
        EllipsoidParticleEmitter& emitter = MakeEllipsoid();
        emitter.m_MaxEnergy = c.maxEnergy;
        emitter.m_MinEmission = c.minEmission;
        emitter.m_MaxEmission = c.maxEmission;
        emitter.m_OneShot = c.oneShot;
        emitter.UpdateParticles(0.016f);
        EXPECT_EQ(emitter.GetCapacity(), c.reserved);
        EXPECT_LE(static_cast<std::size_t>(emitter.GetParticleCount()), c.reserved);
    }
}

// At 50 particles a second a frame of 0.016 s is worth 0.8 of a particle. Dropping the fraction
// each frame would mean that nothing is ever emitted.
TEST_F(ParticleEmitterTest, ASteadyRateCarriesItsFraction)
{
    EllipsoidParticleEmitter& emitter = MakeEllipsoid();
    float carried = 0.0f;
    int total = 0;
    for (int frame = 0; frame < 6; ++frame)
    {
        // Repeats the emitter's float steps instead of using frame * 0.8. In the fifth frame the
        // running sum is 4.0 give or take rounding, so the truncated count depends on how it was
        // added up.
        const float v = 50.0f * 0.016f + carried;
        total += static_cast<int>(v);
        carried = v - static_cast<int>(v);
        emitter.UpdateParticles(0.016f);
        EXPECT_EQ(emitter.GetParticleCount(), total) << "frame " << frame;
        EXPECT_FLOAT_EQ(emitter.GetEmissionRemainder(), carried);
    }
    // 0.8 emits nothing, 1.6 one particle with 0.6 carried.
    EXPECT_EQ(total, 4);
}

// Checks the size of each burst, that it waits for the emitter to be empty, and that clearing the
// particles allows the next one.
TEST_F(ParticleEmitterTest, AOneShotBurstsOnlyWhileEmpty)
{
    EllipsoidParticleEmitter& emitter = MakeEllipsoid();
    emitter.m_OneShot = true;
    emitter.m_MinEmission = 2.0f;
    emitter.m_MaxEmission = 3.0f;
    // Takes one number per burst and nothing for the particles, so the burst size must come from a
    // random stream that the particles' own draws do not touch.
    TestLcg emission;
    for (int burst = 0; burst < 4; ++burst)
    {
        const float t = emission.Unit();
        // The draw weights the minimum: t = 0 gives 3.5, cut to 3, and t = 0.6 gives 2.4 + 0.5 =
        // 2.9, cut to 2.
        const int expected = static_cast<int>(t * 2.0f + (1.0f - t) * 3.0f + 0.5f);
        emitter.UpdateParticles(0.016f);
        EXPECT_EQ(emitter.GetParticleCount(), expected);
        // With particles alive this update must not draw a burst size either, or the next burst
        // would no longer match the test's generator.
        emitter.UpdateParticles(0.016f);
        EXPECT_EQ(emitter.GetParticleCount(), expected) << "a second burst while particles live";
        emitter.ClearParticles();
    }
    // The reservation follows the largest burst, 3, whatever sizes were drawn.
    EXPECT_EQ(emitter.GetCapacity(), 3u);
}

// Rebuilds two particles from the raw random numbers. The order of the draws is part of the
// contract: one added, dropped or swapped shifts all that follow. It is energy, two for the path,
// the shell direction and depth, the random velocity and the size.
TEST_F(ParticleEmitterTest, TheFirstEllipsoidParticlesFollowTheirDraws)
{
    const Vector3f a{1.0f, 2.0f, 3.0f};
    const Vector3f b{1.5f, 2.0f, 2.0f};
    GameObject& object = MakeObject("Emitter", a, {EllipsoidParticleEmitter::kClassID});
    auto& emitter = Get<EllipsoidParticleEmitter>(object);
    Transform& transform = Get<Transform>(object);
    const Quaternionf rotation = AxisAngleToQuaternion(NormalizeSafe(Vector3f{1.0f, 2.0f, 0.5f}), 0.7f);
    transform.SetRotation(rotation);
    // One particle a frame.
    emitter.m_MinEmission = emitter.m_MaxEmission = kFramesPerSecond;
    emitter.m_MinEnergy = 1.0f;
    emitter.m_MaxEnergy = 4.0f;
    emitter.m_MinSize = 0.25f;
    emitter.m_MaxSize = 2.0f;
    emitter.m_Ellipsoid = {2.0f, 1.0f, 0.5f};
    emitter.m_MinEmitterRange = 0.3f;
    emitter.m_LocalVelocity = {0.0f, 1.0f, 0.0f};
    emitter.m_WorldVelocity = {0.5f, 0.0f, 0.0f};
    emitter.m_RndVelocity = {1.0f, 2.0f, 3.0f};
    emitter.m_TangentVelocity = {1.0f, -2.0f, 0.5f};
    emitter.m_EmitterVelocityScale = 0.5f;

    Frame();
    // Moving between the frames gives the second particle a path from a to b, and with it a share
    // of the emitter's velocity.
    transform.SetPosition(b);
    Frame();
    ASSERT_EQ(emitter.GetParticleCount(), 2);

    Matrix3x3f r;
    QuaternionToMatrix3x3(rotation, r);
    TestLcg random;
    for (int i = 0; i < 2; ++i)
    {
        // Each particle comes from its own frame, so the index also tells which path it was
        // emitted on.
        SCOPED_TRACE(i);
        // The first emission puts both ends of the path at the transform.
        const Vector3f previous = a;
        const Vector3f current = i == 0 ? a : b;
        // The local velocity turns with the emitter, the world velocity does not. The emitter's
        // motion counts by its scale of 0.5: the second step of (0.5, 0, -1) adds (0.25, 0, -0.5)
        // times the frame rate.
        const Vector3f base = r.MultiplyVector3(emitter.m_LocalVelocity) + emitter.m_WorldVelocity +
                              0.5f * (current - previous) * static_cast<float>(kFramesPerSecond);
        // Ranges run from maximum to minimum, so a draw of 0 gives the longest life, 4 s. One
        // frame is added to the life.
        const std::int32_t energy = ExpectedEnergy(TestLerp(4.0f, 1.0f, random.Unit()) + kDeltaTime);
        // Moves the particle along its velocity by a random part of the frame, as if it had been
        // born within the frame and not at its end.
        Vector3f position = previous + base * ((1.0f - random.Unit()) * kDeltaTime);
        // A separate draw picks the point on the emitter's path, so a fast emitter leaves a trail
        // and not clumps.
        position += (current - previous) * random.Unit();
        const Vector3f onSphere = Mul(random.OnSphere(), emitter.m_Ellipsoid);
        // The range limit works on the cube of the radius, which spreads particles evenly by
        // volume: a draw near 1 gives the cube root of 0.3, about 0.67 of the way out, not 0.3.
        const Vector3f p = onSphere * std::cbrt(TestLerp(1.0f, 0.3f, random.Unit()));
        position += r.MultiplyVector3(p);
        Vector3f velocity = base + r.MultiplyVector3(Mul(random.InsideSphere(), emitter.m_RndVelocity));
        // The tangent directions are built from p, the offset before rotation, and then turned
        // with the emitter. Starting from the rotated offset would turn them twice.
        velocity += r.MultiplyVector3(NormalizeSafe(Vector3f{p.z, 0.0f, -p.x}) * 1.0f);
        velocity += r.MultiplyVector3(NormalizeSafe(Vector3f{p.x, 0.0f, -p.y}) * -2.0f);
        velocity += r.MultiplyVector3(NormalizeSafe(p) * 0.5f);
        const float size = TestLerp(2.0f, 0.25f, random.Unit());

        const Particle& particle = emitter.GetParticleArray()[static_cast<std::size_t>(i)];
        // Allows one unit, because the energy is truncated: a tiny float difference near a whole
        // unit changes the integer.
        EXPECT_NEAR(particle.energy, energy, 1);
        EXPECT_VECTOR_NEAR(emitter.GetPositions()[static_cast<std::size_t>(i)], position, 1e-4f);
        EXPECT_VECTOR_NEAR(particle.velocity, velocity, 1e-3f);
        EXPECT_FLOAT_EQ(particle.size, size);
        EXPECT_EQ(particle.color, (ColorRGBA32{255, 255, 255, 255}));
    }
}

// Moves the emitter one unit in one frame with a velocity scale of 1. In world space the new
// particle takes the whole speed; in local space both its velocity and its position stay zero.
TEST_F(ParticleEmitterTest, ALocalSpaceEmitterGivesNoShareOfItsMotion)
{
    for (bool world : {true, false})
    {
        SCOPED_TRACE(world ? "world" : "local");
        GameObject& object = MakeObject("Emitter", Vector3f::zero, {EllipsoidParticleEmitter::kClassID});
        auto& emitter = Get<EllipsoidParticleEmitter>(object);
        emitter.m_UseWorldSpace = world;
        // An ellipsoid of no size removes the random offset, so what is left in the position comes
        // from the emitter's motion.
        emitter.m_Ellipsoid = Vector3f::zero;
        emitter.m_MinEmission = emitter.m_MaxEmission = kFramesPerSecond;
        emitter.m_EmitterVelocityScale = 1.0f;
        // The first update records where the emitter is; the second can then measure a movement.
        emitter.UpdateParticles(kDeltaTime);
        Get<Transform>(object).SetPosition({1.0f, 0.0f, 0.0f});
        emitter.UpdateParticles(kDeltaTime);
        ASSERT_EQ(emitter.GetParticleCount(), 2);
        const Vector3f velocity = emitter.GetParticleArray()[1].velocity;
        const Vector3f position = emitter.GetPositions()[1];
        if (world)
        {
            EXPECT_FLOAT_EQ(velocity.x, kFramesPerSecond);
            // Two random fractions of the step decide the position, so only its direction is
            // checked.
            EXPECT_GT(position.x, 0.0f);
        }
        else
        {
            EXPECT_EQ(velocity, Vector3f::zero);
            EXPECT_EQ(position, Vector3f::zero);
        }
    }
}

// Runs the same quad through the four ways of choosing a point on a mesh, and replays the draws
// for each. The modes differ in what they draw: nothing for systematic, a vertex before the energy
// for random, and a triangle with two weights after the energy for the interpolated ones.
TEST_F(ParticleEmitterTest, MeshParticlesStartOnTheMeshInEachMode)
{
    // A unit quad in the xy plane, its normals tilted differently at each corner.
    const std::vector<Vector3f> vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Normals that differ at each corner show whether the normal comes from the chosen vertex, or
    // is blended with the same weights as the point.
    const std::vector<Vector3f> normals = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {-1, 0, 1}};
    const std::vector<std::uint16_t> list = {0, 1, 2, 0, 2, 3};
    // A strip whose first and last triangles are degenerate.
    const std::vector<std::uint16_t> strip = {0, 0, 1, 3, 2, 2};
    enum Mode
    {
        Systematic,
        RandomVertex,
        ListTriangle,
        StripTriangle
    };
    for (Mode mode : {Systematic, RandomVertex, ListTriangle, StripTriangle})
    {
        SCOPED_TRACE(mode);
        // Puts the shared mesh stream back to its starting state, since each mode is compared with
        // a new TestLcg further down.
        GetParticleRandom(ParticleRandomStream::Mesh).state = 1;
        Mesh& mesh = MakeMesh(vertices, normals, mode == StripTriangle ? strip : list, mode == StripTriangle);
        GameObject& object = MakeObject("Emitter", {0.0f, 0.0f, 5.0f}, {MeshParticleEmitter::kClassID});
        Transform& transform = Get<Transform>(object);
        // An uneven scale tells apart the treatment of points and of normals.
        transform.SetLocalScale({2.0f, 3.0f, 1.0f});
        auto& emitter = Get<MeshParticleEmitter>(object);
        emitter.SetMesh(PPtr<Mesh>(&mesh));
        emitter.m_Systematic = mode == Systematic;
        emitter.m_InterpolateTriangles = mode == ListTriangle || mode == StripTriangle;
        emitter.m_MinNormalVelocity = 1.0f;
        emitter.m_MaxNormalVelocity = 3.0f;
        emitter.m_RndVelocity = {0.5f, 0.5f, 0.5f};
        emitter.m_MinEmission = emitter.m_MaxEmission = kFramesPerSecond;
        // Six frames with one particle each pass the four vertices, so the systematic mode must
        // wrap round to the first.
        const int frames = 6;
        for (int frame = 0; frame < frames; ++frame)
            Frame();
        ASSERT_EQ(emitter.GetParticleCount(), frames);

        TestLcg random;
        const Matrix3x3f scale = transform.GetWorldScale();
        Matrix3x3f normalMatrix = scale;
        // Normals take the inverse transpose, so that they stay at right angles to the scaled
        // surface: (1, 0, 1) becomes (0.5, 0, 1) before normalising, while a point at (1, 1, 0)
        // goes to (2, 3, 0).
        normalMatrix.InvertTranspose();
        for (int i = 0; i < frames; ++i)
        {
            SCOPED_TRACE(i);
            int vertex = i % 4;
            if (mode == RandomVertex)
                vertex = random.IntRange(0, 4);
            // Both limits are 3 s, so the draw cannot change the result, but it must still be
            // taken to keep the sequence in step.
            const std::int32_t energy = ExpectedEnergy(TestLerp(3.0f, 3.0f, random.Unit()) + kDeltaTime);
            Vector3f point = vertices[vertex];
            Vector3f normal = normals[vertex];
            if (mode == ListTriangle || mode == StripTriangle)
            {
                int i0, i1, i2;
                if (mode == ListTriangle)
                {
                    const int triangle = random.IntRange(0, 2);
                    i0 = list[3 * triangle], i1 = list[3 * triangle + 1], i2 = list[3 * triangle + 2];
                }
                else
                {
                    // k is the position of a triangle's last index, so a strip of six has k from 2
                    // to 5. Here 2 is (0, 0, 1) and 5 is (3, 2, 2), both degenerate; 3 and 4 can
                    // be used.
                    int k = random.IntRange(2, 6);
                    auto degenerate = [&](int at) {
                        return strip[at - 2] == strip[at - 1] || strip[at - 1] == strip[at] || strip[at - 2] == strip[at];
                    };
                    // A degenerate pick is drawn again and then walks forward to the next usable
                    // triangle. A new k of 2 moves on to 3, but 5 has nothing after it and needs
                    // another draw. The loop can end only because the strip holds at least one
                    // real triangle.
                    while (degenerate(k))
                    {
                        k = 2 + random.Step() % 4;
                        while (degenerate(k) && k + 1 < 6)
                            ++k;
                    }
                    i0 = strip[k - 2], i1 = strip[k - 1], i2 = strip[k];
                }
                float u = random.Unit(), v = random.Unit();
                // Folds the unit square onto the triangle so that no weight is negative: 0.7 and
                // 0.6 become 0.3 and 0.4, leaving 0.3 for the third corner.
                if (u + v > 1.0f)
                    u = 1.0f - u, v = 1.0f - v;
                const float w = 1.0f - u - v;
                point = vertices[i0] * u + vertices[i1] * v + vertices[i2] * w;
                normal = normals[i0] * u + normals[i1] * v + normals[i2] * w;
            }
            // The transform does not move: the whole path is its position.
            Vector3f position{0.0f, 0.0f, 5.0f};
            // The two path draws, for the time within the frame and the place along the path. They
            // have no effect on a still emitter but are used up all the same.
            random.Unit();
            random.Unit();
            position += scale.MultiplyVector3(point);
            const Vector3f n = NormalizeSafe(normalMatrix.MultiplyVector3(normal));
            Vector3f velocity = n * TestLerp(3.0f, 1.0f, random.Unit());
            velocity += Mul(random.InsideSphere(), emitter.m_RndVelocity);
            // The size draw. The size is not checked here, but leaving out the draw would shift
            // the next particle.
            random.Unit();

            const Particle& particle = emitter.GetParticleArray()[static_cast<std::size_t>(i)];
            EXPECT_NEAR(particle.energy, energy, 1);
            EXPECT_VECTOR_NEAR(emitter.GetPositions()[static_cast<std::size_t>(i)], position, 1e-5f);
            EXPECT_VECTOR_NEAR(particle.velocity, velocity, 1e-4f);
        }
        // Its draws would shift the next mode's.
        object.Deactivate(0);
    }
}

// Each mesh lacks anything a particle could start on. The emitter has to give up without emitting,
// and without searching forever.
TEST_F(ParticleEmitterTest, AMeshWithNothingToPickSetsUpNoParticle)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint16_t> indices;
        bool strip;
        bool interpolate;
        bool wideIndices;
        const char* error;
    };
    // In the strip of seven indices each run of three repeats one: 001, 011, 112, 122, 222.
    // Drawing again until a real triangle turns up would never finish there.
    const Case cases[] = {
        {"no indices", {}, false, false, false, nullptr},
        {"a strip of two indices", {0, 1}, true, true, false, nullptr},
        {"a strip of degenerate triangles only", {0, 0, 1, 1, 2, 2, 2}, true, true, false, nullptr},
        {"32-bit indices", {0, 1, 2}, false, false, true,
         "Mesh particle emitter requires 16 bit index buffers. Please use a mesh with fewer vertices."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears earlier messages, so that the search below can only find an error logged during
        // this case.
        Errors().clear();
        Mesh& mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {}, c.indices, c.strip);
        if (c.wideIndices)
        {
            // As loaded from data with a 32-bit index buffer.
            const std::uint32_t wide[] = {0, 1, 2};
            // Overwrites the 16-bit buffer that MakeMesh built. The flag, the bytes and the
            // submesh must change together, as the buffer is raw bytes and only the flag tells how
            // wide an index is.
            mesh.m_Use16BitIndices = 0;
            mesh.m_IndexBuffer.assign(reinterpret_cast<const std::uint8_t*>(wide),
                                      reinterpret_cast<const std::uint8_t*>(wide) + sizeof(wide));
            mesh.m_SubMeshes.assign(1, SubMesh{0, 3, 0, 1});
        }
        GameObject& object = MakeObject("Emitter", Vector3f::zero, {MeshParticleEmitter::kClassID});
        auto& emitter = Get<MeshParticleEmitter>(object);
        emitter.SetMesh(PPtr<Mesh>(&mesh));
        emitter.m_InterpolateTriangles = c.interpolate;
        // A rate this high would give several particles within three frames, so a count of zero is
        // not just a fraction still being carried.
        emitter.m_MinEmission = emitter.m_MaxEmission = 1000.0f;
        for (int frame = 0; frame < 3; ++frame)
            Frame();
        EXPECT_EQ(emitter.GetParticleCount(), 0);
        // Looks for the message among all those logged, so the number of times it is repeated does
        // not matter.
        if (c.error != nullptr)
        {
            EXPECT_NE(std::find(Errors().begin(), Errors().end(), c.error), Errors().end());
        }
    }
    // No mesh at all.
    auto& bare = Get<MeshParticleEmitter>(MakeObject("Bare", Vector3f::zero, {MeshParticleEmitter::kClassID}));
    Frame();
    EXPECT_EQ(bare.GetParticleCount(), 0);
}

// Scripts give energy in seconds and colour in floats, while the emitter stores integer units and
// bytes. The test covers both directions, the values at the limits, and calls with bad ranges or
// too many particles.
TEST_F(ParticleEmitterTest, ScriptParticlesCrossWithTheirUnits)
{
    EllipsoidParticleEmitter& emitter = MakeEllipsoid();
    emitter.SetEmit(false);
    const Vector3f where{1.0f, 2.0f, 3.0f};
    struct Case
    {
        float seconds;
        std::int32_t energy;
    };
    // Two seconds are 2048 units plus one. NaN counts as zero seconds and so gives 1. The huge
    // negative value is held at the lowest integer before the one is added, hence INT_MIN + 1.
    const Case cases[] = {{2.0f, 2049}, {1048575.0f, 0x7FFFFFFF}, {1e30f, 0x7FFFFFFF}, {kNaN, 1}, {-1e30f, INT_MIN + 1}};
    for (const Case& c : cases)
    {
        emitter.EmitParticle(where, {0.0f, 1.0f, 0.0f}, 0.5f, c.seconds, ColorRGBA32{1, 2, 3, 4});
        EXPECT_EQ(emitter.GetParticleArray().back().energy, c.energy) << c.seconds;
    }

    ScriptParticle out[2];
    out[0].size = 99.0f;
    emitter.GetParticles(out, 0, 1);
    EXPECT_EQ(out[0].position, where);
    // Reading back does not take off the added unit, so 2 seconds return as about 2.001.
    EXPECT_FLOAT_EQ(out[0].energy, 2049.0f / 1024.0f);
    EXPECT_FLOAT_EQ(out[0].color.g, 2.0f / 255.0f);

    // Out of range: the output stays as it was.
    for (auto [first, count] : {std::pair{-1, 1}, std::pair{4, 2}, std::pair{1, INT_MAX}, std::pair{0, -1}})
    {
        Errors().clear();
        // A marker value: if it is still there after the call, the output was not written.
        out[0].size = 99.0f;
        // Five particles exist, so starting at 4 and asking for 2 goes one too far. With 1 and
        // INT_MAX, a check that adds first and count would overflow and could let the call
        // through.
        emitter.GetParticles(out, first, count);
        EXPECT_EQ(out[0].size, 99.0f);
        EXPECT_EQ(Errors(), std::vector<std::string>{"Reading out of bounds particles"});
    }

    // Dead particles keep no slot but still grow the bounds.
    ScriptParticle in[3];
    in[0].position = {-5.0f, 0.0f, 0.0f};
    in[1].position = {1.0f, 1.0f, 1.0f};
    in[1].energy = 1.0f;
    // Channels outside 0 to 1 are clamped and the rest rounded: 2 becomes 255, -1 becomes 0, and
    // 0.5 is 127.5, stored as 128.
    in[1].color = {2.0f, -1.0f, 0.5f, 1.0f};
    in[2].position = {0.0f, 7.0f, 0.0f};
    // Replaces the five particles from before instead of adding to them. Only in[1] was given any
    // energy, so it alone is kept.
    emitter.SetParticles(in, 3);
    ASSERT_EQ(emitter.GetParticleCount(), 1);
    EXPECT_EQ(emitter.GetPositions()[0], in[1].position);
    EXPECT_EQ(emitter.GetParticleArray()[0].color, (ColorRGBA32{255, 0, 128, 255}));
    // The -5 comes from in[0] and the 7 below from in[2], neither of which was kept.
    EXPECT_EQ(emitter.GetFrameInfo().bounds.min, (Vector3f{-5.0f, 0.0f, 0.0f}));
    EXPECT_EQ(emitter.GetFrameInfo().bounds.max, (Vector3f{1.0f, 7.0f, 1.0f}));

    Errors().clear();
    // One more than the limit: the surplus particle is dropped and reported, and the others are
    // still taken.
    std::vector<ScriptParticle> many(16251);
    for (ScriptParticle& particle : many)
        particle.energy = 1.0f;
    emitter.SetParticles(many.data(), static_cast<int>(many.size()));
    EXPECT_EQ(emitter.GetParticleCount(), 16250);
    EXPECT_EQ(Errors(), std::vector<std::string>{"You are assigning more than 16250 particles"});
    emitter.EmitParticle(where, Vector3f::zero, 1.0f, 1.0f, ColorRGBA32{});
    // A full emitter ignores a further EmitParticle, so the limit holds on this way in too.
    EXPECT_EQ(emitter.GetParticleCount(), 16250);
}

TEST_F(ParticleEmitterTest, AScriptEmitOfFewerThanOneParticleEmitsNothing)
{
    EllipsoidParticleEmitter& emitter = MakeEllipsoid();
    for (int count : {0, -1, INT_MIN})
    {
        emitter.Emit(count, 0.0f);
        EXPECT_EQ(emitter.GetParticleCount(), 0) << count;
    }
    emitter.Emit(3, 0.0f);
    EXPECT_EQ(emitter.GetParticleCount(), 3);
    // Three particles already live, so adding INT_MAX to the count would overflow. The request has
    // to be cut to the room that is left.
    emitter.Emit(INT_MAX, 0.0f);
    EXPECT_EQ(emitter.GetParticleCount(), 16250);
}

// Two separate switches stop an emitter: deactivating its object takes it off the list of running
// emitters, and disabling the component stops it on an active object.
TEST_F(ParticleEmitterTest, OnlyEmittersOfActiveObjectsRun)
{
    GameObject& object = MakeObject("Emitter", Vector3f::zero, {EllipsoidParticleEmitter::kClassID});
    auto& emitter = Get<EllipsoidParticleEmitter>(object);
    EXPECT_TRUE(emitter.IsInEmitterList());
    object.Deactivate(0);
    EXPECT_FALSE(emitter.IsInEmitterList());
    Frame();
    EXPECT_EQ(emitter.GetParticleCount(), 0);
    object.Activate(0);
    EXPECT_TRUE(emitter.IsInEmitterList());
    emitter.SetEnabled(false);
    // Ten frames, because one may emit nothing even when all works: at 50 a second, a frame of
    // 0.016 s yields 0.8 of a particle.
    for (int frame = 0; frame < 10; ++frame)
        Frame();
    EXPECT_EQ(emitter.GetParticleCount(), 0);
    emitter.SetEnabled(true);
    for (int frame = 0; frame < 10; ++frame)
        Frame();
    // The same ten frames now do emit, which shows that the zero above came from the switch and
    // not from too short a run.
    EXPECT_GT(emitter.GetParticleCount(), 0);
}
