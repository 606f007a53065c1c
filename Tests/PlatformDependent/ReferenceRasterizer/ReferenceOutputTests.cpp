/*
 * Draws small shapes with known positions, colours and render states through a Direct3D 9 device,
 * then compares the pixels, depths, stencil values and counters read back with results worked out
 * on the CPU. A test first calls SetUpTarget, sets its states, clears to known contents, draws,
 * and reads back what was stored. Expected values come from small helpers that restate the
 * comparison, blend and stencil rules, or from tables of hand-computed cases. States set on the
 * device stay in force until set again, so a loop must set or clear whatever its next case depends
 * on. Surfaces replaced inside a loop are released there by hand.
 */
#include "Tests/PlatformDependent/ReferenceRasterizer/ReferenceFixture.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
// Adds two ways of reading results to the shared fixture: one channel out of a packed colour, and
// the raw bytes of a pixel for formats that do not fit in a D3DCOLOR.
struct ReferenceOutputTest : ReferenceFixture
{
    // The byte of a D3DCOLOR channel: 0 red, 1 green, 2 blue, 3 alpha.
    static int Channel(D3DCOLOR color, int channel)
    {
        // The order red, green, blue, alpha matches the float colour arrays in the tests, so one
        // channel index serves both sides of a comparison. For 0x11223344 channel 0 gives 0x22 and
        // channel 3 gives 0x11.
        static constexpr int kShift[4] = {16, 8, 0, 24};
        return static_cast<int>((color >> kShift[channel]) & 0xFF);
    }

    // Here count is both the length to read and the size of one pixel, because it also scales x.
    // It must therefore equal the format's bytes per pixel: with count 2 and x 2, bytes 4 and 5 of
    // the row are returned.
    std::vector<std::uint8_t> LockedBytes(int x, int y, int count)
    {
        D3DLOCKED_RECT locked = {};
        EXPECT_EQ(target->LockRect(&locked, nullptr, 0), D3D_OK);
        // Rows are stepped by the pitch the lock reports, which may be larger than the width times
        // the pixel size.
        const std::uint8_t* at = static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch;
        // The bytes are copied before the unlock because the locked pointer is valid only until
        // then.
        std::vector<std::uint8_t> bytes(at + x * count, at + x * count + count);
        target->UnlockRect();
        return bytes;
    }
};

// Whether `incoming FUNC stored` passes, as Direct3D 9 defines the D3DCMPFUNC values.
bool ComparisonHolds(DWORD function, int incoming, int stored)
{
    // Works on integers so that equality is exact. Callers pass either alpha bytes or the sign of
    // a depth difference with 0 as the stored side. D3DCMP_ALWAYS is handled by the default
    // branch.
    switch (function)
    {
        case D3DCMP_NEVER: return false;
        case D3DCMP_LESS: return incoming < stored;
        case D3DCMP_EQUAL: return incoming == stored;
        case D3DCMP_LESSEQUAL: return incoming <= stored;
        case D3DCMP_GREATER: return incoming > stored;
        case D3DCMP_NOTEQUAL: return incoming != stored;
        case D3DCMP_GREATEREQUAL: return incoming >= stored;
        default: return true;
    }
}
} // namespace

// Runs each comparison function with a nearer, equal and farther depth, with writes on and off, in
// both formats. Colour must follow the comparison alone, while the stored depth changes only if
// the test passes and writes are on.
TEST_F(ReferenceOutputTest, DepthTestAndZWriteEnableOnD16AndD24S8)
{
    for (const D3DFORMAT format : {D3DFMT_D16, D3DFMT_D24S8})
    {
        SetUpTarget(D3DFMT_A8R8G8B8, 4, 4, format);
        for (DWORD function = D3DCMP_NEVER; function <= D3DCMP_ALWAYS; ++function)
        {
            // The sign of the incoming depth relative to the stored 0.5: -1, 0 and 1 become z =
            // 0.25, 0.5 and 0.75. The same sign goes to ComparisonHolds against 0. With
            // D3DCMP_LESS only -1 passes, leaving a red pixel and, with writes on, a depth of
            // 0.25.
            for (const int incoming : {-1, 0, 1})
            {
                for (const bool write : {true, false})
                {
                    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3D_OK);
                    device->SetRenderState(D3DRS_ZFUNC, function);
                    device->SetRenderState(D3DRS_ZWRITEENABLE, write ? 1 : 0);
                    const float z = 0.5f + 0.25f * incoming;
                    ASSERT_EQ(DrawRectangle(0, 0, 4, 4, {1, 0, 0, 1}, z), D3D_OK);
                    const bool passes = ComparisonHolds(function, incoming, 0);
                    EXPECT_EQ(Pixel(2, 2), passes ? 0xFFFF0000u : 0u)
                        << "format " << format << ", function " << function << ", incoming " << incoming;
                    // D16 cannot hold 0.5 exactly, since 0.5 * 65535 is 32767.5, so the tolerance
                    // has to exceed one step of about 0.000015. It stays far below the 0.25
                    // between the tested depths.
                    EXPECT_NEAR(Depth(2, 2), passes && write ? z : 0.5f, 1e-4f)
                        << "format " << format << ", function " << function << ", write " << write;
                }
            }
        }
        // The next pass calls SetUpTarget again for the other format, so this pass's surfaces and
        // declaration are released first. Nulling the pointers keeps a released object from being
        // reached through them.
        target->Release(), depth->Release(), declaration->Release();
        target = depth = nullptr;
        declaration = nullptr;
    }
    // Depth counts in the format's steps: one D16 step apart is not equal.
    SetUpTarget(D3DFMT_A8R8G8B8, 4, 4, D3DFMT_D16);
    // In D16 steps the cleared 0.5 is 32767.5, the first draw 32767.9 and the second 32768.7.
    // Rounded to nearest these are 32768, 32768 and 32769, so the red rectangle is equal and drawn
    // while the green one is not, and the pixel stays red.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3D_OK);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL);
    ASSERT_EQ(DrawRectangle(0, 0, 4, 4, {1, 0, 0, 1}, 0.5f + 0.4f / 65535.0f), D3D_OK);
    EXPECT_EQ(Pixel(1, 1), 0xFFFF0000u);
    ASSERT_EQ(DrawRectangle(0, 0, 4, 4, {0, 1, 0, 1}, 0.5f + 1.2f / 65535.0f), D3D_OK);
    EXPECT_EQ(Pixel(1, 1), 0xFFFF0000u);
}

// Checks that the stored depth is z + bias + scale * slope, clamped to 0 to 1, where slope is the
// larger of the depth changes per pixel along x and y.
TEST_F(ReferenceOutputTest, DepthBiasAndSlopeScaledDepthBiasOffsetTheStoredDepth)
{
    SetUpTarget(D3DFMT_A8R8G8B8, 16, 4, D3DFMT_D24S8);
    // With every depth passing, each pixel stores its biased depth whatever the clear left there,
    // so all columns can be checked.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    struct Case
    {
        float depthBias;
        float slopeScale;
        float leftZ, rightZ;
    };
    // z runs linearly across the 16 columns, so its larger screen slope is
    // (rightZ - leftZ) / 16 per pixel.
    const Case cases[] = {{0.125f, 0.0f, 0.5f, 0.5f},   {0.0f, 4.0f, 0.5f, 0.5f},  {0.0625f, 2.0f, 0.0f, 1.0f},
                          {0.0f, -8.0f, 1.0f, 0.0f},    {-0.25f, 0.0f, 0.1f, 0.1f}, {0.5f, 1.0f, 0.75f, 0.75f}};
    for (const Case& c : cases)
    {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
        // Render states are DWORDs, and these two carry the bit pattern of a float. Passing the
        // float itself would convert it to an integer and lose the fraction.
        device->SetRenderState(D3DRS_DEPTHBIAS, FloatBits(c.depthBias));
        device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(c.slopeScale));
        ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, {At(0, 0, c.leftZ), At(16, 0, c.rightZ), At(0, 4, c.leftZ),
                                             At(16, 4, c.rightZ)}),
                  D3D_OK);
        // Depth does not change down the rows, so the slope along x is the larger one. The
        // absolute value matters for the case falling from 1 to 0, whose slope is still 1/16:
        // scale -8 gives an offset of -0.5, not +0.5.
        const float slope = std::fabs(c.rightZ - c.leftZ) / 16.0f;
        for (int x = 0; x < 16; ++x)
        {
            const float z = c.leftZ + (c.rightZ - c.leftZ) * x / 16.0f;
            // For bias 0.0625, scale 2 and z from 0 to 1 the offset is 0.0625 + 2/16 = 0.1875.
            // Column 8 then stores 0.6875, column 13 reaches exactly 1, and columns 14 and 15 are
            // clamped to it.
            const float expected = std::clamp(z + c.depthBias + c.slopeScale * slope, 0.0f, 1.0f);
            EXPECT_NEAR(Depth(x, 2), expected, 1e-5f) << "bias " << c.depthBias << ", slope scale " << c.slopeScale
                                                      << ", column " << x;
        }
    }
}

// Tests one blend factor at a time against a table indexed by the D3DBLEND value, then the modes
// and sums that involve both terms at once.
TEST_F(ReferenceOutputTest, EveryBlendFactorFollowsItsFormula)
{
    SetUpTarget(D3DFMT_A8R8G8B8, 4, 4);
    // Source, destination and blend factor are held as red, green, blue, alpha, while the D3DCOLOR
    // constants are written alpha first. Thus 0x80CC9966 becomes {0xCC, 0x99, 0x66, 0x80} over
    // 255. The array and its packed constant have to be changed together.
    const float s[4] = {51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 77 / 255.0f};
    const D3DCOLOR destination = 0x80CC9966u;
    const float d[4] = {0xCC / 255.0f, 0x99 / 255.0f, 0x66 / 255.0f, 0x80 / 255.0f};
    const D3DCOLOR blendFactor = 0x40206080u;
    const float b[4] = {0x20 / 255.0f, 0x60 / 255.0f, 0x80 / 255.0f, 0x40 / 255.0f};
    // Each factor's value for channel c.
    const std::function<float(int)> factors[] = {
        nullptr,
        [](int) { return 0.0f; },                                                        // ZERO
        [](int) { return 1.0f; },                                                        // ONE
        [&](int c) { return s[c]; },                                                     // SRCCOLOR
        [&](int c) { return 1.0f - s[c]; },                                              // INVSRCCOLOR
        [&](int) { return s[3]; },                                                       // SRCALPHA
        [&](int) { return 1.0f - s[3]; },                                                // INVSRCALPHA
        [&](int) { return d[3]; },                                                       // DESTALPHA
        [&](int) { return 1.0f - d[3]; },                                                // INVDESTALPHA
        [&](int c) { return d[c]; },                                                     // DESTCOLOR
        [&](int c) { return 1.0f - d[c]; },                                              // INVDESTCOLOR
        [&](int c) { return c == 3 ? 1.0f : std::min(s[3], 1.0f - d[3]); },              // SRCALPHASAT
        nullptr,
        nullptr,
        [&](int c) { return b[c]; },                                                     // BLENDFACTOR
        [&](int c) { return 1.0f - b[c]; },                                              // INVBLENDFACTOR
    };
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_BLENDFACTOR, blendFactor);
    // Clears to the destination colour, draws the source over it with the given pair of factors
    // and compares all four channels. The clear is repeated because every draw blends with what
    // the last one left. A failed ASSERT inside returns from this lambda only, so later calls
    // still run.
    auto check = [&](DWORD source, DWORD dest, const std::function<float(int)>& expected) {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, destination, 1.0f, 0), D3D_OK);
        device->SetRenderState(D3DRS_SRCBLEND, source);
        device->SetRenderState(D3DRS_DESTBLEND, dest);
        ASSERT_EQ(DrawRectangle(0, 0, 4, 4, {s[0], s[1], s[2], s[3]}), D3D_OK);
        for (int c = 0; c < 4; ++c)
        {
            // The formula is clamped and rounded as an 8-bit target would store it. With SRCCOLOR
            // as source factor, red is 0.2 * 0.2 * 255 = 10.2, so 10 is wanted; the tolerance of
            // one step allows for a different rounding.
            const int want = static_cast<int>(std::lround(std::clamp(expected(c), 0.0f, 1.0f) * 255.0f));
            EXPECT_NEAR(Channel(Pixel(1, 2), c), want, 1) << "source " << source << ", destination " << dest
                                                          << ", channel " << c;
        }
    };
    for (DWORD factor = D3DBLEND_ZERO; factor <= D3DBLEND_INVBLENDFACTOR; ++factor)
    {
        // Null entries keep the table's positions equal to the enum values. Index 0 is no blend
        // mode, and 12 and 13 are the two "both" modes, which set a pair of factors and so have no
        // single value to list.
        if (!factors[factor])
            continue;
        // Pairing the factor with ZERO on the other side removes the other term, so a mismatch
        // points to this factor alone. It is tried once on the source and once on the destination.
        check(factor, D3DBLEND_ZERO, [&](int c) { return s[c] * factors[factor](c); });
        check(D3DBLEND_ZERO, factor, [&](int c) { return d[c] * factors[factor](c); });
    }
    // The "both" modes set the destination factor themselves, whatever DESTBLEND holds.
    check(D3DBLEND_BOTHSRCALPHA, D3DBLEND_ONE, [&](int c) { return s[c] * s[3] + d[c] * (1.0f - s[3]); });
    // DESTBLEND is ZERO here, yet the destination term is expected. Red should be 0.2 * 0.698 +
    // 0.8 * 0.302, about 97 of 255; a rasteriser that obeyed DESTBLEND would give about 36.
    check(D3DBLEND_BOTHINVSRCALPHA, D3DBLEND_ZERO, [&](int c) { return s[c] * (1.0f - s[3]) + d[c] * s[3]; });
    // Sums saturate in fixed-point targets.
    check(D3DBLEND_ONE, D3DBLEND_ONE, [&](int c) { return s[c] + d[c]; });
}

// Tries all sixteen masks. The cleared colour has a different value in each channel and none is
// 0xFF, so both a wrongly written channel and a swapped one show up. Mask 5, red and blue, must
// turn 0x11223344 into 0x11FF33FF.
TEST_F(ReferenceOutputTest, ColorWriteEnableKeepsTheChannelsItLeavesOut)
{
    SetUpTarget(D3DFMT_A8R8G8B8, 4, 4);
    const D3DCOLOR before = 0x11223344u;
    for (DWORD mask = 0; mask <= 0xF; ++mask)
    {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, before, 1.0f, 0), D3D_OK);
        device->SetRenderState(D3DRS_COLORWRITEENABLE, mask);
        ASSERT_EQ(DrawRectangle(0, 0, 4, 4, {1, 1, 1, 1}), D3D_OK);
        // D3DCOLORWRITEENABLE_RED 1, GREEN 2, BLUE 4, ALPHA 8.
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(Channel(Pixel(3, 3), c), (mask & (1u << c)) != 0 ? 0xFF : Channel(before, c))
                << "mask " << mask << ", channel " << c;
    }
}

// The alphas lie one step below, on and one step above the reference, which is enough to tell all
// eight functions apart.
TEST_F(ReferenceOutputTest, AlphaTestComparesWithTheReference)
{
    SetUpTarget(D3DFMT_A8R8G8B8, 4, 4);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device->SetRenderState(D3DRS_ALPHAREF, 128);
    for (DWORD function = D3DCMP_NEVER; function <= D3DCMP_ALWAYS; ++function)
    {
        for (const int alpha : {127, 128, 129})
        {
            ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
            device->SetRenderState(D3DRS_ALPHAFUNC, function);
            ASSERT_EQ(DrawRectangle(0, 0, 4, 4, {1, 0, 0, alpha / 255.0f}), D3D_OK);
            const bool passes = ComparisonHolds(function, alpha, 128);
            // A surviving pixel also stores its own alpha, since blending is not turned on: alpha
            // 129 under D3DCMP_GREATER gives 0x81FF0000. A rejected one keeps the cleared 0.
            EXPECT_EQ(Pixel(0, 0), passes ? (static_cast<D3DCOLOR>(alpha) << 24 | 0xFF0000u) : 0u)
                << "function " << function << ", alpha " << alpha;
        }
    }
}

// Writes a constant from a pixel program into each format and compares the stored bytes, so
// clamping, rounding and channel order are checked together.
TEST_F(ReferenceOutputTest, TargetFormatsStoreTheirPrecision)
{
    struct Case
    {
        D3DFORMAT format;
        // Goes as text into the program's def instruction, in the order red, green, blue, alpha.
        // The expected bytes are in memory order, and their number also tells LockedBytes the size
        // of a pixel.
        const char* value;
        std::vector<std::uint8_t> bytes;
    };
    // Lays out four 16-bit values with the low byte first and red first, as A16B16G16R16F has red
    // in its lowest bits. Red 0x4100 becomes the bytes 0x00, 0x41.
    auto halves = [](std::uint16_t r, std::uint16_t g, std::uint16_t b, std::uint16_t a) {
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r >> 8),
                                         static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(g >> 8),
                                         static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(b >> 8),
                                         static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(a >> 8)};
    };
    const float two = 2.5f;
    std::vector<std::uint8_t> floatBytes(4);
    // R32F keeps only red and does not clamp it, so the expected bytes are simply the bit pattern
    // of 2.5.
    std::memcpy(floatBytes.data(), &two, 4);
    // 0.25, 0.5, 0.75 and 0.5 round to 64, 128, 191 and 128 of 255; to 8 of 31, 32 of 63
    // and 23 of 31. 2.5, 0.5, -1 and 0.25 are exact halves (0x4100, 0x3800, 0xBC00, 0x3400).
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, "0.25, 0.5, 0.75, 0.5", {191, 128, 64, 128}},
        {D3DFMT_X8R8G8B8, "0.25, 0.5, 0.75, 0.5", {191, 128, 64, 255}},
        {D3DFMT_R5G6B5, "0.25, 0.5, 0.75, 0.5", {(32 << 5 | 23) & 0xFF, (8 << 11 | 32 << 5) >> 8}},
        {D3DFMT_A8R8G8B8, "2.5, 0.5, -1, 0.25", {0, 128, 255, 64}},
        {D3DFMT_R32F, "2.5, 0.5, -1, 0.25", floatBytes},
        {D3DFMT_A16B16G16R16F, "2.5, 0.5, -1, 0.25", halves(0x4100, 0x3800, 0xBC00, 0x3400)},
    };
    // In the R5G6B5 case the 16-bit value is 8 << 11 | 32 << 5 | 23 = 0x4417, stored as 0x17,
    // 0x44. In the 8-bit case with 2.5 and -1, red saturates to 255 and blue to 0, which is why
    // its bytes are {0, 128, 255, 64}.
    for (const Case& c : cases)
    {
        SetUpTarget(c.format, 4, 4);
        // The program ignores its inputs, so the white passed to DrawRectangle has no influence on
        // the result.
        UsePixelProgram(std::string("ps_2_0\ndef c0, ") + c.value + "\nmov oC0, c0\n");
        ASSERT_EQ(DrawRectangle(0, 0, 4, 4, {1, 1, 1, 1}), D3D_OK);
        EXPECT_EQ(LockedBytes(2, 1, static_cast<int>(c.bytes.size())), c.bytes) << "format " << c.format;
        // No depth format was given to SetUpTarget here, so only the target and the declaration
        // are released before the next format.
        target->Release(), declaration->Release();
        target = nullptr;
        declaration = nullptr;
    }
}

TEST_F(ReferenceOutputTest, VertexFogBlendsTowardsTheFogColour)
{
    SetUpTarget(D3DFMT_A8R8G8B8, 4, 4);
    // The vertex program copies the w of the texture coordinate to oFog, which lets the test
    // choose the fog factor at each vertex directly.
    UseVertexProgram("vs_2_0\ndcl_position v0\ndcl_color v1\ndcl_texcoord v2\nmov oPos, v0\nmov oD0, v1\n"
                     "mov oFog, v2.w\n");
    device->SetRenderState(D3DRS_FOGENABLE, 1);
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FFu);
    // The fog factor goes from 0 on the left to 1 on the right, column x getting x / 4.
    std::vector<ReferenceTestVertex> band = {At(0, 0, 0.5f, {1, 1, 0, 1}), At(4, 0, 0.5f, {1, 1, 0, 1}),
                                             At(0, 4, 0.5f, {1, 1, 0, 1}), At(4, 4, 0.5f, {1, 1, 0, 1})};
    // In strip order vertices 1 and 3 are the right-hand corners.
    band[1].texcoord[3] = band[3].texcoord[3] = 1.0f;
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, band), D3D_OK);
    for (int x = 0; x < 4; ++x)
    {
        // A factor of 1 means no fog and 0 means fog colour only. The yellow has no blue and the
        // fog nothing else but blue, so each channel shows one side of the blend: column 1, with f
        // = 0.25, should have red and green 64 and blue 191.
        const float f = x / 4.0f;
        const D3DCOLOR pixel = Pixel(x, 1);
        EXPECT_NEAR(Channel(pixel, 0), std::lround(f * 255.0f), 1) << "column " << x;
        EXPECT_NEAR(Channel(pixel, 1), std::lround(f * 255.0f), 1) << "column " << x;
        EXPECT_NEAR(Channel(pixel, 2), std::lround((1.0f - f) * 255.0f), 1) << "column " << x;
        EXPECT_EQ(Channel(pixel, 3), 255) << "column " << x;
    }
}

// Checks that a killed pixel leaves both colour and depth untouched, and that a surviving one
// stores the depth the program wrote, 0.3, not the interpolated 0.9.
TEST_F(ReferenceOutputTest, PixelProgramsKillPixelsAndReplaceDepth)
{
    SetUpTarget(D3DFMT_A8R8G8B8, 8, 4, D3DFMT_D24S8);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    UsePixelProgram("ps_2_0\ndcl v0\ndcl t0\ndef c0, 0.3, 0, 0, 0\ntexkill t0\nmov oC0, v0\nmov oDepth, c0.x\n");
    // The coordinate goes from -1 to 1 across the columns: the left half is killed.
    std::vector<ReferenceTestVertex> band = {At(0, 0, 0.9f), At(8, 0, 0.9f), At(0, 4, 0.9f), At(8, 4, 0.9f)};
    // Even vertices are the left corners and odd ones the right, following the strip order.
    for (int i = 0; i < 4; ++i)
        band[i].texcoord[0] = i % 2 == 0 ? -1.0f : 1.0f;
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, band), D3D_OK);
    // Column x has coordinate (x / 8) * 2 - 1: below 0 for x < 4.
    EXPECT_EQ(Counters().pixelsKilled, 4u * 4u);
    for (int x = 0; x < 8; ++x)
    {
        EXPECT_EQ(Pixel(x, 2), x < 4 ? 0u : 0xFFFFFFFFu) << "column " << x;
        EXPECT_NEAR(Depth(x, 2), x < 4 ? 1.0f : 0.3f, 1e-6f) << "column " << x;
    }
}

TEST_F(ReferenceOutputTest, TableFogTakesItsFactorFromThePixelsDepth)
{
    SetUpTarget(D3DFMT_A8R8G8B8, 4, 4);
    device->SetRenderState(D3DRS_FOGENABLE, 1);
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FFu);
    // A perspective projection's w column is (0, 0, 1, 0): fog then measures w.
    D3DMATRIX perspective = {};
    // Compared with the identity, element [2][3] is 1 and [3][3] stays 0. That is all that
    // separates the two matrices, and it is what switches the fog between z and w.
    perspective.m[0][0] = perspective.m[1][1] = perspective.m[2][2] = perspective.m[2][3] = 1.0f;
    D3DMATRIX identity = {};
    for (int i = 0; i < 4; ++i)
        identity.m[i][i] = 1.0f;
    const struct
    {
        DWORD mode;
        bool fromW;
        float start, end, density;
        // The expected factor, worked out by hand. Linear is (end - d) / (end - start), clamped:
        // for w = 2 between 1 and 5 it is 3/4, and between 3 and 4 it is 2, cut to 1. EXP is
        // e^-(density * d), here 2 * 0.5 = 1; EXP2 squares the product first, so (0.25 * 2)^2 =
        // 0.25.
        float factor;
    } cases[] = {
        // The rectangle lies at z = 0.5 and w = 2.
        {D3DFOG_LINEAR, false, 0.25f, 0.75f, 1.0f, 0.5f},
        {D3DFOG_LINEAR, true, 1.0f, 5.0f, 1.0f, 0.75f},
        {D3DFOG_LINEAR, true, 3.0f, 4.0f, 1.0f, 1.0f},
        {D3DFOG_EXP, false, 0.0f, 1.0f, 2.0f, std::exp(-1.0f)},
        {D3DFOG_EXP2, true, 0.0f, 1.0f, 0.25f, std::exp(-0.25f)},
    };
    for (const auto& c : cases)
    {
        device->SetTransform(D3DTS_PROJECTION, c.fromW ? &perspective : &identity);
        device->SetRenderState(D3DRS_FOGTABLEMODE, c.mode);
        device->SetRenderState(D3DRS_FOGSTART, FloatBits(c.start));
        device->SetRenderState(D3DRS_FOGEND, FloatBits(c.end));
        device->SetRenderState(D3DRS_FOGDENSITY, FloatBits(c.density));
        const std::vector<float> yellow = {1, 1, 0, 1};
        ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, {At(0, 0, 0.5f, yellow, 2.0f), At(4, 0, 0.5f, yellow, 2.0f),
                                             At(0, 4, 0.5f, yellow, 2.0f), At(4, 4, 0.5f, yellow, 2.0f)}),
                  D3D_OK);
        const D3DCOLOR pixel = Pixel(2, 2);
        EXPECT_NEAR(Channel(pixel, 0), std::lround(c.factor * 255.0f), 1) << "mode " << c.mode << ", w " << c.fromW;
        EXPECT_NEAR(Channel(pixel, 2), std::lround((1.0f - c.factor) * 255.0f), 1) << "mode " << c.mode;
    }
}

namespace
{
// A blend factor of the modes the blend-operation table uses, for one channel.
float BlendFactorOf(DWORD blend, const float source[4], const float destination[4], int channel)
{
    // D3DBLEND_ONE falls to the default branch, and so would any factor not listed. A case added
    // to the table below with another factor needs its own branch here, or it will be computed as
    // ONE.
    switch (blend)
    {
        case D3DBLEND_ZERO: return 0.0f;
        case D3DBLEND_SRCCOLOR: return source[channel];
        case D3DBLEND_SRCALPHA: return source[3];
        case D3DBLEND_INVSRCALPHA: return 1.0f - source[3];
        case D3DBLEND_DESTALPHA: return destination[3];
        default: return 1.0f;
    }
}

// Works out one channel without clamping; the caller clamps. MIN and MAX compare the plain channel
// values, leaving the factors out. For alpha the caller passes channel 3 with either the colour
// states or the alpha states.
float BlendEquation(DWORD operation, DWORD sourceBlend, DWORD destinationBlend, const float source[4],
                    const float destination[4], int channel)
{
    const float s = source[channel] * BlendFactorOf(sourceBlend, source, destination, channel);
    const float d = destination[channel] * BlendFactorOf(destinationBlend, source, destination, channel);
    switch (operation)
    {
        case D3DBLENDOP_SUBTRACT: return s - d;
        case D3DBLENDOP_REVSUBTRACT: return d - s;
        case D3DBLENDOP_MIN: return std::min(source[channel], destination[channel]);
        case D3DBLENDOP_MAX: return std::max(source[channel], destination[channel]);
        default: return s + d;
    }
}
} // namespace

// Colour and alpha may follow different equations. In the first separate case red is 0.8 + 0 =
// 0.8, while alpha is 0.4 - 0.5 * 0.5 = 0.15, about 38 of 255.
TEST_F(ReferenceOutputTest, BlendOperationsAndSeparateAlphaFollowTheirEquations)
{
    SetUpTarget(D3DFMT_A8R8G8B8, 4, 4);
    const float source[4] = {0.8f, 0.6f, 0.2f, 0.5f};
    // The clear colour 0x66 in every channel.
    const float destination[4] = {0.4f, 0.4f, 0.4f, 0.4f};
    const struct
    {
        DWORD operation, sourceBlend, destinationBlend;
        bool separate;
        DWORD alphaOperation, alphaSourceBlend, alphaDestinationBlend;
    } cases[] = {
        {D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false, 0, 0, 0},
        {D3DBLENDOP_SUBTRACT, D3DBLEND_ONE, D3DBLEND_ONE, false, 0, 0, 0},
        {D3DBLENDOP_SUBTRACT, D3DBLEND_SRCCOLOR, D3DBLEND_DESTALPHA, false, 0, 0, 0},
        {D3DBLENDOP_REVSUBTRACT, D3DBLEND_SRCALPHA, D3DBLEND_ONE, false, 0, 0, 0},
        // MIN and MAX ignore the factors.
        {D3DBLENDOP_MIN, D3DBLEND_ZERO, D3DBLEND_ZERO, false, 0, 0, 0},
        {D3DBLENDOP_MAX, D3DBLEND_ZERO, D3DBLEND_ZERO, false, 0, 0, 0},
        // Colour and alpha by separate equations.
        {D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ZERO, true, D3DBLENDOP_REVSUBTRACT, D3DBLEND_SRCALPHA, D3DBLEND_ONE},
        {D3DBLENDOP_MAX, D3DBLEND_ONE, D3DBLEND_ONE, true, D3DBLENDOP_ADD, D3DBLEND_ZERO, D3DBLEND_SRCALPHA},
        {D3DBLENDOP_SUBTRACT, D3DBLEND_ONE, D3DBLEND_SRCALPHA, true, D3DBLENDOP_MIN, D3DBLEND_ONE, D3DBLEND_ONE},
        // The alpha states are ignored while separate blending is off.
        {D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ONE, false, D3DBLENDOP_MIN, D3DBLEND_ZERO, D3DBLEND_ZERO},
    };
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    for (const auto& c : cases)
    {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x66666666u, 1.0f, 0), D3D_OK);
        device->SetRenderState(D3DRS_BLENDOP, c.operation);
        device->SetRenderState(D3DRS_SRCBLEND, c.sourceBlend);
        device->SetRenderState(D3DRS_DESTBLEND, c.destinationBlend);
        device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, c.separate ? 1 : 0);
        // A zero alpha operation means the case leaves the alpha states alone. Such cases all have
        // separate blending off, so older values in those states do not matter to them.
        if (c.alphaOperation != 0)
        {
            device->SetRenderState(D3DRS_BLENDOPALPHA, c.alphaOperation);
            device->SetRenderState(D3DRS_SRCBLENDALPHA, c.alphaSourceBlend);
            device->SetRenderState(D3DRS_DESTBLENDALPHA, c.alphaDestinationBlend);
        }
        // Edges halfway between pixel centres cover columns and rows 0 to 3 with no centre lying
        // on an edge, so the fill rule plays no part.
        ASSERT_EQ(DrawRectangle(-0.5f, -0.5f, 3.5f, 3.5f, {source[0], source[1], source[2], source[3]}), D3D_OK);
        const D3DCOLOR pixel = Pixel(2, 1);
        for (int channel = 0; channel < 4; ++channel)
        {
            const bool alphaSide = channel == 3 && c.separate;
            const float expected = alphaSide ? BlendEquation(c.alphaOperation, c.alphaSourceBlend,
                                                             c.alphaDestinationBlend, source, destination, channel)
                                             : BlendEquation(c.operation, c.sourceBlend, c.destinationBlend, source,
                                                             destination, channel);
            // SUBTRACT can go below 0: blue in the second case is 0.2 - 0.4, which has to be
            // stored as 0.
            EXPECT_NEAR(Channel(pixel, channel), std::clamp(expected, 0.0f, 1.0f) * 255.0f, 1.0f)
                << "operation " << c.operation << ", separate " << c.separate << ", channel " << channel;
        }
    }
}

namespace
{
// A stencil operation on an 8-bit value, as Direct3D 9 documents the D3DSTENCILOP values.
int StencilAfter(DWORD operation, int value, int reference)
{
    // KEEP is the default branch. The SAT forms stop at 0 and 255, the others wrap. Adding 255
    // before the modulo makes DECR take 0 to 255 without the negative remainder that -1 % 256
    // would give in C++.
    switch (operation)
    {
        case D3DSTENCILOP_ZERO: return 0;
        case D3DSTENCILOP_REPLACE: return reference;
        case D3DSTENCILOP_INCRSAT: return std::min(value + 1, 255);
        case D3DSTENCILOP_DECRSAT: return std::max(value - 1, 0);
        case D3DSTENCILOP_INVERT: return 255 - value;
        case D3DSTENCILOP_INCR: return (value + 1) % 256;
        case D3DSTENCILOP_DECR: return (value + 255) % 256;
        default: return value;
    }
}
} // namespace

// Forces each of the three outcomes in turn and runs all eight operations for it, so that each
// operation state is shown to act on its own outcome.
TEST_F(ReferenceOutputTest, StencilOperationsFollowTheOutcomeOfTheStencilAndDepthTests)
{
    SetUpTarget(D3DFMT_A8R8G8B8, 4, 4, D3DFMT_D24S8);
    device->SetRenderState(D3DRS_STENCILENABLE, 1);
    device->SetRenderState(D3DRS_STENCILREF, 9);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    enum Outcome
    {
        kStencilFails,
        kDepthFails,
        kBothPass,
    };
    for (int outcome = kStencilFails; outcome <= kBothPass; ++outcome)
    {
        for (DWORD operation = D3DSTENCILOP_KEEP; operation <= D3DSTENCILOP_DECR; ++operation)
        {
            // 0 and 255 are where saturating and wrapping operations differ; 5 is an ordinary
            // value between them.
            for (const int stored : {0, 5, 255})
            {
                ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.5f,
                                        static_cast<DWORD>(stored)),
                          D3D_OK);
                // Only the operation of the outcome is set; the other two would zero the value.
                device->SetRenderState(D3DRS_STENCILFAIL, outcome == kStencilFails ? operation : D3DSTENCILOP_ZERO);
                device->SetRenderState(D3DRS_STENCILZFAIL, outcome == kDepthFails ? operation : D3DSTENCILOP_ZERO);
                device->SetRenderState(D3DRS_STENCILPASS, outcome == kBothPass ? operation : D3DSTENCILOP_ZERO);
                // The stencil outcome is forced by the function alone, NEVER or ALWAYS, so the
                // stored value and the reference have no say in it.
                device->SetRenderState(D3DRS_STENCILFUNC, outcome == kStencilFails ? D3DCMP_NEVER : D3DCMP_ALWAYS);
                // Against the cleared 0.5 with D3DCMP_LESS, 0.75 fails and 0.25 passes. The
                // stencil failure case also uses 0.25, so an unwritten pixel there can only be the
                // stencil test's doing.
                const float z = outcome == kDepthFails ? 0.75f : 0.25f;
                ASSERT_EQ(DrawRectangle(-0.5f, -0.5f, 3.5f, 3.5f, {1, 1, 1, 1}, z), D3D_OK);
                const std::string what = "outcome " + std::to_string(outcome) + ", operation " +
                                         std::to_string(operation) + ", stored " + std::to_string(stored);
                // The cast is unchecked, so depth must really be a StandInSurface. The stencil is
                // read straight from the surface's memory.
                EXPECT_EQ(ReadReferenceStencil(ReferenceSurfaceOf(*static_cast<StandInSurface*>(depth)), 1, 2),
                          static_cast<std::uint32_t>(StencilAfter(operation, stored, 9)))
                    << what;
                // Colour and depth are written only when both tests pass.
                EXPECT_EQ(Pixel(1, 2), outcome == kBothPass ? 0xFFFFFFFFu : 0u) << what;
                EXPECT_NEAR(Depth(1, 2), outcome == kBothPass ? 0.25f : 0.5f, 1e-6f) << what;
            }
        }
    }
}

// Checks the read and write masks on single draws first, then which set of operations each winding
// uses.
TEST_F(ReferenceOutputTest, StencilMasksAndTwoSidedStencil)
{
    SetUpTarget(D3DFMT_A8R8G8B8, 4, 4, D3DFMT_D24S8);
    device->SetRenderState(D3DRS_STENCILENABLE, 1);
    // (REF & MASK) FUNC (stored & MASK); the update changes only WRITEMASK's bits.
    const struct
    {
        DWORD function, reference, mask, writeMask;
        int stored;
        bool passes;
        // In the first case both sides masked by 0x04 are 4, so it passes, and REPLACE changes
        // only the low four bits: 0x30 from the stored 0x35 and 7 from the reference give 0x37. In
        // the last, 0xA0 from the reference joins the stored 0x0F as 0xAF.
        int after;
    } cases[] = {
        {D3DCMP_EQUAL, 0x07, 0x04, 0x0F, 0x35, true, 0x37},
        {D3DCMP_EQUAL, 0x07, 0x0F, 0x0F, 0x35, false, 0x35},
        {D3DCMP_LESS, 0x10, 0xF0, 0xFF, 0x25, true, 0x10},
        {D3DCMP_LESS, 0x1A, 0x0F, 0xFF, 0x25, false, 0x25},
        {D3DCMP_GREATER, 0xFF, 0xFF, 0x00, 0x01, true, 0x01},
        {D3DCMP_ALWAYS, 0xAA, 0x00, 0xF0, 0x0F, true, 0xAF},
    };
    for (const auto& c : cases)
    {
        // This clear runs under the previous case's write mask. After the fifth case that mask is
        // 0, yet the last case's 0xAF needs the stored 0x0F in place, so the clear has to ignore
        // the mask.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, c.stored),
                  D3D_OK);
        device->SetRenderState(D3DRS_STENCILFUNC, c.function);
        device->SetRenderState(D3DRS_STENCILREF, c.reference);
        device->SetRenderState(D3DRS_STENCILMASK, c.mask);
        device->SetRenderState(D3DRS_STENCILWRITEMASK, c.writeMask);
        device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
        ASSERT_EQ(DrawRectangle(-0.5f, -0.5f, 3.5f, 3.5f, {1, 1, 1, 1}), D3D_OK);
        EXPECT_EQ(ReadReferenceStencil(ReferenceSurfaceOf(*static_cast<StandInSurface*>(depth)), 3, 3),
                  static_cast<std::uint32_t>(c.after))
            << "function " << c.function << ", reference " << c.reference << ", mask " << c.mask;
        EXPECT_EQ(Pixel(3, 3), c.passes ? 0xFFFFFFFFu : 0u) << "function " << c.function;
    }

    // Clockwise triangles take the ordinary operations, counter-clockwise ones the CCW set
    // when two-sided stencil is on (and the ordinary ones when it is off).
    device->SetRenderState(D3DRS_STENCILMASK, 0xFF);
    device->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFF);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    device->SetRenderState(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_DECR);
    // On the screen (y down): (0,0), (4,0), (0,4) runs clockwise, the reverse anticlockwise.
    const std::vector<ReferenceTestVertex> clockwise = {At(-0.5f, -0.5f, 0.5f), At(7.5f, -0.5f, 0.5f),
                                                        At(-0.5f, 7.5f, 0.5f)};
    // Swapping the last two vertices reverses the winding and keeps the same area, so the same
    // pixels are covered.
    const std::vector<ReferenceTestVertex> anticlockwise = {clockwise[0], clockwise[2], clockwise[1]};
    for (const bool twoSided : {false, true})
    {
        device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, twoSided ? 1 : 0);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 10), D3D_OK);
        // Two clockwise draws and one anticlockwise tell the sets apart: 10 + 1 + 1 - 1 = 11 with
        // two-sided stencil, 13 when all three increment. One of each would give 10 even if the
        // two sets were swapped.
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, clockwise), D3D_OK);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, clockwise), D3D_OK);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, anticlockwise), D3D_OK);
        EXPECT_EQ(ReadReferenceStencil(ReferenceSurfaceOf(*static_cast<StandInSurface*>(depth)), 1, 1),
                  twoSided ? 11u : 13u)
            << "two-sided " << twoSided;
    }
}

// In D24S8 depth and stencil share one 32-bit value, so clearing one has to preserve the other's
// bits. Two overlapping half-surface clears leave four quadrants, one for each combination of old
// and new values.
TEST_F(ReferenceOutputTest, ClearingStencilAndDepthKeepsTheOther)
{
    SetUpTarget(D3DFMT_A8R8G8B8, 8, 8, D3DFMT_D24S8);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.25f, 0x1C7), D3D_OK);
    const RECT right = {4, 0, 8, 8};
    // The depth argument 0.0 must have no effect here, since only the stencil flag is given; the
    // upper right quadrant is later expected to hold 0.25 still.
    ASSERT_EQ(device->Clear(1, &right, D3DCLEAR_STENCIL, 0, 0.0f, 0x42), D3D_OK);
    const RECT bottom = {0, 4, 8, 8};
    ASSERT_EQ(device->Clear(1, &bottom, D3DCLEAR_ZBUFFER, 0, 0.75f, 0), D3D_OK);
    const ReferenceSurface surface = ReferenceSurfaceOf(*static_cast<StandInSurface*>(depth));
    const struct
    {
        int x, y;
        std::uint32_t stencil;
        float depth;
    } cases[] = {{1, 1, 0xC7, 0.25f}, {5, 1, 0x42, 0.25f}, {1, 5, 0xC7, 0.75f}, {5, 5, 0x42, 0.75f}};
    for (const auto& c : cases)
    {
        // The stencil keeps the value's low eight bits.
        EXPECT_EQ(ReadReferenceStencil(surface, c.x, c.y), c.stencil) << c.x << ", " << c.y;
        // The tolerance is about one step of 24-bit depth, as 0.25 and 0.75 are not whole numbers
        // of steps.
        EXPECT_NEAR(ReadReferenceDepth(surface, c.x, c.y), c.depth, 1.0f / (1 << 24)) << c.x << ", " << c.y;
    }
    // A depth surface without stencil refuses the stencil clear.
    IDirect3DSurface9* noStencil = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(8, 8, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, 0, &noStencil, nullptr), D3D_OK);
    device->SetDepthStencilSurface(noStencil);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 1), D3DERR_INVALIDCALL);
    noStencil->Release();
}

// Ties the reported caps to what the clipper does, by drawing just inside and just beyond the
// limits and reading the clip counter.
TEST_F(ReferenceOutputTest, TheCapsGuardBandIsWhatTheClipperKeeps)
{
    const D3DCAPS9 caps = MakeStandInReferenceAdapter().caps;
    const float band = caps.GuardBandRight;
    EXPECT_EQ(caps.GuardBandLeft, -band);
    EXPECT_EQ(caps.GuardBandTop, -band);
    EXPECT_EQ(caps.GuardBandBottom, band);
    ASSERT_GT(band, 16.0f);
    // A viewport away from the origin: triangles reaching just inside the reported band on
    // any side are drawn without clipping; beyond its left and top edges they are cut.
    SetUpTarget(D3DFMT_A8R8G8B8, 16, 16);
    D3DVIEWPORT9 viewport = {8, 4, 8, 8, 0.0f, 1.0f};
    device->SetViewport(&viewport);
    // Clip-space x and y of a screen position in this viewport.
    auto atScreen = [&](float x, float y) {
        // At supplies the depth, colour and remaining fields; only x and y are replaced. They
        // invert the viewport mapping for origin (8, 4) and half size 4, with y flipped: screen
        // (12, 8) becomes clip (0, 0).
        ReferenceTestVertex vertex = At(0, 0, 0.5f);
        vertex.position[0] = (x - 8.0f) / 4.0f - 1.0f;
        vertex.position[1] = 1.0f - (y - 4.0f) / 4.0f;
        return vertex;
    };
    // A margin of two pixels on either side of the limit keeps rounding in the conversion from
    // deciding the result.
    const float inside = band - 2.0f, beyond = band + 2.0f;
    device->GetReferenceRasterizer().ResetCounters();
    // The first triangle reaches towards the left and top limits, the second towards the right and
    // bottom.
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, {atScreen(-inside, 10), atScreen(12, -inside), atScreen(12, 10)}), D3D_OK);
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, {atScreen(inside, 6), atScreen(10, inside), atScreen(10, 6)}), D3D_OK);
    EXPECT_EQ(Counters().primitivesClipped, 0u);
    // Having no clipped primitives would also be true if both triangles had been thrown away, so
    // some coverage is required as well.
    EXPECT_GT(Counters().pixelsCovered, 0u);
    for (const bool alongX : {true, false})
    {
        // Resetting for each direction makes the expected count of 1 belong to this one triangle.
        device->GetReferenceRasterizer().ResetCounters();
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, {atScreen(alongX ? -beyond : 9, alongX ? 10 : -beyond), atScreen(12, 9),
                                            atScreen(12, 10)}),
                  D3D_OK);
        EXPECT_EQ(Counters().primitivesClipped, 1u) << "along x " << alongX;
    }
}

TEST_F(ReferenceOutputTest, PointsCoverThePixelCentresOfTheirSquare)
{
    SetUpTarget(D3DFMT_A8R8G8B8, 8, 8);
    const struct
    {
        float x, y, size, minimum, maximum;
        // A centre is covered when it lies from position - size/2, included, up to position +
        // size/2, excluded. For y = 4.6 and size 1 that is 4.1 to 5.1, so row 5. A size of 5
        // limited to 2 at x = 3.5 spans 2.5 to 4.5, columns 3 and 4.
        int left, top, right, bottom; // covered pixels, half open
    } cases[] = {
        // Size 1: the one pixel whose centre is nearest; a centre on the square's left or top
        // edge belongs to it, so halves go left and up.
        {3.0f, 4.0f, 1.0f, 1.0f, 64.0f, 3, 4, 4, 5},
        {3.4f, 4.6f, 1.0f, 1.0f, 64.0f, 3, 5, 4, 6},
        {3.5f, 4.5f, 1.0f, 1.0f, 64.0f, 3, 4, 4, 5},
        // Larger squares, centred on the point.
        {3.0f, 4.0f, 2.0f, 1.0f, 64.0f, 2, 3, 4, 5},
        {3.5f, 3.5f, 3.0f, 1.0f, 64.0f, 2, 2, 5, 5},
        // Limited by POINTSIZE_MIN and POINTSIZE_MAX.
        {3.0f, 4.0f, 0.25f, 1.0f, 64.0f, 3, 4, 4, 5},
        {3.5f, 3.5f, 5.0f, 1.0f, 2.0f, 3, 3, 5, 5},
        // Limits that are not numbers count as their defaults, 1 and 64.
        {3.5f, 3.5f, 3.0f, NAN, NAN, 2, 2, 5, 5},
        {3.0f, 4.0f, 0.25f, NAN, 64.0f, 3, 4, 4, 5},
        // Cut by the target's edge.
        {0.0f, 7.0f, 4.0f, 1.0f, 64.0f, 0, 5, 2, 8},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        device->SetRenderState(D3DRS_POINTSIZE, FloatBits(c.size));
        device->SetRenderState(D3DRS_POINTSIZE_MIN, FloatBits(c.minimum));
        device->SetRenderState(D3DRS_POINTSIZE_MAX, FloatBits(c.maximum));
        const std::vector<ReferenceTestVertex> point = {At(c.x, c.y, 0.5f, {0, 1, 0, 1})};
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, point.data(), sizeof(ReferenceTestVertex)), D3D_OK);
        // Every pixel of the target is checked, so a square that is too large fails as surely as
        // one that is too small.
        for (int y = 0; y < 8; ++y)
        {
            for (int x = 0; x < 8; ++x)
            {
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                EXPECT_EQ(Pixel(x, y), inside ? 0xFF00FF00u : 0u)
                    << "point at " << c.x << ", " << c.y << " size " << c.size << ": pixel " << x << ", " << y;
            }
        }
    }
    // A point behind the near plane is dropped whole.
    device->GetReferenceRasterizer().ResetCounters();
    const std::vector<ReferenceTestVertex> behind = {At(3, 3, -0.5f)};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, behind.data(), sizeof(ReferenceTestVertex)), D3D_OK);
    // The point must be counted as rejected and produce no coverage at all.
    EXPECT_EQ(Counters().primitivesRejected, 1u);
    EXPECT_EQ(Counters().pixelsCovered, 0u);
}

// Renders into surfaces created with four samples, and expects the same hard edge a single sample
// at each pixel centre would give, in both colour and depth.
TEST_F(ReferenceOutputTest, MultisampledTargetsRenderOneSampleAtEachPixelCentre)
{
    SetUpTarget(D3DFMT_A8R8G8B8, 8, 8);
    const D3DMULTISAMPLE_TYPE kFourSamples = 4;
    IDirect3DSurface9* multisampled = nullptr;
    IDirect3DSurface9* multisampledDepth = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, kFourSamples, 0, 0, &multisampled, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, kFourSamples, 0, 0, &multisampledDepth,
                                                nullptr),
              D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, multisampled), D3D_OK);
    ASSERT_EQ(device->SetDepthStencilSurface(multisampledDepth), D3D_OK);
    // SetUpTarget was given no depth format in this test, so depth testing is turned on here for
    // the surface just bound. Without it the draw would store no depth.
    device->SetRenderState(D3DRS_ZENABLE, 1);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    // The hypotenuse x + y = 7.3 passes between pixel centres: a pixel is either the
    // triangle's or the clear colour's, never a blend of samples.
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, {At(-1.0f, -1.0f, 0.25f, {1, 0, 0, 1}), At(8.3f, -1.0f, 0.25f, {1, 0, 0, 1}),
                                        At(-1.0f, 8.3f, 0.25f, {1, 0, 0, 1})}),
              D3D_OK);
    // Pixel is compared after the colour has been copied into target, the ordinary surface. If
    // samples of an edge pixel differed, resolving them here would show as a mixture of red and
    // blue.
    ASSERT_EQ(device->StretchRect(multisampled, nullptr, target, nullptr, D3DTEXF_NONE), D3D_OK);
    for (int y = 0; y < 8; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            // Pixel centres lie on integers, so x + y is whole and the edge at 7.3 falls between 7
            // and 8: (7, 0) is inside and (7, 1) is not.
            const bool inside = x + y <= 7;
            EXPECT_EQ(Pixel(x, y), inside ? 0xFFFF0000u : 0xFF0000FFu) << "pixel " << x << ", " << y;
            EXPECT_NEAR(ReadReferenceDepth(ReferenceSurfaceOf(*static_cast<StandInSurface*>(multisampledDepth)), x, y),
                        inside ? 0.25f : 1.0f, 1e-6f)
                << "depth " << x << ", " << y;
        }
    }
    // These two surfaces were created by the test itself, so it gives up its own references here.
    multisampledDepth->Release();
    multisampled->Release();
}
