#include "Runtime/Dynamics/bullet/BulletKit.h"
#include "Runtime/Dynamics/bullet/BulletController.h"
#include "Runtime/Dynamics/bullet/BulletJoint.h"
#include "Runtime/Dynamics/bullet/BulletWheel.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/Gimpact/btGImpactCollisionAlgorithm.h>

#include <algorithm>
#include <cmath>

namespace
{

// A contact counts as touching within this much of the skin width.
constexpr float kTouchingTolerance = 1e-4f;
// Relative tangential speed above which a contact slides (dynamic friction).
constexpr float kSlidingSpeed = 0.01f;

std::pair<unsigned, unsigned> OrderedPair(unsigned a, unsigned b)
{
    return a < b ? std::pair<unsigned, unsigned>(a, b) : std::pair<unsigned, unsigned>(b, a);
}


BulletBody* BodyOfObject(const btCollisionObject* object)
{
    switch (object->getUserIndex())
    {
    case kBulletBodyObject:
        return static_cast<BulletBody*>(object->getUserPointer());
    case kBulletStaticObject:
    case kBulletTriggerObject:
        return static_cast<BulletShape*>(object->getUserPointer())->GetBulletBody();
    default:
        return nullptr;
    }
}

// The serial of the actor an object belongs to: its body, else its own static shape.
unsigned ActorSerialOf(const btCollisionObject* object)
{
    if (BulletBody* body = BodyOfObject(object))
        return body->GetSerial();
    if (object->getUserIndex() == kBulletStaticObject || object->getUserIndex() == kBulletTriggerObject)
        return static_cast<BulletShape*>(object->getUserPointer())->GetSerial();
    return 0;
}

BulletShape* ShapeOfCollisionShape(const btCollisionShape* shape)
{
    return shape != nullptr ? static_cast<BulletShape*>(shape->getUserPointer()) : nullptr;
}

bool ChildShapesCollide(const btCollisionShape* a, const btCollisionShape* b)
{
    const BulletShape* shapeA = ShapeOfCollisionShape(a);
    const BulletShape* shapeB = ShapeOfCollisionShape(b);
    if (shapeA == nullptr || shapeB == nullptr)
        return true;
    return shapeA->GetScene().ShapesCollide(*shapeA, *shapeB);
}

// Bullet stores beside a contact the index of the compound child it touches, then lets a
// mesh child overwrite it with its triangle (and a GImpact mesh on the other side with -1).
// The wrapper Bullet made for the child right under the compound keeps the child's index:
// the contact is given that index (as part -1), which the reports read through
// ShapeOfObject. A side of no compound keeps what Bullet stored. Only bodies hold
// compounds, and every body asks for this call on each contact Bullet adds or refreshes.
void NameCompoundChild(const btCollisionObjectWrapper* wrap, int& part, int& index)
{
    for (; wrap != nullptr && wrap->m_parent != nullptr; wrap = wrap->m_parent)
        if (wrap->m_parent->getCollisionShape()->isCompound())
        {
            part = -1;
            index = wrap->m_index;
            return;
        }
}

bool ContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int partId0, int index0,
                  const btCollisionObjectWrapper* wrap1, int partId1, int index1)
{
    NameCompoundChild(wrap0, point.m_partId0, point.m_index0);
    NameCompoundChild(wrap1, point.m_partId1, point.m_index1);
    const BulletShape* a = ShapeOfWrapper(wrap0);
    const BulletShape* b = ShapeOfWrapper(wrap1);
    if (a == nullptr || b == nullptr)
        return false;
    // Contacts on a cell's inner edges take the surface's normal, so bodies roll and slide
    // across cells without bumps.
    if (a->GetType() == kPhysicsShapeHeightField)
        btAdjustInternalEdgeContacts(point, wrap0, wrap1, partId0, index0);
    else if (b->GetType() == kPhysicsShapeHeightField)
        btAdjustInternalEdgeContacts(point, wrap1, wrap0, partId1, index1);
    const BulletScene& scene = a->GetScene();
    // Bullet calls this for every contact point of every step: most shapes keep the
    // default material, whose pair is combined in advance.
    if (a->GetMaterial() == 0 && b->GetMaterial() == 0)
    {
        point.m_combinedFriction = scene.DefaultContactFriction();
        point.m_combinedRestitution = scene.DefaultContactRestitution();
        return true;
    }
    const PhysicsMaterialDesc& ma = scene.MaterialOf(*a);
    const PhysicsMaterialDesc& mb = scene.MaterialOf(*b);
    const bool frictionless = ((ma.flags | mb.flags) & kPhysicsMaterialDisableFriction) != 0;
    point.m_combinedFriction = frictionless ? 0.0f
                                            : CombineMaterialValues(ma.staticFriction, ma.frictionCombineMode,
                                                                    mb.staticFriction, mb.frictionCombineMode);
    point.m_combinedRestitution =
        CombineMaterialValues(ma.restitution, ma.restitutionCombineMode, mb.restitution, mb.restitutionCombineMode);
    return true;
}

void InstallGlobalCallbacks()
{
    gContactAddedCallback = &ContactAdded;
    gCompoundChildShapePairCallback = &ChildShapesCollide;
    gCompoundCompoundChildShapePairCallback = &ChildShapesCollide;
}

// The one shape an object collides through: a static shape, a trigger, or a body's direct
// shape. Null for a body with a compound of children.
const BulletShape* SingleShapeOf(const btCollisionObject* object)
{
    if (object->getUserIndex() == kBulletBodyObject)
        return static_cast<BulletBody*>(object->getUserPointer())->GetDirectShape();
    return ShapeOfObject(object, -1);
}

// Broadphase filtering: the proxies' masks, never two objects of one actor, no actor
// with collision switched off, no trigger against a trigger, and shape pairs by group
// and ignore list where both objects are single shapes (compound children are filtered
// one by one by the child-pair callbacks).
class SceneFilter final : public btOverlapFilterCallback
{
public:
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
    {
        if ((proxy0->m_collisionFilterGroup & proxy1->m_collisionFilterMask) == 0 ||
            (proxy1->m_collisionFilterGroup & proxy0->m_collisionFilterMask) == 0)
            return false;
        const auto* a = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
        if (a == nullptr || b == nullptr)
            return true;
        if (ActorSerialOf(a) == ActorSerialOf(b))
            return false;
        const BulletBody* bodyA = BodyOfObject(a);
        const BulletBody* bodyB = BodyOfObject(b);
        if ((bodyA != nullptr && (bodyA->GetActorFlags() & kPhysicsActorDisableCollision) != 0) ||
            (bodyB != nullptr && (bodyB->GetActorFlags() & kPhysicsActorDisableCollision) != 0))
            return false;
        if (a->getUserIndex() == kBulletTriggerObject && b->getUserIndex() == kBulletTriggerObject)
            return false;
        const BulletShape* shapeA = SingleShapeOf(a);
        const BulletShape* shapeB = SingleShapeOf(b);
        if (shapeA != nullptr && shapeB != nullptr)
            return shapeA->GetScene().ShapesCollide(*shapeA, *shapeB);
        return true;
    }
};

PhysicsMaterialDesc DefaultMaterial()
{
    return PhysicsMaterialDesc{};
}

} // namespace

BulletShape* ShapeOfObject(const btCollisionObject* object, int childIndex)
{
    if (object == nullptr)
        return nullptr;
    switch (object->getUserIndex())
    {
    case kBulletBodyObject:
        return static_cast<BulletBody*>(object->getUserPointer())->GetSolidChild(childIndex);
    case kBulletStaticObject:
    case kBulletTriggerObject:
        return static_cast<BulletShape*>(object->getUserPointer());
    default:
        return nullptr;
    }
}

BulletShape* ShapeOfWrapper(const btCollisionObjectWrapper* wrap)
{
    for (; wrap != nullptr; wrap = wrap->m_parent)
        if (BulletShape* shape = ShapeOfCollisionShape(wrap->getCollisionShape()))
            return shape;
    return nullptr;
}

BulletShape* ShapeOfQueryHit(const btCollisionObject* object, const btCollisionWorld::LocalShapeInfo* info,
                             const btVector3& point)
{
    if (object != nullptr && object->getUserIndex() == kBulletBodyObject)
        return static_cast<BulletBody*>(object->getUserPointer())->GetHitChild(info, point);
    return ShapeOfObject(object, -1);
}

void BulletWorld::solveConstraints(btContactSolverInfo& solverInfo)
{
    // Frictions by sliding once collision detection has refreshed the contacts (it gives
    // every point it adds again the static friction), before the solver uses them.
    auto* scene = static_cast<BulletScene*>(getWorldUserInfo());
    scene->UpdateContactFriction();
    if (!scene->AnyMaterialBounces())
    {
        btDiscreteDynamicsWorld::solveConstraints(solverInfo);
        return;
    }
    btDispatcher* dispatcher = getDispatcher();
    const int count = dispatcher->getNumManifolds();
    for (int i = 0; i < count; ++i)
    {
        btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
        for (int p = 0; p < manifold->getNumContacts(); ++p)
        {
            btManifoldPoint& point = manifold->getContactPoint(p);
            if (point.m_lifeTime <= 1 && point.m_combinedRestitution > 0.0f && point.m_distance1 <= 0.0f)
                point.m_distance1 = std::min(point.m_distance1, -solverInfo.m_linearSlop);
        }
    }
    btDiscreteDynamicsWorld::solveConstraints(solverInfo);
}

namespace
{
// Bullet's default configuration fills pools for 4 096 contact manifolds and 4 096
// collision algorithms when a scene is made, writing every page: about 4.4 MB per scene,
// whether or not anything ever touches. A scene starts with pools for a few hundred; past
// them the dispatcher takes each further one from the heap.
btDefaultCollisionConstructionInfo SmallPools()
{
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = kBulletManifoldPoolSize;
    info.m_defaultMaxCollisionAlgorithmPoolSize = kBulletManifoldPoolSize;
    return info;
}
} // namespace

btBroadphasePair* BulletPairCache::addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1)
{
    if (btBroadphasePair* cached = findPair(proxy0, proxy1))
        return cached;
    return btHashedOverlappingPairCache::addOverlappingPair(proxy0, proxy1);
}

BulletScene::BulletScene(BulletSDK& sdk)
    : m_SDK(sdk), m_Configuration(SmallPools()), m_Dispatcher(&m_Configuration), m_Broadphase(&m_PairCache),
      m_Filter(std::make_unique<SceneFilter>())
{
    InstallGlobalCallbacks();
    // Triangle meshes on bodies are GImpact shapes, which collide through their own algorithm.
    btGImpactCollisionAlgorithm::registerAlgorithm(&m_Dispatcher);
    m_World = std::make_unique<BulletWorld>(&m_Dispatcher, &m_Broadphase, &m_Solver, &m_Configuration);
    m_World->setGravity(btVector3(0, 0, 0));
    m_World->getPairCache()->setOverlapFilterCallback(m_Filter.get());
    m_World->setDebugDrawer(sdk.GetWarningSink());
    m_World->setWorldUserInfo(this);
    m_GroupCollides.fill(0xFFFFFFFFu);
    m_Materials.push_back(DefaultMaterial());
    m_MaterialUsed.push_back(1);
    MaterialsChanged();
    // No contact exists yet to take frictions anew.
    m_FrictionChanged = false;
}

BulletScene::~BulletScene()
{
    // Joints, then bodies and shapes leave the world before it goes.
    m_Joints.clear();
    m_Controllers.clear();
    m_BodyOrder.clear();
    m_RigidOrder.clear();
    m_PendingBodies.clear();
    m_AwakeBodies.clear();
    m_Bodies.clear();
    m_StaticShapes.clear();
    m_World.reset();
}

void BulletScene::SetGravity(const Vector3f& gravity)
{
    m_Gravity = gravity;
    m_World->setGravity(ToBullet(gravity));
}

void BulletScene::SetActorGroupPairFlags(int group0, int group1, unsigned flags)
{
    if (group0 < 0 || group0 > 2 || group1 < 0 || group1 > 2)
        return;
    m_ActorGroupPairFlags[static_cast<std::size_t>(group0)][static_cast<std::size_t>(group1)] = flags;
    m_ActorGroupPairFlags[static_cast<std::size_t>(group1)][static_cast<std::size_t>(group0)] = flags;
}

void BulletScene::SetGroupCollisionFlag(int group0, int group1, bool collide)
{
    if (group0 < 0 || group0 > 31 || group1 < 0 || group1 > 31)
        return;
    // Compound children are filtered while their pairs are processed.
    WakeStatics();
    const auto set = [&](int a, int b) {
        std::uint32_t& row = m_GroupCollides[static_cast<std::size_t>(a)];
        row = collide ? (row | (1u << b)) : (row & ~(1u << b));
    };
    set(group0, group1);
    set(group1, group0);
}

void BulletScene::SetShapePairIgnored(PhysicsShape& a, PhysicsShape& b, bool ignored)
{
    auto& shapeA = static_cast<BulletShape&>(a);
    auto& shapeB = static_cast<BulletShape&>(b);
    const auto key = OrderedPair(shapeA.GetSerial(), shapeB.GetSerial());
    if (ignored)
        m_IgnoredPairs.insert(key);
    else
        m_IgnoredPairs.erase(key);
    for (BulletShape* shape : {&shapeA, &shapeB})
        RefilterObject(shape->GetObject() != nullptr ? shape->GetObject() : &shape->GetBulletBody()->GetRigidBody());
}

bool BulletScene::ShapesCollide(const BulletShape& a, const BulletShape& b) const
{
    if ((m_GroupCollides[static_cast<std::size_t>(a.GetGroup())] & (1u << b.GetGroup())) == 0)
        return false;
    return m_IgnoredPairs.empty() || m_IgnoredPairs.count(OrderedPair(a.GetSerial(), b.GetSerial())) == 0;
}

void BulletScene::RefilterObject(btCollisionObject* object)
{
    if (object == nullptr || object->getBroadphaseHandle() == nullptr)
        return;
    m_World->getPairCache()->cleanProxyFromPairs(object->getBroadphaseHandle(), &m_Dispatcher);
    WakeStatics();
}

void BulletScene::SetStaticsState(int state)
{
    for (const auto& [serial, shape] : m_StaticShapes)
    {
        btCollisionObject* object = shape->GetObject();
        if (object != nullptr && object->getUserIndex() == kBulletStaticObject)
            object->forceActivationState(state);
    }
}

void BulletScene::ForgetShape(const BulletShape& shape)
{
    const unsigned serial = shape.GetSerial();
    std::erase(m_Wheels, &shape);
    for (BulletShape* wheel : m_Wheels)
        wheel->GetBulletWheel()->ForgetShape(shape);
    std::erase_if(m_IgnoredPairs, [&](const auto& pair) { return pair.first == serial || pair.second == serial; });
    std::erase_if(m_TriggerOverlaps, [&](const auto& pair) { return pair.first == serial || pair.second == serial; });
    if (shape.GetBody() == nullptr)
        ForgetActor(serial);
    else
    {
        // A pair whose first shape was this one may still touch through other shapes; it
        // reports its end without it.
        for (ContactState& state : m_TouchingPairs)
        {
            if (state.shape0 == &shape)
                state.shape0 = nullptr;
            if (state.shape1 == &shape)
                state.shape1 = nullptr;
        }
    }
}

void BulletScene::ForgetActor(unsigned serial)
{
    std::erase_if(m_TouchingPairs,
                  [&](const ContactState& state) { return state.key.first == serial || state.key.second == serial; });
}

std::uint16_t BulletScene::CreateMaterial(const PhysicsMaterialDesc& desc)
{
    for (std::size_t i = 1; i < m_Materials.size(); ++i)
    {
        if (!m_MaterialUsed[i])
        {
            m_Materials[i] = desc;
            m_MaterialUsed[i] = 1;
            MaterialsChanged();
            return static_cast<std::uint16_t>(i);
        }
    }
    if (m_Materials.size() >= 0xFFFF)
        return 0;
    m_Materials.push_back(desc);
    m_MaterialUsed.push_back(1);
    MaterialsChanged();
    return static_cast<std::uint16_t>(m_Materials.size() - 1);
}

void BulletScene::ReleaseMaterial(std::uint16_t index)
{
    if (index == 0 || index >= m_Materials.size())
        return;
    m_MaterialUsed[index] = 0;
    m_Materials[index] = DefaultMaterial();
    MaterialsChanged();
}

bool BulletScene::GetMaterial(std::uint16_t index, PhysicsMaterialDesc& desc) const
{
    if (index >= m_Materials.size() || !m_MaterialUsed[index])
        return false;
    desc = m_Materials[index];
    return true;
}

void BulletScene::SetMaterial(std::uint16_t index, const PhysicsMaterialDesc& desc)
{
    if (index < m_Materials.size() && m_MaterialUsed[index])
    {
        m_Materials[index] = desc;
        MaterialsChanged();
    }
}

void BulletScene::MaterialsChanged()
{
    // Contacts take their restitution when Bullet refreshes them.
    WakeStatics();
    m_FrictionChanged = true;
    m_FrictionVaries = false;
    m_AnyMaterialBounces = false;
    for (std::size_t i = 0; i < m_Materials.size(); ++i)
    {
        if (!m_MaterialUsed[i])
            continue;
        if (m_Materials[i].staticFriction != m_Materials[i].dynamicFriction)
            m_FrictionVaries = true;
        // Not "> 0": a NaN that slipped through still takes the careful path.
        if (!(m_Materials[i].restitution <= 0.0f))
            m_AnyMaterialBounces = true;
    }
    const PhysicsMaterialDesc& material = m_Materials[0];
    const bool frictionless = (material.flags & kPhysicsMaterialDisableFriction) != 0;
    m_DefaultContactFriction =
        frictionless ? 0.0f
                     : CombineMaterialValues(material.staticFriction, material.frictionCombineMode,
                                             material.staticFriction, material.frictionCombineMode);
    m_DefaultContactRestitution = CombineMaterialValues(material.restitution, material.restitutionCombineMode,
                                                        material.restitution, material.restitutionCombineMode);
}

PhysicsBody* BulletScene::CreateBody(const PhysicsBodyDesc& desc)
{
    const unsigned serial = NextSerial();
    auto body = m_BodyPool.Make(*this, desc, serial);
    BulletBody* result = body.get();
    m_Bodies.emplace(serial, std::move(body));
    m_BodyOrder.push_back(result);
    m_RigidOrder.push_back(&result->GetRigidBody());
    return result;
}

void BulletScene::ReleaseBody(PhysicsBody* body)
{
    if (body == nullptr)
        return;
    // Joints on the body hold nothing any more; their owners still release them.
    for (const std::unique_ptr<BulletJoint>& joint : m_Joints)
        if (joint->Uses(static_cast<BulletBody*>(body)))
            joint->Detach();
    auto* bulletBody = static_cast<BulletBody*>(body);
    std::erase(m_BodyOrder, bulletBody);
    std::erase(m_RigidOrder, &bulletBody->GetRigidBody());
    std::erase(m_PendingBodies, bulletBody);
    std::erase(m_AwakeBodies, body);
    m_Bodies.erase(static_cast<BulletBody*>(body)->GetSerial());
}

PhysicsJoint* BulletScene::CreateJoint(const PhysicsJointDesc& desc)
{
    if (!BulletJoint::IsValid(desc))
        return nullptr;
    m_Joints.push_back(std::make_unique<BulletJoint>(*this, desc));
    return m_Joints.back().get();
}

void BulletScene::ReleaseJoint(PhysicsJoint* joint)
{
    std::erase_if(m_Joints, [&](const std::unique_ptr<BulletJoint>& owned) { return owned.get() == joint; });
}

PhysicsController* BulletScene::CreateController(const PhysicsControllerDesc& desc)
{
    m_Controllers.push_back(std::make_unique<BulletController>(*this, desc));
    return m_Controllers.back().get();
}

void BulletScene::ReleaseController(PhysicsController* controller)
{
    std::erase_if(m_Controllers,
                  [&](const std::unique_ptr<BulletController>& owned) { return owned.get() == controller; });
}

bool BulletScene::IsControllerBody(const BulletBody* body) const
{
    return body != nullptr && std::any_of(m_Controllers.begin(), m_Controllers.end(),
                                          [&](const auto& controller) { return controller->GetBody() == body; });
}

void BulletScene::ReportJointBreaks(float dt, PhysicsEventSink& sink)
{
    std::vector<BulletJoint*> broken;
    for (const std::unique_ptr<BulletJoint>& joint : m_Joints)
    {
        float force = 0.0f;
        if (!joint->PassedBreakLimit(force))
            continue;
        joint->Break();
        broken.push_back(joint.get());
        sink.OnJointBreak(*joint, force * dt);
    }
    for (BulletJoint* joint : broken)
        ReleaseJoint(joint);
}

PhysicsShape* BulletScene::CreateStaticShape(const PhysicsShapeDesc& desc)
{
    const unsigned serial = NextSerial();
    auto shape = m_ShapePool.Make(*this, nullptr, desc, serial);
    BulletShape* result = shape.get();
    m_StaticShapes.emplace(serial, std::move(shape));
    return result;
}

void BulletScene::ReleaseStaticShape(PhysicsShape* shape)
{
    if (shape != nullptr)
        m_StaticShapes.erase(static_cast<BulletShape*>(shape)->GetSerial());
}

int BulletScene::ActorGroupOf(const btCollisionObject& object) const
{
    if (const BulletBody* body = BodyOfObject(&object))
        return body->GetGroup();
    return static_cast<const BulletShape*>(object.getUserPointer())->GetActorGroup();
}

void BulletScene::UpdateContactFriction()
{
    // While static and dynamic friction agree everywhere, every contact keeps the friction
    // it was given when Bullet added it; the pass runs once after materials change.
    if (!m_FrictionVaries && !m_FrictionChanged)
        return;
    m_FrictionChanged = false;
    const int count = m_Dispatcher.getNumManifolds();
    for (int i = 0; i < count; ++i)
    {
        btPersistentManifold* manifold = m_Dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* a = manifold->getBody0();
        const btCollisionObject* b = manifold->getBody1();
        const btRigidBody* bodyA = btRigidBody::upcast(a);
        const btRigidBody* bodyB = btRigidBody::upcast(b);
        // The frictions of the last shape pair seen: a manifold's points mostly share one.
        const BulletShape* lastA = nullptr;
        const BulletShape* lastB = nullptr;
        bool frictionless = false;
        float staticFriction = 0.0f;
        float dynamicFriction = 0.0f;
        for (int p = 0; p < manifold->getNumContacts(); ++p)
        {
            btManifoldPoint& point = manifold->getContactPoint(p);
            const BulletShape* shapeA = ShapeOfObject(a, point.m_index0);
            const BulletShape* shapeB = ShapeOfObject(b, point.m_index1);
            if (shapeA == nullptr || shapeB == nullptr)
                continue;
            if (shapeA != lastA || shapeB != lastB)
            {
                lastA = shapeA;
                lastB = shapeB;
                const PhysicsMaterialDesc& ma = MaterialOf(*shapeA);
                const PhysicsMaterialDesc& mb = MaterialOf(*shapeB);
                frictionless = ((ma.flags | mb.flags) & kPhysicsMaterialDisableFriction) != 0;
                staticFriction = CombineMaterialValues(ma.staticFriction, ma.frictionCombineMode, mb.staticFriction,
                                                       mb.frictionCombineMode);
                dynamicFriction = CombineMaterialValues(ma.dynamicFriction, ma.frictionCombineMode,
                                                        mb.dynamicFriction, mb.frictionCombineMode);
            }
            if (frictionless)
            {
                point.m_combinedFriction = 0.0f;
                continue;
            }
            // Equal frictions need no sliding test.
            if (staticFriction == dynamicFriction)
            {
                point.m_combinedFriction = staticFriction;
                continue;
            }
            btVector3 relative(0, 0, 0);
            if (bodyA != nullptr)
                relative += bodyA->getVelocityInLocalPoint(point.getPositionWorldOnA() - bodyA->getCenterOfMassPosition());
            if (bodyB != nullptr)
                relative -= bodyB->getVelocityInLocalPoint(point.getPositionWorldOnB() - bodyB->getCenterOfMassPosition());
            const btVector3& n = point.m_normalWorldOnB;
            const btVector3 tangential = relative - n * n.dot(relative);
            const bool sliding = tangential.length2() > kSlidingSpeed * kSlidingSpeed;
            point.m_combinedFriction = sliding ? dynamicFriction : staticFriction;
        }
    }
}

void BulletScene::Simulate(float dt, PhysicsEventSink& sink)
{
    if (!(dt > 0.0f))
    {
        // No step: the awake bodies are the ones awake now.
        m_AwakeBodies.clear();
        for (BulletBody* body : m_BodyOrder)
            if (!body->IsSleeping())
                m_AwakeBodies.push_back(body);
        return;
    }
    // One solver iteration count per world: the largest among awake bodies.
    int iterations = 1;
    BulletBody::StepDefaults defaults;
    defaults.sleepLinearVelocity = std::sqrt(std::max(0.0f, m_SDK.GetParameter(kPhysicsDefaultSleepLinVelSquared)));
    defaults.sleepAngularVelocity = std::sqrt(std::max(0.0f, m_SDK.GetParameter(kPhysicsDefaultSleepAngVelSquared)));
    defaults.maxAngularVelocity = m_SDK.GetParameter(kPhysicsMaxAngularVelocity);
    // The pass before the step goes to the bodies with something pending, or to every
    // body when the default sleep thresholds changed.
    if (defaults.sleepLinearVelocity != m_PendingDefaultLinear ||
        defaults.sleepAngularVelocity != m_PendingDefaultAngular)
    {
        m_PendingDefaultLinear = defaults.sleepLinearVelocity;
        m_PendingDefaultAngular = defaults.sleepAngularVelocity;
        for (BulletBody* body : m_BodyOrder)
            body->BeforeStep(dt, defaults);
    }
    else
    {
        for (BulletBody* body : m_PendingBodies)
            body->BeforeStep(dt, defaults);
    }
    m_PendingBodies.clear();
    // Which bodies sleep as the step begins, so that a body falling asleep in it is seen.
    const std::size_t bodyCount = m_RigidOrder.size();
    m_SleptBeforeStep.resize(bodyCount);
    for (std::size_t i = 0; i < bodyCount; ++i)
    {
        const bool sleeping = m_RigidOrder[i]->getActivationState() == ISLAND_SLEEPING;
        m_SleptBeforeStep[i] = sleeping ? 1 : 0;
        if (!sleeping && !m_BodyOrder[i]->IsKinematic())
            iterations = std::max(iterations, m_BodyOrder[i]->GetSolverIterationCount());
    }
    btContactSolverInfo& info = m_World->getSolverInfo();
    info.m_numIterations = iterations;
    info.m_linearSlop = m_SDK.GetParameter(kPhysicsSkinWidth);
    info.m_restitutionVelocityThreshold = -m_SDK.GetParameter(kPhysicsBounceThreshold);
    for (const std::unique_ptr<BulletJoint>& joint : m_Joints)
        joint->BeforeStep();
    BulletWheel::StepWheels(m_Wheels, dt);
    const bool staticsAwake = m_WakeStatics;
    if (staticsAwake)
        SetStaticsState(ACTIVE_TAG);
    m_WakeStatics = false;
    m_World->stepSimulation(dt, 0);
    m_LastStep = dt;
    // A sleeping body has not moved, and Bullet keeps its velocities at zero: only the
    // awake ones take the pass after the step. One that fell asleep in it wakes the statics.
    m_AwakeBodies.clear();
    for (std::size_t i = 0; i < bodyCount; ++i)
    {
        if (m_RigidOrder[i]->getActivationState() == ISLAND_SLEEPING)
        {
            if (m_SleptBeforeStep[i] == 0)
                WakeStatics();
            continue;
        }
        m_BodyOrder[i]->AfterStep(defaults);
        m_AwakeBodies.push_back(m_BodyOrder[i]);
    }
    if (staticsAwake && !m_WakeStatics)
        SetStaticsState(ISLAND_SLEEPING);
    ReportTriggers(sink);
    ReportContacts(dt, sink);
    ReportJointBreaks(dt, sink);
}

void BulletScene::ReportTriggers(PhysicsEventSink& sink)
{
    // Without trigger objects nothing can overlap, and with no overlaps from the last step
    // nothing can end.
    if (m_TriggerObjects == 0 && m_TriggerOverlaps.empty())
        return;
    std::set<std::pair<unsigned, unsigned>> now;
    std::vector<std::pair<BulletShape*, BulletShape*>> found;
    const int count = m_Dispatcher.getNumManifolds();
    for (int i = 0; i < count; ++i)
    {
        const btPersistentManifold* manifold = m_Dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* a = manifold->getBody0();
        const btCollisionObject* b = manifold->getBody1();
        const bool triggerA = a->getUserIndex() == kBulletTriggerObject;
        const bool triggerB = b->getUserIndex() == kBulletTriggerObject;
        if (triggerA == triggerB)
            continue;
        for (int p = 0; p < manifold->getNumContacts(); ++p)
        {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            if (point.getDistance() > 0.0f)
                continue;
            BulletShape* trigger = ShapeOfObject(triggerA ? a : b, -1);
            BulletShape* other = triggerA ? ShapeOfObject(b, point.m_index1) : ShapeOfObject(a, point.m_index0);
            if (trigger == nullptr || other == nullptr)
                continue;
            if (now.emplace(trigger->GetSerial(), other->GetSerial()).second)
                found.emplace_back(trigger, other);
        }
    }
    const std::set<std::pair<unsigned, unsigned>> previous = std::move(m_TriggerOverlaps);
    m_TriggerOverlaps = now;
    for (const auto& [trigger, other] : found)
        sink.OnTrigger(*trigger, *other,
                       previous.count({trigger->GetSerial(), other->GetSerial()}) != 0 ? kPhysicsTriggerStay
                                                                                      : kPhysicsTriggerEnter);
    // The shapes of pairs that ended are found among the live ones (ForgetShape drops
    // every pair of a released shape), looked up only when some pair ended.
    std::map<unsigned, BulletShape*> alive;
    for (const auto& key : previous)
    {
        if (now.count(key) != 0)
            continue;
        if (alive.empty())
        {
            for (auto& [serial, shape] : m_StaticShapes)
                alive.emplace(serial, shape.get());
            for (auto& [serial, body] : m_Bodies)
                for (const auto& shape : body->GetOwnedShapes())
                    alive.emplace(shape->GetSerial(), shape.get());
        }
        auto trigger = alive.find(key.first);
        auto other = alive.find(key.second);
        if (trigger != alive.end() && other != alive.end())
            sink.OnTrigger(*trigger->second, *other->second, kPhysicsTriggerLeave);
    }
}

namespace
{
bool KeyBefore(const std::pair<unsigned, unsigned>& a, const std::pair<unsigned, unsigned>& b)
{
    return a < b;
}
} // namespace

bool BulletScene::WasTouching(const std::pair<unsigned, unsigned>& key) const
{
    auto it = std::lower_bound(m_TouchingPairs.begin(), m_TouchingPairs.end(), key,
                               [](const ContactState& state, const auto& k) { return KeyBefore(state.key, k); });
    return it != m_TouchingPairs.end() && it->key == key;
}

void BulletScene::ReportContacts(float dt, PhysicsEventSink& sink)
{
    // While every actor is in group 0 and that group's pair wants nothing, no pair is
    // reported or tracked; with none tracked from the last step, none can end either.
    if (m_GroupedActors == 0 && m_ActorGroupPairFlags[0][0] == 0 && m_TouchingPairs.empty())
        return;
    const float skin = m_SDK.GetParameter(kPhysicsSkinWidth) + kTouchingTolerance;

    // The manifolds with a touching point between actors whose groups want some message.
    // Pairs nobody listens to (both actors in group 0) are neither reported nor tracked.
    m_TouchingManifolds.clear();
    const int count = m_Dispatcher.getNumManifolds();
    for (int i = 0; i < count; ++i)
    {
        const btPersistentManifold* manifold = m_Dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* a = manifold->getBody0();
        const btCollisionObject* b = manifold->getBody1();
        if (a->getUserIndex() == kBulletTriggerObject || b->getUserIndex() == kBulletTriggerObject ||
            a->hasContactResponse() == false || b->hasContactResponse() == false)
            continue;
        const unsigned flags = m_ActorGroupPairFlags[static_cast<std::size_t>(ActorGroupOf(*a))]
                                                    [static_cast<std::size_t>(ActorGroupOf(*b))];
        if (flags == 0)
            continue;
        const BulletBody* bodyA = BodyOfObject(a);
        const BulletBody* bodyB = BodyOfObject(b);
        if ((bodyA == nullptr || bodyA->IsKinematic()) && (bodyB == nullptr || bodyB->IsKinematic()))
            continue;
        bool touches = false;
        for (int p = 0; p < manifold->getNumContacts() && !touches; ++p)
            touches = manifold->getContactPoint(p).getDistance() <= skin;
        if (touches)
            m_TouchingManifolds.push_back({OrderedPair(ActorSerialOf(a), ActorSerialOf(b)), i, flags});
    }
    // An actor pair may touch through several manifolds (one per pair of compound children):
    // sorted by pair and then by manifold, each pair's manifolds lie together in the order
    // the dispatcher holds them.
    std::sort(m_TouchingManifolds.begin(), m_TouchingManifolds.end(), [](const auto& x, const auto& y) {
        return x.key != y.key ? KeyBefore(x.key, y.key) : x.manifold < y.manifold;
    });

    // Each actor pair's run of manifolds, reported in the order the dispatcher found them.
    m_TouchingRuns.clear();
    for (std::size_t first = 0; first < m_TouchingManifolds.size();)
    {
        std::size_t end = first + 1;
        while (end < m_TouchingManifolds.size() && m_TouchingManifolds[end].key == m_TouchingManifolds[first].key)
            ++end;
        m_TouchingRuns.emplace_back(first, end);
        first = end;
    }
    std::sort(m_TouchingRuns.begin(), m_TouchingRuns.end(), [&](const auto& x, const auto& y) {
        return m_TouchingManifolds[x.first].manifold < m_TouchingManifolds[y.first].manifold;
    });

    m_NextTouchingPairs.clear();
    PhysicsContactPair& pair = m_ReportedPair;
    for (const auto& [first, end] : m_TouchingRuns)
    {
        const TouchingManifold& head = m_TouchingManifolds[first];
        // Side 0 of the pair is actor A of its first manifold.
        const btPersistentManifold* firstManifold = m_Dispatcher.getManifoldByIndexInternal(head.manifold);
        const btCollisionObject* side0 = firstManifold->getBody0();
        const btCollisionObject* side1 = firstManifold->getBody1();
        BulletBody* body0 = BodyOfObject(side0);
        BulletBody* body1 = BodyOfObject(side1);
        pair.body0 = body0;
        pair.body1 = body1;
        pair.shape0 = body0 != nullptr ? body0->GetFirstShape() : ShapeOfObject(side0, -1);
        pair.shape1 = body1 != nullptr ? body1->GetFirstShape() : ShapeOfObject(side1, -1);
        pair.normalForce = Vector3f::zero;
        pair.frictionForce = Vector3f::zero;
        pair.points.clear();
        for (std::size_t m = first; m < end; ++m)
        {
            const btPersistentManifold* manifold =
                m_Dispatcher.getManifoldByIndexInternal(m_TouchingManifolds[m].manifold);
            const btCollisionObject* a = manifold->getBody0();
            const bool flipped = a != side0;
            const float sign = flipped ? -1.0f : 1.0f;
            for (int p = 0; p < manifold->getNumContacts(); ++p)
            {
                const btManifoldPoint& point = manifold->getContactPoint(p);
                if (point.getDistance() > skin)
                    continue;
                BulletShape* shapeA = ShapeOfObject(a, point.m_index0);
                BulletShape* shapeB = ShapeOfObject(manifold->getBody1(), point.m_index1);
                PhysicsContactPoint contact;
                contact.shape0 = flipped ? shapeB : shapeA;
                contact.shape1 = flipped ? shapeA : shapeB;
                contact.point = FromBullet(point.getPositionWorldOnB());
                contact.normal = FromBullet(point.m_normalWorldOnB * sign);
                pair.points.push_back(contact);
                pair.normalForce = pair.normalForce + FromBullet(point.m_normalWorldOnB * (sign * point.m_appliedImpulse / dt));
                const btVector3 friction = point.m_lateralFrictionDir1 * point.m_appliedImpulseLateral1 +
                                           point.m_lateralFrictionDir2 * point.m_appliedImpulseLateral2;
                pair.frictionForce = pair.frictionForce + FromBullet(friction * (sign / dt));
            }
        }
        ContactState state;
        state.key = head.key;
        state.body0 = body0;
        state.body1 = body1;
        state.shape0 = static_cast<BulletShape*>(pair.shape0);
        state.shape1 = static_cast<BulletShape*>(pair.shape1);
        state.flags = head.flags;
        m_NextTouchingPairs.push_back(state);
        const unsigned events =
            ((WasTouching(head.key) ? 0u : kPhysicsNotifyStartTouch) | kPhysicsNotifyTouch) & head.flags;
        if (events != 0)
            sink.OnContactNotify(pair, events);
    }
    std::sort(m_NextTouchingPairs.begin(), m_NextTouchingPairs.end(),
              [](const ContactState& x, const ContactState& y) { return KeyBefore(x.key, y.key); });

    // Pairs of the last step that touch no more, walked beside this step's (both sorted).
    std::size_t next = 0;
    for (const ContactState& state : m_TouchingPairs)
    {
        while (next < m_NextTouchingPairs.size() && KeyBefore(m_NextTouchingPairs[next].key, state.key))
            ++next;
        if ((next < m_NextTouchingPairs.size() && m_NextTouchingPairs[next].key == state.key) ||
            (state.flags & kPhysicsNotifyEndTouch) == 0)
            continue;
        PhysicsContactPair ended;
        ended.body0 = state.body0;
        ended.body1 = state.body1;
        ended.shape0 = state.shape0;
        ended.shape1 = state.shape1;
        sink.OnContactNotify(ended, kPhysicsNotifyEndTouch);
    }
    m_TouchingPairs.swap(m_NextTouchingPairs);
}
