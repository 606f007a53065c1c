/*
 * Narrows Texture2D to six square faces with power-of-two edges and uploads them all in one device
 * call. InitTexture rejects a bad size before it marks the object dirty or initializes the base.
 * UploadTexture ignores its image index and returns silently when there is no device or no cube
 * map support.
 */
#include "Runtime/Graphics/Cubemap.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/PowerOfTwo.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_OBJECT_CLASS(Cubemap)

bool Cubemap::InitTexture(int width, int height, TextureFormat format, int flags, int)
{
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
    {
        ErrorStringObject("Texture has non-power of two size", this);
        return false;
    }
    if (width != height)
    {
        ErrorStringObject("Cubemap faces must be square", this);
        return false;
    }
    SetDirty();
    return Texture2D::InitTexture(width, width, format, flags, 6);
}

void Cubemap::UploadTexture(int, bool force)
{
    if (!gGraphicsCaps.hasCubeMap || !IsGfxDeviceCreated())
        return;
    const Representation& faces = GetScaledCopy();
    if (GetGLWidth() != GetGLHeight() || GetImageCount() != 6)
    {
        AssertString("GetGLWidth() != GetGLHeight() || m_ImageCount != 6");
        // Data read from a file may describe fewer or oblong faces; the device would read
        // past them.
        if (GetImageCount() < 6 || GetGLHeight() < GetGLWidth())
            return;
    }
    if (faces.data == nullptr)
    {
        ErrorString("No Texture memory available to upload");
        return;
    }
    GetGfxDevice().UploadTextureCube(GetTextureID(), faces.data, faces.imageSize, GetGLWidth(), faces.format,
                                     GetUploadMipCount(), force);
    // Applied after every successful upload, so a different wrap mode set in between lasts only
    // until the next one.
    m_TextureSettings.m_WrapMode = 1;
    ApplySettings();
    SetUploaded();
}
