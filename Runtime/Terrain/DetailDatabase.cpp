/*
 * Keeps a terrain's detail densities in a square grid of patches, next to the detail prototypes
 * and the trees. ForEachPatchBlock cuts a block of cells into one piece per patch, and
 * BlockValueIndex leads each cell of a piece back to the caller's array. Inside a patch, a layer's
 * position in layerIndices is also the position of its S * S bytes in numberOfObjects, so the two
 * lists must change together. Lookups rely on m_Patches holding patch count squared entries, which
 * MakeEmptyPatches sets up and ValidateAfterLoad checks.
 */
#include "Runtime/Terrain/DetailDatabase.h"

#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
// Asked resolutions above this are lowered to it: the patch list grows with its square.
constexpr int kMaximumDetailResolution = 4096;
// 4096 / 8 = 512 patches along a side, so at most 512 * 512 = 262144 in the list.
constexpr int kMaximumPatchCount = kMaximumDetailResolution / DetailDatabase::kPatchSamples;
constexpr int kMaximumPatchSamples = 256;

// The part of a density block inside one patch: cells [x0, x1) x [y0, y1) of the patch.
struct PatchBlock
{
    int px, py;
    int x0, x1, y0, y1;
};

// The patches a block touches, each with the cells of the block inside it; patches where
// that part is empty are passed over. Values of the block are at
// (py * S + cy - y) * width + (px * S + cx - x).
template <class Visit>
void ForEachPatchBlock(int patchCount, int samples, int x, int y, int width, int height, Visit visit)
{
    // 64 bits wide, as are the ends below, so that a block near the limits of int does not
    // overflow when its size is added.
    const std::int64_t S = samples;
    const auto patchOf = [&](std::int64_t cell) {
        return static_cast<int>(std::clamp<std::int64_t>(cell / S, 0, patchCount - 1));
    };
    const std::int64_t xEnd = static_cast<std::int64_t>(x) + width;
    const std::int64_t yEnd = static_cast<std::int64_t>(y) + height;
    // yEnd is the first row past the block, so the last patch visited may hold none of it. With 8
    // samples, y = 6 and height = 10, yEnd is 16: patch 0 gives rows [6, 8), patch 1 gives [0, 8),
    // and patch 2 gives [0, 0) and is skipped.
    for (int py = patchOf(y); py <= patchOf(yEnd); ++py)
    {
        // A block starting past the patch (an empty block at the grid's far edge, or one
        // outside the grid) starts at S and so covers none of it: clamped to S - 1, it would
        // take a row the block does not have.
        const int y0 = static_cast<int>(std::clamp<std::int64_t>(y - py * S, 0, S));
        const int y1 = static_cast<int>(std::clamp<std::int64_t>(yEnd - py * S, 0, S));
        if (y0 >= y1)
            continue;
        for (int px = patchOf(x); px <= patchOf(xEnd); ++px)
        {
            const int x0 = static_cast<int>(std::clamp<std::int64_t>(x - px * S, 0, S));
            const int x1 = static_cast<int>(std::clamp<std::int64_t>(xEnd - px * S, 0, S));
            if (x0 >= x1)
                continue;
            visit(PatchBlock{px, py, x0, x1, y0, y1});
        }
    }
}

std::size_t BlockValueIndex(const PatchBlock& block, int samples, int cx, int cy, int x, int y, int width)
{
    // With 8 samples and a block at x = 6, y = 1 of width 10, cell (2, 3) of patch (1, 0) is in
    // row 3 - 1 = 2 and column 8 + 2 - 6 = 4, so at index 24. The cell must lie inside the block,
    // or the index is meaningless.
    const std::int64_t row = static_cast<std::int64_t>(block.py) * samples + cy - y;
    const std::int64_t column = static_cast<std::int64_t>(block.px) * samples + cx - x;
    return static_cast<std::size_t>(row * width + column);
}

int FindLayerSlot(const DetailPatch& patch, int layer)
{
    const auto found = std::find(patch.layerIndices.begin(), patch.layerIndices.end(), layer);
    return found == patch.layerIndices.end() ? -1 : static_cast<int>(found - patch.layerIndices.begin());
}

const char* const kZeroResolution = "Terrain has zero detail resolution";
} // namespace

DetailDatabase::~DetailDatabase()
{
    // m_Atlas is a raw pointer, so destroying the members would not release the atlas.
    DestroyAtlas();
}

void DetailDatabase::SetDetailResolution(int resolution)
{
    const int asked = std::clamp(resolution, 16, kMaximumDetailResolution);
    const int cells = m_Owner->GetHeightmap().GetWidth() - 1;
    int detailResolution = 0;
    if (cells > 0)
    {
        // For 128 heightmap cells, asking 500 gives 3.9, rounded to 4, so 512. Asking 16 gives
        // 0.125, which rounds to 0; the max then makes it 1, so 128.
        const int multiple = std::max(1, static_cast<int>(std::round(static_cast<double>(asked) / cells)));
        // Where the cap applies, the result need not be a multiple of the cells: 2500 cells asked
        // for 4096 round to 2, and 5000 becomes 4096.
        detailResolution = std::min(cells * multiple, kMaximumDetailResolution);
    }
    // The division drops a remainder: 11 cells asked for 16 stay 11, which makes one patch and a
    // GetResolution of 8. A heightmap without cells gives no patches, and the layer calls then log
    // an error.
    m_PatchCount = detailResolution / kPatchSamples;
    m_PatchSamples = kPatchSamples;
    MakeEmptyPatches();
    m_Owner->SetDirty();
}

void DetailDatabase::ResetPrototypesAndResolution(int resolution)
{
    m_DetailPrototypes.clear();
    SetDetailResolution(resolution);
}

void DetailDatabase::MakeEmptyPatches()
{
    // Resizing alone would keep the densities of the patches already there.
    m_Patches.clear();
    m_Patches.resize(static_cast<std::size_t>(m_PatchCount) * static_cast<std::size_t>(m_PatchCount));
}

void DetailDatabase::ValidateAfterLoad()
{
    // The range is tested before the squares are compared, because a negative count could pass
    // that comparison: -2 turned into size_t and squared wraps round to 4.
    const bool countInRange = m_PatchCount >= 0 && m_PatchCount <= kMaximumPatchCount;
    const bool samplesInRange = m_PatchSamples > 0 && m_PatchSamples <= kMaximumPatchSamples;
    if (!countInRange || !samplesInRange ||
        m_Patches.size() != static_cast<std::size_t>(m_PatchCount) * static_cast<std::size_t>(m_PatchCount))
    {
        ErrorString("Terrain detail patches do not match the detail resolution; the details are dropped");
        m_PatchCount = 0;
        m_PatchSamples = kPatchSamples;
        m_Patches.clear();
        return;
    }
    // Every listed layer needs its slot of densities; a patch whose bytes disagree with its
    // layer list loses its layers rather than be read past its end.
    const std::size_t slot = static_cast<std::size_t>(m_PatchSamples) * static_cast<std::size_t>(m_PatchSamples);
    bool repaired = false;
    for (DetailPatch& patch : m_Patches)
    {
        // Too many bytes count as a mismatch just as too few do. Two layers at 8 samples need
        // exactly 2 * 64 = 128.
        if (patch.numberOfObjects.size() == patch.layerIndices.size() * slot)
            continue;
        // The patch is emptied but stays in the list, since removing it would shift the patches
        // after it to other grid places.
        patch.layerIndices.clear();
        patch.numberOfObjects.clear();
        repaired = true;
    }
    if (repaired)
        ErrorString("Terrain detail patches hold densities that do not match their layers; those patches are emptied");
}

const DetailPatch* DetailDatabase::FindPatch(int px, int py) const
{
    if (px < 0 || py < 0 || px >= m_PatchCount || py >= m_PatchCount)
        return nullptr;
    // Rows of py with px fastest: in a grid of 16, patch (3, 2) is entry 3 + 2 * 16 = 35.
    return &m_Patches[static_cast<std::size_t>(px) + static_cast<std::size_t>(py) * static_cast<std::size_t>(m_PatchCount)];
}

void DetailDatabase::SetLayers(int x, int y, int width, int height, int layer, const int* values)
{
    // As unsigned, a negative layer becomes a huge number, so one comparison refuses both ends.
    if (static_cast<unsigned>(layer) >= m_DetailPrototypes.size())
    {
        ErrorString("Detail index out of bounds in DetailDatabase.SetLayers");
        return;
    }
    if (m_PatchCount <= 0)
    {
        ErrorString(kZeroResolution);
        return;
    }
    const int S = m_PatchSamples;
    ForEachPatchBlock(m_PatchCount, S, x, y, width, height, [&](const PatchBlock& block) {
        DetailPatch& patch = m_Patches[static_cast<std::size_t>(block.px + block.py * m_PatchCount)];
        int slot = FindLayerSlot(patch, layer);
        if (slot < 0)
        {
            // A new layer goes to the end of both lists, so the slots before it keep their
            // offsets. Its bytes start at 0, so writing only zeros lists the layer without marking
            // the patch dirty.
            slot = static_cast<int>(patch.layerIndices.size());
            patch.layerIndices.push_back(static_cast<std::uint8_t>(layer));
            patch.numberOfObjects.resize(patch.numberOfObjects.size() + static_cast<std::size_t>(S * S), 0);
        }
        // Taken after the resize above, which may move the bytes.
        std::uint8_t* densities = patch.numberOfObjects.data() + static_cast<std::size_t>(slot) * S * S;
        for (int cy = block.y0; cy < block.y1; ++cy)
        {
            for (int cx = block.x0; cx < block.x1; ++cx)
            {
                const int value = values[BlockValueIndex(block, S, cx, cy, x, y, width)];
                const auto density = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
                std::uint8_t& stored = densities[cy * S + cx];
                if (stored != density)
                {
                    stored = density;
                    patch.dirty = true;
                }
            }
        }
    });
    // Done once for the whole block, and also when no density changed.
    m_Owner->SetDirty();
    m_Owner->UpdateUsers(TerrainData::kDetailOrTreeInstancesChanged);
}

void DetailDatabase::GetLayer(int x, int y, int width, int height, int layer, int* out) const
{
    if (m_PatchCount <= 0)
    {
        ErrorString(kZeroResolution);
        return;
    }
    const int S = m_PatchSamples;
    ForEachPatchBlock(m_PatchCount, S, x, y, width, height, [&](const PatchBlock& block) {
        // Not null here: the count is above 0 and the visited patches are clamped to the grid.
        const DetailPatch& patch = *FindPatch(block.px, block.py);
        // The layer is not compared with the prototypes; one that a patch does not list just
        // leaves that patch's part of out alone.
        const int slot = FindLayerSlot(patch, layer);
        if (slot < 0)
            return;
        const std::uint8_t* densities = patch.numberOfObjects.data() + static_cast<std::size_t>(slot) * S * S;
        for (int cy = block.y0; cy < block.y1; ++cy)
            for (int cx = block.x0; cx < block.x1; ++cx)
                out[BlockValueIndex(block, S, cx, cy, x, y, width)] = densities[cy * S + cx];
    });
}

int DetailDatabase::GetSupportedLayers(int x, int y, int width, int height, int* out) const
{
    if (m_PatchCount <= 0)
    {
        ErrorString(kZeroResolution);
        return 0;
    }
    const std::int64_t S = m_PatchSamples;
    const auto patchOf = [&](std::int64_t cell) {
        return static_cast<int>(std::clamp<std::int64_t>(cell / S, 0, m_PatchCount - 1));
    };
    // Patches store layers as bytes, so 256 flags cover the possible values. A layer found in
    // several patches counts once.
    bool present[256] = {};
    for (int py = patchOf(y); py <= patchOf(static_cast<std::int64_t>(y) + height); ++py)
        for (int px = patchOf(x); px <= patchOf(static_cast<std::int64_t>(x) + width); ++px)
            for (std::uint8_t layer : FindPatch(px, py)->layerIndices)
                present[layer] = true;
    int count = 0;
    for (int layer = 0; layer < 256; ++layer)
    {
        if (!present[layer])
            continue;
        // A null out gives the count alone.
        if (out != nullptr)
            out[count] = layer;
        ++count;
    }
    return count;
}

bool DetailDatabase::IsPatchEmpty(int px, int py) const
{
    const DetailPatch* patch = FindPatch(px, py);
    // Goes by stored bytes, not their values: a patch that lists a layer with all densities 0 is
    // not empty.
    return patch == nullptr || patch->numberOfObjects.empty();
}

bool DetailDatabase::IsPatchDirty(int px, int py) const
{
    const DetailPatch* patch = FindPatch(px, py);
    return patch != nullptr && patch->dirty;
}

void DetailDatabase::ResetDirtyDetails()
{
    for (DetailPatch& patch : m_Patches)
        patch.dirty = false;
}

void DetailDatabase::SetDetailPrototypes(const std::vector<DetailPrototype>& prototypes)
{
    m_DetailPrototypes = prototypes;
    // Rebuilt before the users are told, so that they find the new meshes and atlas.
    RefreshPrototypes();
    m_Owner->SetDirty();
    m_Owner->UpdateUsers(TerrainData::kTreesOrDetailPrototypesChanged);
}

void DetailDatabase::UpdateDetailPrototypesIfDirty()
{
    if (m_PrototypesDirty)
        RefreshPrototypes();
}

void DetailDatabase::SetTreePrototypes(const std::vector<TreePrototype>& prototypes)
{
    m_TreePrototypes = prototypes;
    // A shorter list may leave trees pointing past its end, so their indices are brought back into
    // range.
    ValidateTreeInstances();
    m_Owner->SetDirty();
    m_Owner->UpdateUsers(TerrainData::kTreesOrDetailPrototypesChanged);
}

void DetailDatabase::ValidateTreeInstances()
{
    const int lastPrototype = static_cast<int>(m_TreePrototypes.size()) - 1;
    // The test for finite comes first because clamp would let a NaN through. An infinite value
    // becomes 0 too, not 1.
    const auto unit = [](float value) { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f; };
    for (TreeInstance& tree : m_TreeInstances)
    {
        tree.position = Vector3f{unit(tree.position.x), unit(tree.position.y), unit(tree.position.z)};
        // With 3 prototypes, 7 becomes 2 and -1 becomes 0. With none, lastPrototype is -1 and the
        // outer max still gives 0, so an index of 0 does not prove that a prototype exists.
        tree.index = std::max(0, std::min(tree.index, lastPrototype));
    }
}

void DetailDatabase::TreeInstancesChanged()
{
    // The instances can be edited through the non-const getter, so they are checked again before
    // the users hear of the change.
    ValidateTreeInstances();
    m_Owner->SetDirty();
    m_Owner->UpdateUsers(TerrainData::kDetailOrTreeInstancesChanged);
}

void DetailDatabase::RemoveDetailPrototype(int)
{
    ErrorString("only implemented in editor");
}

void DetailDatabase::RemoveTreePrototype(int)
{
    ErrorString("only implemented in editor");
}
