#pragma once
// Draws one terrain's heights as a quadtree of 17 x 17-vertex patches whose level of detail
// follows the camera. Per frame and camera, the terrains run RenderStep1 (choose patches by
// their error on screen), then RenderStep2 (balance the choice so that drawn patches that
// touch, across terrain borders too, differ by at most one level), then RenderStep3 (keep
// one mesh per drawn patch, stitch edges next to coarser patches, queue the draws on the
// camera). Patches near the camera draw one draw-once renderer per splat pass, far ones one
// with the base-map material. Linked terrains of the same grid continue selection,
// stitching and normals across their borders; other links act as borders.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Terrain/SplatMaterials.h"

#include <cstdint>
#include <memory>
#include <vector>

class Camera;
class Heightmap;
class TerrainData;

class TerrainRenderer
{
public:
    // Vertices a patch side; patches are 16 x 16 cells.
    static constexpr int kPatchVertices = 17;
    // Lighting modes: vertex-lit, lightmapped, per-pixel; none chosen yet.
    static constexpr int kNoLightingMode = 3;

    enum PatchState : std::uint8_t
    {
        kNotSelected = 0,
        kSplit = 1,
        kDrawn = 2,
    };

    // Directions of the neighbour patches; the edge-mask bit of direction d is 1 << d.
    enum Direction
    {
        kLeft = 0,   // x - 1
        kRight = 1,  // x + 1
        kTop = 2,    // y + 1
        kBottom = 3, // y - 1
    };

    struct Patch
    {
        PPtr<Mesh> mesh;
        // The edge mask the mesh's indices were built for; -1 without one.
        int edgeMask = -1;
        // The patch's geometric error; +infinity while its heights are pending.
        float error = 1.0f;
        std::uint8_t state = kNotSelected;
        std::uint8_t previousState = kNotSelected;
        // Drawn with the splat passes (near) rather than the base map (far).
        bool splat = false;
        int x = 0;
        int y = 0;
        int level = 0;
        AABB bounds;
    };

    TerrainRenderer(std::int32_t terrainDataInstanceID, const Vector3f& position);
    ~TerrainRenderer();
    TerrainRenderer(const TerrainRenderer&) = delete;
    TerrainRenderer& operator=(const TerrainRenderer&) = delete;

    // Null links are borders. A renderer that is deleted is unlinked from every renderer
    // that links to it.
    void SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right, TerrainRenderer* bottom);
    // Take the heightmap's errors or bounds again; a heightmap whose grid changed rebuilds
    // everything, as ReloadAll.
    void ReloadPrecomputedError();
    void ReloadBounds();
    // Destroys every patch mesh and the materials, then rebuilds the patches from the heights.
    void ReloadAll();
    // Destroys every patch mesh and the materials.
    void Dispose();

    void RenderStep1(Camera& camera, int lightingMode, int maxLevel, float pixelError, float baseMapDistance);
    void RenderStep2();
    void RenderStep3(Camera& camera, int layer, float fadeDistance, bool castShadows);

    std::int32_t GetTerrainData() const { return m_TerrainData; }
    // Rebuilds nothing: the next ReloadAll picks the new data up.
    void SetTerrainData(std::int32_t instanceID) { m_TerrainData = instanceID; }

    // How far a patch of error e may be before it is drawn: e x K, for a view of the pixel
    // height, vertical field of view (degrees) and near plane, keeping the error below the
    // pixel error on screen.
    static float ComputeLodScale(float pixelHeight, float fieldOfView, float nearPlane, float pixelError);

    // The triangle list of a patch whose edges with a clear mask bit are stitched to a
    // patch one level coarser; and the one 16-bit strip of it that the meshes use (made
    // once per mask for the whole program).
    static void BuildPatchTriangles(int edgeMask, std::vector<std::uint32_t>& triangles);
    static const std::vector<std::uint16_t>& GetPatchStrip(int edgeMask);

    // Inspection: the records of this terrain (null outside it).
    const Patch* GetPatch(int x, int y, int level) const;
    int GetLevels() const { return m_Levels; }
    TerrainRenderer* GetNeighbour(int direction) const { return m_Neighbours[direction]; }
    int GetLightingMode() const { return m_LightingMode; }
    bool GetNormalsWanted() const { return m_NormalsWanted; }
    float GetLodScale() const { return m_LodScale; }
    // The mask the patch's edges would get from the current selection.
    int ComputeEdgeMask(int x, int y, int level) const;

private:
    struct PatchRef
    {
        TerrainRenderer* terrain = nullptr;
        Patch* patch = nullptr;
    };

    TerrainData* ResolveTerrainData() const;
    // The heightmap's grid is no longer the one the patch records were built for.
    bool GridChanged(const Heightmap& heightmap) const;
    // The heightmap whose values the patch records take again; null when there is no terrain
    // data, or when its grid changed and the records were rebuilt instead.
    const Heightmap* HeightmapOfSameGrid();
    void BuildPatches();
    void ReleaseAllMeshes();
    Patch& PatchAt(int x, int y, int level);
    int PatchIndex(int x, int y, int level) const;
    bool Contains(int x, int y, int level) const;
    // The link in the direction when it draws a terrain of the same grid; else null.
    TerrainRenderer* UsableNeighbour(int direction) const;
    PatchRef FindPatch(int x, int y, int level);
    PatchRef FindNeighbour(const Patch& patch, int direction);
    int EdgeMask(const Patch& patch);

    void Select(Patch& patch);
    void MakeLeaf(Patch& patch);
    void ClearDescendants(const Patch& patch);
    void Balance(Patch& patch);
    void ForceOpen(Patch& patch);

    void Visit(Patch& patch, const Heightmap& heightmap);
    void DestroyMesh(Patch& patch);
    void DestroyDescendantMeshes(const Patch& patch);
    bool BuildMesh(Patch& patch, const Heightmap& heightmap, int edgeMask);
    void FillVertices(Mesh& mesh, const Patch& patch, const Heightmap& heightmap);
    void SetIndices(Mesh& mesh, Patch& patch, int edgeMask);
    // The height (world units) of a sample, continuing into linked terrains past the
    // border and clamped where none continues.
    float SampleAcrossBorders(const Heightmap& heightmap, int x, int y) const;
    void Draw(Patch& patch, Mesh& mesh);

    std::int32_t m_TerrainData;
    Vector3f m_Position;
    Vector3f m_Scale = Vector3f::zero;
    int m_Levels = 0;
    int m_Width = 0;
    TerrainRenderer* m_Neighbours[4] = {nullptr, nullptr, nullptr, nullptr};
    // The renderers whose links name this one, once per link.
    std::vector<TerrainRenderer*> m_LinkedFrom;
    std::vector<Patch> m_Patches;
    std::unique_ptr<SplatMaterials> m_SplatMaterials;
    int m_LightingMode = kNoLightingMode;
    bool m_NormalsWanted = false;

    // Set by RenderStep1.
    Vector3f m_CameraPosition = Vector3f::zero;
    int m_MaxLevel = 0;
    float m_LodScale = 0.0f;
    float m_BaseMapDistanceSquared = 0.0f;

    // Set by RenderStep3.
    Camera* m_Camera = nullptr;
    int m_Layer = 0;
    bool m_CastShadows = false;
    Material* m_BaseMapMaterial = nullptr;
    Material* const* m_PassMaterials = nullptr;
    int m_PassCount = 0;

    // Vertex channels of one patch, filled in place so that a refill allocates nothing.
    std::vector<Vector3f> m_VertexScratch;
    std::vector<Vector2f> m_UVScratch;
    std::vector<Vector3f> m_NormalScratch;
};
