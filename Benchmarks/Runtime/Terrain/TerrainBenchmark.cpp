// The terrain's hot paths against plain loops doing the same work, in one run whose
// repetitions are interleaved:
// - GetInterpolatedHeight and GetInterpolatedNormal at 1 000 000 random points of a
//   513 x 513 heightmap, against loops doing the same arithmetic on a raw int16_t array
//   (the same x-major samples); a plain bilinear height loop is reported beside them;
// - 100 000 rays, half straight down and half slanted, into a 513 x 513 terrain collider
//   through PhysicsManager::Raycast, against rayTest on a btCollisionWorld holding a
//   btHeightfieldTerrainShape over the same samples, scaled and accelerated the same way;
// - SetHeights of the whole grid (errors and ranges included) beside one plain pass that
//   quantises the same heights, and the 512 x 512 base map of 8 splats beside one plain pass
//   that blends the same alphamap and splat texels.
// Processor times; the ratios are printed, and kept in TerrainBenchmark.csv beside this file
// with --record.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/TestSupport/NullGfxDeviceStart.h"
#include "Tools/DataWriter/Terrain/HeightFormula.h"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/BulletBenchmarkEngine.h"
#include "Benchmarks/BenchmarkSupport/DroppedLog.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"
#include "Benchmarks/BenchmarkSupport/InterleavedRuns.h"
#include "Benchmarks/BenchmarkSupport/RatioPairs.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletCollisionCommon.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// 513 samples a side make 512 cells, which is why normalized positions are scaled by kGrid - 1
// further down.
constexpr int kGrid = 513;
constexpr int kPoints = 1000000;
constexpr int kRays = 100000;
constexpr int kBaseMap = 512;
constexpr int kSplats = 8;
constexpr int kSplatTexture = 64;
const Vector3f kSize(1000.0f, 200.0f, 1000.0f);
// Puts the terrain's footprint at -500 to 500 in x and z. Normalized heights 0 to 1 then span -20
// to 180 in world y.
const Vector3f kTerrainPosition(-500.0f, -20.0f, -500.0f);

// Brings up the engine parts the benchmarks need. MakeTerrain calls it before creating its first
// object, so no benchmark has to call it itself.
void StartEngine()
{
    // The static's initializer runs a single time however often StartEngine is called, so a second
    // terrain does not start the engine again.
    static const bool started = [] {
        StartBulletBenchmarkEngine();
        StartNullGfxDevice();
        DropBenchmarkLog();
        return true;
    }();
    (void)started;
}

// Rolling hills and waves over the whole grid, as fractions of the height, in SetHeights'
// order (rows of z, x fastest).
const std::vector<float>& GridHeights()
{
    // Sampled on the first call and kept. Callers fetch the reference before their timed loop, so
    // the sampling is not part of a measurement.
    static const std::vector<float> heights = [] {
        HeightFormula formula;
        formula.terms = {{HeightTerm::kPlane, 0.2f, 0.1f, 0.05f, 1.0f},
                         {HeightTerm::kHill, 0.4f, 0.3f, 0.6f, 0.2f},
                         {HeightTerm::kHill, 0.25f, 0.75f, 0.25f, 0.1f},
                         {HeightTerm::kSineX, 0.05f, 7.0f, 0.1f, 1.0f},
                         {HeightTerm::kSineZ, 0.04f, 5.0f, 0.3f, 1.0f}};
        return formula.Sample(kGrid);
    }();
    return heights;
}

// Random normalized points, the same for every loop.
const std::vector<std::array<float, 2>>& Points()
{
    static const std::vector<std::array<float, 2>> points = [] {
        // The fixed seed gives the same points in each run, so figures from separate runs compare
        // like with like.
        std::mt19937 random(64);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<std::array<float, 2>> made(kPoints);
        for (auto& point : made)
            point = {unit(random), unit(random)};
        return made;
    }();
    return points;
}

// Makes a new terrain at each call: one for SharedTerrain and one for the splat scene. The
// resolution is set before the heights, so that the 513 x 513 block handed to SetHeights covers
// the grid exactly.
TerrainData* MakeTerrain()
{
    StartEngine();
    auto* terrain = static_cast<TerrainData*>(
        CreateObjectOfClass(TerrainData::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    Heightmap& heightmap = terrain->GetHeightmap();
    heightmap.SetResolution(kGrid);
    heightmap.SetSize(kSize);
    heightmap.SetHeights(0, 0, kGrid, kGrid, GridHeights().data(), false);
    return terrain;
}

// The terrain every benchmark reads, made once.
TerrainData& SharedTerrain()
{
    // Held by a plain pointer and not destroyed here, so references taken from it stay good while
    // the benchmarks run. EngineSetHeights writes to this terrain too, but with the same heights,
    // so the interleaved benchmarks still read the same ground.
    static TerrainData* terrain = MakeTerrain();
    return *terrain;
}

// The heightmap's samples and scale as plain data: x-major, as the heightmap keeps them.
struct RawGrid
{
    std::vector<std::int16_t> samples;
    float scaleX, scaleY, scaleZ;

    // Height of a sample in scaled units. Indices past the border are pulled back onto it, so
    // callers may ask for x - 1 or x + 1 at an edge and get the edge sample again.
    float Sample(int x, int z) const
    {
        x = std::clamp(x, 0, kGrid - 1);
        z = std::clamp(z, 0, kGrid - 1);
        // x-major: sample (2, 3) is at 2 * 513 + 3 = 1029. A stored 32766 stands for the full
        // scaleY, so 16383 gives half of it.
        return samples[static_cast<std::size_t>(x) * kGrid + z] * scaleY / 32766.0f;
    }
};

const RawGrid& Raw()
{
    // A snapshot taken on first use; the vector in RawGrid is separate storage that later
    // SetHeights calls do not reach. It stays in step with the terrain because the heights written
    // later are the same ones.
    static const RawGrid raw = [] {
        const Heightmap& heightmap = SharedTerrain().GetHeightmap();
        return RawGrid{heightmap.GetRawHeights(), heightmap.GetScale().x, heightmap.GetScale().y,
                       heightmap.GetScale().z};
    }();
    return raw;
}

// Turns a normalized coordinate into a cell index and the fraction within that cell: 0.3 becomes
// 153.6, so cell 153 and fraction about 0.6. Exactly 1 gives cell 512 and fraction 0; the
// neighbour at 513 is then clamped by RawGrid::Sample.
void Split(float normalized, int& cell, float& fraction)
{
    float scaled = normalized * static_cast<float>(kGrid - 1);
    if (std::isnan(scaled))
        scaled = 0.0f;
    // Converting a float outside int's range is undefined, so the value is held to 2^30 either
    // way, which also leaves room for the callers' cell + 1. NaN has to be replaced before this
    // step, since clamp would let it through.
    scaled = std::clamp(scaled, -1073741824.0f, 1073741824.0f);
    cell = static_cast<int>(scaled);
    fraction = scaled - static_cast<float>(cell);
}

// Height on the cell's triangle under the point. The cell is cut along the diagonal from (0, 0) to
// (1, 1), and the two corners on that diagonal belong to both triangles, so they are read before
// the side is chosen.
float PlainTriangleHeight(const RawGrid& raw, float x, float z)
{
    int ix, iz;
    float tx, tz;
    Split(x, ix, tx);
    Split(z, iz, tz);
    const float h00 = raw.Sample(ix, iz);
    const float h11 = raw.Sample(ix + 1, iz + 1);
    // Below the diagonal the third corner is (1, 0), otherwise (0, 1). With h00 = 0, h10 = 10, h11
    // = 30, tx = 0.5 and tz = 0.25 the result is 0 + 5 + 5 = 10. On the diagonal both formulas
    // give h00 + t * (h11 - h00), so the surface has no step there.
    if (tz < tx)
    {
        const float h10 = raw.Sample(ix + 1, iz);
        return h00 + tx * (h10 - h00) + tz * (h11 - h10);
    }
    const float h01 = raw.Sample(ix, iz + 1);
    return h00 + tz * (h01 - h00) + tx * (h11 - h01);
}

// Normal at one grid sample from a Sobel filter over its eight neighbours. At a border the clamped
// reads repeat the edge samples, so the difference there covers one cell instead of two.
Vector3f PlainSampleNormal(const RawGrid& raw, int x, int z)
{
    // The 1-2-1 weights add up to 4 and the two columns lie two samples apart, so on an even slope
    // dx is eight times the height gained per unit of x.
    const float dx = (raw.Sample(x + 1, z - 1) + 2.0f * raw.Sample(x + 1, z) + raw.Sample(x + 1, z + 1) -
                      raw.Sample(x - 1, z - 1) - 2.0f * raw.Sample(x - 1, z) - raw.Sample(x - 1, z + 1)) /
                     raw.scaleX;
    // The same filter turned by a quarter: rows z + 1 and z - 1 are compared, with the middle
    // column counted twice.
    const float dz = (raw.Sample(x - 1, z + 1) + 2.0f * raw.Sample(x, z + 1) + raw.Sample(x + 1, z + 1) -
                      raw.Sample(x - 1, z - 1) - 2.0f * raw.Sample(x, z - 1) - raw.Sample(x + 1, z - 1)) /
                     raw.scaleZ;
    // The gradients are negated because a normal leans away from the uphill side. Flat ground
    // gives (0, 5, 0), which normalizes to straight up.
    return NormalizeSafe(Vector3f(-dx, 5.0f, -dz));
}

// Blends the normals of the cell's four corners by both fractions, without the triangle split that
// the height uses. Each corner takes 12 sample reads, so one point costs 48.
Vector3f PlainNormal(const RawGrid& raw, float x, float z)
{
    int ix, iz;
    float tx, tz;
    Split(x, ix, tx);
    Split(z, iz, tz);
    const Vector3f n00 = PlainSampleNormal(raw, ix, iz);
    const Vector3f n10 = PlainSampleNormal(raw, ix + 1, iz);
    const Vector3f n01 = PlainSampleNormal(raw, ix, iz + 1);
    const Vector3f n11 = PlainSampleNormal(raw, ix + 1, iz + 1);
    const Vector3f near = n00 + (n10 - n00) * tx;
    const Vector3f far = n01 + (n11 - n01) * tx;
    // A blend of unit vectors that differ is shorter than one, so the result is normalized again.
    return NormalizeSafe(near + (far - near) * tz);
}

void EngineHeights(benchmark::State& state)
{
    // The terrain and the points are fetched ahead of the loop: the first use of either builds it,
    // and that work must stay out of the timing.
    const Heightmap& heightmap = SharedTerrain().GetHeightmap();
    const auto& points = Points();
    for (auto _ : state)
    {
        // Adding the heights up and handing the sum to DoNotOptimize keeps the compiler from
        // dropping lookups whose results would otherwise go unused.
        float sum = 0.0f;
        for (const auto& p : points)
            sum += heightmap.GetInterpolatedHeight(p[0], p[1]);
        benchmark::DoNotOptimize(sum);
    }
}

void PlainHeights(benchmark::State& state)
{
    const RawGrid& raw = Raw();
    const auto& points = Points();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const auto& p : points)
            sum += PlainTriangleHeight(raw, p[0], p[1]);
        benchmark::DoNotOptimize(sum);
    }
}

// Four samples blended by both fractions, without the triangle test or any clamping.
void PlainBilinearHeights(benchmark::State& state)
{
    const RawGrid& raw = Raw();
    const auto& points = Points();
    // Height scale and sample divisor are folded into one factor, applied once a point after
    // blending in raw sample units.
    const float scale = raw.scaleY / 32766.0f;
    const std::int16_t* s = raw.samples.data();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const auto& p : points)
        {
            const float fx = p[0] * (kGrid - 1), fz = p[1] * (kGrid - 1);
            // Holds the cell to 511 at most, so that the neighbours one further along x and z stay
            // inside the array. A coordinate of exactly 1 gives fx = 512, which becomes cell 511
            // with fraction 1 and still lands on the last sample.
            const int ix = std::min(static_cast<int>(fx), kGrid - 2), iz = std::min(static_cast<int>(fz), kGrid - 2);
            const float tx = fx - ix, tz = fz - iz;
            // In the x-major layout cell[1] is the next sample along z and cell[kGrid] the next
            // along x.
            const std::int16_t* cell = s + static_cast<std::size_t>(ix) * kGrid + iz;
            const float near = cell[0] + (cell[kGrid] - cell[0]) * tx;
            const float far = cell[1] + (cell[kGrid + 1] - cell[1]) * tx;
            sum += (near + (far - near) * tz) * scale;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void EngineNormals(benchmark::State& state)
{
    const Heightmap& heightmap = SharedTerrain().GetHeightmap();
    const auto& points = Points();
    for (auto _ : state)
    {
        // One component of the normal is enough to keep the whole computation alive, since
        // normalizing it needs the other two.
        float sum = 0.0f;
        for (const auto& p : points)
            sum += heightmap.GetInterpolatedNormal(p[0], p[1]).x;
        benchmark::DoNotOptimize(sum);
    }
}

void PlainNormals(benchmark::State& state)
{
    // Raw() may have to build the shared terrain first, so it too is called before the timed loop.
    const RawGrid& raw = Raw();
    const auto& points = Points();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const auto& p : points)
            sum += PlainNormal(raw, p[0], p[1]).x;
        benchmark::DoNotOptimize(sum);
    }
}

// Ray i: even rays straight down from above the terrain, odd ones slanted towards a point
// of its inner part so that they cross it; all end well below it.
struct RayCase
{
    Vector3f origin, direction;
    // How far to trace along the unit direction, in world units.
    float length;
};

const std::vector<RayCase>& Rays()
{
    static const std::vector<RayCase> rays = [] {
        std::mt19937 random(128);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        // Vertical distance from the terrain's base to the ray origins: 250, so rays start at y =
        // -20 + 250 = 230, 50 above the highest ground a normalized height of 1 can give.
        const float above = kSize.y + 50.0f;
        std::vector<RayCase> made(kRays);
        for (int i = 0; i < kRays; ++i)
        {
            // Targets lie on the base plane, between a tenth and nine tenths of the way across,
            // which leaves a margin of 100 units at each side. A slanted ray drifts at most 0.5
            // units sideways per unit of fall, so over the terrain's 200 units of height it drifts
            // at most 100 and enters that height range within the footprint.
            const float u = 0.1f + 0.8f * unit(random), v = 0.1f + 0.8f * unit(random);
            const Vector3f target{kTerrainPosition.x + u * kSize.x, kTerrainPosition.y, kTerrainPosition.z + v * kSize.z};
            const Vector3f direction =
                i % 2 == 0 ? Vector3f{0.0f, -1.0f, 0.0f}
                           : NormalizeVector3(Vector3f{unit(random) - 0.5f, -1.0f, unit(random) - 0.5f});
            // Length along the ray that drops it by 250: exactly 250 for a vertical ray, about 306
            // for the steepest slant of (0.5, -1, 0.5).
            const float toBottom = above / -direction.y;
            // The origin is found by walking back from the target. The extra 100 carries the ray
            // past the base plane: a vertical one runs from y = 230 to -120.
            made[i] = {target - direction * toBottom, direction, toBottom + 100.0f};
        }
        return made;
    }();
    return rays;
}

// The terrain collider in a physics manager of its own.
class EngineGround
{
public:
    // Builds the manager, then a game object with a transform and a terrain collider, and last
    // hands the collider the shared terrain data. All of it happens before the caller's timed
    // loop.
    EngineGround()
    {
        TerrainData& terrain = SharedTerrain();
        m_Manager = static_cast<PhysicsManager*>(
            CreateObjectOfClass(PhysicsManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        // Done before the collider is created and woken, so that code looking up the physics
        // manager in the context finds this one.
        SetManagerInContext(ManagerContext::kPhysicsManager, m_Manager);
        m_Manager->AwakeAfterLoad(AwakeMode::None);
        GameObject& gameObject = CreateGameObject("Terrain", "Transform", nullptr);
        m_GameObject = gameObject.GetInstanceID();
        // Placed before the collider is added, and at the position BulletGround uses, so both
        // sides trace the same rays against the same ground.
        gameObject.QueryComponent<Transform>()->SetPosition(kTerrainPosition);
        auto* collider = static_cast<TerrainCollider*>(
            CreateObjectOfClass(TerrainCollider::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        collider->Reset();
        gameObject.AddComponentInternal(collider);
        gameObject.Activate(0);
        collider->AwakeAfterLoad(AwakeMode::None);
        collider->SetTerrainData(&terrain);
        // One fixed step is run here, so whatever it does for the new collider is not charged to
        // the first ray.
        m_Manager->FixedUpdate();
    }

    // Takes things down in reverse: the game object with its collider first, while the manager
    // still exists, then the manager itself. The terrain data is shared with other benchmarks and
    // is not destroyed here.
    ~EngineGround()
    {
        if (auto* gameObject = dynamic_cast<GameObject*>(FindLoadedObjectByInstanceID(m_GameObject)))
            DestroyGameObjectHierarchyImmediate(*gameObject);
        DestroySingleObject(m_Manager);
        // Clears the context's entry so that it does not go on pointing at the destroyed manager.
        SetManagerInContext(ManagerContext::kPhysicsManager, nullptr);
        // The class is cleaned up and initialized again so that another EngineGround can follow.
        // The benchmark library calls EngineRays several times, for its repetitions and to settle
        // the iteration count, and each call makes one.
        PhysicsManager::CleanupClass();
        PhysicsManager::InitializeClass();
    }

    // Not copyable: a copy's destructor would destroy the same manager a second time.
    EngineGround(const EngineGround&) = delete;
    EngineGround& operator=(const EngineGround&) = delete;

    PhysicsManager& Manager() { return *m_Manager; }

private:
    PhysicsManager* m_Manager = nullptr;
    // An instance ID rather than a pointer, so the destructor can look the object up and skip it
    // if it is already gone.
    std::int32_t m_GameObject = 0;
};

// The same samples in Bullet's order (rows along x, columns along z, column-major) under a
// btHeightfieldTerrainShape made as the engine's kit makes it, in a plain collision world.
class BulletGround
{
public:
    // The dispatcher and the world are built from members declared before them, so the declaration
    // order of the members below matters.
    BulletGround() : m_Dispatcher(&m_Configuration), m_World(&m_Dispatcher, &m_Broadphase, &m_Configuration)
    {
        const RawGrid& raw = Raw();
        m_Samples.resize(raw.samples.size());
        // Transposes the grid: sample (2, 3) moves from slot 2 * 513 + 3 = 1029 to slot 3 * 513 +
        // 2 = 1541.
        for (int x = 0; x < kGrid; ++x)
            for (int z = 0; z < kGrid; ++z)
                m_Samples[static_cast<std::size_t>(z) * kGrid + x] = raw.samples[static_cast<std::size_t>(x) * kGrid + z];
        // The shape keeps a pointer to the samples and does not copy them, so m_Samples must be
        // neither resized nor freed while the shape lives. The limits are the whole int16_t range,
        // y (1) is the up axis, and the final true flips the quad edges, which cuts cells along
        // the (0, 0) to (1, 1) diagonal as PlainTriangleHeight does.
        m_Shape = std::make_unique<btHeightfieldTerrainShape>(kGrid, kGrid, m_Samples.data(), 1.0f, -32768.0f,
                                                              32767.0f, 1, PHY_SHORT, true);
        const btVector3 scale(raw.scaleX, raw.scaleY / 32766.0f, raw.scaleZ);
        m_Shape->setLocalScaling(scale);
        // Stores height ranges for blocks of cells, which lets a ray pass over blocks it cannot
        // touch instead of testing each cell on its way.
        m_Shape->buildAccelerator();
        m_Object.setCollisionShape(m_Shape.get());
        // The middle of the height limits -32768 and 32767 is -0.5, hence the shift by half a
        // sample step in y. In x and z the middle lies 256 cells from the first sample.
        btTransform pose;
        pose.setIdentity();
        // Bullet centres the grid on its bounds; sample (0, 0) at height 0 sits at the
        // terrain's position.
        pose.setOrigin(btVector3(kTerrainPosition.x + 0.5f * (kGrid - 1) * scale.x(), kTerrainPosition.y - 0.5f * scale.y(),
                                 kTerrainPosition.z + 0.5f * (kGrid - 1) * scale.z()));
        m_Object.setWorldTransform(pose);
        // The pose is set first because adding the object computes its bounding box for the
        // broadphase from the transform it has at that moment.
        m_World.addCollisionObject(&m_Object);
        m_World.updateAabbs();
    }

    // Members are destroyed in reverse order, so m_Object would go before m_World. Taking it out
    // here keeps the world's destructor from visiting a dead object.
    ~BulletGround() { m_World.removeCollisionObject(&m_Object); }

    // Not copyable: the world and the shape hold pointers to this object's own members, which a
    // copy would go on sharing.
    BulletGround(const BulletGround&) = delete;
    BulletGround& operator=(const BulletGround&) = delete;

    btCollisionWorld& World() { return m_World; }

private:
    btDefaultCollisionConfiguration m_Configuration;
    btCollisionDispatcher m_Dispatcher;
    btDbvtBroadphase m_Broadphase;
    btCollisionWorld m_World;
    std::vector<std::int16_t> m_Samples;
    std::unique_ptr<btHeightfieldTerrainShape> m_Shape;
    btCollisionObject m_Object;
};

void EngineRays(benchmark::State& state)
{
    // Made anew at each call of the benchmark and torn down on return, both outside the timed
    // loop.
    EngineGround ground;
    const auto& rays = Rays();
    int hits = 0;
    for (auto _ : state)
    {
        for (const RayCase& ray : rays)
        {
            RaycastHit hit;
            // Raycast's result adds one for a hit. The mask has every bit set, so no layer is left
            // out.
            hits += ground.Manager().Raycast(Ray{ray.origin, ray.direction}, ray.length, hit, 0xFFFFFFFFu);
        }
    }
    // Each ray must hit in each iteration: 3 iterations need 300 000 hits. A miss would mean that
    // the two sides no longer do the same work, so the benchmark reports an error instead of a
    // time.
    if (hits != static_cast<int>(rays.size() * state.iterations()))
        state.SkipWithError("a ray missed the terrain");
    benchmark::DoNotOptimize(hits);
}

void BulletRays(benchmark::State& state)
{
    BulletGround ground;
    const auto& rays = Rays();
    int hits = 0;
    for (auto _ : state)
    {
        for (const RayCase& ray : rays)
        {
            const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
            // rayTest takes two end points where the engine takes a direction and a length, so the
            // end is worked out here, inside the timed loop.
            const Vector3f end = ray.origin + ray.direction * ray.length;
            const btVector3 to(end.x, end.y, end.z);
            // Keeps the nearest hit, and is made fresh for each ray because it carries the result
            // of the one before.
            btCollisionWorld::ClosestRayResultCallback closest(from, to);
            ground.World().rayTest(from, to, closest);
            hits += closest.hasHit();
        }
    }
    // The same check as in EngineRays, so the ratio is formed from rays that hit on both sides.
    if (hits != static_cast<int>(rays.size() * state.iterations()))
        state.SkipWithError("a ray missed the terrain");
    benchmark::DoNotOptimize(hits);
}

void EngineSetHeights(benchmark::State& state)
{
    // Writes into the terrain the other benchmarks read. That is harmless to them as long as the
    // heights are those MakeTerrain stored.
    TerrainData& terrain = SharedTerrain();
    const std::vector<float>& heights = GridHeights();
    for (auto _ : state)
        terrain.GetHeightmap().SetHeights(0, 0, kGrid, kGrid, heights.data(), false);
}

// One pass over the same heights: each quantised into its x-major slot.
void PlainSetHeights(benchmark::State& state)
{
    const std::vector<float>& heights = GridHeights();
    // Allocated once before the loop, so the timing covers the quantising and the writes but no
    // allocation.
    std::vector<std::int16_t> samples(heights.size());
    for (auto _ : state)
    {
        for (int z = 0; z < kGrid; ++z)
            for (int x = 0; x < kGrid; ++x)
            {
                // 0.5 is stored as 16383 and 1 as 32766. Without the clamp a height of 1.1 would
                // round to 36043, which does not fit in int16_t.
                const float h = std::clamp(heights[static_cast<std::size_t>(z) * kGrid + x], 0.0f, 1.0f);
                samples[static_cast<std::size_t>(x) * kGrid + z] = static_cast<std::int16_t>(std::lround(h * 32766.0f));
            }
        benchmark::DoNotOptimize(samples.data());
    }
}

// A terrain of 8 splats of 64 x 64 textures with mip maps over 512 x 512 alphamaps of
// random weights, base map 512 x 512.
struct SplatScene
{
    // A terrain apart from SharedTerrain, so the splats and alphamaps set up here do not touch the
    // one used for heights and rays.
    TerrainData* terrain = nullptr;
    // Full-size texels of each splat's texture, in prototype order, for PlainBaseMap to read.
    std::vector<std::vector<ColorRGBA32>> textures;
    // One image for every four splats, a weight in each colour channel; 8 splats need two.
    std::vector<std::vector<ColorRGBA32>> alphamaps;
};

SplatScene& Splats()
{
    static SplatScene scene = [] {
        SplatScene made;
        made.terrain = MakeTerrain();
        std::mt19937 random(256);
        std::uniform_int_distribution<int> byte(0, 255);
        std::vector<SplatPrototype> prototypes(kSplats);
        for (int i = 0; i < kSplats; ++i)
        {
            auto* texture = static_cast<Texture2D*>(
                CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
            texture->InitTexture(kSplatTexture, kSplatTexture, kTexFormatRGBA32, Texture2D::kMipmapMask, 1);
            std::vector<ColorRGBA32> texels(kSplatTexture * kSplatTexture);
            for (ColorRGBA32& texel : texels)
                texel = ColorRGBA32{static_cast<std::uint8_t>(byte(random)), static_cast<std::uint8_t>(byte(random)),
                                    static_cast<std::uint8_t>(byte(random)), 255};
            // The texture was created as RGBA32 at 64 x 64, so its top level takes exactly these
            // 16 384 bytes. The mip maps are rebuilt afterwards because they derive from this
            // level.
            std::memcpy(texture->GetImageLevelData(0, 0), texels.data(), texels.size() * sizeof(ColorRGBA32));
            texture->RebuildMipMaps();
            texture->UpdateImageData();
            made.textures.push_back(std::move(texels));
            prototypes[i].texture = texture;
            // Tile widths run from 10 to 17, so the splats repeat at different rates across the
            // engine's base map.
            prototypes[i].tileSize = Vector2f(10.0f + i, 12.0f);
        }
        SplatDatabase& splats = made.terrain->GetSplatDatabase();
        // The prototypes and the alphamap resolution come before CreateMissingAlphamaps, since the
        // number of splats and the resolution decide which alphamaps are needed.
        splats.SetSplatPrototypes(prototypes);
        splats.SetAlphamapResolution(kBaseMap);
        splats.SetBaseMapResolution(kBaseMap);
        splats.CreateMissingAlphamaps();
        std::vector<float> weights(static_cast<std::size_t>(kBaseMap) * kBaseMap * kSplats);
        // A weight is at most 255 / (255 * 8) = 0.125, so the eight weights of a texel add up to
        // no more than 1.
        for (float& weight : weights)
            weight = static_cast<float>(byte(random)) / (255.0f * kSplats);
        splats.SetAlphamaps(0, 0, kBaseMap, kBaseMap, weights.data());
        for (int k = 0; k < kSplats / 4; ++k)
        {
            std::vector<ColorRGBA32> texels(static_cast<std::size_t>(kBaseMap) * kBaseMap);
            // Read back from the database instead of being computed from the floats, so that
            // PlainBaseMap blends the weights as the alphamap textures hold them.
            splats.GetAlphamapTexture(k)->GetPixels32(0, texels.data());
            made.alphamaps.push_back(std::move(texels));
        }
        return made;
    }();
    return scene;
}

void EngineBaseMap(benchmark::State& state)
{
    // The first call to Splats() builds the scene, so it is made before the timing starts.
    SplatDatabase& splats = Splats().terrain->GetSplatDatabase();
    for (auto _ : state)
        splats.RecalculateBaseMap(false);
}

// One pass over the same texels: each base-map texel blends the 8 splats' texels (walked at
// one texel a step, wrapping) by the alphamaps' weights.
void PlainBaseMap(benchmark::State& state)
{
    const SplatScene& scene = Splats();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kBaseMap) * kBaseMap * 4);
    for (auto _ : state)
    {
        std::uint8_t* out = pixels.data();
        for (int y = 0; y < kBaseMap; ++y)
            for (int x = 0; x < kBaseMap; ++x, out += 4)
            {
                int red = 0, green = 0, blue = 0;
                const std::size_t at = static_cast<std::size_t>(y) * kBaseMap + x;
                for (int i = 0; i < kSplats; ++i)
                {
                    // Splat i has its weight in image i / 4, channel i % 4: splat 6 is in image 1,
                    // blue.
                    const ColorRGBA32& texel = scene.alphamaps[i / 4][at];
                    const std::uint8_t channels[4] = {texel.r, texel.g, texel.b, texel.a};
                    const int weight = channels[i % 4];
                    // The remainder wraps the 64-texel texture over the 512-texel map: column 70
                    // reads texel column 6.
                    const ColorRGBA32& color =
                        scene.textures[i][static_cast<std::size_t>(y % kSplatTexture) * kSplatTexture + x % kSplatTexture];
                    // Fixed-point product with the shift standing in for a division by 255: colour
                    // 200 at weight 32 adds 6400 >> 8 = 25.
                    red += (color.r * weight) >> 8;
                    green += (color.g * weight) >> 8;
                    blue += (color.b * weight) >> 8;
                }
                // The sums are ints and are capped at 255 before narrowing, because a larger one
                // would wrap round to a dark value.
                out[0] = static_cast<std::uint8_t>(std::min(red, 255));
                out[1] = static_cast<std::uint8_t>(std::min(green, 255));
                out[2] = static_cast<std::uint8_t>(std::min(blue, 255));
                out[3] = 0;
            }
        benchmark::DoNotOptimize(pixels.data());
    }
}

// Processor time, since the machine is shared; the best repetition counts.
BENCHMARK(EngineHeights)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(7);
BENCHMARK(PlainHeights)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(7);
BENCHMARK(PlainBilinearHeights)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(7);
BENCHMARK(EngineNormals)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(7);
BENCHMARK(PlainNormals)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(7);
// Five repetitions here against seven for the height and normal lookups; each one builds its
// physics world again.
BENCHMARK(EngineRays)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);
BENCHMARK(BulletRays)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);
BENCHMARK(EngineSetHeights)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);
BENCHMARK(PlainSetHeights)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);
BENCHMARK(EngineBaseMap)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);
BENCHMARK(PlainBaseMap)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);
} // namespace

int main(int argc, char** argv)
{
    FigureFile figures(argc, argv, std::string(BENCHMARK_FIGURES_DIR) + "/TerrainBenchmark.csv");
    // Repetitions interleaved, so that the machine's load falls on both sides of each ratio.
    InitializeInterleavedBenchmarks(argc, argv);
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // In each entry the first name is the baseline and the second the one measured against it, as
    // the labels read: 12 ms for EngineHeights over 10 ms for PlainHeights is 1.2. The names must
    // match the registered functions.
    ReportRatioPairs(reporter, figures, {
        {"PlainHeights", "EngineHeights", "GetInterpolatedHeight at 1 000 000 points / the same arithmetic on int16_t",
         "at most 1.2"},
        {"PlainHeights", "PlainBilinearHeights", "plain bilinear heights / plain triangle heights", "reported"},
        {"PlainNormals", "EngineNormals", "GetInterpolatedNormal at 1 000 000 points / the same arithmetic on int16_t",
         "at most 1.2"},
        {"BulletRays", "EngineRays", "100 000 rays into the 513 x 513 terrain: PhysicsManager::Raycast / rayTest",
         "at most 1.1"},
        {"PlainSetHeights", "EngineSetHeights", "SetHeights of the whole grid / one quantising pass", "reported"},
        {"PlainBaseMap", "EngineBaseMap", "512 x 512 base map of 8 splats / one blending pass", "reported"},
    });
    // A failure to finish the figure file becomes a non-zero exit code, so a calling script can
    // notice it.
    return figures.Finish() ? 0 : 1;
}
