// Sampling of an Animation component: weights by layer, cross-fades frame by frame, the
// queue, curve bindings (transforms, fields of components, material attributes) and
// sampling a clip without a component.

#include "Tests/Runtime/Animation/AnimationSceneFixture.h"

#include "Runtime/Input/TimeManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class AnimationBlend : public AnimationSceneTest
{
protected:
    // A clip holding the root's x position at a constant value.
    AnimationClip* ConstantClip(const char* name, float x)
    {
        // The start and end values are equal, so the sampled position does not depend on the
        // state's time.
        return MakeMoveClip(name, "", 1.0f, x, x, kWrapModeLoop);
    }
    float RootX() { return TransformOf(m_Root).GetLocalPosition().x; }

    // RootX() reads through this pointer, so a test has to create the object first.
    GameObject* m_Root = nullptr;
};

struct WeightCase
{
    const char* name;
    struct StateSetting
    {
        const char* state;
        int layer;
        float weight;
    };
    std::vector<StateSetting> states;
    float expectedX;
};

// Each case lists the states to enable and the x position their blend must give. With A and B at
// 0.5 each, that is 0.5 * 10 + 0.5 * 20 = 15. The layered case comes to 20.5 / 0.825, about 24.85.
TEST_F(AnimationBlend, WeightsFollowLayersFromTheHighestDown)
{
    // Values A 10, B 20, C 40.
    const WeightCase cases[] = {
        {"two halves on one layer give the average", {{"A", 0, 0.5f}, {"B", 0, 0.5f}}, 15.0f},
        {"a higher layer takes all", {{"A", 1, 1.0f}, {"B", 0, 1.0f}}, 10.0f},
        // 0.3, then C (the greater name) 0.35, then B 0.175; normalised over 0.825.
        {"each lower state takes half of what remains",
         {{"A", 1, 0.3f}, {"B", 0, 0.5f}, {"C", 0, 0.5f}},
         (0.3f * 10.0f + 0.35f * 40.0f + 0.175f * 20.0f) / 0.825f},
        {"a single state below weight 1 is normalised", {{"B", 0, 0.25f}}, 20.0f},
    };
    for (const WeightCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Rebuilds the fixture by hand so that no state or weight carries over between cases. The
        // calls stay paired: this TearDown ends the previous SetUp, and gtest's own TearDown ends
        // the last one.
        TearDown();
        SetUp();
        m_Root = MakeObject("Root");
        Animation* animation = AddAnimation(
            m_Root, {ConstantClip("A", 10.0f), ConstantClip("B", 20.0f), ConstantClip("C", 40.0f)});
        for (const auto& setting : c.states)
        {
            AnimationState* state = animation->GetState(setting.state);
            ASSERT_NE(state, nullptr);
            state->SetEnabled(true);
            state->SetLayer(setting.layer);
            // The layer has just changed, so a new sort is requested before Sample() blends the
            // states.
            state->AddOwnerRequest(AnimationState::kRequestResort);
            state->SetWeight(setting.weight);
        }
        animation->Sample();
        EXPECT_NEAR(RootX(), c.expectedX, 1e-4f);
    }
}

// The weights move by 0.5 per frame, so one frame covers half of the 0.25 second fade. Out already
// falls to 0.5 in the frame that starts the fade, while In begins to rise one frame later.
TEST_F(AnimationBlend, ACrossFadeStartedFromUpdateMovesTheWeightsFrameByFrame)
{
    m_Root = MakeObject("Root");
    Animation* animation = AddAnimation(m_Root, {ConstantClip("Out", 10.0f), ConstantClip("In", 30.0f)});
    animation->Play("Out", Animation::kStopSameLayer);
    Frame();
    Frame();
    AnimationState* out = animation->GetState("Out");
    AnimationState* in = animation->GetState("In");
    struct Expected
    {
        float in;
        bool inFading;
        float out;
        bool outEnabled;
    };
    // Reaching the target and ending the fade are separate steps: Out is at 0 one frame before it
    // is disabled, and In is at 1 one frame before IsFading() turns false. The expected x
    // positions are 10, 30, 30 and 30.
    const Expected frames[] = {{0.0f, true, 0.5f, true}, {0.5f, true, 0.0f, true}, {1.0f, true, 0.0f, false},
                               {1.0f, false, 0.0f, false}};
    for (std::size_t f = 0; f < std::size(frames); ++f)
    {
        SCOPED_TRACE(f);
        // The frame is split into its parts here instead of calling Frame(), so that the fade can
        // start between the time update and the animation update.
        GetTimeManager()->Update();
        // As a script's Update would: the manager runs later in the same frame.
        if (f == 0)
            animation->CrossFade("In", 0.25f, Animation::kStopSameLayer);
        m_Manager->Update();
        EXPECT_NEAR(in->GetWeight(), frames[f].in, 1e-5f);
        EXPECT_EQ(in->IsFading(), frames[f].inFading);
        EXPECT_NEAR(out->GetWeight(), frames[f].out, 1e-5f);
        EXPECT_EQ(out->GetEnabled(), frames[f].outEnabled);
        // A disabled state or a weight of at most 0.0001 counts as nothing. In the first row only
        // Out counts, giving 0.5 * 10 / 0.5 = 10. At least one weight is positive in each row, so
        // the divisor is not zero.
        const float wOut = out->GetEnabled() && out->GetWeight() > 0.0001f ? out->GetWeight() : 0.0f;
        const float wIn = in->GetWeight() > 0.0001f ? in->GetWeight() : 0.0f;
        EXPECT_NEAR(RootX(), (wOut * 10.0f + wIn * 30.0f) / (wOut + wIn), 1e-4f);
    }
}

TEST_F(AnimationBlend, QueuedStatesWaitForTheirLayerAndStoppedClonesAreDropped)
{
    m_Root = MakeObject("Root");
    AnimationClip* first = MakeMoveClip("First", "", 0.25f, 1.0f, 1.0f, kWrapModeOnce);
    Animation* animation = AddAnimation(m_Root, {first, ConstantClip("Next", 5.0f)});
    animation->Play("First", Animation::kStopSameLayer);
    AnimationState* clone = animation->QueueCrossFade("Next", 0.0f, Animation::kCompleteOthers, Animation::kStopSameLayer);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetName(), "Next - Queued Clone");
    // The three states are First, Next and the queued clone.
    EXPECT_EQ(animation->GetStateCount(), 3);
    Frame();
    EXPECT_FALSE(clone->GetEnabled());
    EXPECT_FALSE(animation->IsPlayingState("Next"));
    Frame();
    Frame();
    // The question uses the original name, yet it turns true when the clone runs. The fade length
    // is 0, so x goes straight from First's 1 to Next's 5.
    EXPECT_TRUE(animation->IsPlayingState("Next"));
    EXPECT_NEAR(RootX(), 5.0f, 1e-5f);

    // Queued and stopped again and again: waiting clones do not pile up.
    for (int i = 0; i < 5; ++i)
    {
        animation->QueueCrossFade("First", 0.0f, Animation::kCompleteOthers, Animation::kStopSameLayer);
        animation->Stop();
        Frame();
    }
    // Five more clones were queued in the loop, so the count would exceed 3 if the stopped ones
    // stayed.
    EXPECT_LE(animation->GetStateCount(), 3);
    EXPECT_TRUE(animation->GetQueue().empty());
}

TEST_F(AnimationBlend, RotationsOnOppositeHemispheresBlendOnTheShorterArc)
{
    m_Root = MakeObject("Root");
    // Builds a clip that holds one rotation, with a separate curve for each quaternion component.
    // Equal values and zero slopes at both keys keep it constant.
    auto rotationClip = [&](const char* name, Quaternionf q) {
        AnimationClip* clip = MakeClip(name, kWrapModeLoop);
        const char* parts[] = {"m_LocalRotation.x", "m_LocalRotation.y", "m_LocalRotation.z", "m_LocalRotation.w"};
        const float values[] = {q.x, q.y, q.z, q.w};
        for (int i = 0; i < 4; ++i)
        {
            AnimationCurve curve;
            curve.AddKey(Keyframe(0.0f, values[i], 0.0f, 0.0f));
            curve.AddKey(Keyframe(1.0f, values[i], 0.0f, 0.0f));
            clip->SetCurve("", Transform::kClassID, PPtr<Object>(), parts[i], &curve);
        }
        return clip;
    };
    // 10 degrees either side of identity about y; the second given as its negation.
    const float s = std::sin(0.0872665f);
    const float c = std::cos(0.0872665f);
    Animation* animation = AddAnimation(m_Root, {rotationClip("P", {0, s, 0, c}), rotationClip("N", {0, s, 0, -c})});
    for (const char* name : {"P", "N"})
    {
        animation->GetState(name)->SetEnabled(true);
        animation->GetState(name)->SetWeight(0.5f);
    }
    animation->Sample();
    const Quaternionf q = TransformOf(m_Root).GetLocalRotation();
    // N flipped is (0, -s, 0, c): the average is the identity.
    EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-5f);
    // The y parts s and -s cancel. The check of w ignores its sign because q and -q are the same
    // rotation.
    EXPECT_NEAR(q.y, 0.0f, 1e-5f);
}

// Add runs from 1 to 2, so at 0.5 seconds its change since the first key is 0.5. With the weight
// of 2 capped at 1 the result is 3.5; uncapped it would be 4, and adding the full value would give
// 4.5.
TEST_F(AnimationBlend, AnAdditiveStateAddsItsChangeSinceTheFirstKeyWithItsWeightCappedAtOne)
{
    m_Root = MakeObject("Root");
    Animation* animation = AddAnimation(m_Root, {ConstantClip("Base", 3.0f),
                                                 MakeMoveClip("Add", "", 1.0f, 1.0f, 2.0f, kWrapModeClampForever)});
    animation->Play("Base", Animation::kStopSameLayer);
    AnimationState* add = animation->GetState("Add");
    add->SetBlendMode(kAnimationBlendModeAdditive);
    add->SetEnabled(true);
    add->SetWeight(2.0f);
    add->SetTime(0.5f);
    animation->Sample();
    EXPECT_NEAR(RootX(), 3.0f + 0.5f, 1e-5f);
    // At the first key the change is 0, so the base value remains although the state is enabled
    // with a high weight.
    add->SetTime(0.0f);
    animation->Sample();
    EXPECT_NEAR(RootX(), 3.0f, 1e-5f);
}
} // namespace
