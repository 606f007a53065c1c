// Mesh colliders on the Bullet kit: triangles and hulls as rays and bodies meet them,
// scale baked into private kit meshes, shared kit meshes at unit scale, and the mesh
// going away under a collider.

#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Geometry/Ray.h"
#include "Tests/Runtime/Dynamics/PhysicsSceneFixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{

// Builds small meshes in code, gives them to mesh colliders and checks the result through rays,
// overlaps, resting heights and recorded messages. The fixture's helpers chain together: MakeMesh
// fills a mesh, MakeCube and MakeFloorMesh supply known shapes to it, MakeMeshCollider puts a mesh
// on a new game object, and Cast fires a ray through the physics manager. At unit scale a collider
// uses the kit mesh held by the Mesh, while another scale makes it cook its own. Changing the
// scale, convexity or mesh can replace the shape, so tests fetch GetShape again after such a
// change.
class MeshColliderTest : public PhysicsSceneTest
{
protected:
    Mesh* MakeMesh(const std::vector<Vector3f>& vertices, const std::vector<std::uint32_t>& triangles)
    {
        auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Objects.push_back(mesh->GetInstanceID());
        // Vertices go in before the triangles, whose indices refer to them. An empty index list is
        // allowed and gives a mesh without triangles.
        mesh->SetVertices(vertices.data(), static_cast<int>(vertices.size()));
        mesh->SetTriangles(triangles.data(), static_cast<int>(triangles.size()), 0, false);
        return mesh;
    }
    // A cube of size 1 around the origin, faces wound outwards.
    Mesh* MakeCube()
    {
        // The bits of a corner's index choose its signs: 1 for x, 2 for y, 4 for z. Corner 5 = 4 +
        // 1 is therefore (0.5, -0.5, 0.5).
        const std::vector<Vector3f> v = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
                                         {0.5f, 0.5f, -0.5f},   {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f},
                                         {-0.5f, 0.5f, 0.5f},   {0.5f, 0.5f, 0.5f}};
        // Two triangles per face. For corners a, b, c the cross product of b - a and c - a points
        // out of the cube; for the first, (0, 1, 0) × (1, 0, 0) = (0, 0, -1). Changing the order
        // would turn the face inwards.
        return MakeMesh(v, {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                            2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5});
    }
    // Two triangles, 20 × 20, in the y = 0 plane facing up.
    Mesh* MakeFloorMesh()
    {
        // The triangles share the diagonal from (10, -10) to (-10, 10), so a point with x + z
        // below 0 lies in the first and one above 0 in the second.
        return MakeMesh({{-10, 0, -10}, {10, 0, -10}, {-10, 0, 10}, {10, 0, 10}}, {0, 2, 1, 1, 2, 3});
    }
    MeshCollider* MakeMeshCollider(const char* name, const Vector3f& position, Mesh* mesh, bool convex)
    {
        GameObject* gameObject = MakeObject(name, position);
        auto* collider = Add<MeshCollider>(gameObject);
        // Convexity is set while there is no mesh yet, so the first shape built is already of the
        // wanted kind.
        collider->SetConvex(convex);
        collider->SetSharedMesh(mesh);
        return collider;
    }
    bool Cast(const Vector3f& origin, const Vector3f& direction, RaycastHit& hit)
    {
        return m_Manager->Raycast(Ray{origin, direction}, 100.0f, hit, 0xFFFFFFFFu);
    }
};

TEST_F(MeshColliderTest, ASphereRestsOnATwoTriangleFloorAtItsRadius)
{
    MakeMeshCollider("Floor", Vector3f::zero, MakeFloorMesh(), false);
    // With x + z = -1 the ball lands in the first triangle, about 0.7 from the shared diagonal.
    // That is more than its radius, so it rests on the inside of one triangle and should not be
    // pushed sideways.
    Rigidbody* ball = MakeSphereBody("Ball", Vector3f{1, 2, -2}, 0.5f);
    Step(150);
    const Vector3f position = TransformOf(ball->GetGameObject()).GetPosition();
    EXPECT_NEAR(position.y, 0.5f, 0.015f);
    EXPECT_NEAR(position.x, 1.0f, 1e-3f);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MeshColliderTest, ABallReboundsFromATriangleFloorByTheCombinedBounciness)
{
    // Maximum combine of 0.8 and 0: a drop from 5 rises to 0.8² × 5 again.
    MakeMeshCollider("Floor", Vector3f::zero, MakeFloorMesh(), false);
    // The centre starts at 5.5 and touches down at 0.5, which makes the drop 5.
    Rigidbody* ball = MakeSphereBody("Ball", Vector3f{1, 5.5f, -2}, 0.5f);
    auto* material = static_cast<PhysicMaterial*>(
        CreateObjectOfClass(PhysicMaterial::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Objects.push_back(material->GetInstanceID());
    material->Reset();
    material->SetBouncyness(0.8f);
    // The floor adds no bounce of its own, so the combine mode matters: averaging 0.8 with 0 would
    // give 0.4 and a rise of only 0.8 instead of 3.2.
    material->SetBounceCombine(kPhysicsCombineMaximum);
    ball->GetGameObject()->QueryComponent<SphereCollider>()->SetMaterial(material);
    EXPECT_NEAR(FirstReboundTop(*ball, 0.5f), 0.64f * 5.0f, 0.05f * 0.64f * 5.0f);
}

TEST_F(MeshColliderTest, HullsAndTrianglesOfACubeAnswerRaysLikeABoxAtAnyScale)
{
    struct Ray3
    {
        Vector3f origin, direction, normal;
    };
    // From 5 units out along each axis towards the centre.
    const Ray3 rays[] = {{{0.1f, 5, 0.2f}, {0, -1, 0}, {0, 1, 0}},
                         {{-5, 0.2f, 0}, {1, 0, 0}, {-1, 0, 0}},
                         {{0, -0.1f, 5}, {0, 0, -1}, {0, 0, 1}}};
    for (bool convex : {true, false})
        for (float scale : {1.0f, 2.0f})
        {
            MeshCollider* collider = MakeMeshCollider("Cube", Vector3f::zero, MakeCube(), convex);
            // The scale changes after the shape exists, so at 2 the collider must replace its
            // shared mesh with one cooked at that size.
            TransformOf(collider->GetGameObject()).SetLocalScale(Vector3f{scale, scale, scale});
            ASSERT_NE(collider->GetShape(), nullptr);
            EXPECT_EQ(collider->UsesSharedMesh(), scale == 1.0f);
            for (const Ray3& ray : rays)
            {
                RaycastHit hit;
                // Scaling the origin as well keeps the hit at the same relative spot on the face:
                // at scale 2 the ray starts 10 out and travels 9.
                ASSERT_TRUE(Cast(ray.origin * scale, ray.direction, hit)) << convex << scale;
                // The face lies half the scale out: the hit distance from the ray's start at
                // 5 × scale is 4.5 × scale.
                EXPECT_NEAR(hit.distance, 4.5f * scale, 2e-3f) << convex << " " << scale;
                EXPECT_NEAR(Magnitude(hit.normal - ray.normal), 0.0f, 1e-3f) << convex << " " << scale;
                EXPECT_EQ(hit.collider, collider);
            }
            TearDown();
            SetUp();
        }
}

TEST_F(MeshColliderTest, UnitScaleCollidersShareOneKitMeshScaledOnesCookTheirOwn)
{
    Mesh* cube = MakeCube();
    MeshCollider* first = MakeMeshCollider("First", Vector3f::zero, cube, false);
    MeshCollider* second = MakeMeshCollider("Second", Vector3f{5, 0, 0}, cube, false);
    ASSERT_NE(first->GetShape(), nullptr);
    ASSERT_NE(second->GetShape(), nullptr);
    PhysicsTriangleMesh* shared = cube->GetSharedTriangleMesh();
    EXPECT_EQ(first->GetShape()->GetTriangleMesh(), shared);
    EXPECT_EQ(second->GetShape()->GetTriangleMesh(), shared);

    // Removing one user must not take the shared kit mesh away from the other, which still has to
    // answer rays.
    DestroySingleObject(first->GetGameObject());
    RaycastHit hit;
    ASSERT_TRUE(Cast(Vector3f{5, 5, 0}, Vector3f{0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, second);

    Transform& transform = TransformOf(second->GetGameObject());
    transform.SetLocalScale(Vector3f{2, 2, 2});
    ASSERT_NE(second->GetShape(), nullptr);
    EXPECT_FALSE(second->UsesSharedMesh());
    EXPECT_NE(second->GetShape()->GetTriangleMesh(), shared);
    ASSERT_TRUE(Cast(Vector3f{5, 5, 0}, Vector3f{0, -1, 0}, hit));
    // The cube's top is at 0.5 × 2 = 1, which shows that the scale was baked into the new mesh.
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-3f);

    // Back at unit scale the collider returns to the very same shared kit mesh rather than cooking
    // another.
    transform.SetLocalScale(Vector3f::one);
    EXPECT_TRUE(second->UsesSharedMesh());
    EXPECT_EQ(second->GetShape()->GetTriangleMesh(), shared);
}

TEST_F(MeshColliderTest, SettersRecreateOnlyOnChange)
{
    MeshCollider* collider = MakeMeshCollider("Cube", Vector3f::zero, MakeCube(), false);
    const PhysicsShape* before = collider->GetShape();
    ASSERT_NE(before, nullptr);
    // Both calls pass the value already in place, so the shape must stay the same object.
    collider->SetConvex(false);
    collider->SetSmoothSphereCollisions(false);
    EXPECT_EQ(collider->GetShape(), before);
    collider->SetConvex(true);
    ASSERT_NE(collider->GetShape(), nullptr);
    // Recreation is shown by the new type. A different address would be weaker evidence, since
    // freed memory may be handed out again.
    EXPECT_EQ(collider->GetShape()->GetType(), kPhysicsShapeConvexMesh);
    EXPECT_NE(collider->GetShape()->GetConvexMesh(), nullptr);
    collider->SetSharedMesh(nullptr);
    EXPECT_EQ(collider->GetShape(), nullptr);
}

TEST_F(MeshColliderTest, MeshesWithoutTrianglesMakeNoShapeALoneTriangleDoes)
{
    // Vertices alone are not enough: with no indices there is nothing to collide with, and the
    // collider ends up without a shape and without an error.
    Mesh* empty = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {});
    EXPECT_EQ(MakeMeshCollider("Empty", Vector3f::zero, empty, false)->GetShape(), nullptr);
    // A single flat triangle has no volume, yet it must give a shape even as a convex hull.
    Mesh* lone = MakeMesh({{-1, 0, -1}, {-1, 0, 1}, {1, 0, -1}}, {0, 1, 2});
    for (bool convex : {false, true})
        EXPECT_NE(MakeMeshCollider("Lone", Vector3f::zero, lone, convex)->GetShape(), nullptr) << convex;
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MeshColliderTest, ADeletedMeshTakesTheShapeWithIt)
{
    Mesh* cube = MakeCube();
    MeshCollider* shared = MakeMeshCollider("Shared", Vector3f::zero, cube, true);
    MeshCollider* scaled = MakeMeshCollider("Scaled", Vector3f{4, 0, 0}, cube, false);
    // The uneven scale gives this collider a private kit mesh, so the test covers both kinds of
    // ownership.
    TransformOf(scaled->GetGameObject()).SetLocalScale(Vector3f{3, 1, 1});
    ASSERT_NE(shared->GetShape(), nullptr);
    ASSERT_NE(scaled->GetShape(), nullptr);
    // Both shapes must go, including the one cooked privately, because both colliders depend on
    // the deleted mesh.
    DestroySingleObject(cube);
    EXPECT_EQ(shared->GetShape(), nullptr);
    EXPECT_EQ(scaled->GetShape(), nullptr);
    RaycastHit hit;
    EXPECT_FALSE(Cast(Vector3f{0, 5, 0}, Vector3f{0, -1, 0}, hit));
    // The scene must still step with the two shapes gone.
    Step(2);
}

TEST_F(MeshColliderTest, BodiesWithMeshShapesFallOntoTheGroundAndRest)
{
    // The ground's top lies at -0.5 + 0.5 = 0, so a unit cube comes to rest with its centre at
    // 0.5.
    MakeGround(Vector3f{0, -0.5f, 0}, Vector3f{20, 1, 20});
    Mesh* cube = MakeCube();
    for (bool convex : {true, false})
    {
        MeshCollider* collider = MakeMeshCollider(convex ? "Hull" : "Triangles", Vector3f{convex ? -3.0f : 3.0f, 2, 0},
                                                  cube, convex);
        // The body arrives after the collider already has its mesh, so the existing collider must
        // become part of a moving body, also when it is made of triangles.
        Add<Rigidbody>(collider->GetGameObject());
    }
    Step(150);
    for (const char* name : {"Hull", "Triangles"})
    {
        GameObject* body = nullptr;
        // The list also holds the IDs of meshes, so the cast picks out the game objects before
        // names are compared.
        for (std::int32_t id : m_Objects)
            if (auto* gameObject = dynamic_cast<GameObject*>(FindLoadedObjectByInstanceID(id)))
                if (gameObject->GetName() == std::string(name))
                    body = gameObject;
        ASSERT_NE(body, nullptr);
        EXPECT_NEAR(TransformOf(body).GetPosition().y, 0.5f, 0.03f) << name;
    }
}

TEST_F(MeshColliderTest, RayHitsNameTheMeshTriangleAndItsBarycentricCoordinate)
{
    // The floor's triangles are (0, 2, 1) and (1, 2, 3) over the corners (-10, -10),
    // (10, -10), (-10, 10), (10, 10) in x and z. A hit at p in the mesh's space is
    // corner 0 + u (corner 1 - corner 0) + v (corner 2 - corner 0) of its triangle.
    struct Point
    {
        float x, z;
        std::uint32_t face;
        float u, v;
    };
    // For (-5, -2), corner 0 is (-10, -10), u runs along z and v along x: u = 8 / 20 = 0.4 and v =
    // 5 / 20 = 0.25. For (6, 3), u = (10 - 6) / 20 = 0.2 and v = (3 + 10 - 4) / 20 = 0.45. u and v
    // differ in both, so swapping them would show.
    const Point points[] = {{-5, -2, 0, 0.4f, 0.25f}, {6, 3, 1, 0.2f, 0.45f}};
    // Unit scale shares the mesh; a scaled and a mirrored collider cook their own, the
    // mirrored one with its triangles' winding turned.
    const Vector3f scales[] = {{1, 1, 1}, {2, 1, 2}, {-1, 1, 1}};
    // The floor alone, or on a body as the second child of a compound behind a box far
    // below it: kinematic (a triangle mesh) or dynamic (a mesh of the body's own kind).
    enum class Holder
    {
        kStatic,
        kKinematicBody,
        kDynamicBody,
    };
    for (Holder holder : {Holder::kStatic, Holder::kKinematicBody, Holder::kDynamicBody})
        for (const Vector3f& scale : scales)
        {
            GameObject* floor = MakeObject("Floor", Vector3f::zero);
            if (holder != Holder::kStatic)
            {
                Add<BoxCollider>(floor)->SetCenter(Vector3f{0, -20, 0});
                auto* body = Add<Rigidbody>(floor);
                // Without gravity the floor has no reason to leave the plane y = 0.
                body->SetUseGravity(false);
                body->SetIsKinematic(holder == Holder::kKinematicBody);
            }
            auto* collider = Add<MeshCollider>(floor);
            collider->SetSharedMesh(MakeFloorMesh());
            TransformOf(floor).SetLocalScale(scale);
            const int label = static_cast<int>(holder);
            for (const Point& point : points)
            {
                RaycastHit hit;
                // The point is scaled along with the floor, so it keeps its place in the mesh's
                // own space. Face index, u and v must then be the same at the three scales, also
                // for the mirrored floor, whose cooked corner order differs from the mesh's.
                ASSERT_TRUE(Cast(Vector3f{point.x * scale.x, 5, point.z * scale.z}, Vector3f{0, -1, 0}, hit))
                    << label;
                EXPECT_EQ(hit.collider, collider) << label;
                EXPECT_EQ(hit.faceIndex, point.face) << label << " " << scale.x;
                EXPECT_NEAR(hit.u, point.u, 1e-4f) << label << " " << scale.x << " " << point.x;
                EXPECT_NEAR(hit.v, point.v, 1e-4f) << label << " " << scale.x << " " << point.x;
                RaycastHit own;
                // Asking the collider directly must agree exactly with the query through the
                // manager, although that one also has to find the right child of the compound.
                ASSERT_TRUE(collider->Raycast(
                    Ray{Vector3f{point.x * scale.x, 5, point.z * scale.z}, Vector3f{0, -1, 0}}, 100.0f, own));
                EXPECT_EQ((std::array{own.u, own.v}), (std::array{hit.u, hit.v})) << label;
                EXPECT_EQ(own.faceIndex, hit.faceIndex) << label;
            }
            TearDown();
            SetUp();
        }
}

TEST_F(MeshColliderTest, ContactsTriggersAndOverlapsNameTheMeshChildOfACompound)
{
    // A falling body of three children: two boxes stacked above, then a two-triangle plate,
    // which alone meets the ground and a trigger lying on it.
    MakeGround(Vector3f{0, -0.5f, 0}, Vector3f{20, 1, 20});
    GameObject* sensor = MakeObject("Sensor", Vector3f{0, 0.1f, 0});
    auto* sensorBox = Add<BoxCollider>(sensor);
    // The trigger reaches up to 0.1 + 0.25 = 0.35, below the plate's start at 0.5, so the plate
    // enters it while falling.
    sensorBox->SetSize(Vector3f{1, 0.5f, 1});
    sensorBox->SetIsTrigger(true);
    Add<PhysicsMessageRecorder>(sensor);
    GameObject* holder = MakeObject("Holder", Vector3f{0, 0.5f, 0});
    // The body comes before the children, whose colliders then join it as parts of one compound.
    Add<Rigidbody>(holder);
    Add<PhysicsMessageRecorder>(holder);
    const auto addChild = [&](const char* name, const Vector3f& offset) {
        GameObject* child = MakeObject(name, Vector3f{0, 0.5f, 0} + offset);
        TransformOf(child).SetParent(&TransformOf(holder));
        return child;
    };
    Add<BoxCollider>(addChild("Top", Vector3f{0, 3, 0}));
    Add<BoxCollider>(addChild("Side", Vector3f{0, 5, 0}));
    GameObject* plateObject = addChild("Plate", Vector3f::zero);
    Add<MeshCollider>(plateObject)
        ->SetSharedMesh(MakeMesh({{-1, 0, -1}, {1, 0, -1}, {-1, 0, 1}, {1, 0, 1}}, {0, 2, 1, 1, 2, 3}));
    Step(40);
    int contacts = 0;
    bool entered = false;
    for (const RecordedMessage& entry : PhysicsMessageRecorder::Log())
    {
        if (entry.message == "OnTriggerEnter" && entry.receiver == "Sensor")
        {
            // The trigger must name the object of the child collider that entered, not the Holder
            // that owns the body.
            EXPECT_EQ(entry.other, "Plate");
            entered = true;
        }
        // A search limited to position 0 is a prefix test, so it accepts the messages whose names
        // begin with OnCollision.
        if (entry.receiver != "Holder" || entry.message.rfind("OnCollision", 0) != 0)
            continue;
        // The two lists run in parallel, one entry per contact, and the loop below indexes both.
        ASSERT_EQ(entry.contactOwn.size(), entry.contactOther.size());
        for (std::size_t i = 0; i < entry.contactOwn.size(); ++i)
        {
            EXPECT_EQ(entry.contactOwn[i], "Plate") << entry.message;
            EXPECT_EQ(entry.contactOther[i], "Ground") << entry.message;
            ++contacts;
        }
    }
    // The checks inside the loop prove nothing if no message arrived, so both kinds must have been
    // seen.
    EXPECT_TRUE(entered);
    EXPECT_GT(contacts, 0);

    // Overlaps find the plate through its triangles, as they find a static triangle floor.
    MeshCollider* floor = MakeMeshCollider("Floor", Vector3f{30, 0, 0}, MakeFloorMesh(), false);
    Step();
    // Beside the sensor, through the plate into the ground it lies on.
    const Vector3f plate = TransformOf(plateObject).TransformPoint(Vector3f{0.8f, 0.1f, 0.8f});
    std::vector<std::string> names;
    for (Collider* collider : m_Manager->OverlapSphere(plate, 0.15f, 0xFFFFFFFFu))
        names.push_back(collider->GetGameObject()->GetName());
    // Sorted so that the comparison does not depend on the order in which the query finds
    // colliders.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Ground", "Plate"}));
    // The floor spans x from 20 to 40, clear of the ground, which ends at 10. The centre is 0.05
    // above the triangles, within the radius of 0.1, so exactly one collider is expected.
    const std::vector<Collider*>& onFloor = m_Manager->OverlapSphere(Vector3f{31, 0.05f, 2}, 0.1f, 0xFFFFFFFFu);
    ASSERT_EQ(onFloor.size(), 1u);
    EXPECT_EQ(onFloor[0], floor);
}

} // namespace
