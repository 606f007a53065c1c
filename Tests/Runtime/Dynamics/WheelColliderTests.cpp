// Wheel colliders on the Bullet kit: a four-wheeled car against analytic values (the
// suspension's compression under the car's weight, a freely rolling wheel's rpm), driving
// and braking, and the wheel's settings and ground hit.

#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/WheelCollider.h"
#include "Runtime/Dynamics/bullet/BulletWheel.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Tests/Runtime/Dynamics/PhysicsSceneFixture.h"

#include <cmath>
#include <vector>

namespace
{

constexpr float kCarMass = 100.0f;
constexpr float kSpring = 5000.0f;
constexpr float kWheelRadius = 0.4f;
constexpr float kTravel = 0.3f;

class WheelColliderTest : public PhysicsSceneTest
{
protected:
    // A box car (2 × 0.5 × 4, forward along z) whose four wheels hang from its underside
    // corners, standing just above a wide floor.
    void MakeCar()
    {
        MakeGround(Vector3f{0, -0.5f, 0}, Vector3f{200, 1, 200});
        m_Car = MakeBoxBody("Car", Vector3f{0, kWheelRadius + kTravel + 0.25f, 0}, Vector3f{2, 0.5f, 4});
        m_Car->SetMass(kCarMass);
        for (float x : {-0.9f, 0.9f})
            for (float z : {-1.5f, 1.5f})
            {
                GameObject* wheelObject = MakeObject("Wheel", Vector3f{x, kWheelRadius + kTravel, z});
                TransformOf(wheelObject).SetParent(&TransformOf(m_Car->GetGameObject()));
                WheelCollider* wheel = Add<WheelCollider>(wheelObject);
                wheel->SetRadius(kWheelRadius);
                wheel->SetSuspensionDistance(kTravel);
                wheel->SetSuspensionSpring(JointSpring{kSpring, 1000.0f, 0.0f});
                m_Wheels.push_back(wheel);
            }
    }
    Vector3f CarVelocity() const { return m_Car->GetVelocity(); }

    Rigidbody* m_Car = nullptr;
    std::vector<WheelCollider*> m_Wheels;
};

TEST_F(WheelColliderTest, ACarAtRestCompressesEachSuspensionByAQuarterOfItsWeight)
{
    MakeCar();
    Step(150);
    const float expected = kCarMass * kGravity / (4.0f * kSpring);
    for (WheelCollider* wheel : m_Wheels)
    {
        WheelHit hit;
        ASSERT_TRUE(wheel->GetGroundHit(hit));
        const Vector3f centre = TransformOf(wheel->GetGameObject()).GetPosition();
        const float compression = kTravel + kWheelRadius - (centre.y - hit.point.y);
        EXPECT_NEAR(compression, expected, 0.03f * expected);
        // The force holds the damper's share of the step's small bounces besides the spring.
        EXPECT_NEAR(hit.force, kCarMass * kGravity / 4.0f, 0.1f * kCarMass * kGravity / 4.0f);
        EXPECT_NEAR(Magnitude(hit.normal - Vector3f{0, 1, 0}), 0.0f, 1e-4f);
        EXPECT_NEAR(Dot(hit.forwardDir, hit.sidewaysDir), 0.0f, 1e-5f);
        EXPECT_NEAR(Dot(hit.forwardDir, Vector3f{0, 0, 1}), 1.0f, 1e-4f);
        EXPECT_TRUE(wheel->IsGrounded());
    }
}

TEST_F(WheelColliderTest, AGroundHitOnAMeshChildOfACompoundNamesTheMeshCollider)
{
    // A kinematic deck of three children: two boxes far off, then a two-triangle floor a
    // little above the ground under the car.
    GameObject* deck = MakeObject("Deck", Vector3f::zero);
    Add<Rigidbody>(deck)->SetIsKinematic(true);
    const auto addChild = [&](const char* name, const Vector3f& position) {
        GameObject* child = MakeObject(name, position);
        TransformOf(child).SetParent(&TransformOf(deck));
        return child;
    };
    Add<BoxCollider>(addChild("FarA", Vector3f{20, -5, 20}));
    Add<BoxCollider>(addChild("FarB", Vector3f{-20, -5, 20}));
    auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Objects.push_back(mesh->GetInstanceID());
    const Vector3f corners[] = {{-5, 0.05f, -5}, {5, 0.05f, -5}, {-5, 0.05f, 5}, {5, 0.05f, 5}};
    const std::uint32_t triangles[] = {0, 2, 1, 1, 2, 3};
    mesh->SetVertices(corners, 4);
    mesh->SetTriangles(triangles, 6, 0, false);
    auto* floor = Add<MeshCollider>(addChild("Floor", Vector3f::zero));
    floor->SetSharedMesh(mesh);
    MakeCar();
    Step(50);
    for (WheelCollider* wheel : m_Wheels)
    {
        WheelHit hit;
        ASSERT_TRUE(wheel->GetGroundHit(hit));
        EXPECT_EQ(hit.collider, floor);
        EXPECT_NEAR(hit.point.y, 0.05f, 1e-3f);
    }
}

TEST_F(WheelColliderTest, ARollingWheelTurnsAtTheCarsSpeedAndBrakesStopIt)
{
    MakeCar();
    Step(100);
    m_Car->SetVelocity(Vector3f{0, 0, 5});
    Step(25);
    const float speed = CarVelocity().z;
    ASSERT_GT(speed, 4.0f);
    for (WheelCollider* wheel : m_Wheels)
        EXPECT_NEAR(wheel->GetRpm(), 60.0f * speed / (2.0f * 3.1415927f * kWheelRadius),
                    0.02f * 60.0f * speed / (2.0f * 3.1415927f * kWheelRadius));

    for (WheelCollider* wheel : m_Wheels)
        wheel->SetBrakeTorque(2000.0f);
    Step(150);
    EXPECT_NEAR(CarVelocity().z, 0.0f, 0.05f);
    for (WheelCollider* wheel : m_Wheels)
        EXPECT_EQ(wheel->GetRpm(), 0.0f);

    // Motor torque on the rear wheels drives the car forward once the brakes are off.
    for (WheelCollider* wheel : m_Wheels)
    {
        wheel->SetBrakeTorque(0.0f);
        if (TransformOf(wheel->GetGameObject()).GetLocalPosition().z < 0.0f)
            wheel->SetMotorTorque(200.0f);
    }
    Step(50);
    EXPECT_GT(CarVelocity().z, 1.0f);
    EXPECT_NEAR(CarVelocity().x, 0.0f, 0.02f * CarVelocity().z);
}

TEST_F(WheelColliderTest, SettingsAndTheirEdges)
{
    MakeCar();
    WheelCollider* wheel = m_Wheels[0];
    ASSERT_NE(wheel->GetShape(), nullptr);
    wheel->SetMass(0.0f);
    EXPECT_EQ(wheel->GetMass(), 0.00001f);
    EXPECT_NEAR(wheel->GetShape()->GetWheel()->GetInverseWheelMass(), 100000.0f, 1.0f);
    wheel->SetSteerAngle(30.0f);
    EXPECT_NEAR(wheel->GetSteerAngle(), 30.0f, 1e-4f);

    // A wheel marked as a trigger is made a solid wheel.
    wheel->SetIsTrigger(true);
    wheel->Create();
    EXPECT_FALSE(wheel->GetIsTrigger());

    // Setters wake a sleeping car.
    m_Car->GetActor()->PutToSleep();
    ASSERT_TRUE(m_Car->GetActor()->IsSleeping());
    wheel->SetMotorTorque(10.0f);
    EXPECT_FALSE(m_Car->GetActor()->IsSleeping());

    // Without a shape the kit-only values read 0.
    wheel->ReleaseShape();
    EXPECT_EQ(wheel->GetSteerAngle(), 0.0f);
    EXPECT_EQ(wheel->GetMotorTorque(), 0.0f);
    EXPECT_EQ(wheel->GetRpm(), 0.0f);
}

TEST_F(WheelColliderTest, AWheelInTheAirHasNoGroundHit)
{
    Rigidbody* body = MakeBoxBody("Car", Vector3f{0, 50, 0});
    GameObject* wheelObject = MakeObject("Wheel", Vector3f{0, 49, 0});
    TransformOf(wheelObject).SetParent(&TransformOf(body->GetGameObject()));
    WheelCollider* wheel = Add<WheelCollider>(wheelObject);
    Step();
    WheelHit hit;
    hit.force = 7.0f;
    EXPECT_FALSE(wheel->IsGrounded());
    EXPECT_FALSE(wheel->GetGroundHit(hit));
    EXPECT_EQ(hit.force, 7.0f);
    // A motor spins the free axle: torque / (½ m r²) per second.
    wheel->SetMotorTorque(1.0f);
    Step(10);
    EXPECT_NEAR(wheel->GetRpm(), 10 * kDt * 1.0f / 0.5f / (2.0f * 3.1415927f) * 60.0f, 1e-3f);
}

TEST_F(WheelColliderTest, FrictionCurvesRiseToTheirExtremumAndFallToTheirAsymptote)
{
    const PhysicsTireFunction curve{1.0f, 20000.0f, 2.0f, 10000.0f, 0.5f};
    struct Case
    {
        float slip, expected;
    };
    const Case cases[] = {{0, 0}, {0.5f, 5000}, {-1, 10000}, {1.5f, 7500}, {2, 5000}, {10, 5000}};
    for (const Case& c : cases)
        EXPECT_NEAR(BulletWheel::TireForce(curve, c.slip), c.expected, 1e-2f) << c.slip;
}

} // namespace
