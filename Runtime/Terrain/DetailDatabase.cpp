#include "Runtime/Terrain/DetailDatabase.h"

#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
// Asked resolutions above this are lowered to it: the patch list grows with its square.
constexpr int kMaximumDetailResolution = 4096;
constexpr int kMaximumPatchCount = kMaximumDetailResolution / DetailDatabase::kPatchSamples;
constexpr int kMaximumPatchSamples = 256;
} // namespace

void DetailDatabase::SetDetailResolution(int resolution)
{
    const int asked = std::clamp(resolution, 16, kMaximumDetailResolution);
    const int cells = m_Owner->GetHeightmap().GetWidth() - 1;
    int detailResolution = 0;
    if (cells > 0)
    {
        const int multiple = std::max(1, static_cast<int>(std::round(static_cast<double>(asked) / cells)));
        detailResolution = std::min(cells * multiple, kMaximumDetailResolution);
    }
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
    m_Patches.clear();
    m_Patches.resize(static_cast<std::size_t>(m_PatchCount) * static_cast<std::size_t>(m_PatchCount));
}

void DetailDatabase::ValidateAfterLoad()
{
    const bool countInRange = m_PatchCount >= 0 && m_PatchCount <= kMaximumPatchCount;
    const bool samplesInRange = m_PatchSamples > 0 && m_PatchSamples <= kMaximumPatchSamples;
    if (countInRange && samplesInRange &&
        m_Patches.size() == static_cast<std::size_t>(m_PatchCount) * static_cast<std::size_t>(m_PatchCount))
        return;
    ErrorString("Terrain detail patches do not match the detail resolution; the details are dropped");
    m_PatchCount = 0;
    m_PatchSamples = kPatchSamples;
    m_Patches.clear();
}
