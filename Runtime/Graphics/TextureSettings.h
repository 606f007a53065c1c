#pragma once
// The sampling settings that every texture carries, and the user anisotropy limits that
// the anisotropic filtering mode sets for all textures.

#include "Runtime/Serialize/SerializeTraits.h"

struct GLTextureSettings
{
    DECLARE_SERIALIZE(GLTextureSettings)

    // 0 point, 1 bilinear, 2 trilinear.
    int m_FilterMode = 1;
    // The requested anisotropy, bounded by the user limits when applied.
    int m_Aniso = 1;
    float m_MipBias = 0.0f;
    // 0 repeat, 1 clamp.
    int m_WrapMode = 0;

    void Reset() { *this = GLTextureSettings{}; }
    // Hands the settings to the device texture of the ID; nothing when the device does
    // not know the ID yet (the upload applies them). The mip bias reaches the device
    // through the texture environments instead.
    void Apply(int textureID, int dimension, bool hasMipMap, bool ignoreAnisotropy) const;
};

template <class TransferFunction>
void GLTextureSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_FilterMode, "m_FilterMode");
    transfer.Transfer(m_Aniso, "m_Aniso");
    transfer.Transfer(m_MipBias, "m_MipBias");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
}

namespace TextureSettings
{
// Stores both limits; a minimum below 1 or a maximum above 16 is reported and kept.
void SetAnisoLimits(int minimum, int maximum);
int GetUserMinAniso();
int GetUserMaxAniso();
} // namespace TextureSettings
