// A game of two skinned arms, written by our writer and run by the player in batch mode and
// in a window under Xvfb at a captured 50 frames a second. Each arm is a tube of two
// segments skinned to a shoulder bone and an elbow bone below it; a looping clip bends the
// elbow about z by known angles at known times. The arm's watcher script logs the clip's
// time, both elbows' rotations and the arm's renderer.bounds each frame; the test computes
// the bounds from the logged pose through the skinning blend, frame by frame. The camera
// then turns away: the arm, no longer updated off screen, keeps its last bounds while its
// bones move on, and the second arm, animated only while seen, stops. In the window, the
// screenshot shows the forearm where the projection of the logged pose puts it.

#include "Tests/PlatformDependent/WinPlayer/Player/LoggedGameChecks.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PngPicture.h"
#include "Tests/PlatformDependent/WinPlayer/Player/ScriptedMainData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <vector>

// Named, not anonymous: the unity build joins this file with the other player tests.
namespace skinned_arm_game
{
using namespace scripted_game;
using namespace logged_game;

constexpr std::chrono::seconds kRunLimit(120);
constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr float kFieldOfView = 60.0f;
// The watcher's frames: its screenshot, the camera's turn, its last.
constexpr int kShotFrame = 25;
constexpr int kTurnFrame = 35;
constexpr int kLastFrame = 50;

// The arm: two segments of this length and radius, 16 sides and 4 rings a segment; the
// elbow sits a segment above the shoulder. The arm hangs in front of the camera at the
// origin, which looks down +z; the lazy arm beside it.
constexpr float kSegment = 1.0f;
constexpr float kRadius = 0.25f;
constexpr int kSides = 16;
constexpr int kRingsPerSegment = 4;
constexpr std::array<float, 3> kShoulderAt = {-0.5f, -1.0f, 6.0f};
constexpr std::array<float, 3> kLazyShoulderAt = {2.0f, -1.0f, 6.0f};
// The clip's keys: the elbow's angle about z (degrees) at each time (seconds), looping.
constexpr std::array<std::array<float, 2>, 3> kBendKeys = {{{0.0f, 0.0f}, {0.5f, 90.0f}, {1.0f, 0.0f}}};

constexpr const char* kWhiteShader = "Shader \"Test/White\" { SubShader { Pass { Color (1, 1, 1, 1) Cull Off } } }";

Json Quaternion(float x, float y, float z, float w)
{
    return Json{{"x", x}, {"y", y}, {"z", z}, {"w", w}};
}

// The looping clip of the elbow's turn about z, flat keys, on the child at the path.
Json BendClip(const char* name, const char* path)
{
    Json keys = Json::array();
    for (const auto& [time, degrees] : kBendKeys)
    {
        const float half = degrees * 3.14159265f / 360.0f;
        keys.push_back({{"time", time},
                        {"value", Quaternion(0, 0, std::sin(half), std::cos(half))},
                        {"inSlope", Quaternion(0, 0, 0, 0)},
                        {"outSlope", Quaternion(0, 0, 0, 0)}});
    }
    const Json curve = {{"m_Curve", {{"Array", keys}}}, {"m_PreInfinity", 2}, {"m_PostInfinity", 2}};
    return Json{{"m_Name", name},
                {"m_SampleRate", 60},
                {"m_WrapMode", 2},
                {"m_RotationCurves", {{"Array", Json::array({{{"curve", curve}, {"path", path}}})}}}};
}

// Joins a component to the game object of the transform (its path ID less one).
void Attach(Json& objects, int transform, int classID, const std::string& className, int pathID, Json values)
{
    for (Json& object : objects)
    {
        if (object["pathID"] == transform - 1)
            object["values"]["m_Component"]["Array"].push_back({{"first", classID}, {"second", Pointer(pathID)}});
    }
    values["m_GameObject"] = Pointer(transform - 1);
    objects.push_back({{"pathID", pathID}, {"class", className}, {"values", values}});
}

Json ArmGameDescription(const std::string& folder)
{
    ScriptedMainData mainData;
    mainData.SetPlayerSettings({{"defaultScreenWidth", kWidth},
                                {"defaultScreenHeight", kHeight},
                                {"defaultIsFullScreen", false},
                                {"displayResolutionDialog", 0}});
    mainData.AddScript("ArmWatcher");
    mainData.AddGameObject("Watcher", {"ArmWatcher"});
    const int eye = mainData.AddGameObject("Eye", {});
    const int shoulder = mainData.AddGameObject("Shoulder", {}, 0, Position(kShoulderAt[0], kShoulderAt[1], kShoulderAt[2]));
    const int elbow = mainData.AddGameObject("Elbow", {}, shoulder, Position(0, kSegment, 0));
    const int lazyShoulder = mainData.AddGameObject("Lazy Shoulder", {}, 0,
                                                    Position(kLazyShoulderAt[0], kLazyShoulderAt[1], kLazyShoulderAt[2]));
    const int lazyElbow = mainData.AddGameObject("Lazy Elbow", {}, lazyShoulder, Position(0, kSegment, 0));
    Json file = mainData.ToJson();
    Json& objects = file["objects"];

    const std::string shaderPath = folder + "/white.shader";
    std::ofstream(shaderPath) << kWhiteShader;
    objects.push_back({{"pathID", 70}, {"class", "Shader"}, {"shader", {{"file", shaderPath}}},
                       {"values", {{"m_Name", "Test/White"}}}});
    objects.push_back({{"pathID", 71}, {"class", "Material"},
                       {"values", {{"m_Name", "White"}, {"m_Shader", Pointer(70)}}}});
    objects.push_back({{"pathID", 72}, {"class", "Mesh"},
                       {"mesh", {{"name", "Arm"}, {"primitive", "skinnedTube"}, {"segments", 2},
                                 {"segmentLength", kSegment}, {"radius", kRadius}}}});
    objects.push_back({{"pathID", 73}, {"class", "AnimationClip"}, {"values", BendClip("Bend", "Elbow")}});
    objects.push_back({{"pathID", 74}, {"class", "AnimationClip"}, {"values", BendClip("Lazy Bend", "Lazy Elbow")}});
    objects.push_back({{"pathID", 9}, {"class", "AnimationManager"}});

    Attach(objects, eye, 20, "Camera", 2000,
           {{"m_Enabled", 1}, {"m_ClearFlags", 2}, {"m_BackGroundColor", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 1}}},
            {"field of view", kFieldOfView}, {"near clip plane", 0.3}, {"far clip plane", 100}});
    const struct
    {
        int shoulder, elbow, clip;
        bool eager;
    } arms[] = {{shoulder, elbow, 73, true}, {lazyShoulder, lazyElbow, 74, false}};
    int pathID = 2001;
    for (const auto& arm : arms)
    {
        // The eager arm is skinned off screen too, and its animation always plays; the lazy
        // one is skinned while seen, and its animation plays only then.
        Attach(objects, arm.shoulder, 111, "Animation", pathID++,
               {{"m_Enabled", 1},
                {"m_Animation", Pointer(arm.clip)},
                {"m_Animations", {{"Array", Json::array({Pointer(arm.clip)})}}},
                {"m_WrapMode", 0},
                {"m_PlayAutomatically", 1},
                {"m_AnimatePhysics", 0},
                {"m_AnimateOnlyIfVisible", arm.eager ? 0 : 1}});
        Attach(objects, arm.shoulder, 137, "SkinnedMeshRenderer", pathID++,
               {{"m_Enabled", 1},
                {"m_Materials", {{"Array", Json::array({Pointer(71)})}}},
                {"m_Quality", 4},
                {"m_UpdateWhenOffscreen", arm.eager ? 1 : 0},
                {"m_SkinNormals", 1},
                {"m_Mesh", Pointer(72)},
                {"m_Bones", {{"Array", Json::array({Pointer(arm.shoulder), Pointer(arm.elbow)})}}}});
    }
    return Json{{"files", {{"mainData", file}}}};
}

struct Pose
{
    double x, y, z, w;
    double Angle() const { return 2.0 * std::atan2(z, w); }
};

struct ArmFrame
{
    float clipTime;
    Pose elbow;
    Pose lazyElbow;
    std::array<float, 3> min, max;
};

std::vector<ArmFrame> ReadArmFrames(const std::string& log)
{
    std::vector<ArmFrame> frames;
    for (const auto& f : PrefixedLines(log, "ArmWatcher: frame "))
    {
        // "<k> clip <t> elbow <x y z w> lazy <x y z w> bounds <min> <max>"
        EXPECT_EQ(f.size(), 20u);
        EXPECT_EQ(std::stoi(f.at(0)), static_cast<int>(frames.size()) + 1);
        ArmFrame frame;
        frame.clipTime = At(f, 2);
        frame.elbow = {At(f, 4), At(f, 5), At(f, 6), At(f, 7)};
        frame.lazyElbow = {At(f, 9), At(f, 10), At(f, 11), At(f, 12)};
        for (int axis = 0; axis < 3; ++axis)
        {
            frame.min[axis] = At(f, 14 + axis);
            frame.max[axis] = At(f, 17 + axis);
        }
        frames.push_back(frame);
    }
    return frames;
}

// Where a tube vertex at height y goes: its weights as the writer spreads them across the
// joint (bone 0 up to a quarter segment below the elbow, bone 1 from a quarter above), the
// elbow's turn about the joint blended by them, in the shoulder's space.
std::array<double, 3> SkinnedPoint(double x, double y, double z, const Pose& elbow)
{
    const double along = y / kSegment;
    const double t = std::clamp((along - 0.75) * 2.0, 0.0, 1.0);
    const double angle = elbow.Angle();
    const double c = std::cos(angle), s = std::sin(angle);
    const double jx = x, jy = y - kSegment;
    const std::array<double, 3> turned = {c * jx - s * jy, s * jx + c * jy + kSegment, z};
    return {(1 - t) * x + t * turned[0], (1 - t) * y + t * turned[1], z};
}

// The world box of the eager arm's vertices in the pose.
std::pair<std::array<double, 3>, std::array<double, 3>> ExpectedBounds(const Pose& elbow)
{
    std::array<double, 3> min = {INFINITY, INFINITY, INFINITY}, max = {-INFINITY, -INFINITY, -INFINITY};
    for (int ring = 0; ring <= 2 * kRingsPerSegment; ++ring)
        for (int side = 0; side < kSides; ++side)
        {
            const double azimuth = 2.0 * 3.14159265358979 * side / kSides;
            const auto p = SkinnedPoint(kRadius * std::cos(azimuth), kSegment * ring / kRingsPerSegment,
                                        kRadius * std::sin(azimuth), elbow);
            for (int axis = 0; axis < 3; ++axis)
            {
                min[axis] = std::min(min[axis], p[axis] + kShoulderAt[axis]);
                max[axis] = std::max(max[axis], p[axis] + kShoulderAt[axis]);
            }
        }
    return {min, max};
}

void ExpectArmLog(const std::string& log)
{
    const std::vector<ArmFrame> frames = ReadArmFrames(log);
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kLastFrame)) << log;

    // The elbow turns about z only, and at the keys' times holds the keys' angles.
    int keyed = 0;
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        EXPECT_NEAR(frames[i].elbow.x, 0.0, 1e-6) << "frame " << i + 1;
        EXPECT_NEAR(frames[i].elbow.y, 0.0, 1e-6) << "frame " << i + 1;
        const double loopTime = std::fmod(static_cast<double>(frames[i].clipTime), 1.0);
        for (const auto& [time, degrees] : kBendKeys)
        {
            if (std::fabs(loopTime - time) < 1e-3)
            {
                EXPECT_NEAR(frames[i].elbow.Angle(), degrees * 3.14159265358979 / 180.0, 1e-3) << "frame " << i + 1;
                ++keyed;
            }
        }
    }
    EXPECT_GE(keyed, 2) << "frames at the keys' times";

    // Frame k reads the bounds that the skinning of frame k - 1 measured; from the frame
    // that turned the camera away on, the arm is skinned no longer for its bounds, which
    // stay those of the last frame before it.
    for (int k = 2; k <= kLastFrame; ++k)
    {
        const int skinned = std::min(k - 1, kTurnFrame - 1);
        const auto [min, max] = ExpectedBounds(frames[skinned - 1].elbow);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(frames[k - 1].min[axis], min[axis], 1e-4) << "frame " << k << " axis " << axis;
            EXPECT_NEAR(frames[k - 1].max[axis], max[axis], 1e-4) << "frame " << k << " axis " << axis;
        }
    }
    // While the bones go on moving: the eager arm's animation plays off screen.
    EXPECT_GT(std::fabs(frames[kLastFrame - 1].elbow.Angle() - frames[kTurnFrame - 2].elbow.Angle()), 0.1);

    // The lazy arm moved while seen and stopped once the camera turned away.
    EXPECT_GT(std::fabs(frames[kTurnFrame - 1].lazyElbow.Angle() - frames[1].lazyElbow.Angle()), 0.1);
    for (int k = kTurnFrame + 1; k <= kLastFrame; ++k)
        EXPECT_EQ(frames[k - 1].lazyElbow.Angle(), frames[kTurnFrame - 1].lazyElbow.Angle()) << "frame " << k;
}

std::array<float, 2> Project(const std::array<double, 3>& p)
{
    return ProjectFromOrigin(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), kWidth,
                             kHeight, kFieldOfView);
}

// The screenshot of the shot frame over the black clear colour: white on the forearm's
// axis (a point of bone 1 alone, 0.6 past the elbow), black 0.6 to either side of it and
// where the forearm would be unbent.
void ExpectScreenshot(const PngPicture& picture, const std::string& log)
{
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);
    const std::vector<ArmFrame> frames = ReadArmFrames(log);
    ASSERT_GE(frames.size(), static_cast<std::size_t>(kShotFrame));
    const double angle = frames[kShotFrame - 1].elbow.Angle();
    ASSERT_GT(std::fabs(angle), 0.8) << "the shot shows a bent elbow";
    const std::array<double, 3> elbow = {kShoulderAt[0], kShoulderAt[1] + kSegment, kShoulderAt[2]};
    const std::array<double, 2> along = {-std::sin(angle), std::cos(angle)};
    const auto at = [&](double distance, double across) {
        return std::array<double, 3>{elbow[0] + along[0] * distance - along[1] * across,
                                     elbow[1] + along[1] * distance + along[0] * across, elbow[2]};
    };
    const std::array<int, 3> white = {255, 255, 255}, black = {0, 0, 0};
    ExpectPixel(picture, Project(at(0.6, 0.0)), white, "forearm");
    ExpectPixel(picture, Project(at(0.6, 0.6)), black, "beside the forearm");
    ExpectPixel(picture, Project(at(0.6, -0.6)), black, "beside the forearm, the other side");
    ExpectPixel(picture, Project({elbow[0], elbow[1] + 0.6, elbow[2]}), black, "where the unbent forearm would be");
}

class SkinnedArmGame : public LoggedGameTest
{
protected:
    SkinnedArmGame() : LoggedGameTest("Arm", "ArmWatcher: done", kRunLimit) {}
    void SetUp() override { WriteGame(ArmGameDescription(m_Game.Folder())); }
};

TEST_F(SkinnedArmGame, BatchModeBoundsFollowThePoseUntilTheCameraTurnsAway)
{
    ExpectArmLog(RunInBatchMode());
}

TEST_F(SkinnedArmGame, WindowedUnderXvfbTheScreenshotShowsTheBentForearm)
{
    const std::string log = RunInWindow();
    ExpectArmLog(log);
    PngPicture picture;
    ASSERT_TRUE(WaitForPngPicture(m_Game.DataFolder() + "/arm.png", picture)) << log;
    ExpectScreenshot(picture, log);
}
} // namespace skinned_arm_game
