/*
 * Builds and removes the physics shapes of a terrain. Create starts with Cleanup, takes the height
 * field from the terrain data's heightmap, makes the shape and then enters the collider in the
 * heightmap's list. m_ListedWith remembers that entry, so Unlink can undo it even after
 * m_TerrainData points elsewhere. Tree capsules are separate static shapes held in m_TreeShapes,
 * made last. Where the terrain and its trees are placed depends on the version of the player's
 * data.
 */
#include "Runtime/Terrain/TerrainCollider.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/ColliderMessages.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Misc/Behaviours/BuildSettings.h"
#include "Runtime/Misc/Behaviours/EngineVersion.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(TerrainCollider)
IMPLEMENT_OBJECT_SERIALIZE(TerrainCollider)

namespace
{
// Data of the named version or later; a player without build settings runs current data.
bool DataIsAtLeast(const char* version)
{
    const BuildSettings* settings = GetBuildSettings();
    return settings == nullptr || settings->GetVersionNumber() >= VersionStringToNumber(version);
}

// The value, or the smallest size with its sign when it lies closer to zero.
float AwayFromZero(float value, float smallest)
{
    // The sign is kept so that a mirrored axis stays mirrored: a tiny negative value becomes
    // -smallest, and 0 becomes +smallest.
    return std::fabs(value) < smallest ? std::copysign(smallest, value) : value;
}

Vector3f WorldPositionOf(const Component& component)
{
    const Transform* transform = component.GetGameObject() != nullptr
                                     ? component.GetGameObject()->QueryComponent<Transform>()
                                     : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f::zero;
}
} // namespace

TerrainCollider::TerrainCollider(BaseAllocator* allocator, ObjectCreationMode mode) : Collider(allocator, mode)
{
}

TerrainCollider::~TerrainCollider()
{
    // The heightmap has to forget this collider before it goes, or its next rebuild would reach a
    // dead object.
    Unlink();
    ReleaseShape();
}

void TerrainCollider::InitializeClass()
{
    RegisterColliderTransformChanged(kClassID);
    REGISTER_MESSAGE(TerrainCollider, kTerrainChanged, OnTerrainChanged, int);
}

TerrainData* TerrainCollider::GetTerrainData() const
{
    return m_TerrainData.Resolve();
}

void TerrainCollider::SetTerrainData(TerrainData* terrainData)
{
    // Compared by instance ID, so setting the same data again rebuilds nothing.
    const std::int32_t instanceID = PPtr<TerrainData>::FromObject(terrainData);
    if (instanceID == m_TerrainData.GetInstanceID())
        return;
    // m_ListedWith still names the old data here, so the Cleanup inside Create leaves the right
    // heightmap's list.
    m_TerrainData.SetInstanceID(instanceID);
    Create();
    SetDirty();
}

void TerrainCollider::OnTerrainChanged(int flags)
{
    // An exact match, not a bit test: TerrainData's destructor sends this flag alone, and other
    // flags leave the shapes as they are.
    if (flags == TerrainData::kWillBeDestroyed)
        Cleanup();
}

void TerrainCollider::Unlink()
{
    // Only a terrain data still in memory lists this collider: nothing is loaded for it.
    Object* listed = m_ListedWith.GetInstanceID() != 0 ? FindLoadedObjectByInstanceID(m_ListedWith.GetInstanceID())
                                                       : nullptr;
    // The lookup returns a plain Object, so the class ID is checked before the cast.
    if (listed != nullptr && listed->GetClassID() == TerrainData::kClassID)
        static_cast<TerrainData*>(listed)->GetHeightmap().RemoveCollider(*this);
    m_ListedWith.SetInstanceID(0);
}

void TerrainCollider::Cleanup()
{
    ReleaseShape();
    if (PhysicsScene* scene = GetPhysicsScene())
        for (PhysicsShape* shape : m_TreeShapes)
            scene->ReleaseStaticShape(shape);
    m_TreeShapes.clear();
    Unlink();
}

void TerrainCollider::Create()
{
    // Create also serves as the rebuild: without this, a second call would leave the old tree
    // capsules in the scene.
    Cleanup();
    TerrainData* terrainData = GetTerrainData();
    if (terrainData == nullptr)
        return;
    Heightmap& heightmap = terrainData->GetHeightmap();
    // A height field that already exists is used as it is; a new one is asked for only when there
    // is none.
    PhysicsHeightField* field = heightmap.GetExistingPhysicsHeightField();
    if (field == nullptr)
        field = heightmap.GetPhysicsHeightField();
    if (field == nullptr)
        return;

    const Vector3f& scale = heightmap.GetScale();
    PhysicsShapeDesc desc;
    desc.type = kPhysicsShapeHeightField;
    desc.heightField = field;
    // No scale reaches the kit at zero: it walks rays in cells of these sizes and divides by
    // them. A terrain of no size becomes a sliver of the smallest shape size.
    desc.heightScale = AwayFromZero(scale.y, kSmallestShapeSize) / Heightmap::kMaximumSample;
    desc.rowScale = AwayFromZero(scale.x, kSmallestShapeSize);
    desc.columnScale = AwayFromZero(scale.z, kSmallestShapeSize);
    desc.materialIndex = heightmap.GetMaterialIndex();
    CreateShape(desc, true);
    if (m_Shape == nullptr)
        return;
    // Only a shape without a body gets the terrain's own pose here.
    if (m_Shape->GetBody() == nullptr)
        UpdateStaticPose();
    // Listed only once a shape exists, so the early returns above leave the collider unlisted.
    heightmap.AddCollider(*this);
    m_ListedWith.SetInstanceID(terrainData->GetInstanceID());
    if (m_CreateTreeColliders && IsWorldPlaying())
        CreateTreeColliders();
}

void TerrainCollider::UpdateStaticPose()
{
    if (m_Shape == nullptr)
        return;
    PhysicsPose pose;
    // Older data keeps the default pose, whatever the Transform says. Newer data takes the
    // position but no rotation.
    if (DataIsAtLeast("2.1a1"))
        pose.position = WorldPositionOf(*this);
    m_Shape->SetLocalPose(pose);
}

void TerrainCollider::CreateTreeColliders()
{
    TerrainData* terrainData = GetTerrainData();
    PhysicsScene* scene = GetPhysicsScene();
    GameObject* own = GetGameObject();
    if (terrainData == nullptr || scene == nullptr || own == nullptr)
        return;
    const DetailDatabase& details = terrainData->GetDetailDatabase();
    const std::vector<TreePrototype>& prototypes = details.GetTreePrototypes();
    const Vector3f size = terrainData->GetHeightmap().GetSize();
    // Data older than this version places its trees without the terrain's position.
    const Vector3f offset = DataIsAtLeast("2.5a1") ? WorldPositionOf(*this) : Vector3f::zero;
    // The cached mask is replaced when it equals kAllMessagesSupported, since the group below is
    // read from single bits.
    int mask = own->GetCachedSupportedMessages();
    if (mask == GameObject::kAllMessagesSupported)
        mask = own->GetSupportedMessages();
    // The lowest bit wins: masks 1 and 3 give group 2, mask 2 gives 1 and mask 0 gives 0.
    const int actorGroup = (mask & 1) != 0 ? 2 : ((mask & 2) != 0 ? 1 : 0);

    for (const TreeInstance& tree : details.GetTreeInstances())
    {
        // A negative index is as missing as one past the end.
        if (tree.index < 0 || static_cast<std::size_t>(tree.index) >= prototypes.size())
        {
            ErrorString("Prototype for tree missing.");
            continue;
        }
        // Tree positions are fractions of the terrain's size: x = 0.25 on a terrain 2000 wide is
        // 500 from its corner.
        const Vector3f base =
            Vector3f{tree.position.x * size.x, tree.position.y * size.y, tree.position.z * size.z} + offset;
        GameObject* prefab = prototypes[static_cast<std::size_t>(tree.index)].prefab.Resolve();
        const CapsuleCollider* capsule = prefab != nullptr ? prefab->QueryComponent<CapsuleCollider>() : nullptr;
        if (capsule == nullptr)
            continue;
        // Signs are dropped, so a mirrored tree still gets a solid capsule. A capsule height of 2
        // with heightScale 1.5 gives 3; a radius of 0.5 with widthScale 1 stays 0.5.
        const float height = std::max(std::fabs(capsule->GetHeight() * tree.heightScale), kSmallestShapeSize);
        const float radius = std::max(capsule->GetRadius() * std::fabs(tree.widthScale), kSmallestShapeSize);
        // Tree capsules stand upright, whatever the prefab capsule's direction.
        PhysicsShapeDesc desc;
        desc.type = kPhysicsShapeCapsule;
        desc.radius = radius;
        // The shape's height leaves out the two round caps: 3 - 2 * 0.5 = 2. A capsule wider than
        // it is tall would go negative and gets the smallest size.
        desc.height = std::max(height - 2.0f * radius, kSmallestShapeSize);
        desc.group = prefab->GetLayer() & 31;
        desc.materialIndex = GetMaterialIndex();
        desc.userData = this;
        const Vector3f& centre = capsule->GetCenter();
        desc.pose.position =
            base + Vector3f{centre.x * tree.widthScale, centre.y * tree.heightScale, centre.z * tree.widthScale};
        // A tree whose values are NaN or infinite is left out before it reaches the physics scene.
        if (!IsFinite(desc.pose.position))
            continue;
        PhysicsShape* shape = scene->CreateStaticShape(desc);
        if (shape == nullptr)
            continue;
        shape->SetActorGroup(actorGroup);
        m_TreeShapes.push_back(shape);
    }
}
