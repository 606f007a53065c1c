/*
 * Puts a rigid body of the physics kit on a btRigidBody. Bullet's transform is that of the centre
 * of mass, so poses pass through the mass frame on their way in and out. Changes to the solid
 * shapes, the flags or the mass frame end in RebuildCollision, which takes the body out of the
 * world, sets it up again and puts it back. Move targets, smooth impulses and sleep thresholds
 * wait instead: MarkPending queues the body with the scene and BeforeStep hands them to Bullet.
 * AfterStep then caps the spin and lets trigger shapes follow.
 */
#include "Runtime/Dynamics/bullet/BulletKit.h"
#include "Runtime/Dynamics/bullet/BulletMeshes.h"

#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>

namespace
{

// Damping c slows a body as dv/dt = -c v; Bullet scales velocities by (1 - d)^dt.
float ToBulletDamping(float damping)
{
    // With d = 1 - e^-c, Bullet's (1 - d)^dt becomes e^(-c dt), the exact solution. A damping of 1
    // gives d = 0.632, and a step of 0.02 keeps e^-0.02 = 0.98 of the velocity. Zero and negative
    // values damp nothing.
    return damping > 0.0f ? 1.0f - std::exp(-damping) : 0.0f;
}

// Compares exactly, without a tolerance. A frame that is off by rounding takes the general path,
// which gives the same result with more work.
bool IsIdentity(const btTransform& t)
{
    return t.getOrigin() == btVector3(0, 0, 0) && t.getBasis() == btMatrix3x3::getIdentity();
}

btMatrix3x3 Diagonal(const btVector3& v)
{
    return btMatrix3x3(v.x(), 0, 0, 0, v.y(), 0, 0, 0, v.z());
}

} // namespace

// There is no motion state (the nullptr), so poses are read from and written to the rigid body's
// own transform. It starts on the empty shape because shapes are only added later.
BulletBody::BulletBody(BulletScene& scene, const PhysicsBodyDesc& desc, unsigned serial)
    : m_Rigid(btRigidBody::btRigidBodyConstructionInfo(desc.mass, nullptr, &m_Empty, ToBullet(desc.inertia))),
      m_Scene(scene), m_Serial(serial), m_Compound(true, 0)
{
    m_Rigid.setUserPointer(this);
    m_Rigid.setUserIndex(kBulletBodyObject);
    // Contacts count from touching on: a contact still apart would take the gap off a
    // bounce's speed.
    m_Rigid.setContactProcessingThreshold(0.0f);
    // The mass frame has to stand before BodyToCentre below, and mass, inertia and both flag words
    // before RebuildCollision, which reads them all.
    SetMassFrameValue(desc.massFrame);
    m_Inertia = desc.inertia;
    m_Mass = desc.mass;
    m_LinearDamping = desc.linearDamping;
    m_AngularDamping = desc.angularDamping;
    m_MaxAngularVelocity = desc.maxAngularVelocity;
    m_SleepLinearVelocity = desc.sleepLinearVelocity;
    m_SleepAngularVelocity = desc.sleepAngularVelocity;
    m_Flags = desc.flags;
    m_ActorFlags = desc.actorFlags;
    m_SolverIterationCount = desc.solverIterationCount;
    m_Group = desc.group;
    // The scene hears of each group change as a move from old to new; here the body comes from 0,
    // and the destructor returns it there.
    m_Scene.ActorGroupChanged(0, m_Group);
    m_UserData = desc.userData;
    m_Rigid.setDamping(ToBulletDamping(m_LinearDamping), ToBulletDamping(m_AngularDamping));
    const btTransform centre = BodyToCentre(ToBullet(desc.pose));
    m_Rigid.setWorldTransform(centre);
    // Bullet derives a kinematic body's velocity from the difference between these two transforms,
    // so both are set, or the placing would count as motion.
    m_Rigid.setInterpolationWorldTransform(centre);
    RebuildCollision();
    m_Rigid.setLinearVelocity(ToBullet(desc.linearVelocity));
    m_Rigid.setAngularVelocity(ToBullet(desc.angularVelocity));
    // Comes after the velocities on purpose: PutToSleep zeroes them, so a body created asleep
    // starts at rest whatever the description holds.
    if (desc.sleeping && !IsKinematic())
        PutToSleep();
    // Its sleep thresholds reach Bullet before its first step.
    MarkPending();
}

// The rigid body points at collision shapes owned by m_Shapes, so it leaves the world before they
// are destroyed.
BulletBody::~BulletBody()
{
    if (m_InWorld)
        m_Scene.GetWorld().removeRigidBody(&m_Rigid);
    m_Shapes.clear();
    m_Scene.ActorGroupChanged(m_Group, 0);
    m_Scene.ForgetActor(m_Serial);
}

// The scene needs the old group as well, so it is told before m_Group is overwritten.
void BulletBody::SetGroup(int group)
{
    m_Scene.ActorGroupChanged(m_Group, group);
    m_Group = group;
}

// The counterpart of the constructor. Sleep and spin limits are saved as stored, not as resolved
// by the getters, so a negative value still means the SDK default in a body made from the result.
// A waiting move target or smooth impulse is not saved.
void BulletBody::SaveToDesc(PhysicsBodyDesc& desc) const
{
    desc.mass = m_Mass;
    desc.inertia = m_Inertia;
    desc.massFrame = m_MassFrame;
    desc.linearVelocity = GetLinearVelocity();
    desc.angularVelocity = GetAngularVelocity();
    desc.linearDamping = m_LinearDamping;
    desc.angularDamping = m_AngularDamping;
    desc.maxAngularVelocity = m_MaxAngularVelocity;
    desc.sleepLinearVelocity = m_SleepLinearVelocity;
    desc.sleepAngularVelocity = m_SleepAngularVelocity;
    desc.flags = m_Flags;
    desc.actorFlags = m_ActorFlags;
    desc.solverIterationCount = m_SolverIterationCount;
    desc.group = m_Group;
    desc.sleeping = IsSleeping();
    desc.pose = GetGlobalPose();
    desc.userData = m_UserData;
}

// Keeps the frame, its Bullet transform, the inverse and the identity flag in step. It does not
// move the rigid body: a caller that changes the frame of a placed body reads the pose first and
// sets the transform again afterwards.
void BulletBody::SetMassFrameValue(const PhysicsPose& frame)
{
    m_MassFrame = frame;
    m_MassFrameTransform = ToBullet(frame);
    m_MassFrameInverse = m_MassFrameTransform.inverse();
    m_MassFrameIsIdentity = IsIdentity(m_MassFrameTransform);
}

// For example, an unrotated body at (0, 2, 0) with its mass frame at (0, 0.5, 0) has its centre at
// (0, 2.5, 0).
btTransform BulletBody::BodyToCentre(const btTransform& body) const
{
    return m_MassFrameIsIdentity ? body : body * m_MassFrameTransform;
}

// The body owns the shape; the returned pointer holds until ReleaseShape or the end of the body.
// Callers must expect null for a refused height field. A trigger takes no part in the body's
// collision shape, so it needs no rebuild.
PhysicsShape* BulletBody::CreateShape(const PhysicsShapeDesc& desc)
{
    // Bullet cannot move a height field with a simulated body; a kinematic body carries one.
    if (desc.type == kPhysicsShapeHeightField && !IsKinematic())
    {
        m_Scene.GetSDK().GetOutput().ReportError(
            0, "A height field cannot be part of a non-kinematic rigidbody; the shape is not created", "", 0);
        return nullptr;
    }
    // Stored before the rebuild, which collects the solid shapes from this list.
    m_Shapes.push_back(m_Scene.GetShapePool().Make(m_Scene, this, desc, m_Scene.NextSerial()));
    BulletShape* shape = m_Shapes.back().get();
    if (shape->IsSolid())
        RebuildCollision();
    return shape;
}

// Ignores a shape that is not in this body's list.
void BulletBody::ReleaseShape(PhysicsShape* shape)
{
    auto it = std::find_if(m_Shapes.begin(), m_Shapes.end(), [&](const auto& owned) { return owned.get() == shape; });
    if (it == m_Shapes.end())
        return;
    const bool solid = (*it)->IsSolid();
    // The shape is kept alive outside the list while the rebuild runs, since Bullet may still
    // point at its collision shape until then. Only afterwards is it destroyed.
    BulletPool<BulletShape>::Ptr released = std::move(*it);
    m_Shapes.erase(it);
    if (solid)
        RebuildCollision();
    released.reset();
}

std::vector<PhysicsShape*> BulletBody::GetShapes() const
{
    std::vector<PhysicsShape*> shapes;
    shapes.reserve(m_Shapes.size());
    for (const auto& shape : m_Shapes)
        shapes.push_back(shape.get());
    return shapes;
}

BulletShape* BulletBody::GetSolidChild(int index) const
{
    // A body that collides through its one shape directly numbers no children: the index
    // Bullet reports is the shape's own part (a mesh triangle, or -1).
    if (m_DirectShape != nullptr)
        return m_DirectShape;
    // Valid indices match the compound's child numbers, because RebuildCollision fills both lists
    // together.
    if (index < 0 || static_cast<std::size_t>(index) >= m_SolidChildren.size())
        return nullptr;
    return m_SolidChildren[static_cast<std::size_t>(index)];
}

// Finds which shape a ray or sweep hit. For a plain compound child Bullet reports part -1 and puts
// the child's number in the triangle index. A mesh inside the compound reports its own part and
// triangle instead, which leaves the child unknown; it is then found by looking for the mesh whose
// triangle of that number lies nearest to the hit point.
BulletShape* BulletBody::GetHitChild(const btCollisionWorld::LocalShapeInfo* info, const btVector3& point) const
{
    if (m_DirectShape != nullptr)
        return m_DirectShape;
    if (info == nullptr)
        return nullptr;
    if (info->m_shapePart < 0)
        return GetSolidChild(info->m_triangleIndex);
    const int triangle = info->m_triangleIndex;
    BulletShape* nearest = nullptr;
    btScalar nearestDistance2 = BT_LARGE_FLOAT;
    btVoronoiSimplexSolver solver;
    btSubSimplexClosestResult closest;
    for (std::size_t child = 0; child < m_SolidChildren.size(); ++child)
    {
        const PhysicsTriangleMesh* mesh = m_SolidChildren[child]->GetTriangleMesh();
        // A child that is no mesh, or has too few triangles, cannot have produced this hit.
        if (mesh == nullptr || triangle < 0 || triangle >= mesh->GetTriangleCount())
            continue;
        // The child transform is relative to the centre of mass, as is the body's world transform,
        // so their product places the mesh in the world.
        const btTransform pose =
            m_Rigid.getWorldTransform() * m_Compound.getChildTransform(static_cast<int>(child));
        btVector3 corners[3];
        for (int i = 0; i < 3; ++i)
        {
            // Three indices make a triangle and three floats a point: triangle 2 reads indices 6
            // to 8, and corner 5 starts at float 15.
            const int corner = mesh->indices[static_cast<std::size_t>(triangle) * 3 + i];
            const std::size_t first = static_cast<std::size_t>(corner) * 3;
            corners[i] = pose * btVector3(mesh->points[first], mesh->points[first + 1], mesh->points[first + 2]);
        }
        solver.closestPtPointTriangle(point, corners[0], corners[1], corners[2], closest);
        const btScalar distance2 = closest.m_closestPointOnSimplex.distance2(point);
        // Strictly nearer, so of two meshes at equal distance the first child wins. With no
        // candidate at all the result stays null.
        if (distance2 < nearestDistance2)
        {
            nearestDistance2 = distance2;
            nearest = m_SolidChildren[child];
        }
    }
    return nearest;
}

// Bullet sorts a body by its flags and filter when it is added, so changing them in place would
// not be enough; the body is removed and added again. The order below matters: shape, mass and
// flags come before the adding, gravity after it.
void BulletBody::RebuildCollision()
{
    btDiscreteDynamicsWorld& world = m_Scene.GetWorld();
    if (m_InWorld)
        world.removeRigidBody(&m_Rigid);
    m_InWorld = false;

    // Taken from the end, so that no remaining child has to change its index.
    while (m_Compound.getNumChildShapes() > 0)
        m_Compound.removeChildShapeByIndex(m_Compound.getNumChildShapes() - 1);
    m_SolidChildren.clear();
    m_DirectShape = nullptr;
    const btTransform toMassFrame = m_MassFrameInverse;
    btTransform firstChild = btTransform::getIdentity();
    for (const auto& shape : m_Shapes)
    {
        if (!shape->IsSolid())
            continue;
        // Children are placed relative to the centre of mass, not the body's origin. A shape at
        // (0, 0.5, 0) without a centre offset, in a body whose mass frame is also at (0, 0.5, 0),
        // gets the identity and can collide directly.
        const btTransform child = toMassFrame * ToBullet(shape->GetLocalPose()) * shape->GetCentreOffset();
        if (m_SolidChildren.empty())
            firstChild = child;
        // Filled even when a single shape ends up colliding directly; AfterStep relies on
        // m_SolidChildren holding every solid shape.
        m_Compound.addChildShape(child, shape->GetCollisionShape());
        m_SolidChildren.push_back(shape.get());
    }
    const bool solid = !m_SolidChildren.empty();
    // One shape placed exactly at the centre of mass collides as itself: Bullet then pairs
    // it with its own algorithms (box against box) instead of walking compound children.
    if (m_SolidChildren.size() == 1 && IsIdentity(firstChild))
        m_DirectShape = m_SolidChildren.front();
    // Bullet does not add a rigid body without a collision shape, so a body with no solids gets
    // the empty one and is still simulated.
    btCollisionShape* collisionShape = &m_Empty;
    if (m_DirectShape != nullptr)
        collisionShape = m_DirectShape->GetCollisionShape();
    else if (solid)
        collisionShape = &m_Compound;
    m_Rigid.setCollisionShape(collisionShape);

    // Comes before the flags: setMassProps changes the static flag itself, and setCollisionFlags
    // below then writes the whole word.
    ApplyMassProperties();
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (IsKinematic())
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    // Such a body stays in the world and moves, but contacts do not push it or what it touches.
    // The controller's sweep passes it over too.
    if (!solid || (m_ActorFlags & kPhysicsActorDisableCollision) != 0)
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    m_Rigid.setCollisionFlags(flags);

    const int group = IsKinematic() ? btBroadphaseProxy::KinematicFilter : btBroadphaseProxy::DefaultFilter;
    // The exclusive ors clear bits from the full mask, so a kinematic body makes no pairs with
    // statics or other kinematic bodies, neither of which it could push.
    const int mask = IsKinematic() ? btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter ^
                                         btBroadphaseProxy::KinematicFilter
                                   : btBroadphaseProxy::AllFilter;
    world.addRigidBody(&m_Rigid, group, mask);
    m_InWorld = true;
    // Its pairs start anew, those with statics too.
    m_Scene.WakeStatics();
    // Adding a body can overwrite its gravity with the world's, so the body's own setting is
    // applied afterwards.
    ApplyGravityFlag();
    const btVector3 free(1, 1, 1);
    // Bullet multiplies torques by this factor along the world axes; with only Y frozen it is (1,
    // 0, 1).
    m_Rigid.setAngularFactor((m_Flags & kPhysicsBodyFrozenRot) != 0
                                  ? btVector3((m_Flags & kPhysicsBodyFrozenRotX) ? 0 : 1,
                                              (m_Flags & kPhysicsBodyFrozenRotY) ? 0 : 1,
                                              (m_Flags & kPhysicsBodyFrozenRotZ) ? 0 : 1)
                                  : free);
    // A kinematic body must not fall asleep, or Bullet stops deriving its velocity from its moves.
    // On the way back to dynamic the state is forced, because setActivationState refuses to leave
    // DISABLE_DEACTIVATION.
    if (IsKinematic())
        m_Rigid.forceActivationState(DISABLE_DEACTIVATION);
    else if (m_Rigid.getActivationState() == DISABLE_DEACTIVATION)
        m_Rigid.forceActivationState(ACTIVE_TAG);
    for (const auto& shape : m_Shapes)
        shape->FollowBody();
}

void BulletBody::ApplyMassProperties()
{
    if (IsKinematic())
    {
        m_Rigid.setMassProps(0, btVector3(0, 0, 0));
        // A mass of 0 makes Bullet flag the body as static, which would take it for something that
        // never moves. m_Mass and m_Inertia keep their values for when the body turns dynamic
        // again.
        m_Rigid.setCollisionFlags(m_Rigid.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT);
    }
    else
        m_Rigid.setMassProps(m_Mass, ToBullet(m_Inertia));
    m_Rigid.updateInertiaTensor();
}

// The flag keeps Bullet from writing the world's gravity into this body later; the explicit zero
// removes what is already there.
void BulletBody::ApplyGravityFlag()
{
    if ((m_Flags & kPhysicsBodyDisableGravity) != 0 || IsKinematic())
    {
        m_Rigid.setFlags(m_Rigid.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        m_Rigid.setGravity(btVector3(0, 0, 0));
    }
    else
    {
        m_Rigid.setFlags(m_Rigid.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        m_Rigid.setGravity(ToBullet(m_Scene.GetGravity()));
    }
}

PhysicsPose BulletBody::GetGlobalPose() const
{
    const btTransform& centre = m_Rigid.getWorldTransform();
    return FromBullet(m_MassFrameIsIdentity ? centre : centre * m_MassFrameInverse);
}

// A teleport: both transforms jump together, so Bullet sees no velocity, and a waiting move target
// is dropped because it would pull the body away again at the next step.
void BulletBody::SetGlobalPose(const PhysicsPose& pose)
{
    const btTransform centre = BodyToCentre(ToBullet(pose));
    m_Rigid.setWorldTransform(centre);
    m_Rigid.setInterpolationWorldTransform(centre);
    m_HasTarget = false;
    // The bounds are refreshed at once, so that queries made before the next step find the body in
    // its new place.
    if (m_InWorld)
        m_Scene.GetWorld().updateSingleAabb(&m_Rigid);
    if (IsSleeping())
        m_Scene.WakeStatics();
    for (const auto& shape : m_Shapes)
        shape->FollowBody();
}

// Only stores the target. BeforeStep applies it to a kinematic body and drops it for others; of
// several calls before a step the last one counts.
void BulletBody::MoveGlobalPose(const PhysicsPose& pose)
{
    m_Target = pose;
    m_HasTarget = true;
    MarkPending();
}

void BulletBody::MoveGlobalPosition(const Vector3f& position)
{
    // The first partial move takes the other half from the current pose, later ones keep what is
    // waiting. A position move followed by an orientation move therefore reaches both.
    if (!m_HasTarget)
        m_Target = GetGlobalPose();
    m_Target.position = position;
    m_HasTarget = true;
    MarkPending();
}

void BulletBody::MoveGlobalOrientation(const Quaternionf& rotation)
{
    if (!m_HasTarget)
        m_Target = GetGlobalPose();
    m_Target.rotation = rotation;
    m_HasTarget = true;
    MarkPending();
}

Vector3f BulletBody::GetLinearVelocity() const
{
    return FromBullet(m_Rigid.getLinearVelocity());
}

void BulletBody::SetLinearVelocity(const Vector3f& velocity)
{
    m_Rigid.setLinearVelocity(ToBullet(velocity));
    // A zero velocity does not wake a sleeping body; any other must, or Bullet would not integrate
    // it.
    if (SquaredLength(velocity) > 0.0f)
        m_Rigid.activate(true);
}

Vector3f BulletBody::GetAngularVelocity() const
{
    return FromBullet(m_Rigid.getAngularVelocity());
}

void BulletBody::SetAngularVelocity(const Vector3f& velocity)
{
    m_Rigid.setAngularVelocity(ToBullet(velocity));
    if (SquaredLength(velocity) > 0.0f)
        m_Rigid.activate(true);
}

void BulletBody::SetLinearDamping(float damping)
{
    m_LinearDamping = damping;
    m_Rigid.setDamping(ToBulletDamping(m_LinearDamping), ToBulletDamping(m_AngularDamping));
}

void BulletBody::SetAngularDamping(float damping)
{
    m_AngularDamping = damping;
    m_Rigid.setDamping(ToBulletDamping(m_LinearDamping), ToBulletDamping(m_AngularDamping));
}

// The inertia is left as it is, so a caller that wants it to follow the mass has to set it too.
void BulletBody::SetMass(float mass)
{
    m_Mass = mass;
    ApplyMassProperties();
}

// Derives mass, centre of mass and inertia from the solid shapes. A positive totalMass wins over
// density: volumes 2 and 6 with a total of 16 give a density of 2. Returns false with the body
// unchanged when there is no solid volume or no positive density; the negated tests also catch
// NaN.
bool BulletBody::UpdateMassFromShapes(float density, float totalMass)
{
    std::vector<const BulletShape*> solids;
    float volume = 0.0f;
    for (const auto& shape : m_Shapes)
    {
        if (!shape->IsSolid())
            continue;
        solids.push_back(shape.get());
        volume += shape->GetVolume();
    }
    if (solids.empty() || !(volume > 0.0f))
        return false;
    const float unitDensity = totalMass > 0.0f ? totalMass / volume : density;
    if (!(unitDensity > 0.0f))
        return false;

    // The mean of the positions weighted by volume: volume 1 at x = 0 and volume 3 at x = 4 give x
    // = 3.
    btVector3 centre(0, 0, 0);
    for (const BulletShape* shape : solids)
        centre += ToBullet(shape->GetLocalPose().position) * (shape->GetVolume() / volume);
    btMatrix3x3 inertia(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const BulletShape* shape : solids)
    {
        const btTransform local = ToBullet(shape->GetLocalPose());
        const btMatrix3x3& r = local.getBasis();
        // Inertia at density 1 scaled by the real density, then turned from the shape's axes into
        // the body's.
        const btMatrix3x3 own = r * Diagonal(shape->GetUnitInertia() * unitDensity) * r.transpose();
        const float mass = shape->GetVolume() * unitDensity;
        const btVector3 d = local.getOrigin() - centre;
        // The parallel axis term, which moves the shape's inertia to the common centre. Mass 2 at
        // d = (0, 3, 0) adds 18 about x and z and nothing about y.
        const btMatrix3x3 shift(mass * (d.y() * d.y() + d.z() * d.z()), -mass * d.x() * d.y(), -mass * d.x() * d.z(),
                                -mass * d.x() * d.y(), mass * (d.x() * d.x() + d.z() * d.z()), -mass * d.y() * d.z(),
                                -mass * d.x() * d.z(), -mass * d.y() * d.z(), mass * (d.x() * d.x() + d.y() * d.y()));
        inertia = inertia + own + shift;
    }
    btMatrix3x3 axes;
    axes.setIdentity();
    // Bullet wants only a diagonal inertia. This leaves the principal moments on the diagonal and
    // their axes in the rotation, which becomes the mass frame's.
    inertia.diagonalize(axes, 1e-6f, 32);

    // Read before the mass frame changes, since GetGlobalPose uses it; the body then stays where
    // it is while its centre moves.
    const PhysicsPose pose = GetGlobalPose();
    m_Mass = volume * unitDensity;
    m_Inertia = Vector3f{inertia[0][0], inertia[1][1], inertia[2][2]};
    btQuaternion rotation;
    axes.getRotation(rotation);
    SetMassFrameValue(PhysicsPose{FromBullet(centre), FromBullet(rotation.normalized())});
    const btTransform centreWorld = BodyToCentre(ToBullet(pose));
    m_Rigid.setWorldTransform(centreWorld);
    m_Rigid.setInterpolationWorldTransform(centreWorld);
    RebuildCollision();
    return true;
}

// Moves the centre of mass within the body and keeps the body's pose. The children's places depend
// on the frame, hence the rebuild.
void BulletBody::SetMassFrame(const PhysicsPose& frame)
{
    const PhysicsPose pose = GetGlobalPose();
    SetMassFrameValue(frame);
    const btTransform centreWorld = BodyToCentre(ToBullet(pose));
    m_Rigid.setWorldTransform(centreWorld);
    m_Rigid.setInterpolationWorldTransform(centreWorld);
    RebuildCollision();
}

void BulletBody::SetMassSpaceInertiaTensor(const Vector3f& inertia)
{
    m_Inertia = inertia;
    ApplyMassProperties();
}

// Kinematic state, gravity and frozen axes are all set up in the rebuild. A dynamic body is woken
// so that it reacts to its new flags.
void BulletBody::SetFlags(unsigned flags)
{
    m_Flags = flags;
    RebuildCollision();
    if (!IsKinematic())
        m_Rigid.activate(true);
}

void BulletBody::SetActorFlags(unsigned flags)
{
    m_ActorFlags = flags;
    RebuildCollision();
}

float BulletBody::GetMaxAngularVelocity() const
{
    // Negative means unset: the SDK's parameter is looked up on each call, so later changes to it
    // take effect.
    return m_MaxAngularVelocity >= 0.0f ? m_MaxAngularVelocity
                                        : m_Scene.GetSDK().GetParameter(kPhysicsMaxAngularVelocity);
}

void BulletBody::SetSolverIterationCount(int count)
{
    m_SolverIterationCount = std::clamp(count, 1, 100);
}

float BulletBody::GetSleepLinearVelocity() const
{
    // The SDK keeps its default squared, so 0.0225 there means 0.15 here. A negative parameter
    // counts as 0.
    return m_SleepLinearVelocity >= 0.0f
               ? m_SleepLinearVelocity
               : std::sqrt(std::max(0.0f, m_Scene.GetSDK().GetParameter(kPhysicsDefaultSleepLinVelSquared)));
}

void BulletBody::SetSleepLinearVelocity(float value)
{
    m_SleepLinearVelocity = value;
    MarkPending();
}

float BulletBody::GetSleepAngularVelocity() const
{
    return m_SleepAngularVelocity >= 0.0f
               ? m_SleepAngularVelocity
               : std::sqrt(std::max(0.0f, m_Scene.GetSDK().GetParameter(kPhysicsDefaultSleepAngVelSquared)));
}

void BulletBody::SetSleepAngularVelocity(float value)
{
    m_SleepAngularVelocity = value;
    MarkPending();
}

// Adds the spin's share at the arm from the centre of mass: spin (0, 0, 2) at arm (3, 0, 0) adds
// (0, 6, 0).
Vector3f BulletBody::GetPointVelocity(const Vector3f& worldPoint) const
{
    return FromBullet(
        m_Rigid.getVelocityInLocalPoint(ToBullet(worldPoint) - m_Rigid.getCenterOfMassPosition()));
}

void BulletBody::ApplyAngularVelocityChange(const btVector3& change)
{
    // setAngularVelocity does not apply the angular factor, so it is applied here to keep frozen
    // axes still.
    m_Rigid.setAngularVelocity(m_Rigid.getAngularVelocity() + change * m_Rigid.getAngularFactor());
}

// Impulses change the velocity at once, forces gather until the next step, and smooth impulses
// wait for BeforeStep to spread them over that step. An unlisted mode counts as a plain force.
void BulletBody::AddForce(const Vector3f& force, int mode)
{
    const btVector3 f = ToBullet(force);
    switch (mode)
    {
    case kPhysicsImpulse:
        m_Rigid.applyCentralImpulse(f);
        break;
    case kPhysicsVelocityChange:
        // Multiplying by the mass cancels Bullet's division by it: a change of (0, 3, 0) on mass 2
        // is an impulse of 6 and adds 3 to the velocity.
        m_Rigid.applyCentralImpulse(f * m_Mass);
        break;
    case kPhysicsSmoothImpulse:
        m_SmoothImpulse += f;
        m_HasSmoothImpulse = true;
        MarkPending();
        break;
    case kPhysicsSmoothVelocityChange:
        m_SmoothImpulse += f * m_Mass;
        m_HasSmoothImpulse = true;
        MarkPending();
        break;
    case kPhysicsAcceleration:
        m_Rigid.applyCentralForce(f * m_Mass);
        break;
    default:
        m_Rigid.applyCentralForce(f);
        break;
    }
    m_Rigid.activate(true);
}

void BulletBody::AddTorque(const Vector3f& torque, int mode)
{
    const btVector3 t = ToBullet(torque);
    const btMatrix3x3& basis = m_Rigid.getWorldTransform().getBasis();
    // The moments lie along the mass frame's axes. Bullet's basis already includes that frame, so
    // it turns them straight into world axes.
    const btMatrix3x3 inertiaWorld = basis * Diagonal(ToBullet(m_Inertia)) * basis.transpose();
    switch (mode)
    {
    case kPhysicsImpulse:
        m_Rigid.applyTorqueImpulse(t);
        break;
    case kPhysicsVelocityChange:
        ApplyAngularVelocityChange(t);
        break;
    case kPhysicsSmoothImpulse:
        m_SmoothAngularImpulse += t;
        m_HasSmoothImpulse = true;
        MarkPending();
        break;
    case kPhysicsSmoothVelocityChange:
        m_SmoothAngularImpulse += inertiaWorld * t;
        m_HasSmoothImpulse = true;
        MarkPending();
        break;
    case kPhysicsAcceleration:
        m_Rigid.applyTorque(inertiaWorld * t);
        break;
    default:
        m_Rigid.applyTorque(t);
        break;
    }
    m_Rigid.activate(true);
}

void BulletBody::AddForceAtPosition(const Vector3f& force, const Vector3f& worldPoint, int mode)
{
    const btVector3 f = ToBullet(force);
    // Measured from the centre of mass, not from the body's origin, as Bullet expects.
    const btVector3 arm = ToBullet(worldPoint) - m_Rigid.getCenterOfMassPosition();
    switch (mode)
    {
    case kPhysicsImpulse:
        m_Rigid.applyImpulse(f, arm);
        break;
    case kPhysicsVelocityChange:
        m_Rigid.applyImpulse(f * m_Mass, arm);
        break;
    case kPhysicsSmoothImpulse:
    case kPhysicsSmoothVelocityChange:
    {
        const btVector3 impulse = mode == kPhysicsSmoothImpulse ? f : f * m_Mass;
        m_SmoothImpulse += impulse;
        // The turning part of the impulse: arm (1, 0, 0) with impulse (0, 5, 0) gives (0, 0, 5).
        m_SmoothAngularImpulse += arm.cross(impulse);
        m_HasSmoothImpulse = true;
        MarkPending();
        break;
    }
    case kPhysicsAcceleration:
        m_Rigid.applyForce(f * m_Mass, arm);
        break;
    default:
        m_Rigid.applyForce(f, arm);
        break;
    }
    m_Rigid.activate(true);
}

// Velocities are cleared first, so that a later wake does not resume the old motion. Kinematic
// bodies are left alone because they must stay active.
void BulletBody::PutToSleep()
{
    if (IsKinematic())
        return;
    m_Rigid.setLinearVelocity(btVector3(0, 0, 0));
    m_Rigid.setAngularVelocity(btVector3(0, 0, 0));
    m_Rigid.forceActivationState(ISLAND_SLEEPING);
    m_Scene.WakeStatics();
}

void BulletBody::WakeUp()
{
    m_Rigid.activate(true);
}

void BulletBody::MarkPending()
{
    // The scene is told once per step however many changes are made; BeforeStep clears the flag.
    if (m_Pending)
        return;
    m_Pending = true;
    m_Scene.BodyPending(*this);
}

void BulletBody::BeforeStep(float dt, const StepDefaults& defaults)
{
    m_Pending = false;
    if (m_HasSmoothImpulse && (!m_SmoothImpulse.isZero() || !m_SmoothAngularImpulse.isZero()))
    {
        // Force times dt is the impulse again: 6 over a step of 0.02 is a force of 300 held for
        // the step. dt must not be zero.
        m_Rigid.applyCentralForce(m_SmoothImpulse / dt);
        m_Rigid.applyTorque(m_SmoothAngularImpulse / dt);
        m_SmoothImpulse.setZero();
        m_SmoothAngularImpulse.setZero();
    }
    m_HasSmoothImpulse = false;
    // Bullet moves a kinematic body from its last pose to the one set here within the
    // step, at the velocity that gets there, so it pushes what it meets.
    if (m_HasTarget && IsKinematic())
        m_Rigid.setWorldTransform(BodyToCentre(ToBullet(m_Target)));
    m_HasTarget = false;
    const float linear = m_SleepLinearVelocity >= 0.0f ? m_SleepLinearVelocity : defaults.sleepLinearVelocity;
    const float angular = m_SleepAngularVelocity >= 0.0f ? m_SleepAngularVelocity : defaults.sleepAngularVelocity;
    // Passed on only when changed, so the SDK's defaults also reach bodies without limits of their
    // own.
    if (linear != m_AppliedSleepLinearVelocity || angular != m_AppliedSleepAngularVelocity)
    {
        m_AppliedSleepLinearVelocity = linear;
        m_AppliedSleepAngularVelocity = angular;
        m_Rigid.setSleepingThresholds(linear, angular);
    }
}

void BulletBody::AfterStep(const StepDefaults& defaults)
{
    const float cap = m_MaxAngularVelocity >= 0.0f ? m_MaxAngularVelocity : defaults.maxAngularVelocity;
    const btVector3 angular = m_Rigid.getAngularVelocity();
    // Compared squared: the square root is taken only for a body that spins too fast.
    if (cap >= 0.0f && angular.length2() > cap * cap)
        m_Rigid.setAngularVelocity(angular * (cap / angular.length()));
    // Only triggers have objects of their own to move; every change of a shape's trigger
    // state rebuilds the solid children, so a body without triggers has as many as shapes.
    if (m_Shapes.size() != m_SolidChildren.size())
        for (const auto& shape : m_Shapes)
            shape->FollowBody();
}
