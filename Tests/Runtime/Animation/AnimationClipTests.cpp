// The clip in memory: its initial state, setting and removing curves by property,
// events, ranges, cropping, and how every change ends (ranges forgotten, users told,
// dirty bits).

#include "Runtime/Animation/AnimationClip.h"
#include "Tests/Runtime/Animation/ClipTestSupport.h"
#include "Tests/Runtime/Animation/CurveTestValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace clip_test;

namespace
{
// Class IDs passed to SetCurve. With the Transform ID, position, rotation and scale properties go
// to lists of their own; the tests use the light ID for curves that belong in the float list.
constexpr int kTransformID = 4;
constexpr int kLightID = 108;

// One entry per callback, in call order. An entry is null when a clip reports its destruction.
struct CallbackLog
{
    std::vector<AnimationClip*> calls;
};

// The callback is a plain function with no context argument, so it reaches the log through this
// shared static. The log outlives each test and has to be cleared before calls are counted.
CallbackLog& Calls()
{
    static CallbackLog log;
    return log;
}

// Stores the pointer without following it, because it can be null.
void RecordClipChange(AnimationClip* clip, AnimationClip::UsersList&)
{
    Calls().calls.push_back(clip);
}

// Installs the recording callback for one test and removes it again.
class ClipFixture : public testing::Test
{
protected:
    // The log is emptied before the callback is installed, so calls from an earlier test are not
    // counted.
    void SetUp() override
    {
        Calls().calls.clear();
        AnimationClip::SetClipChangedCallback(&RecordClipChange);
    }
    void TearDown() override { AnimationClip::SetClipChangedCallback(nullptr); }

    // A clip with its change record and dirty bits cleared.
    static ObjectHandle<AnimationClip> QuietClip()
    {
        // Both records are cleared after the creation, so whatever a test then finds comes from
        // its own changes.
        ObjectHandle<AnimationClip> clip = CreateClip();
        clip->ClearDirtyBits(Object::kDirtyMask);
        Calls().calls.clear();
        return clip;
    }
    // True when all bits of the mask are set; a partly set mask counts as not dirty.
    static bool IsDirty(const AnimationClip& clip) { return (clip.GetFlagWord() & Object::kDirtyMask) == Object::kDirtyMask; }
};

// Takes the curve by reference, so it can set but not remove one. Tests that remove a curve call
// SetCurve with a null pointer themselves.
void SetCurveTo(AnimationClip& clip, const char* path, int classID, PPtr<Object> script, const char* property,
                const AnimationCurve& curve)
{
    clip.SetCurve(path, classID, script, property, &curve);
}

// Keeps the stored order, so a test can check the order as well as the times.
std::vector<float> EventTimes(const AnimationClip& clip)
{
    std::vector<float> times;
    for (const AnimationEvent& event : clip.GetEvents())
        times.push_back(event.time);
    return times;
}
} // namespace

TEST_F(ClipFixture, StartsWithTheInitialValuesAndForgetsItsRangesWhenAwoken)
{
    // The object is left without its awake here, so that the state before and after AwakeAfterLoad
    // can be compared.
    ObjectHandle<AnimationClip> clip = settings_test::CreateManagedObject<AnimationClip>();
    EXPECT_EQ(clip->GetSampleRate(), 60.0f);
    EXPECT_EQ(clip->GetWrapMode(), kWrapModeDefault);
    EXPECT_FALSE(clip->GetCompressed());
    EXPECT_TRUE(clip->GetRotationCurves().empty() && clip->GetFloatCurves().empty() && clip->GetEvents().empty());
    // Before the awake the cached ranges are (0, 0).
    EXPECT_EQ(clip->GetRange(), AnimationClip::Range(0.0f, 0.0f));
    EXPECT_TRUE(Calls().calls.empty());

    clip->AwakeAfterLoad(AwakeMode::None);
    ASSERT_EQ(Calls().calls.size(), 1u);
    EXPECT_EQ(Calls().calls[0], clip.get());
    // An empty range has its start at plus infinity and its end at minus infinity, so the first
    // time added to it becomes both ends.
    EXPECT_EQ(clip->GetRange(), AnimationClip::Range(kInf, -kInf));
    EXPECT_EQ(clip->GetRangeWithWrap(), AnimationClip::Range(kInf, -kInf));
}

// The callback gets null instead of the dying clip, so users cannot go on holding a pointer to it.
TEST_F(ClipFixture, DestructionTellsTheUsersWithNoClip)
{
    ObjectHandle<AnimationClip> clip = QuietClip();
    clip.reset();
    ASSERT_EQ(Calls().calls.size(), 1u);
    EXPECT_EQ(Calls().calls[0], nullptr);
}

TEST_F(ClipFixture, SingleComponentsOfAPositionMergeIntoOneCurve)
{
    ObjectHandle<AnimationClip> clip = QuietClip();
    // One component creates the whole vector record. The components not yet set are 0, so the
    // second key reads (0, 2, 0).
    SetCurveTo(*clip, "Arm", kTransformID, PPtr<Object>(), "m_LocalPosition.y", LinearCurve(0.0f, 0.0f, 1.0f, 2.0f));
    ASSERT_EQ(clip->GetPositionCurves().size(), 1u);
    // This reference is used again after the next SetCurve. That works because the call changes
    // the existing record and does not append another, which could move the list.
    const Vector3Curve& record = clip->GetPositionCurves()[0];
    EXPECT_EQ(record.path, "Arm");
    ASSERT_EQ(record.curve.GetKeyCount(), 2);
    EXPECT_EQ(record.curve.GetKey(1).value, Vector3f(0, 2, 0));
    EXPECT_TRUE(IsDirty(*clip));
    EXPECT_EQ(Calls().calls.size(), 1u);

    // The script's spelling of the property reaches the same record; its key times join.
    SetCurveTo(*clip, "Arm", kTransformID, PPtr<Object>(), "localPosition.x", LinearCurve(0.5f, 1.0f, 2.0f, 4.0f));
    ASSERT_EQ(clip->GetPositionCurves().size(), 1u);
    std::vector<float> times;
    for (const KeyframeTpl<Vector3f>& key : record.curve.GetKeys())
        times.push_back(key.time);
    // The result has the union of both curves' key times: 0 and 1 from y, 0.5 and 2 from x.
    EXPECT_EQ(times, (std::vector<float>{0.0f, 0.5f, 1.0f, 2.0f}));
    EXPECT_EQ(record.curve.GetKey(3).value.x, 4.0f);
    // The x curve starts at 0.5 with the value 1, and before its first key it holds that value, so
    // x is 1 at time 0.
    EXPECT_EQ(record.curve.GetKey(0).value.x, 1.0f);
    EXPECT_EQ(clip->GetRange(), AnimationClip::Range(0.0f, 2.0f));
}

// The record is added before the component letter is checked. A bad letter therefore leaves an
// empty rotation record behind, and the call still tells the users and marks the clip dirty.
TEST_F(ClipFixture, AnInvalidComponentLogsAndKeepsTheAppendedRecord)
{
    ObjectHandle<AnimationClip> clip = QuietClip();
    ReportRecorder reports;
    SetCurveTo(*clip, "Head", kTransformID, PPtr<Object>(), "m_LocalRotation.q", LinearCurve(0, 0, 1, 1));
    ASSERT_EQ(reports.Get().size(), 1u);
    EXPECT_EQ(reports.Get()[0].message, "Can't assign curve because m_LocalRotation.q is not a valid Transform property.");
    EXPECT_EQ(reports.Get()[0].file, "..\\..\\Runtime\\Animation\\AnimationClip");
    EXPECT_EQ(reports.Get()[0].mode & kLogModeError, kLogModeError);
    ASSERT_EQ(clip->GetRotationCurves().size(), 1u);
    EXPECT_EQ(clip->GetRotationCurves()[0].curve.GetKeyCount(), 0);
    EXPECT_EQ(Calls().calls.size(), 1u);
    EXPECT_TRUE(IsDirty(*clip));

    // w is a rotation component but not a position one.
    SetCurveTo(*clip, "Head", kTransformID, PPtr<Object>(), "m_LocalRotation.w", LinearCurve(0, 1, 1, 1));
    // The valid component fills the record left by the failed call, which now has two keys.
    EXPECT_EQ(clip->GetRotationCurves()[0].curve.GetKeyCount(), 2);
    SetCurveTo(*clip, "Head", kTransformID, PPtr<Object>(), "m_LocalPosition.w", LinearCurve(0, 1, 1, 1));
    EXPECT_EQ(reports.Get().size(), 2u);
}

// A vector curve can be removed only as a whole. Removing a single component reports an error and
// changes nothing: no callback, no dirty bit and no lost record.
TEST_F(ClipFixture, RemovingTransformCurves)
{
    struct Case
    {
        const char* property;
        const char* error;
    };
    // The message repeats the property as the caller spelled it, but names the whole curve by its
    // m_Local name. The localPosition.z case shows the difference.
    const Case componentRemovals[] = {
        {"m_LocalRotation.x",
         "Can't remove individual animation rotation curve m_LocalRotation.x you must remove the entire animation "
         "curve with m_LocalRotation."},
        {"localPosition.z",
         "Can't remove individual position animation curve localPosition.z you must remove the entire animation "
         "curve with m_LocalPosition."},
        {"m_LocalScale.x",
         "Can't remove individual scale animation curve m_LocalScale.x you must remove the entire animation curve "
         "with m_LocalScale."},
    };
    ObjectHandle<AnimationClip> clip = CreateClip();
    const AnimationCurve curve = LinearCurve(0, 0, 1, 1);
    // Setting one component is enough to create a record, so these three calls leave one record in
    // each list.
    clip->SetCurve("A", kTransformID, PPtr<Object>(), "m_LocalRotation.x", &curve);
    clip->SetCurve("A", kTransformID, PPtr<Object>(), "m_LocalPosition.x", &curve);
    clip->SetCurve("A", kTransformID, PPtr<Object>(), "m_LocalScale.x", &curve);
    for (const Case& c : componentRemovals)
    {
        // Cleared in each round, because setting the curves has already marked the clip and filled
        // the log.
        clip->ClearDirtyBits(Object::kDirtyMask);
        Calls().calls.clear();
        // Created anew in each round, so it holds the message of this removal alone.
        ReportRecorder reports;
        clip->SetCurve("A", kTransformID, PPtr<Object>(), c.property, nullptr);
        EXPECT_EQ(reports.Messages(), std::vector<std::string>{c.error});
        EXPECT_TRUE(Calls().calls.empty()) << c.property;
        EXPECT_FALSE(IsDirty(*clip)) << c.property;
    }
    EXPECT_EQ(clip->GetRotationCurves().size() + clip->GetPositionCurves().size() + clip->GetScaleCurves().size(), 3u);

    // The names with and without the m_ prefix both reach the stored curve.
    for (const char* whole : {"m_LocalScale", "localPosition", "m_LocalRotation"})
    {
        clip->ClearDirtyBits(Object::kDirtyMask);
        Calls().calls.clear();
        clip->SetCurve("A", kTransformID, PPtr<Object>(), whole, nullptr);
        EXPECT_EQ(Calls().calls.size(), 1u) << whole;
        EXPECT_TRUE(IsDirty(*clip)) << whole;
        // Removing it again finds nothing and calls nothing.
        clip->ClearDirtyBits(Object::kDirtyMask);
        Calls().calls.clear();
        clip->SetCurve("A", kTransformID, PPtr<Object>(), whole, nullptr);
        EXPECT_TRUE(Calls().calls.empty()) << whole;
        EXPECT_FALSE(IsDirty(*clip)) << whole;
    }
    EXPECT_TRUE(clip->GetRotationCurves().empty() && clip->GetPositionCurves().empty() && clip->GetScaleCurves().empty());
}

TEST_F(ClipFixture, FloatCurvesAreKeyedByClassPathPropertyAndScript)
{
    ObjectHandle<AnimationClip> clip = QuietClip();
    // Clips serve as scripts here because the test needs nothing but two distinct objects to point
    // at.
    ObjectHandle<AnimationClip> scriptA = CreateClip("stand-in script A");
    ObjectHandle<AnimationClip> scriptB = CreateClip("stand-in script B");
    SetCurveTo(*clip, "", 114, PPtr<Object>(scriptA.get()), "speed", LinearCurve(0, 0, 1, 1));
    SetCurveTo(*clip, "", 114, PPtr<Object>(scriptB.get()), "speed", LinearCurve(0, 0, 2, 1));
    // A Transform property outside the three lists, and another class's position.
    SetCurveTo(*clip, "", kTransformID, PPtr<Object>(), "m_Other", LinearCurve(0, 0, 1, 1));
    SetCurveTo(*clip, "", kLightID, PPtr<Object>(), "m_LocalPosition.x", LinearCurve(0, 0, 1, 1));
    // The two speed curves differ only in their script, yet both are kept. The position property
    // of the light class lands here too, since the class decides the list along with the name.
    ASSERT_EQ(clip->GetFloatCurves().size(), 4u);
    EXPECT_TRUE(clip->GetPositionCurves().empty());

    // Setting again replaces the curve, modes included.
    AnimationCurve replacement = LinearCurve(0, 5, 3, 6);
    replacement.SetPostWrapMode(kWrapModeLoop);
    clip->SetCurve("", 114, PPtr<Object>(scriptA.get()), "speed", &replacement);
    ASSERT_EQ(clip->GetFloatCurves().size(), 4u);
    // Index 0 still holds this curve, so it was replaced in place and not removed and appended.
    EXPECT_EQ(clip->GetFloatCurves()[0].curve.GetKeys(), replacement.GetKeys());
    // The loop mode set on the replacement reads back as the repeat setting of the curve.
    EXPECT_EQ(clip->GetFloatCurves()[0].curve.GetPostInfinity(), kInfinityRepeat);
    EXPECT_EQ(clip->GetFloatCurves()[0].classID, 114);
    EXPECT_EQ(clip->GetFloatCurves()[0].attribute, "speed");

    clip->SetCurve("", 114, PPtr<Object>(scriptB.get()), "speed", nullptr);
    ASSERT_EQ(clip->GetFloatCurves().size(), 3u);
    // Removing script B's curve leaves script A's first, although class, path and property are the
    // same for both.
    EXPECT_EQ(clip->GetFloatCurves()[0].script, PPtr<Object>(scriptA.get()));
    Calls().calls.clear();
    clip->SetCurve("", 114, PPtr<Object>(scriptB.get()), "speed", nullptr);
    // Removing a curve that is already gone changes nothing, so the users are not told.
    EXPECT_TRUE(Calls().calls.empty());

    clip->ClearCurves();
    EXPECT_TRUE(clip->GetFloatCurves().empty());
}

// A new event is inserted before those with an equal time. Adding times 2, 1 and 1 gives 1, 1, 2
// with the later addition first. Each addition tells the users once but leaves the dirty bits
// alone.
TEST_F(ClipFixture, EventsGoBeforeEventsOfTheSameTimeWithoutMarkingTheClipDirty)
{
    ObjectHandle<AnimationClip> clip = QuietClip();
    for (auto [time, name] : {std::pair{2.0f, "two"}, std::pair{1.0f, "first one"}, std::pair{1.0f, "second one"}})
    {
        AnimationEvent event;
        event.time = time;
        event.functionName = name;
        clip->AddEvent(event);
    }
    EXPECT_EQ(EventTimes(*clip), (std::vector<float>{1, 1, 2}));
    EXPECT_EQ(clip->GetEvents()[0].functionName, "second one");
    EXPECT_EQ(Calls().calls.size(), 3u);
    EXPECT_FALSE(IsDirty(*clip));
    // The clip has no curves, so this range comes from the events alone.
    EXPECT_EQ(clip->GetRange(), AnimationClip::Range(1.0f, 2.0f));
}

TEST_F(ClipFixture, RangesCoverCurvesAndEvents)
{
    ObjectHandle<AnimationClip> clip = CreateClip();
    SetCurveTo(*clip, "", kTransformID, PPtr<Object>(), "m_LocalPosition.x", LinearCurve(0.5f, 0, 2.0f, 1));
    AnimationEvent event;
    event.time = 3.0f;
    clip->AddEvent(event);
    EXPECT_EQ(clip->GetRange(), AnimationClip::Range(0.5f, 3.0f));
    EXPECT_EQ(clip->GetRangeWithWrap(), AnimationClip::Range(0.5f, 3.0f));

    // This edits the curve directly and bypasses the clip, so the cached ranges are not forgotten.
    clip->GetPositionCurves()[0].curve.SetPostWrapMode(kWrapModeLoop);
    // The cached ranges hold until a change of the clip forgets them.
    EXPECT_EQ(clip->GetRangeWithWrap(), AnimationClip::Range(0.5f, 3.0f));
    clip->ClearRangeCache();
    // A curve that loops after its last key has no end, so the end becomes infinite. The start
    // stays at 0.5 because the mode before the first key was not changed.
    EXPECT_EQ(clip->GetRangeWithWrap(), AnimationClip::Range(0.5f, kInf));
    // The plain range ignores wrap modes and ends at the event as before.
    EXPECT_EQ(clip->GetRange(), AnimationClip::Range(0.5f, 3.0f));
}

// The empty range doubles as the mark for a range not yet computed. An empty clip is therefore
// examined at each call, and the event added directly to the list is seen without
// ClearRangeCache().
TEST_F(ClipFixture, AnEmptyClipComputesItsRangeAgainAtEveryCall)
{
    ObjectHandle<AnimationClip> clip = CreateClip();
    EXPECT_EQ(clip->GetRange(), AnimationClip::Range(kInf, -kInf));
    AnimationEvent event;
    event.time = 4.0f;
    // Behind the clip's back: an uncomputed range is not a cached one.
    clip->GetEventsForEditing().push_back(event);
    EXPECT_EQ(clip->GetRange(), AnimationClip::Range(4.0f, 4.0f));
}

TEST_F(ClipFixture, ContinuityTellsTheUsersAndMarksTheClip)
{
    ObjectHandle<AnimationClip> clip = CreateClip();
    // Only w is set, so the other components are 0 and the keys are (0,0,0,1) and (0,0,0,-1), two
    // forms of the same rotation.
    SetCurveTo(*clip, "", kTransformID, PPtr<Object>(), "m_LocalRotation.w", LinearCurve(0, 1, 1, -1));
    clip->ClearDirtyBits(Object::kDirtyMask);
    Calls().calls.clear();
    clip->EnsureQuaternionContinuity();
    EXPECT_EQ(Calls().calls.size(), 1u);
    EXPECT_TRUE(IsDirty(*clip));
    // The last key was compared with the first: (0,0,0,1) and (0,0,0,-1) disagree, so the
    // first flips, and the second follows it.
    EXPECT_EQ(clip->GetRotationCurves()[0].curve.GetKey(0).value.w, -1.0f);
    // Comparing each key only with the one before it would have given 1 and 1. The values -1 and
    // -1 show that the first key was aligned with the last.
    EXPECT_EQ(clip->GetRotationCurves()[0].curve.GetKey(1).value.w, -1.0f);
}

// The frames 20 and 10 are swapped into order and the kept part is moved to start at time 0. At 30
// frames per second it runs from 1/3 to 2/3 of a second, where the intensity is 10 and 20.
TEST_F(ClipFixture, CroppingInEitherOrderWithALoopKeyFromTheRequestedFrames)
{
    ObjectHandle<AnimationClip> clip = CreateClip();
    clip->SetSampleRate(30.0f);
    // A float curve over frames 0 to 30, a position curve that ends at frame 15.
    SetCurveTo(*clip, "", kLightID, PPtr<Object>(), "m_Intensity", LinearCurve(0.0f, 0.0f, 1.0f, 30.0f));
    SetCurveTo(*clip, "", kTransformID, PPtr<Object>(), "m_LocalPosition.x", LinearCurve(0.0f, 0.0f, 0.5f, 15.0f));
    AnimationCurve repeating = LinearCurve(0.0f, 0.0f, 1.0f, 1.0f);
    // A mode other than clamp, so that the check after the crop can show that cropping resets it.
    repeating.SetPreWrapMode(kWrapModeLoop);
    // Component 0 brings the curve's modes along.
    clip->SetCurve("", kTransformID, PPtr<Object>(), "m_LocalRotation.x", &repeating);
    clip->ClearDirtyBits(Object::kDirtyMask);
    Calls().calls.clear();

    clip->CropToFrameRange(20, 10, true);
    const AnimationCurve& intensity = clip->GetFloatCurves()[0].curve;
    ASSERT_EQ(intensity.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(intensity.GetKey(0).value, 10.0f);
    EXPECT_FLOAT_EQ(intensity.GetKey(1).value, 20.0f);
    // The requested range spans 10 frames and the loop key follows one frame later, at frame 11.
    // It repeats the first key's value, 10, so the end joins the start.
    EXPECT_EQ(intensity.GetKey(2).time, 11.0f / 30.0f);
    EXPECT_EQ(intensity.GetKey(2).value, intensity.GetKey(0).value);
    EXPECT_EQ(intensity.GetPreInfinity(), kInfinityClamp);
    EXPECT_EQ(intensity.GetPostInfinity(), kInfinityClamp);

    const AnimationCurveVec3& position = clip->GetPositionCurves()[0].curve;
    // The source ends at frame 15, halfway through the range, yet its loop key is also at frame
    // 11. The key's time follows the requested frames and not the curve's own end.
    ASSERT_EQ(position.GetKeyCount(), 3);
    EXPECT_EQ(position.GetKey(2).time, 11.0f / 30.0f);

    const AnimationCurveQuat& rotation = clip->GetRotationCurves()[0].curve;
    ASSERT_EQ(rotation.GetKeyCount(), 3);
    EXPECT_EQ(rotation.GetKey(rotation.GetKeyCount() - 1).time, 11.0f / 30.0f);
    // The rotation curve looped before its first key until the crop, which set it to clamp.
    EXPECT_EQ(rotation.GetPreInfinity(), kInfinityClamp);

    // The copy being cropped has no users: nothing is told or marked.
    EXPECT_TRUE(Calls().calls.empty());
    EXPECT_FALSE(IsDirty(*clip));
}

// Frame numbers become times by division by the rate, which gives no usable range for these
// values. The crop must report one error and leave the keys as they were.
TEST_F(ClipFixture, CroppingAtASampleRateThatIsNotAPositiveNumberLeavesTheCurvesWhole)
{
    // The rates cover different ways to fail. A plain test for values of at most 0 would catch the
    // first two but let NaN and infinity through.
    for (float rate : {0.0f, -30.0f, std::numeric_limits<float>::quiet_NaN(), kInf})
    {
        // The clip gets a name so that the test can check that the error message tells which clip
        // is affected.
        ObjectHandle<AnimationClip> clip = CreateClip("Walk");
        SetCurveTo(*clip, "", kLightID, PPtr<Object>(), "m_Intensity", LinearCurve(0.0f, 0.0f, 1.0f, 30.0f));
        clip->SetSampleRate(rate);
        ReportRecorder reports;
        clip->CropToFrameRange(0, 10, true);
        ASSERT_EQ(reports.Get().size(), 1u) << rate;
        EXPECT_EQ(reports.Get()[0].mode & kLogModeError, kLogModeError);
        EXPECT_NE(reports.Get()[0].message.find("Walk"), std::string::npos);
        // Compared with a freshly built curve, which shows that no key was moved, cut or added.
        EXPECT_EQ(clip->GetFloatCurves()[0].curve.GetKeys(), LinearCurve(0.0f, 0.0f, 1.0f, 30.0f).GetKeys()) << rate;
    }
}
