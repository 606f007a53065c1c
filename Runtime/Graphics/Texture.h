#pragma once
// The abstract base of every sampled image that the engine hands to the graphics
// device, and the global texture quality knobs: the master texture limit and the
// anisotropic filtering mode. A texture is known to the device by its instance ID.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Graphics/TextureUser.h"

class Texture : public NamedObject
{
    DECLARE_OBJECT_CLASS(Texture, NamedObject, 27)

public:
    Texture(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Texture() override;

    // 2 two-dimensional, 3 volume, 4 cube map, 5 rectangle.
    virtual int GetDimension() const = 0;
    // Copies an image of the texture into the destination, converting the format and
    // scaling to the destination's size; false when the texture has no readable image.
    virtual bool ExtractImage(ImageReference& destination, int imageIndex) const = 0;
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    // The device texture that holds the image at its own size (a padded copy, when the
    // texture keeps one).
    virtual int GetUnscaledTextureID() const { return GetTextureID(); }
    // The size of the device texture; the image data's size unless a subclass pads it.
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }
    // Pushes the sampling settings to the device texture.
    virtual void ApplySettings();
    virtual bool HasMipMap() const { return false; }
    // Creates the device texture again (the master texture limit changed, the device was reset).
    virtual void ReloadToGfxDevice() = 0;

    int GetTextureID() const { return GetInstanceID(); }
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    // A filter, anisotropy or wrap value equal to the stored one changes nothing; any
    // other is stored, applied and marks the object dirty. The mip bias is always applied.
    void SetFilterMode(int mode);
    void SetAnisoLevel(int level);
    void SetWrapMode(int mode);
    void SetMipMapBias(float bias);
    GLTextureSettings& GetSettings() { return m_TextureSettings; }

    // Fraction of the device texture that holds image data (rectangle textures address
    // texels, so theirs is the size in pixels).
    float GetUVScaleX() const { return m_UVScaleX; }
    float GetUVScaleY() const { return m_UVScaleY; }
    // 1 / width and 1 / height of the device texture.
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }

    // The texture environments sampling this texture. Adding moves the user to the end
    // of the list (out of any other texture's list); destroying the texture unlinks them
    // all, and they keep its instance ID without further notice.
    void AddTextureUser(TextureUser& user) { m_TextureUsers.PushBack(user.userNode); }
    List<TextureUser>& GetTextureUsers() { return m_TextureUsers; }
    // Copy the mip bias, or the UV scale, into every user and raise its change counter.
    void NotifyMipMapBiasChanged();
    void NotifyUVScaleChanged();

    // The global knobs are stored by GlobalTextureSettings; these carry their effect on
    // the textures. Top mip levels that uploads skip; a change reloads every texture.
    static void SetMasterTextureLimit(int limit);
    static int GetMasterTextureLimit();
    // Reloads every texture the object system knows to the device.
    static void ReloadAllTextures();
    // 0 off, 1 per texture, 2 forced on (other values act as 1). A change sets the user
    // anisotropy limits of the mode and makes every loaded texture apply its settings again.
    static void SetAnisotropicFilteringMode(int mode);
    static int GetAnisotropicFilteringMode();

protected:
    // Also tells the users (NotifyUVScaleChanged).
    void SetUVScale(float x, float y);
    void SetTexelSize(float x, float y);

    GLTextureSettings m_TextureSettings;

private:
    float m_UVScaleX = 1.0f;
    float m_UVScaleY = 1.0f;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    List<TextureUser> m_TextureUsers;
};
