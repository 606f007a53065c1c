/*
 * Keeps the blend weights of a terrain's layers in alphamap textures, four layers to a texture and
 * one per colour channel, and mixes the layer textures by those weights into a single base-map
 * texture. Changing the layer list or a resolution recomputes the base map at once, while writing
 * weights only marks it dirty until RecalculateBaseMapIfDirty is called. The recompute runs on the
 * CPU: it copies one mip of each layer and the alphamaps into memory, walks them in fixed point to
 * fill mip 0, then rebuilds the smaller mips. Giving the texture an instance ID and uploading it
 * is a separate, optional last step.
 */
#include "Runtime/Terrain/SplatDatabase.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Math/Scalar.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/FormatString.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr int kBaseMapHideFlags = 13;
// One whole texel in 16.16 fixed point: the upper 16 bits count texels, the lower 16 hold the
// fraction.
constexpr int kOneStep = 65536;

// Rounds up, so 0 layers need no texture, 1 to 4 need one and 5 need two.
int LayerGroupCount(int splats)
{
    return (splats + 3) / 4;
}

// A float turned into an int only when it is finite; out-of-range values saturate.
int ToIntOr(double value, int fallback)
{
    // Converting NaN, an infinity or an out-of-range value to int is undefined in C++, so each of
    // these is dealt with before the cast at the end.
    if (!std::isfinite(value))
        return fallback;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

// How one layer's texture is walked across the base map: one mip level chosen so that about
// one of its texels falls on a base-map texel, positions in 16.16 fixed point wrapped by mask.
struct SplatSampler
{
    std::vector<ColorRGBA32> texels;
    // Row length of texels, used as the stride in Current.
    int width = 1;
    std::uint32_t stepX = 0;
    std::uint32_t stepY = 0;
    // The masks are the level size in fixed point minus one. An AND with them cannot exceed the
    // mask, so the whole part stays below the width or height; for power-of-two sizes this is an
    // exact repeat.
    std::uint32_t maskX = 0;
    std::uint32_t maskY = 0;
    // The x position each base-map row starts from; the blend puts x back to it after every row.
    std::uint32_t startX = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;

    // Needs a filled texels array. The fractions are dropped, so this is the nearest lower texel
    // without filtering.
    const ColorRGBA32& Current() const { return texels[(y >> 16) * static_cast<std::uint32_t>(width) + (x >> 16)]; }
};

// Steps of one axis: a tile size that is not finite and above zero, or a terrain size that
// gives no finite step, walks one texel per base-map texel.
std::uint32_t AxisStep(int mipSize, float repetitions, int baseResolution, bool tileValid)
{
    if (!tileValid)
        return kOneStep;
    // With a 128-texel level, 10 repetitions and a base map of 512, this is 128 * 10 / 512 = 2.5
    // texels per pixel, or 163840 in fixed point.
    const float step = static_cast<float>(mipSize) * repetitions / static_cast<float>(baseResolution) * 65536.0f;
    const int value = ToIntOr(step, kOneStep);
    // A negative step would become a huge unsigned one; at 0 the sampler stays on one texel
    // instead.
    return static_cast<std::uint32_t>(std::max(value, 0));
}

// How many base-map texels one tile covers along an axis: 512 texels over 10 repetitions give 51.
// The result is at least 1 because PrepareSampler divides by it, and 0 repetitions end there too,
// through the infinity fallback.
int TexelsPerRepetition(int baseResolution, float repetitions, bool tileValid)
{
    if (!tileValid)
        return 1;
    return std::max(1, ToIntOr(static_cast<float>(baseResolution) / repetitions, 1));
}

// Copies the chosen mip of the layer's texture into the sampler and sets its steps, masks and
// start. When the pixels can't be read it logs an error and keeps the default-coloured texels, so
// the sampler can still be walked; the answer is true either way.
bool PrepareSampler(SplatSampler& sampler, Texture2D* texture, const SplatPrototype& splat, const Vector3f& size,
                    int baseResolution, Object* owner)
{
    // tileSize has two components, and its y runs along the terrain's z axis. The flags also guard
    // the divisions below against a zero tile size.
    const bool tileXValid = std::isfinite(splat.tileSize.x) && splat.tileSize.x > 0.0f;
    const bool tileZValid = std::isfinite(splat.tileSize.y) && splat.tileSize.y > 0.0f;
    const float repetitionsX = tileXValid ? size.x / splat.tileSize.x : 0.0f;
    const float repetitionsZ = tileZValid ? size.z / splat.tileSize.y : 0.0f;
    const int w = texture->GetDataWidth();
    const int h = texture->GetDataHeight();
    const int ux = TexelsPerRepetition(baseResolution, repetitionsX, tileXValid);
    const int uz = TexelsPerRepetition(baseResolution, repetitionsZ, tileZValid);
    // Source texels per base-map texel over one tile. A 1024 x 1024 texture with 51 x 51 covered
    // texels gives 1048576 / 2601 = 403; half of log2(403) is about 4.3, so mip 4 with 64 texels a
    // side is taken. The product is formed in 64 bits so that large sizes don't overflow.
    const std::int64_t area = static_cast<std::int64_t>(h) * w / (static_cast<std::int64_t>(ux) * uz);
    // An area of 0 means the tile is magnified; it takes the full-size mip and keeps log2 away
    // from 0.
    int mip = area > 0 ? ToIntOr(std::log2(static_cast<float>(area)) / 2.0f, 0) : 0;
    mip = Clamp(mip, 0, std::max(texture->GetMipmapCount() - 1, 0));

    // Two sizes are kept apart here: level holds the mip at its true size, while the sampled
    // buffer is never smaller than the format's minimum. Rows are copied one by one below because
    // the two strides can differ.
    const int minimum = GetMinimumTextureMipSize(texture->GetTextureFormat());
    const int levelWidth = std::max(w >> mip, 1);
    const int levelHeight = std::max(h >> mip, 1);
    const int mipWidth = std::max(w >> mip, minimum);
    const int mipHeight = std::max(h >> mip, minimum);
    sampler.width = mipWidth;
    sampler.texels.assign(static_cast<std::size_t>(mipWidth) * mipHeight, ColorRGBA32{});
    std::vector<ColorRGBA32> level(static_cast<std::size_t>(levelWidth) * levelHeight);
    if (w > 0 && h > 0 && texture->GetPixels32(mip, level.data()))
    {
        // A level smaller than the format's smallest block sits in the corner of the block.
        for (int row = 0; row < std::min(levelHeight, mipHeight); ++row)
            std::memcpy(&sampler.texels[static_cast<std::size_t>(row) * mipWidth],
                        &level[static_cast<std::size_t>(row) * levelWidth],
                        sizeof(ColorRGBA32) * static_cast<std::size_t>(std::min(levelWidth, mipWidth)));
    }
    else
    {
        ErrorStringObject("Failed to get pixels of splat texture", owner);
    }

    sampler.stepX = AxisStep(mipWidth, repetitionsX, baseResolution, tileXValid);
    sampler.stepY = AxisStep(mipHeight, repetitionsZ, baseResolution, tileZValid);
    // For a 64-texel level the mask is 64 * 65536 - 1 = 4194303, whose whole part is 63, the last
    // column.
    sampler.maskX = static_cast<std::uint32_t>(mipWidth) * kOneStep - 1u;
    sampler.maskY = static_cast<std::uint32_t>(mipHeight) * kOneStep - 1u;
    // Starting half a step in samples the middle of the stretch each base-map texel covers, not
    // its edge. The mask brings the start back inside when half a step is longer than the level.
    sampler.startX = (sampler.stepX / 2u) & sampler.maskX;
    sampler.x = sampler.startX;
    sampler.y = (sampler.stepY / 2u) & sampler.maskY;
    return true;
}

// Steps and masks keep their zero defaults, so Current reads the single white texel wherever the
// blend has got to.
void PrepareWhiteSampler(SplatSampler& sampler)
{
    sampler.texels.assign(1, ColorRGBA32{255, 255, 255, 255});
    sampler.width = 1;
}

// The alphamap texels of one layer group, read at the texture's own size.
struct AlphamapTexels
{
    // Stays empty when the texture is missing or has no size; the blend then uses weight 0 for the
    // layers of that group.
    std::vector<ColorRGBA32> texels;
    int width = 0;
    int height = 0;
};
} // namespace

// The base map is owned here and may be in one of two states. Once UploadBaseMap has given it an
// instance ID it is destroyed as a registered object; before that its ID is 0 and it is freed
// directly. The alphamap textures are not destroyed here.
SplatDatabase::~SplatDatabase()
{
    if (m_BaseMap != nullptr)
    {
        if (m_BaseMap->GetInstanceID() != 0)
            DestroySingleObject(m_BaseMap);
        else
            DeleteObjectWithAllocator(m_BaseMap);
    }
}

// The fields may lie outside the allowed range after this. RecalculateBaseMap clamps both for its
// own use, but CreateAlphamapTexture takes the stored alphamap resolution as it stands.
void SplatDatabase::SetResolutionsUnchecked(int alphamapResolution, int baseMapResolution)
{
    m_AlphamapResolution = alphamapResolution;
    m_BaseMapResolution = baseMapResolution;
}

// Only the two numbers change. Loaded alphamaps keep their own size, and RecalculateBaseMap scales
// its lookups to fit them.
void SplatDatabase::ValidateAfterLoad()
{
    m_AlphamapResolution = Clamp(m_AlphamapResolution, kMinimumResolution, kMaximumResolution);
    m_BaseMapResolution = Clamp(m_BaseMapResolution, kMinimumResolution, kMaximumResolution);
}

// The stored list may be longer than the limit: 130 layers answer 128, and the last two stay in
// the list unused.
int SplatDatabase::GetUsableSplatCount() const
{
    return std::min(static_cast<int>(m_Splats.size()), kMaximumSplats);
}

Texture2D* SplatDatabase::GetAlphamapTexture(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_AlphaTextures.size())
        return nullptr;
    return m_AlphaTextures[static_cast<std::size_t>(index)].Resolve();
}

// Makes a registered square texture with mips at the stored alphamap resolution, with every texel
// set to one set of weights. If its image can't be reached the error is logged and the texture is
// still returned.
Texture2D* SplatDatabase::CreateAlphamapTexture(int index, const ColorRGBA32& fill)
{
    auto* texture =
        static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    texture->Resize(m_AlphamapResolution, m_AlphamapResolution, kTexFormatARGB32, true);
    ImageReference image;
    if (texture->GetImageReference(&image, 0, 0))
    {
        image.ClearImage(fill, 3);
        texture->UpdateImageData();
    }
    else
    {
        ErrorStringObject("Unable to retrieve image reference", m_Owner);
    }
    texture->SetName(FormatString("SplatAlpha %d", index).c_str());
    return texture;
}

bool SplatDatabase::CreateMissingAlphamaps()
{
    // Layers past the limit are never blended or drawn: a file listing more gets no
    // textures for them.
    const std::size_t needed = static_cast<std::size_t>(LayerGroupCount(GetUsableSplatCount()));
    // The added entries are empty references, which the loop below then fills like any other that
    // does not resolve.
    if (m_AlphaTextures.size() < needed)
        m_AlphaTextures.resize(needed);
    bool created = false;
    for (std::size_t k = 0; k < needed; ++k)
    {
        if (m_AlphaTextures[k].Resolve() != nullptr)
            continue;
        // Red is the first layer of a group, so the first texture gives layer 0 full weight and
        // the others give their layers none.
        const ColorRGBA32 fill = k == 0 ? ColorRGBA32{255, 0, 0, 0} : ColorRGBA32{0, 0, 0, 0};
        m_AlphaTextures[k] = CreateAlphamapTexture(static_cast<int>(k), fill);
        created = true;
    }
    // The base map is only marked here; recomputing it is left to a later call.
    if (created)
        m_BaseMapDirty = true;
    return created;
}

void SplatDatabase::SetSplatPrototypes(const std::vector<SplatPrototype>& prototypes)
{
    // Counted from the new list, because m_Splats still holds the old one while the textures are
    // adjusted.
    const int usable = static_cast<int>(std::min<std::size_t>(prototypes.size(), kMaximumSplats));
    const std::size_t needed = static_cast<std::size_t>(LayerGroupCount(usable));
    while (m_AlphaTextures.size() < needed)
    {
        // Only a list that was empty gets a texture full of layer 0. Going from 5 to 9 layers adds
        // a third texture of zeros, so existing weights keep their sum and the new layers start
        // invisible.
        const bool first = m_AlphaTextures.empty();
        const int index = static_cast<int>(m_AlphaTextures.size());
        m_AlphaTextures.emplace_back(
            CreateAlphamapTexture(index, first ? ColorRGBA32{255, 0, 0, 0} : ColorRGBA32{0, 0, 0, 0}));
    }
    // Groups are dropped from the back, so the textures that remain keep their place and their
    // layers.
    while (m_AlphaTextures.size() > needed)
    {
        DestroySingleObject(m_AlphaTextures.back().Resolve());
        m_AlphaTextures.pop_back();
    }
    m_Splats = prototypes;
    // Must follow the assignment, since the blend reads m_Splats. Users are told last, when the
    // list, the alphamaps and the base map already agree.
    RecalculateBaseMap(true);
    m_Owner->SetDirty();
    m_Owner->UpdateUsers(TerrainData::kSplatPrototypesChanged);
}

namespace
{
// Walks the alphamap textures that hold the layers of a block of the given size, with a
// block of colours to fill or read and the number of layers the texture holds. Missing
// textures are passed over.
template <class Visit>
bool ForEachAlphamapBlock(const SplatDatabase& database, int width, int height, Visit visit)
{
    // This is the length of the whole list, not the usable count, and it is also the number of
    // floats per texel in the callers' weight arrays.
    const int layers = static_cast<int>(database.GetSplatPrototypes().size());
    if (width <= 0 || height <= 0 || layers == 0)
        return false;
    // One block serves all textures in turn, so a visitor that reads from it must fill it first.
    std::vector<ColorRGBAf> block(static_cast<std::size_t>(width) * height);
    // With 6 layers the visitor runs for k = 0 with 4 channels and for k = 1 with 2.
    for (int k = 0; k < LayerGroupCount(layers); ++k)
        if (Texture2D* texture = database.GetAlphamapTexture(k))
            visit(*texture, k, std::min(4, layers - 4 * k), layers, block);
    return true;
}
} // namespace

// The array needs width * height * layers floats, with the layers of a texel side by side: with 6
// layers, layer 5 of texel 10 is at 10 * 6 + 4 + 1 = 65. Floats of a group whose texture is
// missing or can't be read are left as the caller set them.
void SplatDatabase::GetAlphamaps(int x, int y, int width, int height, float* weights) const
{
    ForEachAlphamapBlock(*this, width, height,
                         [&](Texture2D& texture, int k, int channels, int layers, std::vector<ColorRGBAf>& block) {
                             if (!texture.GetPixels(x, y, width, height, 0, block.data(), 0))
                                 return;
                             for (std::size_t i = 0; i < block.size(); ++i)
                             {
                                 const float values[4] = {block[i].r, block[i].g, block[i].b, block[i].a};
                                 for (int c = 0; c < channels; ++c)
                                     weights[i * static_cast<std::size_t>(layers) + static_cast<std::size_t>(4 * k + c)] =
                                         values[c];
                             }
                         });
}

// Expects the same layout as GetAlphamaps. The weights are passed on as given, without being
// scaled to add up to one.
void SplatDatabase::SetAlphamaps(int x, int y, int width, int height, const float* weights)
{
    const bool written = ForEachAlphamapBlock(
        *this, width, height,
        [&](Texture2D& texture, int k, int channels, int layers, std::vector<ColorRGBAf>& block) {
            for (std::size_t i = 0; i < block.size(); ++i)
            {
                // Channels beyond the last layer are written as 0, so no stale weight waits there
                // for a layer added later.
                float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int c = 0; c < channels; ++c)
                    values[c] = weights[i * static_cast<std::size_t>(layers) + static_cast<std::size_t>(4 * k + c)];
                block[i] = ColorRGBAf{values[0], values[1], values[2], values[3]};
            }
            texture.SetPixels(x, y, width, height, static_cast<int>(block.size()), block.data(), 0, 0);
            texture.UpdateImageData();
        });
    // With an empty block or no layers nothing has changed, so the base map stays valid and no
    // user is told.
    if (!written)
        return;
    // Marking instead of recomputing lets many small edits share one blend.
    m_BaseMapDirty = true;
    m_Owner->UpdateUsers(TerrainData::kAlphamapsChanged);
}

// Resizing and refilling happen even when the resolution is the one already set, so calling this
// always discards painted weights in the textures it can reach.
void SplatDatabase::SetAlphamapResolution(int resolution)
{
    m_AlphamapResolution = Clamp(resolution, kMinimumResolution, kMaximumResolution);
    for (std::size_t k = 0; k < m_AlphaTextures.size(); ++k)
    {
        Texture2D* texture = m_AlphaTextures[k].Resolve();
        // Missing textures are not made here; CreateMissingAlphamaps makes them later at the new
        // resolution.
        if (texture == nullptr)
            continue;
        texture->Resize(m_AlphamapResolution, m_AlphamapResolution, kTexFormatARGB32, true);
        ImageReference image;
        if (!texture->GetImageReference(&image, 0, 0))
        {
            ErrorStringObject("Unable to retrieve image reference", m_Owner);
            continue;
        }
        image.ClearImage(k == 0 ? ColorRGBA32{255, 0, 0, 0} : ColorRGBA32{0, 0, 0, 0}, 3);
        texture->UpdateImageData();
    }
    RecalculateBaseMap(true);
}

void SplatDatabase::SetBaseMapResolution(int resolution)
{
    // The stored value is set first because RecalculateBaseMap compares the texture with it and
    // resizes on a mismatch.
    m_BaseMapResolution = Clamp(resolution, kMinimumResolution, kMaximumResolution);
    RecalculateBaseMap(true);
}

bool SplatDatabase::RecalculateBaseMapIfDirty()
{
    if (!m_BaseMapDirty)
        return false;
    RecalculateBaseMap(true);
    return true;
}

// Brings the base map to the right size and format, loads all inputs into memory, then blends them
// texel by texel. The dirty flag is cleared with or without upload, so a caller that passes false
// has to call UploadBaseMap itself; RecalculateBaseMapIfDirty will not do it.
void SplatDatabase::RecalculateBaseMap(bool upload)
{
    const int B = Clamp(m_BaseMapResolution, kMinimumResolution, kMaximumResolution);
    if (m_BaseMap == nullptr)
    {
        // Created unregistered, which lets UploadBaseMap put off assigning the instance ID.
        m_BaseMap = static_cast<Texture2D*>(
            CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Unregistered));
        m_BaseMap->InitTexture(B, B, kTexFormatRGBA32, Texture2D::kMipmapMask, 1);
    }
    else if (m_BaseMap->GetDataWidth() != B || m_BaseMap->GetDataHeight() != B ||
             m_BaseMap->GetTextureFormat() != kTexFormatRGBA32 || !m_BaseMap->HasMipMap())
    {
        m_BaseMap->Resize(B, B, kTexFormatRGBA32, true);
    }

    std::uint8_t* pixels = m_BaseMap->GetImageLevelData(0, 0);
    const int splatCount = static_cast<int>(m_Splats.size());
    if (splatCount > kMaximumSplats)
        ErrorStringObject(FormatString("A terrain blends at most %d splat layers; the %d layers after them are ignored",
                                 kMaximumSplats, splatCount - kMaximumSplats),
                          m_Owner);
    const int n = GetUsableSplatCount();
    // Without layers the map is plain white, alpha included, while blended texels below get alpha
    // 0.
    if (pixels != nullptr && n == 0)
    {
        std::memset(pixels, 255, static_cast<std::size_t>(B) * B * 4);
    }
    else if (pixels != nullptr)
    {
        const Vector3f size = m_Owner->GetHeightmap().GetSize();
        std::vector<SplatSampler> samplers(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
        {
            const SplatPrototype& splat = m_Splats[static_cast<std::size_t>(i)];
            // The thread-safe lookup is used for layers and alphamaps because this may run on the
            // loading thread.
            auto* texture = dynamic_cast<Texture2D*>(FindOrLoadObjectThreadSafe(splat.texture.GetInstanceID()));
            if (texture != nullptr)
            {
                PrepareSampler(samplers[static_cast<std::size_t>(i)], texture, splat, size, B, m_Owner);
            }
            else
            {
                ErrorStringObject(FormatString("Terrain splat %d is null.", i), m_Owner);
                // A missing texture counts as white, so its share of the ground still shows
                // instead of turning dark.
                PrepareWhiteSampler(samplers[static_cast<std::size_t>(i)]);
            }
        }

        const int A = Clamp(m_AlphamapResolution, kMinimumResolution, kMaximumResolution);
        std::vector<AlphamapTexels> alphamaps(static_cast<std::size_t>(LayerGroupCount(n)));
        for (std::size_t k = 0; k < alphamaps.size(); ++k)
        {
            const std::int32_t id =
                k < m_AlphaTextures.size() ? m_AlphaTextures[k].GetInstanceID() : std::int32_t{0};
            auto* texture = dynamic_cast<Texture2D*>(FindOrLoadObjectThreadSafe(id));
            AlphamapTexels& alpha = alphamaps[k];
            if (texture != nullptr && texture->GetDataWidth() > 0 && texture->GetDataHeight() > 0)
            {
                alpha.width = texture->GetDataWidth();
                alpha.height = texture->GetDataHeight();
                alpha.texels.resize(static_cast<std::size_t>(alpha.width) * alpha.height);
                if (!texture->GetPixels32(0, alpha.texels.data()))
                    std::fill(alpha.texels.begin(), alpha.texels.end(), ColorRGBA32{});
            }
            else
            {
                ErrorStringObject(FormatString("splatdatabase alphamap %d is null", static_cast<int>(k)), m_Owner);
            }
        }

        // Alphamap cells per base-map texel in 16.16: 1024 over 512 gives 131072, or 2. The
        // largest product, 2048 * 65536, fits in 32 bits, and rounding down keeps ax and ay below
        // A.
        const std::uint32_t weightStep = static_cast<std::uint32_t>(A) * kOneStep / static_cast<std::uint32_t>(B);
        std::uint8_t* out = pixels;
        std::uint32_t weightY = 0;
        for (int y = 0; y < B; ++y, weightY += weightStep)
        {
            const int ay = static_cast<int>(weightY >> 16);
            std::uint32_t weightX = 0;
            for (int x = 0; x < B; ++x, weightX += weightStep, out += 4)
            {
                const int ax = static_cast<int>(weightX >> 16);
                int red = 0;
                int green = 0;
                int blue = 0;
                for (int i = 0; i < n; ++i)
                {
                    SplatSampler& sampler = samplers[static_cast<std::size_t>(i)];
                    const AlphamapTexels& alpha = alphamaps[static_cast<std::size_t>(i / 4)];
                    int weight = 0;
                    if (!alpha.texels.empty())
                    {
                        // An alphamap of another size is read at its own size.
                        const std::size_t tx = static_cast<std::size_t>(ax) * alpha.width / A;
                        // As ay is below A, the result stays below the texture's height: with A =
                        // 512 and an alphamap 256 high, row 300 reads row 150.
                        const std::size_t ty = static_cast<std::size_t>(ay) * alpha.height / A;
                        const ColorRGBA32& texel = alpha.texels[ty * static_cast<std::size_t>(alpha.width) + tx];
                        const std::uint8_t channels[4] = {texel.r, texel.g, texel.b, texel.a};
                        // Layer 6 reads texture 6 / 4 = 1 and channel 6 % 4 = 2, which is blue.
                        weight = channels[i % 4];
                    }
                    const ColorRGBA32& color = sampler.Current();
                    // The shift divides by 256, so colour 255 at weight 255 adds 65025 >> 8 = 254.
                    // Each layer is rounded down on its own.
                    red += (color.r * weight) >> 8;
                    green += (color.g * weight) >> 8;
                    blue += (color.b * weight) >> 8;
                    // Every sampler moves on, even at weight 0, so that it stays lined up with x.
                    sampler.x = (sampler.x + sampler.stepX) & sampler.maskX;
                }
                // Weights that add up past one saturate rather than wrap.
                out[0] = static_cast<std::uint8_t>(std::min(red, 255));
                out[1] = static_cast<std::uint8_t>(std::min(green, 255));
                out[2] = static_cast<std::uint8_t>(std::min(blue, 255));
                out[3] = 0;
            }
            // At the end of a row each sampler goes down one step and back to its first column;
            // otherwise the next row would begin where this one stopped.
            for (SplatSampler& sampler : samplers)
            {
                sampler.y = (sampler.y + sampler.stepY) & sampler.maskY;
                sampler.x = sampler.startX;
            }
        }
    }

    // Has to come after mip 0 is filled, as the smaller levels are made from it.
    m_BaseMap->RebuildMipMaps();
    if (upload)
        UploadBaseMap();
    m_BaseMapDirty = false;
}

void SplatDatabase::UploadBaseMap()
{
    if (m_BaseMap == nullptr)
        return;
    // Done once in the texture's life: later calls find an ID and only upload again.
    if (m_BaseMap->GetInstanceID() == 0)
    {
        AllocateInstanceID(m_BaseMap);
        m_BaseMap->SetHideFlags(kBaseMapHideFlags);
        m_BaseMap->SetWrapMode(kTexWrapClamp);
    }
    m_BaseMap->UpdateImageDataDontTouchMipmap();
}
