// A game of particle systems, a line and a trail, written by our writer and run by the
// player in batch mode and in a window under Xvfb, each at a captured 50 frames a second.
// Its watcher script logs what the bindings read each frame; the test computes what they
// must read: the fountain's count from the emission arithmetic over the logged delta
// times, the glow's particles on its current mesh's world vertices before and after a
// script switches the filter's mesh, the line's bounds as its points' box, the trail's as
// the box of the runner's places over its time plus its width, and the puff gone once its
// burst has died. In the window, the screenshot of frame 20 shows a still particle's square,
// the line's colour along it and the trail's first colour just behind the runner.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Tests/PlatformDependent/WinPlayer/Player/DemoRunRecords.h"
#include "Tests/PlatformDependent/WinPlayer/Player/LoggedGameChecks.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PngPicture.h"
#include "Tests/PlatformDependent/WinPlayer/Player/ScriptedMainData.h"
#include "Tests/PlatformDependent/WinPlayer/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

// Named, not anonymous: the unity build joins this file with the other player tests.
namespace particle_game
{
using namespace scripted_game;
using namespace logged_game;

constexpr std::chrono::seconds kRunLimit(120);
// The demo runs about 280 frames, drawn in software in its window.
constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr int kShotFrame = 20;

// The fountain's steady rate (particles a second), the trail's time and width, the puff's
// life: the values the scene below stores.
constexpr float kFountainRate = 18.5f;
constexpr float kTrailTime = 0.25f;
constexpr float kTrailWidth = 0.5f;
constexpr float kPuffLife = 0.1f;
constexpr std::array<float, 3> kGlowAt = {5.0f, 1.0f, -20.0f};
const std::vector<std::array<float, 3>> kTetrahedron = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const std::vector<std::array<float, 3>> kPyramid = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {0, 2, 0}};
// The line runs from its anchor to the runner, which moves along y = -1, z = 10.
constexpr std::array<float, 3> kAnchor = {3.0f, 2.0f, 10.0f};
constexpr float kLineWidth = 0.4f;
// A still particle of size 2 at (-2, 1, 10).
constexpr std::array<float, 3> kStarAt = {-2.0f, 1.0f, 10.0f};
constexpr float kStarSize = 2.0f;

constexpr const char* kVertexColourShader =
    "Shader \"Test/Vertex Colour\" { SubShader { Pass { Lighting Off Cull Off ZWrite Off "
    "BindChannels { Bind \"Vertex\", vertex Bind \"Color\", color } } } }";

// A four-byte colour as stored: one 32-bit value, red in its lowest byte.
Json Colour32(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return Json{{"rgba", r | g << 8 | b << 16 | 0xFF000000u}};
}

Json Tuples(const std::vector<std::array<float, 3>>& points)
{
    Json array = Json::array();
    for (const auto& p : points)
        array.push_back({p[0], p[1], p[2]});
    return array;
}

// Builds the scene's objects beside the watcher: game objects with the components given as
// (class, values), each linked to its game object.
class SceneObjects
{
public:
    explicit SceneObjects(Json& objects) : m_Objects(objects) {}

    void Add(const std::string& name, const std::array<float, 3>& position, const std::vector<std::pair<std::string, Json>>& components)
    {
        const int gameObject = m_Next++;
        const int transform = m_Next++;
        static const std::map<std::string, int> kClassIDs = {
            {"Camera", 20},         {"MeshFilter", 33},         {"EllipsoidParticleEmitter", 15},
            {"MeshParticleEmitter", 87}, {"ParticleAnimator", 12}, {"ParticleRenderer", 26},
            {"LineRenderer", 120},  {"TrailRenderer", 96}};
        Json list = Json::array({{{"first", 4}, {"second", Pointer(transform)}}});
        m_Objects.push_back({{"pathID", transform},
                             {"class", "Transform"},
                             {"values", {{"m_GameObject", Pointer(gameObject)},
                                         {"m_LocalPosition", scripted_game::Position(position[0], position[1], position[2])}}}});
        for (const auto& [className, values] : components)
        {
            const int component = m_Next++;
            list.push_back({{"first", kClassIDs.at(className)}, {"second", Pointer(component)}});
            Json stored = values;
            stored["m_GameObject"] = Pointer(gameObject);
            m_Objects.push_back({{"pathID", component}, {"class", className}, {"values", stored}});
        }
        m_Objects.push_back({{"pathID", gameObject},
                             {"class", "GameObject"},
                             {"values", {{"m_Name", name}, {"m_IsActive", 1}, {"m_Component", {{"Array", list}}}}}});
    }

private:
    Json& m_Objects;
    int m_Next = 1000;
};

Json Drawn(Json values = Json::object())
{
    values["m_Enabled"] = 1;
    values["m_Materials"] = {{"Array", {Pointer(71)}}};
    return values;
}

Json EmitterValues(float emission, float energy, float size, bool oneShot, bool emit = true)
{
    return Json{{"m_Enabled", 1},     {"m_Emit", emit},       {"minSize", size},          {"maxSize", size},
                {"minEnergy", energy}, {"maxEnergy", energy}, {"minEmission", emission}, {"maxEmission", emission},
                {"m_OneShot", oneShot}};
}

Json ParticleGameDescription(const std::string& folder)
{
    ScriptedMainData mainData;
    mainData.SetPlayerSettings({{"defaultScreenWidth", kWidth},
                                {"defaultScreenHeight", kHeight},
                                {"defaultIsFullScreen", false},
                                {"displayResolutionDialog", 0}});
    mainData.AddScript("ParticleWatcher");
    mainData.AddGameObject("Watcher", {"ParticleWatcher"});
    Json file = mainData.ToJson();
    Json& objects = file["objects"];

    const std::string shaderPath = folder + "/vertex-colour.shader";
    std::ofstream(shaderPath) << kVertexColourShader;
    objects.push_back({{"pathID", 70}, {"class", "Shader"}, {"shader", {{"file", shaderPath}}},
                       {"values", {{"m_Name", "Test/Vertex Colour"}}}});
    objects.push_back({{"pathID", 71}, {"class", "Material"},
                       {"values", {{"m_Name", "Vertex Colour"}, {"m_Shader", Pointer(70)}}}});
    objects.push_back({{"pathID", 72}, {"class", "Mesh"},
                       {"mesh", {{"name", "Tetrahedron"}, {"vertices", Tuples(kTetrahedron)},
                                 {"triangles", {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}}}}});
    objects.push_back({{"pathID", 73}, {"class", "Mesh"},
                       {"mesh", {{"name", "Pyramid"}, {"vertices", Tuples(kPyramid)},
                                 {"triangles", {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4, 0, 2, 1, 0, 3, 2}}}}});

    SceneObjects scene(objects);
    scene.Add("Eye", {0, 0, 0},
              {{"Camera", {{"m_Enabled", 1}, {"m_ClearFlags", 2}, {"m_BackGroundColor", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 1}}},
                           {"field of view", 60}, {"near clip plane", 0.3}, {"far clip plane", 100}}}});
    // Behind the camera: the fountain, the glow and the puff are read, not seen.
    scene.Add("Fountain", {0, 0, -20},
              {{"EllipsoidParticleEmitter", EmitterValues(kFountainRate, 10.0f, 0.1f, false)},
               {"ParticleRenderer", Drawn()}});
    // The glow's emitter holds no mesh: its filter hands over its own.
    scene.Add("Glow", kGlowAt,
              {{"MeshFilter", {{"m_Mesh", Pointer(72)}}},
               {"MeshParticleEmitter", [] {
                    Json values = EmitterValues(0.0f, 100.0f, 0.1f, false, false);
                    values["m_Systematic"] = true;
                    return values;
                }()},
               {"ParticleRenderer", Drawn()}});
    scene.Add("Spare", {0, 0, -30}, {{"MeshFilter", {{"m_Mesh", Pointer(73)}}}});
    scene.Add("Puff", {-5, 0, -20},
              {{"EllipsoidParticleEmitter", EmitterValues(3.0f, kPuffLife, 0.1f, true)},
               {"ParticleAnimator", {{"autodestruct", true}}}});
    // Still: no velocity, a point-sized ellipsoid, no animator to age it.
    Json star = EmitterValues(1.0f, 1000.0f, kStarSize, true);
    star["m_Ellipsoid"] = scripted_game::Position(0, 0, 0);
    star["emitterVelocityScale"] = 0;
    scene.Add("Star", kStarAt, {{"EllipsoidParticleEmitter", star}, {"ParticleRenderer", Drawn({{"m_MaxParticleSize", 1.0}})}});
    scene.Add("Line", {0, 0, 0},
              {{"LineRenderer",
                Drawn({{"m_Positions", {{"Array", {scripted_game::Position(kAnchor[0], kAnchor[1], kAnchor[2]), scripted_game::Position(-3, -1, 10)}}}},
                       {"m_Parameters", {{"startWidth", kLineWidth}, {"endWidth", kLineWidth},
                                         {"m_StartColor", Colour32(255, 0, 0)}, {"m_EndColor", Colour32(255, 0, 0)}}},
                       {"m_UseWorldSpace", true}})}});
    // The trail's two newest colours are the same green; the older ones blue.
    Json gradient = {{"m_Color[0]", Colour32(0, 255, 0)}, {"m_Color[1]", Colour32(0, 255, 0)},
                     {"m_Color[2]", Colour32(0, 0, 255)}, {"m_Color[3]", Colour32(0, 0, 255)},
                     {"m_Color[4]", Colour32(0, 0, 255)}};
    scene.Add("Runner", {-3, -1, 10},
              {{"TrailRenderer", Drawn({{"m_Time", kTrailTime}, {"m_StartWidth", kTrailWidth},
                                        {"m_EndWidth", kTrailWidth}, {"m_Colors", gradient},
                                        {"m_MinVertexDistance", 0.1}})}});
    return Json{{"files", {{"mainData", file}}}};
}

// The watcher's lines of one kind (their first word).
std::vector<std::vector<std::string>> WatcherLines(const std::string& log, const std::string& kind)
{
    return PrefixedLines(log, "ParticleWatcher: " + kind + " ");
}

struct Box
{
    std::array<float, 3> min, max;
};

Box ReadBox(const std::vector<std::string>& fields)
{
    Box box;
    for (int axis = 0; axis < 3; ++axis)
    {
        box.min[axis] = At(fields, axis);
        box.max[axis] = At(fields, 3 + axis);
    }
    return box;
}

void ExpectBox(const Box& actual, const Box& expected, const std::string& what)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_NEAR(actual.min[axis], expected.min[axis], 1e-4f) << what << " axis " << axis;
        EXPECT_NEAR(actual.max[axis], expected.max[axis], 1e-4f) << what << " axis " << axis;
    }
}

// Positions from the fields, sorted so two sets compare in order.
std::vector<std::array<float, 3>> SortedPoints(std::vector<std::array<float, 3>> points)
{
    std::sort(points.begin(), points.end());
    return points;
}

void ExpectGlowOn(const std::vector<std::string>& fields, const std::vector<std::array<float, 3>>& vertices,
                  const std::string& when)
{
    ASSERT_FALSE(fields.empty()) << when;
    ASSERT_EQ(std::stoi(fields[0]), static_cast<int>(vertices.size())) << when;
    ASSERT_EQ(fields.size(), 1 + 3 * vertices.size()) << when;
    std::vector<std::array<float, 3>> particles, world;
    for (std::size_t i = 0; i < vertices.size(); ++i)
    {
        particles.push_back({At(fields, 1 + 3 * i), At(fields, 2 + 3 * i), At(fields, 3 + 3 * i)});
        world.push_back({vertices[i][0] + kGlowAt[0], vertices[i][1] + kGlowAt[1], vertices[i][2] + kGlowAt[2]});
    }
    particles = SortedPoints(particles);
    world = SortedPoints(world);
    for (std::size_t i = 0; i < world.size(); ++i)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(particles[i][axis], world[i][axis], 1e-4f) << when << " vertex " << i;
}

// Checks everything the watcher logged against the test's own arithmetic. The first
// level's load runs no particle update: the systems first update in frame 1, after the
// scripts' Update; frame k's Update sees the updates of frames 1 to k - 1.
void ExpectWatcherLog(const std::string& log)
{
    const auto frames = WatcherLines(log, "frame");
    const auto runners = WatcherLines(log, "runner");
    const auto trails = WatcherLines(log, "trail");
    const auto lines = WatcherLines(log, "line");
    const auto glows = WatcherLines(log, "glow");
    const auto puffs = WatcherLines(log, "puff");
    ASSERT_EQ(frames.size(), 40u) << log;
    ASSERT_EQ(runners.size(), frames.size());
    ASSERT_EQ(trails.size(), frames.size());
    ASSERT_EQ(lines.size(), frames.size());
    ASSERT_EQ(glows.size(), 2u) << log;

    // "frame <k> dt <dt> time <t> fountain <count>", for k from 1: index k - 1.
    std::vector<float> dts, times;
    for (const auto& f : frames)
    {
        dts.push_back(At(f, 2));
        times.push_back(At(f, 4));
    }
    // At the captured rate every frame lasts 1/50 s.
    for (std::size_t i = 0; i < dts.size(); ++i)
        EXPECT_EQ(dts[i], 1.0f / 50.0f) << "frame " << i + 1;

    // The fountain: each update adds rate × dt to the carried remainder and emits its whole
    // part.
    float remainder = 0.0f;
    int emitted = 0;
    for (std::size_t k = 1; k <= frames.size(); ++k)
    {
        EXPECT_EQ(std::stoi(frames[k - 1].at(6)), emitted) << "fountain at frame " << k;
        const float v = kFountainRate * dts[k - 1] + remainder;
        const int count = static_cast<int>(v);
        remainder = v - static_cast<float>(count);
        emitted += count;
    }
    EXPECT_GE(emitted, 12);

    // The glow: on the tetrahedron before the switch, on the pyramid after.
    ExpectGlowOn(glows[0], kTetrahedron, "before the switch");
    ExpectGlowOn(glows[1], kPyramid, "after the switch");

    // The line: the box of its anchor and the runner, as set.
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        Box expected;
        for (int axis = 0; axis < 3; ++axis)
        {
            const float runner = At(runners[i], axis);
            expected.min[axis] = std::min(kAnchor[axis], runner);
            expected.max[axis] = std::max(kAnchor[axis], runner);
        }
        ExpectBox(ReadBox(lines[i]), expected, "line at frame " + std::to_string(i + 1));
    }

    // The trail, read in frame k before the runner moves: the box of the places set in
    // frames 1 to k - 1 that were no older than its time at frame k - 1, widened by the
    // width. Each step (0.15) is longer than the least distance, so every frame records
    // its place. From frame 16 on the trail has long been drawn.
    for (std::size_t k = 16; k <= frames.size(); ++k)
    {
        const float now = times[k - 2];
        Box expected{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
        for (std::size_t j = 1; j < k; ++j)
        {
            if (times[j - 1] + kTrailTime < now)
                continue;
            for (int axis = 0; axis < 3; ++axis)
            {
                const float place = At(runners[j - 1], axis);
                expected.min[axis] = std::min(expected.min[axis], place - kTrailWidth);
                expected.max[axis] = std::max(expected.max[axis], place + kTrailWidth);
            }
        }
        ExpectBox(ReadBox(trails[k - 1]), expected, "trail at frame " + std::to_string(k));
    }

    // The puff bursts its three particles in frame 1's update and keeps them while their
    // life lasts; its object goes with the delayed calls soon after they die, never
    // before. Its line of frame k is puffs[k - 1]; frame puffs.size() + 1 found it gone.
    ASSERT_NE(log.find("ParticleWatcher: no puff"), std::string::npos) << log;
    ASSERT_GE(puffs.size(), 2u) << log;
    const float emittedAt = times[0];
    for (std::size_t k = 2; k <= puffs.size(); ++k)
    {
        if (times[k - 2] - emittedAt < kPuffLife - 1e-3f)
        {
            EXPECT_EQ(std::stoi(puffs[k - 1].at(0)), 3) << "puff at frame " << k;
        }
    }
    const std::size_t gone = puffs.size() + 1;
    EXPECT_GE(times[gone - 2] - emittedAt, kPuffLife - 1e-3f) << "the puff went before its particles died";
    EXPECT_LE(times[gone - 2] - emittedAt, kPuffLife + 2 * dts[0] + 1e-3f) << "the puff stayed after they died";
}

// The screen pixel of a point in view of the camera at the origin looking down +z (60
// degrees high, 400 × 300): column from the left, row from the top, not rounded.
std::array<float, 2> Project(float x, float y, float z)
{
    return ProjectFromOrigin(x, y, z, kWidth, kHeight, 60.0f);
}

// The screenshot of frame 20 over the black clear colour: the star's square (its corners
// projected, samples 2 pixels inside and outside its edges so that edge pixels, ±1, do not
// count), the line's red at a quarter of its way from the anchor to the runner and black
// half a unit beside it, and the trail's green 0.2 behind the runner and black above it.
void ExpectScreenshot(const PngPicture& picture, const std::string& log)
{
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);
    const std::array<int, 3> white = {255, 255, 255}, black = {0, 0, 0}, red = {255, 0, 0}, green = {0, 255, 0};
    const float h = kStarSize * 0.5f;
    const auto topLeft = Project(kStarAt[0] - h, kStarAt[1] + h, kStarAt[2]);
    const auto bottomRight = Project(kStarAt[0] + h, kStarAt[1] - h, kStarAt[2]);
    const float midX = (topLeft[0] + bottomRight[0]) * 0.5f;
    const float midY = (topLeft[1] + bottomRight[1]) * 0.5f;
    ExpectPixel(picture, {midX, midY}, white, "star centre");
    ExpectPixel(picture, {topLeft[0] + 2, topLeft[1] + 2}, white, "star top left");
    ExpectPixel(picture, {bottomRight[0] - 2, bottomRight[1] - 2}, white, "star bottom right");
    ExpectPixel(picture, {topLeft[0] - 2, midY}, black, "left of the star");
    ExpectPixel(picture, {bottomRight[0] + 2, midY}, black, "right of the star");
    ExpectPixel(picture, {midX, topLeft[1] - 2}, black, "above the star");
    ExpectPixel(picture, {midX, bottomRight[1] + 2}, black, "below the star");

    const auto runners = WatcherLines(log, "runner");
    ASSERT_GE(runners.size(), static_cast<std::size_t>(kShotFrame));
    const std::array<float, 3> runner = {At(runners[kShotFrame - 1], 0), At(runners[kShotFrame - 1], 1),
                                         At(runners[kShotFrame - 1], 2)};
    std::array<float, 3> quarter;
    for (int axis = 0; axis < 3; ++axis)
        quarter[axis] = kAnchor[axis] + 0.25f * (runner[axis] - kAnchor[axis]);
    ExpectPixel(picture, Project(quarter[0], quarter[1], quarter[2]), red, "line");
    // Across the line (its direction is (-1, -1) in x and y here), a unit's half from it.
    const float dx = runner[0] - kAnchor[0], dy = runner[1] - kAnchor[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    ExpectPixel(picture, Project(quarter[0] - 0.5f * dy / length, quarter[1] + 0.5f * dx / length, quarter[2]), black,
                "beside the line");

    ExpectPixel(picture, Project(runner[0] - 0.2f, runner[1], runner[2]), green, "trail behind the runner");
    ExpectPixel(picture, Project(runner[0] - 0.2f, runner[1] + 0.5f, runner[2]), black, "above the trail");
}

class ParticleGame : public LoggedGameTest
{
protected:
    ParticleGame() : LoggedGameTest("Particles", "ParticleWatcher: done", kRunLimit) {}
    void SetUp() override { WriteGame(ParticleGameDescription(m_Game.Folder())); }
};

TEST_F(ParticleGame, BatchModeScriptsReadWhatTheSystemsComputed)
{
    ExpectWatcherLog(RunInBatchMode());
}

TEST_F(ParticleGame, WindowedUnderXvfbTheScreenshotShowsTheParticleTheLineAndTheTrail)
{
    const std::string log = RunInWindow();
    ExpectWatcherLog(log);
    PngPicture picture;
    ASSERT_TRUE(WaitForPngPicture(m_Game.DataFolder() + "/particles.png", picture)) << log;
    ExpectScreenshot(picture, log);
}

// The demo's effects, as its scene sets them: the ground's top face (a unit box scaled to
// height 1, centred on y = 0), the glow's place and scale with the radius of the sphere
// primitive (0.5) and the half side of the crate's cube (size 2), the trail's time, least
// distance and wider width, the puff's life.
constexpr float kGroundTop = 0.5f;
constexpr std::array<float, 3> kDemoGlowAt = {3.0f, 1.5f, 2.0f};
constexpr float kDemoGlowScale = 1.5f;
constexpr float kSphereRadius = 0.5f;
constexpr float kCrateHalfSide = 1.0f;
constexpr float kDemoTrailTime = 0.4f;
constexpr float kDemoTrailMinDistance = 0.1f;
constexpr float kDemoTrailMargin = 0.6f;
constexpr float kDemoPuffLife = 0.6f;

// Checks the demo's log: the pyrotechnist's readings of frame k are taken in its
// LateUpdate, once the singer has moved, with the trail's bounds as frame k - 1 drew them.
void ExpectDemoEffects(const std::string& output)
{
    // Both the sparks and the ground hear each bounce.
    const std::string ground = "CollisionTally: Ground heard ", sparks = "CollisionTally: Sparks heard ";
    const std::size_t groundAt = output.find(ground), sparksAt = output.find(sparks);
    ASSERT_NE(groundAt, std::string::npos) << output;
    ASSERT_NE(sparksAt, std::string::npos) << output;
    const int groundCount = std::stoi(output.substr(groundAt + ground.size()));
    EXPECT_GT(groundCount, 0);
    EXPECT_EQ(std::stoi(output.substr(sparksAt + sparks.size())), groundCount);

    const auto prefixed = [&output](const std::string& kind) { return PrefixedLines(output, "Pyrotechnist: " + kind + " "); };

    // Bounced sparks stay above the ground.
    const auto sparkLines = prefixed("sparks");
    ASSERT_GE(sparkLines.size(), 4u) << output;
    for (const auto& line : sparkLines)
    {
        if (std::stoi(line.at(0)) > 0)
        {
            EXPECT_GE(At(line, 2), kGroundTop - 1e-4f);
        }
    }

    // The glow: on the sphere's vertices (at its radius from the centre), then on the
    // crate's (each coordinate a half side from it), in world space.
    const auto glows = prefixed("glow on");
    ASSERT_EQ(glows.size(), 2u) << output;
    const struct
    {
        const char* mesh;
        bool sphere;
    } meshes[] = {{"Sphere", true}, {"Crate", false}};
    for (int g = 0; g < 2; ++g)
    {
        const auto& fields = glows[static_cast<std::size_t>(g)];
        ASSERT_GE(fields.size(), 6u);
        EXPECT_EQ(fields[0], meshes[g].mesh);
        std::size_t colon = 0;
        while (colon < fields.size() && fields[colon].back() != ':')
            ++colon;
        std::vector<std::array<float, 3>> particles;
        for (std::size_t i = colon + 1; i + 2 < fields.size(); i += 3)
            particles.push_back({At(fields, i), At(fields, i + 1), At(fields, i + 2)});
        ASSERT_FALSE(particles.empty()) << meshes[g].mesh;
        for (const auto& p : particles)
        {
            const float d[3] = {p[0] - kDemoGlowAt[0], p[1] - kDemoGlowAt[1], p[2] - kDemoGlowAt[2]};
            if (meshes[g].sphere)
                EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), kSphereRadius * kDemoGlowScale, 1e-3f);
            else
                for (float c : d)
                    EXPECT_NEAR(std::fabs(c), kCrateHalfSide * kDemoGlowScale, 1e-3f);
        }
    }

    // The line: its points' box.
    const auto lineLines = prefixed("line");
    ASSERT_GE(lineLines.size(), 100u) << output;
    for (const auto& line : lineLines)
    {
        ASSERT_EQ(line.size(), 13u);
        Box expected;
        for (int axis = 0; axis < 3; ++axis)
        {
            expected.min[axis] = std::min(At(line, axis), At(line, 3 + axis));
            expected.max[axis] = std::max(At(line, axis), At(line, 3 + axis));
        }
        std::vector<std::string> bounds(line.begin() + 7, line.end());
        ExpectBox(ReadBox(bounds), expected, "line");
    }

    // The trail, replayed by the trail's own rules from the singer's logged places: each
    // frame drops the points older than its time, then records the singer's place when it
    // lies further than the least distance from the newest point. Frame k reads the box
    // frame k - 1 drew, widened by the wider width; a trail becomes drawable the frame after
    // it first holds three points.
    const auto frames = prefixed("frame");
    ASSERT_GE(frames.size(), 100u) << output;
    struct Point
    {
        std::array<float, 3> at;
        float time;
    };
    std::vector<Point> points;
    bool drawable = false;
    int checked = 0;
    for (std::size_t k = 1; k <= frames.size(); ++k)
    {
        const auto& f = frames[k - 1];
        ASSERT_EQ(f.size(), 14u);
        if (drawable && points.size() > 2)
        {
            Box expected{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
            for (const Point& p : points)
                for (int axis = 0; axis < 3; ++axis)
                {
                    expected.min[axis] = std::min(expected.min[axis], p.at[axis] - kDemoTrailMargin);
                    expected.max[axis] = std::max(expected.max[axis], p.at[axis] + kDemoTrailMargin);
                }
            std::vector<std::string> bounds(f.begin() + 8, f.end());
            ExpectBox(ReadBox(bounds), expected, "trail at frame " + std::to_string(k));
            ++checked;
        }
        const float now = At(f, 2);
        while (!points.empty() && points.front().time + kDemoTrailTime < now)
            points.erase(points.begin());
        const std::array<float, 3> singer = {At(f, 4), At(f, 5), At(f, 6)};
        float squared = 0.0f;
        if (!points.empty())
            for (int axis = 0; axis < 3; ++axis)
                squared += (points.back().at[axis] - singer[axis]) * (points.back().at[axis] - singer[axis]);
        drawable = points.size() > 2;
        if (points.empty() || squared > kDemoTrailMinDistance * kDemoTrailMinDistance)
            points.push_back({singer, now});
    }
    EXPECT_GE(checked, 100);

    // The puff goes once its burst has died, soon after.
    const std::string puff = "Pyrotechnist: the puff is gone after ";
    const std::size_t puffAt = output.find(puff);
    ASSERT_NE(puffAt, std::string::npos) << output;
    const float gone = std::stof(output.substr(puffAt + puff.size()));
    EXPECT_GE(gone, kDemoPuffLife - 0.05f);
    EXPECT_LE(gone, kDemoPuffLife + 0.3f);
}

// The demo's snake, skinned off screen too: once a second its tip vertebra lies in the
// bounds its renderer reports (measured the frame before, so within the tip's movement in
// a frame), and its script switches the bones per vertex and the normals' skinning once,
// reading back what it set.
void ExpectDemoSnake(const std::string& output)
{
    const auto reports = PrefixedLines(output, "Snake: at ");
    ASSERT_GE(reports.size(), 4u) << output;
    for (const auto& report : reports)
    {
        // "<t> bounds <min> <max> tip <position>"
        ASSERT_EQ(report.size(), 12u);
        for (int axis = 0; axis < 3; ++axis)
        {
            const float tip = At(report, 9 + axis);
            EXPECT_GE(tip, At(report, 2 + axis) - 0.1f) << "at " << report[0] << " axis " << axis;
            EXPECT_LE(tip, At(report, 5 + axis) + 0.1f) << "at " << report[0] << " axis " << axis;
        }
    }
    // The tip moves with the wave.
    EXPECT_NE(reports[1][10], reports[2][10]);
    EXPECT_NE(output.find("Snake: quality 2"), std::string::npos) << output;
    EXPECT_NE(output.find("Snake: skinNormals False"), std::string::npos) << output;
}

// The demo's runs in batch mode and in its window under Xvfb (DemoRunRecords.h), each at a
// captured 50 frames a second through the demo's preference: both end by themselves with 0,
// and the effects report what the test computes.
TEST(ParticleDemo, TheDemosEffectsReportWhatTheTestComputesInBatchModeAndWindowed)
{
    for (const bool windowed : {false, true})
    {
        SCOPED_TRACE(windowed ? "windowed" : "batch mode");
        demo_runs::DemoRun run;
        ASSERT_NO_FATAL_FAILURE(
            demo_runs::ObtainDemoRun(windowed ? demo_runs::DemoMode::kWindowed : demo_runs::DemoMode::kBatch, run));
        const std::string& output = run.output;
        EXPECT_EQ(run.exitCode, 0) << output << run.errors;
        ExpectDemoEffects(output);
        ExpectDemoSnake(output);
        // Every frame of the run lasted 1/50 s of game time.
        EXPECT_NE(output.find("Pyrotechnist: frame 2 time 0.02 "), std::string::npos) << output;
    }
}
} // namespace particle_game
