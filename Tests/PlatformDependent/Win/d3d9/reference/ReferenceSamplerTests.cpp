/*
 * Checks the reference sampler at two levels. The first tests sample a texture's storage directly
 * through SampleReference2D, which keeps filter weights and address modes apart from
 * rasterization. The later ones bind the texture to the device, draw a textured quad with a pixel
 * program and read target pixels back, so mip selection and the alignment of pixels to texels are
 * covered too. MakeTexture has to run before either path, because the fixture's one texture
 * pointer feeds both the direct samples and SetTexture.
 */
#include "PlatformDependent/Win/d3d9/StandInTextures.h"
#include "PlatformDependent/Win/d3d9/reference/ReferenceSampler.h"
#include "Tests/PlatformDependent/Win/d3d9/reference/ReferenceFixture.h"

#include <algorithm>
#include <cmath>

namespace
{
struct ReferenceSamplerTest : ReferenceFixture
{
    // Null until MakeTexture has created the texture; the fixture then owns the reference, so a
    // test calls MakeTexture at most once.
    IDirect3DTexture9* texture = nullptr;

    ~ReferenceSamplerTest() override
    {
        if (texture != nullptr)
            texture->Release();
    }

    // An A8R8G8B8 texture whose level l holds texels(l, x, y).
    template <class Texels>
    void MakeTexture(UINT textureWidth, UINT textureHeight, UINT levels, Texels texels)
    {
        ASSERT_EQ(device->CreateTexture(textureWidth, textureHeight, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                        &texture, nullptr),
                  D3D_OK);
        // The loop runs over the caller's count, so levels must be spelled out: 0, which asks
        // Direct3D for the full chain, would leave the texels unwritten.
        for (UINT level = 0; level < levels; ++level)
        {
            D3DLOCKED_RECT locked = {};
            ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
            // Both sides halve per level but stop at one texel: 4 x 1 becomes 2 x 1, then 1 x 1.
            const UINT w = std::max(textureWidth >> level, 1u), h = std::max(textureHeight >> level, 1u);
            for (UINT y = 0; y < h; ++y)
            {
                for (UINT x = 0; x < w; ++x)
                {
                    const D3DCOLOR color = texels(level, x, y);
                    // Rows lie Pitch bytes apart, which may be more than w * 4, so the row offset
                    // goes by Pitch and not by the width.
                    std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &color, 4);
                }
            }
            texture->UnlockRect(level);
        }
    }

    const StandInTextureStorage& Storage() const { return *GetStandInTextureStorage(texture); }

    std::vector<float> Sample(const ReferenceSamplerState& sampler, float u, float v, float lod = 0.0f) const
    {
        float out[4];
        SampleReference2D(Storage(), sampler, u, v, lod, out);
        return {out[0], out[1], out[2], out[3]};
    }
};

const char* kTexturedPixelProgram = "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n";
} // namespace

TEST_F(ReferenceSamplerTest, LinearFilteringBlendsBetweenTexelCentres)
{
    // Two texels, black and white; their centres lie at u = 0.25 and 0.75.
    MakeTexture(2, 1, 1, [](UINT, UINT x, UINT) { return x == 0 ? 0xFF000000u : 0xFFFFFFFFu; });
    ReferenceSamplerState sampler;
    sampler.addressU = sampler.addressV = D3DTADDRESS_CLAMP;
    sampler.magFilter = D3DTEXF_LINEAR;
    // The blend weight is u * 2 - 0.5, measured from the first centre: 0.375 gives 0.25, a quarter
    // of white. At 0 and 1 one neighbour lies outside the texture, and clamping repeats the edge
    // texel there.
    const struct
    {
        float u;
        float white;
    } cases[] = {{0.0f, 0.0f}, {0.25f, 0.0f}, {0.375f, 0.25f}, {0.5f, 0.5f}, {0.75f, 1.0f}, {1.0f, 1.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(Sample(sampler, c.u, 0.5f)[0], c.white, 1e-6f) << "u " << c.u;
    // Point filtering takes the texel the coordinate falls in.
    sampler.magFilter = D3DTEXF_POINT;
    // 0.49 * 2 = 0.98 is still in texel 0, while 0.5 * 2 = 1 is the first coordinate of texel 1.
    EXPECT_EQ(Sample(sampler, 0.49f, 0.5f)[0], 0.0f);
    EXPECT_EQ(Sample(sampler, 0.5f, 0.5f)[0], 1.0f);
}

TEST_F(ReferenceSamplerTest, AddressModesPlaceCoordinatesOutsideTheTexture)
{
    // Four texels along u with red 10, 20, 30, 40; u = -0.25 and 1.25 fall on texels -1 and 5.
    MakeTexture(4, 1, 1, [](UINT, UINT x, UINT) { return 0xFF000000u | (10u * (x + 1)) << 16; });
    // Red 99 matches no texel, so a border result cannot be mistaken for a fetched one.
    const D3DCOLOR border = 0x80000000u | 99u << 16;
    const struct
    {
        DWORD mode;
        // Expected red at u = -0.25 and at u = 1.25. Wrapping takes -1 to texel 3 and 5 to texel
        // 1; mirroring takes them to 0 and 2. Mirror-once reflects -1 to 0 but clamps 5 to texel
        // 3.
        int below, above;
    } cases[] = {{D3DTADDRESS_WRAP, 40, 20},
                 {D3DTADDRESS_MIRROR, 10, 30},
                 {D3DTADDRESS_CLAMP, 10, 40},
                 {D3DTADDRESS_BORDER, 99, 99},
                 {D3DTADDRESS_MIRRORONCE, 10, 40}};
    for (const auto& c : cases)
    {
        ReferenceSamplerState sampler;
        sampler.addressU = c.mode;
        sampler.addressV = D3DTADDRESS_CLAMP;
        sampler.borderColor = border;
        EXPECT_EQ(std::lround(Sample(sampler, -0.25f, 0.5f)[0] * 255.0f), c.below) << "mode " << c.mode;
        EXPECT_EQ(std::lround(Sample(sampler, 1.25f, 0.5f)[0] * 255.0f), c.above) << "mode " << c.mode;
    }
}

TEST_F(ReferenceSamplerTest, MinificationPicksTheMipLevelOfTheQuadsDerivatives)
{
    SetUpTarget(D3DFMT_A8R8G8B8, 16, 16);
    // 32 x 32 with levels red, green, blue, white: drawn on 16 x 16 pixels, a pixel steps
    // two texels, level of detail 1.
    const D3DCOLOR levelColors[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    MakeTexture(32, 32, 4, [&](UINT level, UINT, UINT) { return levelColors[level]; });
    device->SetTexture(0, texture);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    UsePixelProgram(kTexturedPixelProgram);
    std::vector<ReferenceTestVertex> quad = {At(0, 0, 0.5f), At(16, 0, 0.5f), At(0, 16, 0.5f), At(16, 16, 0.5f)};
    for (int i = 0; i < 4; ++i)
        quad[i].texcoord[0] = (i & 1) ? 1.0f : 0.0f, quad[i].texcoord[1] = (i & 2) ? 1.0f : 0.0f;
    // The bias is added to level 1 before the mip filter applies. Point with bias 1 reads level 2,
    // blue; linear with 0.25 lands on 1.25 and mixes 0.75 green with 0.25 blue. Without a mip
    // filter level 0 is read, whatever the derivatives say.
    const struct
    {
        DWORD mipFilter;
        float bias;
        std::vector<float> expected;
    } cases[] = {
        {D3DTEXF_NONE, 0.0f, {1, 0, 0}},   {D3DTEXF_POINT, 0.0f, {0, 1, 0}},  {D3DTEXF_POINT, 1.0f, {0, 0, 1}},
        {D3DTEXF_POINT, -1.0f, {1, 0, 0}}, {D3DTEXF_LINEAR, 0.5f, {0, 0.5f, 0.5f}},
        {D3DTEXF_LINEAR, 0.25f, {0, 0.75f, 0.25f}},
    };
    for (const auto& c : cases)
    {
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mipFilter);
        // Sampler states are DWORDs, so the bias travels as the bit pattern of the float, not as a
        // converted integer.
        device->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, FloatBits(c.bias));
        ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, quad), D3D_OK);
        // These pixels run from corner to corner beside the edge x + y = 16 that the strip's two
        // triangles share, so both ends and the middle must choose the same level.
        for (const int at : {0, 7, 15})
        {
            const std::vector<float> pixel = PixelValues(at, 15 - at);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(pixel[channel], c.expected[channel], 1.0f / 255.0f)
                    << "mip filter " << c.mipFilter << ", bias " << c.bias << ", channel " << channel;
        }
    }
}

TEST_F(ReferenceSamplerTest, PixelProgramsFetchTexelForTexelAtHalfPixelOffsets)
{
    SetUpTarget(D3DFMT_A8R8G8B8, 4, 4);
    // Red encodes x and green encodes y, so a fetch from a wrong column or row shows up as a
    // different colour. The same lambda fills the texture and gives the expected pixels.
    auto texel = [](UINT, UINT x, UINT y) { return 0xFF000000u | (40u * x + 10u) << 16 | (40u * y + 10u) << 8; };
    MakeTexture(4, 4, 1, texel);
    device->SetTexture(0, texture);
    // Pixel centres lie on integers and texel centres on halves: the quad starts half a
    // pixel up and left so that each pixel centre meets a texel centre.
    std::vector<ReferenceTestVertex> quad = {At(-0.5f, -0.5f, 0.5f), At(3.5f, -0.5f, 0.5f), At(-0.5f, 3.5f, 0.5f),
                                             At(3.5f, 3.5f, 0.5f)};
    for (int i = 0; i < 4; ++i)
        quad[i].texcoord[0] = (i & 1) ? 1.0f : 0.0f, quad[i].texcoord[1] = (i & 2) ? 1.0f : 0.0f;
    for (const char* program : {kTexturedPixelProgram, "ps_1_1\ntex t0\nmov r0, t0\n"})
    {
        // On an exact texel centre linear filtering puts its full weight on one texel, so both
        // filters must give identical pixels.
        for (const DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR})
        {
            // Clearing to 0 keeps the previous pass from satisfying the checks, since the texels
            // have alpha 0xFF.
            ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
            UsePixelProgram(program);
            device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
            ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, quad), D3D_OK);
            for (int y = 0; y < 4; ++y)
            {
                for (int x = 0; x < 4; ++x)
                    EXPECT_EQ(Pixel(x, y), texel(0, x, y)) << program << " filter " << filter << " at " << x << ", " << y;
            }
        }
    }
}
