/*
 * Draws one terrain as a quadtree of patches that share one vertex count, coarser with distance.
 * BuildPatches stores the levels in one array, finest first and root last. A frame runs
 * RenderStep1 (choose patches by height error and distance), RenderStep2 (limit neighbouring
 * patches to one level of difference) and RenderStep3 (build, keep or drop meshes and queue the
 * draws). With linked terrains, a step has to finish on all of them before the next begins, since
 * steps 2 and 3 read the neighbours' patch states and step 2 also changes them.
 */
#include "Runtime/Terrain/TerrainRenderer.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DrawOnceRenderer.h"
#include "Runtime/Filters/Mesh/TriangleStrips.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace
{
// Has to be even: stitched edges join border cells in pairs, and corner blocks are two cells wide.
constexpr int kPatchCells = TerrainRenderer::kPatchVertices - 1;
constexpr int kPatchVertexCount = TerrainRenderer::kPatchVertices * TerrainRenderer::kPatchVertices;
constexpr int kMeshHideFlags = 4;
constexpr int kAllEdges = 15;

// Vertices run along j first; the vertex arrays and the index lists both rely on this order.
std::uint32_t VertexIndex(int i, int j)
{
    return static_cast<std::uint32_t>(TerrainRenderer::kPatchVertices * i + j);
}

struct GridPoint
{
    int i;
    int j;
};

// The vertex `along` steps along the edge of the direction and `depth` steps inside it.
GridPoint EdgePoint(int direction, int along, int depth)
{
    // Steps along the left and right edges count in j, along the top and bottom ones in i; depth
    // points inwards on all four.
    switch (direction)
    {
    case TerrainRenderer::kLeft:
        return {depth, along};
    case TerrainRenderer::kRight:
        return {kPatchCells - depth, along};
    case TerrainRenderer::kTop:
        return {along, kPatchCells - depth};
    default:
        return {along, depth};
    }
}

// Appends the triangle wound so that, with i along world x and j along world z, its
// normal points up.
void AddTriangle(std::vector<std::uint32_t>& triangles, GridPoint a, GridPoint b, GridPoint c)
{
    // This is the upward component of (b - a) x (c - a). For (0,0), (0,1), (1,1) it is 1 and the
    // order stays; for (0,0), (1,0), (1,1) it is -1 and the last two swap.
    const int cross = (b.j - a.j) * (c.i - a.i) - (b.i - a.i) * (c.j - a.j);
    if (cross < 0)
        std::swap(b, c);
    triangles.push_back(VertexIndex(a.i, a.j));
    triangles.push_back(VertexIndex(b.i, b.j));
    triangles.push_back(VertexIndex(c.i, c.j));
}

// The indices of one edge mask; strip tells whether they are read as a strip or as a plain
// triangle list.
struct PatchIndices
{
    std::vector<std::uint16_t> indices;
    bool strip = false;
};

const std::array<PatchIndices, 16>& AllPatchIndices()
{
    // Built once, on first use, and shared by all renderers: the indices depend on the edge mask
    // alone, not on the patch.
    static const std::array<PatchIndices, 16> all = [] {
        std::array<PatchIndices, 16> result;
        std::vector<std::uint32_t> triangles;
        std::vector<std::uint32_t> strip;
        for (int mask = 0; mask < 16; ++mask)
        {
            TerrainRenderer::BuildPatchTriangles(mask, triangles);
            PatchIndices& target = result[static_cast<std::size_t>(mask)];
            // A strip sends about a third of the indices; the list serves if none is found.
            target.strip = Stripify(triangles.data(), static_cast<int>(triangles.size()), strip);
            const std::vector<std::uint32_t>& source = target.strip ? strip : triangles;
            // Narrowed to 16 bits, so kPatchVertexCount may not exceed 65536.
            target.indices.assign(source.begin(), source.end());
        }
        return result;
    }();
    return all;
}
} // namespace

// The scratch arrays hold the vertices of one patch and are refilled for each mesh.
TerrainRenderer::TerrainRenderer(std::int32_t terrainDataInstanceID, const Vector3f& position)
    : m_TerrainData(terrainDataInstanceID), m_Position(position),
      m_SplatMaterials(std::make_unique<SplatMaterials>(terrainDataInstanceID)),
      m_VertexScratch(kPatchVertexCount), m_UVScratch(kPatchVertexCount), m_NormalScratch(kPatchVertexCount)
{
    BuildPatches();
}

TerrainRenderer::~TerrainRenderer()
{
    Dispose();
    // No renderer keeps a link to this one, nor this one's record in its own list.
    SetNeighbors(nullptr, nullptr, nullptr, nullptr);
    // A renderer linked in two directions is listed twice; the inner loop clears both links the
    // first time and finds nothing the second.
    for (TerrainRenderer* linking : m_LinkedFrom)
    {
        for (TerrainRenderer*& neighbour : linking->m_Neighbours)
        {
            if (neighbour == this)
                neighbour = nullptr;
        }
    }
}

TerrainData* TerrainRenderer::ResolveTerrainData() const
{
    // Looked up by ID on each call, so data that has been destroyed gives null instead of a stale
    // pointer.
    return dynamic_instanceID_cast<TerrainData>(m_TerrainData);
}

void TerrainRenderer::BuildPatches()
{
    // Cleared first, so that missing data or an empty heightmap leaves a renderer that selects and
    // draws nothing.
    m_Patches.clear();
    m_Levels = 0;
    m_Width = 0;
    m_Scale = Vector3f::zero;
    TerrainData* data = ResolveTerrainData();
    if (data == nullptr)
        return;
    const Heightmap& heightmap = data->GetHeightmap();
    m_Scale = heightmap.GetScale();
    m_Levels = heightmap.GetLevels();
    m_Width = heightmap.GetWidth();
    const int patchCount = heightmap.GetTotalPatchCount();
    if (patchCount <= 0)
    {
        m_Levels = 0;
        return;
    }
    m_Patches.resize(static_cast<std::size_t>(patchCount));
    for (int level = 0; level <= m_Levels; ++level)
    {
        // The side halves with each level: with m_Levels 3 the sides are 8, 4, 2 and 1, which
        // makes 64 + 16 + 4 + 1 = 85 patches.
        const int side = 1 << (m_Levels - level);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                const int index = PatchIndex(x, y, level);
                if (static_cast<std::size_t>(index) >= m_Patches.size())
                    continue;
                Patch& patch = m_Patches[static_cast<std::size_t>(index)];
                patch.x = x;
                patch.y = y;
                patch.level = level;
                patch.error = heightmap.GetMaximumHeightError(x, y, level);
                patch.bounds = heightmap.GetBounds(x, y, level);
                // The heightmap's bounds are relative to the terrain, while the camera distance is
                // measured in world space.
                patch.bounds.m_Center += m_Position;
            }
    }
}

// Skips the finer levels, then counts row by row. With m_Levels 3, patch (2, 1) of level 1 is at
// 64 + 1 * 4 + 2 = 70. The root comes out last, which is why the steps start at m_Patches.back().
int TerrainRenderer::PatchIndex(int x, int y, int level) const
{
    int index = 0;
    for (int k = 0; k < level; ++k)
        index += 1 << (2 * (m_Levels - k));
    return index + y * (1 << (m_Levels - level)) + x;
}

bool TerrainRenderer::Contains(int x, int y, int level) const
{
    if (level < 0 || level > m_Levels || m_Patches.empty())
        return false;
    const int side = 1 << (m_Levels - level);
    return x >= 0 && y >= 0 && x < side && y < side;
}

// Does no range check: callers pass coordinates that Contains accepted or that follow from an
// existing patch.
TerrainRenderer::Patch& TerrainRenderer::PatchAt(int x, int y, int level)
{
    return m_Patches[static_cast<std::size_t>(PatchIndex(x, y, level))];
}

const TerrainRenderer::Patch* TerrainRenderer::GetPatch(int x, int y, int level) const
{
    if (!Contains(x, y, level))
        return nullptr;
    return &m_Patches[static_cast<std::size_t>(PatchIndex(x, y, level))];
}

void TerrainRenderer::SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right,
                                   TerrainRenderer* bottom)
{
    // Each link is listed once in the linked renderer's list, so that a renderer going away
    // clears every link to it.
    for (TerrainRenderer* old : m_Neighbours)
    {
        if (old == nullptr)
            continue;
        // A link that is not null owns exactly one entry in the other renderer's list, so the
        // search finds it. One erase per link keeps this true even when a renderer is linked in
        // two directions.
        std::vector<TerrainRenderer*>& list = old->m_LinkedFrom;
        list.erase(std::find(list.begin(), list.end(), this));
    }
    m_Neighbours[kLeft] = left;
    m_Neighbours[kTop] = top;
    m_Neighbours[kRight] = right;
    m_Neighbours[kBottom] = bottom;
    for (TerrainRenderer* linked : m_Neighbours)
    {
        if (linked != nullptr)
            linked->m_LinkedFrom.push_back(this);
    }
}

// Checked at each use and not when linking, as either terrain can later be rebuilt with another
// grid or lose its data.
TerrainRenderer* TerrainRenderer::UsableNeighbour(int direction) const
{
    TerrainRenderer* neighbour = m_Neighbours[direction];
    // Patches and samples line up only between grids of one size.
    if (neighbour == nullptr || neighbour == this || neighbour->m_Levels != m_Levels ||
        neighbour->m_Width != m_Width || neighbour->m_Patches.size() != m_Patches.size() ||
        neighbour->ResolveTerrainData() == nullptr)
        return nullptr;
    return neighbour;
}

// Looks at most one patch past this grid and returns the patch with the renderer that owns it,
// because callers go on to that renderer's other patches. With side 8, (-1, 3) becomes (7, 3) of
// the left neighbour; a position past two edges gives an empty result.
TerrainRenderer::PatchRef TerrainRenderer::FindPatch(int x, int y, int level)
{
    if (Contains(x, y, level))
        return {this, &PatchAt(x, y, level)};
    if (level < 0 || level > m_Levels)
        return {};
    const int side = 1 << (m_Levels - level);
    int direction = -1;
    if (x == -1 && y >= 0 && y < side)
    {
        direction = kLeft;
        x = side - 1;
    }
    else if (x == side && y >= 0 && y < side)
    {
        direction = kRight;
        x = 0;
    }
    else if (y == side && x >= 0 && x < side)
    {
        direction = kTop;
        y = 0;
    }
    else if (y == -1 && x >= 0 && x < side)
    {
        direction = kBottom;
        y = side - 1;
    }
    TerrainRenderer* neighbour = direction >= 0 ? UsableNeighbour(direction) : nullptr;
    if (neighbour == nullptr)
        return {};
    return {neighbour, &neighbour->PatchAt(x, y, level)};
}

TerrainRenderer::PatchRef TerrainRenderer::FindNeighbour(const Patch& patch, int direction)
{
    // The columns have to follow the numbering of the direction constants: -x, +x, +y, -y.
    static constexpr int kStepX[4] = {-1, 1, 0, 0};
    static constexpr int kStepY[4] = {0, 0, 1, -1};
    return FindPatch(patch.x + kStepX[direction], patch.y + kStepY[direction], patch.level);
}

bool TerrainRenderer::GridChanged(const Heightmap& heightmap) const
{
    // A negative patch count is raised to 0 before the unsigned comparison, where it would turn
    // into a huge number.
    return heightmap.GetLevels() != m_Levels || heightmap.GetWidth() != m_Width ||
           static_cast<std::size_t>(std::max(heightmap.GetTotalPatchCount(), 0)) != m_Patches.size();
}

// Null means that the caller has nothing left to do: either the data is gone, or ReloadAll has
// already read errors and bounds anew.
const Heightmap* TerrainRenderer::HeightmapOfSameGrid()
{
    TerrainData* data = ResolveTerrainData();
    if (data == nullptr)
        return nullptr;
    const Heightmap& heightmap = data->GetHeightmap();
    // Records of another grid cannot take this one's values: they are rebuilt.
    if (GridChanged(heightmap))
    {
        ReloadAll();
        return nullptr;
    }
    return &heightmap;
}

// Meshes stay as they are; the new errors take effect when Select next runs in RenderStep1.
void TerrainRenderer::ReloadPrecomputedError()
{
    const Heightmap* heightmap = HeightmapOfSameGrid();
    if (heightmap == nullptr)
        return;
    for (Patch& patch : m_Patches)
        patch.error = heightmap->GetMaximumHeightError(patch.x, patch.y, patch.level);
}

void TerrainRenderer::ReloadBounds()
{
    const Heightmap* heightmap = HeightmapOfSameGrid();
    if (heightmap == nullptr)
        return;
    for (Patch& patch : m_Patches)
    {
        patch.bounds = heightmap->GetBounds(patch.x, patch.y, patch.level);
        patch.bounds.m_Center += m_Position;
    }
}

void TerrainRenderer::ReloadAll()
{
    // Meshes go while the patch records still name them: BuildPatches clears the records, and the
    // meshes could not be found afterwards.
    ReleaseAllMeshes();
    m_SplatMaterials.reset();
    m_SplatMaterials = std::make_unique<SplatMaterials>(m_TerrainData);
    BuildPatches();
}

// Drops meshes and materials but keeps the patch records. The material pointers are cleared too,
// since Cleanup has destroyed what they lead to.
void TerrainRenderer::Dispose()
{
    ReleaseAllMeshes();
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->Cleanup();
    m_PassMaterials = nullptr;
    m_PassCount = 0;
    m_BaseMapMaterial = nullptr;
}

void TerrainRenderer::ReleaseAllMeshes()
{
    for (Patch& patch : m_Patches)
    {
        DestroyMesh(patch);
        // With both states reset, no patch counts as drawn until the next selection, and Visit
        // does not look for old meshes.
        patch.state = kNotSelected;
        patch.previousState = kNotSelected;
    }
}

// Gives the distance at which a height error of one unit covers pixelError pixels. With 1000
// pixels, a 90 degree view and pixelError 5 it is 1000 / 10 / tan(45) = 100. A positive nearPlane
// cancels out.
float TerrainRenderer::ComputeLodScale(float pixelHeight, float fieldOfView, float nearPlane, float pixelError)
{
    const float halfAngle = fieldOfView * 0.5f / 360.0f * 2.0f * 3.14159265358979f;
    const float t = std::tan(halfAngle);
    return pixelHeight / (2.0f * pixelError) * nearPlane / std::fabs(t * nearPlane);
}

// Selection

void TerrainRenderer::RenderStep1(Camera& camera, int lightingMode, int maxLevel, float pixelError,
                                  float baseMapDistance)
{
    m_LodScale = ComputeLodScale(camera.GetPixelRect().height, camera.GetFieldOfView(), camera.GetNearClipPlane(),
                                 pixelError);
    // Lightmapped drawing does without normals unless the camera's depth texture mode is 2.
    const bool normalsWanted = lightingMode != 1 || camera.GetDepthTextureMode() == 2;
    // Existing meshes were filled with or without normals, so a change drops them all. This has to
    // come before Select, as it also resets the patch states.
    if (lightingMode != m_LightingMode || normalsWanted != m_NormalsWanted)
    {
        m_LightingMode = lightingMode;
        m_NormalsWanted = normalsWanted;
        ReleaseAllMeshes();
    }
    m_CameraPosition = camera.GetPosition();
    m_MaxLevel = maxLevel;
    m_BaseMapDistanceSquared = baseMapDistance * baseMapDistance;
    if (!m_Patches.empty())
        Select(m_Patches.back());
}

void TerrainRenderer::Select(Patch& patch)
{
    const float distanceSquared = SqrDistanceToAABB(m_CameraPosition, patch.bounds);
    // With m_LodScale 100 and an error of 0.5 the reach is 50: a camera 60 away makes this patch a
    // leaf, one 40 away splits it. Inside the bounds the distance is 0, so only the level limits
    // stop the splitting.
    const float reach = m_LodScale * patch.error;
    // A pending patch's reach is infinite: it is split down to the finest allowed level.
    if (reach * reach < distanceSquared || patch.level == m_MaxLevel || patch.level == 0)
    {
        MakeLeaf(patch);
        return;
    }
    patch.state = kSplit;
    const int level = patch.level - 1;
    // Bit 0 of child picks the half in x, bit 1 the half in y.
    for (int child = 0; child < 4; ++child)
        Select(PatchAt(2 * patch.x + (child & 1), 2 * patch.y + (child >> 1), level));
}

void TerrainRenderer::MakeLeaf(Patch& patch)
{
    patch.state = kDrawn;
    // Decided for the whole patch by its nearest point: near leaves get the splat passes, the
    // others the base map.
    patch.splat = SqrDistanceToAABB(m_CameraPosition, patch.bounds) < m_BaseMapDistanceSquared;
    ClearDescendants(patch);
}

// Resets states left from an earlier, finer selection. It stops at an unselected patch because
// nothing below one is selected. previousState stays untouched, as Visit needs it to find the
// meshes to destroy.
void TerrainRenderer::ClearDescendants(const Patch& patch)
{
    if (patch.level == 0)
        return;
    const int level = patch.level - 1;
    for (int child = 0; child < 4; ++child)
    {
        Patch& descendant = PatchAt(2 * patch.x + (child & 1), 2 * patch.y + (child >> 1), level);
        if (descendant.state == kNotSelected)
            continue;
        descendant.state = kNotSelected;
        ClearDescendants(descendant);
    }
}

// Balancing

void TerrainRenderer::RenderStep2()
{
    if (!m_Patches.empty())
        Balance(m_Patches.back());
}

void TerrainRenderer::Balance(Patch& patch)
{
    if (patch.state == kSplit)
    {
        const int level = patch.level - 1;
        for (int child = 0; child < 4 && level >= 0; ++child)
            Balance(PatchAt(2 * patch.x + (child & 1), 2 * patch.y + (child >> 1), level));
        return;
    }
    if (patch.state != kDrawn)
        return;
    for (int direction = 0; direction < 4; ++direction)
    {
        // A neighbour that is itself drawn or split is at least as fine as this patch and needs no
        // change.
        const PatchRef neighbour = FindNeighbour(patch, direction);
        if (neighbour.patch == nullptr || neighbour.patch->state != kNotSelected)
            continue;
        // The neighbour's area is drawn coarser; more than one level coarser when its parent
        // is not drawn either.
        const Patch& across = *neighbour.patch;
        // A root has no parent that could be opened.
        if (across.level + 1 > neighbour.terrain->m_Levels)
            continue;
        // A level 0 leaf beside a level 3 leaf finds the level 1 parent unselected and forces it
        // open, which leaves level 1 leaves across the border.
        Patch& parent = neighbour.terrain->PatchAt(across.x / 2, across.y / 2, across.level + 1);
        if (parent.state == kNotSelected)
            neighbour.terrain->ForceOpen(parent);
    }
}

// Makes the patch a drawn leaf by splitting the coarser leaf that covers it. It climbs until it
// meets that leaf and splits one level at a time on the way back: a level 3 leaf becomes four of
// level 2, and one of those becomes four of level 1.
void TerrainRenderer::ForceOpen(Patch& patch)
{
    if (patch.level + 1 > m_Levels)
        return;
    Patch& parent = PatchAt(patch.x / 2, patch.y / 2, patch.level + 1);
    if (parent.state == kNotSelected)
        ForceOpen(parent);
    // Only a drawn parent can be opened; one that is already split has its children in use.
    if (parent.state != kDrawn)
        return;
    const int level = parent.level - 1;
    // All four become leaves before any is balanced, so they see each other as drawn. Balancing
    // them can in turn force open still coarser patches beside them, also in a linked terrain.
    for (int child = 0; child < 4; ++child)
        MakeLeaf(PatchAt(2 * parent.x + (child & 1), 2 * parent.y + (child >> 1), level));
    for (int child = 0; child < 4; ++child)
        Balance(PatchAt(2 * parent.x + (child & 1), 2 * parent.y + (child >> 1), level));
    parent.state = kSplit;
}

int TerrainRenderer::EdgeMask(const Patch& patch)
{
    // A set bit keeps the edge at full resolution, also at an outer border without a neighbour. If
    // only the patch on the left is coarser, the result is 15 without the kLeft bit. Relies on
    // RenderStep2 for coarser to mean just one level.
    int mask = 0;
    for (int direction = 0; direction < 4; ++direction)
    {
        const PatchRef neighbour = FindNeighbour(patch, direction);
        // Only an edge beyond which the area is drawn one level coarser is stitched.
        if (neighbour.patch == nullptr || neighbour.patch->state != kNotSelected)
            mask |= 1 << direction;
    }
    return mask;
}

int TerrainRenderer::ComputeEdgeMask(int x, int y, int level) const
{
    const Patch* patch = GetPatch(x, y, level);
    // The cast is needed because the patch lookup hands out changeable patches; EdgeMask itself
    // changes none. Real masks run from 0 to 15, so -1 stands for a patch that does not exist.
    return patch != nullptr ? const_cast<TerrainRenderer*>(this)->EdgeMask(*patch) : -1;
}

// Meshes and draws

void TerrainRenderer::RenderStep3(Camera& camera, int layer, float fadeDistance, bool castShadows)
{
    m_Camera = &camera;
    m_Layer = layer;
    m_CastShadows = castShadows;
    TerrainData* data = ResolveTerrainData();
    if (data == nullptr || m_Patches.empty())
    {
        // Visit is not reached on this path, so the meshes of earlier frames are released here.
        ReleaseAllMeshes();
        return;
    }
    // Fetched anew on each call, since ReloadAll and Dispose do away with the earlier materials.
    m_PassMaterials = m_SplatMaterials->GetSplatMaterials(m_LightingMode, fadeDistance, m_PassCount);
    m_BaseMapMaterial = m_SplatMaterials->GetBaseMapMaterial(m_LightingMode);
    Visit(m_Patches.back(), data->GetHeightmap());
}

// Compares state with previousState, which tells where meshes exist: a patch drawn last time had
// its own, a split one had them below it. Meshes are thus built for newly drawn patches and
// destroyed where the selection has moved to another level.
void TerrainRenderer::Visit(Patch& patch, const Heightmap& heightmap)
{
    if (patch.state == kDrawn)
    {
        const int mask = EdgeMask(patch);
        // Resolve can still give null, for instance after a failed build; the mesh is then built
        // again.
        Mesh* mesh = patch.previousState == kDrawn ? patch.mesh.Resolve() : nullptr;
        if (mesh != nullptr)
        {
            // Pending heights change from frame to frame until their errors are computed.
            if (std::isinf(patch.error) && patch.error > 0.0f)
                FillVertices(*mesh, patch, heightmap);
            // Neighbours can change level while this patch stays, which alters its indices but not
            // its vertices.
            if (mask != patch.edgeMask)
                SetIndices(*mesh, patch, mask);
        }
        else if (BuildMesh(patch, heightmap, mask))
        {
            mesh = patch.mesh.Resolve();
        }
        if (mesh != nullptr)
            Draw(patch, *mesh);
        if (patch.previousState == kSplit)
            DestroyDescendantMeshes(patch);
    }
    else if (patch.state == kSplit)
    {
        if (patch.previousState == kDrawn)
            DestroyMesh(patch);
        const int level = patch.level - 1;
        for (int child = 0; child < 4 && level >= 0; ++child)
            Visit(PatchAt(2 * patch.x + (child & 1), 2 * patch.y + (child >> 1), level), heightmap);
    }
    else
    {
        if (patch.previousState == kSplit)
            DestroyDescendantMeshes(patch);
        else if (patch.previousState == kDrawn)
            DestroyMesh(patch);
    }
    // Set last, as the tests above need the state of the previous walk.
    patch.previousState = patch.state;
}

void TerrainRenderer::DestroyMesh(Patch& patch)
{
    if (Mesh* mesh = patch.mesh.Resolve())
        DestroySingleObject(mesh);
    patch.mesh = PPtr<Mesh>();
    patch.edgeMask = -1;
}

// Follows previousState and not state, as the current selection has already dropped these patches.
// Resetting it keeps a later Visit from looking for the destroyed meshes.
void TerrainRenderer::DestroyDescendantMeshes(const Patch& patch)
{
    if (patch.level == 0)
        return;
    const int level = patch.level - 1;
    for (int child = 0; child < 4; ++child)
    {
        Patch& descendant = PatchAt(2 * patch.x + (child & 1), 2 * patch.y + (child >> 1), level);
        if (descendant.previousState == kDrawn)
            DestroyMesh(descendant);
        else if (descendant.previousState == kSplit)
            DestroyDescendantMeshes(descendant);
        descendant.previousState = kNotSelected;
    }
}

bool TerrainRenderer::BuildMesh(Patch& patch, const Heightmap& heightmap, int edgeMask)
{
    DestroyMesh(patch);
    auto* mesh = static_cast<Mesh*>(
        CreateObjectOfClass(Mesh::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered));
    if (mesh == nullptr)
        return false;
    mesh->SetHideFlags(kMeshHideFlags);
    patch.mesh = PPtr<Mesh>(mesh);
    FillVertices(*mesh, patch, heightmap);
    SetIndices(*mesh, patch, edgeMask);
    mesh->RecalculateBounds();
    return true;
}

float TerrainRenderer::SampleAcrossBorders(const Heightmap& heightmap, int x, int y) const
{
    const int width = heightmap.GetWidth();
    const int length = heightmap.GetLength();
    if (x >= 0 && y >= 0 && x < width && y < length)
        return heightmap.GetHeight(x, y);
    // Neighbours share their border samples with this terrain: one sample past the border
    // is the neighbour's second sample from its own border.
    const TerrainRenderer* terrain = this;
    const Heightmap* source = &heightmap;
    // Moves the read to the neighbour and shifts the coordinate into its grid. With width 513, x =
    // -1 becomes 511 on the left and x = 513 becomes 1 on the right. Without a usable neighbour
    // the coordinate stays as it is.
    auto step = [&](int direction, int& coordinate, int offset) {
        const TerrainRenderer* next = terrain->UsableNeighbour(direction);
        if (next == nullptr)
            return;
        const Heightmap& heights = next->ResolveTerrainData()->GetHeightmap();
        terrain = next;
        source = &heights;
        coordinate += offset;
    };
    if (x < 0)
        step(kLeft, x, width - 1);
    else if (x >= width)
        step(kRight, x, -(width - 1));
    // Starts from the terrain the x step reached, so a corner sample goes left or right first and
    // then up or down to the diagonal terrain.
    if (y < 0)
        step(kBottom, y, source->GetLength() - 1);
    else if (y >= source->GetLength())
        step(kTop, y, -(source->GetLength() - 1));
    return source->GetHeight(x, y);
}

void TerrainRenderer::FillVertices(Mesh& mesh, const Patch& patch, const Heightmap& heightmap)
{
    // A level 2 patch takes every fourth sample. Its last row and column are the first of the next
    // patch, so patches of one level meet without a gap.
    const int stepSize = 1 << patch.level;
    // Texture coordinates run from 0 to 1 over the whole terrain, not over the patch; a grid one
    // sample wide gets 0 instead of a division by zero.
    const float uScale = heightmap.GetWidth() > 1 ? 1.0f / static_cast<float>(heightmap.GetWidth() - 1) : 0.0f;
    const float vScale = heightmap.GetLength() > 1 ? 1.0f / static_cast<float>(heightmap.GetLength() - 1) : 0.0f;
    const Vector3f& scale = heightmap.GetScale();
    for (int i = 0; i < kPatchVertices; ++i)
        for (int j = 0; j < kPatchVertices; ++j)
        {
            const int sx = stepSize * (kPatchCells * patch.x + i);
            const int sy = stepSize * (kPatchCells * patch.y + j);
            const std::size_t vertex = VertexIndex(i, j);
            // Relative to the terrain's corner; Draw adds m_Position.
            m_VertexScratch[vertex] = Vector3f{static_cast<float>(sx) * scale.x, heightmap.GetHeight(sx, sy),
                                               static_cast<float>(sy) * scale.z};
            m_UVScratch[vertex] = Vector2f{static_cast<float>(sx) * uScale, static_cast<float>(sy) * vScale};
            if (!m_NormalsWanted)
                continue;
            // The samples are one apart whatever the patch's level, so a vertex keeps its normal
            // when its area is drawn coarser or finer.
            float heights[3][3];
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    heights[a][b] = SampleAcrossBorders(heightmap, sx - 1 + a, sy - 1 + b);
            m_NormalScratch[vertex] = Heightmap::NormalFromNeighbourhood(heights, scale);
        }
    mesh.SetVertices(m_VertexScratch.data(), kPatchVertexCount);
    mesh.SetUV(m_UVScratch.data(), kPatchVertexCount);
    if (m_NormalsWanted)
        mesh.SetNormals(m_NormalScratch.data(), kPatchVertexCount);
    else
        mesh.SetNormals(nullptr, 0);
}

void TerrainRenderer::SetIndices(Mesh& mesh, Patch& patch, int edgeMask)
{
    const PatchIndices& indices = AllPatchIndices()[static_cast<std::size_t>(edgeMask & kAllEdges)];
    const int options = Mesh::kIndicesAre16Bit | (indices.strip ? Mesh::kIndicesAreStrip : 0);
    mesh.SetIndices(indices.indices.data(), static_cast<int>(indices.indices.size()), 0, options);
    // Remembered so that Visit can tell when the stitching has to change.
    patch.edgeMask = edgeMask;
}

void TerrainRenderer::Draw(Patch& patch, Mesh& mesh)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(m_Position);
    // A missing material skips its own draw only; the other passes are still queued.
    auto queue = [&](Material* material) {
        if (material == nullptr)
            return;
        auto* renderer =
            new DrawOnceRenderer(matrix, &mesh, PPtr<Material>(material), m_Layer, m_CastShadows, true, 0);
        QueueDrawOnceRenderer(renderer, m_Camera);
    };
    if (!patch.splat)
    {
        queue(m_BaseMapMaterial);
        return;
    }
    for (int pass = 0; pass < m_PassCount && m_PassMaterials != nullptr; ++pass)
        queue(m_PassMaterials[pass]);
}

// Patch indices

void TerrainRenderer::BuildPatchTriangles(int edgeMask, std::vector<std::uint32_t>& triangles)
{
    triangles.clear();
    const auto stitched = [edgeMask](int direction) { return (edgeMask & (1 << direction)) == 0; };
    // Marks the cells done by the corner and edge rounds, so that the last round fills just what
    // is left and no cell is drawn twice.
    bool covered[kPatchCells][kPatchCells] = {};

    // Corners where two stitched edges meet: a fan of six around the inner vertex next to
    // the corner, over the block's border without the two dropped edge vertices.
    struct Corner
    {
        int horizontal;
        int vertical;
        int i;
        int j;
    };
    // The last two numbers are the lowest cell of the 2 x 2 block in that corner.
    const Corner corners[4] = {{kLeft, kBottom, 0, 0},
                               {kRight, kBottom, kPatchCells - 2, 0},
                               {kLeft, kTop, 0, kPatchCells - 2},
                               {kRight, kTop, kPatchCells - 2, kPatchCells - 2}};
    for (const Corner& corner : corners)
    {
        // With only one of its two edges stitched, a corner is left to the edge loop below.
        if (!stitched(corner.horizontal) || !stitched(corner.vertical))
            continue;
        static constexpr GridPoint kRing[8] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
        GridPoint ring[8];
        int count = 0;
        for (const GridPoint& point : kRing)
        {
            // Drops the middle vertex of the block's outer sides: in the corner at (0, 0) these
            // are (1, 0) and (0, 1), which leaves six ring points. The inner sides keep theirs, as
            // the cells beside them use those vertices.
            const bool dropped = (point.i == 1 && ((point.j == 0 && corner.j == 0) ||
                                                   (point.j == 2 && corner.j == kPatchCells - 2))) ||
                                 (point.j == 1 && ((point.i == 0 && corner.i == 0) ||
                                                   (point.i == 2 && corner.i == kPatchCells - 2)));
            if (!dropped)
                ring[count++] = GridPoint{corner.i + point.i, corner.j + point.j};
        }
        const GridPoint centre{corner.i + 1, corner.j + 1};
        for (int k = 0; k < count; ++k)
            AddTriangle(triangles, centre, ring[k], ring[(k + 1) % count]);
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                covered[corner.i + a][corner.j + b] = true;
    }

    // Stitched edges use every second edge vertex: each pair of border cells becomes three
    // triangles.
    for (int direction = 0; direction < 4; ++direction)
    {
        if (!stitched(direction))
            continue;
        const bool alongX = direction == kTop || direction == kBottom;
        const int startEdge = alongX ? kLeft : kBottom;
        const int endEdge = alongX ? kRight : kTop;
        for (int pair = 0; pair < kPatchCells / 2; ++pair)
        {
            // The first or last pair lies in a corner block when the edge at that end is stitched
            // as well, and the fan has already filled it.
            if ((pair == 0 && stitched(startEdge)) || (pair == kPatchCells / 2 - 1 && stitched(endEdge)))
                continue;
            const int p = 2 * pair;
            // The edge vertex at p + 1 is left out because the coarser neighbour has none there;
            // using it could open a crack between the two.
            const GridPoint a = EdgePoint(direction, p, 0);
            const GridPoint b = EdgePoint(direction, p + 2, 0);
            const GridPoint middle = EdgePoint(direction, p + 1, 1);
            AddTriangle(triangles, a, b, middle);
            AddTriangle(triangles, a, middle, EdgePoint(direction, p, 1));
            AddTriangle(triangles, b, EdgePoint(direction, p + 2, 1), middle);
            for (int cell = 0; cell < 2; ++cell)
            {
                const GridPoint corner0 = EdgePoint(direction, p + cell, 0);
                const GridPoint corner1 = EdgePoint(direction, p + cell + 1, 1);
                // The lower indices of two opposite corners name the cell: on the right edge,
                // depths 0 and 1 give i = kPatchCells and kPatchCells - 1, so the cell is
                // kPatchCells - 1.
                covered[std::min(corner0.i, corner1.i)][std::min(corner0.j, corner1.j)] = true;
            }
        }
    }

    // Every other cell: two triangles split along the diagonal from (x, y) to (x + 1, y + 1).
    for (int i = 0; i < kPatchCells; ++i)
        for (int j = 0; j < kPatchCells; ++j)
        {
            if (covered[i][j])
                continue;
            AddTriangle(triangles, {i, j}, {i, j + 1}, {i + 1, j + 1});
            AddTriangle(triangles, {i, j}, {i + 1, j + 1}, {i + 1, j});
        }
}

// Holds a triangle list instead when no strip was found for the mask. Bits above the four edges
// are ignored.
const std::vector<std::uint16_t>& TerrainRenderer::GetPatchStrip(int edgeMask)
{
    return AllPatchIndices()[static_cast<std::size_t>(edgeMask & kAllEdges)].indices;
}
