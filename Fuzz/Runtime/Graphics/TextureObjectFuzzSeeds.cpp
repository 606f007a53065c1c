// Writes the seed files of the texture object fuzzer with the engine's own transfer:
// small textures of several formats, with and without mip maps and of sizes that are and
// are not powers of two, a cube map, a volume, a rectangle texture, a render texture and
// lightmap settings, each in both byte orders and for both readers.
// Usage: TextureObjectFuzzSeeds <corpus folder>
#include "Fuzz/Runtime/Graphics/TextureObjectFuzzTarget.h"
#include "Runtime/BaseClasses/ObjectModelSetup.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureRect.h"
#include "Tools/fuzz/StoredObjectSeeds.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// The flag byte's parts the target reads.
constexpr StoredObjectSeedFlags kSeedFlags{kTextureObjectFuzzClasses, kTextureObjectFuzzClassCount,
                                           kTextureObjectFuzzSafeReader, kTextureObjectFuzzBigEndian};

template <class T>
T* Create()
{
    return static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Unregistered));
}

template <class T>
bool WriteTexture(const std::string& folder, const std::string& name, int width, int height, TextureFormat format,
                  int flags, int images)
{
    T* texture = Create<T>();
    bool ok = texture->InitTexture(width, height, format, flags, images);
    if (ok)
    {
        const std::int64_t bytes = static_cast<std::int64_t>(texture->GetCompleteImageSize()) * texture->GetImageCount();
        for (std::int64_t i = 0; i < bytes; ++i)
            texture->GetRawImageData()[i] = static_cast<std::uint8_t>(i * 37 + 11);
        ok = WriteStoredObjectSeeds(folder, name, *texture, kSeedFlags);
    }
    DeleteObjectWithAllocator(texture);
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    RegisterAllClasses();
    bool ok = true;
    ok &= WriteTexture<Texture2D>(folder, "argb32-6x5", 6, 5, kTexFormatARGB32, 0, 1);
    ok &= WriteTexture<Texture2D>(folder, "rgb24-8x8-mips", 8, 8, kTexFormatRGB24, 1, 1);
    ok &= WriteTexture<Texture2D>(folder, "alpha8-3x7-mips", 3, 7, kTexFormatAlpha8, 1, 1);
    ok &= WriteTexture<Texture2D>(folder, "rgb565-4x2", 4, 2, kTexFormatRGB565, 0, 1);
    ok &= WriteTexture<Texture2D>(folder, "float-2x2", 2, 2, kTexFormatRGBAFloat, 0, 1);
    ok &= WriteTexture<Texture2D>(folder, "dxt1-6x8-mips", 6, 8, kTexFormatDXT1, 1, 1);
    ok &= WriteTexture<Texture2D>(folder, "dxt5-8x4", 8, 4, kTexFormatDXT5, 0, 1);
    ok &= WriteTexture<Cubemap>(folder, "cube-rgb24-4", 4, 4, kTexFormatRGB24, 0, 6);
    ok &= WriteTexture<Texture3D>(folder, "volume-alpha8-4x4x2", 4, 4, kTexFormatAlpha8, 0, 2);
    ok &= WriteTexture<TextureRect>(folder, "rect-argb32-4x2", 4, 2, kTexFormatARGB32, 0, 1);

    RenderTexture* renderTexture = Create<RenderTexture>();
    ok &= WriteStoredObjectSeeds(folder, "render-texture", *renderTexture, kSeedFlags);
    DeleteObjectWithAllocator(renderTexture);
    LightmapSettings* lightmaps = Create<LightmapSettings>();
    std::vector<LightmapData> list(3);
    list[0].m_Lightmap.SetInstanceID(2);
    list[2].m_Lightmap.SetInstanceID(4);
    lightmaps->SetLightmaps(list);
    ok &= WriteStoredObjectSeeds(folder, "lightmaps", *lightmaps, kSeedFlags);
    DeleteObjectWithAllocator(lightmaps);
    return ok ? 0 : 1;
}
