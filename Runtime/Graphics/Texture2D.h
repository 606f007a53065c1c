#pragma once
// The engine's image texture: one or more images in memory, each with an optional mip
// chain, uploaded to the graphics device. Images whose size is not a power of two keep
// two more copies at the next power-of-two size: a filtered scaled copy uploaded under
// the texture ID and a border-padded copy uploaded under the texture ID plus one. For
// power-of-two images both copies are the image data itself.

#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture.h"

#include <cstdint>
#include <vector>

class Texture2D : public Texture
{
    DECLARE_OBJECT_CLASS(Texture2D, Texture, 28)
    DECLARE_OBJECT_SERIALIZE()

public:
    // InitTexture flags.
    enum
    {
        kMipmapMask = 1,
        // Leave the device textures alone and do not mark the object dirty (a freshly
        // created texture has neither).
        kNoDeleteOldStorage = 4,
    };
    static constexpr int kMaxTextureSize = 10000;

    Texture2D(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Texture2D() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    void Reset() override;

    int GetDimension() const override { return m_TextureDimension; }
    bool ExtractImage(ImageReference& destination, int imageIndex) const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetUnscaledTextureID() const override;
    int GetGLWidth() const override { return m_Scaled.width; }
    int GetGLHeight() const override { return m_Scaled.height; }
    void ApplySettings() override;
    bool HasMipMap() const override { return m_MipMap; }
    // Uploads again from memory; a texture whose data lives on the device only is read
    // again from its file, keeping the sampling settings it has now.
    void ReloadToGfxDevice() override;

    // Sends one image with all its levels (the scaled copy, and the padded copy when
    // there is one); force makes the device create the texture anew. A texture that is
    // not readable frees its memory afterwards.
    virtual void UploadTexture(int imageIndex, bool force);
    virtual TextureFormat GetTextureFormat() const { return static_cast<TextureFormat>(m_TextureFormat); }
    // Defines size, format and image count and allocates uninitialised storage; no
    // upload. False (with a report, texture unchanged) for a size above 10000, an
    // invalid format or storage beyond 2 GB.
    virtual bool InitTexture(int width, int height, TextureFormat format, int flags = 0, int imageCount = 1);
    // Rebuilds the mip maps, refreshes the copies, uploads and marks the object dirty.
    virtual void UpdateImageData();
    // The same without rebuilding the mip maps.
    virtual void UpdateImageDataDontTouchMipmap();

    // Redefines the texture (contents are not kept); compressed formats are refused.
    bool Resize(int width, int height, TextureFormat format, bool mipMap);
    bool Resize(int width, int height);
    int GetMipmapCount() const;
    int GetImageCount() const { return m_ImageCount; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool IsNonPowerOfTwo() const { return m_NonPowerOfTwo; }
    bool IsUploaded() const { return m_IsUploaded; }
    int GetCompleteImageSize() const { return m_CompleteImageSize; }
    int GetUploadImageIndex() const { return m_UploadImageIndex; }

    // All images one after another (null when the texture holds no data).
    std::uint8_t* GetRawImageData() { return m_TexData; }
    const std::uint8_t* GetRawImageData() const { return m_TexData; }
    // The start of a mip level of an image, or null when it does not exist.
    std::uint8_t* GetImageLevelData(int imageIndex, int mipLevel);
    // A view of one uncompressed level of one image; false for compressed formats, a
    // texture without data or an image or level it does not have.
    bool GetImageReference(ImageReference* image, int imageIndex, int mipLevel);

    // Copies image imageIndex into the destination: with scale, filtered to its size;
    // without, converted over the overlap and the last column and row repeated beyond.
    // The source level is the smallest one that still covers the destination.
    bool ExtractImageInternal(ImageReference& destination, bool scale, int imageIndex) const;
    // Copies the compressed level that covers width × height as blocks into the
    // destination block image of that size, zero blocks beyond it.
    void ExtractMipLevel(std::uint8_t* destination, int width, int height, int imageIndex) const;

    // Pixel access on the image data kept in memory. Single pixels wrap their coordinates
    // by the wrap mode (repeat or clamp); ARGB32, RGB24 and Alpha8 are read and written,
    // DXT formats read. Failures are reported; colour reads then give white.
    void SetPixel(int imageIndex, int x, int y, const ColorRGBAf& color);
    ColorRGBAf GetPixel(int imageIndex, int x, int y) const;
    // Texel centres sit on whole coordinates (no half-texel offset).
    ColorRGBAf GetPixelBilinear(float u, float v) const;
    // Colours row by row from the rectangle's first row.
    void SetPixels(int x, int y, int width, int height, int colorCount, const ColorRGBAf* colors, int mipLevel,
                   int imageIndex);
    bool GetPixels(int x, int y, int width, int height, int mipLevel, ColorRGBAf* colors, int imageIndex) const;
    // The level of image 0 as RGBA32 pixels of the level's size.
    bool GetPixels32(int mipLevel, ColorRGBA32* colors) const;
    // Copies a rectangle of the current render target into the image at the destination,
    // clipped to the image; optionally flips the image and rebuilds its mip maps. No upload.
    void ReadPixels(int imageIndex, int x, int y, int width, int height, int destinationX, int destinationY, bool flip,
                    bool rebuildMipMaps);
    bool EncodeToPNG(std::vector<std::uint8_t>& bytes) const;
    // Replaces the image with its DXT1 (opaque formats) or DXT5 compression and uploads.
    void Compress(bool highQuality);

    void RebuildMipMaps();
    void CreateScaledMipMaps();
    void UpdateScaledImage();
    // Frees all buffers and deletes the device textures.
    void DeleteGfxTexture();

    // What the device receives for this texture: the scaled copy under the texture ID,
    // the padded copy under ID + 1.
    struct Representation
    {
        std::uint8_t* data = nullptr;
        int width = 0;
        int height = 0;
        TextureFormat format = kTexFormatARGB32;
        int imageSize = 0;
    };
    const Representation& GetScaledCopy() const { return m_Scaled; }
    const Representation& GetPaddedCopy() const { return m_Padded; }

protected:
    // Uploads the scaled copy's image through the device call of the texture's kind.
    virtual void UploadToDevice(int imageIndex, bool create, int mipCount);
    int GetUploadMipCount() const;
    bool IsPaddedCopyUploaded() const { return m_PaddedUploaded; }
    void SetUploaded() { m_IsUploaded = true; }

private:
    template <class TransferFunction>
    void TransferImageData(TransferFunction& transfer);
    // After a read: checks the stored fields against the stored byte count, allocates
    // and fills the data, swaps it when the byte order differs, and rebuilds the copies.
    template <class TransferFunction>
    void ReadImageData(TransferFunction& transfer, std::int32_t byteCount, std::int64_t position);
    bool StoredFieldsMatch(std::int32_t byteCount) const;
    void SwapImageDataBytes();
    void FreeCopies();
    void ClearToEmpty();
    int SourceLevelFor(int destinationWidth, int destinationHeight) const;
    bool IsImageIndexValid(int imageIndex, const char* operation) const;
    // Level 0 of the image as a view; reports and gives false when there is none.
    bool GetLevelZeroView(int imageIndex, ImageReference& view) const;
    ColorRGBAf ReadDXTPixel(int imageIndex, int x, int y) const;
    bool GetDXTPixels(int x, int y, int width, int height, int mipLevel, ColorRGBAf* colors, int imageIndex) const;

    std::uint8_t* m_TexData = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    int m_TextureFormat = kTexFormatARGB32;
    int m_CompleteImageSize = 0;
    Representation m_Scaled;
    Representation m_Padded;
    int m_ImageCount = 0;
    int m_TextureDimension = 0;
    int m_UploadImageIndex = 0;
    bool m_MipMap = false;
    bool m_NonPowerOfTwo = false;
    bool m_IsUploaded = false;
    bool m_PaddedUploaded = false;
    bool m_IsReadable = true;
};

template <class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_CompleteImageSize, "m_CompleteImageSize");
    transfer.Transfer(m_TextureFormat, "m_TextureFormat");
    transfer.Transfer(m_MipMap, "m_MipMap");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    transfer.Transfer(m_ImageCount, "m_ImageCount");
    transfer.Transfer(m_TextureDimension, "m_TextureDimension");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    TransferImageData(transfer);
}

template <class TransferFunction>
void Texture2D::TransferImageData(TransferFunction& transfer)
{
    std::int32_t byteCount = 0;
    std::int64_t position = 0;
    if (transfer.IsWriting() && m_TexData != nullptr)
        byteCount = static_cast<std::int32_t>(static_cast<std::int64_t>(m_ImageCount) * m_CompleteImageSize);
    transfer.TransferTypelessData("image data", byteCount, position);
    if (transfer.IsReading())
        ReadImageData(transfer, byteCount, position);
    else if (transfer.IsWriting())
        transfer.TypelessDataContent(position, 0, byteCount, m_TexData);
}
