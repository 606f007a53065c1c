#pragma once
// What the clip tests share: clips made through the class registry, the reports logged
// while a piece of code runs, and clips filled with one curve of each kind.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Misc/SettingsTestSupport.h"

#include <string>
#include <vector>

namespace clip_test
{
using settings_test::ObjectHandle;

struct LoggedReport
{
    std::string message;
    std::string file;
    int mode;
    Object* context;
};

// Records every report made while it lives.
class ReportRecorder
{
public:
    ReportRecorder()
    {
        Reports().clear();
        SetLogPreprocessCallback(&Record);
    }
    ~ReportRecorder() { SetLogPreprocessCallback(nullptr); }
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

    const std::vector<LoggedReport>& Get() const { return Reports(); }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> messages;
        for (const LoggedReport& report : Reports())
            messages.push_back(report.message);
        return messages;
    }

private:
    static std::vector<LoggedReport>& Reports()
    {
        static std::vector<LoggedReport> reports;
        return reports;
    }
    static void Record(const std::string& message, std::string&, int, std::string& file, int&, int mode,
                       Object* context)
    {
        Reports().push_back({message, file, mode, context});
    }
};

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
