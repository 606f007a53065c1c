#pragma once
// The collider that makes a terrain solid: a height-field shape over its terrain data's
// heightmap, placed by position only, and, while the game plays, one upright static
// capsule per tree whose prefab has a capsule collider. The heightmap lists the colliders
// standing on it and re-creates them when its heights change.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Dynamics/Collider.h"

#include <vector>

class TerrainData;

class TerrainCollider : public Collider
{
    DECLARE_OBJECT_CLASS(TerrainCollider, Collider, 154)
    DECLARE_OBJECT_SERIALIZE()

public:
    TerrainCollider(BaseAllocator* allocator, ObjectCreationMode mode);
    ~TerrainCollider() override;
    static void InitializeClass();

    void Create() override;
    // A terrain ignores its Transform's scale.
    void ScaleChanged() override {}
    void Cleanup() override;
    void UpdateStaticPose() override;

    TerrainData* GetTerrainData() const;
    void SetTerrainData(TerrainData* terrainData);
    bool GetCreateTreeColliders() const { return m_CreateTreeColliders; }
    void SetCreateTreeColliders(bool create) { m_CreateTreeColliders = create; }
    // What a ray hit's texture coordinate scales by.
    const Vector3f& GetTextureCoordinateScale() const { return m_TextureCoordinateScale; }
    const std::vector<PhysicsShape*>& GetTreeShapes() const { return m_TreeShapes; }

    void OnTerrainChanged(int flags);

private:
    void CreateTreeColliders();
    // Takes this collider off the list of the heightmap it was listed with.
    void Unlink();

    PPtr<TerrainData> m_TerrainData;
    bool m_CreateTreeColliders = true;
    std::vector<PhysicsShape*> m_TreeShapes;
    // The terrain data whose heightmap lists this collider.
    PPtr<TerrainData> m_ListedWith;
    Vector3f m_TextureCoordinateScale = Vector3f::one;
};

template <class TransferFunction>
void TerrainCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_TerrainData, "m_TerrainData");
    transfer.Transfer(m_CreateTreeColliders, "m_CreateTreeColliders");
}
