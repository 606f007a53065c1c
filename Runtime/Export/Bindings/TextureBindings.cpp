// QuarnEngine.Texture, Texture2D and Cubemap: sampling settings, script-made textures and
// pixel access. Pixel arrays are script arrays of Color read and written in place by the
// texture; the binding keeps no pointer into them after the call.

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/ScriptPixelCoordinates.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureAtlas.h"
#include "Runtime/Graphics/TextureDecoding.h"
#include "Runtime/Misc/Behaviours/BuildSettings.h"
#include "Runtime/Misc/Behaviours/EngineVersion.h"
#include "Runtime/Mono/BindScriptWrapper.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Utilities/BaseAllocator.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
// The texture behind self, or the engine exception that says its pixels live on the
// device only.
Texture2D& ReadableTextureOrRaise(MonoObject* self)
{
    Texture2D& texture = ScriptWrapperToNativeOrRaise<Texture2D>(self);
    // Raising does not return and skips destructors, so the bindings below call this before they
    // create any local that has one.
    if (!texture.IsReadable())
        RaiseEngineException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You "
                             "can make the texture readable in the Texture Import Settings.",
                             texture.GetName());
    return texture;
}

// A texture made for a script: bound to its twin, or destroyed again when its size or
// format is refused.
template <class T>
void CreateScriptTexture(MonoObject* mono, int width, int height, int format, bool mipmap, int imageCount)
{
    // The class ID comes from T itself, which is what makes the downcast valid.
    auto* texture =
        static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered));
    if (texture == nullptr)
        RaiseEngineException("Failed to create texture because of invalid parameters.");
    // The format is whatever integer the script passed; the cast does not check it, so it is up to
    // InitTexture to refuse it.
    if (!texture->InitTexture(width, height, static_cast<TextureFormat>(format), mipmap ? Texture2D::kMipmapMask : 0,
                              imageCount))
    {
        // Has to happen before the raise, which does not come back: the registered object would
        // otherwise stay alive with nothing referring to it.
        DestroySingleObject(texture);
        RaiseEngineException("Failed to create texture because of invalid parameters.");
    }
    if (mono != nullptr)
        BindScriptWrapper(AsScriptWrapper(mono), texture);
}

// The edge of a cube map's mip level; 0 after a report for a level the texture lacks,
// which is refused before anything is shifted by it.
int CubemapLevelSize(const Texture2D& cubemap, int mipLevel)
{
    if (mipLevel < 0 || mipLevel >= cubemap.GetMipmapCount())
    {
        ErrorString("Invalid mip level");
        return 0;
    }
    // A cube map 256 wide gives 32 at level 3 and 1 at level 8. The lower bound of 1 keeps a valid
    // level from giving 0, which the callers read as a refused level.
    return std::max(cubemap.GetDataWidth() >> mipLevel, 1);
}

// A Color array of count elements that GetPixels fills; null (with nothing made) when
// the count does not fit a managed array.
MonoArray* NewColorArray(std::int64_t count)
{
    // The count must not be negative, because the cast would turn -1 into the largest size.
    // Callers rule that out beforehand.
    return NewScriptArray(CachedManagedClass(&ManagedClassCache::color), static_cast<std::size_t>(count));
}
} // namespace

namespace script_bindings
{
// The texture limit and the anisotropic mode below are static settings shared by all textures, so
// these four bindings take no script object.
std::int32_t Texture_get_masterTextureLimit()
{
    return Texture::GetMasterTextureLimit();
}

void Texture_set_masterTextureLimit(std::int32_t value)
{
    Texture::SetMasterTextureLimit(value);
}

std::int32_t Texture_get_anisotropicFiltering()
{
    return Texture::GetAnisotropicFilteringMode();
}

void Texture_set_anisotropicFiltering(std::int32_t value)
{
    Texture::SetAnisotropicFilteringMode(value);
}

std::int32_t Texture_Internal_GetWidth(MonoObject* mono)
{
    return ScriptWrapperToNativeOrRaise<Texture>(mono).GetDataWidth();
}

std::int32_t Texture_Internal_GetHeight(MonoObject* mono)
{
    return ScriptWrapperToNativeOrRaise<Texture>(mono).GetDataHeight();
}

// The sampling getters read the texture's stored settings, while the setters go through its
// methods instead of writing to that structure.
std::int32_t Texture_get_filterMode(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<Texture>(self).GetSettings().m_FilterMode;
}

void Texture_set_filterMode(MonoObject* self, std::int32_t value)
{
    ScriptWrapperToNativeOrRaise<Texture>(self).SetFilterMode(value);
}

std::int32_t Texture_get_anisoLevel(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<Texture>(self).GetSettings().m_Aniso;
}

void Texture_set_anisoLevel(MonoObject* self, std::int32_t value)
{
    ScriptWrapperToNativeOrRaise<Texture>(self).SetAnisoLevel(value);
}

std::int32_t Texture_get_wrapMode(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<Texture>(self).GetSettings().m_WrapMode;
}

void Texture_set_wrapMode(MonoObject* self, std::int32_t value)
{
    ScriptWrapperToNativeOrRaise<Texture>(self).SetWrapMode(value);
}

float Texture_get_mipMapBias(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<Texture>(self).GetSettings().m_MipBias;
}

void Texture_set_mipMapBias(MonoObject* self, float value)
{
    ScriptWrapperToNativeOrRaise<Texture>(self).SetMipMapBias(value);
}

void Texture_Internal_GetTexelSize(MonoObject* tex, Vector2f* output)
{
    // Resolved before the output is written, so when this raises the caller's vector is unchanged.
    const Texture& texture = ScriptWrapperToNativeOrRaise<Texture>(tex);
    *output = Vector2f{texture.GetTexelSizeX(), texture.GetTexelSizeY()};
}

std::int32_t Texture2D_get_mipmapCount(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<Texture2D>(self).GetMipmapCount();
}

// One image is asked for, where a cube map asks for six through the same helper.
void Texture2D_Internal_Create(MonoObject* mono, std::int32_t width, std::int32_t height, std::int32_t format,
                               ScriptBool mipmap)
{
    CreateScriptTexture<Texture2D>(mono, width, height, format, mipmap != 0, 1);
}

std::int32_t Texture2D_get_format(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<Texture2D>(self).GetTextureFormat();
}

void Texture2D_SetPixel(MonoObject* self, std::int32_t x, std::int32_t y, ColorRGBAf color)
{
    // The leading 0 stands where the cube map bindings pass their face, as a 2D texture has a
    // single image.
    ReadableTextureOrRaise(self).SetPixel(0, x, y, color);
}

ColorRGBAf Texture2D_GetPixel(MonoObject* self, std::int32_t x, std::int32_t y)
{
    return ReadableTextureOrRaise(self).GetPixel(0, x, y);
}

ColorRGBAf Texture2D_GetPixelBilinear(MonoObject* self, float u, float v)
{
    return ReadableTextureOrRaise(self).GetPixelBilinear(u, v);
}

void Texture2D_SetPixels(MonoObject* self, std::int32_t x, std::int32_t y, std::int32_t blockWidth,
                         std::int32_t blockHeight, MonoArray* colors, std::int32_t miplevel)
{
    Texture2D& texture = ReadableTextureOrRaise(self);
    // The element count is passed along with the block size, so the texture can compare the two
    // before it reads. An empty array has no first element to point at, so it goes in as null with
    // a count of 0.
    const int count = ScriptArrayCount(colors);
    texture.SetPixels(x, y, blockWidth, blockHeight, count, count != 0 ? ScriptArrayElements<ColorRGBAf>(colors) : nullptr,
                      miplevel, 0);
}

ScriptBool Texture2D_LoadImage(MonoObject* self, MonoArray* data)
{
    Texture2D& texture = ScriptWrapperToNativeOrRaise<Texture2D>(self);
    const TextureFormat format = texture.GetTextureFormat();
    // Taken from the format the texture has before the load: a texture in one of these three
    // formats passes 2 as the last argument below, and any other passes 0.
    const bool compress = format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
    // Without data the loader is still called, with a null pointer and size 0, and its answer is
    // what the script gets.
    const std::size_t size = ScriptArrayLength(data);
    return ToScriptBool(LoadImageIntoTexture(texture, size != 0 ? ScriptArrayElements<std::uint8_t>(data) : nullptr,
                                             size, compress ? 2 : 0));
}

MonoArray* Texture2D_GetPixels(MonoObject* self, std::int32_t x, std::int32_t y, std::int32_t blockWidth,
                               std::int32_t blockHeight, std::int32_t miplevel)
{
    const Texture2D& texture = ReadableTextureOrRaise(self);
    // Multiplied in 64 bits because the sides come straight from the script: 65536 by 65536 is
    // 4294967296, which does not fit in 32 bits.
    const std::int64_t count = static_cast<std::int64_t>(blockWidth) * blockHeight;
    // An upper bound for every level, as no mip level is larger than the first. For a 64 by 32
    // texture it is 2048: a 100 by 100 request is turned away below, while 2048 by 1 passes and is
    // left to the texture's own checks.
    const std::int64_t largestLevel = static_cast<std::int64_t>(texture.GetDataWidth()) * texture.GetDataHeight();
    // A negative side, or a block larger than the largest level, is one the texture's own
    // checks refuse before they touch the colours: let it report, and hand back no pixels
    // instead of an array sized by the request.
    if (blockWidth < 0 || blockHeight < 0 || count > largestLevel)
    {
        texture.GetPixels(x, y, blockWidth, blockHeight, miplevel, nullptr, 0);
        return NewColorArray(0);
    }
    MonoArray* colors = NewColorArray(count);
    // A block with a zero side returns the empty array without calling the texture, since there is
    // no element whose address could be passed. When the array could not be made, null is
    // returned.
    if (colors != nullptr && count != 0)
        texture.GetPixels(x, y, blockWidth, blockHeight, miplevel, ScriptArrayElements<ColorRGBAf>(colors), 0);
    return colors;
}

void Texture2D_Apply(MonoObject* self, ScriptBool updateMipmaps)
{
    Texture2D& texture = ReadableTextureOrRaise(self);
    // Compressed mip maps are never rebuilt from scripts: that would need a decode and a
    // new compression of every level.
    if (updateMipmaps != 0 && !IsCompressedTextureFormat(texture.GetTextureFormat()))
        texture.UpdateImageData();
    else
        texture.UpdateImageDataDontTouchMipmap();
}

// Takes the format and mip setting from the script and does not ask for a readable texture, unlike
// the variant below that passes just a size.
ScriptBool Texture2D_Resize(MonoObject* self, std::int32_t width, std::int32_t height, std::int32_t format,
                            ScriptBool hasMipMap)
{
    return ToScriptBool(ScriptWrapperToNativeOrRaise<Texture2D>(self).Resize(
        width, height, static_cast<TextureFormat>(format), hasMipMap != 0));
}

ScriptBool Texture2D_Internal_ResizeWH(MonoObject* self, std::int32_t width, std::int32_t height)
{
    return ToScriptBool(ReadableTextureOrRaise(self).Resize(width, height));
}

void Texture2D_Compress(MonoObject* self, ScriptBool highQuality)
{
    ScriptWrapperToNativeOrRaise<Texture2D>(self).Compress(highQuality != 0);
}

// Packs the sources into self and returns one rectangle per source, in the order of the textures
// array. When the packing fails or the array cannot be made the result is null, and the script
// sees no partly filled rectangles.
MonoArray* Texture2D_PackTextures(MonoObject* self, MonoArray* textures, std::int32_t padding,
                                  std::int32_t maximumAtlasSize)
{
    const int count = ScriptArrayCount(textures);
    Texture2D* atlas = nullptr;
    MonoArray* rects = nullptr;
    bool packed = false;
    {
        std::vector<Texture2D*> sources(static_cast<std::size_t>(count), nullptr);
        for (int i = 0; i < count; ++i)
        {
            Texture2D* source = ScriptWrapperToNativeOrNull<Texture2D>(ScriptArrayElements<MonoObject*>(textures)[i]);
            if (source != nullptr && !source->IsReadable())
            {
                ErrorString("Texture atlas needs textures to have Readable flag set!");
                // An unreadable source is reported and then treated like a missing one, so the
                // remaining textures are still packed. Its place in the list stays, which keeps
                // the rectangles lined up with the script's array.
                source = nullptr;
            }
            sources[static_cast<std::size_t>(i)] = source;
        }
        rects = NewScriptArray(CachedManagedClass(&ManagedClassCache::rect), static_cast<std::size_t>(count));
        atlas = ScriptWrapperToNativeOrNull<Texture2D>(self);
        // With no atlas nothing is packed, and the exception waits until the block has ended and
        // the vector is freed.
        if (atlas != nullptr && rects != nullptr)
            packed = PackTextureAtlas(*atlas, maximumAtlasSize, count, sources.data(),
                                      count != 0 ? ScriptArrayElements<Rectf>(rects) : nullptr, padding, true);
    }
    // Raised once the source list is gone: raising skips destructors.
    if (atlas == nullptr)
        RaiseNullReference();
    return packed ? rects : nullptr;
}

void Texture2D_ReadPixels(MonoObject* self, Rectf source, std::int32_t destX, std::int32_t destY,
                          ScriptBool recalculateMipMaps)
{
    Texture2D& texture = ReadableTextureOrRaise(self);
    // Games built before 2.5 expect render textures read the way the device stores them.
    static const std::uint32_t kFlipFromVersion = VersionStringToNumber("2.5a1");
    const BuildSettings* settings = GetBuildSettings();
    // The order matters: the device is only asked once it is known to exist, and the version only
    // once there are build settings. If either is missing, the pixels are read without a flip.
    const bool flip = IsGfxDeviceCreated() && GetGfxDevice().GetInvertProjectionMatrix() && settings != nullptr &&
                      settings->GetVersionNumber() >= kFlipFromVersion;
    // The rectangle arrives as floats and the destination as integers, so each goes through its
    // own conversion helper; none of the script's coordinates reaches ReadPixels as it came in.
    texture.ReadPixels(0, TruncatedScriptPixelCoordinate(source.x), TruncatedScriptPixelCoordinate(source.y),
                       TruncatedScriptPixelCoordinate(source.width), TruncatedScriptPixelCoordinate(source.height),
                       BoundScriptPixelCoordinate(destX), BoundScriptPixelCoordinate(destY), flip,
                       recalculateMipMaps != 0);
}

MonoArray* Texture2D_EncodeToPNG(MonoObject* self)
{
    const Texture2D& texture = ReadableTextureOrRaise(self);
    MonoArray* result = nullptr;
    {
        // The encoded bytes are copied into the managed array before the block ends and frees the
        // vector. If the encoding fails, result stays null and so does the script's array.
        std::vector<std::uint8_t> bytes;
        if (texture.EncodeToPNG(bytes))
            result = NewScriptArrayFromData(bytes.data(), bytes.size(), CachedManagedClass(&ManagedClassCache::systemByte));
    }
    return result;
}

// The face comes first and is passed on as the script gave it, so its range is for the cube map to
// check. No readable check is made here, unlike for 2D textures.
void Cubemap_SetPixel(MonoObject* self, std::int32_t face, std::int32_t x, std::int32_t y, ColorRGBAf color)
{
    ScriptWrapperToNativeOrRaise<Cubemap>(self).SetPixel(face, x, y, color);
}

ColorRGBAf Cubemap_GetPixel(MonoObject* self, std::int32_t face, std::int32_t x, std::int32_t y)
{
    return ScriptWrapperToNativeOrRaise<Cubemap>(self).GetPixel(face, x, y);
}

MonoArray* Cubemap_GetPixels(MonoObject* self, std::int32_t face, std::int32_t miplevel)
{
    const Cubemap& cubemap = ScriptWrapperToNativeOrRaise<Cubemap>(self);
    // A refused level gives 0, so after the report the script gets an empty array and the cube map
    // is not read. A cube map 128 wide gives 64 at level 1, and so 4096 colours.
    const int size = CubemapLevelSize(cubemap, miplevel);
    const std::int64_t count = static_cast<std::int64_t>(size) * size;
    MonoArray* colors = NewColorArray(count);
    if (colors != nullptr && count != 0)
        cubemap.GetPixels(0, 0, size, size, miplevel, ScriptArrayElements<ColorRGBAf>(colors), face);
    return colors;
}

void Cubemap_SetPixels(MonoObject* self, MonoArray* colors, std::int32_t face, std::int32_t miplevel)
{
    Cubemap& cubemap = ScriptWrapperToNativeOrRaise<Cubemap>(self);
    const int size = CubemapLevelSize(cubemap, miplevel);
    // The level has already been reported, so the call ends before the colours are looked at.
    if (size == 0)
        return;
    // Whole faces only: the block covers the full level, and the count goes along so that the cube
    // map can compare it with size times size.
    const int count = ScriptArrayCount(colors);
    cubemap.SetPixels(0, 0, size, size, count, count != 0 ? ScriptArrayElements<ColorRGBAf>(colors) : nullptr,
                      miplevel, face);
}

void Cubemap_Apply(MonoObject* self, ScriptBool updateMipmaps)
{
    Cubemap& cubemap = ScriptWrapperToNativeOrRaise<Cubemap>(self);
    if (updateMipmaps != 0)
        cubemap.UpdateImageData();
    else
        cubemap.UpdateImageDataDontTouchMipmap();
}

// A single size serves as width and height because cube faces are square, and the six images are
// the faces.
void Cubemap_Internal_Create(MonoObject* mono, std::int32_t size, std::int32_t format, ScriptBool mipmap)
{
    CreateScriptTexture<Cubemap>(mono, size, size, format, mipmap != 0, 6);
}
} // namespace script_bindings
