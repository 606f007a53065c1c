// Texture upload and read-back on Mesa's software rasterizer: every format's texels, read
// back with raw OpenGL, equal their bit expansion (within one step), with and without the
// fall-backs a board without packed pixels or S3TC needs, and the level skipping and
// fitting arithmetic shows in the sizes OpenGL reports.

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/opengl/RenderTextureGL.h"
#include "Runtime/GfxDevice/opengl/TexturesGL.h"
#include "Runtime/Graphics/DXTCompression.h"
#include "Runtime/Graphics/Image.h"
#include "Tests/Runtime/GfxDevice/opengl/GLCallCounter.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestDevice.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestSupport.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
typedef std::array<int, 4> RGBA;

// The texel OpenGL holds for one stored pixel: each channel's bits expanded to 8, absent
// colour channels 0 and absent alpha 255 (alpha-only formats read colour 0).
RGBA Expand(TextureFormat format, const std::uint8_t* p)
{
    // Scales by 255 over the channel's maximum and truncates: a 5-bit 16 gives 4080 / 31 = 131,
    // where rounding would give 132. The comparison's tolerance of one step absorbs that.
    auto bits = [](unsigned value, int count) { return static_cast<int>(value * 255 / ((1u << count) - 1)); };
    // Words are put together low byte first. One-byte formats take p[0] alone, so the last pixel
    // of such a buffer doesn't cause a read past its end.
    const unsigned word16 = GetBytesFromTextureFormat(format) >= 2 ? p[0] | (p[1] << 8) : p[0];
    switch (format)
    {
    case kTexFormatAlpha8: return {0, 0, 0, p[0]};
    case kTexFormatARGB4444:
        return {bits((word16 >> 8) & 15, 4), bits((word16 >> 4) & 15, 4), bits(word16 & 15, 4), bits(word16 >> 12, 4)};
    case kTexFormatRGB24: return {p[0], p[1], p[2], 255};
    case kTexFormatRGBA32: return {p[0], p[1], p[2], p[3]};
    case kTexFormatARGB32: return {p[1], p[2], p[3], p[0]};
    case kTexFormatRGB565: return {bits(word16 >> 11, 5), bits((word16 >> 5) & 63, 6), bits(word16 & 31, 5), 255};
    case kTexFormatBGR24: return {p[2], p[1], p[0], 255};
    case kTexFormatAlpha16: return {0, 0, 0, bits(word16, 16)};
    default: return {-1, -1, -1, -1};
    }
}

// The texel after the blitter converted a pixel into the fall-back format: narrower
// channels widen with zero low bits (a 5-bit 31 becomes 248).
RGBA Widen(TextureFormat format, const std::uint8_t* p)
{
    // Reads two bytes whatever the format, so it must not be given a one-byte format's last pixel.
    const unsigned word16 = p[0] | (p[1] << 8);
    switch (format)
    {
    case kTexFormatARGB4444:
        // Shifting without repeating the high bits leaves a full 4-bit channel at 240, where
        // Expand gives 255. That gap is far beyond the tolerance, so the two paths can't be
        // mistaken for one another.
        return {static_cast<int>(((word16 >> 8) & 15) << 4), static_cast<int>(((word16 >> 4) & 15) << 4),
                static_cast<int>((word16 & 15) << 4), static_cast<int>((word16 >> 12) << 4)};
    case kTexFormatRGB565:
        return {static_cast<int>((word16 >> 11) << 3), static_cast<int>(((word16 >> 5) & 63) << 2),
                static_cast<int>((word16 & 31) << 3), 255};
    // The remaining formats tested through this path have 8-bit channels already, so converting
    // them only reorders bytes.
    default: return Expand(format, p);
    }
}

// Gives repeatable bytes that vary with position and seed: byte 9 of seed 3 is (333 + 303 + 11) &
// 255 = 135. Because 101 is odd, two seeds less than 256 apart differ at every index, so data from
// the wrong level or upload shows up.
std::vector<std::uint8_t> Pattern(size_t bytes, unsigned seed)
{
    std::vector<std::uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<std::uint8_t>((i * 37 + seed * 101 + (i >> 3) * 11) & 0xFF);
    return data;
}

// One device serves the whole suite, while textures belong to a single test. The read-back helpers
// bind through the device on unit 0, so calling one changes what that unit samples.
class TexturesGL : public testing::Test
{
protected:
    static void SetUpTestSuite() { GLTestDevice::Create(); }
    static void TearDownTestSuite() { GLTestDevice::Destroy(); }
    static GfxDeviceGL& device() { return GLTestDevice::Device(); }

    // The device outlives the single test, so state left by the previous one is invalidated before
    // the next begins.
    void SetUp() override { device().InvalidateState(); }
    void TearDown() override
    {
        // Runs after a failed ASSERT too, since that only returns from the test body, so ids don't
        // leak into the next test.
        for (int id : m_Textures)
            device().DeleteTexture(id);
    }

    // A texture id not in use; deleted when the test ends.
    int NewTextureID()
    {
        // Starting from the list's size keeps ids apart before they are uploaded: with nothing in
        // use from 7000 up, two calls in a row give 7000 and 7001, though IsTexture knows neither
        // yet.
        int id = 7000 + static_cast<int>(m_Textures.size());
        while (device().IsTexture(id))
            ++id;
        m_Textures.push_back(id);
        return id;
    }

    // Binds the texture and reads one level back as RGBA bytes. Cube maps need levelTarget to name
    // a face, because OpenGL answers level queries per face and not for the cube as a whole; the
    // other callers leave it 0.
    TextureLevel Level(int id, int level, int dimension = kTexDim2D, GLenum levelTarget = 0)
    {
        // Indexed by the dimension constant, so the order has to follow the kTexDim values.
        static const GLenum targets[] = {0, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP_ARB,
                                         GL_TEXTURE_RECTANGLE_ARB};
        device().SetTexture(0, id, dimension, false);
        return ReadBoundLevel(targets[dimension], level, levelTarget);
    }

    // Returns the internal format OpenGL reports for a 2D level, which tells whether an upload
    // went through a fall-back. The texture stays bound on unit 0.
    GLint Internal(int id, int level)
    {
        device().SetTexture(0, id, kTexDim2D, false);
        GLint value = 0;
        gGL.glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_INTERNAL_FORMAT, &value);
        return value;
    }

    // Compares a read-back level with tightly packed stored pixels, slices one after another and
    // no padding between rows. A mismatch ends only this helper, as ASSERT returns from the
    // function it stands in; the calling test goes on.
    void ExpectTexels(const TextureLevel& level, TextureFormat format, const std::uint8_t* stored,
                      const std::string& what, bool widened = false)
    {
        const int bytes = GetBytesFromTextureFormat(format);
        for (int i = 0; i < level.width * level.height * level.depth; ++i)
        {
            // The two expectations differ for formats with channels under 8 bits: Widen suits
            // uploads converted on the processor first, Expand those OpenGL unpacks itself.
            const RGBA expected = widened ? Widen(format, stored + i * bytes) : Expand(format, stored + i * bytes);
            for (int channel = 0; channel < 4; ++channel)
                ASSERT_NEAR(level.rgba[static_cast<size_t>(i) * 4 + channel], expected[channel], 1)
                    << what << " texel " << i << " channel " << channel;
        }
    }

    // The ids handed out in this test, which TearDown deletes and whose count sets the next id's
    // starting point.
    std::vector<int> m_Textures;
};

// These are the formats Expand has a case for; one added here needs a case there as well.
const TextureFormat kUncompressedFormats[] = {kTexFormatAlpha8, kTexFormatARGB4444, kTexFormatRGB24,
                                              kTexFormatRGBA32, kTexFormatARGB32,   kTexFormatRGB565,
                                              kTexFormatBGR24,  kTexFormatAlpha16};

TEST_F(TexturesGL, EveryFormatUploadsItsBitExpansion)
{
    // Without packed pixel types the 4444 and 565 formats would arrive widened, and the plain
    // expansion expected below would not match.
    ASSERT_TRUE(gGraphicsCaps.hasPackedPixelFormats);
    for (TextureFormat format : kUncompressedFormats)
    {
        const int id = NewTextureID();
        // 32 is the 8 × 4 pixel count. The format number seeds the pattern, so consecutive uploads
        // carry different bytes.
        const std::vector<std::uint8_t> data = Pattern(static_cast<size_t>(GetBytesFromTextureFormat(format)) * 32, format);
        // Unequal width and height make swapped dimensions visible in the reported size.
        device().UploadTexture2D(id, kTexDim2D, data.data(), 8, 4, format, 1, true, 0);
        const TextureLevel level = Level(id, 0);
        ASSERT_EQ(level.width, 8);
        ASSERT_EQ(level.height, 4);
        ExpectTexels(level, format, data.data(), "format " + std::to_string(format));
    }
}

// Without packed pixel types the formats convert to their fall-backs through the blitter
// first, and OpenGL holds the blitter's texels: the same bits, widened with zero low bits.
// The 24-bit BGR format swaps into RGB24's byte order on the way.
TEST_F(TexturesGL, FallbacksWithoutPackedPixelsHoldTheSameTexels)
{
    // Declared before the capability is changed, so the change lasts only for this test.
    ScopedCaps caps;
    gGraphicsCaps.hasPackedPixelFormats = false;
    const struct
    {
        TextureFormat format;
        GLint internalFormat;
    } cases[] = {{kTexFormatARGB4444, GL_RGBA}, {kTexFormatARGB32, GL_RGBA}, {kTexFormatRGB565, GL_RGBA},
                 {kTexFormatBGR24, GL_RGB}};
    for (const auto& c : cases)
    {
        const int id = NewTextureID();
        const std::vector<std::uint8_t> data = Pattern(static_cast<size_t>(GetBytesFromTextureFormat(c.format)) * 16, c.format);
        GLCallCounter counter;
        device().UploadTexture2D(id, kTexDim2D, data.data(), 4, 4, c.format, 1, true, 0);
        // The conversion happens before OpenGL is involved, so a single specification call is
        // expected, with no second attempt in another format.
        EXPECT_EQ(counter.Calls(kGLEntry_glTexImage2D), 1);
        // BGR24 has no alpha and falls back to three channels; the other three formats end up with
        // four.
        EXPECT_EQ(Internal(id, 0), c.internalFormat) << c.format;
        ExpectTexels(Level(id, 0), c.format, data.data(), "fallback of " + std::to_string(c.format), true);
    }
}

// Compresses one picture, then uploads the same blocks twice: once as they are, for OpenGL to
// decode, and once with S3TC switched off, for the device to decode. Since both sides start from
// identical blocks, the loss from compression cancels out and only the decoders are compared.
TEST_F(TexturesGL, DXTUploadsCompressedOrDecodedAndBothAgree)
{
    const int size = 16;
    std::vector<std::uint8_t> rgba(size * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            std::uint8_t* p = &rgba[(y * size + x) * 4];
            // Smooth ramps that stay within a byte at x = y = 15: red and green reach 240, blue
            // falls to 135 and alpha reaches 240.
            p[0] = static_cast<std::uint8_t>(x * 16);
            p[1] = static_cast<std::uint8_t>(y * 16);
            p[2] = static_cast<std::uint8_t>(255 - x * 8);
            p[3] = static_cast<std::uint8_t>((x + y) * 8);
        }
    for (bool dxt5 : {false, true})
    {
        const TextureFormat format = dxt5 ? kTexFormatDXT5 : kTexFormatDXT1;
        // 16 × 16 pixels are 16 blocks: 128 bytes for DXT1 and 256 for DXT5.
        std::vector<std::uint8_t> blocks(static_cast<size_t>(GLTextureLevelBytes(format, size, size)));
        CompressImageDXT(size, size, rgba.data(), blocks.data(), dxt5, false);

        const int compressed = NewTextureID();
        {
            ASSERT_TRUE(gGraphicsCaps.hasS3TC);
            device().UploadTexture2D(compressed, kTexDim2D, blocks.data(), size, size, format, 1, true, 0);
            device().SetTexture(0, compressed, kTexDim2D, false);
            GLint isCompressed = 0, bytes = 0;
            // A driver could accept the blocks and store them decoded, which would leave nothing
            // to compare, so the flag and the stored size are both checked.
            gGL.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_ARB, &isCompressed);
            gGL.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &bytes);
            EXPECT_TRUE(isCompressed);
            EXPECT_EQ(bytes, (size / 4) * (size / 4) * (dxt5 ? 16 : 8));
        }
        const int decoded = NewTextureID();
        {
            // The block ends this scope before the loop comes round again, where hasS3TC is
            // asserted to be true for DXT5.
            ScopedCaps caps;
            gGraphicsCaps.hasS3TC = false;
            device().UploadTexture2D(decoded, kTexDim2D, blocks.data(), size, size, format, 1, true, 0);
        }
        // An uncompressed internal format proves that this upload took the decoding path.
        EXPECT_EQ(Internal(decoded, 0), GL_RGBA);
        const TextureLevel mesa = Level(compressed, 0);
        const TextureLevel ours = Level(decoded, 0);
        // The loop below indexes both buffers by the first one's size, so they have to be equal in
        // length.
        ASSERT_EQ(mesa.rgba.size(), ours.rgba.size());
        // Decoders may round the interpolated colours differently, hence the one step of
        // tolerance.
        for (size_t i = 0; i < mesa.rgba.size(); ++i)
            ASSERT_NEAR(mesa.rgba[i], ours.rgba[i], 1) << "DXT" << (dxt5 ? 5 : 1) << " byte " << i;
    }
}

// A level under 4 pixels decodes into the scratch's whole blocks and uploads its own
// top-left part.
TEST_F(TexturesGL, DecodingALevelSmallerThanABlock)
{
    ScopedCaps caps;
    gGraphicsCaps.hasS3TC = false;
    std::vector<std::uint8_t> rgba(16 * 4, 0);
    // Only the first row of the block is red; the three rows below have red 0.
    for (int i = 0; i < 16; ++i)
        rgba[i * 4] = static_cast<std::uint8_t>(i < 4 ? 255 : 0);
    std::vector<std::uint8_t> block(8);
    CompressImageDXT(4, 4, rgba.data(), block.data(), false, false);
    const int id = NewTextureID();
    // The level is 2 × 2, yet its data is a whole 8-byte block, the smallest unit DXT1 can store.
    device().UploadTexture2D(id, kTexDim2D, block.data(), 2, 2, kTexFormatDXT1, 1, true, 0);
    const TextureLevel level = Level(id, 0);
    ASSERT_EQ(level.width, 2);
    ASSERT_EQ(level.height, 2);
    EXPECT_NEAR(level.rgba[0], 255, 1);
    EXPECT_NEAR(level.rgba[4], 255, 1);
    // This is the first texel of the second row. Taking the decoded block's first four texels in
    // sequence, without allowing for its 4-pixel rows, would put red here.
    EXPECT_NEAR(level.rgba[8], 0, 1);
}

// One upload of a square chain and the level OpenGL should end up with as its level 0. mipCount
// runs down to 1 × 1 in the cases below, which the check of the last level relies on.
struct LevelCase
{
    const char* name;
    int size;
    int mipCount;
    int baseMipLevel;
    int maxTextureSize;
    TextureFormat format;
    // The GL level 0 edge and the stored level it holds.
    int expectedEdge;
    // Counts from the top of the chain given to the upload, so it picks the bytes to compare: 64
    // under a limit of 32 skips one level and gives 1.
    int storedLevel;
};

// Inherits the shared device and the texture clean-up, and adds only the parameter.
class TexturesGLLevels : public TexturesGL, public testing::WithParamInterface<LevelCase>
{
};

TEST_P(TexturesGLLevels, SkipAndFit)
{
    const LevelCase& c = GetParam();
    ScopedCaps caps;
    gGraphicsCaps.maxTextureSize = c.maxTextureSize;
    // Plenty for the largest chain here, so fitting to video memory doesn't shrink anything and
    // the sizes show level skipping alone.
    gGraphicsCaps.videoMemoryMB = 256.0f;
    std::vector<std::uint8_t> chain;
    std::vector<size_t> offsets;
    // Builds the chain the way the upload reads it, largest level first, and notes where each
    // begins. For 16 × 16 RGBA the offsets are 0, 1024, 1280, 1344 and 1360. The edge stops at 1
    // when halved further.
    for (int level = 0, edge = c.size; level < c.mipCount; ++level, edge = std::max(edge / 2, 1))
    {
        offsets.push_back(chain.size());
        // The level number is the seed, so a level taken from the wrong place in the chain has
        // different bytes.
        const std::vector<std::uint8_t> bytes =
            Pattern(static_cast<size_t>(GLTextureLevelBytes(c.format, edge, edge)), static_cast<unsigned>(level));
        chain.insert(chain.end(), bytes.begin(), bytes.end());
    }
    const int id = NewTextureID();
    device().UploadTexture2D(id, kTexDim2D, chain.data(), c.size, c.size, c.format, c.mipCount, true, c.baseMipLevel);
    device().SetTexture(0, id, kTexDim2D, false);
    GLint width = 0, height = 0;
    gGL.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    gGL.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, c.expectedEdge);
    EXPECT_EQ(height, c.expectedEdge);
    // Every following stored level is the next GL level.
    const int levels = c.mipCount - c.storedLevel;
    // The number of levels left is mipCount less the skipped ones, so the last one is 1 wide: 64
    // with 7 levels and one skipped leaves 6, and 32 halved five times is 1.
    GLint last = 0;
    gGL.glGetTexLevelParameteriv(GL_TEXTURE_2D, levels - 1, GL_TEXTURE_WIDTH, &last);
    EXPECT_EQ(last, 1);
    // Plain texels go through the expansion; compressed ones are compared block for block, because
    // decoding them here would test the decoder as well.
    if (c.format == kTexFormatRGBA32)
        ExpectTexels(Level(id, 0), c.format, chain.data() + offsets[static_cast<size_t>(c.storedLevel)], c.name);
    else
    {
        std::vector<std::uint8_t> stored(static_cast<size_t>(GLTextureLevelBytes(c.format, width, height)));
        // Reads from the texture bound before the size queries. Nothing on this branch rebinds
        // unit 0, and a call to Level in between would have to keep the same texture there.
        gGL.glGetCompressedTexImageARB(GL_TEXTURE_2D, 0, stored.data());
        EXPECT_EQ(0, std::memcmp(stored.data(), chain.data() + offsets[static_cast<size_t>(c.storedLevel)],
                                 stored.size()))
            << c.name;
    }
}

// The board's limit skips the top level (a 2048² texture under 1024, scaled down 32×);
// base levels skip stored levels; compressed base levels stop at whole blocks.
INSTANTIATE_TEST_SUITE_P(Cases, TexturesGLLevels,
                         testing::Values(LevelCase{"TopLevelOverTheLimit", 64, 7, 0, 32, kTexFormatRGBA32, 32, 1},
                                         LevelCase{"BaseLevelTwo", 16, 5, 2, 1024, kTexFormatRGBA32, 4, 2},
                                         LevelCase{"BaseBeyondTheChain", 16, 5, 9, 1024, kTexFormatRGBA32, 1, 4},
                                         LevelCase{"DXTBaseStopsAtWholeBlocks", 16, 5, 3, 1024, kTexFormatDXT5, 4, 2}),
                         [](const testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

// Video memory fits a one-level texture by scaling it (nearest) while its KB exceed 40%
// of what is free.
TEST_F(TexturesGL, AFullVideoMemoryScalesTheTextureDown)
{
    ScopedCaps caps;
    // 2 KB free beyond the screen surface and render textures: a budget of 1 KB.
    const double usedKB = (device().renderTextureBytes + device().screenSurface.bytes) / 1024;
    // The capability is in megabytes, hence the division by 1024. What the device already uses is
    // added in, so that it doesn't eat into the small remainder meant for this texture.
    gGraphicsCaps.videoMemoryMB = static_cast<float>((usedKB + 2.5) / 1024.0);
    const int size = 32;
    std::vector<std::uint8_t> data(size * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // Red holds the column and green the row, in steps of 8 up to 248, so a colour read
            // back names the source texel it came from.
            data[(y * size + x) * 4 + 0] = static_cast<std::uint8_t>(x * 8);
            data[(y * size + x) * 4 + 1] = static_cast<std::uint8_t>(y * 8);
            data[(y * size + x) * 4 + 3] = 255;
        }
    const int id = NewTextureID();
    device().UploadTexture2D(id, kTexDim2D, data.data(), size, size, kTexFormatRGBA32, 1, true, 0);
    // 4 KB → 1 KB after one halving: 16 × 16.
    const TextureLevel level = Level(id, 0);
    ASSERT_EQ(level.width, 16);
    ASSERT_EQ(level.height, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            // The nearest source texel of each pair.
            const int red = level.rgba[(y * 16 + x) * 4 + 0];
            const int green = level.rgba[(y * 16 + x) * 4 + 1];
            // Column x of the result covers source columns 2x and 2x + 1, whose reds are 16x and
            // 16x + 8. An average of the two would give 16x + 4 and fail, so this also proves that
            // nothing is blended.
            EXPECT_TRUE(red == x * 16 || red == x * 16 + 8) << x << ", " << y;
            EXPECT_TRUE(green == y * 16 || green == y * 16 + 8) << x << ", " << y;
        }
}

// Passes false for the flag that other tests set to true. The first upload must still specify the
// texture, as it has no storage yet; the second, of the same size and format, may only replace its
// texels.
TEST_F(TexturesGL, ANewNameIsAlwaysSpecifiedAndAnOldOneReplaced)
{
    const std::vector<std::uint8_t> data = Pattern(4 * 4 * 4, 3);
    const int id = NewTextureID();
    GLCallCounter counter;
    device().UploadTexture2D(id, kTexDim2D, data.data(), 4, 4, kTexFormatRGBA32, 1, false, 0);
    EXPECT_EQ(counter.Calls(kGLEntry_glTexImage2D), 1);
    EXPECT_EQ(counter.Calls(kGLEntry_glTexSubImage2D), 0);
    // Starts the count afresh so that the second upload is measured alone.
    counter.Reset();
    const std::vector<std::uint8_t> other = Pattern(4 * 4 * 4, 4);
    device().UploadTexture2D(id, kTexDim2D, other.data(), 4, 4, kTexFormatRGBA32, 1, false, 0);
    EXPECT_EQ(counter.Calls(kGLEntry_glTexImage2D), 0);
    EXPECT_EQ(counter.Calls(kGLEntry_glTexSubImage2D), 1);
    // The second pattern differs from the first in all its bytes, so texels left from the first
    // upload would fail.
    ExpectTexels(Level(id, 0), kTexFormatRGBA32, other.data(), "replaced");
}

TEST_F(TexturesGL, WrongDimensionsAndFormatsWithoutARowUploadNothing)
{
    const std::vector<std::uint8_t> data(4096, 0x7F);
    const int id = NewTextureID();
    // Has to exist before the uploads, whose error messages it collects for the checks at the end.
    CapturedOutput output;
    GLCallCounter counter;
    // A volume dimension given to the 2D upload is refused with a message of its own, before
    // anything is specified.
    device().UploadTexture2D(id, kTexDim3D, data.data(), 4, 4, kTexFormatRGBA32, 1, true, 0);
    for (TextureFormat format : {0u, 6u, 13u, 30u, 33u, 1000u})
        device().UploadTexture2D(id, kTexDim2D, data.data(), 4, 4, format, 1, true, 0);
    // The cube path has to refuse the format as well; the counts below cover its faces too.
    device().UploadTextureCube(id, data.data(), 64, 4, kTexFormatPVRTC_RGB4, 1, true);
    EXPECT_EQ(counter.Calls(kGLEntry_glTexImage2D), 0);
    // Both entry points are counted, since a refused format could otherwise slip through as either
    // a plain or a compressed image.
    EXPECT_EQ(counter.Calls(kGLEntry_glCompressedTexImage2DARB), 0);
    const std::string log = output.Text();
    EXPECT_NE(log.find("Incorrect texture dimension!"), std::string::npos) << log;
    EXPECT_NE(log.find("Unsupported texture format 6"), std::string::npos) << log;
    EXPECT_NE(log.find("Unsupported texture format 30"), std::string::npos) << log;
    EXPECT_NE(log.find("Unsupported texture format 0"), std::string::npos) << log;
}

TEST_F(TexturesGL, CubeFacesEachTakeTheirDataAndChain)
{
    const int size = 4;
    // A face's chain is 48 + 12 + 3 = 63 bytes, and this is also the distance between faces in the
    // data, so face 2 starts at byte 126.
    const int faceBytes = static_cast<int>(GLTextureLevelBytes(kTexFormatRGB24, 4, 4) +
                                           GLTextureLevelBytes(kTexFormatRGB24, 2, 2) +
                                           GLTextureLevelBytes(kTexFormatRGB24, 1, 1));
    const std::vector<std::uint8_t> data = Pattern(static_cast<size_t>(faceBytes) * 6, 9);
    const int id = NewTextureID();
    device().UploadTextureCube(id, data.data(), faceBytes, size, kTexFormatRGB24, 3, true);
    for (int face = 0; face < 6; ++face)
    {
        // The six face targets are consecutive values in OpenGL, in the order the data holds the
        // faces.
        const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + face;
        const TextureLevel top = Level(id, 0, kTexDimCube, target);
        ASSERT_EQ(top.width, 4);
        ExpectTexels(top, kTexFormatRGB24, data.data() + face * faceBytes, "face " + std::to_string(face));
        const TextureLevel second = Level(id, 1, kTexDimCube, target);
        ASSERT_EQ(second.width, 2);
        // Level 1 follows the face's 48 bytes of level 0. Its rows are 6 bytes long with no
        // padding, so an upload that assumed rows aligned to 4 bytes would read the second row
        // from the wrong place.
        ExpectTexels(second, kTexFormatRGB24, data.data() + face * faceBytes + 48, "face level 1");
    }
}

TEST_F(TexturesGL, VolumesAndRectangles)
{
    // Without mips the slices follow one another.
    const std::vector<std::uint8_t> volume = Pattern(4 * 4 * 3 * 4, 5);
    const int plain = NewTextureID();
    device().UploadTexture3D(plain, volume.data(), 4, 4, 3, kTexFormatRGBA32, 1, true);
    const TextureLevel level = Level(plain, 0, kTexDim3D);
    ASSERT_EQ(level.depth, 3);
    ExpectTexels(level, kTexFormatRGBA32, volume.data(), "volume");

    // With mips each slice's chain follows the last: level 0 is gathered slice by slice.
    const size_t chain = (16 + 4 + 1) * 4;
    // A slice's chain is 64 + 16 + 4 = 84 bytes, and two slices make 168.
    const std::vector<std::uint8_t> chains = Pattern(chain * 2, 6);
    const int mipped = NewTextureID();
    device().UploadTexture3D(mipped, chains.data(), 4, 4, 2, kTexFormatRGBA32, 3, true);
    const TextureLevel gathered = Level(mipped, 0, kTexDim3D);
    ASSERT_EQ(gathered.depth, 2);
    std::vector<std::uint8_t> expected(chains.begin(), chains.begin() + 64);
    // The second slice's level 0 starts at byte 84, after the first slice's smaller levels.
    // Reading on from byte 64 would take those levels for the slice.
    expected.insert(expected.end(), chains.begin() + static_cast<long>(chain), chains.begin() + static_cast<long>(chain) + 64);
    ExpectTexels(gathered, kTexFormatRGBA32, expected.data(), "gathered volume");

    // Rows are 18 bytes, not a multiple of 4, so the rectangle path has to cope with unaligned
    // rows as well.
    const std::vector<std::uint8_t> rect = Pattern(6 * 3 * 3, 7);
    const int rectangle = NewTextureID();
    device().UploadTextureRect(rectangle, rect.data(), 6, 3, kTexFormatRGB24);
    const TextureLevel rectLevel = Level(rectangle, 0, kTexDimRect);
    ASSERT_EQ(rectLevel.width, 6);
    ExpectTexels(rectLevel, kTexFormatRGB24, rect.data(), "rectangle");
}

// Forced anisotropic filtering (9 or more) reaches 2D textures up to the device's maximum;
// rectangle textures, addressed in texels and without mip levels, keep 1: Mesa's software
// rasterizer spends seconds a frame on an anisotropic rectangle (the camera-sized screen
// shadow texture is one), which stalled a windowed game that switched quality levels.
TEST_F(TexturesGL, AnisotropyReachesTwoDimensionalTexturesButNotRectangles)
{
    if (!gGraphicsCaps.hasAnisoFilter)
        GTEST_SKIP() << "no anisotropic filtering";
    const std::vector<std::uint8_t> pixels = Pattern(8 * 4 * 4, 8);
    const int plain = NewTextureID();
    device().UploadTexture2D(plain, kTexDim2D, pixels.data(), 8, 4, kTexFormatARGB32, 1, true, 0);
    const int rectangle = NewTextureID();
    device().UploadTextureRect(rectangle, pixels.data(), 8, 4, kTexFormatARGB32);
    const struct
    {
        int id;
        int dimension;
        GLenum target;
        int expected;
    } cases[] = {
        {plain, kTexDim2D, GL_TEXTURE_2D, std::min(9, gGraphicsCaps.maxAnisoLevel)},
        {rectangle, kTexDimRect, GL_TEXTURE_RECTANGLE_ARB, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dimension);
        device().SetTextureParams(c.id, c.dimension, kTexFilterBilinear, kTexWrapClamp, 9, false);
        // The parameter query answers for the texture bound to the target, so the one under test
        // is bound first.
        device().SetTexture(0, c.id, c.dimension, false);
        GLint anisotropy = 0;
        gGL.glGetTexParameteriv(c.target, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        EXPECT_EQ(anisotropy, c.expected);
    }
    // The loop ends with the rectangle texture bound on unit 0; it is switched off so that nothing
    // later samples it.
    device().DisableTextureUnit(0);
}

TEST_F(TexturesGL, SubDataReplacesItsRectangleAfterConversion)
{
    ScopedCaps caps;
    const std::vector<std::uint8_t> base(4 * 4 * 4, 0);
    const int id = NewTextureID();
    device().UploadTexture2D(id, kTexDim2D, base.data(), 4, 4, kTexFormatRGBA32, 1, true, 0);
    // Switched off only after the base upload, so the conversion concerns the sub-image alone.
    gGraphicsCaps.hasPackedPixelFormats = false;
    // Two pixels stored as alpha, red, green, blue: the first is opaque with red 10, the second
    // has alpha 128 and red 40.
    const std::uint8_t argb[2 * 4] = {255, 10, 20, 30, 128, 40, 50, 60};
    // Replaces level 0 at column 1, row 2, with a rectangle 2 wide and 1 high.
    device().UploadTextureSubData2D(id, argb, 0, 1, 2, 2, 1, kTexFormatARGB32);
    const TextureLevel level = Level(id, 0);
    // Row 2, column 1 of a 4-wide level is texel 9, at byte 36.
    const std::uint8_t* texel = &level.rgba[(2 * 4 + 1) * 4];
    EXPECT_EQ(texel[0], 10);
    EXPECT_EQ(texel[1], 20);
    EXPECT_EQ(texel[2], 30);
    EXPECT_EQ(texel[3], 255);
    EXPECT_EQ(texel[4], 40);
    EXPECT_EQ(texel[7], 128);
    // A texel outside the rectangle keeps its zero, so the rest of the level was not specified
    // anew.
    EXPECT_EQ(level.rgba[0], 0);
}

// Paints a known picture for the read-back tests: rows 0 to 7 are orange in columns 0 to 7 and
// green in columns 8 to 15. The edge at column 8 shows whether the source offset was honoured.
class ReadbackGL : public TexturesGL
{
protected:
    void SetUp() override
    {
        TexturesGL::SetUp();
        device().SetViewport(0, 0, kGLTestWindowSize, kGLTestWindowSize);
        // Clearing obeys the scissor rectangle, so two clears give two colours without any
        // drawing.
        device().SetScissorRect(0, 0, 8, 8);
        device().SetScissorEnabled(true);
        device().Clear(true, false, ColorRGBAf{1.0f, 0.5f, 0.25f, 1.0f}, 1.0f);
        device().SetScissorRect(8, 0, 8, 8);
        device().Clear(true, false, ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f}, 1.0f);
        // Left on, the scissor would confine later clears and drawing to the green square.
        device().SetScissorEnabled(false);
    }
};

TEST_F(ReadbackGL, FormatsOneThreeAndFive)
{
    Image rgb(16, 8, kTexFormatRGB24);
    ASSERT_TRUE(device().ReadbackImage(rgb, 0, 0, 16, 8, 0, 0));
    EXPECT_EQ(rgb.GetRowPtr(0)[0], 255);
    // A half is 127.5 in bytes and a quarter 63.75, so the stored value depends on rounding.
    EXPECT_NEAR(rgb.GetRowPtr(0)[1], 128, 1);
    EXPECT_NEAR(rgb.GetRowPtr(0)[2], 64, 1);
    // Pixel 8 of the last row is the first green one, which checks the far row and the column edge
    // together.
    EXPECT_EQ(rgb.GetRowPtr(7)[8 * 3 + 1], 255);
    EXPECT_EQ(rgb.GetRowPtr(7)[8 * 3 + 0], 0);

    Image argb(4, 4, kTexFormatARGB32);
    // Starts at column 6, so pixels 0 and 1 are orange and pixels 2 and 3 green.
    ASSERT_TRUE(device().ReadbackImage(argb, 6, 0, 4, 4, 0, 0));
    const std::uint8_t* left = argb.GetRowPtr(0);
    EXPECT_EQ(left[0], 255);
    EXPECT_EQ(left[1], 255);
    // Bytes run alpha, red, green, blue, so offset 2 of pixel 3 is its green.
    EXPECT_EQ(left[3 * 4 + 2], 255);
    EXPECT_EQ(left[3 * 4 + 1], 0);

    Image alpha(4, 4, kTexFormatAlpha8);
    EXPECT_TRUE(device().ReadbackImage(alpha, 0, 0, 4, 4, 0, 0));
    EXPECT_EQ(alpha.GetRowPtr(0)[0], 255);

    Image rgba(4, 4, kTexFormatRGBA32);
    // RGBA32 is refused although it is as large as ARGB32; the result must be false and not an
    // image with its channels in the wrong order.
    EXPECT_FALSE(device().ReadbackImage(rgba, 0, 0, 4, 4, 0, 0));
}

// Rectangles that reach past the image are cut to it; nothing left reads nothing.
TEST_F(ReadbackGL, RectanglesAreClippedToTheImage)
{
    Image image(4, 4, kTexFormatRGB24);
    // The cleared window holds no 9, so a 9 that is still there marks a texel the read-back left
    // alone.
    image.ClearImage(ColorRGBA32{9, 9, 9, 9}, 3);
    // At (2, 2) only 2 × 2 of the 16 × 16 pixels fit the image. They come from columns 6 and 7,
    // both orange.
    ASSERT_TRUE(device().ReadbackImage(image, 6, 0, 16, 16, 2, 2));
    EXPECT_EQ(image.GetRowPtr(1)[3], 9);
    EXPECT_EQ(image.GetRowPtr(2)[2 * 3 + 0], 255);
    EXPECT_EQ(image.GetRowPtr(3)[3 * 3 + 0], 255);
    EXPECT_EQ(image.GetRowPtr(2)[0], 9);
    // From (10, 2) into the image's corner: the green half.
    ASSERT_TRUE(device().ReadbackImage(image, 8, 0, 4, 4, -2, -2));
    // The cut at the left and bottom has to move the source by the same two pixels.
    EXPECT_EQ(image.GetRowPtr(0)[0], 0);
    EXPECT_EQ(image.GetRowPtr(0)[1], 255);
    EXPECT_EQ(image.GetRowPtr(1)[3 + 1], 255);
    EXPECT_EQ(image.GetRowPtr(2)[0], 9) << "untouched beyond the clipped rectangle";
    // Offset 4 is just past the last column, offset -4 puts all four rows before the first, and a
    // width of 0 asks for nothing: three ways to end up with an empty rectangle, which is reported
    // as false.
    EXPECT_FALSE(device().ReadbackImage(image, 0, 0, 4, 4, 4, 0));
    EXPECT_FALSE(device().ReadbackImage(image, 0, 0, 4, 4, 0, -4));
    EXPECT_FALSE(device().ReadbackImage(image, 0, 0, 0, 4, 0, 0));
}

TEST_F(ReadbackGL, GrabCopiesTheTargetIntoTheRectangleTexture)
{
    const int id = NewTextureID();
    const std::vector<std::uint8_t> empty(8 * 4 * 4, 0);
    // The grab copies into storage that already exists, so the rectangle is created first, filled
    // with zeros that neither colour would leave in place.
    device().UploadTextureRect(id, empty.data(), 8, 4, kTexFormatRGBA32);
    RenderTextureHandleData record;
    record.textureId = id;
    // A null target has to be tolerated; the call comes first so that the next one shows that
    // grabbing still works.
    device().GrabIntoRenderTexture(nullptr, 0, 0, 8, 4);
    // Takes columns 4 to 11, so the texture's first four texels are orange and the last four
    // green.
    device().GrabIntoRenderTexture(&record, 4, 0, 8, 4);
    const TextureLevel level = Level(id, 0, kTexDimRect);
    EXPECT_EQ(level.rgba[0], 255);
    EXPECT_EQ(level.rgba[4 * 4 + 1], 255);
    EXPECT_EQ(level.rgba[4 * 4 + 0], 0);
}
} // namespace

// Uploads, parameter changes and border colours bind their texture on unit 0; afterwards
// unit 0 samples what the draw state had set there, so drawing without a texture of its
// own (immediate-mode scripts) is not tinted by whatever was uploaded last.
TEST_F(TexturesGL, MaintenanceLeavesUnitZeroAsTheDrawStateSetIt)
{
    const int drawn = NewTextureID();
    const int maintained = NewTextureID();
    const std::vector<std::uint8_t> pixels = Pattern(4 * 4 * 4, 3);
    const std::vector<std::uint8_t> faces = Pattern(6 * 4 * 4 * 4, 4);
    const float border[4] = {1, 0, 0, 1};
    // Captureless lambdas fit a plain function pointer, so whatever an operation needs comes in as
    // an argument.
    const struct
    {
        const char* name;
        void (*work)(GfxDeviceGL&, int, const std::uint8_t*, const std::uint8_t*, const float*);
    } operations[] = {
        {"2D upload",
         [](GfxDeviceGL& d, int id, const std::uint8_t* p, const std::uint8_t*, const float*) {
             d.UploadTexture2D(id, kTexDim2D, p, 4, 4, kTexFormatARGB32, 1, true, 0);
         }},
        {"sub-image upload",
         [](GfxDeviceGL& d, int id, const std::uint8_t* p, const std::uint8_t*, const float*) {
             // Needs the storage made by the 2D upload before it in the table, so the order of the
             // two matters.
             d.UploadTextureSubData2D(id, p, 0, 0, 0, 2, 2, kTexFormatARGB32);
         }},
        {"cube upload",
         [](GfxDeviceGL& d, int id, const std::uint8_t*, const std::uint8_t* f, const float*) {
             // Uses an id of its own, because an OpenGL name keeps the target it was first bound
             // to and the maintained one is already a 2D texture.
             d.UploadTextureCube(id + 100, f, 4 * 4 * 4, 4, kTexFormatARGB32, 1, true);
         }},
        {"parameters",
         [](GfxDeviceGL& d, int id, const std::uint8_t*, const std::uint8_t*, const float*) {
             d.SetTextureParams(id, kTexDim2D, kTexFilterBilinear, kTexWrapClamp, 1, false);
         }},
        {"border colour",
         [](GfxDeviceGL& d, int id, const std::uint8_t*, const std::uint8_t*, const float* b) {
             d.SetTextureBorderColor(id, kTexDim2D, b);
         }},
    };
    device().UploadTexture2D(drawn, kTexDim2D, pixels.data(), 4, 4, kTexFormatARGB32, 1, true, 0);
    for (const auto& operation : operations)
    {
        SCOPED_TRACE(operation.name);
        // Nothing enabled by the draw state: nothing stays enabled.
        device().DisableTextureUnit(0);
        operation.work(device(), maintained, pixels.data(), faces.data(), border);
        // Enable flags and bindings are queried for the active unit, so unit 0 is selected in case
        // the operation left another one active.
        gGL.glActiveTextureARB(GL_TEXTURE0_ARB);
        EXPECT_FALSE(gGL.glIsEnabled(GL_TEXTURE_2D));
        EXPECT_FALSE(gGL.glIsEnabled(GL_TEXTURE_CUBE_MAP_ARB));
        // The device's record has to agree with OpenGL; if it did not, a later SetTexture could
        // skip a bind that is needed.
        EXPECT_EQ(device().GetCachedState().units[0].dimension, kTexDimNone);

        // A texture the draw state bound stays bound and enabled.
        device().SetTexture(0, drawn, kTexDim2D, false);
        GLint drawnName = 0;
        // Notes OpenGL's own name for the texture, as the device's id need not be the same number.
        gGL.glGetIntegerv(GL_TEXTURE_BINDING_2D, &drawnName);
        operation.work(device(), maintained, pixels.data(), faces.data(), border);
        gGL.glActiveTextureARB(GL_TEXTURE0_ARB);
        GLint bound = 0;
        gGL.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, drawnName);
        EXPECT_TRUE(gGL.glIsEnabled(GL_TEXTURE_2D));
        EXPECT_FALSE(gGL.glIsEnabled(GL_TEXTURE_CUBE_MAP_ARB));
        EXPECT_EQ(device().GetCachedState().units[0].textureID, drawn);
    }
    // This id was made by adding 100 and never entered the fixture's list, so TearDown would not
    // delete it.
    device().DeleteTexture(maintained + 100);
}
