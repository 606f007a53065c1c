#include "Runtime/Terrain/SplatDatabase.h"

#include "Runtime/Math/Scalar.h"

void SplatDatabase::SetResolutionsUnchecked(int alphamapResolution, int baseMapResolution)
{
    m_AlphamapResolution = alphamapResolution;
    m_BaseMapResolution = baseMapResolution;
}

void SplatDatabase::ValidateAfterLoad()
{
    m_AlphamapResolution = Clamp(m_AlphamapResolution, kMinimumResolution, kMaximumResolution);
    m_BaseMapResolution = Clamp(m_BaseMapResolution, kMinimumResolution, kMaximumResolution);
}
