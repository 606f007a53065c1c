// The splat layers of a terrain: alphamap textures following the layer count and the
// alphamap resolution, the base map blended from layer textures and weights (compared with
// a blend this file computes texel by texel), and what loading does with missing alphamaps.

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tests/Runtime/Terrain/TerrainTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Checks a terrain's splat layers by setting known textures and weights, then comparing the
// resulting base map byte for byte with a blend computed here. ReferenceBaseMap reads the layers,
// alphamaps and sizes back from the terrain data under test, turns each layer into a
// ReferenceLayer and steps through it in integer arithmetic, because a rounding difference of one
// would fail the comparison. Sized sets the terrain size and both resolutions before a test adds
// layers. The remaining tests follow the alphamap textures as layers come and go, and the base map
// through loading on either thread.
typedef TerrainTest SplatDatabaseTest;

// Reads the whole top level for one texel, which is fine for the small textures here; rows are
// stored one after another, so the index is y * width + x.
ColorRGBA32 Texel(const Texture2D& texture, int x, int y)
{
    std::vector<ColorRGBA32> texels(static_cast<std::size_t>(texture.GetDataWidth()) * texture.GetDataHeight());
    EXPECT_TRUE(texture.GetPixels32(0, texels.data()));
    return texels[static_cast<std::size_t>(y) * texture.GetDataWidth() + x];
}

bool SameTexel(const ColorRGBA32& a, const ColorRGBA32& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// The layer textures and weights as the blend sees them, and the blend computed from them
// the long way: one mip per layer chosen from the texels that fall on a base-map texel,
// positions in 16.16 fixed point wrapped by mask, weights sampled at x * A / B.
struct ReferenceLayer
{
    // The default is a single white texel with zero steps and masks, so the position never leaves
    // it. A layer without a texture therefore adds plain white times its weight.
    std::vector<ColorRGBA32> texels{ColorRGBA32{255, 255, 255, 255}};
    int width = 1;
    std::uint32_t stepX = 0, stepY = 0, maskX = 0, maskY = 0;
};

// Values past the int range saturate: a tile far smaller or larger than the terrain gives
// steps and texel counts out of range.
int Saturated(double value)
{
    // Converting a double outside the int range to int is undefined, so the clamp has to come
    // before the cast.
    return static_cast<int>(std::clamp(value, -2147483648.0, 2147483647.0));
}

ReferenceLayer ReferenceLayerOf(const Texture2D* texture, const SplatPrototype& splat, const Vector3f& size, int B)
{
    ReferenceLayer layer;
    if (texture == nullptr)
        return layer;
    // A tile size of zero, below zero, infinite or NaN is no usable divisor; such an axis falls
    // back to one texel per base-map texel, separately from the other axis.
    const bool validX = std::isfinite(splat.tileSize.x) && splat.tileSize.x > 0.0f;
    const bool validZ = std::isfinite(splat.tileSize.y) && splat.tileSize.y > 0.0f;
    // How often the tile repeats across the terrain: a size of 100 with a tile of 10 gives 10.
    const float rx = validX ? size.x / splat.tileSize.x : 0.0f;
    const float rz = validZ ? size.z / splat.tileSize.y : 0.0f;
    const int w = texture->GetDataWidth(), h = texture->GetDataHeight();
    // Base-map texels covered by one tile, at least 1 so that the division below is defined. With
    // B = 16, 10 repeats in x give 1.6, cut to 1, and 6 repeats in z give 2.
    const int ux = validX ? std::max(1, Saturated(static_cast<float>(B) / rx)) : 1;
    const int uz = validZ ? std::max(1, Saturated(static_cast<float>(B) / rz)) : 1;
    // Texture texels per base-map texel. Both factors can be as large as the int maximum, so the
    // product is taken in 64 bits. An 8 x 8 texture with ux = 1 and uz = 2 gives 32.
    const std::int64_t area = static_cast<std::int64_t>(h) * w / (static_cast<std::int64_t>(ux) * uz);
    // Each mip has a quarter of the texels of the one before, hence half the base-2 logarithm: 32
    // gives 2.5, cut to mip 2. An area of 0 means the texture is magnified and uses mip 0, which
    // also keeps zero out of the logarithm.
    int mip = area > 0 ? static_cast<int>(std::log2(static_cast<float>(area)) / 2.0f) : 0;
    mip = std::clamp(mip, 0, texture->GetMipmapCount() - 1);
    const int blockMinimum = IsCompressedTextureFormat(texture->GetTextureFormat()) ? 4 : 1;
    // Compressed formats store blocks of 4 x 4, so the blend sees a level at least 4 texels wide
    // and high, while GetPixels32 fills only the level's real size.
    const int mw = std::max(w >> mip, blockMinimum), mh = std::max(h >> mip, blockMinimum);
    const int lw = std::max(w >> mip, 1), lh = std::max(h >> mip, 1);
    std::vector<ColorRGBA32> level(static_cast<std::size_t>(lw) * lh);
    EXPECT_TRUE(texture->GetPixels32(mip, level.data()));
    // The real texels go into the top-left of the larger grid row by row, with different row
    // lengths on the two sides; what the level doesn't cover keeps the default texel.
    layer.texels.assign(static_cast<std::size_t>(mw) * mh, ColorRGBA32{});
    for (int y = 0; y < lh; ++y)
        for (int x = 0; x < lw; ++x)
            layer.texels[static_cast<std::size_t>(y) * mw + x] = level[static_cast<std::size_t>(y) * lw + x];
    layer.width = mw;
    // Texels to move per base-map texel, times 65536: a level 2 wide, repeated 10 times over 16
    // texels, moves 1.25 and gives 81920.
    layer.stepX = validX ? static_cast<std::uint32_t>(std::max(0, Saturated(mw * rx / B * 65536.0f))) : 65536u;
    layer.stepY = validZ ? static_cast<std::uint32_t>(std::max(0, Saturated(mh * rz / B * 65536.0f))) : 65536u;
    // The mask keeps a position below the level's width. For a power of two that is a true wrap;
    // for a width of 5 it is 0x4FFFF, which leaves only columns 0 and 4.
    layer.maskX = static_cast<std::uint32_t>(mw) * 65536u - 1u;
    layer.maskY = static_cast<std::uint32_t>(mh) * 65536u - 1u;
    return layer;
}

std::vector<std::uint8_t> ReferenceBaseMap(TerrainData& data)
{
    SplatDatabase& splats = data.GetSplatDatabase();
    const int B = splats.GetBaseMapResolution(), A = splats.GetAlphamapResolution();
    // Layers from the 129th on take no part in the blend.
    const int n = std::min<int>(static_cast<int>(splats.GetSplatPrototypes().size()), 128);
    // The white fill, alpha included, is the result when there are no layers; otherwise each texel
    // is overwritten below.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(B) * B * 4, 255);
    if (n == 0)
        return pixels;
    std::vector<ReferenceLayer> layers;
    for (int i = 0; i < n; ++i)
    {
        const SplatPrototype& splat = splats.GetSplatPrototypes()[static_cast<std::size_t>(i)];
        layers.push_back(ReferenceLayerOf(splat.texture.Resolve(), splat, data.GetHeightmap().GetSize(), B));
    }
    // Weights per alphamap texel and layer; a missing alphamap weighs nothing.
    std::vector<std::uint8_t> weights(static_cast<std::size_t>(A) * A * n, 0);
    for (int i = 0; i < n; ++i)
    {
        // Each alphamap texture carries four layers, one per channel: layer 5 is the green channel
        // of texture 1.
        Texture2D* alpha = splats.GetAlphamapTexture(i / 4);
        if (alpha == nullptr)
            continue;
        const int aw = alpha->GetDataWidth(), ah = alpha->GetDataHeight();
        std::vector<ColorRGBA32> texels(static_cast<std::size_t>(aw) * ah);
        EXPECT_TRUE(alpha->GetPixels32(0, texels.data()));
        for (int y = 0; y < A; ++y)
            for (int x = 0; x < A; ++x)
            {
                // The texture is read at its own size, scaled to the nearest lower texel: for a
                // texture 8 wide and A = 32, x = 31 reads column 31 * 8 / 32 = 7.
                const ColorRGBA32& t = texels[static_cast<std::size_t>(y * ah / A) * aw + x * aw / A];
                const std::uint8_t channel[4] = {t.r, t.g, t.b, t.a};
                weights[(static_cast<std::size_t>(y) * A + x) * n + i] = channel[i % 4];
            }
    }
    std::vector<std::uint32_t> xs(layers.size()), ys(layers.size());
    // Starts half a step in, so that layers are sampled at the middle of each base-map texel.
    for (std::size_t i = 0; i < layers.size(); ++i)
        ys[i] = (layers[i].stepY / 2) & layers[i].maskY;
    // The step is cut down, never rounded up, so the index stays below A: for A = 23 and B = 37 it
    // is 40738, and the last texel reads 36 * 40738 >> 16 = 22.
    const std::uint32_t weightStep = static_cast<std::uint32_t>(A) * 65536u / static_cast<std::uint32_t>(B);
    for (int y = 0; y < B; ++y)
    {
        // Each row starts again from the same x position, while the y positions carry on from row
        // to row.
        for (std::size_t i = 0; i < layers.size(); ++i)
            xs[i] = (layers[i].stepX / 2) & layers[i].maskX;
        const int wy = static_cast<int>((y * weightStep) >> 16);
        for (int x = 0; x < B; ++x)
        {
            const int wx = static_cast<int>((x * weightStep) >> 16);
            int sum[3] = {0, 0, 0};
            for (int i = 0; i < n; ++i)
            {
                const ReferenceLayer& layer = layers[static_cast<std::size_t>(i)];
                const ColorRGBA32& t = layer.texels[(ys[i] >> 16) * layer.width + (xs[i] >> 16)];
                const int w = weights[(static_cast<std::size_t>(wy) * A + wx) * n + i];
                // Each product is shifted before it is added, so the loss happens per layer: one
                // white layer at full weight gives 255 * 255 >> 8 = 254, not 255. Shifting the sum
                // instead could give other bytes.
                sum[0] += (t.r * w) >> 8;
                sum[1] += (t.g * w) >> 8;
                sum[2] += (t.b * w) >> 8;
                // The addition may exceed 32 bits when the step is saturated; it is unsigned, so
                // it wraps in a defined way before the mask applies.
                xs[i] = (xs[i] + layer.stepX) & layer.maskX;
            }
            std::uint8_t* out = &pixels[(static_cast<std::size_t>(y) * B + x) * 4];
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<std::uint8_t>(std::min(sum[c], 255));
            // Blended texels have an alpha of 0, unlike the white map without layers.
            out[3] = 0;
        }
        for (std::size_t i = 0; i < layers.size(); ++i)
            ys[i] = (ys[i] + layers[i].stepY) & layers[i].maskY;
    }
    return pixels;
}

std::vector<std::uint8_t> BaseMapBytes(TerrainData& data)
{
    Texture2D* baseMap = data.GetSplatDatabase().GetBaseMap();
    // A function that returns a value can't use the ASSERT macros, so the null case is reported
    // here and then left by hand with an empty result.
    EXPECT_NE(baseMap, nullptr);
    if (baseMap == nullptr)
        return {};
    const std::uint8_t* level = baseMap->GetImageLevelData(0, 0);
    const int B = baseMap->GetDataWidth();
    EXPECT_EQ(baseMap->GetTextureFormat(), kTexFormatRGBA32);
    EXPECT_TRUE(baseMap->HasMipMap());
    // Returns a copy, so that a test can still compare the bytes after the base map has changed.
    return std::vector<std::uint8_t>(level, level + static_cast<std::size_t>(B) * B * 4);
}

// Makes source textures and adds their instance IDs to the list it was given, which it holds by
// reference; the list must outlive it. The tests pass the fixture's m_Objects.
class SplatTextures
{
public:
    explicit SplatTextures(std::vector<int>& owned) : m_Owned(owned) {}

    // A texture of the size whose texels follow a pattern of the seed.
    Texture2D* Make(int width, int height, int seed, bool compressed = false)
    {
        auto* texture = static_cast<Texture2D*>(
            CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Owned.push_back(texture->GetInstanceID());
        EXPECT_TRUE(texture->Resize(width, height, kTexFormatARGB32, true));
        std::vector<ColorRGBAf> colors;
        // The three channels follow different patterns, so swapped channels, axes or layers change
        // the result. Texel (1, 2) of seed 1 has red 37 + 22 + 53 = 112.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                colors.push_back(ColorRGBAf{static_cast<float>((x * 37 + y * 11 + seed * 53) % 256) / 255.0f,
                                            static_cast<float>((x * 5 + y * 71 + seed * 29) % 256) / 255.0f,
                                            static_cast<float>((x * y + seed * 97) % 256) / 255.0f, 1.0f});
        texture->SetPixels(0, 0, width, height, static_cast<int>(colors.size()), colors.data(), 0, 0);
        texture->UpdateImageData();
        // Compression changes the texels, but the reference reads them back from the finished
        // texture and not from the pattern, so both blends see the same colours.
        if (compressed)
            texture->Compress(false);
        return texture;
    }

    // A texture of one colour gives the same texel whatever mip or position is chosen, so a test
    // that uses it depends on the weights alone.
    Texture2D* Flat(int size, const ColorRGBA32& color)
    {
        auto* texture = static_cast<Texture2D*>(
            CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Owned.push_back(texture->GetInstanceID());
        EXPECT_TRUE(texture->Resize(size, size, kTexFormatARGB32, true));
        ImageReference image;
        EXPECT_TRUE(texture->GetImageReference(&image, 0, 0));
        image.ClearImage(color, 3);
        texture->UpdateImageData();
        return texture;
    }

private:
    std::vector<int>& m_Owned;
};

// The second component of tileSize is the tile's length along the terrain's z axis.
SplatPrototype Prototype(Texture2D* texture, float tileX, float tileZ)
{
    SplatPrototype prototype;
    prototype.texture = texture;
    prototype.tileSize = Vector2f(tileX, tileZ);
    return prototype;
}

// The terrain is 100 long in x and 60 in z, so a blend that mixes up the two axes gives a
// different base map. Returns its argument so that calls can wrap MakeTerrainData.
TerrainData* Sized(TerrainData* data, int alphamapResolution, int baseMapResolution)
{
    data->GetHeightmap().SetResolution(33);
    data->GetHeightmap().SetSize(Vector3f(100.0f, 10.0f, 60.0f));
    data->Init(alphamapResolution, 32, baseMapResolution);
    return data;
}

// The index serves as the seed, so no two layers in a list share a pattern.
std::vector<SplatPrototype> Prototypes(SplatTextures& textures, int count)
{
    std::vector<SplatPrototype> prototypes;
    for (int i = 0; i < count; ++i)
        prototypes.push_back(Prototype(textures.Make(8, 8, i), 10.0f, 10.0f));
    return prototypes;
}
} // namespace

TEST_F(SplatDatabaseTest, AlphamapTexturesFollowTheLayerCountAndTheFirstCoversTheTerrain)
{
    TerrainData* data = Sized(MakeTerrainData(), 16, 16);
    SplatTextures textures(m_Objects);
    SplatDatabase& splats = data->GetSplatDatabase();

    splats.SetSplatPrototypes(Prototypes(textures, 1));
    ASSERT_EQ(splats.GetAlphaTextures().size(), 1u);
    Texture2D* first = splats.GetAlphamapTexture(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName(), std::string("SplatAlpha 0"));
    EXPECT_EQ(first->GetTextureFormat(), kTexFormatARGB32);
    EXPECT_EQ(first->GetDataWidth(), 16);
    std::vector<float> weights(16 * 16);
    // The only layer has full weight everywhere, though no weights were set.
    splats.GetAlphamaps(0, 0, 16, 16, weights.data());
    EXPECT_TRUE(std::all_of(weights.begin(), weights.end(), [](float w) { return w == 1.0f; }));

    // Five layers need a second texture. The first must stay the same object, and the new one
    // starts with zero weights so that added layers don't show.
    splats.SetSplatPrototypes(Prototypes(textures, 5));
    ASSERT_EQ(splats.GetAlphaTextures().size(), 2u);
    EXPECT_EQ(splats.GetAlphamapTexture(0), first);
    Texture2D* second = splats.GetAlphamapTexture(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetName(), std::string("SplatAlpha 1"));
    EXPECT_TRUE(SameTexel(Texel(*second, 7, 9), ColorRGBA32{0, 0, 0, 0}));
    // The ID is kept because the next call destroys the texture; afterwards the pointer can't be
    // used, but the ID can still be looked up.
    const int secondID = second->GetInstanceID();

    splats.SetSplatPrototypes(Prototypes(textures, 4));
    EXPECT_EQ(splats.GetAlphaTextures().size(), 1u);
    EXPECT_EQ(FindLoadedObjectByInstanceID(secondID), nullptr);

    // A negative index, one past the last texture, and one far beyond it.
    for (int index : {-1, 1, 1000})
        EXPECT_EQ(splats.GetAlphamapTexture(index), nullptr) << index;
}

TEST_F(SplatDatabaseTest, WeightsRoundTripAndANewAlphamapResolutionResetsThem)
{
    TerrainData* data = Sized(MakeTerrainData(), 16, 16);
    SplatTextures textures(m_Objects);
    SplatDatabase& splats = data->GetSplatDatabase();
    GameObject* user = MakeUser("User");
    data->AddUser(user);
    // Six layers fill the first texture and two channels of the second, which leaves blue and
    // alpha there unused.
    splats.SetSplatPrototypes(Prototypes(textures, 6));

    // A 3 x 2 block at (4, 5), six layers per texel.
    std::vector<float> block(3 * 2 * 6);
    // All values are multiples of 1/255, which an 8-bit channel can hold; the tolerance below is
    // half such a step.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<float>((i * 40) % 256) / 255.0f;
    // Cleared so that only the notice from SetAlphamaps is compared, not those from the setup.
    TerrainChangeRecorder::Log().clear();
    splats.SetAlphamaps(4, 5, 3, 2, block.data());
    EXPECT_EQ(TerrainChangeRecorder::Log(), (std::vector<std::pair<int, int>>{{user->GetInstanceID(), 16}}));
    EXPECT_TRUE(splats.IsBaseMapDirty());
    // Starts at -1, a weight no texel can hold, so an entry that GetAlphamaps leaves out is
    // noticed.
    std::vector<float> read(block.size(), -1.0f);
    splats.GetAlphamaps(4, 5, 3, 2, read.data());
    for (std::size_t i = 0; i < block.size(); ++i)
        EXPECT_NEAR(read[i], block[i], 0.5f / 255.0f) << i;
    // The unused channels of the last texture hold zero.
    EXPECT_EQ(Texel(*splats.GetAlphamapTexture(1), 4, 5).b, 0);

    // Requests are held between 16 and 2048, and inside that range a size that isn't a power of
    // two is kept.
    for (const auto& [asked, expected] : {std::pair{8, 16}, std::pair{4096, 2048}, std::pair{40, 40}})
    {
        splats.SetAlphamapResolution(asked);
        EXPECT_EQ(splats.GetAlphamapResolution(), expected);
        for (int k = 0; k < 2; ++k)
        {
            Texture2D* texture = splats.GetAlphamapTexture(k);
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->GetDataWidth(), expected);
            EXPECT_EQ(texture->GetDataHeight(), expected);
            EXPECT_TRUE(texture->HasMipMap());
            // The new textures lose the block written above: the first layer is back at full
            // weight in red, and all other channels are zero.
            EXPECT_TRUE(SameTexel(Texel(*texture, 4, 5), k == 0 ? ColorRGBA32{255, 0, 0, 0} : ColorRGBA32{}));
        }
        // SetAlphamaps left the base map dirty; changing the resolution must have blended it again
        // already.
        EXPECT_FALSE(splats.IsBaseMapDirty());
    }
    splats.SetBaseMapResolution(3);
    EXPECT_EQ(splats.GetBaseMapResolution(), 16);
    EXPECT_EQ(splats.GetBaseMap()->GetDataWidth(), 16);
}

TEST_F(SplatDatabaseTest, TheBaseMapIsTheFixedPointBlendOfTheLayers)
{
    SplatTextures textures(m_Objects);
    struct Case
    {
        const char* name;
        int alphamapResolution, baseMapResolution;
    };
    for (const Case& c : {Case{"odd sizes", 23, 37}, Case{"fewer weights than texels", 16, 64},
                          Case{"more weights than texels", 64, 16}})
    {
        SCOPED_TRACE(c.name);
        TerrainData* data = Sized(MakeTerrainData(), c.alphamapResolution, c.baseMapResolution);
        SplatDatabase& splats = data->GetSplatDatabase();
        // The layers cover a non-square texture, a compressed one, a missing one, one with odd
        // sizes and one that repeats far more often than the base map has texels. The last has
        // 4096 texels per base-map texel, so it comes down to mip 6, a single texel.
        std::vector<SplatPrototype> prototypes = {
            Prototype(textures.Make(16, 8, 1), 7.0f, 3.0f),
            Prototype(textures.Make(32, 32, 2, true), 25.0f, 60.0f),
            Prototype(nullptr, 10.0f, 10.0f),
            Prototype(textures.Make(5, 3, 3), 100.0f, 1.0f),
            Prototype(textures.Make(64, 64, 4), 0.5f, 0.5f),
        };
        Errors().clear();
        splats.SetSplatPrototypes(prototypes);
        EXPECT_NE(std::find(Errors().begin(), Errors().end(), "Terrain splat 2 is null."), Errors().end());
        const int A = splats.GetAlphamapResolution();
        std::vector<float> weights(static_cast<std::size_t>(A) * A * 5);
        // The weights of a texel don't add up to one. At (9, 6) they are 29, 79, 129, 49 and 99,
        // 385 in all, so bright layers can reach the limit of 255 there.
        for (int y = 0; y < A; ++y)
            for (int x = 0; x < A; ++x)
                for (int i = 0; i < 5; ++i)
                    weights[(static_cast<std::size_t>(y) * A + x) * 5 + i] =
                        static_cast<float>((x * 13 + y * 7 + i * 50) % 130) / 255.0f;
        splats.SetAlphamaps(0, 0, A, A, weights.data());
        // The first call blends and reports it; the second finds the flag cleared and does
        // nothing.
        EXPECT_TRUE(splats.RecalculateBaseMapIfDirty());
        EXPECT_FALSE(splats.RecalculateBaseMapIfDirty());
        EXPECT_EQ(BaseMapBytes(*data), ReferenceBaseMap(*data));
        EXPECT_NE(splats.GetBaseMap()->GetInstanceID(), 0);
        EXPECT_EQ(splats.GetBaseMap()->GetHideFlags(), 13);
    }
}

TEST_F(SplatDatabaseTest, EdgeCasesOfTheBlend)
{
    SplatTextures textures(m_Objects);
    {
        SCOPED_TRACE("no layers: white");
        TerrainData* data = Sized(MakeTerrainData(), 16, 16);
        data->GetSplatDatabase().RecalculateBaseMapIfDirty();
        // All four bytes are 255, alpha included, so the check covers the whole texel.
        const std::vector<std::uint8_t> bytes = BaseMapBytes(*data);
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 255; }));
    }
    {
        SCOPED_TRACE("weights adding past one saturate");
        TerrainData* data = Sized(MakeTerrainData(), 16, 16);
        Texture2D* white = textures.Flat(4, ColorRGBA32{255, 255, 255, 255});
        data->GetSplatDatabase().SetSplatPrototypes({Prototype(white, 10, 10), Prototype(white, 10, 10)});
        // Two white layers at full weight add 254 each; the sum of 508 must be cut to 255 and not
        // wrap to 252.
        std::vector<float> weights(16 * 16 * 2, 1.0f);
        data->GetSplatDatabase().SetAlphamaps(0, 0, 16, 16, weights.data());
        data->GetSplatDatabase().RecalculateBaseMapIfDirty();
        const std::vector<std::uint8_t> bytes = BaseMapBytes(*data);
        EXPECT_EQ(bytes[0], 255);
        EXPECT_EQ(bytes[3], 0);
        EXPECT_EQ(bytes, ReferenceBaseMap(*data));
    }
    {
        SCOPED_TRACE("tile sizes without a finite positive value walk a texel per base-map texel");
        TerrainData* data = Sized(MakeTerrainData(), 16, 16);
        const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
        // The first two layers have no usable tile size on either axis. The third is valid but
        // extreme: its x step saturates at 2147483647, and its z step comes out as 0, so it reads
        // row 0 throughout.
        data->GetSplatDatabase().SetSplatPrototypes({Prototype(textures.Make(8, 8, 1), inf, 0.0f),
                                                     Prototype(textures.Make(8, 8, 2), nan, -3.0f),
                                                     Prototype(textures.Make(8, 8, 3), 1e-30f, 1e30f)});
        std::vector<float> weights(16 * 16 * 3, 0.3f);
        data->GetSplatDatabase().SetAlphamaps(0, 0, 16, 16, weights.data());
        data->GetSplatDatabase().RecalculateBaseMapIfDirty();
        EXPECT_EQ(BaseMapBytes(*data), ReferenceBaseMap(*data));
    }
    {
        SCOPED_TRACE("a missing alphamap weighs nothing; one of another size is read at its own size");
        TerrainData* data = Sized(MakeTerrainData(), 32, 16);
        SplatDatabase& splats = data->GetSplatDatabase();
        // Nine layers need three alphamap textures. The second is then replaced by one of 8 x 8 in
        // a terrain of resolution 32, and the third, which holds only layer 8, is emptied.
        splats.SetSplatPrototypes(Prototypes(textures, 9));
        splats.GetAlphaTextures()[1] = textures.Make(8, 8, 7);
        splats.GetAlphaTextures()[2] = PPtr<Texture2D>();
        Errors().clear();
        // The textures were swapped directly in the array, so setting the resolution, even to the
        // 16 it already has, is what makes the database blend again and meet the empty slot.
        splats.SetBaseMapResolution(16);
        EXPECT_EQ(Errors(), std::vector<std::string>{"splatdatabase alphamap 2 is null"});
        EXPECT_EQ(BaseMapBytes(*data), ReferenceBaseMap(*data));
    }
}

TEST_F(SplatDatabaseTest, LayersPast128AreLeftOutWithOneError)
{
    TerrainData* data = Sized(MakeTerrainData(), 16, 16);
    SplatTextures textures(m_Objects);
    Texture2D* texture = textures.Make(4, 4, 1);
    std::vector<SplatPrototype> prototypes(130, Prototype(texture, 10.0f, 10.0f));
    Errors().clear();
    data->GetSplatDatabase().SetSplatPrototypes(prototypes);
    // One error for the whole list, not one for each of the two extra layers. The 128 layers that
    // remain need 128 / 4 = 32 alphamap textures.
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_EQ(data->GetSplatDatabase().GetUsableSplatCount(), 128);
    EXPECT_EQ(data->GetSplatDatabase().GetAlphaTextures().size(), 32u);
    EXPECT_EQ(BaseMapBytes(*data), ReferenceBaseMap(*data));
}

TEST_F(SplatDatabaseTest, LoadingExtendsTooFewAlphamapsOnBothPaths)
{
    SplatTextures textures(m_Objects);
    TerrainData* source = Sized(MakeTerrainData(), 16, 16);
    source->GetSplatDatabase().SetSplatPrototypes(Prototypes(textures, 5));
    // Stored with only the first of its two alphamap textures.
    source->GetSplatDatabase().GetAlphaTextures().resize(1);
    const Bytes bytes = WriteObjectNative(*source);

    // Both paths start from the same bytes and must end in the same state, which the checks after
    // the branch share.
    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "loading thread" : "main thread");
        TerrainData* read = MakeTerrainData();
        ReadObjectStreamed<FastBinaryRead>(bytes, *read);
        if (threaded)
        {
            read->AwakeOnLoadThread();
            ASSERT_NE(read->GetSplatDatabase().GetBaseMap(), nullptr);
            // An instance ID of 0 means the base map isn't registered yet. The loading thread may
            // blend it, but registration waits for AwakeAfterLoad.
            EXPECT_EQ(read->GetSplatDatabase().GetBaseMap()->GetInstanceID(), 0);
            read->AwakeAfterLoad(AwakeMode::FromFile | AwakeMode::OnLoadThread);
        }
        else
        {
            read->AwakeAfterLoad(AwakeMode::FromFile);
        }
        SplatDatabase& splats = read->GetSplatDatabase();
        // The five loaded layers need two textures, so loading adds the missing one with zero
        // weights, just as adding layers does.
        ASSERT_EQ(splats.GetAlphaTextures().size(), 2u);
        ASSERT_NE(splats.GetAlphamapTexture(1), nullptr);
        EXPECT_TRUE(SameTexel(Texel(*splats.GetAlphamapTexture(1), 3, 3), ColorRGBA32{}));
        EXPECT_FALSE(splats.IsBaseMapDirty());
        ASSERT_NE(splats.GetBaseMap(), nullptr);
        EXPECT_NE(splats.GetBaseMap()->GetInstanceID(), 0);
        EXPECT_EQ(BaseMapBytes(*read), ReferenceBaseMap(*read));
    }
}

TEST_F(SplatDatabaseTest, TheLoadingThreadBlendIsRegisteredAsItIs)
{
    SplatTextures textures(m_Objects);
    TerrainData* source = Sized(MakeTerrainData(), 16, 16);
    source->GetSplatDatabase().SetSplatPrototypes(Prototypes(textures, 2));
    const Bytes bytes = WriteObjectNative(*source);
    TerrainData* read = MakeTerrainData();
    ReadObjectStreamed<FastBinaryRead>(bytes, *read);
    read->AwakeOnLoadThread();
    Texture2D* computed = read->GetSplatDatabase().GetBaseMap();
    ASSERT_NE(computed, nullptr);
    // Taken before AwakeAfterLoad, to show afterwards that the main thread kept both the object
    // and its bytes and only gave it an ID.
    const std::vector<std::uint8_t> blended = BaseMapBytes(*read);
    read->AwakeAfterLoad(AwakeMode::FromFile | AwakeMode::OnLoadThread);
    EXPECT_EQ(read->GetSplatDatabase().GetBaseMap(), computed);
    EXPECT_NE(computed->GetInstanceID(), 0);
    EXPECT_EQ(BaseMapBytes(*read), blended);
    EXPECT_EQ(blended, ReferenceBaseMap(*read));

    // Terrain data dropped before the main thread took it frees its unregistered base map.
    TerrainData* dropped = MakeTerrainData();
    ReadObjectStreamed<FastBinaryRead>(bytes, *dropped);
    dropped->AwakeOnLoadThread();
    ASSERT_NE(dropped->GetSplatDatabase().GetBaseMap(), nullptr);
    EXPECT_EQ(dropped->GetSplatDatabase().GetBaseMap()->GetInstanceID(), 0);
    DestroySingleObject(dropped);
}
