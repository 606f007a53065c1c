// One state on its own: time wrapping, which events an advance fires (across loop wraps,
// ping-pong turns, the end of a Once clip and a change of direction), fades and the
// automatic stop.

#include "Tests/Runtime/Animation/AnimationSceneFixture.h"

#include "Runtime/Input/TimeManager.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{
// These tests drive animation states directly through Advance, which takes an absolute time rather
// than a step, and read back the events, weight and time that result. PrepareState builds one clip
// with three events on a new object and returns its state. Fired events reach m_Receiver, whose
// deliveries are compared in order. Tests that loop over rows rebuild the scene for each row, so
// that neither events nor state carry over. The last test plays through whole frames instead,
// because its callbacks may destroy the clip or the component in the middle of an update.
struct WrapTimeCase
{
    float time;
    int mode;
    float expected;
};

TEST(WrapAnimationTime, FoldsEachModeIntoTheRange)
{
    const AnimationClip::Range range{0.0f, 1.0f};
    // Loop folds by whole lengths, so 2.5 gives 0.5 and -0.25 comes round to 0.75. Ping-pong
    // reflects at the end: 1.5 is 0.5 past it and gives 0.5. Once and ClampForever hold the nearer
    // end. The default mode and the unlisted value 3 leave 1.5 as it is.
    const WrapTimeCase cases[] = {
        {2.5f, kWrapModeLoop, 0.5f},      {-0.25f, kWrapModeLoop, 0.75f}, {1.5f, kWrapModePingPong, 0.5f},
        {1.5f, kWrapModeOnce, 1.0f},      {-0.5f, kWrapModeClampForever, 0.0f},
        {1.5f, kWrapModeDefault, 1.5f},   {1.5f, 3, 1.5f}, {0.25f, kWrapModeLoop, 0.25f},
    };
    for (const WrapTimeCase& c : cases)
        EXPECT_FLOAT_EQ(WrapAnimationTime(c.time, range, c.mode), c.expected) << c.time << " mode " << c.mode;
}

// One row of the event test. The steps are time differences that the test sums into the absolute
// times Advance takes, and one fired list covers all steps together.
struct EventCase
{
    const char* name;
    int wrapMode;
    float startTime;
    float speed;
    std::vector<float> steps;
    std::vector<std::string> fired;
    float wrappedAfter;
};

// Gives each test a single state whose event times are known, without starting playback: the state
// still has to be enabled by the test.
class AnimationStateEvents : public AnimationSceneTest
{
protected:
    // A clip of length 1 with events "a" at 0.1, "b" at 0.5 and "c" at 0.95.
    AnimationState& PrepareState(int wrapMode)
    {
        AnimationClip* clip = MakeMoveClip("Clip", "", 1.0f, 0.0f, 1.0f, wrapMode);
        // Events go into the clip before the component is given it, in ascending time order. The
        // first pair names its type so that the braced pairs after it can convert to it.
        for (auto [time, name] : {std::pair{0.1f, "a"}, {0.5f, "b"}, {0.95f, "c"}})
        {
            AnimationEvent event;
            event.time = time;
            event.functionName = name;
            clip->AddEvent(event);
        }
        GameObject* object = MakeObject("Root");
        m_Animation = AddAnimation(object, {clip});
        return *m_Animation->GetState("Clip");
    }
    // Set by each PrepareState call. Advance needs the component next to the state, so the tests
    // pass this one.
    Animation* m_Animation = nullptr;
};

TEST_F(AnimationStateEvents, AnAdvanceFiresTheEventsItPassesInPlayOrder)
{
    // The first step after a reset is expected to fire only an event exactly at the time reached:
    // 0.0 to 0.5 gives b without a, and 0.6 back to 0.3 passes b silently. Later steps fire what
    // they cross. In the loop row 0.9 to 1.2 crosses c at 0.95, wraps and crosses a, ending at
    // 0.2. In the ping-pong row the same step meets c going up and again coming down, ending at
    // 0.8.
    const EventCase cases[] = {
        {"loop wrap", kWrapModeLoop, 0.8f, 1.0f, {0.1f, 0.3f}, {"c", "a"}, 0.2f},
        {"ping-pong turn at the stop", kWrapModePingPong, 0.8f, 1.0f, {0.1f, 0.3f}, {"c", "c"}, 0.8f},
        {"once ends at the stop", kWrapModeOnce, 0.4f, 1.0f, {0.05f, 0.75f}, {"b", "c"}, 0.0f},
        {"backwards after a speed change", kWrapModeLoop, 0.6f, -1.0f, {0.3f, 0.3f}, {"a"}, 0.0f},
        {"an event at the reached time fires", kWrapModeClampForever, 0.0f, 1.0f, {0.5f}, {"b"}, 0.5f},
        {"a reset cursor skips what lies before", kWrapModeClampForever, 0.2f, 1.0f, {0.2f}, {}, 0.4f},
    };
    for (const EventCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp for this test, so each row tears that scene down and
        // sets up another. The calls stay paired with the final TearDown, and the row begins with
        // no recorded deliveries.
        TearDown();
        SetUp();
        AnimationState& state = PrepareState(c.wrapMode);
        state.SetEnabled(true);
        state.SetWeight(1.0f);
        state.SetTime(c.startTime);
        state.SetSpeed(c.speed);
        // Read after the state is enabled, so that the first step is measured from the same
        // moment. Kept as a double because the steps are summed into it.
        double global = GetTimeManager()->GetCurTime();
        for (float step : c.steps)
        {
            global += step;
            // Calling the state directly leaves the manager out, so nothing but these steps moves
            // it.
            state.Advance(global, *m_Animation);
        }
        std::vector<std::string> fired;
        for (const auto& delivery : m_Receiver.deliveries)
            fired.push_back(delivery.function);
        EXPECT_EQ(fired, c.fired);
        // For the Once row the expected 0 is the time of a stopped state: 0.4 + 0.05 + 0.75 = 1.2
        // lies beyond the clip's end at 1.
        EXPECT_NEAR(state.GetWrappedTime(), c.wrappedAfter, 1e-5f);
    }
}

TEST_F(AnimationStateEvents, AOnceStateStopsInTheAdvanceThatPassesItsEnd)
{
    AnimationState& state = PrepareState(kWrapModeOnce);
    state.SetEnabled(true);
    state.SetWeight(1.0f);
    const double now = GetTimeManager()->GetCurTime();
    EXPECT_FALSE(state.Advance(now + 0.5, *m_Animation));
    // The result is true just for the advance that stops the state. From the same start, 0.5 is
    // still inside the clip of length 1, while 1.25 is past its end. The stop clears the enabled
    // flag and the weight but records the end, 1, as the time at stop.
    EXPECT_TRUE(state.Advance(now + 1.25, *m_Animation));
    EXPECT_FALSE(state.GetEnabled());
    EXPECT_FLOAT_EQ(state.GetTimeAtStop(), 1.0f);
    EXPECT_FLOAT_EQ(state.GetWeight(), 0.0f);
}

TEST_F(AnimationStateEvents, AClampForeverStateNeverStops)
{
    AnimationState& state = PrepareState(kWrapModeClampForever);
    state.SetEnabled(true);
    const double now = GetTimeManager()->GetCurTime();
    // Five lengths in one step still returns false: the wrapped time is held at the end while the
    // state stays enabled.
    EXPECT_FALSE(state.Advance(now + 5.0, *m_Animation));
    EXPECT_TRUE(state.GetEnabled());
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 1.0f);
}

TEST_F(AnimationStateEvents, SetupFadeKeepsTheFasterSpeedAndAZeroFadeArrivesNextAdvance)
{
    AnimationState& state = PrepareState(kWrapModeLoop);
    state.SetEnabled(true);
    // Fade speed is the weight still to cover divided by the fade length: from 0 to 1 in 0.25 s is
    // 4. Asking for the same target in 0.5 s would need only 2, so the faster 4 stays. A new
    // target of 0.5 replaces the fade, even though its speed, 0.5 / 0.5 = 1, is slower.
    state.SetupFade(1.0f, 0.25f, false);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 4.0f);
    state.SetupFade(1.0f, 0.5f, false);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 4.0f);
    state.SetupFade(0.5f, 0.5f, false);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 1.0f);

    state.SetWeightImmediate(0.75f, false);
    // A zero length cannot be divided by, so a speed of 1000 stands in for it. The fade counts as
    // running until an advance ends it; 0.01 s at that speed could cover a weight of 10, more than
    // any fade from 0 to 1 needs.
    state.SetupFade(0.75f, 0.0f, false);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 1000.0f);
    const double now = GetTimeManager()->GetCurTime();
    state.Advance(now + 0.01, *m_Animation);
    EXPECT_FALSE(state.IsFading());
    EXPECT_FLOAT_EQ(state.GetWeight(), 0.75f);
}

TEST_F(AnimationStateEvents, AStateEnabledLaterMeasuresItsFirstStepFromThen)
{
    AnimationState& state = PrepareState(kWrapModeLoop);
    // Lets 1/8 s pass between the state's creation and its enabling. Counting from creation would
    // add 0.125 * 2 = 0.25 to the expected 0.1 * 2 = 0.2.
    Frame();
    state.SetEnabled(true);
    state.SetSpeed(2.0f);
    state.Advance(GetTimeManager()->GetCurTime() + 0.1, *m_Animation);
    EXPECT_NEAR(state.GetTime(), 0.2, 1e-6);
}

// The method may change the clip or the component while the event is delivered.
TEST_F(AnimationStateEvents, EventsMayChangeOrDestroyWhatIsPlaying)
{
    // The component pointer is passed by reference so that an action that destroys it can also
    // clear the test's copy, which ends the frame loop.
    struct Case
    {
        const char* name;
        std::function<void(AnimationSceneTest&, Animation*&, AnimationClip*)> act;
    };
    const Case cases[] = {
        {"adds events to the clip",
         [](AnimationSceneTest&, Animation*&, AnimationClip* clip) {
             AnimationEvent extra;
             extra.time = 0.05f;
             extra.functionName = "x";
             // Fifty additions make the event list grow while one of its events is being
             // delivered, and 0.05 comes before the clip's own events, so positions in the list
             // may change as well.
             for (int i = 0; i < 50; ++i)
                 clip->AddEvent(extra);
         }},
        {"removes its own clip",
         [](AnimationSceneTest&, Animation*& animation, AnimationClip* clip) { animation->RemoveClip(*clip); }},
        {"destroys the clip", [](AnimationSceneTest&, Animation*&, AnimationClip* clip) { DestroySingleObject(clip); }},
        {"destroys the component", [](AnimationSceneTest&, Animation*& animation, AnimationClip*) {
             DestroySingleObject(animation);
             animation = nullptr;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        AnimationState& state = PrepareState(kWrapModeLoop);
        // The clip and the component are copied out here because the state may vanish with either
        // of them; the state is not touched after this line.
        AnimationClip* clip = state.GetClip();
        Animation* animation = m_Animation;
        bool acted = false;
        m_Receiver.onEvent = [&](AnimationEvent&, AnimationState&) {
            // Just the first event acts. Afterwards the clip may be gone, so a second call with
            // the same pointer would be invalid.
            if (!acted)
                c.act(*this, animation, clip);
            acted = true;
        };
        animation->Play("Clip", Animation::kStopSameLayer);
        // Twelve frames of 1/8 s cover 1.5 s, more than one pass of the clip, so frames also run
        // after the action. Reaching the end of them is the main check.
        for (int i = 0; i < 12 && animation != nullptr; ++i)
            Frame();
        EXPECT_TRUE(acted);
        // The callback holds references to locals of this iteration, so it is removed before they
        // go out of scope.
        m_Receiver.onEvent = nullptr;
    }
}
} // namespace
