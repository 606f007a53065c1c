#pragma once
// What the clip tests share: clips made through the class registry, the reports logged
// while a piece of code runs, and clips filled with one curve of each kind.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Misc/Loading/SettingsTestSupport.h"
#include "Tests/TestSupport/ReportRecorder.h"

#include <string>
#include <vector>

namespace clip_test
{
using settings_test::ObjectHandle;

using ::LoggedReport;
using ::ReportRecorder;

// A new clip, awoken as every creation path awakes it.
inline ObjectHandle<AnimationClip> CreateClip(const char* name = "Clip")
{
    ObjectHandle<AnimationClip> clip = settings_test::CreateManagedObject<AnimationClip>();
    clip->SetName(name);
    clip->AwakeAfterLoad(AwakeMode::None);
    return clip;
}

inline AnimationCurve LinearCurve(float t0, float v0, float t1, float v1)
{
    AnimationCurve curve;
    const float slope = (v1 - v0) / (t1 - t0);
    curve.AddKey(Keyframe(t0, v0, slope, slope));
    curve.AddKey(Keyframe(t1, v1, slope, slope));
    return curve;
}
} // namespace clip_test
