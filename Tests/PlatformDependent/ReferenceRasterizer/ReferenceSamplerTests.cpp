#include "PlatformDependent/ReferenceRasterizer/ReferenceSampler.h"
#include "PlatformDependent/Win/d3d9/StandInTextures.h"
#include "Runtime/Graphics/DXTDecompression.h"
#include "Tests/PlatformDependent/ReferenceRasterizer/ReferenceFixture.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
struct ReferenceSamplerTest : ReferenceFixture
{
    IDirect3DTexture9* texture = nullptr;

    ~ReferenceSamplerTest() override
    {
        if (texture != nullptr)
            texture->Release();
        // The block decoder is the process's: a test that registers one and stops at a failed
        // assertion leaves none behind for the tests after it.
        SetReferenceBlockDecoder(nullptr);
    }

    std::vector<ReferenceTestVertex> TexelForTexelQuad(float q);

    // An A8R8G8B8 texture whose level l holds texels(l, x, y).
    template <class Texels>
    void MakeTexture(UINT textureWidth, UINT textureHeight, UINT levels, Texels texels)
    {
        ASSERT_EQ(device->CreateTexture(textureWidth, textureHeight, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                        &texture, nullptr),
                  D3D_OK);
        for (UINT level = 0; level < levels; ++level)
        {
            D3DLOCKED_RECT locked = {};
            ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
            const UINT w = std::max(textureWidth >> level, 1u), h = std::max(textureHeight >> level, 1u);
            for (UINT y = 0; y < h; ++y)
            {
                for (UINT x = 0; x < w; ++x)
                {
                    const D3DCOLOR color = texels(level, x, y);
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
    const struct
    {
        float u;
        float white;
    } cases[] = {{0.0f, 0.0f}, {0.25f, 0.0f}, {0.375f, 0.25f}, {0.5f, 0.5f}, {0.75f, 1.0f}, {1.0f, 1.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(Sample(sampler, c.u, 0.5f)[0], c.white, 1e-6f) << "u " << c.u;
    // Point filtering takes the texel the coordinate falls in.
    sampler.magFilter = D3DTEXF_POINT;
    EXPECT_EQ(Sample(sampler, 0.49f, 0.5f)[0], 0.0f);
    EXPECT_EQ(Sample(sampler, 0.5f, 0.5f)[0], 1.0f);
}

TEST_F(ReferenceSamplerTest, AddressModesPlaceCoordinatesOutsideTheTexture)
{
    // Four texels along u with red 10, 20, 30, 40; u = -0.25 and 1.25 fall on texels -1 and 5.
    MakeTexture(4, 1, 1, [](UINT, UINT x, UINT) { return 0xFF000000u | (10u * (x + 1)) << 16; });
    const D3DCOLOR border = 0x80000000u | 99u << 16;
    const struct
    {
        DWORD mode;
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
        device->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, FloatBits(c.bias));
        ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, quad), D3D_OK);
        for (const int at : {0, 7, 15})
        {
            const std::vector<float> pixel = PixelValues(at, 15 - at);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(pixel[channel], c.expected[channel], 1.0f / 255.0f)
                    << "mip filter " << c.mipFilter << ", bias " << c.bias << ", channel " << channel;
        }
    }
}

namespace
{
// A 4 x 4 texture's texels, each different.
UINT GradientTexel(UINT, UINT x, UINT y)
{
    return 0xFF000000u | (40u * x + 10u) << 16 | (40u * y + 10u) << 8;
}
} // namespace

// A 4 x 4 target and the gradient texture on sampler 0, and a quad over the target whose
// coordinates run from 0 to q with q as their fourth component. Pixel centres lie on
// integers and texel centres on halves: the quad starts half a pixel up and left so that
// each pixel centre meets a texel centre when q is 1 (or is divided out).
std::vector<ReferenceTestVertex> ReferenceSamplerTest::TexelForTexelQuad(float q)
{
    SetUpTarget(D3DFMT_A8R8G8B8, 4, 4);
    MakeTexture(4, 4, 1, GradientTexel);
    device->SetTexture(0, texture);
    std::vector<ReferenceTestVertex> quad = {At(-0.5f, -0.5f, 0.5f), At(3.5f, -0.5f, 0.5f), At(-0.5f, 3.5f, 0.5f),
                                             At(3.5f, 3.5f, 0.5f)};
    for (int i = 0; i < 4; ++i)
    {
        quad[i].texcoord[0] = (i & 1) ? q : 0.0f, quad[i].texcoord[1] = (i & 2) ? q : 0.0f;
        quad[i].texcoord[3] = q;
    }
    return quad;
}

TEST_F(ReferenceSamplerTest, PixelProgramsFetchTexelForTexelAtHalfPixelOffsets)
{
    const std::vector<ReferenceTestVertex> quad = TexelForTexelQuad(1.0f);
    const auto texel = GradientTexel;
    for (const char* program : {kTexturedPixelProgram, "ps_1_1\ntex t0\nmov r0, t0\n"})
    {
        for (const DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR})
        {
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

TEST_F(ReferenceSamplerTest, OnlyA11PixelProgramReadsTheCoordinatesAStageProjects)
{
    // The texel-for-texel quad with coordinates and fourth component tripled. A stage that
    // projects has a 1.1 program's tex read them divided by the fourth, texel for texel;
    // 2.0 programs divide only in texldp and otherwise read coordinates 0..3, which wrap
    // onto the texture three times.
    const std::vector<ReferenceTestVertex> quad = TexelForTexelQuad(3.0f);
    const auto texel = GradientTexel;
    const struct
    {
        const char* program;
        DWORD flags;
        bool divided;
    } cases[] = {
        {"ps_1_1\ntex t0\nmov r0, t0\n", D3DTTFF_PROJECTED, true},
        {"ps_1_1\ntex t0\nmov r0, t0\n", D3DTTFF_DISABLE, false},
        {kTexturedPixelProgram, D3DTTFF_PROJECTED, false},
        {"ps_2_0\ndcl t0\ndcl_2d s0\ntexldp r0, t0, s0\nmov oC0, r0\n", D3DTTFF_DISABLE, true},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        UsePixelProgram(c.program);
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, c.flags);
        ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, quad), D3D_OK);
        for (int y = 0; y < 4; ++y)
        {
            for (int x = 0; x < 4; ++x)
            {
                // Undivided, pixel x reads 3 (x + 1/2) / 4: the centre of texel 3x + 1, wrapped.
                const UINT read = c.divided ? texel(0, x, y) : texel(0, (3 * x + 1) % 4, (3 * y + 1) % 4);
                EXPECT_EQ(Pixel(x, y), read) << c.program << " flags " << c.flags << " at " << x << ", " << y;
            }
        }
    }
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

namespace
{
// A full-target quad whose texture coordinate t0 at each corner is given (x, y, z).
std::vector<ReferenceTestVertex> QuadWithCoordinates(const ReferenceFixture& fixture, const float corners[4][3])
{
    std::vector<ReferenceTestVertex> quad = {fixture.At(0, 0, 0.5f), fixture.At(static_cast<float>(fixture.width), 0, 0.5f),
                                             fixture.At(0, static_cast<float>(fixture.height), 0.5f),
                                             fixture.At(static_cast<float>(fixture.width),
                                                        static_cast<float>(fixture.height), 0.5f)};
    for (int i = 0; i < 4; ++i)
        std::copy(corners[i], corners[i] + 3, quad[i].texcoord);
    return quad;
}

std::vector<float> Channels(const float values[4])
{
    return {values[0], values[1], values[2], values[3]};
}
} // namespace

TEST(ReferenceCubeFaceTest, TheMajorAxisPicksTheFaceAndTheFaceTablePlacesTheCoordinates)
{
    // Each direction with the face and (sc / |ma| + 1) / 2, (tc / |ma| + 1) / 2 worked out by
    // hand from the face table: +x (-z, -y), -x (+z, -y), +y (+x, +z), -y (+x, -z),
    // +z (+x, -y), -z (-x, -y).
    const struct
    {
        float x, y, z;
        int face;
        float s, t;
    } cases[] = {
        {2.0f, 0.5f, -1.0f, 0, 0.75f, 0.375f},    {-2.0f, 0.5f, -1.0f, 1, 0.25f, 0.375f},
        {0.5f, 2.0f, -1.0f, 2, 0.625f, 0.25f},    {0.5f, -2.0f, -1.0f, 3, 0.625f, 0.75f},
        {0.5f, -1.0f, 2.0f, 4, 0.625f, 0.75f},    {0.5f, -1.0f, -2.0f, 5, 0.375f, 0.75f},
        {1.0f, 0.0f, 0.0f, 0, 0.5f, 0.5f},        {0.0f, 0.0f, -1.0f, 5, 0.5f, 0.5f},
        // Diagonals: x wins over y and z, y over z.
        {1.0f, 1.0f, 0.0f, 0, 0.5f, 0.0f},        {-1.0f, 1.0f, 0.0f, 1, 0.5f, 0.0f},
        {0.0f, 1.0f, 1.0f, 2, 0.5f, 1.0f},        {0.0f, -1.0f, -1.0f, 3, 0.5f, 1.0f},
        {1.0f, 0.0f, -1.0f, 0, 1.0f, 0.5f},       {1.0f, 1.0f, 1.0f, 0, 0.0f, 0.0f},
        {-1.0f, -1.0f, -1.0f, 1, 0.0f, 1.0f},     {0.0f, 0.5f, 0.5f, 2, 0.5f, 1.0f},
    };
    for (const auto& c : cases)
    {
        const ReferenceCubeCoordinates cube = ReferenceCubeFaceOf(c.x, c.y, c.z);
        EXPECT_EQ(cube.face, c.face) << c.x << ", " << c.y << ", " << c.z;
        EXPECT_FLOAT_EQ(cube.s, c.s) << c.x << ", " << c.y << ", " << c.z;
        EXPECT_FLOAT_EQ(cube.t, c.t) << c.x << ", " << c.y << ", " << c.z;
    }
    // No direction at all still names a face; its coordinates are not finite and sample as 0.
    EXPECT_GE(ReferenceCubeFaceOf(0.0f, 0.0f, 0.0f).face, 0);
    EXPECT_LE(ReferenceCubeFaceOf(NAN, 0.0f, 1.0f).face, 5);
}

TEST_F(ReferenceSamplerTest, CubeMapsReadTheFaceAndTexelTheDirectionPoints)
{
    // Four texels a face: red = face, green = texel column, blue = texel row.
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    auto texel = [](UINT face, UINT x, UINT y) { return 0xFF000000u | (face * 40u) << 16 | (x * 100u) << 8 | y * 100u; };
    for (UINT face = 0; face < 6; ++face)
    {
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < 2; ++y)
        {
            for (UINT x = 0; x < 2; ++x)
            {
                const D3DCOLOR color = texel(face, x, y);
                std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &color, 4);
            }
        }
        cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
    }
    const ReferenceTextureView view = MakeReferenceTextureView(*GetStandInTextureStorage(cube));
    ReferenceSamplerState sampler;
    sampler.addressU = sampler.addressV = D3DTADDRESS_CLAMP;
    // Directions at a quarter of each face's extent from its centre: s, t = 0.25 or 0.75.
    for (int face = 0; face < 6; ++face)
    {
        for (int corner = 0; corner < 4; ++corner)
        {
            const float sc = (corner & 1) ? 0.5f : -0.5f, tc = (corner & 2) ? 0.5f : -0.5f;
            // Invert the face table: which direction gives sc and tc on this face.
            float direction[3] = {};
            const int axis = face / 2;
            const float sign = face % 2 == 0 ? 1.0f : -1.0f;
            direction[axis] = sign;
            switch (face)
            {
                case 0: direction[2] = -sc, direction[1] = -tc; break;
                case 1: direction[2] = sc, direction[1] = -tc; break;
                case 2: direction[0] = sc, direction[2] = tc; break;
                case 3: direction[0] = sc, direction[2] = -tc; break;
                case 4: direction[0] = sc, direction[1] = -tc; break;
                default: direction[0] = -sc, direction[1] = -tc; break;
            }
            float out[4];
            SampleReferenceTexture(view, sampler, direction, 0.0f, out);
            const D3DCOLOR expected = texel(face, corner & 1, corner >> 1);
            EXPECT_EQ(std::lround(out[0] * 255.0f), static_cast<long>((expected >> 16) & 0xFF)) << "face " << face;
            EXPECT_EQ(std::lround(out[1] * 255.0f), static_cast<long>((expected >> 8) & 0xFF)) << "face " << face;
            EXPECT_EQ(std::lround(out[2] * 255.0f), static_cast<long>(expected & 0xFF)) << "face " << face;
        }
    }

    // The same through a ps_2_0 program: the -z face's top-left texel at every pixel.
    SetUpTarget(D3DFMT_A8R8G8B8, 4, 4);
    device->SetTexture(0, cube);
    UsePixelProgram("ps_2_0\ndcl t0.xyz\ndcl_cube s0\ntexld r0, t0, s0\nmov oC0, r0\n");
    const float towards[4][3] = {{0.5f, 0.5f, -1}, {0.5f, 0.5f, -1}, {0.5f, 0.5f, -1}, {0.5f, 0.5f, -1}};
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, QuadWithCoordinates(*this, towards)), D3D_OK);
    EXPECT_EQ(Pixel(1, 2), texel(5, 0, 0));
    cube->Release();
}

TEST_F(ReferenceSamplerTest, VolumeTexturesFilterAcrossSlicesAndAddressW)
{
    // 2 x 1 x 2: slice 0 red 0 and 40, slice 1 red 200 and 240.
    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(device->CreateVolumeTexture(2, 1, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume, nullptr), D3D_OK);
    D3DLOCKED_BOX box = {};
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, 0), D3D_OK);
    const D3DCOLOR texels[2][2] = {{0xFF000000u, 0xFF280000u}, {0xFFC80000u, 0xFFF00000u}};
    for (int slice = 0; slice < 2; ++slice)
        std::memcpy(static_cast<std::uint8_t*>(box.pBits) + slice * box.SlicePitch, texels[slice], 8);
    volume->UnlockBox(0);
    const ReferenceTextureView view = MakeReferenceTextureView(*GetStandInTextureStorage(volume));
    const struct
    {
        DWORD filter, addressW;
        float u, w;
        float red;
    } cases[] = {
        {D3DTEXF_POINT, D3DTADDRESS_CLAMP, 0.25f, 0.25f, 0.0f},
        {D3DTEXF_POINT, D3DTADDRESS_CLAMP, 0.75f, 0.75f, 240.0f},
        // Halfway between the slice centres: the mean of both slices.
        {D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 0.25f, 0.5f, 100.0f},
        {D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 0.5f, 0.5f, 120.0f},
        // w = 1.25 is slice 2: clamped to slice 1, wrapped to slice 0, mirrored to slice 1.
        {D3DTEXF_POINT, D3DTADDRESS_CLAMP, 0.25f, 1.25f, 200.0f},
        {D3DTEXF_POINT, D3DTADDRESS_WRAP, 0.25f, 1.25f, 0.0f},
        {D3DTEXF_POINT, D3DTADDRESS_MIRROR, 0.25f, 1.25f, 200.0f},
        {D3DTEXF_POINT, D3DTADDRESS_BORDER, 0.25f, 1.25f, 77.0f},
    };
    for (const auto& c : cases)
    {
        ReferenceSamplerState sampler;
        sampler.addressU = sampler.addressV = D3DTADDRESS_CLAMP;
        sampler.addressW = c.addressW;
        sampler.borderColor = 0xFF4D0000u;
        sampler.magFilter = c.filter;
        const float at[3] = {c.u, 0.5f, c.w};
        float out[4];
        SampleReferenceTexture(view, sampler, at, 0.0f, out);
        EXPECT_NEAR(out[0] * 255.0f, c.red, 1e-3f) << "filter " << c.filter << " address " << c.addressW << " at " << c.u
                                                    << ", " << c.w;
    }

    // Through a ps_2_0 program: w = 0.75 at every pixel reads slice 1.
    SetUpTarget(D3DFMT_A8R8G8B8, 4, 4);
    device->SetTexture(0, volume);
    UsePixelProgram("ps_2_0\ndcl t0.xyz\ndcl_volume s0\ntexld r0, t0, s0\nmov oC0, r0\n");
    const float slice1[4][3] = {{0.25f, 0.5f, 0.75f}, {0.25f, 0.5f, 0.75f}, {0.25f, 0.5f, 0.75f}, {0.25f, 0.5f, 0.75f}};
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, QuadWithCoordinates(*this, slice1)), D3D_OK);
    EXPECT_EQ(Pixel(2, 1), texels[1][0]);
    volume->Release();
}

TEST(ReferenceTexelTest, EachFormatReadsItsLayoutTexelForTexel)
{
    auto half = [](float value) { return ReferenceHalfFromFloat(value); };
    auto bytesOf = [](auto... values) {
        std::vector<std::uint8_t> bytes;
        auto append = [&](auto value) {
            const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
            bytes.insert(bytes.end(), raw, raw + sizeof(value));
        };
        (append(values), ...);
        return bytes;
    };
    // The second texel of a two-texel row; the first is filled with 0xA5 to show the offset.
    const struct
    {
        D3DFORMAT format;
        std::vector<std::uint8_t> texel;
        std::vector<float> expected;
    } cases[] = {
        {D3DFMT_A8R8G8B8, bytesOf(std::uint32_t(0x80402010u)), {0x40 / 255.f, 0x20 / 255.f, 0x10 / 255.f, 0x80 / 255.f}},
        {D3DFMT_X8R8G8B8, bytesOf(std::uint32_t(0x00402010u)), {0x40 / 255.f, 0x20 / 255.f, 0x10 / 255.f, 1}},
        {D3DFMT_R5G6B5, bytesOf(std::uint16_t(3u << 11 | 40u << 5 | 17u)), {3 / 31.f, 40 / 63.f, 17 / 31.f, 1}},
        {D3DFMT_A1R5G5B5, bytesOf(std::uint16_t(1u << 15 | 3u << 10 | 9u << 5 | 30u)), {3 / 31.f, 9 / 31.f, 30 / 31.f, 1}},
        {D3DFMT_A1R5G5B5, bytesOf(std::uint16_t(31u << 10)), {1, 0, 0, 0}},
        {D3DFMT_A4R4G4B4, bytesOf(std::uint16_t(0x5A3Cu)), {10 / 15.f, 3 / 15.f, 12 / 15.f, 5 / 15.f}},
        // Alpha-only: colour 0; luminance: colour from L, alpha 1 unless stored.
        {D3DFMT_A8, bytesOf(std::uint8_t(0x33)), {0, 0, 0, 0x33 / 255.f}},
        {D3DFMT_L8, bytesOf(std::uint8_t(0x66)), {0x66 / 255.f, 0x66 / 255.f, 0x66 / 255.f, 1}},
        {D3DFMT_A8L8, bytesOf(std::uint16_t(0x2299u)), {0x99 / 255.f, 0x99 / 255.f, 0x99 / 255.f, 0x22 / 255.f}},
        // Float formats keep values outside [0, 1]; missing channels read 1.
        {D3DFMT_R32F, bytesOf(-2.5f), {-2.5f, 1, 1, 1}},
        {D3DFMT_R16F, bytesOf(half(3.0f)), {3.0f, 1, 1, 1}},
        {D3DFMT_A16B16G16R16F, bytesOf(half(0.5f), half(-1.0f), half(2.0f), half(0.25f)), {0.5f, -1.0f, 2.0f, 0.25f}},
        {D3DFMT_A32B32G32R32F, bytesOf(0.125f, 7.0f, -3.0f, 0.75f), {0.125f, 7.0f, -3.0f, 0.75f}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::uint8_t> row(c.texel.size(), 0xA5);
        row.insert(row.end(), c.texel.begin(), c.texel.end());
        float out[4];
        ASSERT_TRUE(ReadReferenceTexel(c.format, row.data(), static_cast<UINT>(row.size()), 1, 0, out)) << c.format;
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_FLOAT_EQ(out[channel], c.expected[channel]) << "format " << c.format << " channel " << channel;
    }
}

TEST(ReferenceTexelTest, DxtBlocksDecodeThroughTheRegisteredDecoder)
{
    // DXT1, colour 0 = black (0x0000) <= colour 1 = red (0xF800): the three-colour mode,
    // index 2 the mean, index 3 transparent black. Indices per row, two bits per texel
    // from the lowest: row 0 = 0 1 2 3, the other rows all 1.
    const std::uint8_t block[8] = {0x00, 0x00, 0x00, 0xF8, 0xE4, 0x55, 0x55, 0x55};
    // The same colours swapped (red > black): four opaque colours, 2/3 and 1/3 between.
    const std::uint8_t opaque[8] = {0x00, 0xF8, 0x00, 0x00, 0xE4, 0x55, 0x55, 0x55};
    const struct
    {
        const std::uint8_t* block;
        int x, y;
        std::vector<float> expected;
    } cases[] = {
        {block, 0, 0, {0, 0, 0, 1}},          {block, 1, 0, {1, 0, 0, 1}},
        {block, 2, 0, {0.5f, 0, 0, 1}},       {block, 3, 0, {0, 0, 0, 0}},
        {block, 3, 3, {1, 0, 0, 1}},          {opaque, 0, 0, {1, 0, 0, 1}},
        {opaque, 1, 0, {0, 0, 0, 1}},         {opaque, 2, 0, {2 / 3.f, 0, 0, 1}},
        {opaque, 3, 0, {1 / 3.f, 0, 0, 1}},
    };
    float out[4];
    SetReferenceBlockDecoder(nullptr);
    EXPECT_FALSE(ReadReferenceTexel(D3DFMT_DXT1, block, 8, 0, 0, out));
    EXPECT_EQ(Channels(out), (std::vector<float>{0, 0, 0, 1}));
    SetReferenceBlockDecoder(&DecompressDXTImage);
    for (const auto& c : cases)
    {
        ASSERT_TRUE(ReadReferenceTexel(D3DFMT_DXT1, c.block, 8, c.x, c.y, out));
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_NEAR(out[channel], c.expected[channel], 1.0f / 255.0f)
                << "texel " << c.x << ", " << c.y << " channel " << channel;
    }
}

TEST_F(ReferenceSamplerTest, DxtTexturesAddressTheirBlocksByRowsOfBlocks)
{
    // 8 x 8 DXT1: four blocks of one colour each (white, red, green, blue in reading order).
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    const std::uint16_t colours[4] = {0xFFFF, 0xF800, 0x07E0, 0x001F};
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int b = 0; b < 4; ++b)
    {
        // Both colours the same, every index 0.
        std::uint8_t block[8] = {};
        std::memcpy(block, &colours[b], 2);
        std::memcpy(block + 2, &colours[b], 2);
        std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + (b / 2) * locked.Pitch + (b % 2) * 8, block, 8);
    }
    texture->UnlockRect(0);
    SetReferenceBlockDecoder(&DecompressDXTImage);
    ReferenceSamplerState sampler;
    const std::vector<float> expected[4] = {{1, 1, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (int b = 0; b < 4; ++b)
    {
        for (const float inside : {0.0625f, 0.4375f})
        {
            const std::vector<float> texel = Sample(sampler, (b % 2) * 0.5f + inside, (b / 2) * 0.5f + inside);
            for (int channel = 0; channel < 4; ++channel)
                EXPECT_NEAR(texel[channel], expected[b][channel], 1.0f / 255.0f) << "block " << b;
        }
    }
}

TEST_F(ReferenceSamplerTest, DxtTexturesRewrittenBetweenDrawsShowTheirNewTexels)
{
    // Decoded blocks are kept while a draw runs: a texture rewritten after one draw shows
    // its new blocks in the next. 8 x 8 DXT1 drawn 1:1 with linear filtering; pixel
    // (1 + 4 column, 1 + 4 row) filters texels of block (column, row) only.
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    SetReferenceBlockDecoder(&DecompressDXTImage);
    SetUpTarget(D3DFMT_A8R8G8B8, 8, 8);
    device->SetTexture(0, texture);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    UsePixelProgram(kTexturedPixelProgram);
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // R5G6B5 block colours (white, red, green, blue) and the pixels they give.
    const std::uint16_t colours[4] = {0xFFFF, 0xF800, 0x07E0, 0x001F};
    const D3DCOLOR pixels[4] = {0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    for (const int turn : {0, 1, 2})
    {
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int b = 0; b < 4; ++b)
        {
            std::uint8_t block[8] = {};
            std::memcpy(block, &colours[(b + turn) % 4], 2);
            std::memcpy(block + 2, &colours[(b + turn) % 4], 2);
            std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + (b / 2) * locked.Pitch + (b % 2) * 8, block, 8);
        }
        texture->UnlockRect(0);
        ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, QuadWithCoordinates(*this, corners)), D3D_OK);
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(Pixel(1 + 4 * (b % 2), 1 + 4 * (b / 2)), pixels[(b + turn) % 4])
                << std::hex << "turn " << turn << " block " << b;
    }
}

TEST_F(ReferenceSamplerTest, AutomaticMipLevelsFollowWhatWasLastDrawnIntoTheTexture)
{
    // A 16 x 16 render-target texture with AUTOGENMIPMAP: one level of its own.
    IDirect3DTexture9* rendered = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 0, D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, &rendered, nullptr),
              D3D_OK);
    ASSERT_EQ(rendered->GetLevelCount(), 1u);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(rendered->GetSurfaceLevel(0, &surface), D3D_OK);
    SetUpTarget(D3DFMT_A8R8G8B8, 4, 4);

    // Draws into the texture: cleared blue, then red column pairs 0-1, 4-5, 8-9, 12-13; or
    // all red.
    auto drawIntoTexture = [&](bool stripes) {
        device->SetRenderTarget(0, surface);
        D3DVIEWPORT9 viewport = {0, 0, 16, 16, 0.0f, 1.0f};
        device->SetViewport(&viewport);
        device->SetTexture(0, nullptr);
        UsePixelProgram(kDiffusePixelProgram);
        width = height = 16;
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
        for (int column = 0; column < 16; column += stripes ? 4 : 16)
            ASSERT_EQ(DrawRectangle(static_cast<float>(column) - 0.5f, -0.5f,
                                    stripes ? static_cast<float>(column) + 1.5f : 15.5f, 15.5f, {1, 0, 0, 1}),
                      D3D_OK);
    };
    // Samples the texture on the 4 x 4 target: four texels a pixel, level of detail 2.
    auto sampleMinified = [&](DWORD mipFilter) {
        device->SetRenderTarget(0, target);
        D3DVIEWPORT9 viewport = {0, 0, 4, 4, 0.0f, 1.0f};
        device->SetViewport(&viewport);
        width = height = 4;
        device->SetTexture(0, rendered);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, mipFilter);
        UsePixelProgram(kTexturedPixelProgram);
        const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, QuadWithCoordinates(*this, corners)), D3D_OK);
    };

    const std::uint64_t buildsBefore = device->GetReferenceRasterizer().GetMipGenerator().GetBuilds();
    drawIntoTexture(false);
    sampleMinified(D3DTEXF_POINT);
    EXPECT_EQ(Pixel(1, 1), 0xFFFF0000u);
    // Half the columns red: level 1 alternates red and blue, levels 2 and below are the box
    // filter's purple, while level 0 holds only red and blue texels.
    drawIntoTexture(true);
    for (const DWORD mipFilter : {D3DTEXF_POINT, D3DTEXF_LINEAR})
    {
        sampleMinified(mipFilter);
        for (int y = 0; y < 4; ++y)
        {
            for (int x = 0; x < 4; ++x)
            {
                const std::vector<float> pixel = PixelValues(x, y);
                EXPECT_NEAR(pixel[0], 0.5f, 1.0f / 255.0f) << x << ", " << y;
                EXPECT_NEAR(pixel[2], 0.5f, 1.0f / 255.0f) << x << ", " << y;
            }
        }
    }
    // Without a mip filter the top level is read.
    sampleMinified(D3DTEXF_NONE);
    EXPECT_TRUE(Pixel(0, 0) == 0xFFFF0000u || Pixel(0, 0) == 0xFF0000FFu) << std::hex << Pixel(0, 0);
    // Built once per change of the top level, not once per draw.
    EXPECT_EQ(device->GetReferenceRasterizer().GetMipGenerator().GetBuilds() - buildsBefore, 2u);
    surface->Release();
    rendered->Release();
}

TEST_F(ReferenceSamplerTest, AutomaticMipLevelsOfVolumesAverageTwoByTwoByTwoTexels)
{
    // 4 x 2 x 3 with AUTOGENMIPMAP: levels 2 x 1 x 1 and 1 x 1 x 1 are generated. Level 1's
    // texel x averages texels 2x and 2x + 1 of rows 0 and 1 of slices 0 and 1 (the odd third
    // slice has no partner); level 2 averages level 1's two texels.
    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(device->CreateVolumeTexture(4, 2, 3, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume,
                                          nullptr),
              D3D_OK);
    ASSERT_EQ(volume->GetLevelCount(), 1u);
    auto texel = [](int x, int y, int z) {
        return static_cast<D3DCOLOR>(0x40 + 50 * z) << 24 | static_cast<D3DCOLOR>(20 + 60 * x) << 16 |
               static_cast<D3DCOLOR>(10 + 100 * y) << 8 | static_cast<D3DCOLOR>(240 - 30 * x - 40 * z);
    };
    D3DLOCKED_BOX box = {};
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, 0), D3D_OK);
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const D3DCOLOR value = texel(x, y, z);
                std::memcpy(static_cast<std::uint8_t*>(box.pBits) + z * box.SlicePitch + y * box.RowPitch + x * 4,
                            &value, 4);
            }
    volume->UnlockBox(0);

    ReferenceMipGenerator generator;
    const ReferenceTextureView view = generator.View(*GetStandInTextureStorage(volume));
    ASSERT_EQ(view.levelCount, 3u);
    std::array<float, 4> levelOne[2] = {};
    for (int x = 0; x < 2; ++x)
    {
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0.0f;
            for (int z = 0; z < 2; ++z)
                for (int y = 0; y < 2; ++y)
                    for (int i = 2 * x; i <= 2 * x + 1; ++i)
                    {
                        const D3DCOLOR value = texel(i, y, z);
                        const int shift[4] = {16, 8, 0, 24};
                        sum += ((value >> shift[c]) & 0xFF) / 255.0f;
                    }
            levelOne[x][c] = sum / 8.0f;
        }
    }
    ReferenceSamplerState sampler;
    sampler.addressU = sampler.addressV = sampler.addressW = D3DTADDRESS_CLAMP;
    for (UINT level = 1; level <= 2; ++level)
    {
        sampler.maxMipLevel = level;
        const int texels = level == 1 ? 2 : 1;
        for (int x = 0; x < texels; ++x)
        {
            const float at[3] = {(x + 0.5f) / texels, 0.5f, 0.5f};
            float out[4];
            SampleReferenceTexture(view, sampler, at, 0.0f, out);
            for (int c = 0; c < 4; ++c)
            {
                const float expected = level == 1 ? levelOne[x][c] : 0.5f * (levelOne[0][c] + levelOne[1][c]);
                EXPECT_NEAR(out[c], expected, 1e-5f) << "level " << level << " texel " << x << " channel " << c;
            }
        }
    }
    volume->Release();
}
