// Height fields in the physics kit on Bullet: rays straight down and slanted meet the
// surface the samples describe, with each cell split along its diagonal from (row, column)
// to (row + 1, column + 1); the shape sits with sample (0, 0) at height 0 at its pose; a
// block replacement moves the ground; balls rest on it and roll down it across cell edges;
// a simulated body refuses it.

#include "Runtime/Dynamics/PhysicsManager.h"
#include "Tests/Runtime/Dynamics/PhysicsSceneFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// A grid and the surface its samples describe, as the test computes it.
struct Grid
{
    // Rows run along x and columns along z.
    int rows = 0;
    int columns = 0;
    float rowScale = 1.0f;
    float columnScale = 1.0f;
    // World height of one sample unit.
    float heightScale = 1.0f;
    // Stored row after row: sample (row, column) is at row * columns + column.
    std::vector<std::int16_t> samples;

    // Indices outside the grid are pulled to its edge, so Height can ask for the next row or
    // column on the last one. The grid needs at least one row and one column.
    float Sample(int row, int column) const
    {
        row = std::clamp(row, 0, rows - 1);
        column = std::clamp(column, 0, columns - 1);
        return samples[static_cast<std::size_t>(row) * columns + column] * heightScale;
    }

    // Height over (x, z) in the shape's frame, and the normal of the triangle there.
    float Height(float x, float z, Vector3f* normal = nullptr) const
    {
        const float fx = x / rowScale, fz = z / columnScale;
        const int ix = static_cast<int>(std::floor(fx)), iz = static_cast<int>(std::floor(fz));
        const float tx = fx - ix, tz = fz - iz;
        const float h00 = Sample(ix, iz), h10 = Sample(ix + 1, iz), h01 = Sample(ix, iz + 1), h11 = Sample(ix + 1, iz + 1);
        Vector3f a, b;
        float height;
        // The diagonal is the line tx = tz, and the corner taken besides h00 and h11 depends on
        // the side. With h00 = 0, h10 = 1, h11 = 3, tx = 0.75 and tz = 0.25 the height is 0.75 * 1
        // + 0.25 * 2 = 1.25. On the diagonal both branches agree.
        if (tz < tx)
        {
            height = h00 + tx * (h10 - h00) + tz * (h11 - h10);
            a = Vector3f(rowScale, h10 - h00, 0.0f);
            b = Vector3f(0.0f, h11 - h10, columnScale);
        }
        else
        {
            height = h00 + tz * (h01 - h00) + tx * (h11 - h01);
            a = Vector3f(0.0f, h01 - h00, columnScale);
            b = Vector3f(rowScale, h11 - h01, 0.0f);
        }
        if (normal != nullptr)
        {
            // The two branches order their edges differently, so the cross product can point down;
            // flipping it gives the upward normal in both.
            Vector3f n = NormalizeVector3(CrossProduct(a, b));
            *normal = n.y < 0.0f ? -n : n;
        }
        return height;
    }

    PhysicsHeightFieldDesc Description(std::uint16_t material = 0) const
    {
        PhysicsHeightFieldDesc desc;
        desc.rows = rows;
        desc.columns = columns;
        // This points into the grid's own vector, so the description is valid only while the grid
        // lives and its samples are not resized.
        desc.samples = samples.data();
        desc.materialIndex = material;
        return desc;
    }

    // The scales travel with the shape, while the field holds raw samples. They must be the ones
    // Height uses, or the expected surface and the simulated one part.
    PhysicsShapeDesc ShapeDescription(PhysicsHeightField* field, const Vector3f& position) const
    {
        PhysicsShapeDesc desc;
        desc.type = kPhysicsShapeHeightField;
        desc.heightField = field;
        desc.heightScale = heightScale;
        desc.rowScale = rowScale;
        desc.columnScale = columnScale;
        desc.pose.position = position;
        return desc;
    }
};

Grid RoughGrid()
{
    Grid grid;
    grid.rows = 17;
    grid.columns = 13;
    grid.rowScale = 2.0f;
    grid.columnScale = 1.5f;
    // The largest sample, 16383, becomes a height of 5. Differing counts and spacings along x and
    // z make a mix-up of the axes show.
    grid.heightScale = 10.0f / 32766.0f;
    // A fixed seed gives the same ground on every call.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> sample(0, 16383);
    for (int i = 0; i < grid.rows * grid.columns; ++i)
        grid.samples.push_back(static_cast<std::int16_t>(sample(random)));
    return grid;
}

// A plane rising along x by `slope` per unit.
Grid PlaneGrid(int size, float slope, float base)
{
    Grid grid;
    grid.rows = grid.columns = size;
    // Sample steps are about 0.0012, and heights must stay below about 40 to fit 16 bits. Row
    // spacing stays at 1, so slope per row is slope per unit.
    grid.heightScale = 40.0f / 32766.0f;
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column)
            grid.samples.push_back(static_cast<std::int16_t>(std::lround((base + slope * row) / grid.heightScale)));
    return grid;
}

class HeightFieldTest : public PhysicsSceneTest
{
protected:
    // Shapes go before the fields they refer to, and the base teardown comes last, while the scene
    // is still needed for the releases.
    void TearDown() override
    {
        for (PhysicsShape* shape : m_Shapes)
            GetPhysicsScene()->ReleaseStaticShape(shape);
        for (PhysicsHeightField* field : m_Fields)
            GetPhysicsSDK()->ReleaseHeightField(field);
        PhysicsSceneTest::TearDown();
    }

    // This hides the fixture's box-shaped MakeGround in these tests. Field and shape are both
    // remembered here, so callers release neither.
    PhysicsShape* MakeGround(const Grid& grid, const Vector3f& position, std::uint16_t material = 0)
    {
        PhysicsHeightField* field = GetPhysicsSDK()->CreateHeightField(grid.Description(material));
        // A fatal assertion needs a function returning void, so this check records the failure and
        // goes on.
        EXPECT_NE(field, nullptr);
        m_Fields.push_back(field);
        PhysicsShape* shape = GetPhysicsScene()->CreateStaticShape(grid.ShapeDescription(field, position));
        m_Shapes.push_back(shape);
        return shape;
    }

    std::vector<PhysicsShape*> m_Shapes;
    // Kept in order of creation; a test reaches the field behind its first ground as m_Fields[0].
    std::vector<PhysicsHeightField*> m_Fields;
};

TEST_F(HeightFieldTest, RaysDownMeetTheTrianglesOfEachCell)
{
    const Grid grid = RoughGrid();
    // An origin away from zero shows that the pose is applied. Grid works in the shape's frame, so
    // the origin is added to the ray and taken off the hit.
    const Vector3f origin(10.0f, 2.0f, -5.0f);
    PhysicsShape* ground = MakeGround(grid, origin, 0);
    EXPECT_EQ(ground->GetGlobalPose().position, origin);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> across(0.0f, 1.0f);
    const float width = (grid.rows - 1) * grid.rowScale, length = (grid.columns - 1) * grid.columnScale;
    int nearDiagonal = 0;
    for (int i = 0; i < 1000; ++i)
    {
        // The factor keeps the points just inside the far edges, where a ray still has ground
        // below it.
        float x = across(random) * width * 0.999f, z = across(random) * length * 0.999f;
        if (i % 3 == 0)
        {
            // A hair off a cell's diagonal, on either side.
            const float cellX = std::floor(x / grid.rowScale), cellZ = std::floor(z / grid.columnScale);
            const float t = (x / grid.rowScale - cellX);
            const float offset = (i % 2 == 0 ? 1e-4f : -1e-4f);
            x = (cellX + t) * grid.rowScale;
            // Giving z nearly the same fraction of its cell as x puts the point beside the
            // diagonal; the clamp keeps it from leaving the cell.
            z = (cellZ + std::clamp(t + offset, 0.0f, 0.9999f)) * grid.columnScale;
            ++nearDiagonal;
        }
        Vector3f normal;
        const float expected = grid.Height(x, z, &normal);
        PhysicsRaycastHit hit;
        ASSERT_TRUE(GetPhysicsScene()->RaycastClosest(origin + Vector3f(x, 30.0f, z), Vector3f(0.0f, -1.0f, 0.0f), 100.0f,
                                                      0xFFFFFFFFu, hit))
            << x << " " << z;
        EXPECT_EQ(hit.shape, ground);
        EXPECT_NEAR(hit.point.y - origin.y, expected, 1e-4f * 10.0f) << x << " " << z;
        // Beside the diagonal, rounding may pick the neighbouring triangle. The height hardly
        // differs there, but the normal can jump, so it is compared for the other points.
        if (i % 3 != 0)
        {
            EXPECT_NEAR(hit.normal.x, normal.x, 1e-3f) << x << " " << z;
            EXPECT_NEAR(hit.normal.y, normal.y, 1e-3f) << x << " " << z;
            EXPECT_NEAR(hit.normal.z, normal.z, 1e-3f) << x << " " << z;
        }
    }
    // Every third of the 1000 rays, 334 in all, takes the diagonal branch.
    EXPECT_GT(nearDiagonal, 300);
}

TEST_F(HeightFieldTest, SlantedRaysMeetTheSurfaceWhereItFirstCrossesIt)
{
    const Grid grid = RoughGrid();
    MakeGround(grid, Vector3f::zero);
    const Vector3f direction = NormalizeVector3(Vector3f(0.3f, -1.0f, 0.2f));
    std::mt19937 random(3);
    std::uniform_real_distribution<float> across(0.2f, 0.7f);
    for (int i = 0; i < 200; ++i)
    {
        // Starts lie between 6.4 and 22.4 in x and 3.6 and 12.6 in z. Falling 15 drifts the ray by
        // 4.5 and 3, so it stays over the 32 by 18 ground.
        const Vector3f start(across(random) * 32.0f, 15.0f, across(random) * 18.0f);
        // The first crossing, found by small steps and then halving.
        auto above = [&](float t) {
            const Vector3f p = start + direction * t;
            return p.y - grid.Height(p.x, p.z);
        };
        float low = 0.0f, high = 0.0f;
        for (float t = 0.0f; t < 40.0f; t += 0.01f)
            if (above(t) < 0.0f)
            {
                high = t;
                low = t - 0.01f;
                break;
            }
        ASSERT_GT(high, 0.0f);
        // The midpoint replaces low when it is above the surface and high when it is not, so the
        // crossing stays between them while the gap of 0.01 shrinks to float precision.
        for (int k = 0; k < 40; ++k)
            (above(0.5f * (low + high)) > 0.0f ? low : high) = 0.5f * (low + high);
        PhysicsRaycastHit hit;
        ASSERT_TRUE(GetPhysicsScene()->RaycastClosest(start, direction, 100.0f, 0xFFFFFFFFu, hit));
        // The direction has unit length, so the parameter t is directly a distance.
        EXPECT_NEAR(hit.distance, low, 1e-3f) << i;
    }
}

TEST_F(HeightFieldTest, ABlockReplacementMovesTheGroundUnderRays)
{
    Grid grid = PlaneGrid(9, 0.0f, 5.0f);
    MakeGround(grid, Vector3f::zero);
    PhysicsRaycastHit hit;
    ASSERT_TRUE(GetPhysicsScene()->RaycastClosest(Vector3f(4.5f, 30.0f, 3.5f), Vector3f(0, -1, 0), 100.0f, ~0u, hit));
    EXPECT_NEAR(hit.point.y, 5.0f, 1e-3f);

    // Rows 3 to 6 and columns 2 to 5 rise to 12.
    const std::int16_t high = static_cast<std::int16_t>(std::lround(12.0f / grid.heightScale));
    const std::vector<std::int16_t> block(4 * 4, high);
    // The arguments are first row, first column, row count and column count. The grid object keeps
    // its flat samples, so Height would still answer 5 here.
    ASSERT_TRUE(GetPhysicsSDK()->ReplaceHeightFieldBlock(m_Fields[0], 3, 2, 4, 4, block.data()));
    // This point lies between rows 4 and 5 and columns 3 and 4, so all corners of its cell were
    // raised.
    ASSERT_TRUE(GetPhysicsScene()->RaycastClosest(Vector3f(4.5f, 30.0f, 3.5f), Vector3f(0, -1, 0), 100.0f, ~0u, hit));
    EXPECT_NEAR(hit.point.y, 12.0f, 1e-3f);
    // Rows 1 and 2 bound this point, both outside the block, so the old height must remain.
    ASSERT_TRUE(GetPhysicsScene()->RaycastClosest(Vector3f(1.5f, 30.0f, 3.5f), Vector3f(0, -1, 0), 100.0f, ~0u, hit));
    EXPECT_NEAR(hit.point.y, 5.0f, 1e-3f);
    // Outside the grid: refused, nothing changes.
    EXPECT_FALSE(GetPhysicsSDK()->ReplaceHeightFieldBlock(m_Fields[0], 7, 0, 3, 1, block.data()));
    EXPECT_FALSE(GetPhysicsSDK()->ReplaceHeightFieldBlock(m_Fields[0], -1, 0, 1, 1, block.data()));
}

TEST_F(HeightFieldTest, EveryCellCarriesTheFieldsMaterial)
{
    PhysicsMaterialDesc rough;
    rough.staticFriction = rough.dynamicFriction = 0.9f;
    const std::uint16_t material = GetPhysicsScene()->CreateMaterial(rough);
    PhysicsShape* ground = MakeGround(PlaneGrid(5, 0.0f, 1.0f), Vector3f::zero, material);
    // The shape's description names no material, so this value must have come from the field.
    EXPECT_EQ(ground->GetMaterial(), material);
    PhysicsRaycastHit hit;
    ASSERT_TRUE(GetPhysicsScene()->RaycastClosest(Vector3f(2.5f, 9.0f, 1.5f), Vector3f(0, -1, 0), 20.0f, ~0u, hit));
    EXPECT_EQ(hit.shape, ground);
}

TEST_F(HeightFieldTest, ABallComesToRestOnTheGround)
{
    MakeGround(PlaneGrid(17, 0.0f, 3.0f), Vector3f(-8.0f, 0.0f, -8.0f));
    // Dropped from 2.5 m, and set down just above the ground at points on either side of
    // a cell's diagonal: each ends resting on the ground.
    Rigidbody* dropped = MakeSphereBody("Dropped", Vector3f(0.3f, 6.0f, 0.7f), 0.5f);
    std::vector<Rigidbody*> placed;
    for (Vector3f at : {Vector3f(-5.25f, 3.51f, 0.75f), Vector3f(4.75f, 3.51f, 0.25f), Vector3f(0.5f, 3.51f, -5.5f)})
        placed.push_back(MakeSphereBody("Placed", at, 0.5f));
    // Three seconds leave the dropped ball time to land and settle.
    Step(150);
    const float skin = GetPhysicsSDK()->GetParameter(kPhysicsSkinWidth);
    EXPECT_NEAR(dropped->GetPosition().y, 3.5f, skin + 0.005f);
    for (Rigidbody* ball : placed)
    {
        EXPECT_NEAR(ball->GetPosition().y, 3.5f, skin + 0.005f);
        EXPECT_LT(Magnitude(ball->GetVelocity()), 0.01f);
    }
}

TEST_F(HeightFieldTest, ABallRollsDownASlopeAcrossCellEdgesAsASolidSphere)
{
    const float angle = 15.0f * 3.14159265f / 180.0f;
    // The top row is at about 18.1, within the range the samples can hold.
    const Grid grid = PlaneGrid(65, std::tan(angle), 1.0f);
    MakeGround(grid, Vector3f::zero);
    // Resting on the slope at x = 50, the centre one radius along the surface normal.
    const float radius = 0.5f;
    // The ground rises towards positive x, so its normal leans towards negative x.
    const Vector3f normal(-std::sin(angle), std::cos(angle), 0.0f);
    const Vector3f contact(50.0f, grid.Height(50.0f, 32.3f), 32.3f);
    Rigidbody* ball = MakeSphereBody("Ball", contact + normal * radius, radius);
    const Vector3f start = ball->GetPosition();
    Step(50);
    const float seconds = 50 * kDt;
    // A solid sphere rolling without slipping accelerates at 5/7 of g sin(angle), and half of that
    // is 5/14. In one second it covers about 0.91 m; frictionless sliding would give about 1.27 m.
    // The contact moves from x = 50 past the cell diagonal at 49.3.
    const float expected = 5.0f / 14.0f * kGravity * std::sin(angle) * seconds * seconds;
    const Vector3f moved = ball->GetPosition() - start;
    EXPECT_NEAR(Magnitude(moved), expected, 0.05f * expected);
    EXPECT_NEAR(moved.z, 0.0f, 0.01f * expected);
}

TEST_F(HeightFieldTest, OnlyStaticShapesAndKinematicBodiesTakeAHeightField)
{
    const Grid grid = PlaneGrid(5, 0.0f, 1.0f);
    PhysicsHeightField* field = GetPhysicsSDK()->CreateHeightField(grid.Description());
    // Registered for TearDown, since this test makes its shapes itself instead of through
    // MakeGround.
    m_Fields.push_back(field);
    PhysicsBodyDesc simulated;
    PhysicsBody* body = GetPhysicsScene()->CreateBody(simulated);
    ClearErrors();
    // A simulated body must refuse with a null result and exactly one logged error.
    EXPECT_EQ(body->CreateShape(grid.ShapeDescription(field, Vector3f::zero)), nullptr);
    EXPECT_EQ(Errors().size(), 1u);
    GetPhysicsScene()->ReleaseBody(body);

    PhysicsBodyDesc kinematic;
    kinematic.flags |= kPhysicsBodyKinematic;
    PhysicsBody* carrier = GetPhysicsScene()->CreateBody(kinematic);
    EXPECT_NE(carrier->CreateShape(grid.ShapeDescription(field, Vector3f::zero)), nullptr);
    GetPhysicsScene()->ReleaseBody(carrier);

    PhysicsHeightFieldDesc empty;
    EXPECT_EQ(GetPhysicsSDK()->CreateHeightField(empty), nullptr);
}
} // namespace
