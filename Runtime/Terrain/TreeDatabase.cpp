/*
 * Keeps a terrain's trees ready for drawing and passes edits on to the terrain's detail database.
 * TreeDatabase holds a copy of the stored tree list and one TreeRenderPrototype per stored
 * prototype, and each of those owns its material copies. Trees name their prototype by position,
 * so both prototype lists must keep the same order. AddTree and RemoveTrees change the copy first,
 * write the whole list back and then announce the change. RecalculateTreePositions works on the
 * stored list itself, and RefreshTreeInstances brings its result into the copy.
 */
#include "Runtime/Terrain/TreeDatabase.h"

#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace
{
constexpr int kTreeMaterialHideFlags = 13;
// Billboards are drawn a little wider than the crown so its edges are not cut.
constexpr float kBillboardWidthScale = 1.9f;

void LogTreeMessage(const std::string& message, Object* context)
{
    QUARN_REPORT(message, kLogModeLog, __LINE__, context);
}

// Takes the pointer by reference so that the caller's slot becomes null and cannot lead to a
// second destruction.
void DestroyMaterial(Material*& material)
{
    if (material != nullptr)
        DestroySingleObject(material);
    material = nullptr;
}
} // namespace

// Only the material copies belong to the prototype; the prefab and the mesh are references and are
// left alone.
TreeRenderPrototype::~TreeRenderPrototype()
{
    DestroyMaterials();
}

TreeRenderPrototype::TreeRenderPrototype(TreeRenderPrototype&& other) noexcept
    : prefab(other.prefab), mesh(other.mesh), inverseAlphaCutoff(std::move(other.inverseAlphaCutoff)),
      materials(std::move(other.materials)), originalMaterialColors(std::move(other.originalMaterialColors)),
      imposterMaterials(std::move(other.imposterMaterials)), treeHeight(other.treeHeight), treeWidth(other.treeWidth),
      treeAspectRatio(other.treeAspectRatio), bounds(other.bounds), bendFactor(other.bendFactor)
{
    // Ownership of the materials has moved here. The other object's destructor must find no
    // pointers, or it would destroy the same materials again.
    other.materials.clear();
    other.imposterMaterials.clear();
}

void TreeRenderPrototype::DestroyMaterials()
{
    for (Material*& material : materials)
        DestroyMaterial(material);
    for (Material*& material : imposterMaterials)
        DestroyMaterial(material);
    materials.clear();
    imposterMaterials.clear();
}

// Checks the prefab, mesh, renderer and every material before it fills anything except the prefab
// reference, so a failure leaves no half-built set of copies. It expects a newly made prototype,
// as RefreshPrototypes supplies, because the assignments below overwrite the material pointers
// without destroying what they held.
void TreeRenderPrototype::Set(const PPtr<GameObject>& source, float bend)
{
    prefab = source;
    GameObject* gameObject = source.Resolve();
    if (gameObject == nullptr)
    {
        LogTreeMessage("A tree couldn't be loaded because the prefab is missing", nullptr);
        return;
    }
    const std::string name = gameObject->GetName();
    auto* filter = static_cast<MeshFilter*>(gameObject->GetComponentByClassID(MeshFilter::kClassID));
    auto* renderer = static_cast<Renderer*>(gameObject->GetComponentByClassID(Renderer::kClassID));
    Mesh* sharedMesh = filter != nullptr ? filter->GetSharedMesh().Resolve() : nullptr;
    if (sharedMesh == nullptr || renderer == nullptr)
    {
        LogTreeMessage("The tree " + name + " couldn't be instanced because the prefab contains no valid mesh renderer",
                       gameObject);
        return;
    }
    const int count = renderer->GetMaterialCount();
    for (int i = 0; i < count; ++i)
    {
        if (renderer->GetMaterial(i).Resolve() == nullptr)
        {
            LogTreeMessage("The tree " + name + " couldn't be instanced because one of the materials is missing",
                           gameObject);
            return;
        }
    }

    mesh = PPtr<Mesh>(sharedMesh);
    const std::size_t slots = static_cast<std::size_t>(count);
    // The four lists run in parallel, one entry per material slot. SetupMaterial checks its index
    // against one of them only, so they must have the same length before it is called.
    inverseAlphaCutoff.assign(slots, 1.0f);
    materials.assign(slots, nullptr);
    originalMaterialColors.assign(slots, ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f});
    imposterMaterials.assign(slots, nullptr);
    for (int i = 0; i < count; ++i)
    {
        // A missing billboard tag is only logged; the copies exist by then and the prototype stays
        // usable.
        if (!SetupMaterial(i, renderer->GetMaterial(i).Resolve()))
            LogTreeMessage("The tree " + name +
                               " must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting will not "
                               "work correctly.",
                           gameObject);
    }

    bounds = sharedMesh->m_LocalAABB;
    const Vector3f minimum = bounds.m_Center - bounds.m_Extent;
    const Vector3f maximum = bounds.m_Center + bounds.m_Extent;
    // The height counts from the prefab's origin, not from the bottom of the box: a mesh reaching
    // from y = -1 to 9 has a height of 9.
    treeHeight = maximum.y;
    // Takes the farthest reach from the vertical axis through the origin. With x from -2 to 3 and
    // z from -1 to 1 the reach is 3 and the width 5.7.
    treeWidth = kBillboardWidthScale * std::max({std::fabs(minimum.x), std::fabs(maximum.x), std::fabs(minimum.z),
                                                 std::fabs(maximum.z)});
    // A tree that does not rise above its origin has no billboard shape.
    treeAspectRatio = treeHeight > 0.0f ? treeWidth / treeHeight : 0.0f;
    bendFactor = bend;
}

// An index outside the slots or a null material changes nothing and returns true, so Set logs no
// shader message for it. A false result comes only after both copies have been made.
bool TreeRenderPrototype::SetupMaterial(int index, Material* material)
{
    if (index < 0 || static_cast<std::size_t>(index) >= materials.size() || material == nullptr)
        return true;
    const std::size_t i = static_cast<std::size_t>(index);
    static const FastPropertyName kColor("_Color");
    static const FastPropertyName kCutoff("_Cutoff");
    originalMaterialColors[i] =
        material->HasProperty(kColor.index) ? material->GetColor(kColor.index) : ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f};
    // Stores half over the cutoff: 0.25 gives 2. The fallback of 1 is what a cutoff of 0.5 would
    // give.
    inverseAlphaCutoff[i] = material->HasProperty(kCutoff.index) ? 0.5f / material->GetFloat(kCutoff.index) : 1.0f;

    // Copies already in the slot are destroyed first, so a slot can be set up again. Working on
    // copies keeps later colour and shader changes away from the prefab's own materials.
    DestroyMaterial(materials[i]);
    materials[i] = Material::CreateWithMaterial(material, kTreeMaterialHideFlags);
    DestroyMaterial(imposterMaterials[i]);
    imposterMaterials[i] = Material::CreateWithMaterial(material, kTreeMaterialHideFlags);

    const std::string billboardShader = material->GetTag("BillboardShader", false, "");
    if (billboardShader.empty())
        return false;
    ScriptMapper* mapper = GetScriptMapper();
    // If the named shader cannot be found, the billboard copy keeps the tree's shader and the
    // result is still true.
    if (Shader* shader = mapper != nullptr ? mapper->FindShader(billboardShader) : nullptr)
        imposterMaterials[i]->SetShader(shader);
    return true;
}

// The owner is not owned here. It is used at once, so it must not be null, and it must outlive
// this object.
TreeDatabase::TreeDatabase(TerrainData* owner) : m_Owner(owner)
{
    RefreshTreeInstances();
    RefreshPrototypes();
}

// Clearing destroys the old material copies, so pointers and references taken from GetPrototypes
// before this call are no longer valid.
void TreeDatabase::RefreshPrototypes()
{
    m_Prototypes.clear();
    const std::vector<TreePrototype>& stored = m_Owner->GetDetailDatabase().GetTreePrototypes();
    m_Prototypes.reserve(stored.size());
    for (const TreePrototype& prototype : stored)
    {
        // The entry is added even when Set then rejects the prefab; skipping it would shift the
        // prototypes behind it away from the indices the trees hold.
        m_Prototypes.emplace_back();
        m_Prototypes.back().Set(prototype.prefab, prototype.bendFactor);
    }
}

void TreeDatabase::RefreshTreeInstances()
{
    m_Instances = m_Owner->GetDetailDatabase().GetTreeInstances();
}

float TreeDatabase::RelativeHeightAt(float x, float z) const
{
    const Heightmap& heightmap = m_Owner->GetHeightmap();
    const float terrainHeight = heightmap.GetSize().y;
    if (terrainHeight == 0.0f)
        return 0.0f;
    // A surface 30 high on a terrain of height 120 gives 0.25.
    return heightmap.GetInterpolatedHeight(x, z) / terrainHeight;
}

void TreeDatabase::AddTree(const TreeInstance& tree)
{
    TreeInstance placed = tree;
    // The height passed in by the caller is ignored and replaced with that of the surface.
    placed.position.y = RelativeHeightAt(tree.position.x, tree.position.z);
    m_Instances.push_back(placed);
    DetailDatabase& details = m_Owner->GetDetailDatabase();
    details.GetTreeInstances() = m_Instances;
    details.TreeInstancesChanged();
    // Copies the list back, because the stored one may differ from what was written once the
    // change has been handled.
    m_Instances = details.GetTreeInstances();
}

int TreeDatabase::RemoveTrees(float x, float z, float radius, int prototype)
{
    const float radiusSquared = radius * radius;
    // Compares squared distances, which needs no square root, and a tree exactly on the radius is
    // removed. Height plays no part. The kept trees move to the front in their old order, and the
    // tail is cut off only below.
    const auto removed = std::remove_if(m_Instances.begin(), m_Instances.end(), [&](const TreeInstance& tree) {
        const float dx = tree.position.x - x;
        const float dz = tree.position.z - z;
        return (prototype == -1 || tree.index == prototype) && dx * dx + dz * dz <= radiusSquared;
    });
    const int count = static_cast<int>(m_Instances.end() - removed);
    if (count == 0)
        return 0;
    m_Instances.erase(removed, m_Instances.end());
    DetailDatabase& details = m_Owner->GetDetailDatabase();
    details.GetTreeInstances() = m_Instances;
    details.TreeInstancesChanged();
    return count;
}

// Writes heights into the stored list without announcing a change; x and z stay as they are.
void TreeDatabase::RecalculateTreePositions()
{
    for (TreeInstance& tree : m_Owner->GetDetailDatabase().GetTreeInstances())
        tree.position.y = RelativeHeightAt(tree.position.x, tree.position.z);
}
