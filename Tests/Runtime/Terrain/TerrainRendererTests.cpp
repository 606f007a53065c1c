// The terrain patch renderer: the level-of-detail scale, selection around the camera,
// balancing across linked terrains, the stitched index lists and their strips, patch meshes
// kept while the camera holds still, refilled while heights are pending, rebuilt when the
// lighting changes, normals continuing across borders, and the draws queued per pass.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DrawOnceRenderer.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Filters/Mesh/TriangleStrips.h"
#include "Runtime/Math/Scalar.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Tests/Runtime/Camera/TestRenderManager.h"
#include "Tests/Runtime/Terrain/FormulaHeights.h"
#include "Tests/Runtime/Terrain/SplatShaderFixture.h"
#include "Tests/TestSupport/CountedAllocations.h"
#include "Tools/DataWriter/Terrain/HeightFormula.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace
{

// Several overlapping terms make the surface bend along both axes, so patches have real height
// errors and selection has a reason to split them. The coefficients are fractions of the terrain's
// height.
HeightFormula Hills()
{
    HeightFormula formula;
    formula.terms = {{HeightTerm::kPlane, 0.1f, 0.2f, 0.1f, 1.0f},
                     {HeightTerm::kHill, 0.5f, 0.3f, 0.6f, 0.2f},
                     {HeightTerm::kSineX, 0.05f, 4.0f, 0.1f, 1.0f},
                     {HeightTerm::kSineZ, 0.04f, 3.0f, 0.3f, 1.0f}};
    return formula;
}

// One plane term with zero coefficients gives the same height at every sample. Splits seen on this
// terrain therefore come from the camera's position, from balancing or from pending errors, not
// from its shape.
HeightFormula Flat()
{
    HeightFormula formula;
    formula.terms = {{HeightTerm::kPlane, 0.0f, 0.0f, 0.0f, 1.0f}};
    return formula;
}

// Owns the renderers under test and drives them frame by frame. Every renderer made through
// MakeRenderer takes part in each Frame call, so a test with several terrains needs no loop of its
// own. A renderer that must die early has to be created outside m_Renderers.
class TerrainRendererTest : public SplatShaderTest
{
protected:
    void SetUp() override
    {
        SplatShaderTest::SetUp();
        AddAllShaders();
        // The 600 pixel height enters the level-of-detail scale, so changing it shifts the
        // expected values and the patches selected.
        m_Manager = MakeTestRenderManager(800.0f, 600.0f);
    }

    void TearDown() override
    {
        // Queued draws refer to patch meshes and hang on cameras, so they go first, while both
        // still exist. The renderers follow, then the base fixture's objects, and the render
        // manager last.
        for (Camera* camera : m_Cameras)
            DeleteDrawOnceRenderers(camera->GetDrawOnceRenderers(), 0);
        m_Renderers.clear();
        SplatShaderTest::TearDown();
        DestroyTestRenderManager(m_Manager);
    }

    // The resolution counts samples per side and is a multiple of 16 plus one here, because a
    // level-0 patch spans 16 cells. 33 samples give 2 x 2 patches and 1 level above zero, 65 give
    // 4 x 4 and 2, 129 give 8 x 8 and 3.
    TerrainData* MakeTerrain(int resolution, const Vector3f& size, const HeightFormula& formula)
    {
        TerrainData* data = MakeTerrainData();
        FillHeights(*data, resolution, size, formula);
        // As after loading: the base-map material draws the computed base map.
        data->GetSplatDatabase().RecalculateBaseMapIfDirty();
        return data;
    }

    TerrainRenderer& MakeRenderer(TerrainData* data, const Vector3f& position)
    {
        // The vector holds pointers, so the returned reference stays valid when later renderers
        // make the vector grow. The renderer is given the data's instance ID, and several
        // renderers may share one data object.
        m_Renderers.push_back(std::make_unique<TerrainRenderer>(data->GetInstanceID(), position));
        return *m_Renderers.back();
    }

    Camera* MakeCamera(const Vector3f& position)
    {
        GameObject& gameObject = CreateGameObject("camera", "Transform", "Camera", nullptr);
        // The ID goes into a list inherited from the base fixture, while the raw pointer in
        // m_Cameras is kept only to clear the draws in TearDown.
        m_Objects.push_back(gameObject.GetInstanceID());
        gameObject.QueryComponent<Transform>()->SetPosition(position);
        Camera* camera = gameObject.QueryComponent<Camera>();
        m_Cameras.push_back(camera);
        return camera;
    }

    void MoveCamera(Camera* camera, const Vector3f& position)
    {
        camera->GetGameObject()->QueryComponent<Transform>()->SetPosition(position);
    }

    // The three steps on every renderer, as the script runs them for one camera; the
    // camera's draws of the previous frame go first, as after its render.
    void Frame(Camera* camera, int mode, int maxLevel, float pixelError, float baseMapDistance)
    {
        DeleteDrawOnceRenderers(camera->GetDrawOnceRenderers(), 0);
        // Each step finishes on all renderers before the next one starts. Balancing and edge masks
        // depend on the patch states of linked terrains, so running the three steps terrain by
        // terrain would let one work from a neighbour's previous frame.
        for (auto& renderer : m_Renderers)
            renderer->RenderStep1(*camera, mode, maxLevel, pixelError, baseMapDistance);
        for (auto& renderer : m_Renderers)
            renderer->RenderStep2();
        for (auto& renderer : m_Renderers)
            renderer->RenderStep3(*camera, 0, 100.0f, false);
    }

    // Patches of the renderer in the state, as (x, y, level).
    static std::set<std::array<int, 3>> PatchesIn(const TerrainRenderer& renderer, int state)
    {
        std::set<std::array<int, 3>> result;
        for (int level = 0; level <= renderer.GetLevels(); ++level)
        {
            // Each level halves the patches per side. With GetLevels() equal to 2 the sides are 4,
            // 2 and 1 for levels 0, 1 and 2, and the last one is the root.
            const int side = 1 << (renderer.GetLevels() - level);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    if (renderer.GetPatch(x, y, level)->state == state)
                        result.insert({x, y, level});
        }
        return result;
    }

    // Instance IDs of the drawn patches' meshes, keyed by patch.
    static std::map<std::array<int, 3>, int> MeshIDs(const TerrainRenderer& renderer)
    {
        // IDs are stored rather than pointers so that a test can ask later whether a mesh still
        // exists without touching a deleted object. Comparing two such maps also reveals a mesh
        // that was replaced by a new one.
        std::map<std::array<int, 3>, int> result;
        for (const auto& patch : PatchesIn(renderer, TerrainRenderer::kDrawn))
            result[patch] = renderer.GetPatch(patch[0], patch[1], patch[2])->mesh.GetInstanceID();
        return result;
    }

    // The result is null when the patch holds no live mesh, which tests use to detect released
    // meshes.
    static Mesh* MeshOf(const TerrainRenderer& renderer, int x, int y, int level)
    {
        return renderer.GetPatch(x, y, level)->mesh.Resolve();
    }

    // Each patch's drawn area, tiled: every point of the terrain is in exactly one drawn
    // patch, and drawn patches that share an edge differ by at most one level.
    static void ExpectBalancedTiling(const TerrainRenderer& renderer)
    {
        const int cells = 1 << renderer.GetLevels();
        // One entry for each level-0 patch area, holding the level of the drawn patch that covers
        // it. The value -1 means not covered yet, which exposes both overlaps and gaps.
        std::vector<int> levelAt(static_cast<std::size_t>(cells * cells), -1);
        for (const auto& patch : PatchesIn(renderer, TerrainRenderer::kDrawn))
        {
            // A patch at level L covers 2^L by 2^L cells. Patch (1, 0) at level 1 fills x 2 to 3
            // and y 0 to 1.
            const int side = 1 << patch[2];
            for (int y = patch[1] * side; y < (patch[1] + 1) * side; ++y)
                for (int x = patch[0] * side; x < (patch[0] + 1) * side; ++x)
                {
                    int& cell = levelAt[static_cast<std::size_t>(y * cells + x)];
                    EXPECT_EQ(cell, -1) << "cell " << x << ", " << y << " drawn twice";
                    cell = patch[2];
                }
        }
        for (int y = 0; y < cells; ++y)
            for (int x = 0; x < cells; ++x)
            {
                const int here = levelAt[static_cast<std::size_t>(y * cells + x)];
                EXPECT_GE(here, 0) << "cell " << x << ", " << y << " not drawn";
                // Looking only towards higher x and higher y visits each shared edge once. Edges
                // on the terrain's outer border are skipped, so balance between linked terrains
                // has to be checked by the test itself.
                if (x + 1 < cells)
                {
                    EXPECT_LE(std::abs(here - levelAt[static_cast<std::size_t>(y * cells + x + 1)]), 1);
                }
                if (y + 1 < cells)
                {
                    EXPECT_LE(std::abs(here - levelAt[static_cast<std::size_t>((y + 1) * cells + x)]), 1);
                }
            }
    }

    // Created in SetUp and destroyed at the end of TearDown.
    RenderManager* m_Manager = nullptr;
    std::vector<Camera*> m_Cameras;
    std::vector<std::unique_ptr<TerrainRenderer>> m_Renderers;
};

// Triangles as their vertex triples rotated to start at the smallest index, winding kept.
std::multiset<std::array<std::uint32_t, 3>> Canonical(const std::vector<std::uint32_t>& triangles)
{
    // A multiset keeps duplicates, so a triangle drawn twice does not compare equal to one drawn
    // once.
    std::multiset<std::array<std::uint32_t, 3>> result;
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        std::array<std::uint32_t, 3> triangle = {triangles[t], triangles[t + 1], triangles[t + 2]};
        // Rotation changes the starting vertex but not the facing. (5, 1, 3) becomes (1, 3, 5),
        // while the reversed triangle (5, 3, 1) becomes (1, 5, 3) and stays different.
        std::rotate(triangle.begin(), std::min_element(triangle.begin(), triangle.end()), triangle.end());
        result.insert(triangle);
    }
    return result;
}

// A set bit in the mask means the edge keeps all its vertices, and a clear bit means it is
// stitched. Mask 15 gives 0 stitched edges, mask 7 gives 1 and mask 0 gives 4. Only the four low
// bits may be set.
int StitchedEdges(int mask)
{
    return 4 - __builtin_popcount(static_cast<unsigned>(mask));
}
} // namespace

TEST_F(TerrainRendererTest, LodScaleComesFromTheViewHeightFieldOfViewAndPixelError)
{
    // K = h / (2 pixelError tan(fov / 2)).
    EXPECT_NEAR(TerrainRenderer::ComputeLodScale(600.0f, 60.0f, 0.3f, 5.0f), 600.0f / (10.0f * std::tan(kPI / 6.0f)),
                1e-3f);
    // Half of 90 degrees has a tangent of 1, so the result is 480 / 2 = 240. The third argument
    // differs between the two calls and does not appear in the formula.
    EXPECT_NEAR(TerrainRenderer::ComputeLodScale(480.0f, 90.0f, 2.0f, 1.0f), 240.0f, 1e-3f);

    TerrainData* data = MakeTerrain(33, Vector3f(100.0f, 20.0f, 100.0f), Hills());
    TerrainRenderer& renderer = MakeRenderer(data, Vector3f::zero);
    Camera* camera = MakeCamera(Vector3f(50.0f, 40.0f, -200.0f));
    camera->SetFieldOfView(40.0f);
    Frame(camera, 0, 0, 4.0f, 1000.0f);
    // The same formula reached through a whole frame: height 600 from the render manager, the
    // camera's 40 degrees halved to 20, and a pixel error of 4 doubled to 8, which gives about
    // 206.
    EXPECT_NEAR(renderer.GetLodScale(), 600.0f / (8.0f * std::tan(20.0f * kPI / 180.0f)), 1e-2f);
}

TEST_F(TerrainRendererTest, SelectionDrawsAPatchOnceItsErrorIsBelowThePixelErrorAndTilesTheTerrain)
{
    TerrainData* data = MakeTerrain(129, Vector3f(256.0f, 60.0f, 256.0f), Hills());
    TerrainRenderer& renderer = MakeRenderer(data, Vector3f(10.0f, 0.0f, 20.0f));
    Camera* camera = MakeCamera(Vector3f(60.0f, 70.0f, 40.0f));
    const float pixelError = 3.0f;
    Frame(camera, 0, 0, pixelError, 1000.0f);

    const float k = renderer.GetLodScale();
    const Heightmap& heightmap = data->GetHeightmap();
    const auto drawn = PatchesIn(renderer, TerrainRenderer::kDrawn);
    // Guards against a selection so coarse that the checks below would have almost nothing to
    // examine.
    ASSERT_GT(drawn.size(), 4u);
    for (int level = 0; level <= renderer.GetLevels(); ++level)
    {
        const int side = 1 << (renderer.GetLevels() - level);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                const TerrainRenderer::Patch* patch = renderer.GetPatch(x, y, level);
                AABB bounds = heightmap.GetBounds(x, y, level);
                // The heightmap's bounds are relative to the terrain, so the renderer's position
                // is added before measuring from the camera in world space.
                bounds.m_Center += Vector3f(10.0f, 0.0f, 20.0f);
                const float distance = SqrDistanceToAABB(camera->GetPosition(), bounds);
                // The distance at which this patch's height error covers exactly the allowed pixel
                // error. Closer than this the patch is too coarse. Both sides are squared below
                // because the box distance is already squared.
                const float reach = k * heightmap.GetMaximumHeightError(x, y, level);
                // Level 0 is left out because it cannot be split further and is drawn even when
                // its error is too large for the distance.
                if (patch->state == TerrainRenderer::kDrawn && level > 0)
                {
                    EXPECT_LT(reach * reach, distance) << x << ", " << y << ", " << level;
                }
                if (patch->state == TerrainRenderer::kSplit)
                {
                    // This holds for splits caused by error. A split made only to balance a finer
                    // neighbour may have a small error and would fail here, so changing the camera
                    // or the heights can break this check without a fault in the selection.
                    EXPECT_GE(reach * reach, distance) << x << ", " << y << ", " << level;
                }
            }
    }
    // Near the camera the patches are finer than far from it.
    std::set<int> levels;
    for (const auto& patch : drawn)
        levels.insert(patch[2]);
    EXPECT_GT(levels.size(), 1u);
    ExpectBalancedTiling(renderer);
}

TEST_F(TerrainRendererTest, ACameraInsideAPatchSplitsItDownToTheFinestAllowedLevel)
{
    // A flat terrain has no error: every patch the camera is outside of is drawn whole.
    TerrainData* data = MakeTerrain(65, Vector3f(64.0f, 10.0f, 64.0f), Flat());
    TerrainRenderer& renderer = MakeRenderer(data, Vector3f::zero);
    // At height 0 the camera touches the flat terrain's box, so the distance is 0. An error of 0
    // is not strictly below a distance of 0, and the patch splits. Level-0 patches are 16 units
    // wide, so x = 40 falls in column 2 and z = 10 in row 0.
    Camera* camera = MakeCamera(Vector3f(40.0f, 0.0f, 10.0f));
    for (int maxLevel : {0, 1, 2})
    {
        SCOPED_TRACE(maxLevel);
        Frame(camera, 0, maxLevel, 5.0f, 1000.0f);
        // The camera (on the ground) lies in patch (2, 0) of level 0 and (1, 0) of level 1.
        const std::array<int, 3> expected[3] = {{2, 0, 0}, {1, 0, 1}, {0, 0, 2}};
        EXPECT_EQ(renderer.GetPatch(expected[maxLevel][0], expected[maxLevel][1], maxLevel)->state,
                  TerrainRenderer::kDrawn);
        // Every ancestor of the drawn patch must be split. For a limit of 2 the drawn patch is the
        // root itself and the loop does not run.
        for (int level = maxLevel + 1; level <= 2; ++level)
            EXPECT_EQ(renderer.GetPatch(expected[level][0], expected[level][1], level)->state,
                      TerrainRenderer::kSplit);
        ExpectBalancedTiling(renderer);
    }
    // With the top level as the finest allowed, only the root is drawn, however near.
    Frame(camera, 0, 2, 0.01f, 1000.0f);
    const auto drawn = PatchesIn(renderer, TerrainRenderer::kDrawn);
    EXPECT_EQ(drawn, (std::set<std::array<int, 3>>{{0, 0, 2}}));
    EXPECT_TRUE(PatchesIn(renderer, TerrainRenderer::kSplit).empty());
}

TEST_F(TerrainRendererTest, ALevelZeroPatchBesideALinkedTerrainOpensItsQuadrantStitchedOnTheFinerSideOnly)
{
    const Vector3f size(64.0f, 20.0f, 64.0f);
    TerrainData* hilly = MakeTerrain(65, size, Hills());
    TerrainData* flat = MakeTerrain(65, size, Flat());
    // The same size in world units but half the samples, so its grid has 2 x 2 level-0 patches
    // against 4 x 4 on the other two.
    TerrainData* small = MakeTerrain(33, Vector3f(64.0f, 20.0f, 64.0f), Flat());
    TerrainRenderer& left = MakeRenderer(hilly, Vector3f::zero);
    TerrainRenderer& right = MakeRenderer(flat, Vector3f(64.0f, 0.0f, 0.0f));
    // On the hilly terrain next to the right border, low in y: its level-0 patch (3, 1).
    Camera* camera = MakeCamera(Vector3f(63.0f, 8.0f, 20.0f));

    // Unlinked, the flat terrain is drawn whole and the hilly terrain's border is not stitched.
    Frame(camera, 0, 0, 0.5f, 1000.0f);
    // The flat terrain begins one unit beyond the camera, so its zero error is below the distance
    // and its root needs no split of its own.
    ASSERT_EQ(left.GetPatch(3, 1, 0)->state, TerrainRenderer::kDrawn);
    EXPECT_EQ(PatchesIn(right, TerrainRenderer::kDrawn), (std::set<std::array<int, 3>>{{0, 0, 2}}));
    EXPECT_EQ(left.ComputeEdgeMask(3, 1, 0) & (1 << TerrainRenderer::kRight), 1 << TerrainRenderer::kRight);
    Mesh* unstitched = MeshOf(left, 3, 1, 0);
    ASSERT_NE(unstitched, nullptr);

    // The arguments are left, top, right and bottom. Each side is told about the other, because
    // the balancing and the edge masks are checked from both.
    left.SetNeighbors(nullptr, nullptr, &right, nullptr);
    right.SetNeighbors(&left, nullptr, nullptr, nullptr);
    Frame(camera, 0, 0, 0.5f, 1000.0f);
    // The root opens: its four quadrants are drawn at level 1, one level above level 0.
    EXPECT_EQ(right.GetPatch(0, 0, 2)->state, TerrainRenderer::kSplit);
    EXPECT_EQ(PatchesIn(right, TerrainRenderer::kDrawn),
              (std::set<std::array<int, 3>>{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}));
    // The finer side stitches its edge towards the coarser patch; the coarser side does not.
    EXPECT_EQ(left.ComputeEdgeMask(3, 1, 0) & (1 << TerrainRenderer::kRight), 0);
    // Seen from the level-1 quadrant the neighbour is finer, so the bit stays set and the quadrant
    // keeps its full edge.
    EXPECT_EQ(right.ComputeEdgeMask(0, 0, 1) & (1 << TerrainRenderer::kLeft), 1 << TerrainRenderer::kLeft);
    // The patch keeps its mesh, re-indexed for the new mask.
    Mesh* finer = MeshOf(left, 3, 1, 0);
    ASSERT_EQ(finer, unstitched);
    std::vector<std::uint32_t> triangles;
    finer->GetTriangles(triangles);
    // A full patch has 16 x 16 cells of two triangles, 512 in all, and each stitched edge removes
    // 8. The count follows the patch's actual mask because its other edges may be stitched too.
    EXPECT_EQ(triangles.size() / 3, static_cast<std::size_t>(512 - 8 * StitchedEdges(left.ComputeEdgeMask(3, 1, 0))));
    ExpectBalancedTiling(left);
    ExpectBalancedTiling(right);

    // A neighbour of another grid size is a border: the small terrain stays whole.
    TerrainRenderer& other = MakeRenderer(small, Vector3f(64.0f, 0.0f, 0.0f));
    left.SetNeighbors(nullptr, nullptr, &other, nullptr);
    other.SetNeighbors(&left, nullptr, nullptr, nullptr);
    // The former neighbour still takes part in the frame at the same place, so its links are
    // cleared to keep it from influencing the result.
    right.SetNeighbors(nullptr, nullptr, nullptr, nullptr);
    Frame(camera, 0, 0, 0.5f, 1000.0f);
    // The root of this smaller grid is level 1. Beside the level-0 patch it would need no split
    // even by balance, so the mask check that follows is what shows the link is treated as a
    // border.
    EXPECT_EQ(PatchesIn(other, TerrainRenderer::kDrawn), (std::set<std::array<int, 3>>{{0, 0, 1}}));
    EXPECT_EQ(left.ComputeEdgeMask(3, 1, 0) & (1 << TerrainRenderer::kRight), 1 << TerrainRenderer::kRight);
}

TEST_F(TerrainRendererTest, EachEdgeMaskGivesAnUpwardTilingOfThePatchWithEightTrianglesLessPerStitchedEdge)
{
    std::vector<std::uint32_t> triangles;
    for (int mask = 0; mask < 16; ++mask)
    {
        SCOPED_TRACE(mask);
        TerrainRenderer::BuildPatchTriangles(mask, triangles);
        ASSERT_EQ(triangles.size() % 3, 0u);
        EXPECT_EQ(triangles.size() / 3, static_cast<std::size_t>(512 - 8 * StitchedEdges(mask)));
        double area = 0.0;
        std::set<std::uint32_t> used;
        for (std::size_t t = 0; t < triangles.size(); t += 3)
        {
            int i[3], j[3];
            for (int v = 0; v < 3; ++v)
            {
                // Vertices are numbered 17 * i + j, with i along x and j along z. Index 40 is
                // therefore i = 2, j = 6.
                i[v] = static_cast<int>(triangles[t + v]) / 17;
                j[v] = static_cast<int>(triangles[t + v]) % 17;
                used.insert(triangles[t + v]);
            }
            // Up: the y of (second - first) x (third - first) with i along x and j along z.
            const int up = (j[1] - j[0]) * (i[2] - i[0]) - (i[1] - i[0]) * (j[2] - j[0]);
            // Zero is rejected as well as negative values, so a triangle without area fails like
            // one that faces down. The vertices (0, 0), (0, 1), (1, 0) give 1, which is an area of
            // one half.
            EXPECT_GT(up, 0) << "triangle " << t / 3;
            area += 0.5 * up;
        }
        // The triangles cover the 16 x 16 cells exactly once when none overlap.
        EXPECT_DOUBLE_EQ(area, 256.0);
        // A stitched edge uses only its even vertices, so it matches the coarser patch's edge.
        for (int direction = 0; direction < 4; ++direction)
            for (int p = 1; p < 16; p += 2)
            {
                const int i = direction == TerrainRenderer::kLeft    ? 0
                              : direction == TerrainRenderer::kRight ? 16
                                                                     : p;
                const int j = direction == TerrainRenderer::kBottom ? 0 : direction == TerrainRenderer::kTop ? 16 : p;
                const bool stitched = (mask & (1 << direction)) == 0;
                EXPECT_EQ(used.count(static_cast<std::uint32_t>(17 * i + j)), stitched ? 0u : 1u)
                    << "direction " << direction << " position " << p;
            }
    }
}

TEST_F(TerrainRendererTest, TheSharedSixteenBitStripsDrawExactlyTheListsTriangles)
{
    std::vector<std::uint32_t> triangles;
    std::vector<std::uint32_t> fromStrip;
    for (int mask = 0; mask < 16; ++mask)
    {
        SCOPED_TRACE(mask);
        TerrainRenderer::BuildPatchTriangles(mask, triangles);
        const std::vector<std::uint16_t>& strip = TerrainRenderer::GetPatchStrip(mask);
        // Equal addresses show that repeated calls return one stored strip for the mask instead of
        // building a new one.
        EXPECT_EQ(&strip, &TerrainRenderer::GetPatchStrip(mask));
        EXPECT_LT(strip.size(), triangles.size());
        fromStrip.clear();
        StripToTriangles(strip.data(), static_cast<int>(strip.size()), fromStrip);
        // A strip yields its triangles in another order and with other starting vertices, so both
        // sides are brought to one form. The lists contain no triangles without area, so the
        // expanded strip must not contain any either.
        EXPECT_EQ(Canonical(fromStrip), Canonical(triangles));
    }
}

TEST_F(TerrainRendererTest, DrawnPatchesKeepTheirMeshesWhileTheCameraHoldsStillAndAllocateNothing)
{
    TerrainData* data = MakeTerrain(129, Vector3f(256.0f, 60.0f, 256.0f), Hills());
    TerrainRenderer& renderer = MakeRenderer(data, Vector3f::zero);
    Camera* camera = MakeCamera(Vector3f(100.0f, 60.0f, 90.0f));
    Frame(camera, 0, 0, 2.0f, 1000.0f);
    // The second frame lets the meshes and reused buffers settle before anything is counted, since
    // the first one has to allocate.
    Frame(camera, 0, 0, 2.0f, 1000.0f);
    const auto meshes = MeshIDs(renderer);
    ASSERT_GT(meshes.size(), 4u);
    for (const auto& entry : meshes)
        EXPECT_NE(entry.second, 0);
    const std::size_t draws = camera->GetDrawOnceRenderers().size();
    // No splat prototypes were set and the whole terrain lies within the base-map distance, so
    // each drawn patch queues a single draw.
    EXPECT_EQ(draws, meshes.size());
    {
        // The scope holds only the frames, because MeshIDs builds a map and would allocate. Frame
        // also deletes and queues the camera's draws again, so those must get by without new
        // allocations too.
        CountedAllocationScope allocations;
        for (int frame = 0; frame < 3; ++frame)
            Frame(camera, 0, 0, 2.0f, 1000.0f);
        EXPECT_EQ(allocations.Count(), 0);
    }
    EXPECT_EQ(MeshIDs(renderer), meshes);
    EXPECT_EQ(camera->GetDrawOnceRenderers().size(), draws);

    // Moving away coarsens the selection: patches no longer drawn lose their meshes.
    MoveCamera(camera, Vector3f(128.0f, 400.0f, -2000.0f));
    Frame(camera, 0, 0, 2.0f, 1000.0f);
    const auto after = MeshIDs(renderer);
    EXPECT_LT(after.size(), meshes.size());
    for (const auto& entry : meshes)
        if (after.find(entry.first) == after.end())
        {
            // Looked up by ID because the mesh is expected to be gone and a saved pointer could
            // not be tested.
            EXPECT_EQ(FindLoadedObjectByInstanceID(entry.second), nullptr);
        }
    // Counts meshes over all patches of all levels, whatever their state, so a mesh left on a
    // split or unused patch makes the total too large.
    int live = 0;
    for (int level = 0; level <= renderer.GetLevels(); ++level)
    {
        const int side = 1 << (renderer.GetLevels() - level);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                live += MeshOf(renderer, x, y, level) != nullptr;
    }
    EXPECT_EQ(live, static_cast<int>(after.size()));
}

TEST_F(TerrainRendererTest, NearPatchesDrawOncePerSplatPassAndFarPatchesOnceWithTheBaseMap)
{
    TerrainData* data = MakeTerrain(65, Vector3f(128.0f, 30.0f, 128.0f), Hills());
    // Six prototypes need two splat passes, so a near patch queues two draws of its mesh and a far
    // one queues a single base-map draw.
    std::vector<SplatPrototype> prototypes(6);
    for (SplatPrototype& prototype : prototypes)
        prototype.texture = MakeTexture(4);
    data->GetSplatDatabase().SetSplatPrototypes(prototypes);
    TerrainRenderer& renderer = MakeRenderer(data, Vector3f::zero);
    Camera* camera = MakeCamera(Vector3f(10.0f, 40.0f, 10.0f));
    const float baseMapDistance = 60.0f;
    Frame(camera, 0, 0, 1.0f, baseMapDistance);

    std::map<int, int> drawsPerMesh;
    std::set<int> materials;
    for (BaseRenderer* base : camera->GetDrawOnceRenderers())
    {
        auto* draw = static_cast<DrawOnceRenderer*>(base);
        ++drawsPerMesh[draw->GetMesh()->GetInstanceID()];
        materials.insert(draw->GetMaterial(0).GetInstanceID());
    }
    int near = 0, far = 0;
    for (const auto& patch : PatchesIn(renderer, TerrainRenderer::kDrawn))
    {
        const TerrainRenderer::Patch* record = renderer.GetPatch(patch[0], patch[1], patch[2]);
        const float distance = SqrDistanceToAABB(camera->GetPosition(), record->bounds);
        // The choice is made for a whole patch by the nearest point of its box. With a distance of
        // 60, a patch whose squared distance is below 3600 uses the splat passes.
        EXPECT_EQ(record->splat, distance < baseMapDistance * baseMapDistance);
        // A mesh that was never queued reads as 0 from the map and fails the comparison.
        EXPECT_EQ(drawsPerMesh[record->mesh.GetInstanceID()], record->splat ? 2 : 1);
        (record->splat ? near : far) += 1;
    }
    // Both kinds must occur, or one branch of the check above would never have been tested.
    EXPECT_GT(near, 0);
    EXPECT_GT(far, 0);
    // Two pass materials and the base-map material.
    EXPECT_EQ(materials.size(), 3u);
}

TEST_F(TerrainRendererTest, PendingPatchesAreSplitToTheFinestLevelAndRefilledEveryFrame)
{
    const Vector3f size(64.0f, 20.0f, 64.0f);
    TerrainData* data = MakeTerrain(65, size, Flat());
    Heightmap& heightmap = data->GetHeightmap();
    TerrainRenderer& renderer = MakeRenderer(data, Vector3f::zero);
    Camera* camera = MakeCamera(Vector3f(32.0f, 200.0f, -300.0f));
    Frame(camera, 0, 0, 5.0f, 1000.0f);
    ASSERT_EQ(PatchesIn(renderer, TerrainRenderer::kDrawn), (std::set<std::array<int, 3>>{{0, 0, 2}}));

    // Raise sample (40, 40) with the errors left pending: its patches are split to level 0.
    const float raised = 0.75f;
    // The last argument leaves the errors uncomputed. Sample 40 lies 8 samples into the patch that
    // begins at 32, away from its edges, so (2, 2) is the only level-0 patch that contains it.
    heightmap.SetHeights(40, 40, 1, 1, &raised, true);
    // Selection works from errors stored in the patch records, so a reload is needed before the
    // pending state takes effect. A pending error is infinite and exceeds every distance, which
    // forces the split.
    renderer.ReloadPrecomputedError();
    Frame(camera, 0, 0, 5.0f, 1000.0f);
    const TerrainRenderer::Patch* pending = renderer.GetPatch(2, 2, 0);
    ASSERT_EQ(pending->state, TerrainRenderer::kDrawn);
    Mesh* mesh = MeshOf(renderer, 2, 2, 0);
    ASSERT_NE(mesh, nullptr);
    // 17 * 8 + 8 = 144, the middle vertex of the patch. At level 0 each vertex matches one height
    // sample.
    const int vertex = 17 * (40 - 32) + (40 - 32);
    EXPECT_NEAR(mesh->m_Vertices[vertex].y, heightmap.GetHeight(40, 40), 1e-4f);
    ExpectBalancedTiling(renderer);

    // Later edits show in the same mesh while the errors stay pending.
    const float lowered = 0.5f;
    heightmap.SetHeights(40, 40, 1, 1, &lowered, true);
    // No reload is needed here, because the records still hold the infinite errors and the patch
    // is filled again each frame.
    Frame(camera, 0, 0, 5.0f, 1000.0f);
    EXPECT_EQ(MeshOf(renderer, 2, 2, 0), mesh);
    // Heights are stored as 16-bit steps, about 0.0006 units for a height of 20, so the tolerance
    // is wider than one step.
    EXPECT_NEAR(mesh->m_Vertices[vertex].y, 0.5f * 20.0f, 1e-3f);

    // Once computed and reloaded the errors are finite, and the mesh is no longer refilled.
    std::vector<int> recomputed;
    heightmap.ComputeDelayedLod(recomputed);
    renderer.ReloadPrecomputedError();
    EXPECT_FALSE(std::isinf(renderer.GetPatch(2, 2, 0)->error));
    // With finite errors the old pixel error could let a coarser patch be drawn. The very small
    // one keeps (2, 2) at level 0 so that its mesh can still be examined.
    Frame(camera, 0, 0, 0.001f, 1000.0f);
    mesh = MeshOf(renderer, 2, 2, 0);
    ASSERT_NE(mesh, nullptr);
    const float unseen = 0.1f;
    heightmap.SetHeights(40, 40, 1, 1, &unseen, false);
    Frame(camera, 0, 0, 0.001f, 1000.0f);
    EXPECT_EQ(MeshOf(renderer, 2, 2, 0), mesh);
    // The sample now stands for a height of 2, but the mesh must still show 10. Once errors are
    // finite, changed heights alone do not refill a kept mesh.
    EXPECT_NEAR(mesh->m_Vertices[vertex].y, 0.5f * 20.0f, 1e-3f);
}

TEST_F(TerrainRendererTest, AChangeOfLightingModeRebuildsTheMeshesWithOrWithoutNormals)
{
    TerrainData* data = MakeTerrain(33, Vector3f(32.0f, 10.0f, 32.0f), Hills());
    TerrainRenderer& renderer = MakeRenderer(data, Vector3f::zero);
    Camera* camera = MakeCamera(Vector3f(16.0f, 30.0f, -40.0f));
    // The finest allowed level is 1, which is the root of a 33-sample terrain, so one patch is
    // drawn and its mesh is easy to follow.
    Frame(camera, 2, 1, 1.0f, 1000.0f);
    EXPECT_TRUE(renderer.GetNormalsWanted());
    Mesh* lit = MeshOf(renderer, 0, 0, 1);
    ASSERT_NE(lit, nullptr);
    // 17 x 17 vertices, one normal each.
    EXPECT_EQ(lit->m_Normals.size(), 289u);
    // Saved now because the pointer must not be used after the next frame, when the mesh is
    // expected to be destroyed.
    const int litID = lit->GetInstanceID();

    // Lightmapped patches need no normals unless the camera renders depth and normals.
    Frame(camera, 1, 1, 1.0f, 1000.0f);
    EXPECT_FALSE(renderer.GetNormalsWanted());
    EXPECT_EQ(FindLoadedObjectByInstanceID(litID), nullptr);
    Mesh* lightmapped = MeshOf(renderer, 0, 0, 1);
    ASSERT_NE(lightmapped, nullptr);
    EXPECT_TRUE(lightmapped->m_Normals.empty());
    camera->SetDepthTextureMode(2);
    Frame(camera, 1, 1, 1.0f, 1000.0f);
    EXPECT_TRUE(renderer.GetNormalsWanted());
    EXPECT_EQ(MeshOf(renderer, 0, 0, 1)->m_Normals.size(), 289u);
}

TEST_F(TerrainRendererTest, NormalsAcrossLinkedBordersEqualThoseOfTheUndividedTerrain)
{
    // One 65 x 65 terrain and the same samples as four linked 33 x 33 quarters.
    const HeightFormula formula = Hills();
    TerrainData* whole = MakeTerrain(65, Vector3f(64.0f, 30.0f, 64.0f), formula);
    const std::vector<std::int16_t>& samples = whole->GetHeightmap().GetRawHeights();
    TerrainRenderer& undivided = MakeRenderer(whole, Vector3f::zero);
    TerrainRenderer* quarters[2][2];
    for (int qx = 0; qx < 2; ++qx)
        for (int qy = 0; qy < 2; ++qy)
        {
            TerrainData* data = MakeTerrainData();
            Heightmap& heightmap = data->GetHeightmap();
            heightmap.SetResolution(33);
            heightmap.SetSize(Vector3f(32.0f, 30.0f, 32.0f));
            std::vector<float> heights(33 * 33);
            for (int y = 0; y < 33; ++y)
                for (int x = 0; x < 33; ++x)
                    heights[static_cast<std::size_t>(y * 33 + x)] =
                        samples[static_cast<std::size_t>((32 * qx + x) * 65 + 32 * qy + y)] / 32766.0f;
            heightmap.SetHeights(0, 0, 33, 33, heights.data(), false);
            quarters[qx][qy] = &MakeRenderer(data, Vector3f(32.0f * qx, 0.0f, 32.0f * qy));
        }
    for (int qx = 0; qx < 2; ++qx)
        for (int qy = 0; qy < 2; ++qy)
            quarters[qx][qy]->SetNeighbors(qx == 1 ? quarters[0][qy] : nullptr, qy == 0 ? quarters[qx][1] : nullptr,
                                           qx == 0 ? quarters[1][qy] : nullptr, qy == 1 ? quarters[qx][0] : nullptr);
    Camera* camera = MakeCamera(Vector3f(32.0f, 100.0f, 32.0f));
    // The tiny pixel error brings both versions down to level 0, so patches line up one to one and
    // no edge is stitched to a coarser one.
    Frame(camera, 0, 0, 0.0001f, 1000.0f);

    int compared = 0;
    for (int px = 0; px < 4; ++px)
        for (int py = 0; py < 4; ++py)
        {
            const Mesh* reference = MeshOf(undivided, px, py, 0);
            // The first index picks the quarter and the remainder the patch within it. Column 3 is
            // patch 1 of quarter 1.
            const Mesh* part = MeshOf(*quarters[px / 2][py / 2], px % 2, py % 2, 0);
            ASSERT_NE(reference, nullptr);
            ASSERT_NE(part, nullptr);
            ASSERT_EQ(part->m_Normals.size(), 289u);
            for (int v = 0; v < 289; ++v)
            {
                const Vector3f& expected = reference->m_Normals[static_cast<std::size_t>(v)];
                const Vector3f& actual = part->m_Normals[static_cast<std::size_t>(v)];
                EXPECT_NEAR(actual.x, expected.x, 1e-5f) << px << ", " << py << " vertex " << v;
                EXPECT_NEAR(actual.y, expected.y, 1e-5f);
                EXPECT_NEAR(actual.z, expected.z, 1e-5f);
                ++compared;
            }
        }
    // Confirms that all 4624 vertices were compared, including those on the inner borders, where a
    // normal depends on samples of the linked terrain.
    EXPECT_EQ(compared, 16 * 289);
    // Not a flat terrain: the normals at the centre, where all four meet, lean.
    EXPECT_LT(MeshOf(*quarters[1][1], 0, 0, 0)->m_Normals[0].y, 0.999f);
}

TEST_F(TerrainRendererTest, ReloadingAfterTheGridChangedRebuildsThePatchRecords)
{
    TerrainData* data = MakeTerrain(33, Vector3f(32.0f, 10.0f, 32.0f), Hills());
    TerrainRenderer& renderer = MakeRenderer(data, Vector3f(5.0f, 0.0f, 0.0f));
    Camera* camera = MakeCamera(Vector3f(16.0f, 30.0f, -40.0f));
    Frame(camera, 0, 0, 0.01f, 1000.0f);
    const auto before = MeshIDs(renderer);
    ASSERT_EQ(renderer.GetLevels(), 1);
    // The low pixel error draws all four level-0 patches of the 2 x 2 grid.
    ASSERT_EQ(before.size(), 4u);

    // Heights changed in place: bounds and errors are taken again, the records stay.
    data->GetHeightmap().SetSize(Vector3f(32.0f, 40.0f, 32.0f));
    renderer.ReloadBounds();
    renderer.ReloadPrecomputedError();
    AABB expected = data->GetHeightmap().GetBounds(1, 1, 0);
    expected.m_Center += Vector3f(5.0f, 0.0f, 0.0f);
    // The record's bounds are in world space, so the renderer's offset of 5 is added to the
    // expected box. The taller size changes the box's centre and extent in y.
    EXPECT_NEAR(renderer.GetPatch(1, 1, 0)->bounds.m_Center.y, expected.m_Center.y, 1e-4f);
    EXPECT_NEAR(renderer.GetPatch(1, 1, 0)->bounds.m_Extent.y, expected.m_Extent.y, 1e-4f);
    // Reloading without a change of grid must not discard meshes that are already built.
    EXPECT_EQ(MeshIDs(renderer), before);

    // A finer grid: the records are rebuilt for it and the old meshes go.
    FillHeights(*data, 65, Vector3f(32.0f, 10.0f, 32.0f), Hills());
    // This call alone has to notice that the level count went from 1 to 2. Records kept from the
    // old grid would not match the heightmap's patches.
    renderer.ReloadBounds();
    EXPECT_EQ(renderer.GetLevels(), 2);
    for (const auto& entry : before)
        EXPECT_EQ(FindLoadedObjectByInstanceID(entry.second), nullptr);
    Frame(camera, 0, 0, 0.01f, 1000.0f);
    // A 65-sample grid has 4 x 4 level-0 patches, and the small pixel error draws them all.
    EXPECT_EQ(MeshIDs(renderer).size(), 16u);
    ExpectBalancedTiling(renderer);
}

TEST_F(TerrainRendererTest, ADeletedRendererLeavesNoLinkToItBehind)
{
    TerrainData* data = MakeTerrain(33, Vector3f(32.0f, 10.0f, 32.0f), Flat());
    TerrainRenderer& centre = MakeRenderer(data, Vector3f::zero);
    TerrainRenderer& other = MakeRenderer(data, Vector3f(32.0f, 0.0f, 0.0f));
    // Held outside m_Renderers so the test can destroy it while the other two live on. It never
    // takes part in a frame.
    auto gone = std::make_unique<TerrainRenderer>(data->GetInstanceID(), Vector3f(-32.0f, 0.0f, 0.0f));
    // The renderer about to go is linked twice from one side, once from the other, and links
    // back to both.
    centre.SetNeighbors(gone.get(), gone.get(), &other, nullptr);
    other.SetNeighbors(&centre, nullptr, gone.get(), nullptr);
    gone->SetNeighbors(nullptr, nullptr, &centre, &other);
    // Relinking replaces the old links, so other's first link to it is not counted twice.
    other.SetNeighbors(&centre, nullptr, gone.get(), nullptr);

    // The links are plain pointers, so destruction has to clear every one that leads here,
    // including two from the same neighbour. One left over would be followed in the next frame.
    gone.reset();
    EXPECT_EQ(centre.GetNeighbour(TerrainRenderer::kLeft), nullptr);
    EXPECT_EQ(centre.GetNeighbour(TerrainRenderer::kTop), nullptr);
    // Links between the two survivors must be untouched, so clearing has to go by the linked
    // renderer and not reset all of a neighbour's sides.
    EXPECT_EQ(centre.GetNeighbour(TerrainRenderer::kRight), &other);
    EXPECT_EQ(other.GetNeighbour(TerrainRenderer::kLeft), &centre);
    EXPECT_EQ(other.GetNeighbour(TerrainRenderer::kRight), nullptr);
    // The survivors still draw, stitched to each other only.
    Camera* camera = MakeCamera(Vector3f(16.0f, 30.0f, -40.0f));
    Frame(camera, 0, 0, 0.01f, 1000.0f);
    ExpectBalancedTiling(centre);
}
