/*
 * Holds two process-wide integers behind setters and getters; values are stored as given, without
 * clamping, so readers must cope with out-of-range ones.
 */
#include "Runtime/Graphics/GlobalTextureSettings.h"

namespace
{
int gAnisotropicFilteringMode = 1;
int gMasterTextureLimit = 0;
} // namespace

void SetAnisotropicFilteringMode(int mode)
{
    gAnisotropicFilteringMode = mode;
}

int GetAnisotropicFilteringMode()
{
    return gAnisotropicFilteringMode;
}

void SetMasterTextureLimit(int limit)
{
    gMasterTextureLimit = limit;
}

int GetMasterTextureLimit()
{
    return gMasterTextureLimit;
}
