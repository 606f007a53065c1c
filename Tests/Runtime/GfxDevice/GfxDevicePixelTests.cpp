// Scenes drawn through each device (OpenGL on Mesa's software rasterizer, Direct3D 9 on
// the reference rasteriser), each pixel checked against the fixed-function formula for the
// scene (within 2/255 per channel). The view is an orthographic projection onto the 64 x 64
// target with the identity modelview, so eye coordinates are target pixels and the eye
// looks down -z.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderStateInterface.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/TextureStage.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Tests/Runtime/GfxDevice/PixelDrawingTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace
{
// Components may leave the range 0 to 1, because the expected values are raw formula results;
// ExpectPixel clamps them.
struct Color
{
    float r, g, b, a;
};

Color Clamped(Color c)
{
    auto clamp = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    return {clamp(c.r), clamp(c.g), clamp(c.b), clamp(c.a)};
}

// Each test draws with Quad, FullQuad or Grid and then reads single pixels back through
// ExpectPixel. The device, target size and pixel access come from PixelDrawingTest.
class GfxDevicePixels : public PixelDrawingTest
{
protected:
    // A texture of RGBA texels in one row, made through the device's upload.
    static int MakeRowTexture(const std::uint8_t* rgba, int width, int wrap)
    {
        // One fixed id is enough because a test makes a single texture and deletes it before it
        // ends.
        const int id = 9001;
        device().UploadTexture2D(id, kTexDim2D, rgba, width, 1, kTexFormatRGBA32, 1, true, 0);
        // Nearest filtering returns a texel's exact value, with no blend of neighbours to upset
        // the expected colour.
        device().SetTextureParams(id, kTexDim2D, kTexFilterNearest, wrap, 1, false);
        return id;
    }

    // A quad over [x0, x1] x [y0, y1] at depth z, counter-clockwise on screen.
    void Quad(float x0, float y0, float x1, float y1, float z, Color color, bool counterClockwise = true)
    {
        GfxDevice& d = device();
        d.ImmediateBegin(kPrimitiveQuads);
        d.ImmediateColor(color.r, color.g, color.b, color.a);
        d.ImmediateNormal(0, 0, 1);
        // The middle of the texture, which hits the only texel of a one-texel texture. All four
        // corners share it, so the quad has one flat texture colour.
        d.ImmediateTexCoordAll(0.5f, 0.5f, 0.0f);
        if (counterClockwise)
        {
            d.ImmediateVertex(x0, y0, z);
            d.ImmediateVertex(x1, y0, z);
            d.ImmediateVertex(x1, y1, z);
            d.ImmediateVertex(x0, y1, z);
        }
        else
        {
            // The same corners walked the other way round, which changes the winding and not the
            // area covered.
            d.ImmediateVertex(x0, y0, z);
            d.ImmediateVertex(x0, y1, z);
            d.ImmediateVertex(x1, y1, z);
            d.ImmediateVertex(x1, y0, z);
        }
        d.ImmediateEnd();
    }
    void FullQuad(float z, Color color) { Quad(0, 0, kSize, kSize, z, color); }

    // Quads of `step` pixels whose vertices lie on the device's pixel centres, at z 0 facing
    // +z: the pixel under a vertex shows the colour lit at that vertex.
    void Grid(int step)
    {
        // No colour is given: the lighting tests that use this grid take their colours from the
        // material.
        GfxDevice& d = device();
        d.ImmediateBegin(kPrimitiveQuads);
        d.ImmediateNormal(0, 0, 1);
        // The devices place pixel centres differently, so the start comes from PixelCentreOf and
        // not from a fixed 0.5.
        const PixelCentrePoint first = PixelCentreOf(0, 0);
        // Stops before a vertex would reach the target's edge. With a step of 8 and a first centre
        // at 0.5, the last vertices lie at 56.5, so a pixel can be checked against its vertex only
        // up to 56.
        for (float y = first.y; y + step < kSize; y += step)
            for (float x = first.x; x + step < kSize; x += step)
            {
                d.ImmediateVertex(x, y, 0);
                d.ImmediateVertex(x + step, y, 0);
                d.ImmediateVertex(x + step, y + step, 0);
                d.ImmediateVertex(x, y + step, 0);
            }
        d.ImmediateEnd();
    }

    static std::array<int, 4> Pixel(int x, int y) { return ReadPixelRGBA(x, y); }

    // Red, green and blue at (x, y) within 2/255 of the colour.
    void ExpectPixel(int x, int y, Color expected, const std::string& what)
    {
        const std::array<int, 4> actual = Pixel(x, y);
        const Color c = Clamped(expected);
        const float wanted[3] = {c.r * 255.0f, c.g * 255.0f, c.b * 255.0f};
        // Alpha is left out, so the fourth component of an expected colour has no effect on the
        // result.
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(actual[channel], wanted[channel], 2.0f)
                << what << " at (" << x << ", " << y << ") channel " << channel;
    }
};

TEST_P(GfxDevicePixels, ClearFillsWithTheColour)
{
    device().Clear(true, true, ColorRGBAf{0.2f, 0.4f, 0.6f, 1.0f}, 1.0f);
    ExpectPixel(0, 0, {0.2f, 0.4f, 0.6f, 1}, "clear");
    // The opposite corner shows that the clear reached the whole target.
    ExpectPixel(63, 63, {0.2f, 0.4f, 0.6f, 1}, "clear");
}

TEST_P(GfxDevicePixels, BlendingFollowsTheFactors)
{
    const Color destination{0.2f, 0.4f, 0.6f, 1};
    const Color source{1.0f, 0.5f, 0.0f, 0.25f};
    // Source times s plus destination times d. For source alpha 0.25 the factors 0.25 and 0.75
    // give (0.4, 0.425, 0.45).
    auto mix = [&](float s, float d) { return Color{source.r * s + destination.r * d, source.g * s + destination.g * d,
                                                    source.b * s + destination.b * d, 1}; };
    const struct
    {
        int src, dst;
        Color expected;
    } cases[] = {
        {kBlendSrcAlpha, kBlendOneMinusSrcAlpha, mix(0.25f, 0.75f)},
        {kBlendOne, kBlendOne, mix(1, 1)},
        {kBlendZero, kBlendOne, destination},
        {kBlendOne, kBlendZero, source},
        {kBlendDstColor, kBlendZero,
         {source.r * destination.r, source.g * destination.g, source.b * destination.b, 1}},
        {kBlendOne, kBlendOneMinusSrcColor,
         {source.r + destination.r * (1 - source.r), source.g + destination.g * (1 - source.g),
          source.b + destination.b * (1 - source.b), 1}},
    };
    for (const auto& c : cases)
    {
        // Blending reads what is already in the target, so every row needs the destination colour
        // laid down afresh.
        device().Clear(true, false, ColorRGBAf{destination.r, destination.g, destination.b, 1}, 1.0f);
        device().SetBlendFunc(c.src, c.dst);
        FullQuad(0, source);
        ExpectPixel(32, 32, c.expected, "blend " + std::to_string(c.src) + "," + std::to_string(c.dst));
    }
}

TEST_P(GfxDevicePixels, DepthTestKeepsTheNearerQuad)
{
    const struct
    {
        int compare;
        bool secondWins;
    } cases[] = {{kFuncLEqual, true}, {kFuncLess, true}, {kFuncGreater, false}, {kFuncAlways, true},
                 {kFuncNever, false}, {kFuncDisabled, true}};
    for (const auto& c : cases)
    {
        device().Clear(true, true, ColorRGBAf{0, 0, 0, 0}, 1.0f);
        // The first quad has to pass against the cleared depth of 1 whatever the row is about, so
        // it uses its own compare function.
        device().SetDepthState(kDepthWriteOn, kFuncLEqual);
        FullQuad(-10, {1, 0, 0, 1});
        // Depth is 0.5 - z / 200 in this projection: the first quad has 0.55 and the second 0.475.
        // The smaller value passes kFuncLess and kFuncLEqual and fails kFuncGreater.
        device().SetDepthState(kDepthWriteOn, c.compare);
        // Nearer to the eye, which looks down -z.
        FullQuad(5, {0, 1, 0, 1});
        ExpectPixel(32, 32, c.secondWins ? Color{0, 1, 0, 1} : Color{1, 0, 0, 1},
                    "compare " + std::to_string(c.compare));
    }
    // Without depth writes the first quad's depth stays and a farther one still loses.
    device().Clear(true, true, ColorRGBAf{0, 0, 0, 0}, 1.0f);
    // With writes off, the quad at z 5 leaves the cleared depth of 1 in place. The quad at -10 is
    // farther away but is compared with that 1, so it passes and blue ends on top.
    device().SetDepthState(kDepthWriteOff, kFuncLess);
    FullQuad(5, {1, 0, 0, 1});
    FullQuad(-10, {0, 0, 1, 1});
    ExpectPixel(32, 32, {0, 0, 1, 1}, "no depth write");
}

TEST_P(GfxDevicePixels, DepthOffsetLetsACoplanarQuadPass)
{
    // kFuncLess refuses equal depths, so a second quad in the same plane is dropped unless an
    // offset moves it.
    device().SetDepthState(kDepthWriteOn, kFuncLess);
    FullQuad(-20, {1, 0, 0, 1});
    FullQuad(-20, {0, 1, 0, 1});
    ExpectPixel(32, 32, {1, 0, 0, 1}, "coplanar without offset");
    // Negative units pull the quad towards the eye. It also writes that lowered depth, which the
    // last quad of this test is compared with.
    device().SetDepthOffset(0.0f, -2.0f);
    FullQuad(-20, {0, 1, 0, 1});
    ExpectPixel(32, 32, {0, 1, 0, 1}, "coplanar pulled nearer");
    // The device's extra offset adds to the pass's: together they cancel here.
    device().SetDepthOffset(0.0f, 0.0f);
    device().extraDepthOffsetUnits = 4.0f;
    // The sum of 4 and -4 is 0, so blue stays behind the green quad drawn at -2. If the extra
    // units were ignored, -4 would lie nearer than -2 and blue would show.
    device().SetDepthOffset(0.0f, -4.0f);
    FullQuad(-20, {0, 0, 1, 1});
    // ResetDrawingState sets the pass's offset but not this field, so a value left here would
    // shift the depths of later tests.
    device().extraDepthOffsetUnits = 0.0f;
    ExpectPixel(32, 32, {0, 1, 0, 1}, "offsets that cancel");
}

TEST_P(GfxDevicePixels, CullingFollowsTheWindingParity)
{
    const struct
    {
        bool oddNegativeScale;
        bool revertBackfacing;
        int cull;
        bool counterClockwiseVisible;
        bool clockwiseVisible;
    } cases[] = {
        // No flag: clockwise is front.
        {false, false, kCullBack, false, true},
        {false, false, kCullFront, true, false},
        {true, false, kCullBack, true, false},
        {true, true, kCullBack, false, true},
        {false, false, kCullOff, true, true},
    };
    for (const auto& c : cases)
    {
        // Each flag swaps which winding counts as front, and two swaps cancel: odd scale alone
        // makes counter-clockwise the front, odd scale with revert brings clockwise back.
        device().SetOddNegativeScale(c.oddNegativeScale);
        device().SetRevertBackfacing(c.revertBackfacing);
        device().SetCullMode(c.cull);
        device().Clear(true, false, ColorRGBAf{0, 0, 0, 0}, 1.0f);
        // The left half is wound counter-clockwise and the right half clockwise, so one draw of
        // each answers for both windings, read at x 16 and 48.
        Quad(0, 0, 32, 64, 0, {1, 1, 1, 1}, true);
        Quad(32, 0, 64, 64, 0, {1, 1, 1, 1}, false);
        const std::string what = "odd " + std::to_string(c.oddNegativeScale) + " revert " +
                                 std::to_string(c.revertBackfacing) + " cull " + std::to_string(c.cull);
        ExpectPixel(16, 32, c.counterClockwiseVisible ? Color{1, 1, 1, 1} : Color{0, 0, 0, 0}, what + " ccw");
        ExpectPixel(48, 32, c.clockwiseVisible ? Color{1, 1, 1, 1} : Color{0, 0, 0, 0}, what + " cw");
    }
    // ResetDrawingState does not cover these two flags, so they are put back for the tests that
    // follow.
    device().SetOddNegativeScale(false);
    device().SetRevertBackfacing(false);
}

TEST_P(GfxDevicePixels, ColorMaskKeepsTheMaskedChannels)
{
    device().Clear(true, false, ColorRGBAf{0.5f, 0.5f, 0.5f, 1}, 1.0f);
    // A white quad then changes red alone, and green and blue keep the cleared 0.5.
    device().SetColorMask(kColorWriteR | kColorWriteA);
    FullQuad(0, {1, 1, 1, 1});
    // The mask is not part of ResetDrawingState either; left narrow, it would also limit later
    // draws.
    device().SetColorMask(kColorWriteAll);
    ExpectPixel(32, 32, {1, 0.5f, 0.5f, 1}, "red only");
    // Black is written to the other two channels, and red must keep the 1 from the quad before.
    device().SetColorMask(kColorWriteG | kColorWriteB);
    FullQuad(0, {0, 0, 0, 1});
    device().SetColorMask(kColorWriteAll);
    ExpectPixel(32, 32, {1, 0, 0, 1}, "green and blue only");
}

TEST_P(GfxDevicePixels, AlphaTestDropsFragmentsThatFail)
{
    // A fragment is drawn when its alpha stands in the given relation to the reference: 0.6 is
    // greater than 0.5 and passes, while 0.5 is not at most 0.25 and is dropped. With the test
    // disabled the reference has no say.
    const struct
    {
        int compare;
        float reference;
        float alpha;
        bool drawn;
    } cases[] = {{kFuncGreater, 0.5f, 0.4f, false}, {kFuncGreater, 0.5f, 0.6f, true},
                 {kFuncLess, 0.5f, 0.4f, true},     {kFuncLEqual, 0.25f, 0.5f, false},
                 {kFuncDisabled, 0.9f, 0.1f, true}};
    for (const auto& c : cases)
    {
        device().Clear(true, false, ColorRGBAf{0, 0, 0, 0}, 1.0f);
        device().SetAlphaTest(c.compare, c.reference, false);
        FullQuad(0, {0, 1, 0, c.alpha});
        // Blending is off, so a fragment that passes shows full green whatever its alpha.
        ExpectPixel(32, 32, c.drawn ? Color{0, 1, 0, 1} : Color{0, 0, 0, 0},
                    "alpha " + std::to_string(c.alpha) + " compare " + std::to_string(c.compare));
    }
}

// Lighting without lights: emission plus the global ambient times the material's ambient.
TEST_P(GfxDevicePixels, AmbientAndEmission)
{
    const float ambient[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    device().SetAmbient(ambient);
    device().SetLighting(true, false);
    const ColorRGBAf materialAmbient{0.4f, 0.8f, 0.2f, 1}, diffuse{1, 1, 1, 1}, black{0, 0, 0, 1},
        emission{0.1f, 0.0f, 0.3f, 1};
    device().SetMaterial(materialAmbient, diffuse, black, emission, 0);
    // The vertex colour is black and the result is not, which shows that the vertex colour is
    // ignored while colour material is disabled. No light is enabled, so the white diffuse adds
    // nothing.
    FullQuad(0, {0, 0, 0, 1});
    ExpectPixel(32, 32, {0.1f + 0.5f * 0.4f, 0.25f * 0.8f, 0.3f + 1.0f * 0.2f, 1}, "ambient");
    // Colour material drives the ambient colour from the vertex colour.
    device().SetColorMaterial(kColorMatAmbient);
    FullQuad(0, {1, 0, 0.5f, 1});
    // The vertex colour takes the place of the material's ambient: red 0.1 + 0.5 * 1 = 0.6, green
    // 0.25 * 0 = 0 and blue 0.3 + 1 * 0.5 = 0.8. Emission stays as the material has it.
    ExpectPixel(32, 32, {0.1f + 0.5f, 0, 0.3f + 0.5f, 1}, "ambient from colour material");
}

TEST_P(GfxDevicePixels, DirectionalLightIsLambertian)
{
    const float noAmbient[4] = {0, 0, 0, 1};
    device().SetAmbient(noAmbient);
    device().SetLighting(true, false);
    const ColorRGBAf black{0, 0, 0, 1}, diffuse{0.5f, 1.0f, 0.25f, 1};
    device().SetMaterial(black, diffuse, black, black, 0);
    LightData light;
    light.type = kLightDirectional;
    // Travelling down and to the right: the quad facing +z receives cos = 0.8.
    light.position[0] = 0.6f;
    // For a directional light the position holds the direction of travel. (0.6, 0, -0.8) has
    // length 1, so its z part is the cosine directly.
    light.position[2] = -0.8f;
    light.color = ColorRGBAf{1.0f, 0.5f, 1.0f, 1};
    device().SetLight(0, light, false);
    device().EnableLight(0);
    FullQuad(0, {0, 0, 0, 1});
    // The cosine times material diffuse times light colour: red 0.8 * 0.5 * 1, green 0.8 * 1 * 0.5
    // and blue 0.8 * 0.25 * 1. Each product has a different factor below 1, so a light or material
    // colour that is left out shows up.
    ExpectPixel(32, 32, {0.8f * 0.5f, 0.8f * 0.5f, 0.8f * 0.25f, 1}, "directional");
    device().DisableLight(0);
    FullQuad(0, {0, 0, 0, 1});
    // Ambient and emission are black, so nothing remains once the light is off.
    ExpectPixel(32, 32, {0, 0, 0, 1}, "disabled light");
}

TEST_P(GfxDevicePixels, PointLightFallsOffWithQuadraticAttenuation)
{
    const float noAmbient[4] = {0, 0, 0, 1};
    device().SetAmbient(noAmbient);
    device().SetLighting(true, false);
    const ColorRGBAf black{0, 0, 0, 1}, diffuse{1, 1, 1, 1};
    device().SetMaterial(black, diffuse, black, black, 0);
    LightData light;
    light.type = kLightPoint;
    // The light hangs 10 units above the quad's plane, in the middle of the target.
    const float px = 32.5f, py = 32.5f, pz = 10.0f, q = 0.002f;
    light.position[0] = px;
    light.position[1] = py;
    light.position[2] = pz;
    light.position[3] = 1.0f;
    light.color = ColorRGBAf{1, 1, 1, 1};
    light.quadraticAttenuation = q;
    // Direct3D 9 lights nothing beyond the range; OpenGL has none.
    light.range = 40.0f;
    device().SetLight(0, light, false);
    device().EnableLight(0);
    // Lighting is worked out at the vertices and interpolated between them, so the formula holds
    // exactly only at a vertex.
    Grid(8);
    // Vertices lie on every eighth pixel centre; the light stands near (32, 32).
    const int vertices[][2] = {{32, 32}, {40, 32}, {48, 48}, {8, 16}, {0, 0}, {48, 24}};
    for (const auto& v : vertices)
    {
        const PixelCentrePoint centre = PixelCentreOf(v[0], v[1]);
        const float dx = centre.x - px, dy = centre.y - py, dz = -pz;
        const float d2 = dx * dx + dy * dy + dz * dz;
        const float d = std::sqrt(d2);
        // Only the corner (0, 0) lies beyond the range of 40, at a distance of about 46. There
        // Direct3D 9 must give black, while OpenGL still gives about 0.04, some 10 steps of 255
        // and so well outside the tolerance.
        const bool cut = IsD3D9PixelDevice() && d > light.range;
        // With the normal along +z the cosine is height over distance, divided here by 1 + q * d2.
        // Straight below the light d is 10, which gives 1 / 1.2 = 0.83; at 8 units to the side d2
        // is 164 and the result 0.78 / 1.328 = 0.59.
        const float lit = cut ? 0.0f : (pz / d) / (1.0f + q * d2);
        ExpectPixel(v[0], v[1], {lit, lit, lit, 1}, "point light");
    }
}

TEST_P(GfxDevicePixels, SpotLightConeFollowsTheDevice)
{
    const float noAmbient[4] = {0, 0, 0, 1};
    device().SetAmbient(noAmbient);
    device().SetLighting(true, false);
    const ColorRGBAf black{0, 0, 0, 1}, diffuse{1, 1, 1, 1};
    device().SetMaterial(black, diffuse, black, black, 0);
    LightData light;
    light.type = kLightSpot;
    const float px = 32.5f, py = 32.5f, pz = 10.0f;
    light.position[0] = px;
    light.position[1] = py;
    light.position[2] = pz;
    light.position[3] = 1.0f;
    // Points straight down at the quad, so the angle to the cone's axis equals the angle to the
    // surface normal, and one cosine serves for both below.
    light.spotDirection[2] = -1.0f;
    // The full opening of the cone; the cut-off used for the expected values is half of it.
    light.spotAngle = 60.0f;
    light.range = 1000.0f;
    light.color = ColorRGBAf{1, 1, 1, 1};
    device().SetLight(0, light, false);
    device().EnableLight(0);
    // The lit circle has a radius of only about 5.8 units at this height, so the vertices must lie
    // closer together than for the point light.
    Grid(4);
    // The devices' cones differ. OpenGL: cut-off 30 degrees, exponent 18 - 6 = 12.
    // Direct3D 9: 1 within 15 degrees, 0 beyond 30, linear in the cosine between. No
    // attenuation; the range reaches every vertex.
    const float cutoff = std::cos(30.0f * 3.14159265f / 180.0f);
    const float inner = std::cos(15.0f * 3.14159265f / 180.0f);
    const bool direct3D = IsD3D9PixelDevice();
    // Chosen to fall at the centre, inside the cone and outside it. (36, 36) is just inside the
    // cut-off, where the cosine is near 0.87.
    const int vertices[][2] = {{32, 32}, {36, 32}, {36, 36}, {40, 32}, {44, 40}, {24, 28}};
    for (const auto& v : vertices)
    {
        const PixelCentrePoint centre = PixelCentreOf(v[0], v[1]);
        const float dx = centre.x - px, dy = centre.y - py, dz = -pz;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        const float cosine = pz / d;
        // Four units to the side the cosine is 0.928. Direct3D 9 then gives (0.928 - 0.866) /
        // (0.966 - 0.866), about 0.62, and OpenGL 0.928 to the power 12, about 0.41.
        const float cone = direct3D ? std::clamp((cosine - cutoff) / (inner - cutoff), 0.0f, 1.0f)
                                    : cosine < cutoff ? 0.0f : std::pow(cosine, 12.0f);
        // The cone factor comes on top of the Lambert cosine.
        const float lit = cosine * cone;
        ExpectPixel(v[0], v[1], {lit, lit, lit, 1}, "spot light");
    }
}

TEST_P(GfxDevicePixels, FogModesAtAKnownDepth)
{
    const float fogColor[4] = {0, 0, 1, 1};
    const float depth = 5.0f;
    // The distance fog reads differs: OpenGL takes the eye depth; Direct3D 9's table fog
    // takes the pixel's w only under a perspective projection, and under this orthographic
    // one its depth z, 0 to 1 from near (eye z 100) to far (eye z -100): 0.525.
    const float d = IsD3D9PixelDevice() ? 0.5f + depth / 200.0f : depth;
    // The distances differ tenfold, so some rows give a partly fogged pixel on one device alone.
    // Linear 2 to 6 gives 0.25 at distance 5 but is clamped to 1 at 0.525; linear 0.4 to 0.6 gives
    // 0.375 at 0.525 and 0 at distance 5.
    const struct
    {
        int mode;
        float start, end, density;
        float factor;
    } cases[] = {
        {kFogLinear, 0.0f, 10.0f, 0.0f, (10.0f - d) / 10.0f},
        {kFogLinear, 0.4f, 0.6f, 0.0f, std::clamp((0.6f - d) / 0.2f, 0.0f, 1.0f)},
        {kFogLinear, 2.0f, 6.0f, 0.0f, std::clamp((6.0f - d) / 4.0f, 0.0f, 1.0f)},
        {kFogExp, 0.0f, 0.0f, 0.1f, std::exp(-0.1f * d)},
        {kFogExp2, 0.0f, 0.0f, 4.0f, std::exp(-(4.0f * d) * (4.0f * d))},
        {kFogExp2, 0.0f, 0.0f, 0.1f, std::exp(-(0.1f * d) * (0.1f * d))},
    };
    for (const auto& c : cases)
    {
        device().EnableFog(c.mode, c.start, c.end, c.density, fogColor);
        FullQuad(-depth, {1, 0, 0, 1});
        // The factor is the share of the quad's own red that is left, and the blue fog fills the
        // rest.
        ExpectPixel(32, 32, {c.factor, 0, 1 - c.factor, 1}, "fog mode " + std::to_string(c.mode));
    }
    device().DisableFog();
    FullQuad(-depth, {1, 0, 0, 1});
    ExpectPixel(32, 32, {1, 0, 0, 1}, "fog off");
}

// Binds one texture to every stage, as the shader system's texture environments would.
class SingleTextureShaderState : public ShaderStateInterface
{
public:
    // Tests hand the object's address to SetShaderStateInterface and must set it back to null
    // before the object goes out of scope.
    explicit SingleTextureShaderState(int texture) : m_Texture(texture) {}
    int GetPropertyID(const char*) override { return -1; }
    float GetFloat(int) override { return 0; }
    Vector4f GetVector(int) override { return {}; }
    Matrix4x4f GetMatrix(int) override { return Matrix4x4f(); }
    TexEnv* GetTexEnv(int) override { return nullptr; }
    // Returns a non-null token. ApplyTexture ignores the TexEnv it is given and binds m_Texture,
    // so the target is not read as a TexEnv here.
    TexEnv* ResolveTexEnv(const TextureStage&) override { return reinterpret_cast<TexEnv*>(&m_Texture); }
    void ApplyTexture(TexEnv&, int unit, int) override
    {
        GetGfxDevice().SetTexture(unit, m_Texture, kTexDim2D, false);
    }
    bool CheckTexEnvLightTexture(const TextureStage&) override { return true; }
    void ReportVexilError(const char*) override {}

private:
    int m_Texture;
};

// Packs a combiner word from four bytes, highest first: Word(2, 1, 1, 3) is 0x02010103. Nothing is
// masked, so each argument must fit in 8 bits.
std::uint32_t Word(int scale, int first, int operation, int second)
{
    return static_cast<std::uint32_t>(scale) << 24 | static_cast<std::uint32_t>(first) << 16 |
           static_cast<std::uint32_t>(operation) << 8 | static_cast<std::uint32_t>(second);
}

TEST_P(GfxDevicePixels, TextureCombinerOperationsAndScales)
{
    // Texture t, primary colour p, constant colour c.
    const Color t{0.8f, 0.4f, 0.2f, 1.0f}, p{0.5f, 0.25f, 0.75f, 1.0f}, c{0.2f, 0.6f, 1.0f, 0.25f};
    // The texture colour t in bytes: 0.8 * 255 = 204, 0.4 * 255 = 102 and 0.2 * 255 = 51.
    const std::uint8_t texel[4] = {204, 102, 51, 255};
    const int name = MakeRowTexture(texel, 1, kTexWrapRepeat);
    SingleTextureShaderState shaderState(name);
    SetShaderStateInterface(&shaderState);

    auto each = [](Color a, Color b, auto f) { return Color{f(a.r, b.r), f(a.g, b.g), f(a.b, b.b), 1}; };
    // Comes to 4 * (0 + 0.025 - 0.075) = -0.2, so the expected pixel is black after clamping.
    const float dot = 4 * ((t.r - 0.5f) * (p.r - 0.5f) + (t.g - 0.5f) * (p.g - 0.5f) + (t.b - 0.5f) * (p.b - 0.5f));
    // Sources: 0 previous, 1 texture, 2 constant, 3 primary; +4 alpha, +8 one minus.
    const struct
    {
        const char* name;
        // Operations from 0x80 up take a third source in their low bits. With 2 there, the
        // constant's alpha of 0.25 is the weight: interpolation gives red 0.8 * 0.25 + 0.5 * 0.75
        // = 0.575.
        std::uint32_t word;
        Color expected;
        bool withoutCombine3;
    } cases[] = {
        {"replace", Word(1, 1, 0, 0), t, false},
        {"modulate", Word(1, 1, 1, 3), each(t, p, [](float a, float b) { return a * b; }), false},
        {"add", Word(1, 1, 2, 3), each(t, p, [](float a, float b) { return a + b; }), false},
        {"add signed", Word(1, 1, 3, 3), each(t, p, [](float a, float b) { return a + b - 0.5f; }), false},
        {"subtract", Word(1, 1, 4, 3), each(t, p, [](float a, float b) { return a - b; }), false},
        {"one minus", Word(1, 9, 0, 0), each(t, t, [](float a, float) { return 1 - a; }), false},
        {"dot3", Word(1, 1, 6, 3), {dot, dot, dot, 1}, false},
        {"modulate double", Word(2, 1, 1, 3), each(t, p, [](float a, float b) { return 2 * a * b; }), false},
        {"modulate quad", Word(4, 1, 1, 3), each(t, p, [](float a, float b) { return 4 * a * b; }), false},
        {"interpolate by constant alpha", Word(1, 1, 0x80 | 2, 3),
         each(t, p, [&](float a, float b) { return a * c.a + b * (1 - c.a); }), false},
        {"constant", Word(1, 2, 0, 0), c, false},
        {"modulate add", Word(1, 1, 0xA0 | 2, 3), each(t, p, [&](float a, float b) { return a * c.a + b; }), false},
        {"modulate add, four operands", Word(1, 1, 0xA0 | 2, 3),
         each(t, p, [&](float a, float b) { return a * c.a + b; }), true},
        {"modulate signed add", Word(1, 1, 0xC0 | 2, 3),
         each(t, p, [&](float a, float b) { return a * c.a + b - 0.5f; }), false},
        {"modulate signed add, four operands", Word(1, 1, 0xC0 | 2, 3),
         each(t, p, [&](float a, float b) { return a * c.a + b - 0.5f; }), true},
        {"modulate subtract", Word(1, 1, 0xE0 | 2, 3),
         each(t, p, [&](float a, float b) { return a * c.a - b; }), false},
    };
    // Kept to be restored after the loop, since the caps are global.
    const bool hadCombine3 = gGraphicsCaps.hasATICombine3;
    for (const auto& test : cases)
    {
        // A row can switch the capability off but not on, so a device without it is not asked for
        // something it lacks. Where it exists, the paired rows must give the same colour with and
        // without it. It is set before the combiners are created.
        gGraphicsCaps.hasATICombine3 = hadCombine3 && !test.withoutCombine3;
        TextureStage stage;
        stage.colorCombiner = test.word;
        stage.hasConstantColor = true;
        stage.constantColor.components[0].SetLiteral(c.r);
        stage.constantColor.components[1].SetLiteral(c.g);
        stage.constantColor.components[2].SetLiteral(c.b);
        stage.constantColor.components[3].SetLiteral(c.a);
        TextureCombinersHandle handle = device().CreateTextureCombiners(1, &stage, true, false);
        ASSERT_NE(handle, nullptr) << test.name;
        device().SetTextureCombiners(handle, 0);
        FullQuad(0, p);
        ExpectPixel(32, 32, test.expected, test.name);
        // Deleted after the draw and the read, when the row no longer needs it.
        device().DeleteTextureCombiners(handle);
        // The next stage starts from a fresh unit cache, as a context switch would leave it.
        device().InvalidateState();
    }
    gGraphicsCaps.hasATICombine3 = hadCombine3;
    // The interface points at a local object, so it is cleared before that object is destroyed.
    SetShaderStateInterface(nullptr);
    device().DeleteTexture(name);
}
// An immediate block draws its vertices at its end; each vertex must still take the colour
// or texture coordinate current when it was given, one never given in the block the value
// current before it, and the next block the last value given.
TEST_P(GfxDevicePixels, ImmediateVerticesTakeTheAttributeCurrentWhenGiven)
{
    // Three texels, red, green and blue, picked by u = 1/6, 3/6 and 5/6 with the texture
    // replacing the colour: the same three colours as the colour attribute's values.
    const Color values[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    const std::uint8_t texels[12] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    const int name = MakeRowTexture(texels, 3, kTexWrapClamp);
    SingleTextureShaderState shaderState(name);

    GfxDevice& d = device();
    // Lets one loop run the same steps for both attributes. The lambdas below capture nothing,
    // which is what allows them to be stored as plain function pointers.
    struct Attribute
    {
        const char* name;
        bool textured;
        void (*give)(GfxDevice&, int value, const Color* values);
    };
    const Attribute attributes[] = {
        {"colour", false, [](GfxDevice& d, int v, const Color* c) { d.ImmediateColor(c[v].r, c[v].g, c[v].b, 1); }},
        {"texture coordinate", true, [](GfxDevice& d, int v, const Color*) { d.ImmediateTexCoordAll((2 * v + 1) / 6.0f, 0.5f, 0); }},
    };
    // Steps run in order: the value current at a step's start is the one an earlier step
    // left. -1: not given.
    const struct
    {
        // Indices into values. The third step starts from 0 and gives 1 on the right side only, so
        // the left stays 0. The fourth gives nothing, and both sides show the 1 left by the third,
        // so its result depends on the order of the rows.
        int before, left, right;
        int expectedLeft, expectedRight;
    } steps[] = {
        {0, -1, -1, 0, 0},
        {-1, 1, 2, 1, 2},
        {0, -1, 1, 0, 1},
        {-1, -1, -1, 1, 1},
    };
    for (const Attribute& attribute : attributes)
    {
        // The untextured attribute comes first in the table because the combiners set here stay
        // active for the rest of the test.
        if (attribute.textured)
        {
            SetShaderStateInterface(&shaderState);
            TextureStage stage;
            // Replaces the colour by the texture alone, so the vertex colour left by the first
            // attribute cannot show.
            stage.colorCombiner = Word(1, 1, 0, 0);
            TextureCombinersHandle handle = d.CreateTextureCombiners(1, &stage, true, false);
            ASSERT_NE(handle, nullptr);
            d.SetTextureCombiners(handle, 0);
            // The draws below use the texture state already set and not the handle, so it can go
            // at once.
            d.DeleteTextureCombiners(handle);
        }
        for (size_t step = 0; step < std::size(steps); ++step)
        {
            const auto& s = steps[step];
            d.Clear(true, true, ColorRGBAf{0, 0, 0, 0}, 1.0f);
            // Given before the block begins, to check that the value carries into it.
            if (s.before >= 0)
                attribute.give(d, s.before, values);
            d.ImmediateBegin(kPrimitiveQuads);
            const float half = kSize / 2.0f;
            // Both quads belong to one block. A device that used only the last value for the whole
            // block would paint the left half in the right half's colour.
            for (int side = 0; side < 2; ++side)
            {
                const int given = side == 0 ? s.left : s.right;
                if (given >= 0)
                    attribute.give(d, given, values);
                const float x0 = side * half, x1 = x0 + half;
                d.ImmediateVertex(x0, 0, 0);
                d.ImmediateVertex(x1, 0, 0);
                d.ImmediateVertex(x1, kSize, 0);
                d.ImmediateVertex(x0, kSize, 0);
            }
            d.ImmediateEnd();
            const std::string what = std::string(attribute.name) + " step " + std::to_string(step);
            // Each sample lies in the middle of its quad, away from the shared edge at x 32.
            ExpectPixel(16, 32, values[s.expectedLeft], what + " left");
            ExpectPixel(48, 32, values[s.expectedRight], what + " right");
        }
    }
    SetShaderStateInterface(nullptr);
    d.DeleteTexture(name);
}

// Parameterised tests need an instantiation to run at all; this one supplies the devices.
INSTANTIATE_PIXEL_DEVICE_SUITE(GfxDevicePixels);
} // namespace
