/*
 * Packs textures into one atlas and reports where each went. PackTextureAtlas is the outer layer:
 * it removes nulls and repeats, calls BuildAtlasFromTextures, then rebuilds mip maps and uploads.
 * The inner layer picks a DXT mode, packs the items, initialises the atlas in the matching format
 * and fills it. The mode is decided before packing and passed to it by reference, and the format
 * follows from its value afterwards. The leaf attached to each item during packing gives the fill
 * its position.
 */
#include "Runtime/Graphics/TextureAtlas.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/AtlasPacking.h"
#include "Runtime/Graphics/DXTBlocks.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageSize.h"
#include "Runtime/Graphics/Texture2D.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr int kMinimumAtlasSize = 8;

// DXT mode of the sources at their full size: every one DXT1, or DXT1/DXT5 with a DXT5
// among them; mixed mip-map flags or any other format end it.
AtlasDXTMode SourceDXTMode(int count, Texture2D* const* sources)
{
    // Once the mode is none it stays none, because DXT5 can only replace DXT1. The order of the
    // sources therefore does not matter.
    AtlasDXTMode mode = kAtlasDXT1;
    bool anyMipMaps = false;
    bool anyWithout = false;
    for (int i = 0; i < count; ++i)
    {
        const TextureFormat format = sources[i]->GetTextureFormat();
        if (format == kTexFormatDXT5 && mode == kAtlasDXT1)
            mode = kAtlasDXT5;
        else if (format != kTexFormatDXT1 && format != kTexFormatDXT5)
            mode = kAtlasDXTNone;
        (sources[i]->HasMipMap() ? anyMipMaps : anyWithout) = true;
    }
    return anyMipMaps && anyWithout ? kAtlasDXTNone : mode;
}

// Sides above the maximum are halved (not below 4), which ends DXT mode.
std::vector<AtlasPackItem> SourceItems(int count, Texture2D* const* sources, int maximumSize, AtlasDXTMode& mode)
{
    std::vector<AtlasPackItem> items(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        AtlasPackItem& item = items[i];
        item.width = sources[i]->GetDataWidth();
        item.height = sources[i]->GetDataHeight();
        // Each side is halved on its own: with a maximum of 256, 1024 goes to 512 and then 256.
        // Compressed blocks cannot be resized by copying, so the mode falls back.
        for (; item.width > maximumSize && item.width > 4; item.width /= 2)
            mode = kAtlasDXTNone;
        for (; item.height > maximumSize && item.height > 4; item.height /= 2)
            mode = kAtlasDXTNone;
    }
    return items;
}

bool FillARGB32Atlas(Texture2D& atlas, int count, Texture2D* const* sources, const std::vector<AtlasPackItem>& items)
{
    ImageReference atlasImage;
    if (!atlas.GetImageReference(&atlasImage, 0, 0))
        return false;
    // Gaps between items, and places whose source cannot be read, stay transparent black.
    atlasImage.ClearImage(ColorRGBA32{0, 0, 0, 0}, 3);
    for (int i = 0; i < count; ++i)
    {
        const AtlasPackItem& item = items[i];
        const Rectf& leaf = item.leaf->GetRect();
        ImageReference destination =
            atlasImage.ClipImage(static_cast<int>(leaf.x), static_cast<int>(leaf.y), item.width, item.height);
        ImageReference source;
        if (sources[i]->GetImageReference(&source, 0, 0))
        {
            destination.BlitImage(source, 2);
            continue;
        }
        // Sources that give no direct image reference, such as compressed ones, are extracted into
        // a temporary image of the destination's size.
        Image decoded(destination.GetWidth(), destination.GetHeight(), kTexFormatRGBA32);
        if (sources[i]->ExtractImage(decoded, 0))
            destination.BlitImage(decoded, 0);
    }
    return true;
}

// Copies each source's blocks level by level while its place stays on whole blocks.
void FillDXTAtlas(Texture2D& atlas, int count, Texture2D* const* sources, const std::vector<AtlasPackItem>& items,
                  int atlasWidth, int atlasHeight)
{
    const TextureFormat atlasFormat = atlas.GetTextureFormat();
    const int blockBytes = atlasFormat == kTexFormatDXT1 ? 8 : 16;
    std::memset(atlas.GetRawImageData(), 0, static_cast<std::size_t>(atlas.GetCompleteImageSize()));
    for (int i = 0; i < count; ++i)
    {
        Texture2D& source = *sources[i];
        const std::uint8_t* sourceLevel = source.GetRawImageData();
        if (sourceLevel == nullptr)
            continue;
        const TextureFormat sourceFormat = source.GetTextureFormat();
        // Levels are copied, not generated, so neither chain may be read or written past its end.
        const int levels = std::min(atlas.GetMipmapCount(), source.GetMipmapCount());
        const Rectf& leaf = items[i].leaf->GetRect();
        int x = static_cast<int>(leaf.x), y = static_cast<int>(leaf.y);
        int leafWidth = static_cast<int>(leaf.width), leafHeight = static_cast<int>(leaf.height);
        int W = atlasWidth, H = atlasHeight;
        int w = source.GetDataWidth(), h = source.GetDataHeight();
        std::uint8_t* atlasLevel = atlas.GetRawImageData();
        for (int level = 0; level < levels; ++level)
        {
            // Halving can move a place off the block grid. A leaf at x = 8 sits at 4 in level 1
            // and at 2 in level 2, where copying stops.
            if (x % 4 != 0 || y % 4 != 0 || leafWidth < 4 || leafHeight < 4)
                break;
            // With W = 64, x = 8 and y = 4 give block 1 * 16 + 2 = 18, which is byte 144 in DXT1.
            std::uint8_t* destination = atlasLevel + (static_cast<std::size_t>(y / 4) * (W / 4) + x / 4) * blockBytes;
            // A DXT5 source forces a DXT5 atlas, so the other branch only sees DXT1 sources going
            // into a DXT5 atlas.
            if (sourceFormat == atlasFormat)
                CopyDXTBlocksPadded(atlasFormat, sourceLevel, w, h, destination, W, H, false);
            else
                FillDXTBlocks(sourceLevel, w, h, destination, W, H);
            // The two pointers advance by different formats and sizes, and both must move before
            // the sizes are halved.
            sourceLevel += CalculateImageSize(w, h, sourceFormat);
            atlasLevel += CalculateImageSize(W, H, atlasFormat);
            x /= 2;
            y /= 2;
            leafWidth /= 2;
            leafHeight /= 2;
            // Sides stop at 4 because a smaller level still occupies a whole block.
            W = std::max(W / 2, 4);
            H = std::max(H / 2, 4);
            w = std::max(w / 2, 4);
            h = std::max(h / 2, 4);
        }
    }
}
} // namespace

bool BuildAtlasFromTextures(Texture2D& atlas, int maximumSize, int count, Texture2D* const* sources, Rectf* outRects,
                            int padding, int extraInitFlags)
{
    // A side stops growing only at the maximum, so it must be a power of two.
    maximumSize = FloorPowerOfTwo(std::max(maximumSize, kMinimumAtlasSize));
    AtlasDXTMode mode = SourceDXTMode(count, sources);
    std::vector<AtlasPackItem> items = SourceItems(count, sources, maximumSize, mode);
    bool anyMipMaps = false;
    for (int i = 0; i < count; ++i)
        anyMipMaps = anyMipMaps || sources[i]->HasMipMap();

    AtlasPackNode root;
    AtlasLayout layout;
    if (!PackAtlasItems(items, maximumSize, padding, mode, root, layout))
        return false;

    const TextureFormat format = mode == kAtlasDXT1 ? kTexFormatDXT1 : mode == kAtlasDXT5 ? kTexFormatDXT5 : kTexFormatARGB32;
    const int flags = (anyMipMaps ? Texture2D::kMipmapMask : 0) | extraInitFlags;
    // The canvas never exceeds the device's largest texture, so a refusal here means the
    // atlas could not be made at all; nothing is filled into storage of another size.
    if (!atlas.InitTexture(layout.width, layout.height, format, flags, 1))
        return false;
    // Written only once the atlas has its storage, so earlier failures leave the caller's
    // rectangles alone.
    for (int i = 0; i < count; ++i)
        outRects[i] = AtlasItemUVRect(items[i], layout);
    if (format == kTexFormatARGB32)
        return FillARGB32Atlas(atlas, count, sources, items);
    FillDXTAtlas(atlas, count, sources, items, layout.width, layout.height);
    return true;
}

bool PackTextureAtlas(Texture2D& atlas, int maximumSize, int count, Texture2D* const* sources, Rectf* outRects,
                      int padding, bool upload)
{
    // A maximum of 0 or less means no device limit is applied.
    if (gGraphicsCaps.maxTextureSize > 0)
        maximumSize = std::min(maximumSize, gGraphicsCaps.maxTextureSize);

    std::vector<Texture2D*> distinct;
    // Maps each input to its entry in distinct, or -1 for null. Sources A, null, B, A give
    // distinct A, B and index 0, -1, 1, 0.
    std::vector<int> index(static_cast<std::size_t>(std::max(count, 0)), -1);
    for (int i = 0; i < count; ++i)
    {
        if (sources[i] == nullptr)
        {
            outRects[i] = Rectf{};
            continue;
        }
        const auto found = std::find(distinct.begin(), distinct.end(), sources[i]);
        // Taken before push_back, which may invalidate the iterator. For a new texture this is the
        // position it is about to get.
        index[i] = static_cast<int>(found - distinct.begin());
        if (found == distinct.end())
            distinct.push_back(sources[i]);
    }

    // With nothing to pack the atlas keeps its size and content, and is still uploaded on request.
    if (distinct.empty())
    {
        if (upload)
        {
            if (IsCompressedTextureFormat(atlas.GetTextureFormat()))
                atlas.UpdateImageDataDontTouchMipmap();
            else
                atlas.UpdateImageData();
        }
        return true;
    }

    std::vector<Rectf> rects(distinct.size());
    if (!BuildAtlasFromTextures(atlas, maximumSize, static_cast<int>(distinct.size()), distinct.data(), rects.data(),
                                padding, upload ? 0 : Texture2D::kNoDeleteOldStorage))
        return false;
    for (int i = 0; i < count; ++i)
        if (index[i] >= 0)
            outRects[i] = rects[index[i]];

    // A DXT atlas received its levels during the fill. The others need theirs built now, before an
    // upload that leaves mip maps as they are.
    if (!IsCompressedTextureFormat(atlas.GetTextureFormat()))
        atlas.RebuildMipMaps();
    if (upload)
        atlas.UpdateImageDataDontTouchMipmap();
    return true;
}
