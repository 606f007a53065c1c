/*
 * Holds the images of a texture in one buffer, derives from them the two copies the device
 * receives, and uploads those. InitTexture and ReadImageData fill in the fields and allocate
 * m_TexData, CreateScaledMipMaps sets up m_Scaled and m_Padded, UpdateScaledImage fills them, and
 * UploadTexture sends them. That order matters, as each step works on the buffers of the one
 * before. For power-of-two sizes both copies are the same pointer as m_TexData, so FreeCopies has
 * to run before m_TexData is freed or replaced.
 */
#include "Runtime/Graphics/Texture2D.h"

#include "PlatformDependent/Win/LargeBlockMemory.h"
#include "Runtime/BaseClasses/BitUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/DXTBlocks.h"
#include "Runtime/Graphics/DXTDecompression.h"
#include "Runtime/Graphics/ImageSize.h"
#include "Runtime/Math/PowerOfTwo.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

IMPLEMENT_OBJECT_CLASS(Texture2D)
IMPLEMENT_OBJECT_SERIALIZE(Texture2D)

namespace
{
// Storage is addressed with 32-bit image sizes, as the data files store them.
constexpr std::int64_t kMaxStorageBytes = std::numeric_limits<std::int32_t>::max();

// Rounds up to a power of two before taking the logarithm: 5 becomes 8 and gives 3. Values below 1
// count as 1 and give 0.
int CeilLog2(int value)
{
    return FloorLog2(static_cast<std::uint32_t>(NextPowerOfTwo(std::max(value, 1))));
}

// Bytes of one image with or without its whole mip chain; -1 beyond the range.
std::int64_t ImageBytes(int width, int height, TextureFormat format, bool mipMap)
{
    return mipMap ? CalculateImageSizeWithMipMaps(width, height, format) : CalculateImageSize(width, height, format);
}

// imageCount images and one spare pixel (none for compressed formats); contents are
// left uninitialised.
// Images that are filled right away (read from data, scaled copies) start as they come;
// a texture defined afresh starts transparent black, so that nothing of earlier memory
// shows through what scripts make or resize.
std::uint8_t* AllocateImages(std::int64_t imageBytes, int imageCount, TextureFormat format, bool zeroed = false)
{
    // Two images of 64 bytes at 4 bytes per pixel ask for 132 bytes.
    const std::int64_t bytes = imageBytes * imageCount + GetBytesFromTextureFormat(format);
    // An empty texture still asks for one byte, because the callers take a null pointer as a
    // failed allocation.
    const std::size_t size = static_cast<std::size_t>(std::max<std::int64_t>(bytes, 1));
    return zeroed ? AllocateZeroedLargeBlock(size) : AllocateLargeBlock(size);
}

void Swap16(std::uint8_t* data, std::int64_t bytes)
{
    // The bound i + 1 < bytes keeps the pair inside the buffer; an odd last byte stays as it is.
    for (std::int64_t i = 0; i + 1 < bytes; i += 2)
        std::swap(data[i], data[i + 1]);
}

void Swap32(std::uint8_t* data, std::int64_t bytes)
{
    for (std::int64_t i = 0; i + 3 < bytes; i += 4)
    {
        // Reverses the four bytes, so 1 2 3 4 becomes 4 3 2 1.
        std::swap(data[i], data[i + 3]);
        std::swap(data[i + 1], data[i + 2]);
    }
}
} // namespace

Texture2D::Texture2D(BaseAllocator* allocator, ObjectCreationMode mode) : Texture(allocator, mode)
{
}

Texture2D::~Texture2D()
{
    // Frees the buffers even when the device is already gone; only the device calls depend on it.
    DeleteGfxTexture();
}

void Texture2D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

void Texture2D::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // After a read no device texture is left, since ReadImageData deletes it and clears
    // m_IsUploaded. UploadTexture therefore creates a new one without force.
    UploadTexture(m_UploadImageIndex, false);
}

int Texture2D::GetUnscaledTextureID() const
{
    // The second device texture exists only after a padded copy was uploaded; otherwise the
    // texture's own ID already shows the image at its own size.
    return m_PaddedUploaded ? GetTextureID() + 1 : GetTextureID();
}

void Texture2D::ApplySettings()
{
    m_TextureSettings.Apply(GetTextureID(), GetDimension(), HasMipMap(), false);
    // The padded copy is a device texture of its own and needs the same sampling settings, or the
    // two would filter and wrap differently.
    if (m_PaddedUploaded)
        m_TextureSettings.Apply(GetTextureID() + 1, GetDimension(), HasMipMap(), false);
    // Texture users hold their own copy of the mip bias, so they have to be told after the
    // settings change.
    NotifyMipMapBiasChanged();
}

// All arguments are checked before anything is changed, so a refused call keeps the old texture. A
// failed allocation comes after the old storage is gone and leaves the texture empty instead.
bool Texture2D::InitTexture(int width, int height, TextureFormat format, int flags, int imageCount)
{
    // The cast turns a negative size into a huge one (-1 becomes 4294967295), so one comparison
    // rejects both ends. Zero passes.
    if (static_cast<unsigned>(width) > kMaxTextureSize || static_cast<unsigned>(height) > kMaxTextureSize)
    {
        ErrorStringObject("Texture has out of range widht / height", this);
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject("TextureFormat is invalid!", this);
        return false;
    }
    const bool mipMap = (flags & kMipmapMask) != 0;
    const std::int64_t imageBytes = ImageBytes(width, height, format, mipMap);
    // The product is taken in 64 bits. At 10000 x 10000 with 4 bytes per pixel and no mip maps, an
    // image takes 400,000,000 bytes: five images fit below the limit of 2,147,483,647 and six do
    // not.
    if (imageCount < 0 || imageBytes < 0 || imageBytes * imageCount > kMaxStorageBytes)
    {
        ErrorStringObject("Texture is too large", this);
        return false;
    }

    if ((flags & kNoDeleteOldStorage) == 0)
    {
        // This also frees the image data and the copies, not just the device textures.
        DeleteGfxTexture();
        SetDirty();
    }
    else
    {
        // The device textures stay; memory of an earlier definition must not leak.
        FreeCopies();
        FreeLargeBlock(m_TexData);
        m_TexData = nullptr;
    }

    m_MipMap = mipMap;
    m_TextureDimension = 2;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = static_cast<int>(format);
    m_ImageCount = imageCount;
    m_CompleteImageSize = static_cast<int>(imageBytes);
    m_TexData = AllocateImages(imageBytes, imageCount, format, true);
    if (m_TexData == nullptr)
    {
        ErrorStringObject("Texture is too large", this);
        // The fields already describe the new size, so they are reset to agree with the missing
        // data.
        ClearToEmpty();
        return false;
    }
    m_NonPowerOfTwo = !IsPowerOfTwo(width) || !IsPowerOfTwo(height);
    // For a size that is not a power of two this only allocates the copies. UpdateImageData or
    // UpdateImageDataDontTouchMipmap has to fill them before they are uploaded.
    CreateScaledMipMaps();
    m_UploadImageIndex = 0;
    return true;
}

// Brings the fields in line with a texture that has no data. With an image count of 0 the index
// checks refuse any image index. Device textures are not touched here.
void Texture2D::ClearToEmpty()
{
    FreeCopies();
    FreeLargeBlock(m_TexData);
    m_TexData = nullptr;
    m_Width = 0;
    m_Height = 0;
    m_TextureFormat = kTexFormatARGB32;
    m_CompleteImageSize = 0;
    m_ImageCount = 0;
    m_NonPowerOfTwo = false;
    m_Scaled = Representation();
    m_Padded = Representation();
}

// Frees a copy only when it is a buffer of its own. The comparison needs the current m_TexData:
// were that freed and nulled first, a shared pointer would look like a separate copy and be freed
// twice. Sizes and formats of the copies stay, so GetGLWidth and GetGLHeight still answer after
// the memory is released.
void Texture2D::FreeCopies()
{
    if (m_Scaled.data != m_TexData)
        FreeLargeBlock(m_Scaled.data);
    if (m_Padded.data != m_TexData)
        FreeLargeBlock(m_Padded.data);
    m_Scaled.data = nullptr;
    m_Padded.data = nullptr;
}

void Texture2D::DeleteGfxTexture()
{
    FreeCopies();
    FreeLargeBlock(m_TexData);
    m_TexData = nullptr;
    // Without a device there is nothing to delete, but the flag is cleared either way so that a
    // later upload creates the texture anew.
    if (m_IsUploaded && IsGfxDeviceCreated())
        GetGfxDevice().DeleteTexture(GetTextureID());
    m_IsUploaded = false;
    if (m_PaddedUploaded && IsGfxDeviceCreated())
        GetGfxDevice().DeleteTexture(GetTextureID() + 1);
    m_PaddedUploaded = false;
}

void Texture2D::CreateScaledMipMaps()
{
    // A dimension of 1 is turned into 2, the two-dimensional value, before it reaches the device.
    if (m_TextureDimension == 1)
        m_TextureDimension = 2;
    FreeCopies();
    const TextureFormat format = GetTextureFormat();
    if (!m_NonPowerOfTwo)
    {
        // No second buffer is needed: the copies share the image data, and a change to the pixels
        // shows in them at once.
        m_Scaled = Representation{m_TexData, m_Width, m_Height, format, m_CompleteImageSize};
        m_Padded = m_Scaled;
        SetTexelSize(1.0f / static_cast<float>(m_Width), 1.0f / static_cast<float>(m_Height));
        return;
    }

    // An image of 100 x 60 gets copies of 128 x 64. The texel size follows the copy, because that
    // is what the device samples.
    const int width = NextPowerOfTwo(m_Width);
    const int height = NextPowerOfTwo(m_Height);
    SetTexelSize(1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
    const auto makeCopy = [&](TextureFormat copyFormat) {
        Representation copy{nullptr, width, height, copyFormat, 0};
        const std::int64_t imageBytes = ImageBytes(width, height, copyFormat, m_MipMap);
        // The next power of two of a size up to 10000 keeps every copy within range.
        copy.imageSize = static_cast<int>(imageBytes);
        // A copy that would be too large keeps a null pointer. UpdateScaledImage then does nothing
        // and UploadTexture reports the missing memory.
        if (imageBytes >= 0 && imageBytes * m_ImageCount <= kMaxStorageBytes)
            copy.data = AllocateImages(imageBytes, m_ImageCount, copyFormat);
        return copy;
    };
    // Scaling filters single pixels, which compressed blocks do not offer, so the scaled copy of a
    // compressed image is RGBA32. The padded copy keeps the blocks and their format.
    m_Scaled = makeCopy(IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format);
    m_Padded = makeCopy(format);
}

// Compares sizes rounded up to powers of two and takes the smaller of the two level differences.
// For a 100 x 60 image and a 64 x 32 destination both are 1 (7 - 6 and 6 - 5), so level 1 of 50 x
// 30 is used. A larger destination gives a negative difference and so level 0, and the last line
// keeps the level within the existing chain.
int Texture2D::SourceLevelFor(int destinationWidth, int destinationHeight) const
{
    const int byWidth = CeilLog2(m_Width) - CeilLog2(destinationWidth);
    const int byHeight = CeilLog2(m_Height) - CeilLog2(destinationHeight);
    const int level = std::max(0, std::min(byWidth, byHeight));
    return std::min(level, GetMipmapCount() - 1);
}

std::uint8_t* Texture2D::GetImageLevelData(int imageIndex, int mipLevel)
{
    // An image without pixels has no levels, though level sizes count at least 1 pixel.
    if (m_TexData == nullptr || m_Width <= 0 || m_Height <= 0 || imageIndex < 0 || imageIndex >= m_ImageCount || mipLevel < 0 ||
        mipLevel >= GetMipmapCount())
        return nullptr;
    // Skips the images before this one, then the larger levels of this image. For 4 x 4 pixels of
    // 4 bytes with mip maps an image takes 64 + 16 + 4 = 84 bytes, so level 1 of image 1 starts at
    // 84 + 64 = 148.
    const std::int64_t offset = static_cast<std::int64_t>(imageIndex) * m_CompleteImageSize +
                                CalculateMipChainSize(m_Width, m_Height, GetTextureFormat(), mipLevel);
    return m_TexData + offset;
}

bool Texture2D::GetImageReference(ImageReference* image, int imageIndex, int mipLevel)
{
    // Compressed data has no rows of pixels that a view could describe.
    if (IsCompressedTextureFormat(GetTextureFormat()))
        return false;
    std::uint8_t* level = GetImageLevelData(imageIndex, mipLevel);
    if (level == nullptr)
        return false;
    // Halving stops at one pixel: level 2 of an 8 x 2 image is 2 x 1. The view points into the
    // texture's own buffer and is valid only until that is freed or redefined.
    const int width = std::max(m_Width >> mipLevel, 1);
    const int height = std::max(m_Height >> mipLevel, 1);
    *image = ImageReference(width, height, width * GetBytesFromTextureFormat(GetTextureFormat()), GetTextureFormat(),
                            level);
    return true;
}

bool Texture2D::ExtractImage(ImageReference& destination, int imageIndex) const
{
    return ExtractImageInternal(destination, true, imageIndex);
}

bool Texture2D::ExtractImageInternal(ImageReference& destination, bool scale, int imageIndex) const
{
    // The data is also gone once a texture that is not readable has been uploaded.
    if (m_TexData == nullptr)
    {
        ErrorString("Texture is not accessable.");
        return false;
    }
    if (imageIndex < 0 || imageIndex >= m_ImageCount)
        return false;
    // With no pixels to copy the destination is cleared, although the result is false.
    if (m_Width <= 0 || m_Height <= 0)
    {
        destination.ClearImage(ColorRGBA32{}, 3);
        return false;
    }
    const int level = SourceLevelFor(destination.GetWidth(), destination.GetHeight());
    const int width = std::max(m_Width >> level, 1);
    const int height = std::max(m_Height >> level, 1);
    const TextureFormat format = GetTextureFormat();
    std::uint8_t* levelData = const_cast<Texture2D*>(this)->GetImageLevelData(imageIndex, level);

    // Declared outside the branch because source points into its pixels until the blit below is
    // done.
    std::unique_ptr<Image> decoded;
    ImageReference source;
    if (IsCompressedTextureFormat(format))
    {
        // Whole blocks are decoded; the level-sized corner is the source.
        decoded = std::make_unique<Image>((width + 3) & ~3, (height + 3) & ~3, kTexFormatRGBA32);
        // A 50 x 30 level is decoded into 52 x 32 pixels, and the clip then drops the two extra
        // columns and rows.
        DecompressDXTImage(format, width, height, levelData, decoded->GetWidth(),
                           reinterpret_cast<std::uint32_t*>(decoded->GetImageData()));
        source = decoded->ClipImage(0, 0, width, height);
    }
    else
        source = ImageReference(width, height, width * GetBytesFromTextureFormat(format), format, levelData);

    if (scale)
        destination.BlitImage(source, 2);
    else
    {
        destination.BlitImage(source, 0);
        // The size passed is the part the blit covered. With 50 x 30 pixels in a 64 x 32
        // destination, columns from 50 and rows from 30 are filled from the border.
        PadImageBorder(destination, std::min(width, destination.GetWidth()), std::min(height, destination.GetHeight()));
    }
    return true;
}

// Moves blocks without decoding them, so the destination needs room for width x height in the
// texture's own format.
void Texture2D::ExtractMipLevel(std::uint8_t* destination, int width, int height, int imageIndex) const
{
    if (m_TexData == nullptr)
    {
        ErrorString("Texture data can not be accessed");
        return;
    }
    if (imageIndex < 0 || imageIndex >= m_ImageCount)
        return;
    const TextureFormat format = GetTextureFormat();
    if (format != kTexFormatDXT1 && format != kTexFormatDXT3 && format != kTexFormatDXT5)
    {
        // PVRTC data is not laid out in 4 x 4 blocks, so it cannot be padded block by
        // block; the padded level stays empty.
        const std::int64_t bytes = CalculateImageSize(width, height, format);
        // The size can be -1 when out of range; cast directly to an unsigned type it would become
        // an enormous length.
        std::memset(destination, 0, static_cast<std::size_t>(std::max<std::int64_t>(bytes, 0)));
        return;
    }
    const int level = SourceLevelFor(width, height);
    const std::uint8_t* source = const_cast<Texture2D*>(this)->GetImageLevelData(imageIndex, level);
    if (source == nullptr)
        return;
    CopyDXTBlocksPadded(format, source, std::max(m_Width >> level, 1), std::max(m_Height >> level, 1),
                        destination, width, height, true);
}

void Texture2D::UpdateScaledImage()
{
    // Power-of-two images have nothing to refresh, as their copies are the image data itself.
    if (!m_NonPowerOfTwo || m_Scaled.data == nullptr || m_Padded.data == nullptr)
        return;
    // Counted on the size of the copy: 128 x 64 halves down to 1 x 1 in 8 levels. If the image's
    // own chain is shorter, SourceLevelFor stops at its last level.
    const int mipCount = m_MipMap ? CalculateMipMapCount(m_Scaled.width, m_Scaled.height, 1) : 1;
    const bool compressed = IsCompressedTextureFormat(GetTextureFormat());
    for (int image = 0; image < m_ImageCount; ++image)
    {
        for (int level = 0; level < mipCount; ++level)
        {
            const int width = std::max(m_Scaled.width >> level, 1);
            const int height = std::max(m_Scaled.height >> level, 1);
            // Each copy is addressed with its own image size and format, because the two differ
            // for compressed textures.
            const auto levelStart = [&](const Representation& copy) {
                return copy.data + static_cast<std::int64_t>(image) * copy.imageSize +
                       CalculateMipChainSize(copy.width, copy.height, copy.format, level);
            };
            ImageReference scaled(width, height, width * GetBytesFromTextureFormat(m_Scaled.format), m_Scaled.format,
                                  levelStart(m_Scaled));
            ExtractImageInternal(scaled, true, image);
            if (compressed)
                ExtractMipLevel(levelStart(m_Padded), width, height, image);
            else
            {
                ImageReference padded(width, height, width * GetBytesFromTextureFormat(m_Padded.format),
                                      m_Padded.format, levelStart(m_Padded));
                ExtractImageInternal(padded, false, image);
            }
        }
    }
}

int Texture2D::GetUploadMipCount() const
{
    // Uses the size of the copies, which is what the device receives, and not that of the image as
    // GetMipmapCount does.
    return m_MipMap ? CalculateMipMapCount(m_Scaled.width, m_Scaled.height, 1) : 1;
}

void Texture2D::UploadTexture(int imageIndex, bool force)
{
    // All three pointers are needed: the copies are what is sent, and they are null after a failed
    // allocation or once the memory was released.
    if (m_TexData == nullptr || m_Scaled.data == nullptr || m_Padded.data == nullptr)
    {
        ErrorString("No Texture memory available to upload");
        return;
    }
    if (imageIndex < 0 || imageIndex >= m_ImageCount)
    {
        ErrorStringObject("Texture has no image to upload at this index", this);
        return;
    }
    // Tools that read data without a device keep the texture in memory.
    if (!IsGfxDeviceCreated())
        return;
    UploadToDevice(imageIndex, force || !m_IsUploaded, GetUploadMipCount());

    // Reached only after the data went to the device. From here on the pixels can come back only
    // by reading the file again, which ReloadToGfxDevice does. The copies go first, while
    // m_TexData can still be compared with them.
    if (!m_IsReadable)
    {
        FreeCopies();
        FreeLargeBlock(m_TexData);
        m_TexData = nullptr;
        m_CompleteImageSize = 0;
    }
}

void Texture2D::UploadToDevice(int imageIndex, bool create, int mipCount)
{
    GfxDevice& device = GetGfxDevice();
    device.UploadTexture2D(GetTextureID(), GetDimension(), m_Scaled.data + static_cast<std::int64_t>(imageIndex) * m_Scaled.imageSize,
                           m_Scaled.width, m_Scaled.height, m_Scaled.format, mipCount, create,
                           Texture::GetMasterTextureLimit());
    m_TextureSettings.Apply(GetTextureID(), GetDimension(), m_MipMap, false);
    m_IsUploaded = true;

    if (m_NonPowerOfTwo)
    {
        // The padded texture can be missing while the main one exists, for instance when the
        // texture had a power-of-two size before, so its creation is decided separately.
        const bool createPadded = create || !m_PaddedUploaded;
        m_PaddedUploaded = true;
        device.UploadTexture2D(GetTextureID() + 1, GetDimension(),
                               m_Padded.data + static_cast<std::int64_t>(imageIndex) * m_Padded.imageSize, m_Padded.width,
                               m_Padded.height, m_Padded.format, mipCount, createPadded, Texture::GetMasterTextureLimit());
        m_TextureSettings.Apply(GetTextureID() + 1, GetDimension(), m_MipMap, false);
    }
}

void Texture2D::ReloadToGfxDevice()
{
    if (IsGfxDeviceCreated())
    {
        if (m_IsUploaded)
            GetGfxDevice().DeleteTexture(GetTextureID());
        if (m_PaddedUploaded)
            GetGfxDevice().DeleteTexture(GetTextureID() + 1);
    }
    // The upload is forced because the device textures were just deleted while m_IsUploaded may
    // still be set.
    if (m_TexData != nullptr || m_IsReadable)
    {
        UploadTexture(m_UploadImageIndex, true);
        return;
    }
    // Reading the object again overwrites the settings with those in the file, so the current ones
    // are kept aside, put back and applied.
    const GLTextureSettings settings = m_TextureSettings;
    if (PersistentManager* manager = GetPersistentManager())
        manager->RereadObjectFromFile(*this);
    m_TextureSettings = settings;
    ApplySettings();
}

int Texture2D::GetMipmapCount() const
{
    return m_MipMap ? CalculateMipMapCount(m_Width, m_Height, 1) : 1;
}

void Texture2D::RebuildMipMaps()
{
    if (m_TexData == nullptr || !m_MipMap || m_Width <= 0 || m_Height <= 0)
        return;
    if (IsCompressedTextureFormat(GetTextureFormat()))
    {
        ErrorString("Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    const int bytesPerPixel = GetBytesFromTextureFormat(GetTextureFormat());
    // Each image carries its own chain, rebuilt in place from its level 0. The copies and the
    // device do not see the result until UpdateScaledImage and an upload follow.
    for (int image = 0; image < m_ImageCount; ++image)
        BuildMipMaps(m_TexData + static_cast<std::int64_t>(image) * m_CompleteImageSize, m_Width, m_Height, 1,
                     bytesPerPixel, GetTextureFormat());
}

void Texture2D::UpdateImageData()
{
    // The mip maps come first, since the copies take their smaller levels from them. For
    // compressed formats this step only reports an error and the rest still runs.
    RebuildMipMaps();
    UpdateImageDataDontTouchMipmap();
}

void Texture2D::UpdateImageDataDontTouchMipmap()
{
    // The copies have to be refreshed before the upload, which sends them and may then free the
    // image data they are made from.
    UpdateScaledImage();
    UploadTexture(m_UploadImageIndex, false);
    SetDirty();
}

bool Texture2D::Resize(int width, int height, TextureFormat format, bool mipMap)
{
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject("Can't resize to a compressed texture format", this);
        return false;
    }
    // The result has a single image, whatever the count was before. It reaches the device only
    // with a later upload.
    return InitTexture(width, height, format, mipMap ? kMipmapMask : 0, 1);
}

bool Texture2D::Resize(int width, int height)
{
    // Keeps format and mip map choice, so a texture in a compressed format is refused here as
    // well.
    return Resize(width, height, GetTextureFormat(), m_MipMap);
}

// Guards the read that follows: the buffer is sized from the fields, but byteCount bytes are
// written into it. Two images of 64 bytes pass only with a stored size of 64 and a byte count of
// 128.
bool Texture2D::StoredFieldsMatch(std::int32_t byteCount) const
{
    if (static_cast<unsigned>(m_Width) > kMaxTextureSize || static_cast<unsigned>(m_Height) > kMaxTextureSize ||
        !IsValidTextureFormat(GetTextureFormat()) || m_ImageCount < 0)
        return false;
    const std::int64_t imageBytes = ImageBytes(m_Width, m_Height, GetTextureFormat(), m_MipMap);
    // Images without bytes would let any count through, and the copies of a size that is
    // not a power of two take room for every one of them.
    if (imageBytes == 0 && m_ImageCount > 1)
        return false;
    return imageBytes >= 0 && imageBytes == m_CompleteImageSize &&
           imageBytes * m_ImageCount == static_cast<std::int64_t>(byteCount);
}

void Texture2D::SwapImageDataBytes()
{
    const std::int64_t bytes = static_cast<std::int64_t>(m_ImageCount) * m_CompleteImageSize;
    switch (GetTextureFormat())
    {
    // These formats pack a pixel into one 16-bit unit, so bytes are swapped in pairs.
    case kTexFormatARGB4444:
    case kTexFormatRGB565:
    case kTexFormatAlpha16:
        Swap16(m_TexData, bytes);
        break;
    // Each channel is a 32-bit float and is reversed on its own.
    case kTexFormatRGBAFloat:
        Swap32(m_TexData, bytes);
        break;
    default:
        break;
    }
}

template <class TransferFunction>
void Texture2D::ReadImageData(TransferFunction& transfer, std::int32_t byteCount, std::int64_t position)
{
    // The fields just read describe the new data; the old buffers go first.
    DeleteGfxTexture();
    if (!StoredFieldsMatch(byteCount))
    {
        ErrorStringObject("Texture data does not match its size and format", this);
        ClearToEmpty();
        return;
    }
    m_TexData = AllocateImages(m_CompleteImageSize, m_ImageCount, GetTextureFormat());
    if (m_TexData == nullptr)
    {
        ErrorStringObject("Texture is too large", this);
        ClearToEmpty();
        return;
    }
    // byteCount equals image size times image count here, so the content fits the buffer exactly,
    // apart from the spare pixel.
    transfer.TypelessDataContent(position, 0, byteCount, m_TexData);
    // The swap has to come before the copies are made, because they are converted and filtered
    // from these pixels.
    if (transfer.ConvertEndianess())
        SwapImageDataBytes();
    // This flag is not stored in the data, and CreateScaledMipMaps depends on it to choose between
    // sharing and allocating. The upload is left to AwakeAfterLoad.
    m_NonPowerOfTwo = !IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height);
    CreateScaledMipMaps();
    UpdateScaledImage();
}
