/*
 * Passes a texture's sampling settings to the device, with its anisotropy bounded by two limits
 * shared by all textures.
 */
#include "Runtime/Graphics/TextureSettings.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
int gUserMinAniso = 1;
int gUserMaxAniso = 16;
} // namespace

void GLTextureSettings::Apply(int textureID, int dimension, bool hasMipMap, bool ignoreAnisotropy) const
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    if (!device.IsTexture(textureID))
        return;
    int aniso = 1;
    // Point filtering stays at 1 even when the user minimum is higher.
    if (!ignoreAnisotropy && m_FilterMode != 0)
    {
        aniso = m_Aniso;
        // With limits 4 and 16, a request of 1 gives 4 and 32 gives 16. The maximum is tested
        // last, so it wins if the limits cross.
        if (aniso < gUserMinAniso)
            aniso = gUserMinAniso;
        if (aniso > gUserMaxAniso)
            aniso = gUserMaxAniso;
    }
    device.SetTextureParams(textureID, dimension, m_FilterMode, m_WrapMode, aniso, hasMipMap);
}

namespace TextureSettings
{
void SetAnisoLimits(int minimum, int maximum)
{
    // Only stored here; a texture picks the limits up at its next Apply.
    gUserMinAniso = minimum;
    gUserMaxAniso = maximum;
    if (minimum < 1)
        AssertString("gUserMinAniso < 1");
    if (maximum > 16)
        AssertString("gUserMaxAniso > 16");
}

int GetUserMinAniso()
{
    return gUserMinAniso;
}

int GetUserMaxAniso()
{
    return gUserMaxAniso;
}
} // namespace TextureSettings
