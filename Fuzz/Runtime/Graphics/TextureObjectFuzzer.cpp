// Reads mutated stored texture objects (the texture classes, render textures and the
// lightmap settings) through the fast or the converting reader in either byte order,
// awakes them on the null device (uploads), then reads and writes pixels and applies
// them. A texture that kept data must hold exactly the bytes its fields describe; what
// was read must write back and read back the same. Nothing may crash, leak or touch
// memory outside its buffers.

#include "Fuzz/Runtime/Graphics/TextureObjectFuzzTarget.h"
#include "Runtime/BaseClasses/ObjectModelSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ImageSize.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/fuzz/FuzzCheck.h"
#include "Tools/fuzz/NullDeviceFuzzSetUp.h"
#include "Tools/fuzz/StoredObjectReading.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace
{
// The data a texture keeps is exactly what its fields describe.
void CheckStorage(const Texture2D& texture)
{
    if (texture.GetRawImageData() == nullptr)
        return;
    const std::int64_t imageBytes =
        texture.HasMipMap()
            ? CalculateImageSizeWithMipMaps(texture.GetDataWidth(), texture.GetDataHeight(), texture.GetTextureFormat())
            : CalculateImageSize(texture.GetDataWidth(), texture.GetDataHeight(), texture.GetTextureFormat());
    FUZZ_CHECK(imageBytes == texture.GetCompleteImageSize());
    FUZZ_CHECK(IsValidTextureFormat(texture.GetTextureFormat()));
    FUZZ_CHECK(texture.GetDataWidth() <= Texture2D::kMaxTextureSize && texture.GetDataHeight() <= Texture2D::kMaxTextureSize);
}

void ExercisePixels(Texture2D& texture)
{
    const int width = texture.GetDataWidth();
    const int height = texture.GetDataHeight();
    for (int image = -1; image <= std::min(texture.GetImageCount(), 2); ++image)
    {
        texture.GetPixel(image, width - 1, height / 2);
        texture.GetPixel(image, -3, height + 5);
    }
    texture.GetPixelBilinear(0.3f, 0.7f);
    texture.GetPixelBilinear(-2.5f, 1.0e9f);
    // Rectangles small enough to read whole.
    if (static_cast<std::int64_t>(width) * height <= 4096)
    {
        std::vector<ColorRGBAf> colors(static_cast<std::size_t>(std::max(width * height, 1)));
        for (int level = 0; level <= texture.GetMipmapCount(); ++level)
            texture.GetPixels(0, 0, std::max(width >> level, 1), std::max(height >> level, 1), level, colors.data(), 0);
        texture.GetPixels(1, 1, width - 1, height - 1, 0, colors.data(), 0);
        std::vector<ColorRGBA32> colors32(colors.size());
        texture.GetPixels32(0, colors32.data());
        texture.SetPixels(0, 0, width, height, static_cast<int>(colors.size()), colors.data(), 0, 0);
    }
    texture.SetPixel(0, width / 2, height / 2, ColorRGBAf{0.25f, 0.5f, 0.75f, 1.0f});
    texture.UpdateImageData();
    CheckStorage(texture);
}

void CheckWriteBack(Texture2D& texture, int classID)
{
    std::vector<std::uint8_t> written;
    WriteObjectToBuffer(texture, written);
    FuzzObjectHandle again(classID);
    ReadFuzzedObject(written, classID, false, false, *again.object);
    auto& read = static_cast<Texture2D&>(*again.object);
    FUZZ_CHECK(read.GetDataWidth() == texture.GetDataWidth());
    FUZZ_CHECK(read.GetTextureFormat() == texture.GetTextureFormat());
    FUZZ_CHECK(read.GetCompleteImageSize() == texture.GetCompleteImageSize());
    if (texture.GetRawImageData() != nullptr)
    {
        FUZZ_CHECK(read.GetRawImageData() != nullptr);
        const std::int64_t bytes = static_cast<std::int64_t>(texture.GetImageCount()) * texture.GetCompleteImageSize();
        FUZZ_CHECK(std::memcmp(read.GetRawImageData(), texture.GetRawImageData(), static_cast<std::size_t>(bytes)) == 0);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartNullDeviceFuzzing();
    // The null device accepts every kind of texture, so every upload path runs.
    gGraphicsCaps.hasCubeMap = true;
    gGraphicsCaps.has3DTexture = true;
    gGraphicsCaps.hasTextureRect = true;
    gGraphicsCaps.hasS3TC = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int classID = TextureObjectFuzzClass(data[0]);
    const bool bigEndian = (data[0] & kTextureObjectFuzzBigEndian) != 0;
    const bool safe = (data[0] & kTextureObjectFuzzSafeReader) != 0;
    // A copy of exactly the object's bytes, so reads past them are caught.
    const std::vector<std::uint8_t> bytes(data + 1, data + size);

    FuzzObjectHandle handle(classID);
    ReadFuzzedObject(bytes, classID, bigEndian, safe, *handle.object);
    if (auto* texture = dynamic_cast<Texture2D*>(handle.object))
    {
        CheckStorage(*texture);
        CheckWriteBack(*texture, classID);
        texture->AwakeAfterLoad(AwakeMode::FromFile);
        ExercisePixels(*texture);
        texture->Compress(false);
        CheckStorage(*texture);
        texture->ReloadToGfxDevice();
    }
    else
        handle.object->AwakeAfterLoad(AwakeMode::FromFile);
    if (auto* renderTexture = dynamic_cast<RenderTexture*>(handle.object))
        renderTexture->Release();
    return 0;
}
