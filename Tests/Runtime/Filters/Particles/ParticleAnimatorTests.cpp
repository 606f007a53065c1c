// The animator: integer ageing with its carried remainder, killing in place, the colour
// keys over life, the motion against closed forms, freezing, and autodestruction.

#include "Runtime/Filters/Particles/EllipsoidParticleEmitter.h"
#include "Runtime/Filters/Particles/ParticleAnimator.h"
#include "Runtime/Math/ColorBlend.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Tests/Runtime/Filters/Particles/ParticleSystemFixture.h"

#include <climits>
#include <cmath>

namespace
{
// Fixture holding one object with an ellipsoid emitter and an animator. SetUp turns emission off,
// so a test starts with no particles and sees just those that Add puts in. A test steps the system
// through the emitter's UpdateParticles, which runs the animator over the particle arrays, or
// through Frame for a whole player frame. The results are then read back through At and
// GetPositions.
class ParticleAnimatorTest : public ParticleSystemTest
{
protected:
    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        m_Object = &MakeObject("System", Vector3f::zero, {EllipsoidParticleEmitter::kClassID, ParticleAnimator::kClassID});
        emitter = &Get<EllipsoidParticleEmitter>(*m_Object);
        animator = &Get<ParticleAnimator>(*m_Object);
        // With emission off, the indices given to At follow the order of the Add calls, as long as
        // no particle has died.
        emitter->SetEmit(false);
    }

    // A particle with the energy in units and the velocity, at the origin.
    void Add(std::int32_t energyUnits, const Vector3f& velocity = Vector3f::zero, float size = 1.0f,
             const Vector3f& position = Vector3f::zero)
    {
        // EmitParticle adds one unit to the fixed energy.
        emitter->EmitParticle(position, velocity, size, static_cast<float>(energyUnits - 1) / 1024.0f,
                              ColorRGBA32{255, 255, 255, 255});
        // Checks the conversion: 5000 units go in as 4999/1024 seconds, which truncate back to
        // 4999, plus one. For INT_MAX the float rounds to 2097152 seconds, which is held at
        // INT_MAX. A failed ASSERT here leaves Add only; the calling test runs on.
        ASSERT_EQ(emitter->GetParticleArray().back().energy, energyUnits);
    }
    // Gives a reference into the emitter's array, so a later update changes what it shows. A test
    // that needs the old state must copy the particle.
    const Particle& At(int i) const { return emitter->GetParticleArray()[static_cast<std::size_t>(i)]; }

    GameObject* m_Object = nullptr;
    EllipsoidParticleEmitter* emitter = nullptr;
    ParticleAnimator* animator = nullptr;
};
} // namespace

// Energy is an integer count of 1/1024 s, so a frame time rarely fits whole units. The test
// repeats the animator's float steps, because the rest carried from one frame decides when a later
// frame takes an extra unit.
TEST_F(ParticleAnimatorTest, AgeingTakesWholeUnitsAndCarriesTheRest)
{
    Add(5000);
    Add(3000);
    float carried = 0.0f;
    std::int32_t lost = 0;
    for (int frame = 0; frame < 5; ++frame)
    {
        const float e = 0.016f + carried;
        // 0.016 s is 16.384 units, so 16 are taken. The carried 0.384 makes the second frame
        // 16.768, again 16, and the third 17.152, which takes 17.
        const std::int32_t step = static_cast<std::int32_t>(e * 1024.0f);
        carried = e - static_cast<float>(step) / 1024.0f;
        lost += step;
        emitter->UpdateParticles(0.016f);
        // Both particles lose the same step: the remainder belongs to the animator and is added
        // once a frame, not once per particle.
        EXPECT_EQ(At(0).energy, 5000 - lost);
        EXPECT_EQ(At(1).energy, 3000 - lost);
        EXPECT_FLOAT_EQ(animator->GetEnergyRemainder(), carried);
        if (frame == 0)
        {
            EXPECT_EQ(step, 16);
            EXPECT_NEAR(carried, 0.000375f, 1e-7f);
        }
    }
}

// With a step of 16, the first and third particles die and the second must end at 84. If the last
// particle fills a freed slot, slot 0 first receives another dying particle and then the survivor.
// Moving on to slot 1 after a kill would leave the moved one without its step.
TEST_F(ParticleAnimatorTest, TheParticleMovedIntoADeadOnesSlotIsProcessedInTheSamePass)
{
    Add(10, {1.0f, 0.0f, 0.0f});
    Add(100, {0.0f, 1.0f, 0.0f});
    Add(10, {0.0f, 0.0f, 1.0f});
    emitter->UpdateParticles(0.016f);
    ASSERT_EQ(emitter->GetParticleCount(), 1);
    EXPECT_EQ(At(0).energy, 100 - 16);
    EXPECT_EQ(At(0).velocity, (Vector3f{0.0f, 1.0f, 0.0f}));
    // Positions are kept in an array of their own, so a kill must move the position along with the
    // particle. Exactly 0.016 also shows that the survivor was moved by one step, not two.
    EXPECT_FLOAT_EQ(emitter->GetPositions()[0].y, 0.016f);
}

TEST_F(ParticleAnimatorTest, PackedBlendsStayWithinOneOfTheExactBlend)
{
    // The pairs cover rising and falling channels, mixed directions, and channels that differ by
    // one, where a borrow or carry between packed channels would show.
    const ColorRGBA32 pairs[][2] = {
        {{0, 0, 0, 0}, {255, 255, 255, 255}},
        {{255, 255, 255, 255}, {0, 0, 0, 0}},
        {{10, 200, 30, 180}, {250, 5, 128, 10}},
        {{128, 1, 254, 77}, {127, 2, 253, 78}},
    };
    for (const auto& pair : pairs)
        for (std::uint32_t w : {0u, 1u, 64u, 128u, 200u, 255u})
        {
            const ColorRGBA32 blended = BlendPackedColors(pair[0], pair[1], w);
            // Walks the four channels as consecutive bytes starting at r, which relies on the
            // colour's layout.
            const std::uint8_t* a = &pair[0].r;
            const std::uint8_t* b = &pair[1].r;
            const std::uint8_t* out = &blended.r;
            // Bytes promote to int before the subtraction, so a falling channel gives a negative
            // difference: from 255 to 0 at w 64 the exact value is 255 - 63.75 = 191.25. The
            // weight is over 256, so w 255 stops just short of the second colour.
            for (int channel = 0; channel < 4; ++channel)
                EXPECT_NEAR(out[channel], a[channel] + (b[channel] - a[channel]) * (w / 256.0f), 1.0f)
                    << "channel " << channel << ", w " << w;
            // Weight zero must give the first colour exactly, not merely within one.
            if (w == 0)
            {
                EXPECT_EQ(blended, pair[0]);
            }
        }
}

TEST_F(ParticleAnimatorTest, ColourRunsThroughTheKeysFromBirthToDeath)
{
    // Reds of 0, 50, 100, 150 and 200 make each key recognisable in the result.
    for (int i = 0; i < 5; ++i)
        animator->m_ColorAnimation[i] = ColorRGBA32{static_cast<std::uint8_t>(50 * i), 0, 0, 255};
    // The colour position is measured against the emitter's largest energy, not against the energy
    // each particle started with.
    emitter->m_MaxEnergy = 3.0f;
    // Units left after this frame's step of 16: full life, then a quarter of it and less.
    struct Case
    {
        std::int32_t units;
        int j;
    };
    // The added 16 cancels the first update's step, so the first number is what is left when the
    // colour is chosen. The second is the span j, counted from death.
    const Case cases[] = {{3073 + 16, 3}, {2000 + 16, 2}, {700 + 16, 0}, {1 + 16, 0}};
    for (const Case& c : cases)
        Add(c.units);
    emitter->UpdateParticles(0.016f);
    // Five keys make four spans over 3 s, so this turns units into a position from 0 at death to 4
    // at birth.
    const float scale = (4.0f / 3.0f) / 1024.0f;
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(cases[i].units);
        // 3073 units give 4.0013, just past the end. Without the limit j would be 4 and the second
        // key's index 3 - j would be -1.
        const float t = std::min(static_cast<float>(cases[i].units - 16) * scale, 4.0f - 0.00001f);
        const int j = static_cast<int>(t);
        EXPECT_EQ(j, cases[i].j);
        const int w = static_cast<int>(std::lround((t - j) * 255.0f));
        // Time runs against the key order, hence 4 - j and 3 - j. With 2000 units t is 2.604, so j
        // is 2 and w is 154: from key 2 (100) towards key 1 (50), a red of about 70.
        const ColorRGBA32 expected = BlendPackedColors(animator->m_ColorAnimation[4 - j], animator->m_ColorAnimation[3 - j],
                                                       static_cast<std::uint32_t>(w));
        EXPECT_EQ(At(i).color, expected);
    }
    // Full life sits at the birth colour.
    EXPECT_NEAR(At(0).color.r, 0, 1);

    // A negative or NaN largest energy never reads before the first key.
    for (float maxEnergy : {-3.0f, std::nanf("")})
    {
        emitter->m_MaxEnergy = maxEnergy;
        emitter->UpdateParticles(0.016f);
        // Both values must act as position zero, which is the last key with no blending.
        EXPECT_EQ(At(0).color, animator->m_ColorAnimation[4]) << maxEnergy;
    }
}

// Compares twenty frames with formulas for the whole run, so an error in the order of damping,
// force and movement builds up and shows.
TEST_F(ParticleAnimatorTest, MotionFollowsItsClosedForms)
{
    animator->m_DoesAnimateColor = false;
    animator->m_Damping = 0.5f;
    animator->m_Force = {0.0f, -10.0f, 0.0f};
    animator->m_SizeGrow = 1.0f;
    const Vector3f v0{3.0f, 4.0f, 0.0f};
    // 1 << 20 units are 1024 seconds, so the particle outlives the run.
    Add(1 << 20, v0, 0.5f);
    // A second system turning about z, without force or damping.
    GameObject& turning = MakeObject("Turning", Vector3f::zero, {EllipsoidParticleEmitter::kClassID, ParticleAnimator::kClassID});
    auto& turningEmitter = Get<EllipsoidParticleEmitter>(turning);
    turningEmitter.SetEmit(false);
    const float omega = 2.0f;
    Get<ParticleAnimator>(turning).m_WorldRotationAxis = {0.0f, 0.0f, omega};
    turningEmitter.EmitParticle(Vector3f::zero, {1.0f, 0.0f, 0.0f}, 1.0f, 100.0f, ColorRGBA32{});

    const float dt = kDeltaTime;
    const int n = 20;
    for (int frame = 0; frame < n; ++frame)
        Frame();

    const float d = std::pow(0.5f, dt);
    const float dn = std::pow(d, static_cast<float>(n));
    // The formula below fixes the order within a step: v1 = v0 d + F, so damping comes before the
    // force. The position then moves by the new velocity, as its sum starts at v1 and not at v0.
    const Vector3f force{0.0f, -10.0f * dt, 0.0f};
    // v_n = v0 d^n + F (1 − d^n) / (1 − d); the position sums v_1 … v_n times dt.
    const Vector3f vn = v0 * dn + force * ((1.0f - dn) / (1.0f - d));
    const Vector3f sum = v0 * (d * (1.0f - dn) / (1.0f - d)) +
                         force * ((static_cast<float>(n) - d * (1.0f - dn) / (1.0f - d)) / (1.0f - d));
    EXPECT_VECTOR_NEAR(At(0).velocity, vn, 1e-4f);
    EXPECT_VECTOR_NEAR(emitter->GetPositions()[0], sum * dt, 1e-4f);
    // A growth of 1 doubles the size each second, taken as a factor of 2^dt per frame.
    EXPECT_NEAR(At(0).size, 0.5f * std::pow(std::pow(2.0f, dt), static_cast<float>(n)), 1e-5f);

    // Each step turns by atan(ω dt) and lengthens by √(1 + (ω dt)²).
    const Vector3f turned = turningEmitter.GetParticleArray()[0].velocity;
    const float angle = static_cast<float>(n) * std::atan(omega * dt);
    // Half of n stands in for the square root in each step's length factor.
    const float length = std::pow(1.0f + omega * dt * omega * dt, static_cast<float>(n) / 2.0f);
    EXPECT_VECTOR_NEAR(turned, (Vector3f{std::cos(angle) * length, std::sin(angle) * length, 0.0f}), 1e-4f);
}

TEST_F(ParticleAnimatorTest, TheRandomForceDrawsZThenYThenX)
{
    animator->m_DoesAnimateColor = false;
    animator->m_RndForce = {1.0f, 2.0f, 4.0f};
    Add(5000);
    Add(5000);
    // Half a second turns the force range {1, 2, 4} into the velocity range q = {0.5, 1, 2} used
    // below. It costs 512 of the 5000 units, so both particles live.
    emitter->UpdateParticles(0.5f);
    TestLcg random;
    for (int i = 0; i < 2; ++i)
    {
        // Declarators in one declaration run from left to right, which fixes the order z, y, x.
        // Drawing inside the braces of the vector below would take x first.
        const float tz = random.Unit(), ty = random.Unit(), tx = random.Unit();
        const Vector3f q{0.5f, 1.0f, 2.0f};
        // A draw of 0 gives +q and a draw near 1 gives almost -q, so the sign of the interpolation
        // is tested as well as its range.
        const Vector3f expected{TestLerp(q.x, -q.x, tx), TestLerp(q.y, -q.y, ty), TestLerp(q.z, -q.z, tz)};
        EXPECT_VECTOR_NEAR(At(i).velocity, expected, 1e-6f);
    }
}

TEST_F(ParticleAnimatorTest, StopSimulationFreezesEverything)
{
    Add(5000, {1.0f, 0.0f, 0.0f});
    emitter->UpdateParticles(0.016f);
    // A copy, not a reference: the updates below work on the same array, and a reference would
    // compare the particle with itself.
    const Particle before = At(0);
    const Vector3f position = emitter->GetPositions()[0];
    const MinMaxAABB bounds = emitter->GetFrameInfo().bounds;
    animator->m_StopSimulation = true;
    for (int frame = 0; frame < 5; ++frame)
        emitter->UpdateParticles(0.016f);
    EXPECT_EQ(At(0).energy, before.energy);
    EXPECT_EQ(At(0).color, before.color);
    EXPECT_EQ(emitter->GetPositions()[0], position);
    EXPECT_EQ(emitter->GetFrameInfo().bounds, bounds);
}

TEST_F(ParticleAnimatorTest, EnergiesNeverWrap)
{
    Add(INT_MAX);
    // -2^31 units: the lowest energy there is, plus the one unit emission adds.
    emitter->EmitParticle(Vector3f::zero, Vector3f::zero, 1.0f, -2097152.0f, ColorRGBA32{});
    ASSERT_EQ(At(1).energy, INT_MIN + 1);
    // A negative step (a script simulating backwards) on the longest life.
    emitter->UpdateParticles(-1.0f);
    // One second backwards would add 1024 units to INT_MAX; the energy must stay at the limit
    // instead.
    EXPECT_EQ(At(0).energy, INT_MAX);
    // The largest step: the longest life keeps one unit, the shortest dies.
    emitter->UpdateParticles(1e30f);
    // One unit left means the step was held at INT_MAX - 1. For the other particle, -2147483647 -
    // 2147483646 would wrap in 32 bits to 3, a live energy, so the subtraction must not wrap.
    ASSERT_EQ(emitter->GetParticleCount(), 1);
    EXPECT_EQ(At(0).energy, 1);
}

TEST_F(ParticleAnimatorTest, AnAutodestructingSystemGoesOnceItsParticlesAreGone)
{
    // Taken now because the object is gone by the end, when only the ID can still be asked about.
    const std::int32_t id = m_Object->GetInstanceID();
    animator->SetAutodestruct(true);
    EXPECT_EQ(animator->GetAutodestructState(), 1);
    Add(40);
    Frame();
    // The state moves from 1 to 2 once a frame has run with a live particle.
    EXPECT_EQ(animator->GetAutodestructState(), 2);
    // The frame limit keeps a particle that fails to die from hanging the test; the assertion
    // after the loop then reports it.
    for (int frame = 0; frame < 4 && emitter->GetParticleCount() > 0; ++frame)
        Frame();
    ASSERT_EQ(emitter->GetParticleCount(), 0);
    // One more frame lets the animator act on an emitter that is now empty.
    Frame();
    ASSERT_TRUE(Alive(id)) << "destroyed by the delayed-call manager, not at once";
    GetDelayedCallManager()->Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_FALSE(Alive(id));
}

TEST_F(ParticleAnimatorTest, AnEmitterThatNeverEmittedIsNotDestroyed)
{
    // Created with emission off: emitted-ever is never set.
    GameObject& quiet = MakeObject("Quiet", Vector3f::zero, {ParticleAnimator::kClassID});
    Get<ParticleAnimator>(quiet).SetAutodestruct(true);
    std::string error;
    // The object is inactive while the emitter is added, so no frame can emit before
    // SetEmit(false) takes effect.
    quiet.Deactivate(0);
    auto* quietEmitter = static_cast<ParticleEmitter*>(AddComponent(quiet, EllipsoidParticleEmitter::kClassID, nullptr, &error));
    ASSERT_NE(quietEmitter, nullptr) << error;
    quietEmitter->SetEmit(false);
    quiet.Activate(0);
    for (int frame = 0; frame < 5; ++frame)
    {
        Frame();
        // Runs the delayed calls in every frame, so that a destruction queued by mistake would be
        // carried out and seen.
        GetDelayedCallManager()->Update(DelayedCallManager::kRunDynamicFrameRate);
    }
    EXPECT_TRUE(Alive(quiet.GetInstanceID()));
    // Once it has emitted and stopped, it goes.
    quietEmitter->SetEmit(true);
    Frame();
    quietEmitter->SetEmit(false);
    for (int frame = 0; frame < 5 && Alive(quiet.GetInstanceID()); ++frame)
    {
        Frame();
        GetDelayedCallManager()->Update(DelayedCallManager::kRunDynamicFrameRate);
    }
    EXPECT_FALSE(Alive(quiet.GetInstanceID()));
}
