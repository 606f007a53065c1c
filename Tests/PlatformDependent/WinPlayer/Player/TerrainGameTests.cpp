// A terrain game written by our writer, in two forms (little-endian with type trees and
// detail prototypes of the first version; big-endian without type trees), run by the player
// in batch mode and in a window under Xvfb at a captured 50 frames a second. Level 0 holds a
// 65 x 65 terrain of a slope and a hill with two splats, its collider placed away from the
// origin, the heightmap's physic material, two tree prototypes (one with a capsule collider)
// and three trees, and a ball resting on the slope above a tree. The watcher script logs
// rays down onto the ground and one at a trunk, then the ball's position every 25 fixed
// steps as it rolls into the tree; it then loads level 1, whose terrain the loading thread
// prepares, casts rays onto it and quits. The test computes every value from the height
// formulas quantised as the heightmap stores them, the triangles of each cell, and a solid
// sphere's rolling.

#include "Tests/PlatformDependent/WinPlayer/Player/LoggedGameChecks.h"
#include "Tests/PlatformDependent/WinPlayer/Player/ScriptedMainData.h"
#include "Tools/DataWriter/Terrain/HeightFormula.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

// Named, not anonymous: the unity build joins this file with the other player tests.
namespace terrain_game
{
using namespace scripted_game;
using namespace logged_game;

constexpr std::chrono::seconds kRunLimit(240);
constexpr double kGravity = 9.81;
constexpr double kFixedStep = 0.02;
constexpr int kLogEvery = 25;
constexpr int kBallSteps = 200;

struct Vec
{
    double x, y, z;
};

Vec operator+(Vec a, Vec b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator*(Vec a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
double Length(Vec a)
{
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}
Vec Normalized(Vec a)
{
    return a * (1.0 / Length(a));
}

// A terrain as the game stores it and as the test evaluates it.
struct TerrainSpec
{
    const char* name;
    int resolution;
    Vec size;
    Vec position;
    std::vector<HeightTerm> terms;
    const char* termsJson;

    double Sample(int i, int j) const
    {
        HeightFormula formula;
        formula.terms = terms;
        const double step = 1.0 / (resolution - 1);
        return QuantiseHeight(formula.Evaluate(static_cast<float>(i * step), static_cast<float>(j * step))) *
               size.y / 32766.0;
    }

    // The ground under world (x, z) on the cell's triangles, split along the diagonal from
    // (i, j) to (i + 1, j + 1); the triangle's upward normal.
    double Ground(double x, double z, Vec* normal = nullptr) const
    {
        const double cellX = size.x / (resolution - 1), cellZ = size.z / (resolution - 1);
        const double fx = (x - position.x) / cellX, fz = (z - position.z) / cellZ;
        const int i = std::min(static_cast<int>(std::floor(fx)), resolution - 2);
        const int j = std::min(static_cast<int>(std::floor(fz)), resolution - 2);
        const double tx = fx - i, tz = fz - j;
        const double h00 = Sample(i, j), h10 = Sample(i + 1, j), h01 = Sample(i, j + 1), h11 = Sample(i + 1, j + 1);
        double h;
        Vec n;
        if (tz < tx)
        {
            h = h00 + tx * (h10 - h00) + tz * (h11 - h10);
            n = {-(h10 - h00) / cellX, 1.0, -(h11 - h10) / cellZ};
        }
        else
        {
            h = h00 + tz * (h01 - h00) + tx * (h11 - h01);
            n = {-(h11 - h01) / cellX, 1.0, -(h01 - h00) / cellZ};
        }
        if (normal != nullptr)
            *normal = Normalized(n);
        return h + position.y;
    }

    Vec At(double u, double v) const { return {position.x + u * size.x, 0.0, position.z + v * size.z}; }
};

// Level 0: a slope falling along x (a plane of 0.65 - 0.6 x) with a hill in a corner, far
// from the ball's path.
const TerrainSpec kSlope = {"Slope Terrain", 65, {64, 20, 64}, {-20, -3, -30},
                            {{HeightTerm::kPlane, 0.65f, -0.6f, 0.0f, 1.0f},
                             {HeightTerm::kHill, 0.2f, 0.15f, 0.85f, 0.08f}},
                            R"([{ "plane": [0.65, -0.6, 0] }, { "hill": [0.2, 0.15, 0.85, 0.08] }])"};
// Level 1: waves along both axes.
const TerrainSpec kWaves = {"Wave Terrain", 33, {32, 8, 48}, {5, 1, -7},
                            {{HeightTerm::kPlane, 0.4f, 0.0f, 0.0f, 1.0f},
                             {HeightTerm::kSineX, 0.2f, 1.0f, 0.0f, 1.0f},
                             {HeightTerm::kSineZ, 0.15f, 2.0f, 0.25f, 1.0f}},
                            R"([{ "plane": [0.4, 0, 0] }, { "sineX": [0.2, 1, 0] }, { "sineZ": [0.15, 2, 0.25] }])"};

// The tree prefab's capsule: upright, its centre half its height above the tree's foot.
constexpr double kTrunkRadius = 0.5;
constexpr double kTrunkHeight = 4.0;
// The ball's tree stands down the slope from it, wider than the prefab.
constexpr std::array<double, 2> kBallTreeAt = {0.32, 0.3};
constexpr double kBallTreeWidth = 1.2;
constexpr std::array<double, 2> kOtherTreeAt = {0.6, 0.7};
constexpr std::array<double, 2> kBallAt = {0.2, 0.3};
constexpr double kBallRadius = 0.75;

// Normalized points of the level 0 rays: on the slope, on the hill's flanks and top, and a
// hair off a cell's diagonal on either side.
const std::vector<std::array<double, 2>> kGroundRays = {{0.5, 0.5},       {0.13, 0.83},    {0.17, 0.87},
                                                        {0.15, 0.85},     {0.7, 0.1},      {0.9, 0.95},
                                                        {0.3125 + 0.001, 0.5625 + 0.0012}, {0.3125 + 0.0012, 0.5625 + 0.001}};
const std::vector<std::array<double, 2>> kLevelOneRays = {{0.1, 0.1}, {0.25, 0.6}, {0.5, 0.5}, {0.8, 0.33}, {0.97, 0.9}};

Vec TreeFoot(const std::array<double, 2>& at)
{
    const Vec p = kSlope.At(at[0], at[1]);
    return {p.x, kSlope.Ground(p.x, p.z), p.z};
}

// Where the ball starts: resting on the slope, its centre a radius along the normal.
Vec BallStart()
{
    const Vec p = kSlope.At(kBallAt[0], kBallAt[1]);
    Vec normal;
    const double ground = kSlope.Ground(p.x, p.z, &normal);
    return Vec{p.x, ground, p.z} + normal * (kBallRadius + 0.001);
}

Json FloatList(const std::vector<std::array<double, 2>>& points, const TerrainSpec& terrain)
{
    Json list = Json::array();
    for (const auto& point : points)
    {
        const Vec p = terrain.At(point[0], point[1]);
        list.push_back(p.x);
        list.push_back(p.z);
    }
    return list;
}

// The trunk ray: level, from 5 m down the slope, at the height of the trunk's middle.
std::array<double, 6> TrunkRay()
{
    const Vec foot = TreeFoot(kBallTreeAt);
    return {foot.x + 5.0, foot.y + kTrunkHeight / 2, foot.z, -1.0, 0.0, 0.0};
}

Json TerrainObject(int pathID, const TerrainSpec& terrain, const Json& extra)
{
    Json description = {{"name", terrain.name},
                        {"resolution", terrain.resolution},
                        {"size", {terrain.size.x, terrain.size.y, terrain.size.z}},
                        {"heights", Json::parse(terrain.termsJson)},
                        {"alphamapResolution", 16},
                        {"baseMapResolution", 16}};
    description.update(extra);
    return Json{{"pathID", pathID}, {"class", "TerrainData"}, {"terrain", description}};
}

Json SolidTexture(int pathID, int red, int green, int blue)
{
    return Json{{"pathID", pathID},
                {"class", "Texture2D"},
                {"image", {{"solid", {{"width", 4}, {"height", 4}, {"format", "RGB24"}, {"color", {red, green, blue, 255}}}}}}};
}

// A game object with a transform at the position and the components (class ID, name,
// values); its path ID, the transform's next and the components' after it.
void AddObject(Json& objects, int pathID, const std::string& name, Vec position, bool active,
               const std::vector<std::tuple<int, std::string, Json>>& components)
{
    Json list = Json::array({{{"first", 4}, {"second", Pointer(pathID + 1)}}});
    objects.push_back({{"pathID", pathID + 1},
                       {"class", "Transform"},
                       {"values", {{"m_GameObject", Pointer(pathID)}, {"m_LocalPosition", Position(position.x, position.y, position.z)}}}});
    int next = pathID + 2;
    for (const auto& [classID, className, values] : components)
    {
        Json merged = values;
        merged["m_GameObject"] = Pointer(pathID);
        objects.push_back({{"pathID", next}, {"class", className}, {"values", merged}});
        list.push_back({{"first", classID}, {"second", Pointer(next)}});
        ++next;
    }
    objects.push_back({{"pathID", pathID},
                       {"class", "GameObject"},
                       {"values", {{"m_Name", name}, {"m_IsActive", active ? 1 : 0}, {"m_Component", {{"Array", list}}}}}});
}

Json TerrainGameDescription(bool bigEndian, bool typeTrees)
{
    ScriptedMainData mainData;
    mainData.SetPlayerSettings({{"defaultScreenWidth", 320},
                                {"defaultScreenHeight", 240},
                                {"defaultIsFullScreen", false},
                                {"displayResolutionDialog", 0}});
    mainData.SetLevels({"Assets/Slope.scene", "Assets/Waves.scene"});
    mainData.AddScript("TerrainWatcher");
    mainData.AddScript("TreeContactReporter");
    const std::array<double, 6> trunk = TrunkRay();
    // The ball's game object is written below at path ID 3000, its rigidbody at 3003.
    mainData.AddGameObject("Watcher", {"TerrainWatcher"}, 0, Position(0, 0, 0),
                           {Json{{"ball", Pointer(3003)},
                                 {"groundRays", FloatList(kGroundRays, kSlope)},
                                 {"trunkRay", Json(std::vector<double>(trunk.begin(), trunk.end()))},
                                 {"levelOneRays", FloatList(kLevelOneRays, kWaves)},
                                 {"ballSteps", kBallSteps}}});
    Json file = mainData.ToJson();
    Json& objects = file["objects"];
    for (Json& object : objects)
    {
        // Terrain colliders are placed by their position from 2.1 on, and tree capsules
        // follow the terrain from 2.5 on.
        if (object["class"] == "BuildSettings")
            object["values"]["m_Version"] = "2.6.0";
    }
    objects.push_back({{"pathID", 8}, {"class", "TimeManager"}});
    objects.push_back({{"pathID", 11}, {"class", "PhysicsManager"}});

    objects.push_back(SolidTexture(40, 90, 160, 60));
    objects.push_back(SolidTexture(41, 120, 110, 100));
    objects.push_back({{"pathID", 42},
                       {"class", "Texture2D"},
                       {"image", {{"splatWeights", {{"size", 16}, {"rule", "stripes"}, {"count", 2}, {"axis", "x"},
                                                    {"weights", {{1, 0, 0, 0}, {0, 1, 0, 0}}}}}}}});
    objects.push_back({{"pathID", 43},
                       {"class", "PhysicMaterial"},
                       {"values", {{"m_Name", "Ground"}, {"dynamicFriction", 0.8}, {"staticFriction", 0.8}}}});
    Json details = Json::array({{{"prototype", Pointer(3100)}, {"renderMode", 1}, {"usePrototypeMesh", 0}},
                                {{"prototypeTexture", Pointer(40)}, {"renderMode", 2}}});
    Json terrain = {{"splats", {{{"texture", Pointer(40)}, {"tileSize", {8, 8}}}, {{"texture", Pointer(41)}}}},
                    {"alphamaps", {Pointer(42)}},
                    {"defaultPhysicMaterial", Pointer(43)},
                    {"treePrototypes", {{{"prefab", Pointer(3100)}}, {{"prefab", Pointer(3200)}}}},
                    {"trees",
                     {{{"at", {kBallTreeAt[0], kBallTreeAt[1]}}, {"index", 0}, {"widthScale", kBallTreeWidth}},
                      {{"at", {kOtherTreeAt[0], kOtherTreeAt[1]}}, {"index", 0}},
                      {{"at", {0.8, 0.2}}, {"index", 1}}}},
                    {"detailPrototypes", details}};
    if (typeTrees)
        terrain["detailPrototypeVersion"] = 1;
    objects.push_back(TerrainObject(44, kSlope, terrain));

    AddObject(objects, 3000, "Ball", BallStart(), true,
              {{135, "SphereCollider", {{"m_Radius", kBallRadius}, {"m_Center", Position(0, 0, 0)}}},
               {54, "Rigidbody", {{"m_Mass", 1.0}, {"m_Drag", 0.0}, {"m_AngularDrag", 0.0}, {"m_UseGravity", 1}}},
               {kMonoBehaviourClassID,
                "MonoBehaviour",
                {{"m_Enabled", 1}, {"m_Script", Pointer(mainData.ScriptPathID("TreeContactReporter"))}}}});
    AddObject(objects, 3010, "Slope", kSlope.position, true,
              {{154, "TerrainCollider", {{"m_TerrainData", Pointer(44)}, {"m_CreateTreeColliders", 1}}}});
    // The prefabs stand in the file, inactive: only their capsule's shape is read.
    AddObject(objects, 3100, "Pine", {0, 0, 0}, false,
              {{136, "CapsuleCollider",
                {{"m_Radius", kTrunkRadius}, {"m_Height", kTrunkHeight}, {"m_Direction", 1},
                 {"m_Center", Position(0, static_cast<float>(kTrunkHeight / 2), 0)}}}});
    AddObject(objects, 3200, "Bush", {0, 0, 0}, false, {});
    file["bigEndian"] = bigEndian;
    file["typeTrees"] = typeTrees;

    Json level = {{"bigEndian", bigEndian}, {"typeTrees", typeTrees}, {"objects", Json::array()}};
    level["objects"].push_back(TerrainObject(10, kWaves, Json::object()));
    AddObject(level["objects"], 100, "Waves", kWaves.position, true,
              {{154, "TerrainCollider", {{"m_TerrainData", Pointer(10)}, {"m_CreateTreeColliders", 1}}}});
    return Json{{"files", {{"mainData", file}, {"level0", level}}}};
}

// A logged ray: "<what> <origin> hit <point> normal <n> uv <u v> collider <name>" or
// "<what> <origin> miss"; `skip` words name the ray.
struct RayHit
{
    Vec origin;
    bool hit = false;
    Vec point{}, normal{};
    double u = 0, v = 0;
    std::string collider;
};

std::vector<RayHit> ReadRays(const std::string& log, const std::string& prefix)
{
    std::vector<RayHit> rays;
    for (const auto& f : PrefixedLines(log, "TerrainWatcher: " + prefix + " "))
    {
        RayHit ray;
        ray.origin = {At(f, 0), At(f, 1), At(f, 2)};
        ray.hit = f.size() > 3 && f[3] == "hit";
        if (ray.hit)
        {
            EXPECT_EQ(f.size(), 16u);
            ray.point = {At(f, 4), At(f, 5), At(f, 6)};
            ray.normal = {At(f, 8), At(f, 9), At(f, 10)};
            ray.u = At(f, 12);
            ray.v = At(f, 13);
            ray.collider = f.size() > 15 ? f[15] : "";
        }
        rays.push_back(ray);
    }
    return rays;
}

// Rays down onto a terrain meet the ground under them with the triangle's normal and the
// texture coordinate of the offset from the terrain's position.
void ExpectRaysOnTheGround(const std::vector<RayHit>& rays, const TerrainSpec& terrain, const std::string& collider)
{
    const double tolerance = 1e-3 * terrain.size.y;
    for (const RayHit& ray : rays)
    {
        SCOPED_TRACE(std::to_string(ray.origin.x) + ", " + std::to_string(ray.origin.z));
        ASSERT_TRUE(ray.hit);
        Vec normal;
        const double ground = terrain.Ground(ray.origin.x, ray.origin.z, &normal);
        EXPECT_NEAR(ray.point.x, ray.origin.x, 1e-4);
        EXPECT_NEAR(ray.point.z, ray.origin.z, 1e-4);
        EXPECT_NEAR(ray.point.y, ground, tolerance);
        EXPECT_NEAR(ray.normal.x, normal.x, 1e-3);
        EXPECT_NEAR(ray.normal.y, normal.y, 1e-3);
        EXPECT_NEAR(ray.normal.z, normal.z, 1e-3);
        EXPECT_NEAR(ray.u, ray.point.x - terrain.position.x, 1e-3);
        EXPECT_NEAR(ray.v, ray.point.z - terrain.position.z, 1e-3);
        EXPECT_EQ(ray.collider, collider);
    }
}

void ExpectTerrainLog(const std::string& log)
{
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    EXPECT_EQ(log.find("gives up"), std::string::npos) << log;
    // The bush has no capsule: it gets none, and no tree misses its prototype.
    EXPECT_EQ(log.find("Prototype for tree missing"), std::string::npos) << log;

    // Level 0: the rays down, then the trunk.
    const std::vector<RayHit> ground = ReadRays(log, "ray");
    ASSERT_EQ(ground.size(), kGroundRays.size()) << log;
    ExpectRaysOnTheGround(ground, kSlope, "Slope");
    const std::vector<RayHit> trunk = ReadRays(log, "trunk");
    ASSERT_EQ(trunk.size(), 1u) << log;
    ASSERT_TRUE(trunk[0].hit) << log;
    const Vec foot = TreeFoot(kBallTreeAt);
    const double trunkRadius = kTrunkRadius * kBallTreeWidth;
    // The capsule stands on the tree's foot: the level ray meets its side facing it, and
    // the hit reports the terrain's collider.
    EXPECT_NEAR(trunk[0].point.x, foot.x + trunkRadius, 1e-3);
    EXPECT_NEAR(trunk[0].point.y, foot.y + kTrunkHeight / 2, 1e-3);
    EXPECT_NEAR(trunk[0].normal.x, 1.0, 1e-3);
    EXPECT_EQ(trunk[0].collider, "Slope");

    // The ball rolls down the slope as a solid sphere: (5/14) g sin(angle) t^2 along it,
    // straight down the fall line, until it meets the trunk.
    const Vec start = BallStart();
    Vec normal;
    kSlope.Ground(start.x, start.z, &normal);
    const double sine = normal.x;
    const double cosine = normal.y;
    const double acceleration = 5.0 / 7.0 * kGravity * sine;
    // The centre meets the trunk a trunk radius and a ball radius from its axis.
    const double contactRun = (foot.x - trunkRadius - kBallRadius - start.x) / cosine;
    const double contactTime = std::sqrt(2.0 * contactRun / acceleration);
    const auto balls = PrefixedLines(log, "TerrainWatcher: ball ");
    ASSERT_EQ(balls.size(), static_cast<std::size_t>(kBallSteps / kLogEvery + 1)) << log;
    int checked = 0;
    for (const auto& f : balls)
    {
        ASSERT_EQ(f.size(), 4u);
        const int step = std::stoi(f[0]);
        const Vec p = {At(f, 1), At(f, 2), At(f, 3)};
        const double t = step * kFixedStep;
        const Vec moved = p + start * -1.0;
        SCOPED_TRACE("step " + std::to_string(step));
        if (step == 0)
        {
            EXPECT_LT(Length(moved), 0.01);
            continue;
        }
        if (t >= contactTime - 0.1)
            break;
        const double expected = 0.5 * acceleration * t * t;
        EXPECT_NEAR(Length(moved), expected, 0.05 * expected);
        // Down the fall line, within the same tolerance across it (the cells' diagonals
        // nudge it sideways a little).
        EXPECT_NEAR(moved.z, 0.0, 0.05 * expected);
        // Along the surface: it settles by at most the contact's skin width.
        EXPECT_NEAR(moved.y, -moved.x * sine / cosine, 0.02);
        ++checked;
    }
    EXPECT_GE(checked, 5);

    // The ball meets the trunk at the time its rolling gives, on the trunk's side facing up
    // the slope; the contact reports the terrain's collider.
    const auto contacts = PrefixedLines(log, "TerrainWatcher: tree contact ");
    ASSERT_EQ(contacts.size(), 1u) << log;
    const auto& c = contacts[0];
    ASSERT_EQ(c.size(), 10u);
    EXPECT_NEAR(At(c, 0), contactTime, 0.05 * contactTime);
    const Vec point = {At(c, 1), At(c, 2), At(c, 3)};
    EXPECT_NEAR(std::hypot(point.x - foot.x, point.z - foot.z), trunkRadius, 0.05);
    EXPECT_LT(point.x, foot.x);
    EXPECT_NEAR(std::fabs(At(c, 5)), 1.0, 0.05);
    EXPECT_EQ(c[9], "Slope");

    // Level 1, loaded asynchronously: rays meet its terrain, and nothing is left of level
    // 0's ground.
    const std::size_t loaded = log.find("TerrainWatcher: level 1 loaded");
    ASSERT_NE(loaded, std::string::npos) << log;
    const std::vector<RayHit> levelOne = ReadRays(log.substr(loaded), "level 1 ray");
    ASSERT_EQ(levelOne.size(), kLevelOneRays.size() + kGroundRays.size()) << log;
    ExpectRaysOnTheGround({levelOne.begin(), levelOne.begin() + static_cast<long>(kLevelOneRays.size())}, kWaves,
                          "Waves");
    for (std::size_t i = kLevelOneRays.size(); i < levelOne.size(); ++i)
    {
        const RayHit& ray = levelOne[i];
        // Where level 0's ground was, a ray meets level 1's terrain or nothing.
        const bool overWaves = ray.origin.x >= kWaves.position.x && ray.origin.x <= kWaves.position.x + kWaves.size.x &&
                               ray.origin.z >= kWaves.position.z && ray.origin.z <= kWaves.position.z + kWaves.size.z;
        EXPECT_EQ(ray.hit, overWaves) << ray.origin.x << " " << ray.origin.z;
        if (ray.hit)
        {
            EXPECT_EQ(ray.collider, "Waves");
        }
    }
}

class TerrainGame : public LoggedGameTest
{
protected:
    TerrainGame() : LoggedGameTest("Terrain", "TerrainWatcher: done", kRunLimit) {}
};

TEST_F(TerrainGame, BatchModeInBothStoredFormsRaysMeetTheGroundAndTheBallRollsIntoTheTree)
{
    const struct
    {
        const char* name;
        bool bigEndian;
        bool typeTrees;
    } variants[] = {{"little-endian with type trees", false, true}, {"big-endian without type trees", true, false}};
    for (const auto& variant : variants)
    {
        SCOPED_TRACE(variant.name);
        WriteGame(TerrainGameDescription(variant.bigEndian, variant.typeTrees));
        ExpectTerrainLog(RunInBatchMode());
    }
}

TEST_F(TerrainGame, WindowedUnderXvfbTheLogIsTheSame)
{
    WriteGame(TerrainGameDescription(false, true));
    ExpectTerrainLog(RunInWindow());
}
} // namespace terrain_game
