/*
 * Limits a Texture2D to power-of-two sides and uploads its scaled copy through the device's
 * rectangle-texture call.
 */
#include "Runtime/Graphics/TextureRect.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/PowerOfTwo.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_OBJECT_CLASS(TextureRect)

bool TextureRect::InitTexture(int width, int height, TextureFormat format, int flags, int imageCount)
{
    // Checked before the base class touches the storage, so a refused size such as 256 × 100
    // leaves the texture as it was.
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
    {
        ErrorStringObject("Texture has non-power of two size", this);
        return false;
    }
    return Texture2D::InitTexture(width, height, format, flags, imageCount);
}

// Rectangle uploads always define the device texture anew.
void TextureRect::UploadTexture(int, bool)
{
    if (!IsGfxDeviceCreated())
        return;
    const Representation& image = GetScaledCopy();
    if (image.data == nullptr)
    {
        ErrorString("No Texture memory available to upload");
        return;
    }
    GetGfxDevice().UploadTextureRect(GetTextureID(), image.data, GetGLWidth(), GetGLHeight(), image.format);
    // Replaces the stored wrap mode with clamp, ahead of ApplySettings so that an earlier repeat
    // mode is not applied.
    m_TextureSettings.m_WrapMode = 1;
    ApplySettings();
    SetUploaded();
}
