/*
 * Holds the sampling settings, UV scale and texel size common to textures and passes changes on.
 * The setters store a value, call the virtual ApplySettings and mark the object dirty. Registered
 * texture users keep their own copies of the mip bias and UV scale, which the two Notify methods
 * refresh. The master texture limit and the anisotropic mode are global, so changing either goes
 * through all textures.
 */
#include "Runtime/Graphics/Texture.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/GlobalTextureSettings.h"

#include <vector>

IMPLEMENT_ABSTRACT_OBJECT_CLASS(Texture)

Texture::Texture(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
}

Texture::~Texture() = default;

void Texture::ApplySettings()
{
    m_TextureSettings.Apply(GetTextureID(), GetDimension(), HasMipMap(), false);
    NotifyMipMapBiasChanged();
}

void Texture::SetFilterMode(int mode)
{
    // An unchanged mode returns before the settings are applied again and the object is marked
    // dirty.
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
    SetDirty();
}

void Texture::SetAnisoLevel(int level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
    SetDirty();
}

void Texture::SetWrapMode(int mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
    SetDirty();
}

void Texture::SetMipMapBias(float bias)
{
    // There is no comparison here, so setting the same bias again still applies the settings and
    // raises every user's change counter.
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
    SetDirty();
}

void Texture::NotifyMipMapBiasChanged()
{
    for (TextureUser& user : m_TextureUsers)
    {
        user.mipBias = m_TextureSettings.m_MipBias;
        ++user.changeCounter;
    }
}

void Texture::NotifyUVScaleChanged()
{
    for (TextureUser& user : m_TextureUsers)
    {
        user.uvScale[0] = m_UVScaleX;
        user.uvScale[1] = m_UVScaleY;
        ++user.changeCounter;
    }
}

void Texture::SetUVScale(float x, float y)
{
    m_UVScaleX = x;
    m_UVScaleY = y;
    NotifyUVScaleChanged();
}

void Texture::SetTexelSize(float x, float y)
{
    // Unlike the UV scale, the texel size is not copied to the texture users, so no notification
    // follows.
    m_TexelSizeX = x;
    m_TexelSizeY = y;
}

void Texture::SetMasterTextureLimit(int limit)
{
    // Without this test, setting the current limit again would reload every texture.
    if (limit == ::GetMasterTextureLimit())
        return;
    ::SetMasterTextureLimit(limit);
    ReloadAllTextures();
}

int Texture::GetMasterTextureLimit()
{
    return ::GetMasterTextureLimit();
}

void Texture::ReloadAllTextures()
{
    // By instance ID: a reload may load or destroy other objects.
    std::vector<std::int32_t> textures;
    Object::FindAllDerivedObjects(kClassID, &textures);
    for (std::int32_t id : textures)
    {
        if (Texture* texture = dynamic_instanceID_cast<Texture>(id))
            texture->ReloadToGfxDevice();
    }
}

int Texture::GetAnisotropicFilteringMode()
{
    return ::GetAnisotropicFilteringMode();
}

void Texture::SetAnisotropicFilteringMode(int mode)
{
    if (mode == ::GetAnisotropicFilteringMode())
        return;
    ::SetAnisotropicFilteringMode(mode);
    // Mode 0 pins both limits to 1, mode 2 raises the lower one to 9, and other values allow the
    // full 1 to 16. The limits are set before the loop below applies each texture's settings
    // again.
    if (mode == 0)
        TextureSettings::SetAnisoLimits(1, 1);
    else if (mode == 2)
        TextureSettings::SetAnisoLimits(9, 16);
    else
        TextureSettings::SetAnisoLimits(1, 16);

    std::vector<Object*> textures;
    Object::FindAllDerivedObjectPointers(kClassID, &textures);
    for (Object* texture : textures)
        static_cast<Texture*>(texture)->ApplySettings();
}
