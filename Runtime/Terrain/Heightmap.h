#pragma once
// The heights of a terrain: a square grid of 16-bit samples (0 to 32766) with a hierarchy
// of 17 x 17-sample patches over it. Each patch of each level keeps its largest deviation
// from the full-resolution samples (the patch renderer's level choice) and its height
// range (culling). Sample x runs along world x, sample y along world z.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>
#include <vector>

class PhysicsHeightField;
class TerrainCollider;
class TerrainData;

class Heightmap
{
public:
    DECLARE_SERIALIZE(Heightmap)

    // The largest sample value: a sample of 32766 lies at the terrain's full height.
    static constexpr int kMaximumSample = 32766;
    // Patches are drawn from 17 x 17 samples, 16 steps a side.
    static constexpr int kPatchSteps = 16;
    // The deepest hierarchy whose grid stays below 2^31 samples (32769 x 32769).
    static constexpr int kMaximumLevels = 11;

    explicit Heightmap(TerrainData* owner) : m_Owner(owner) {}
    ~Heightmap();
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;

    // Grid and size.
    int GetWidth() const { return m_Width; }
    int GetLength() const { return m_Height; }
    int GetLevels() const { return m_Levels; }
    const Vector3f& GetScale() const { return m_Scale; }
    Vector3f GetSize() const;
    int GetTotalPatchCount() const;
    int GetPatchIndex(int x, int y, int level) const;
    // The grid size SetResolution would choose for the resolution.
    static int GetAdjustedSize(int resolution);

    // Queries. Sample coordinates are clamped to the grid; normalized ones run 0 to 1.
    float GetHeight(int x, int y) const;
    // Sample / 32766 of the block in rows of y, x fastest; false (logged) for a block
    // outside the grid.
    bool GetHeights(int xBase, int yBase, int width, int height, float* output) const;
    float GetInterpolatedHeight(float x, float z) const;
    Vector3f GetInterpolatedNormal(float x, float z) const;
    float GetSteepness(float x, float z) const;
    float GetMaximumHeightError(int x, int y, int level) const;
    // The normal at a sample from the heights (world units) of the 3 x 3 samples around it,
    // indexed [x][y]: a Sobel gradient with an up component of 5, up where it is undefined.
    static Vector3f NormalFromNeighbourhood(const float heights[3][3], const Vector3f& scale);
    AABB GetBounds(int x, int y, int level) const;
    const std::vector<std::int16_t>& GetRawHeights() const { return m_Heights; }
    const std::vector<float>& GetPrecomputedErrors() const { return m_PrecomputedError; }
    const std::vector<float>& GetMinMaxPatchHeights() const { return m_MinMaxPatchHeights; }
    const PPtr<PhysicMaterial>& GetDefaultPhysicMaterial() const { return m_DefaultPhysicMaterial; }
    void SetDefaultPhysicMaterial(PhysicMaterial* material) { m_DefaultPhysicMaterial = material; }

    // Changes. Each marks the terrain data dirty and tells its users.
    void SetResolution(int resolution);
    void SetSize(const Vector3f& size);
    // Heights in [0, 1] of the block in rows of y, x fastest, quantised to samples. With
    // delay, the touched patches' errors become pending until ComputeDelayedLod. A block
    // outside the grid is refused with an error (false).
    bool SetHeights(int xBase, int yBase, int width, int height, const float* input, bool delay);
    // Recomputes every pending patch and lists their indices, finest level first.
    void ComputeDelayedLod(std::vector<int>& recomputed);

    // The physics height field of the samples, made when there is none; null when the kit
    // refuses it (the next request tries again).
    PhysicsHeightField* GetPhysicsHeightField();
    // The field as it is, without making or reloading it.
    PhysicsHeightField* GetExistingPhysicsHeightField() const { return m_PhysicsHeightField; }
    // Makes or reloads the physics height field, then re-creates the listed colliders.
    void UpdatePhysics();
    // The kit material of every cell: the default physic material's, 0 without one.
    std::uint16_t GetMaterialIndex() const;
    // Colliders standing on the height field; re-created when the heights change.
    void AddCollider(TerrainCollider& collider);
    void RemoveCollider(TerrainCollider& collider);
    const std::vector<TerrainCollider*>& GetColliders() const { return m_Colliders; }
    // Releases the shapes of every listed collider (the terrain data is going away).
    void CleanupColliders();

    // After loading: sizes that disagree leave a flat 33 x 33 grid (logged), error and range
    // lists of the wrong length are recomputed, and scales that are not finite become 0.
    void ValidateAfterLoad();

private:
    // Sets the grid for a level count and fills it with zeros; tells no one.
    void ResizeGrid(int levels);
    void RecomputeAllPatches();
    void RecomputePatches(int xBase, int yBase, int width, int height, bool delay);
    void ComputePatch(int level, int x, int y);
    // False (logged) for a block that does not lie inside the grid.
    bool BlockInsideGrid(int xBase, int yBase, int width, int height) const;
    float SampleHeight(int x, int y) const;
    bool PatchFromIndex(int index, int& level, int& x, int& y) const;
    void ReleasePhysicsHeightField();
    void RecreateColliders();

    TerrainData* m_Owner;
    std::vector<std::int16_t> m_Heights;
    std::vector<float> m_PrecomputedError;
    std::vector<float> m_MinMaxPatchHeights;
    PPtr<PhysicMaterial> m_DefaultPhysicMaterial;
    int m_Width = 0;
    int m_Height = 0;
    int m_Levels = 0;
    Vector3f m_Scale = Vector3f::zero;
    PhysicsHeightField* m_PhysicsHeightField = nullptr;
    std::vector<TerrainCollider*> m_Colliders;
};

template <class TransferFunction>
void Heightmap::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Heights, "m_Heights");
    transfer.Align();
    transfer.Transfer(m_PrecomputedError, "m_PrecomputedError");
    transfer.Transfer(m_MinMaxPatchHeights, "m_MinMaxPatchHeights");
    transfer.Transfer(m_DefaultPhysicMaterial, "m_DefaultPhysicMaterial");
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Levels, "m_Levels");
    transfer.Transfer(m_Scale, "m_Scale");
}
