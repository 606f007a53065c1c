/*
 * Turns a shape description into Bullet geometry and keeps the collision world in step with it.
 * The constructor builds the geometry first and then picks a role: a static shape or a trigger
 * gets a collision object of its own, a solid shape on a body is left to that body's compound, and
 * a wheel gets a BulletWheel. Setters store the new value and then either update the collision
 * object or have the body rebuild its compound. Poses pass through GetWorldTransform, which also
 * shifts height fields from Bullet's centred frame. Teardown runs from the outside in: world,
 * collision object, geometry, height field.
 */
#include "Runtime/Dynamics/bullet/BulletKit.h"
#include "Runtime/Dynamics/bullet/BulletHeightField.h"
#include "Runtime/Dynamics/bullet/BulletMeshes.h"
#include "Runtime/Dynamics/bullet/BulletWheel.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/Gimpact/btGImpactShape.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace
{

constexpr float kPi = 3.14159265358979f;
// Bullet's usual collision margin, lowered for shapes thinner than it: a margin may never
// exceed the shape's half size.
constexpr float kDefaultMargin = 0.04f;

} // namespace

BulletShape::BulletShape(BulletScene& scene, BulletBody* body, const PhysicsShapeDesc& desc, unsigned serial)
    : m_Scene(scene), m_Body(body), m_Type(desc.type), m_HalfExtents(desc.halfExtents), m_Radius(desc.radius),
      m_Height(desc.height), m_ConvexMesh(desc.convexMesh), m_TriangleMesh(desc.triangleMesh),
      m_HeightField(desc.type == kPhysicsShapeHeightField ? desc.heightField : nullptr),
      m_HeightFieldScale(desc.rowScale, desc.heightScale, desc.columnScale), m_MeshFlags(desc.meshFlags), m_LocalPose(desc.pose), m_Flags(desc.flags), m_Group(desc.group & 31),
      m_Material(desc.materialIndex), m_UserData(desc.userData), m_Serial(serial)
{
    if (m_HeightField != nullptr)
    {
        // Every cell carries the field's material, read when the shape is made.
        m_Material = m_HeightField->materialIndex;
        // The field keeps raw pointers to its shapes; the destructor takes this one out again.
        m_HeightField->shapes.push_back(this);
    }
    // Must come before MakeObject, which hands the finished shape to the world and reads the
    // centre offset set while building.
    BuildCollisionShape();
    if (m_Type == kPhysicsShapeWheel)
    {
        // A wheel only casts: no collision object, no child of the body's compound. On a
        // static actor it has nothing to carry and never runs.
        m_Wheel = std::make_unique<BulletWheel>(*this, desc.suspensionTravel, desc.suspension, desc.inverseWheelMass,
                                                desc.longitudinalTireForceFunction, desc.lateralTireForceFunction);
        if (m_Body != nullptr)
            m_Scene.AddWheel(*this);
        return;
    }
    if (m_Body == nullptr || IsTrigger())
        MakeObject();
}

PhysicsWheel* BulletShape::GetWheel() const
{
    return m_Wheel.get();
}

BulletShape::~BulletShape()
{
    // The world and the collision object point at the geometry, so both must be finished with it
    // before DestroyCollisionShape runs.
    RemoveObject();
    // A static shape leaves its actor group by reporting a change to group 0.
    if (m_Body == nullptr)
        m_Scene.ActorGroupChanged(m_ActorGroup, 0);
    m_Scene.ForgetShape(*this);
    m_Wheel.reset();
    m_Object.reset();
    DestroyCollisionShape();
    if (m_HeightField != nullptr)
    {
        auto& shapes = m_HeightField->shapes;
        shapes.erase(std::remove(shapes.begin(), shapes.end(), this), shapes.end());
        // A released field lives on until its last shape is gone, and that shape deletes it. This
        // has to follow DestroyCollisionShape, since the terrain reads the field's samples in
        // place.
        if (m_HeightField->released && shapes.empty())
            delete m_HeightField;
    }
}

void BulletShape::SetActorGroup(int group)
{
    // Only a static shape is an actor of its own; a shape on a body reports as the body.
    if (m_Body == nullptr)
        m_Scene.ActorGroupChanged(m_ActorGroup, group);
    m_ActorGroup = group;
}

void BulletShape::RemoveObject()
{
    if (m_Object && m_InWorld)
    {
        m_Scene.GetWorld().removeCollisionObject(m_Object.get());
        // Asks the object what it was made as, not IsTrigger(): SetTriggerFlags has already
        // changed m_Flags when it calls this, and the trigger count would go wrong.
        if (m_Object->getUserIndex() == kBulletTriggerObject)
            m_Scene.TriggerObjectsChanged(-1);
    }
    m_InWorld = false;
    m_Object.reset();
}

PhysicsBody* BulletShape::GetBody() const
{
    return m_Body;
}

int BulletShape::GetActorGroup() const
{
    return m_Body != nullptr ? m_Body->GetGroup() : m_ActorGroup;
}

void BulletShape::DestroyCollisionShape()
{
    // Without a mesh shape the geometry sits in the m_Primitive buffer, so its destructor is
    // called by hand and no memory is freed. Mesh shapes are owned by m_MeshShape, and the reset
    // below deletes them.
    if (m_CollisionShape != nullptr && m_MeshShape == nullptr)
        m_CollisionShape->~btCollisionShape();
    m_MeshShape.reset();
    m_TriangleInfo.reset();
    m_CollisionShape = nullptr;
}

// Builds a primitive inside the shape's own buffer, with no heap allocation. Whatever was there
// must have been destroyed already, which BuildCollisionShape does first.
template <class Primitive, class... Args>
Primitive& BulletShape::MakePrimitive(Args&&... args)
{
    static_assert(sizeof(Primitive) <= sizeof(m_Primitive) && alignof(Primitive) <= alignof(btBoxShape));
    auto* primitive = new (m_Primitive) Primitive(std::forward<Args>(args)...);
    m_CollisionShape = primitive;
    return *primitive;
}

void BulletShape::SetMeshShape(std::unique_ptr<btCollisionShape> shape)
{
    m_MeshShape = std::move(shape);
    m_CollisionShape = m_MeshShape.get();
}

void BulletShape::BuildCollisionShape()
{
    DestroyCollisionShape();
    switch (m_Type)
    {
    case kPhysicsShapeSphere:
    case kPhysicsShapeWheel:
        // A wheel's sphere gives only its bounds.
        MakePrimitive<btSphereShape>(m_Radius);
        break;
    case kPhysicsShapeCapsule:
        // Bullet's capsule height runs between the centres of the two end spheres: radius 0.5 and
        // height 1 stand 2 tall along y.
        MakePrimitive<btCapsuleShape>(m_Radius, m_Height);
        break;
    case kPhysicsShapeConvexMesh:
    {
        // The hull copies the points, stepping by the size of a btVector3. Taking the address of
        // the first point means the list must not be empty.
        auto hull = std::make_unique<btConvexHullShape>(&m_ConvexMesh->hullPoints[0].x(),
                                                        static_cast<int>(m_ConvexMesh->hullPoints.size()),
                                                        sizeof(btVector3));
        hull->setMargin(m_ConvexMesh->margin);
        SetMeshShape(std::move(hull));
        break;
    }
    case kPhysicsShapeTriangleMesh:
        // Bullet's tree of triangles only stands still: a body moves a GImpact shape over
        // the same triangles instead. Static shapes share the mesh's tree.
        if (m_Body != nullptr)
        {
            auto moving = std::make_unique<btGImpactMeshShape>(m_TriangleMesh->arrays.get());
            moving->setMargin(0.0f);
            // A GImpact shape works from cached bounds, which have to be computed before its first
            // use.
            moving->updateBound();
            SetMeshShape(std::move(moving));
        }
        else
        {
            // A tree shape of its own (it carries this shape as its user pointer) over the
            // mesh's one bounding-volume tree: rays and contacts then walk the tree directly.
            auto still = std::make_unique<btBvhTriangleMeshShape>(m_TriangleMesh->arrays.get(), true, false);
            // Building a tree was turned off in the constructor call above. The tree set here is
            // borrowed, so the mesh must outlive this shape.
            still->setOptimizedBvh(m_TriangleMesh->tree->getOptimizedBvh());
            SetMeshShape(std::move(still));
        }
        break;
    case kPhysicsShapeHeightField:
    {
        // Bullet reads the field's samples in place; the full 16-bit range bounds them, so
        // replacing samples never moves the shape. Flipped quad edges split each cell along
        // its diagonal from (row, column) to (row + 1, column + 1).
        const int rows = m_HeightField->rows;
        const int columns = m_HeightField->columns;
        auto terrain = std::make_unique<btHeightfieldTerrainShape>(rows, columns, m_HeightField->samples.data(), 1.0f,
                                                                   -32768.0f, 32767.0f, 1, PHY_SHORT, true);
        // Scaling is set before the edge info is made, because the angles between neighbouring
        // triangles depend on it.
        terrain->setLocalScaling(m_HeightFieldScale);
        terrain->buildAccelerator();
        m_TriangleInfo = std::make_unique<btTriangleInfoMap>();
        btGenerateInternalEdgeInfo(terrain.get(), m_TriangleInfo.get());
        // Bullet centres the grid on its bounds: the shape's frame keeps sample (0, 0) at
        // height 0 at the pose.
        m_CentreOffset.setIdentity();
        // With 5 rows at a row scale of 2 the grid spans 8, Bullet puts row 0 at -4, and the
        // offset adds 4 back. The sample range -32768 to 32767 has its middle at -0.5, hence the
        // half height step downwards.
        m_CentreOffset.setOrigin(btVector3(0.5f * static_cast<float>(rows - 1) * m_HeightFieldScale.x(),
                                           -0.5f * m_HeightFieldScale.y(),
                                           0.5f * static_cast<float>(columns - 1) * m_HeightFieldScale.z()));
        SetMeshShape(std::move(terrain));
        break;
    }
    default:
    {
        btBoxShape& box = MakePrimitive<btBoxShape>(ToBullet(m_HalfExtents));
        const float smallest = std::min({m_HalfExtents.x, m_HalfExtents.y, m_HalfExtents.z});
        // Half extents of (1, 0.01, 1) get a margin of 0.01 instead of 0.04. The box keeps its
        // outer size, as Bullet takes the margin from the inside.
        box.setMargin(std::max(0.0f, std::min(kDefaultMargin, smallest)));
        break;
    }
    }
    // Each build makes a new Bullet shape, so the way back to this object has to be set again
    // every time.
    m_CollisionShape->setUserPointer(this);
}

// Puts an object of its own into the world for a static shape or a trigger. Role, flags and filter
// are fixed here, so a change of role means removing the object and making a new one.
void BulletShape::MakeObject()
{
    m_Object = std::make_unique<btCollisionObject>();
    m_Object->setCollisionShape(m_CollisionShape);
    m_Object->setUserPointer(this);
    const bool trigger = IsTrigger();
    m_Object->setUserIndex(trigger ? kBulletTriggerObject : kBulletStaticObject);
    int flags = 0;
    if (m_Body == nullptr)
        flags |= btCollisionObject::CF_STATIC_OBJECT;
    // Triggers report overlaps without pushing anything. Solid shapes ask for Bullet's
    // contact-added callback instead.
    flags |= trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    m_Object->setCollisionFlags(flags);
    // Contacts count from touching on: a contact still apart would take the gap off a
    // bounce's speed.
    m_Object->setContactProcessingThreshold(0.0f);
    m_Object->setWorldTransform(GetWorldTransform());
    // Static objects leave the static group out of their mask, so they never pair with each other.
    // A trigger on a body sits in the default group and can meet both static and moving objects.
    const int group = m_Body == nullptr ? btBroadphaseProxy::StaticFilter : btBroadphaseProxy::DefaultFilter;
    const int mask = m_Body == nullptr ? btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter
                                       : btBroadphaseProxy::AllFilter;
    m_Scene.GetWorld().addCollisionObject(m_Object.get(), group, mask);
    m_InWorld = true;
    if (trigger)
        m_Scene.TriggerObjectsChanged(1);
    else
        m_Scene.WakeStatics();
}

btTransform BulletShape::GetWorldTransform() const
{
    if (m_Body == nullptr)
        return ToBullet(m_LocalPose) * m_CentreOffset;
    // Read right to left: the centre offset in the shape's frame, then the shape's pose on the
    // body, then the body's pose in the world.
    return ToBullet(m_Body->GetGlobalPose()) * ToBullet(m_LocalPose) * m_CentreOffset;
}

PhysicsPose BulletShape::GetGlobalPose() const
{
    // Takes the centre offset off again, so a height field reports the pose of its sample (0, 0)
    // and not the middle of its grid.
    return FromBullet(GetWorldTransform() * m_CentreOffset.inverse());
}

void BulletShape::HeightFieldChanged()
{
    // The cast is unchecked, so this may be called on height field shapes only.
    auto* terrain = static_cast<btHeightfieldTerrainShape*>(m_CollisionShape);
    // The accelerator holds height ranges worked out from the samples, which are out of date once
    // samples are replaced.
    terrain->buildAccelerator();
    m_TriangleInfo = std::make_unique<btTriangleInfoMap>();
    btGenerateInternalEdgeInfo(terrain, m_TriangleInfo.get());
    if (m_Object)
        m_Scene.GetWorld().updateSingleAabb(m_Object.get());
    m_Scene.WakeStatics();
}

void BulletShape::FollowBody()
{
    // Both tests pass only for a trigger on a body: a solid shape there has no object of its own,
    // and a static shape has no body to follow.
    if (m_Object && m_Body != nullptr)
        m_Object->setWorldTransform(GetWorldTransform());
}

void BulletShape::SetMaterial(std::uint16_t index)
{
    // A height field's cells keep the field's material.
    if (m_HeightField != nullptr)
        return;
    m_Material = index;
    m_Scene.ShapeMaterialChanged();
}

void BulletShape::SetTriggerFlags(bool trigger)
{
    const bool wasTrigger = IsTrigger();
    // The trigger bits are set or cleared as one, and the other flags stay. This happens even when
    // the early return below is taken.
    m_Flags = trigger ? (m_Flags | kPhysicsTriggerAll) : (m_Flags & ~static_cast<unsigned>(kPhysicsTriggerAll));
    if (wasTrigger == trigger || m_Type == kPhysicsShapeWheel)
        return;
    // A trigger has a collision object of its own; a solid shape on a body is a child of
    // the body's compound.
    if (m_Body != nullptr)
    {
        if (trigger)
            MakeObject();
        else
            RemoveObject();
        // The compound has to drop a shape that became a trigger or take in one that became solid.
        m_Body->RebuildCollision();
        return;
    }
    RemoveObject();
    MakeObject();
}

void BulletShape::SetGroup(int group)
{
    // Groups run from 0 to 31; a larger number wraps, so 33 becomes 1.
    m_Group = group & 31;
    if (m_Object)
        m_Scene.RefilterObject(m_Object.get());
    // A solid shape on a body meets the world through the rigid body, so that has to be filtered
    // again too.
    if (m_Body != nullptr)
        m_Scene.RefilterObject(&m_Body->GetRigidBody());
}

void BulletShape::SetLocalPose(const PhysicsPose& pose)
{
    m_LocalPose = pose;
    // The compound places its children by their local poses, so a moved child needs a rebuild and
    // not just a new transform.
    if (m_Body != nullptr && IsSolid())
    {
        m_Body->RebuildCollision();
        return;
    }
    if (m_Object)
    {
        m_Object->setWorldTransform(GetWorldTransform());
        m_Scene.GetWorld().updateSingleAabb(m_Object.get());
        m_Scene.WakeStatics();
    }
}

// Rebuilds the geometry after a size change. The old Bullet shape is destroyed at once, so no step
// or query may run before the object and the compound have been given the new one.
void BulletShape::ShapeChanged()
{
    BuildCollisionShape();
    if (m_Object)
    {
        m_Object->setCollisionShape(m_CollisionShape);
        m_Scene.RefilterObject(m_Object.get());
        m_Scene.GetWorld().updateSingleAabb(m_Object.get());
    }
    if (m_Body != nullptr && IsSolid())
        m_Body->RebuildCollision();
}

void BulletShape::SetBoxHalfExtents(const Vector3f& halfExtents)
{
    m_HalfExtents = halfExtents;
    ShapeChanged();
}

void BulletShape::SetSphereRadius(float radius)
{
    m_Radius = radius;
    ShapeChanged();
}

void BulletShape::SetCapsule(float radius, float height)
{
    m_Radius = radius;
    // Both sizes are stored before the single rebuild, so no capsule is built from one old and one
    // new value.
    m_Height = height;
    ShapeChanged();
}

void BulletShape::GetWorldBounds(Vector3f& min, Vector3f& max) const
{
    btVector3 low, high;
    m_CollisionShape->getAabb(GetWorldTransform(), low, high);
    min = FromBullet(low);
    max = FromBullet(high);
}

float BulletShape::GetVolume() const
{
    switch (m_Type)
    {
    case kPhysicsShapeSphere:
        return 4.0f / 3.0f * kPi * m_Radius * m_Radius * m_Radius;
    case kPhysicsShapeCapsule:
        // Radius 0.5 and height 1 give 0.785 for the cylinder and 0.524 for the two caps, 1.309 in
        // all.
        return kPi * m_Radius * m_Radius * m_Height + 4.0f / 3.0f * kPi * m_Radius * m_Radius * m_Radius;
    case kPhysicsShapeConvexMesh:
    case kPhysicsShapeTriangleMesh:
    case kPhysicsShapeHeightField:
    {
        // Meshes and height fields count as their bounding box, which is at least as large as the
        // true volume of a closed mesh.
        const btVector3 e = GetMeshHalfExtents();
        return 8.0f * e.x() * e.y() * e.z();
    }
    default:
        return 8.0f * m_HalfExtents.x * m_HalfExtents.y * m_HalfExtents.z;
    }
}

btVector3 BulletShape::GetMeshHalfExtents() const
{
    btVector3 low, high;
    m_CollisionShape->getAabb(btTransform::getIdentity(), low, high);
    return (high - low) * 0.5f;
}

btVector3 BulletShape::GetUnitInertia() const
{
    // The volume stands in for the mass, so the result is the inertia at density 1 and scales
    // linearly with density.
    const float mass = GetVolume();
    switch (m_Type)
    {
    case kPhysicsShapeSphere:
    {
        const float i = 0.4f * mass * m_Radius * m_Radius;
        return btVector3(i, i, i);
    }
    case kPhysicsShapeCapsule:
    {
        // A cylinder along y and two hemispheres at its ends.
        const float r = m_Radius;
        const float h = m_Height;
        const float cylinder = kPi * r * r * h;
        const float caps = 4.0f / 3.0f * kPi * r * r * r;
        const float axial = cylinder * r * r * 0.5f + caps * 0.4f * r * r;
        // The caps' terms move each hemisphere out to its end, its centre of mass lying 3r/8
        // beyond the flat face. At h = 0 they shrink to a sphere's 0.4 r². Radius 0.5 and height 1
        // give about 0.396 across and 0.151 along the axis.
        const float across = cylinder * (r * r / 4.0f + h * h / 12.0f) +
                             caps * (0.4f * r * r + h * h / 4.0f + 3.0f * h * r / 8.0f);
        return btVector3(across, axial, across);
    }
    case kPhysicsShapeConvexMesh:
    case kPhysicsShapeTriangleMesh:
    case kPhysicsShapeHeightField:
    {
        const btVector3 e = GetMeshHalfExtents();
        // The inertia of the bounding box about its own centre; where that box lies relative to
        // the shape's origin is not counted.
        return btVector3(mass / 3.0f * (e.y() * e.y() + e.z() * e.z()), mass / 3.0f * (e.x() * e.x() + e.z() * e.z()),
                         mass / 3.0f * (e.x() * e.x() + e.y() * e.y()));
    }
    default:
    {
        const Vector3f e = m_HalfExtents;
        // With half extents the box formula divides by 3 instead of 12: a unit cube gives 1/3 *
        // (0.25 + 0.25) = 1/6.
        return btVector3(mass / 3.0f * (e.y * e.y + e.z * e.z), mass / 3.0f * (e.x * e.x + e.z * e.z),
                         mass / 3.0f * (e.x * e.x + e.y * e.y));
    }
    }
}
