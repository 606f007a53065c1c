/*
 * Refuses volumes whose sides are not powers of two before Texture2D allocates them, and sends all
 * slices to the device in one call.
 */
#include "Runtime/Graphics/Texture3D.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ImageSize.h"
#include "Runtime/Math/PowerOfTwo.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_OBJECT_CLASS(Texture3D)

bool Texture3D::InitTexture(int width, int height, TextureFormat format, int flags, int depth)
{
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || !IsPowerOfTwo(depth))
    {
        ErrorStringObject("Texture has non-power of two size", this);
        return false;
    }
    return Texture2D::InitTexture(width, height, format, flags, depth);
}

void Texture3D::UploadTexture(int, bool force)
{
    // Without a device the texture is not marked as uploaded.
    if (!IsGfxDeviceCreated())
        return;
    const Representation& slices = GetScaledCopy();
    if (slices.data == nullptr)
    {
        ErrorString("No Texture memory available to upload");
        return;
    }
    // The slice count takes part because a volume shrinks in depth as well.
    const int mipCount = HasMipMap() ? CalculateMipMapCount(GetGLWidth(), GetGLHeight(), GetImageCount()) : 1;
    GetGfxDevice().UploadTexture3D(GetTextureID(), slices.data, GetGLWidth(), GetGLHeight(), GetImageCount(),
                                   slices.format, mipCount, force);
    ApplySettings();
    SetUploaded();
}
