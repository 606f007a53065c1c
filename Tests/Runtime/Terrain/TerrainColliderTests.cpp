// The terrain collider in the physics scene: rays meet the heightmap's triangulated surface,
// the pose is the position alone, height changes reach the shape, the shape goes on the
// destruction message and with its terrain data, and tree capsules stand where the trees are.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Export/Bindings/RaycastTexCoord.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tests/Runtime/Dynamics/PhysicsSceneFixture.h"
#include "Tests/Runtime/Terrain/FormulaHeights.h"
#include "Tests/TestSupport/SerializedFormTable.h"
#include "Tools/DataWriter/Terrain/HeightFormula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// Puts terrains with formula heights into the physics scene and probes them with rays.
// MakeTerrainData fills the heights, MakeTerrain attaches them to a collider at a position, and
// CastDown looks for the ground below a point. Tests that need other heights or materials set them
// on the data's heightmap.
class TerrainColliderTest : public PhysicsSceneTest
{
protected:
    TerrainData* MakeTerrainData(const Vector3f& size, int resolution = 65)
    {
        auto* data = static_cast<TerrainData*>(
            CreateObjectOfClass(TerrainData::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        // The data goes to the front of m_Objects, ahead of the objects already listed, whereas
        // the materials in these tests go to the back.
        m_Objects.insert(m_Objects.begin(), data->GetInstanceID());
        HeightFormula formula;
        // Plane, hill and sine terms make the slope change from place to place, so a wrong cell,
        // triangle or axis shows up in the height or the normal.
        formula.terms = {{HeightTerm::kPlane, 0.1f, 0.15f, 0.05f, 1.0f},
                         {HeightTerm::kHill, 0.45f, 0.4f, 0.55f, 0.25f},
                         {HeightTerm::kSineX, 0.04f, 3.0f, 0.2f, 1.0f}};
        FillHeights(*data, resolution, size, formula);
        return data;
    }

    TerrainCollider* MakeTerrain(TerrainData* data, const Vector3f& position)
    {
        GameObject* gameObject = MakeObject("Terrain", position);
        auto* collider = Add<TerrainCollider>(gameObject);
        // The object already has its position when the data is set, so the shape can be made in
        // the right place at once.
        collider->SetTerrainData(data);
        return collider;
    }

    bool CastDown(const Vector3f& at, RaycastHit& hit)
    {
        // The ray starts 200 above the given point and is 500 long, so it reaches 300 below it.
        // The mask has every layer bit set.
        return m_Manager->Raycast(Ray{at + Vector3f(0.0f, 200.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f)}, 500.0f, hit,
                                  0xFFFFFFFFu);
    }
};

// The normal of the triangle under normalized (x, z), from the stored samples.
Vector3f TriangleNormal(const Heightmap& heightmap, float x, float z)
{
    const Vector3f scale = heightmap.GetScale();
    // 65 samples across make 64 cells, so x = 0.5 gives fx = 32. Both x and z must stay below 1:
    // at exactly 1 the cell index would be 64 and its far corner sample 65, past the last one.
    const float fx = x * (heightmap.GetWidth() - 1), fz = z * (heightmap.GetLength() - 1);
    const int ix = static_cast<int>(fx), iz = static_cast<int>(fz);
    const float h00 = heightmap.GetHeight(ix, iz), h10 = heightmap.GetHeight(ix + 1, iz);
    const float h01 = heightmap.GetHeight(ix, iz + 1), h11 = heightmap.GetHeight(ix + 1, iz + 1);
    Vector3f a, b;
    // Each cell is split along the diagonal from its (0, 0) corner to its (1, 1) corner. A point
    // at 0.75 across and 0.25 along lies on the h10 side; one at 0.25 and 0.75 lies on the h01
    // side, and so does the diagonal itself.
    if (fz - iz < fx - ix)
    {
        // The edges take the horizontal steps from the scale, while the heights are used as
        // GetHeight returns them, with no further scaling.
        a = Vector3f(scale.x, h10 - h00, 0.0f);
        b = Vector3f(0.0f, h11 - h10, scale.z);
    }
    else
    {
        a = Vector3f(0.0f, h01 - h00, scale.z);
        b = Vector3f(scale.x, h11 - h01, 0.0f);
    }
    const Vector3f n = NormalizeVector3(CrossProduct(a, b));
    // The two branches wind in opposite directions: the first gives a cross product pointing down
    // and the second one pointing up. Turning the downward one round gives an upward normal for
    // both.
    return n.y < 0.0f ? -n : n;
}

TEST_F(TerrainColliderTest, TheStreamIsAlignedAfterTheColliderPartOnly)
{
    // The place of the align mark is part of the check: it follows m_IsTrigger, the last field
    // before the terrain's own, and the closing m_CreateTreeColliders has none.
    EXPECT_TRUE(NewObjectMatchesTable(TerrainCollider::kClassID, R"(
TerrainCollider Base
  PPtr<GameObject> m_GameObject flags=0x10061
  PPtr<PhysicMaterial> m_Material flags=2048
  bool m_IsTrigger flags=2048 align
  PPtr<TerrainData> m_TerrainData
  bool m_CreateTreeColliders
)"));
}

TEST_F(TerrainColliderTest, RaysMeetTheInterpolatedHeightsWithTheTrianglesNormal)
{
    // Width and depth differ, so swapped axes would change the results.
    const Vector3f size(128.0f, 30.0f, 96.0f);
    TerrainData* data = MakeTerrainData(size);
    const Vector3f position(10.0f, 2.0f, -5.0f);
    TerrainCollider* collider = MakeTerrain(data, position);
    ASSERT_NE(collider->GetShape(), nullptr);
    const Heightmap& heightmap = data->GetHeightmap();
    // A fixed seed repeats the same rays on every run, so a failure can be reproduced.
    std::mt19937 random(5);
    // Stopping at 0.999 keeps the largest cell index at 63, which leaves a next sample for the
    // interpolation and for TriangleNormal.
    std::uniform_real_distribution<float> across(0.0f, 0.999f);
    for (int i = 0; i < 1000; ++i)
    {
        float x = across(random), z = across(random);
        if (i % 2 == 0)
        {
            // A hair off a cell's diagonal.
            const float cells = 64.0f;
            const float fx = x * cells, fz = std::floor(z * cells);
            // Gives z the same fraction within its cell as x, then shifts it by 0.0001 of a cell
            // to one side or the other. For x = 0.51, fx is 32.64, so in row 20 z becomes about
            // 20.64 / 64 = 0.3225.
            z = (fz + (fx - std::floor(fx)) + (i % 4 == 0 ? 1e-4f : -1e-4f)) / cells;
            // The shift can push z just below 0 or up to the far edge, where the sample lookup
            // would leave the grid.
            z = std::clamp(z, 0.0f, 0.999f);
        }
        RaycastHit hit;
        ASSERT_TRUE(CastDown(position + Vector3f(x * size.x, 0.0f, z * size.z), hit));
        EXPECT_EQ(hit.collider, collider);
        // The hit is in world space, so the terrain's own height of 2 is taken off first. The
        // tolerance grows with the terrain's height and is 0.003 here.
        EXPECT_NEAR(hit.point.y - position.y, heightmap.GetInterpolatedHeight(x, z), 1e-4f * size.y) << x << " " << z;
        // Only the untouched random points have their normal checked. So close to a diagonal,
        // rounding can put the hit on the neighbouring triangle, whose height agrees but whose
        // normal does not.
        if (i % 2 == 1)
        {
            const Vector3f normal = TriangleNormal(heightmap, x, z);
            EXPECT_NEAR(Dot(hit.normal, normal), 1.0f, 1e-5f) << x << " " << z;
        }
    }
}

TEST_F(TerrainColliderTest, ThePoseIsThePositionAloneAndFollowsTheTransform)
{
    const Vector3f size(64.0f, 20.0f, 64.0f);
    TerrainData* data = MakeTerrainData(size);
    TerrainCollider* collider = MakeTerrain(data, Vector3f(3.0f, 1.0f, 4.0f));
    Transform& transform = TransformOf(collider->GetGameObject());
    // The rotation and scale are there to be ignored: if either reached the shape, the pose below
    // or the height under the ray would be different.
    transform.SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 0.7f));
    transform.SetLocalScale(Vector3f(2.0f, 3.0f, 2.0f));
    EXPECT_EQ(collider->GetShape()->GetGlobalPose().rotation, Quaternionf::identity);
    RaycastHit hit;
    // 16 and 48 units into a terrain of 64 are the fractions 0.25 and 0.75 used below. A scale of
    // 2 would have made them 0.125 and 0.375.
    ASSERT_TRUE(CastDown(Vector3f(3.0f + 16.0f, 0.0f, 4.0f + 48.0f), hit));
    EXPECT_NEAR(hit.point.y, 1.0f + data->GetHeightmap().GetInterpolatedHeight(0.25f, 0.75f), 1e-3f);

    // Neither the data is set again nor the scene stepped after the move, so the transform change
    // alone has to bring the shape along.
    transform.SetPosition(Vector3f(-7.0f, 0.0f, 2.0f));
    EXPECT_EQ(collider->GetShape()->GetGlobalPose().position, Vector3f(-7.0f, 0.0f, 2.0f));
    ASSERT_TRUE(CastDown(Vector3f(-7.0f + 32.0f, 0.0f, 2.0f + 16.0f), hit));
    EXPECT_NEAR(hit.point.y, data->GetHeightmap().GetInterpolatedHeight(0.5f, 0.25f), 1e-3f);
}

TEST_F(TerrainColliderTest, AHitsTextureCoordinateIsItsGroundOffsetFromTheTerrain)
{
    TerrainData* data = MakeTerrainData(Vector3f(64.0f, 20.0f, 48.0f));
    const Vector3f position(3.0f, 2.0f, -4.0f);
    TerrainCollider* collider = MakeTerrain(data, position);
    // The points are in world space and their y only sets where the ray starts. The second is the
    // terrain's own corner, which must give (0, 0).
    for (const Vector3f& at : {Vector3f(10.5f, 0.0f, 7.25f), Vector3f(3.0f, 0.0f, -4.0f), Vector3f(60.0f, 0.0f, 40.0f)})
    {
        RaycastHit hit;
        ASSERT_TRUE(CastDown(at, hit));
        ASSERT_EQ(hit.collider, collider);
        const Vector2f coordinate = RaycastTexCoord(collider, Vector2f(hit.u, hit.v), hit.point, static_cast<std::int32_t>(hit.faceIndex), 0);
        // The coordinate is a distance, not a fraction of the terrain's size: for the first point
        // it is 10.5 - 3 = 7.5 and 7.25 + 4 = 11.25.
        EXPECT_NEAR(coordinate.x, at.x - position.x, 1e-4f);
        EXPECT_NEAR(coordinate.y, at.z - position.z, 1e-4f);
    }
    // The terrain's position now, not the one the shape was made at; the height plays no part.
    TransformOf(collider->GetGameObject()).SetPosition(Vector3f(1.0f, 50.0f, 1.0f));
    // The point is made up rather than hit by a ray: 5 - 1 = 4 and 9 - 1 = 8, whatever the heights
    // of -3 and 50. Here the last argument is 1, where the calls above pass 0.
    const Vector2f moved = RaycastTexCoord(collider, Vector2f(0.0f, 0.0f), Vector3f(5.0f, -3.0f, 9.0f), 0, 1);
    EXPECT_EQ(moved, Vector2f(4.0f, 8.0f));
    // Without a collider the answer is zero, even though the point is not.
    EXPECT_EQ(RaycastTexCoord(nullptr, Vector2f(0.0f, 0.0f), Vector3f(5.0f, -3.0f, 9.0f), 0, 0), Vector2f(0.0f, 0.0f));
}

TEST_F(TerrainColliderTest, NewHeightsReachTheShapeAndTheSameDataTwiceCreatesOnce)
{
    const Vector3f size(64.0f, 20.0f, 64.0f);
    TerrainData* data = MakeTerrainData(size);
    TerrainCollider* collider = MakeTerrain(data, Vector3f::zero);
    PhysicsShape* shape = collider->GetShape();
    collider->SetTerrainData(data);
    // The pointer is compared, because a shape made anew from the same data would look the same in
    // every other way.
    EXPECT_EQ(collider->GetShape(), shape);
    // Setting the data again must not enter the collider in the heightmap's list a second time.
    EXPECT_EQ(data->GetHeightmap().GetColliders(), (std::vector<TerrainCollider*>{collider}));

    const std::vector<float> flat(9, 0.9f);
    // The block covers samples 30 to 32 by 40 to 42. With 64 cells over 64 units a sample lies on
    // every whole unit, so the ray at (31, 41) meets the middle of the block, at 0.9 of the full
    // height, which is 18.
    data->GetHeightmap().SetHeights(30, 40, 3, 3, flat.data(), false);
    RaycastHit hit;
    ASSERT_TRUE(CastDown(Vector3f(31.0f, 0.0f, 41.0f), hit));
    EXPECT_NEAR(hit.point.y, 0.9f * 20.0f, 1e-3f);
    EXPECT_EQ(hit.collider, collider);
}

// A terrain of no width, depth or height (a zero scale read from a file) still answers rays:
// its shape is a sliver of the smallest shape size, and no ray walks cells of size zero.
TEST_F(TerrainColliderTest, ATerrainOfNoSizeIsASliverThatRaysMeetOrPass)
{
    // One side at a time is zero, in the order width, depth, height, so each case is seen on its
    // own.
    const Vector3f sizes[] = {Vector3f(0.0f, 20.0f, 64.0f), Vector3f(64.0f, 20.0f, 0.0f), Vector3f(64.0f, 0.0f, 64.0f)};
    for (int i = 0; i < 3; ++i)
    {
        const Vector3f size = sizes[i];
        SCOPED_TRACE(testing::Message() << size.x << " " << size.y << " " << size.z);
        // Each terrain far from the others.
        const Vector3f position(200.0f * i, 0.0f, 10.0f);
        TerrainData* data = MakeTerrainData(size, 33);
        TerrainCollider* collider = MakeTerrain(data, position);
        ASSERT_NE(collider->GetShape(), nullptr);
        RaycastHit hit;
        // Straight down and slanted through the middle of what is left of it: 32 cells of
        // the smallest size across a side of no size.
        const float sliver = 16.0f * kSmallestShapeSize;
        // 33 samples make 32 cells, so the middle of a collapsed side lies 16 smallest sizes in,
        // while a side of 64 has its middle at 32.
        const Vector3f middle =
            position + Vector3f(size.x == 0.0f ? sliver : 0.5f * size.x, 0.0f, size.z == 0.0f ? sliver : 0.5f * size.z);
        ASSERT_TRUE(CastDown(middle, hit));
        EXPECT_EQ(hit.collider, collider);
        // Without height all the ground lies at 0; otherwise the hit only has to fall within the
        // terrain's height range.
        if (size.y == 0.0f)
        {
            EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
        }
        else
            EXPECT_TRUE(hit.point.y > -1e-3f && hit.point.y < size.y + 1e-3f) << hit.point.y;
        // The direction is the start's offset reversed, so the ray goes through the middle. That
        // offset is 70 long, well within the 500 allowed. Whether it hits is left open, and the
        // call only has to return.
        const Ray slanted{middle + Vector3f(-30.0f, 60.0f, -20.0f), NormalizeVector3(Vector3f(30.0f, -60.0f, 20.0f))};
        (void)m_Manager->Raycast(slanted, 500.0f, hit, 0xFFFFFFFFu);
        // A metre beside a terrain of no width or depth, nothing.
        if (size.x == 0.0f || size.z == 0.0f)
        {
            EXPECT_FALSE(CastDown(middle + Vector3f(size.x == 0.0f ? 1.0f : 0.0f, 0.0f, size.z == 0.0f ? 1.0f : 0.0f), hit));
        }
    }
}

TEST_F(TerrainColliderTest, TheDestructionMessageAloneReleasesTheShape)
{
    TerrainData* data = MakeTerrainData(Vector3f(64.0f, 20.0f, 64.0f));
    TerrainCollider* collider = MakeTerrain(data, Vector3f::zero);
    // The messages below go to the data's users, so the collider's object has to be registered as
    // one first.
    data->AddUser(collider->GetGameObject());
    // Message 129 must leave the shape in place, while 128 below removes it and also takes the
    // collider off the heightmap's list.
    data->UpdateUsers(129);
    EXPECT_NE(collider->GetShape(), nullptr);
    data->UpdateUsers(128);
    EXPECT_EQ(collider->GetShape(), nullptr);
    EXPECT_TRUE(data->GetHeightmap().GetColliders().empty());
}

TEST_F(TerrainColliderTest, DestroyingTheTerrainDataReleasesCollidersThatAreNotUsers)
{
    TerrainData* data = MakeTerrainData(Vector3f(64.0f, 20.0f, 64.0f));
    TerrainCollider* collider = MakeTerrain(data, Vector3f::zero);
    ASSERT_NE(collider->GetShape(), nullptr);
    // AddUser was never called, so the release cannot depend on the list of users. After this line
    // the data pointer is dead, and only the collider is used.
    DestroySingleObject(data);
    EXPECT_EQ(collider->GetShape(), nullptr);
    RaycastHit hit;
    // The ray would have met the ground here before, so a miss shows that the shape has left the
    // scene and not just the collider.
    EXPECT_FALSE(CastDown(Vector3f(10.0f, 0.0f, 10.0f), hit));
}

TEST_F(TerrainColliderTest, TheGroundTakesTheHeightmapsMaterial)
{
    TerrainData* data = MakeTerrainData(Vector3f(64.0f, 20.0f, 64.0f));
    auto* ice = static_cast<PhysicMaterial*>(
        CreateObjectOfClass(PhysicMaterial::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Objects.push_back(ice->GetInstanceID());
    auto* rubber = static_cast<PhysicMaterial*>(
        CreateObjectOfClass(PhysicMaterial::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Objects.push_back(rubber->GetInstanceID());
    ice->Reset();
    rubber->Reset();
    // If both materials had the same index, the comparisons below would pass whichever one the
    // shape used.
    ASSERT_NE(ice->GetMaterialIndex(), rubber->GetMaterialIndex());
    // The heightmap's material is set before the collider exists, so the shape is made with it.
    data->GetHeightmap().SetDefaultPhysicMaterial(ice);
    TerrainCollider* collider = MakeTerrain(data, Vector3f::zero);
    EXPECT_EQ(collider->GetShape()->GetMaterial(), ice->GetMaterialIndex());
    // Setting a material on the collider itself must leave the ground's material alone.
    collider->SetMaterial(rubber);
    EXPECT_EQ(collider->GetShape()->GetMaterial(), ice->GetMaterialIndex());
}

TEST_F(TerrainColliderTest, ABoxSlidesWithFrictionCombinedFromItsAndTheHeightmapsMaterials)
{
    const float angle = 25.0f * 3.14159265f / 180.0f;
    auto* data = static_cast<TerrainData*>(
        CreateObjectOfClass(TerrainData::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Objects.insert(m_Objects.begin(), data->GetInstanceID());
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(65);
    // A rise of 64 * tan(25°), about 29.84, over a width of 64 makes the ramp slope at exactly the
    // chosen angle.
    const float height = 64.0f * std::tan(angle);
    heightmap.SetSize(Vector3f(64.0f, height, 64.0f));
    // Heights are fractions of the full height, stored row by row: i runs along x from 0 to 1, and
    // every row j is the same, so the slope faces along x alone.
    std::vector<float> ramp(65 * 65);
    for (int j = 0; j < 65; ++j)
        for (int i = 0; i < 65; ++i)
            ramp[j * 65 + i] = i / 64.0f;
    heightmap.SetHeights(0, 0, 65, 65, ramp.data(), false);

    // Static and dynamic friction are made equal, so the prediction below needs a single
    // coefficient whether the box sticks or slides.
    auto makeMaterial = [&](float friction) {
        auto* material = static_cast<PhysicMaterial*>(
            CreateObjectOfClass(PhysicMaterial::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Objects.push_back(material->GetInstanceID());
        material->Reset();
        material->SetStaticFriction(friction);
        material->SetDynamicFriction(friction);
        return material;
    };
    heightmap.SetDefaultPhysicMaterial(makeMaterial(0.3f));
    TerrainCollider* collider = MakeTerrain(data, Vector3f::zero);
    // The high friction is a decoy. Averaged with the box's 0.2 it would give 0.6, enough to slow
    // the box down on this slope.
    collider->SetMaterial(makeMaterial(1.0f));

    // The ramp rises towards positive x, so its normal leans back towards negative x.
    const Vector3f normal(-std::sin(angle), std::cos(angle), 0.0f);
    // x = 40 is 0.625 of the width, so the height is about 18.65. The ramp does not change along
    // z, so the 0.5 agrees with the contact's z of 32.3.
    const Vector3f contact(40.0f, heightmap.GetInterpolatedHeight(40.0f / 64.0f, 0.5f), 32.3f);
    // The centre goes half a unit out along the normal, and the rotation below turns the box to
    // lie flat on the slope.
    Rigidbody* box = MakeBoxBody("Box", contact + normal * 0.5f);
    box->SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), angle));
    static_cast<Collider*>(box->GetGameObject()->QueryComponent<BoxCollider>())->SetMaterial(makeMaterial(0.2f));
    // The first ten steps let the contact settle. Position and velocity are read only after them,
    // so the start of the slide does not enter the prediction.
    Step(10);
    const Vector3f start = box->GetPosition();
    const Vector3f v0 = box->GetVelocity();
    Step(25);
    // Friction averaged from the box's 0.2 and the heightmap's 0.3; the collider's own
    // material (1.0) does not reach the ground.
    const float a = kGravity * (std::sin(angle) - 0.25f * std::cos(angle));
    const float t = 25 * kDt;
    // Distance under constant acceleration from the measured starting speed. At 25 degrees the
    // acceleration is 0.4226 - 0.25 * 0.9063, about 0.196 of gravity; with a friction of 0.6 it
    // would be negative, far outside the five percent allowed.
    const float expected = Magnitude(v0) * t + 0.5f * a * t * t;
    EXPECT_NEAR(Magnitude(box->GetPosition() - start), expected, 0.05f * expected);
}

// Runs with the world playing, which tree capsules need. The flag goes on after the base set-up
// and off before the base clean-up, so neither runs while it is on.
class TreeCapsuleTest : public TerrainColliderTest
{
protected:
    void SetUp() override
    {
        TerrainColliderTest::SetUp();
        SetWorldPlaying(true);
    }
    void TearDown() override
    {
        SetWorldPlaying(false);
        TerrainColliderTest::TearDown();
    }

    GameObject* MakePrefab(float radius, float height, const Vector3f& centre)
    {
        // The prefab stands far from the terrains, so its own capsule cannot get in the way of the
        // rays.
        GameObject* prefab = MakeObject("Tree", Vector3f(500.0f, 500.0f, 500.0f));
        auto* capsule = Add<CapsuleCollider>(prefab);
        capsule->SetRadius(radius);
        capsule->SetHeight(height);
        capsule->SetCenter(centre);
        return prefab;
    }
};

TEST_F(TreeCapsuleTest, TreesGetUprightCapsulesAtTheirPlaces)
{
    const Vector3f size(64.0f, 20.0f, 32.0f);
    TerrainData* data = MakeTerrainData(size);
    DetailDatabase& details = data->GetDetailDatabase();
    // Two prototypes make 0 and 1 the valid indices; the instances below also use 2 and -1.
    details.GetTreePrototypes().resize(2);
    details.GetTreePrototypes()[0].prefab = MakePrefab(0.5f, 4.0f, Vector3f(0.25f, 1.0f, 0.5f));
    details.GetTreePrototypes()[1].prefab = MakePrefab(0.5f, 1.0f, Vector3f::zero);
    struct Tree
    {
        Vector3f position;
        float width, height;
        int index;
    };
    // Tree positions are fractions of the terrain's size: (0.25, 0.5, 0.5) of 64 x 20 x 32 is (16,
    // 10, 16).
    for (Tree tree : {Tree{{0.25f, 0.5f, 0.5f}, 1.0f, 1.0f, 0}, Tree{{0.75f, 0.25f, 0.5f}, -1.0f, 2.0f, 0},
                      Tree{{0.5f, 0.0f, 0.25f}, 2.0f, 1.0f, 1}, Tree{{0.1f, 0.0f, 0.1f}, 1.0f, 1.0f, 2},
                      Tree{{0.2f, 0.0f, 0.1f}, 1.0f, 1.0f, -1}})
    {
        TreeInstance instance;
        instance.position = tree.position;
        instance.widthScale = tree.width;
        instance.heightScale = tree.height;
        instance.index = tree.index;
        details.GetTreeInstances().push_back(instance);
    }
    // Only errors raised while the collider is made should be compared.
    ClearErrors();
    const Vector3f origin(100.0f, 0.0f, 50.0f);
    TerrainCollider* collider = MakeTerrain(data, origin);
    // One error for each instance whose prototype is missing, past the end or negative.
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Prototype for tree missing.", "Prototype for tree missing."}));
    // Five instances less the two without a prototype: a bad instance is skipped and does not stop
    // those after it.
    ASSERT_EQ(collider->GetTreeShapes().size(), 3u);

    struct Expected
    {
        Vector3f centre;
        float radius, length;
    };
    // The width scales the radius and the sideways offset, the height scales the capsule's height
    // and upward offset, and the length is what remains between the two round ends. The first tree
    // has 4 - 2 * 0.5 = 3, the second 4 * 2 - 1 = 7 with its offset of 1 raised to 2, and the
    // third 1 - 2 * 1, which is below zero.
    const Expected expected[] = {
        {origin + Vector3f(16.0f, 10.0f, 16.0f) + Vector3f(0.25f, 1.0f, 0.5f), 0.5f, 3.0f},
        // A negative width keeps the radius and mirrors the centre's offset.
        {origin + Vector3f(48.0f, 5.0f, 16.0f) + Vector3f(-0.25f, 2.0f, -0.5f), 0.5f, 7.0f},
        // Radius 1 leaves no length: the smallest size.
        {origin + Vector3f(32.0f, 0.0f, 8.0f), 1.0f, kSmallestShapeSize},
    };
    // The shapes keep the order of the instances that were accepted, so they can be matched by
    // index.
    for (std::size_t i = 0; i < 3; ++i)
    {
        PhysicsShape* shape = collider->GetTreeShapes()[i];
        EXPECT_EQ(shape->GetType(), kPhysicsShapeCapsule);
        EXPECT_EQ(shape->GetGlobalPose().rotation, Quaternionf::identity);
        const Vector3f c = shape->GetGlobalPose().position;
        EXPECT_NEAR(c.x, expected[i].centre.x, 1e-4f) << i;
        EXPECT_NEAR(c.y, expected[i].centre.y, 1e-4f) << i;
        EXPECT_NEAR(c.z, expected[i].centre.z, 1e-4f) << i;
        Vector3f low, high;
        shape->GetWorldBounds(low, high);
        EXPECT_NEAR(high.x - low.x, 2.0f * expected[i].radius, 1e-3f) << i;
        // The full height is the length plus a radius at each end, 3 + 1 = 4 for the first tree.
        EXPECT_NEAR(high.y - low.y, 2.0f * expected[i].radius + expected[i].length, 1e-3f) << i;
        EXPECT_EQ(shape->GetUserData(), collider);
    }

    // A ray at a trunk reports the terrain collider.
    RaycastHit hit;
    // The ray runs level at the height of the capsule's centre, so it meets the straight side one
    // radius before the axis.
    const Vector3f trunk = expected[0].centre;
    ASSERT_TRUE(m_Manager->Raycast(Ray{trunk + Vector3f(-10.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)}, 20.0f, hit,
                                   0xFFFFFFFFu));
    EXPECT_EQ(hit.collider, collider);
    EXPECT_NEAR(hit.point.x, trunk.x - 0.5f, 1e-3f);

    // The shapes go with the collider's clean-up.
    collider->Cleanup();
    EXPECT_TRUE(collider->GetTreeShapes().empty());
    // The same ray that hit before must now find nothing, so the capsules have left the scene as
    // well as the list.
    EXPECT_FALSE(m_Manager->Raycast(Ray{trunk + Vector3f(-10.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)}, 20.0f, hit,
                                    0xFFFFFFFFu));
}

TEST_F(TreeCapsuleTest, NoCapsulesWhileTheWorldIsNotPlaying)
{
    TerrainData* data = MakeTerrainData(Vector3f(64.0f, 20.0f, 32.0f));
    DetailDatabase& details = data->GetDetailDatabase();
    details.GetTreePrototypes().resize(1);
    details.GetTreePrototypes()[0].prefab = MakePrefab(0.5f, 4.0f, Vector3f::zero);
    details.GetTreeInstances().resize(1);
    // Switched off after the set-up turned it on and before the collider is made, since the
    // capsules are made together with the terrain.
    SetWorldPlaying(false);
    TerrainCollider* collider = MakeTerrain(data, Vector3f::zero);
    // The ground gets its shape whether or not the world is playing; only the trees are left out.
    EXPECT_NE(collider->GetShape(), nullptr);
    EXPECT_TRUE(collider->GetTreeShapes().empty());
}
} // namespace
