#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderStateInterface.h"
#include "Runtime/GfxDevice/TextureStage.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Tests/Runtime/GfxDevice/opengl/GLCallCounter.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
// The derived parameterised suite inherits the suite hooks, so Create and Destroy run once for
// each suite and have to work repeatedly in one process.
class GfxDeviceGLCache : public testing::Test
{
protected:
    static void SetUpTestSuite() { GLTestDevice::Create(); }
    static void TearDownTestSuite() { GLTestDevice::Destroy(); }
    // No test may lean on what an earlier one left behind. After the reset the first call of a
    // setter is sent even if OpenGL already holds that value.
    void SetUp() override { device().InvalidateState(); }

    static GfxDeviceGL& device() { return GLTestDevice::Device(); }

    // For names that return a single integer; one that returns more, such as the viewport, would
    // write past value.
    GLint Integer(GLenum name)
    {
        GLint value = 0;
        gGL.glGetIntegerv(name, &value);
        return value;
    }
    bool Enabled(GLenum capability) { return gGL.glIsEnabled(capability) == GL_TRUE; }
};

// A setter run twice with the same values reaches OpenGL the first time only, and again
// after InvalidateState.
struct RepeatCase
{
    // Becomes the suffix of the generated test name, so it must be unique and use just letters,
    // digits and underscores. The test also compares it with "TexGen".
    const char* name;
    std::function<void(GfxDeviceGL&)> set;
};

const float kColor[4] = {0.25f, 0.5f, 0.75f, 1.0f};

// An entry has to send at least one call right after a reset, and its function must pass the same
// values every time it runs, or the silent second run proves nothing.
const RepeatCase kRepeatCases[] = {
    {"DepthState", [](GfxDeviceGL& d) { d.SetDepthState(kDepthWriteOff, kFuncGreater); }},
    {"AlphaTest", [](GfxDeviceGL& d) { d.SetAlphaTest(kFuncGreater, 0.5f, false); }},
    {"Blend", [](GfxDeviceGL& d) { d.SetBlendFunc(kBlendSrcAlpha, kBlendOneMinusSrcAlpha); }},
    {"Cull", [](GfxDeviceGL& d) { d.SetCullMode(kCullBack); }},
    {"ColorMask", [](GfxDeviceGL& d) { d.SetColorMask(kColorWriteR | kColorWriteA); }},
    {"DepthOffset", [](GfxDeviceGL& d) { d.SetDepthOffset(-1.0f, -2.0f); }},
    {"ColorMaterial", [](GfxDeviceGL& d) { d.SetColorMaterial(kColorMatEmission); }},
    {"Lighting", [](GfxDeviceGL& d) { d.SetLighting(true, true); }},
    {"Material",
     [](GfxDeviceGL& d) {
         const ColorRGBAf c{0.1f, 0.2f, 0.3f, 1.0f};
         d.SetMaterial(c, c, c, c, 0.5f);
     }},
    {"BlendColor", [](GfxDeviceGL& d) { d.SetBlendColor(ColorRGBAf{0.5f, 0.5f, 0.5f, 0.5f}); }},
    {"Scissor", [](GfxDeviceGL& d) { d.SetScissorEnabled(true); }},
    {"Ambient", [](GfxDeviceGL& d) { d.SetAmbient(kColor); }},
    {"Fog", [](GfxDeviceGL& d) { d.EnableFog(kFogExp2, 1.0f, 10.0f, 0.3f, kColor); }},
    {"Normalization", [](GfxDeviceGL& d) { d.SetNormalizationMode(kNormalizationFull); }},
    {"Texture", [](GfxDeviceGL& d) { d.SetTexture(1, 4242, kTexDim2D, false); }},
    {"TextureBias", [](GfxDeviceGL& d) { d.SetTextureBias(0, 0.5f); }},
    {"Light", [](GfxDeviceGL& d) { d.EnableLight(2); }},
    {"Programs", [](GfxDeviceGL& d) { d.SetGpuPrograms(-1, 0, -1, 0); }},
    {"TexGen",
     [](GfxDeviceGL& d) {
         const float scaleOffset[4] = {1, 1, 0, 0};
         d.SetTextureTransform(0, kTexDim2D, kTexGenEyeLinear, true, Matrix4x4f(), -1, scaleOffset);
     }},
};

class GfxDeviceGLRepeatedSetter : public GfxDeviceGLCache, public testing::WithParamInterface<RepeatCase>
{
};

TEST_P(GfxDeviceGLRepeatedSetter, ReachesOpenGLOnlyOnAChange)
{
    GLCallCounter counter;
    GetParam().set(device());
    EXPECT_GT(counter.TotalGLCalls(), 0);
    counter.Reset();
    GetParam().set(device());
    // The texture transform loads its matrix every time; the rest is silent.
    const int uncached = std::string(GetParam().name) == "TexGen" ? 3 : 0;
    // Unit selections are taken out of the count, since whether one is needed depends on the unit
    // left active by the call before.
    EXPECT_EQ(counter.TotalGLCalls() - counter.Calls(kGLEntry_glActiveTextureARB), uncached);
    device().InvalidateState();
    counter.Reset();
    GetParam().set(device());
    // For TexGen this asks for more than 3 calls, so the cached part must be sent again too and
    // not just the matrix.
    EXPECT_GT(counter.TotalGLCalls(), uncached);
}

// Tests are named after their entry, for example
// Setters/GfxDeviceGLRepeatedSetter.ReachesOpenGLOnlyOnAChange/Fog.
INSTANTIATE_TEST_SUITE_P(Setters, GfxDeviceGLRepeatedSetter, testing::ValuesIn(kRepeatCases),
                         [](const testing::TestParamInfo<RepeatCase>& info) { return std::string(info.param.name); });

// Function, write mask and enable each go out exactly once, even where OpenGL might already have
// the value. kFuncDisabled then switches the test itself off, while the write mask still follows
// its own argument.
TEST_F(GfxDeviceGLCache, AfterInvalidateStateAnyDepthStateReachesOpenGL)
{
    GLCallCounter counter;
    device().SetDepthState(kDepthWriteOn, kFuncLEqual);
    EXPECT_EQ(counter.Calls(kGLEntry_glDepthFunc), 1);
    EXPECT_EQ(counter.Calls(kGLEntry_glDepthMask), 1);
    EXPECT_EQ(counter.Calls(kGLEntry_glEnable), 1);
    EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_TRUE(Enabled(GL_DEPTH_TEST));
    device().SetDepthState(kDepthWriteOff, kFuncDisabled);
    EXPECT_FALSE(Enabled(GL_DEPTH_TEST));
    EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_FALSE);
    // The indirect entry stands for the value last given.
    device().SetIndirectDepthWrite(true);
    device().SetDepthState(kDepthWriteIndirect, kFuncDisabled);
    EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_TRUE);
}

// While colour material drives a colour, OpenGL overwrites it with the current colour, so the
// cache can't vouch for the value last sent and SetMaterial has to send it every time. Driving
// diffuse costs one glMaterialfv per repeat, ambient and diffuse together cost two, and with
// driving disabled a repeat is silent.
TEST_F(GfxDeviceGLCache, ColorMaterialMakesTheNextMaterialSendItsDrivenColourAgain)
{
    const ColorRGBAf color{0.5f, 0.25f, 0.125f, 1.0f};
    device().SetColorMaterial(kColorMatDiffuse);
    device().SetMaterial(color, color, color, color, 0.25f);
    GLCallCounter counter;
    device().SetMaterial(color, color, color, color, 0.25f);
    EXPECT_EQ(counter.Calls(kGLEntry_glMaterialfv), 1);
    device().SetColorMaterial(kColorMatAmbientAndDiffuse);
    // The first material after a change of mode is left out of the count, because it may also send
    // colours that the previous mode made unknown. The repeat shows the steady state.
    device().SetMaterial(color, color, color, color, 0.25f);
    counter.Reset();
    device().SetMaterial(color, color, color, color, 0.25f);
    EXPECT_EQ(counter.Calls(kGLEntry_glMaterialfv), 2);
    device().SetColorMaterial(kColorMatDisabled);
    device().SetMaterial(color, color, color, color, 0.25f);
    counter.Reset();
    device().SetMaterial(color, color, color, color, 0.25f);
    EXPECT_EQ(counter.TotalGLCalls(), 0);
}

// Colour material left on behind the device (another context, or before a reset) makes
// OpenGL ignore the material colour it drives; the reset switches it off, so the emission
// sent after it is the one in effect, and a repeated one needs no call.
TEST_F(GfxDeviceGLCache, AResetSwitchesOffColourMaterialLeftOnBehindTheDevice)
{
    // Raw calls that the device's cache knows nothing about.
    gGL.glColorMaterial(GL_FRONT_AND_BACK, GL_EMISSION);
    gGL.glEnable(GL_COLOR_MATERIAL);
    device().InvalidateState();
    EXPECT_FALSE(Enabled(GL_COLOR_MATERIAL));
    const ColorRGBAf black{0, 0, 0, 1};
    const ColorRGBAf emission{0.5f, 0.25f, 0.75f, 1.0f};
    device().SetMaterial(black, black, black, emission, 0.0f);
    device().SetColorMaterial(kColorMatDisabled);
    GLCallCounter counter;
    device().SetMaterial(black, black, black, emission, 0.0f);
    EXPECT_EQ(counter.TotalGLCalls(), 0);
    GLfloat sent[4] = {};
    gGL.glGetMaterialfv(GL_FRONT, GL_EMISSION, sent);
    EXPECT_EQ(sent[0], emission.r);
    EXPECT_EQ(sent[1], emission.g);
    EXPECT_EQ(sent[2], emission.b);
}

// Driving a colour copies the current colour into it, even when a material colour was
// sent for it just before (Mesa would apply that colour after the copy), whether colour
// material was off or drove another colour. Nothing is read from OpenGL between the
// calls, since a read would apply the pending colours.
TEST_F(GfxDeviceGLCache, ANewlyDrivenColourTakesTheCurrentColourOverOneSentJustBefore)
{
    // Halves and quarters are exact in binary, so the values read back can be compared with
    // EXPECT_EQ.
    const float current[4] = {0.5f, 0.25f, 0.75f, 1.0f};
    const ColorRGBAf grey{0.1f, 0.1f, 0.1f, 1.0f};
    // Differs from the current colour in red, green and blue, so a sent colour that won over the
    // copy would show. Alpha is 1 in both and can't tell them apart.
    const ColorRGBAf sent{0.9f, 0.8f, 0.7f, 1.0f};
    const struct
    {
        int drivenBefore;
        int driven;
        GLenum name;
    } cases[] = {{kColorMatDisabled, kColorMatDiffuse, GL_DIFFUSE}, {kColorMatSpecular, kColorMatEmission, GL_EMISSION}};
    for (const auto& c : cases)
    {
        // Each row starts from a reset, so the second doesn't depend on the mode or colours left
        // by the first.
        device().InvalidateState();
        device().SetColor(current);
        device().SetColorMaterial(c.drivenBefore);
        device().SetMaterial(sent, sent, grey, sent, 0.0f);
        device().SetColorMaterial(c.driven);
        // Switching the driving off leaves the copied colour in the material, so the query below
        // sees what the copy wrote.
        device().SetColorMaterial(kColorMatDisabled);
        GLfloat value[4] = {};
        gGL.glGetMaterialfv(GL_FRONT, c.name, value);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(value[i], current[i]) << "driven " << c.driven << " channel " << i;
    }
}

// The given value is clamped to 0..1 and multiplied by 128, the top of OpenGL's range: 0.5 gives
// 64, 2 is cut to 1 and gives 128, and -1 gives 0.
TEST_F(GfxDeviceGLCache, ShininessIsClampedAndScaled)
{
    const ColorRGBAf c{0, 0, 0, 1};
    // The first element fixes the list's type as a pair of floats; the bare braces after it are
    // converted to that type.
    for (const auto& [given, sent] : {std::pair{0.5f, 64.0f}, {2.0f, 128.0f}, {-1.0f, 0.0f}})
    {
        device().SetMaterial(c, c, c, c, given);
        float value = -1.0f;
        gGL.glGetMaterialfv(GL_FRONT, GL_SHININESS, &value);
        EXPECT_EQ(value, sent) << given;
    }
}

// The last argument tells whether the texture has mip levels. Without them a mipmap filter would
// leave the texture incomplete, so trilinear becomes GL_LINEAR. With them trilinear becomes
// GL_LINEAR_MIPMAP_LINEAR and nearest becomes GL_NEAREST_MIPMAP_NEAREST. The magnification filter
// has no mipmap forms, so it stays GL_LINEAR or GL_NEAREST.
TEST_F(GfxDeviceGLCache, TrilinearWithoutMipMapsIsBilinear)
{
    GLuint name = 0;
    gGL.glGenTextures(1, &name);
    device().SetTextureParams(static_cast<int>(name), kTexDim2D, kTexFilterTrilinear, kTexWrapClamp, 1, false);
    GLint minFilter = 0, magFilter = 0, wrap = 0;
    // These queries answer for the texture bound on the active unit, so they rely on
    // SetTextureParams leaving the texture bound.
    gGL.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    gGL.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    gGL.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(minFilter, GL_LINEAR);
    EXPECT_EQ(magFilter, GL_LINEAR);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    device().SetTextureParams(static_cast<int>(name), kTexDim2D, kTexFilterTrilinear, kTexWrapRepeat, 1, true);
    gGL.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    gGL.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(wrap, GL_REPEAT);
    device().SetTextureParams(static_cast<int>(name), kTexDim2D, kTexFilterNearest, kTexWrapRepeat, 1, true);
    gGL.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    gGL.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    EXPECT_EQ(minFilter, GL_NEAREST_MIPMAP_NEAREST);
    EXPECT_EQ(magFilter, GL_NEAREST);
    device().DeleteTexture(static_cast<int>(name));
}

// A program ID of -1 means none. The first call is sent although nothing was bound, because after
// the reset the device doesn't know that.
TEST_F(GfxDeviceGLCache, UnbindingProgramsTwiceCallsOpenGLOnce)
{
    GLCallCounter counter;
    device().SetGpuPrograms(-1, 0, -1, 0);
    EXPECT_GT(counter.TotalGLCalls(), 0);
    counter.Reset();
    device().SetGpuPrograms(-1, 0, -1, 0);
    EXPECT_EQ(counter.TotalGLCalls(), 0);
    EXPECT_FALSE(device().IsShaderActive(kGpuProgramStageVertex));
    EXPECT_FALSE(device().IsShaderActive(kGpuProgramStageFragment));
}

// Disabling a unit switches its target off but keeps the texture bound and cached. Taking the same
// texture back therefore costs one glEnable and no bind, and a second disable in a row sends
// nothing.
TEST_F(GfxDeviceGLCache, ADisabledUnitTakesTheSameTextureBackWithoutBinding)
{
    // 77 was not generated first; in legacy OpenGL, binding an unused name creates the texture.
    device().SetTexture(0, 77, kTexDim2D, false);
    device().DisableTextureUnit(0);
    EXPECT_FALSE(Enabled(GL_TEXTURE_2D));
    GLCallCounter counter;
    device().SetTexture(0, 77, kTexDim2D, false);
    EXPECT_EQ(counter.Calls(kGLEntry_glBindTexture), 0);
    EXPECT_EQ(counter.Calls(kGLEntry_glEnable), 1);
    EXPECT_TRUE(Enabled(GL_TEXTURE_2D));
    counter.Reset();
    device().DisableTextureUnit(0);
    device().DisableTextureUnit(0);
    EXPECT_EQ(counter.Calls(kGLEntry_glDisable), 1);
}

// OpenGL unbinds a texture when it is deleted and may hand its name out again. If the cache still
// listed the name on unit 0, the next SetTexture would be taken for a repeat and the new texture
// would never be bound.
TEST_F(GfxDeviceGLCache, ADeletedTextureIsBoundAgainUnderItsName)
{
    GLuint name = 0;
    gGL.glGenTextures(1, &name);
    device().SetTexture(0, static_cast<int>(name), kTexDim2D, false);
    device().DeleteTexture(static_cast<int>(name));
    EXPECT_FALSE(device().IsTexture(static_cast<int>(name)));
    GLCallCounter counter;
    device().SetTexture(0, static_cast<int>(name), kTexDim2D, false);
    EXPECT_EQ(counter.Calls(kGLEntry_glBindTexture), 1);
    device().DeleteTexture(static_cast<int>(name));
}

// Texture IDs are signed while OpenGL names are unsigned. The conversion keeps the bits, so -2 is
// the name 0xFFFFFFFE and isn't treated as an error or as no texture.
TEST_F(GfxDeviceGLCache, ANegativeTextureIDIsItsUnsignedName)
{
    device().SetTexture(0, -2, kTexDim2D, false);
    EXPECT_EQ(static_cast<GLuint>(Integer(GL_TEXTURE_BINDING_2D)), 0xFFFFFFFEu);
    device().DeleteTexture(-2);
}

// One, Zero writes the source unchanged, which equals no blending, so that pair switches GL_BLEND
// off. Zero, One keeps the destination and needs blending on.
TEST_F(GfxDeviceGLCache, BlendZeroOneEnablesAndOneZeroDisables)
{
    device().SetBlendFunc(kBlendZero, kBlendOne);
    EXPECT_TRUE(Enabled(GL_BLEND));
    EXPECT_EQ(Integer(GL_BLEND_SRC), GL_ZERO);
    EXPECT_EQ(Integer(GL_BLEND_DST), GL_ONE);
    device().SetBlendFunc(kBlendOne, kBlendZero);
    EXPECT_FALSE(Enabled(GL_BLEND));
    // The indirect factors stand for what they were last given.
    device().SetIndirectBlendFactors(kBlendDstColor, kBlendZero);
    device().SetBlendFunc(kBlendIndirectA, kBlendIndirectB);
    EXPECT_TRUE(Enabled(GL_BLEND));
    EXPECT_EQ(Integer(GL_BLEND_SRC), GL_DST_COLOR);
    device().SetIndirectBlendFactors(kBlendOne, kBlendZero);
    // The arguments equal those of the last call but must not count as a repeat: they now resolve
    // to One, Zero, so blending goes off.
    device().SetBlendFunc(kBlendIndirectA, kBlendIndirectB);
    EXPECT_FALSE(Enabled(GL_BLEND));
}

// Each flag that is set flips the winding once. None gives GL_CW and one gives GL_CCW; revert and
// odd together cancel out to GL_CW, and invert on top of them gives GL_CCW again.
TEST_F(GfxDeviceGLCache, WindingFollowsTheParityOfTheThreeFlags)
{
    const struct
    {
        bool revert, odd, invert;
        GLenum front;
    } cases[] = {{false, false, false, GL_CW}, {true, false, false, GL_CCW}, {true, true, false, GL_CW},
                 {true, true, true, GL_CCW},   {false, true, true, GL_CW},   {false, false, true, GL_CCW}};
    for (const auto& c : cases)
    {
        device().SetRevertBackfacing(c.revert);
        device().SetOddNegativeScale(c.odd);
        device().SetInvertProjectionMatrix(c.invert);
        EXPECT_EQ(static_cast<GLenum>(Integer(GL_FRONT_FACE)), c.front) << c.revert << c.odd << c.invert;
        GLCallCounter counter;
        device().SetOddNegativeScale(c.odd);
        EXPECT_EQ(counter.TotalGLCalls(), 0);
    }
    // The flags live in the device, which the following tests share.
    device().SetRevertBackfacing(false);
    device().SetOddNegativeScale(false);
    device().SetInvertProjectionMatrix(false);
}

TEST_F(GfxDeviceGLCache, FogModesAndDisabling)
{
    const struct
    {
        int mode;
        GLenum expected;
    } cases[] = {{kFogLinear, GL_LINEAR}, {kFogExp, GL_EXP}, {kFogExp2, GL_EXP2}};
    for (const auto& c : cases)
    {
        device().EnableFog(c.mode, 2.0f, 8.0f, 0.5f, kColor);
        EXPECT_EQ(static_cast<GLenum>(Integer(GL_FOG_MODE)), c.expected);
        EXPECT_TRUE(Enabled(GL_FOG));
        // Switching fog off in each row makes the next EnableFog enable it again and not just
        // change the mode.
        device().DisableFog();
        EXPECT_FALSE(Enabled(GL_FOG));
    }
    GLCallCounter counter;
    device().DisableFog();
    EXPECT_EQ(counter.TotalGLCalls(), 0);
}

// OpenGL measures the cut-off from the axis to the edge of the cone, so a spotAngle of 60 is sent
// as 30. Directional and point lights get 180, OpenGL's value for no cone, whatever their
// spotAngle says.
TEST_F(GfxDeviceGLCache, LightsAreSwitchedAndSetByTheirKind)
{
    device().EnableLight(1);
    EXPECT_TRUE(Enabled(GL_LIGHT1));
    LightData spot;
    spot.type = kLightSpot;
    spot.position[3] = 1.0f;
    spot.spotDirection[2] = -1.0f;
    spot.color = ColorRGBAf{1, 0.5f, 0.25f, 1};
    spot.spotAngle = 60.0f;
    spot.quadraticAttenuation = 0.5f;
    device().SetLight(1, spot, false);
    float value[4] = {};
    gGL.glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, value);
    EXPECT_FLOAT_EQ(value[0], 30.0f);
    gGL.glGetLightfv(GL_LIGHT1, GL_SPOT_EXPONENT, value);
    EXPECT_FLOAT_EQ(value[0], 12.0f);
    gGL.glGetLightfv(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, value);
    EXPECT_FLOAT_EQ(value[0], 0.5f);
    gGL.glGetLightfv(GL_LIGHT1, GL_AMBIENT, value);
    // The channels aren't negative, so a sum of zero means that all three are zero.
    EXPECT_EQ(value[0] + value[1] + value[2], 0.0f);

    LightData directional;
    directional.type = kLightDirectional;
    directional.position[0] = 0.0f;
    directional.position[1] = 0.0f;
    directional.position[2] = -1.0f;
    directional.color = ColorRGBAf{1, 1, 1, 1};
    GLCallCounter counter;
    device().SetLight(1, directional, false);
    // Attenuation (constant and quadratic) and the cut-off changed.
    EXPECT_EQ(counter.Calls(kGLEntry_glLightf), 3);
    // Just the scalar parameters have to be silent on this repeat; position and colours go through
    // glLightfv, which isn't counted here.
    counter.Reset();
    device().SetLight(1, directional, false);
    EXPECT_EQ(counter.Calls(kGLEntry_glLightf), 0);
    gGL.glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, value);
    EXPECT_FLOAT_EQ(value[0], 180.0f);
    gGL.glGetLightfv(GL_LIGHT1, GL_POSITION, value);
    // The z of -1 comes back as 1, because OpenGL wants the direction towards the light. The w of
    // 0 marks the light as directional.
    EXPECT_FLOAT_EQ(value[2], 1.0f);
    EXPECT_FLOAT_EQ(value[3], 0.0f);

    // The same angle once as a spot light and then not: the cutoff follows the kind.
    LightData point;
    point.type = kLightPoint;
    point.position[3] = 1.0f;
    point.spotAngle = 60.0f;
    point.quadraticAttenuation = 0.5f;
    point.color = ColorRGBAf{1, 1, 1, 1};
    device().SetLight(1, spot, false);
    device().SetLight(1, point, false);
    gGL.glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, value);
    EXPECT_FLOAT_EQ(value[0], 180.0f);

    // Vertex programs can read a light's colour whether or not the light is enabled, so disabling
    // has to blacken it as well.
    device().DisableLight(1);
    EXPECT_FALSE(Enabled(GL_LIGHT1));
    gGL.glGetLightfv(GL_LIGHT1, GL_DIFFUSE, value);
    EXPECT_EQ(value[0] + value[1] + value[2], 0.0f);

    // A disabled light given a colour turns black again when disabled once more.
    device().SetLight(1, point, false);
    device().DisableLight(1);
    gGL.glGetLightfv(GL_LIGHT1, GL_DIFFUSE, value);
    EXPECT_EQ(value[0] + value[1] + value[2], 0.0f);
}

// Arguments are tried above and below their ranges, such as units 16 and -1 or lights 8 and -1. A
// call that gets one has to send nothing at all, rather than fall back to a default, and the
// queries further down answer false.
TEST_F(GfxDeviceGLCache, ValuesOutsideTheirTablesAreNeitherLookedUpNorSent)
{
    // Gives the alpha test a known state after the fixture's reset; it comes before the counter so
    // that its own calls aren't counted.
    device().SetAlphaTest(kFuncDisabled, 0.0f, false);
    GLCallCounter counter;
    device().SetDepthState(7, 9);
    device().SetDepthState(-1, -1);
    device().SetAlphaTest(42, 0.5f, false);
    device().SetBlendFunc(17, 0);
    device().SetBlendFunc(0, -3);
    device().SetIndirectBlendFactors(99, 0);
    device().SetColorMaterial(6);
    device().SetNormalizationMode(3);
    device().EnableFog(4, 0, 1, 1, kColor);
    device().EnableFog(0, 0, 1, 1, kColor);
    device().SetTexture(16, 1, kTexDim2D, false);
    device().SetTexture(-1, 1, kTexDim2D, false);
    device().SetTexture(0, 1, 6, false);
    device().SetTexture(0, 1, -1, false);
    device().DisableTextureUnit(99);
    device().SetTextureBias(1000, 0.5f);
    device().EnableLight(8);
    device().DisableLight(-1);
    device().SetLight(1000, LightData(), false);
    device().SetGpuPrograms(9, 1, 9, 1);
    device().ImmediateBegin(5);
    device().ImmediateBegin(-1);
    EXPECT_EQ(counter.TotalGLCalls(), 0);
    EXPECT_FALSE(device().HasTexGen(-1));
    EXPECT_FALSE(device().HasTexGen(16));
    EXPECT_FALSE(device().IsShaderActive(7));

    // Within a valid call, a filter or wrap outside the table leaves that parameter alone.
    GLuint name = 0;
    gGL.glGenTextures(1, &name);
    counter.Reset();
    device().SetTextureParams(static_cast<int>(name), kTexDim2D, 3, 2, 1, false);
    EXPECT_EQ(counter.Calls(kGLEntry_glTexParameteri), 0);
    device().DeleteTexture(static_cast<int>(name));
    // Any cull mode is cached; only the three known ones reach OpenGL.
    counter.Reset();
    device().SetCullMode(3);
    EXPECT_EQ(counter.TotalGLCalls(), 0);
    EXPECT_EQ(device().GetCachedState().culling, 3);
}

// After a reset the device can't know which client arrays are enabled or which buffers are bound,
// so the first block clears both, with two glBindBufferARB calls. The second block finds that
// state in the cache and sends none of it.
TEST_F(GfxDeviceGLCache, ImmediateModeBeginsFromNoArraysAndNoBuffers)
{
    device().InvalidateState();
    GLCallCounter counter;
    device().ImmediateBegin(kPrimitiveQuads);
    device().ImmediateEnd();
    EXPECT_EQ(counter.Calls(kGLEntry_glBindBufferARB), 2);
    EXPECT_GT(counter.Calls(kGLEntry_glDisableClientState), 0);
    counter.Reset();
    device().ImmediateBegin(kPrimitiveTriangles);
    device().ImmediateEnd();
    EXPECT_EQ(counter.Calls(kGLEntry_glDisableClientState), 0);
    EXPECT_EQ(counter.Calls(kGLEntry_glBindBufferARB), 0);
    // A block without vertices draws nothing.
    EXPECT_EQ(counter.Calls(kGLEntry_glDrawArrays), 0);
}

// Vertices are gathered until ImmediateEnd and then drawn together. 500 quads make 2000 vertices
// and still give one glDrawArrays, the same as a single quad.
TEST_F(GfxDeviceGLCache, AnImmediateBlockIsOneDrawWhateverItsVertexCount)
{
    for (int quads : {1, 500})
    {
        GLCallCounter counter;
        device().ImmediateBegin(kPrimitiveQuads);
        for (int vertex = 0; vertex < quads * 4; ++vertex)
        {
            device().ImmediateColor(1, 0, 0, 1);
            device().ImmediateTexCoordAll(0, 0, 0);
            device().ImmediateVertex(static_cast<float>(vertex), 0, 0);
        }
        device().ImmediateEnd();
        EXPECT_EQ(counter.Calls(kGLEntry_glDrawArrays), 1) << quads;
        // One colour call per block and not one per vertex; glBegin and glVertex3f aren't used at
        // all, since the vertices go through arrays.
        EXPECT_EQ(counter.Calls(kGLEntry_glColor4f), 1) << quads;
        EXPECT_EQ(counter.Calls(kGLEntry_glBegin) + counter.Calls(kGLEntry_glVertex3f), 0) << quads;
        // Outside a block a vertex draws nothing.
        counter.Reset();
        device().ImmediateVertex(0, 0, 0);
        device().ImmediateEnd();
        EXPECT_EQ(counter.TotalGLCalls(), 0) << quads;
    }
}

// The operation sits in bits 8 to 15 of a combiner word: 3 in 0x01010300 and 6 in 0x01000601. For
// a dot3 colour word the stage's alpha word is held back, so the cache must mark it as unsent with
// -1.
TEST_F(GfxDeviceGLCache, CombinerWordsAreAppliedOnceAndDot3KeepsAlphaOnlyRecorded)
{
    TextureStage stages[2];
    stages[0].colorCombiner = 0x01010300u; // texture × previous... operation 3: add signed
    stages[1].colorCombiner = 0x01000601u; // dot3 of previous and texture
    TextureCombinersHandle handle = device().CreateTextureCombiners(2, stages, false, false);
    ASSERT_NE(handle, nullptr);
    device().SetTextureCombiners(handle, 0);
    GLint value = 0;
    // glGetTexEnviv answers for the active unit, so each stage is read after its own unit has been
    // selected.
    gGL.glActiveTextureARB(GL_TEXTURE0_ARB);
    gGL.glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, &value);
    EXPECT_EQ(value, GL_ADD_SIGNED_ARB);
    gGL.glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, &value);
    // Stage 0 keeps its default alpha word, which reaches OpenGL as GL_REPLACE.
    EXPECT_EQ(value, GL_REPLACE);
    gGL.glActiveTextureARB(GL_TEXTURE1_ARB);
    gGL.glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, &value);
    EXPECT_EQ(value, GL_DOT3_RGB_ARB);
    // The alpha word was not sent, so the cache does not claim it.
    EXPECT_EQ(device().GetCachedState().units[1].alphaCombiner, -1);

    GLCallCounter counter;
    device().SetTextureCombiners(handle, 0);
    // Nothing changed, so nothing is sent, not even a unit selection.
    EXPECT_EQ(counter.TotalGLCalls(), 0);
    // The handle is taken by reference and set to null, so the caller isn't left with a dangling
    // one.
    device().DeleteTextureCombiners(handle);
    EXPECT_EQ(handle, nullptr);
}

// After a dot3 colour word the same alpha word under another colour word reaches OpenGL:
// the dot3 stage never sent it. A three-operand colour word whose operation byte ends in
// 6 or 7 is no dot3 and sends its alpha word.
TEST_F(GfxDeviceGLCache, AnAlphaWordSkippedUnderDot3IsSentLater)
{
    TextureStage dot3;
    dot3.colorCombiner = 0x01000601u;
    // Operation 2, which OpenGL reports as GL_ADD below.
    dot3.alphaCombiner = 0x01000200u;
    TextureStage plain = dot3;
    plain.colorCombiner = 0x01010000u;
    TextureStage threeOperand = dot3;
    // Mode 3 (modulate-subtract) with the third source byte 7.
    threeOperand.colorCombiner = 0x0101E701u;
    GLint value = 0;
    // The dot3 stage comes before each checked one and has the same alpha word. In the third round
    // it must also drop the alpha word that the second round cached, or the fourth would be taken
    // for a repeat and send nothing.
    for (TextureStage* stage : {&dot3, &plain, &dot3, &threeOperand})
    {
        TextureCombinersHandle handle = device().CreateTextureCombiners(1, stage, false, false);
        ASSERT_NE(handle, nullptr);
        device().SetTextureCombiners(handle, 0);
        device().DeleteTextureCombiners(handle);
        gGL.glActiveTextureARB(GL_TEXTURE0_ARB);
        gGL.glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, &value);
        if (stage != &dot3)
        {
            EXPECT_EQ(value, GL_ADD) << std::hex << stage->colorCombiner;
        }
        // Overwrites the alpha mode without the device knowing, so a GL_ADD read in a later round
        // can come just from a fresh send.
        gGL.glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_MODULATE);
    }
}

// A word whose operation the hardware lacks gives a null handle. 0x0101A100 is made once
// hasNVCombine4 is on, 0x0101E100 needs hasATICombine3 and isn't helped by hasNVCombine4,
// 0x01010600 fails without hasDot3, and 0x01018100 is made with all three off.
TEST_F(GfxDeviceGLCache, CombinersNeedTheirFeatures)
{
    TextureStage stage;
    // The capability record is global and the loop changes it, so it is copied here and put back
    // afterwards. The checks in the loop use EXPECT, which lets a failing row still reach the
    // restore.
    const GraphicsCaps saved = gGraphicsCaps;
    const struct
    {
        std::uint32_t word;
        bool combine3, combine4, dot3;
        bool made;
    } cases[] = {
        {0x0101A100u, false, false, true, false}, {0x0101A100u, false, true, true, true},
        {0x0101C100u, true, false, true, true},   {0x0101E100u, false, true, true, false},
        {0x0101E100u, true, false, true, true},   {0x01010600u, true, true, false, false},
        {0x01010700u, true, true, true, true},    {0x01018100u, false, false, false, true},
    };
    for (const auto& c : cases)
    {
        gGraphicsCaps.hasATICombine3 = c.combine3;
        gGraphicsCaps.hasNVCombine4 = c.combine4;
        gGraphicsCaps.hasDot3 = c.dot3;
        stage.colorCombiner = c.word;
        TextureCombinersHandle handle = device().CreateTextureCombiners(1, &stage, false, false);
        EXPECT_EQ(handle != nullptr, c.made) << std::hex << c.word;
        // In the rows where nothing was made this passes a null handle, which has to be accepted.
        device().DeleteTextureCombiners(handle);
    }
    gGraphicsCaps = saved;
    // The count has to be refused before the stages are read, since there is a single stage behind
    // the pointer.
    EXPECT_EQ(device().CreateTextureCombiners(gGraphicsCaps.maxTexUnits + 1, &stage, false, false), nullptr);
}

// A recording stand-in for the shader system.
class RecordingShaderState : public ShaderStateInterface
{
public:
    int GetPropertyID(const char*) override { return -1; }
    // The value carries the ID, so property 3 reads as 0.3 and a test can see which property was
    // asked for.
    float GetFloat(int id) override { return static_cast<float>(id) / 10.0f; }
    Vector4f GetVector(int) override { return Vector4f{0.25f, 0.5f, 0.75f, 1.0f}; }
    Matrix4x4f GetMatrix(int) override { return Matrix4x4f(); }
    TexEnv* GetTexEnv(int) override { return nullptr; }
    // The address just has to be non-null. It doesn't point to a TexEnv, so nothing may read
    // through it; both ApplyTexture versions here ignore that argument.
    TexEnv* ResolveTexEnv(const TextureStage&) override { return reinterpret_cast<TexEnv*>(&resolved); }
    // As the shader system's does, binding through the device selects the unit.
    void ApplyTexture(TexEnv&, int unit, int) override
    {
        GLTestDevice::Device().SelectTextureUnit(unit);
        appliedUnits += std::to_string(unit);
    }
    // Property 13 is the one that fails, which lets a test have a combiner refused.
    bool CheckTexEnvLightTexture(const TextureStage& stage) override { return stage.textureProperty != 13; }
    void ReportVexilError(const char*) override {}
    int resolved = 0;
    // The units in the order they were applied, as digits: "01" means unit 0, then unit 1.
    std::string appliedUnits;
};

// A per-pixel point-light pass: unit 0 keeps its texture, unit 1 takes the light's
// attenuation texture and transform again on every draw.
class PointLightShaderState : public RecordingShaderState
{
public:
    void ApplyTexture(TexEnv&, int unit, int) override
    {
        // Leaves the device untouched for unit 0, so the active unit doesn't change on its
        // account.
        if (unit != 1)
            return;
        GfxDeviceGL& device = GLTestDevice::Device();
        device.SetTexture(1, 4243, kTexDim2D, true);
        const float scaleOffset[4] = {1, 1, 0, 0};
        // The matrix is loaded every time, even when it is the same. This is the one glLoadMatrixf
        // that the test counts per draw.
        device.SetTextureTransform(1, kTexDim2D, kTexGenDisabled, false, lightMatrix, -1, scaleOffset);
    }
    Matrix4x4f lightMatrix;
};

// The first draw has to move to unit 1. Later draws change nothing but that unit's matrix, and the
// unit is still active, so a selection there would mean that the device had switched to unit 0 and
// back for unchanged state.
TEST_F(GfxDeviceGLCache, RepeatedLightPassDrawsKeepTheActiveUnit)
{
    PointLightShaderState shaderState;
    // Row 0, column 3 is the x translation. OpenGL returns matrices column by column, so it is
    // found below at index 3 * 4 + 0 = 12.
    shaderState.lightMatrix.Get(0, 3) = 0.25f;
    SetShaderStateInterface(&shaderState);
    TextureStage stages[2];
    stages[1].colorCombiner = 0x01010300u;
    TextureCombinersHandle handle = device().CreateTextureCombiners(2, stages, false, false);
    ASSERT_NE(handle, nullptr);
    device().SetTexture(0, 4242, kTexDim2D, false);
    GLCallCounter counter;
    for (int draw = 0; draw < 4; ++draw)
    {
        counter.Reset();
        device().SetTextureCombiners(handle, 0);
        device().ImmediateBegin(kPrimitiveTriangles);
        // An empty block would draw nothing; with three vertices, state applied at draw time is
        // counted too.
        device().ImmediateVertex(0, 0, 0);
        device().ImmediateVertex(1, 0, 0);
        device().ImmediateVertex(0, 1, 0);
        device().ImmediateEnd();
        if (draw == 0)
            EXPECT_GT(counter.Calls(kGLEntry_glActiveTextureARB), 0);
        else
            EXPECT_EQ(counter.Calls(kGLEntry_glActiveTextureARB), 0) << draw;
        EXPECT_EQ(counter.Calls(kGLEntry_glLoadMatrixf), 1) << draw;
    }
    // shaderState is a local, so it has to be unregistered before the test returns. The combiner
    // handle can still be deleted without it.
    SetShaderStateInterface(nullptr);
    device().DeleteTextureCombiners(handle);

    // The light's transform is on unit 1 and unit 0 keeps the identity.
    float matrix[16] = {};
    gGL.glActiveTextureARB(GL_TEXTURE1_ARB);
    gGL.glGetFloatv(GL_TEXTURE_MATRIX, matrix);
    EXPECT_FLOAT_EQ(matrix[12], 0.25f);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 4243);
    gGL.glActiveTextureARB(GL_TEXTURE0_ARB);
    gGL.glGetFloatv(GL_TEXTURE_MATRIX, matrix);
    EXPECT_FLOAT_EQ(matrix[12], 0.0f);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 4242);
}

// Stage 0 takes its whole constant colour from GetVector, whose third component is 0.75. Stage 1
// is put together by component: component 0 asks GetFloat for property 3 and gets 0.3, while
// component 3 is the literal 1.
TEST_F(GfxDeviceGLCache, StagesResolveThroughTheRegisteredShaderState)
{
    RecordingShaderState shaderState;
    SetShaderStateInterface(&shaderState);
    TextureStage stages[2];
    stages[0].constantColor.vectorProperty = 5;
    stages[1].constantColor.components[0].SetPropertyName(3);
    stages[1].constantColor.components[3].SetLiteral(1.0f);
    TextureCombinersHandle handle = device().CreateTextureCombiners(2, stages, false, false);
    ASSERT_NE(handle, nullptr);
    device().SetTextureCombiners(handle, 0);
    EXPECT_EQ(shaderState.appliedUnits, "01");
    float color[4] = {};
    gGL.glActiveTextureARB(GL_TEXTURE1_ARB);
    gGL.glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color);
    EXPECT_FLOAT_EQ(color[0], 0.3f);
    EXPECT_FLOAT_EQ(color[3], 1.0f);
    gGL.glActiveTextureARB(GL_TEXTURE0_ARB);
    gGL.glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color);
    EXPECT_FLOAT_EQ(color[2], 0.75f);
    device().DeleteTextureCombiners(handle);

    stages[0].textureProperty = 13;
    EXPECT_EQ(device().CreateTextureCombiners(2, stages, false, false), nullptr);
    SetShaderStateInterface(nullptr);
    // With no shader state registered, the property that gave 0.3 above resolves to 0 and no
    // interface is called.
    EXPECT_EQ(stages[1].constantColor.Resolve().x, 0.0f);
}
} // namespace

namespace
{
// Values that a table of sentinels would have taken as "unchanged" right after a reset.
TEST_F(GfxDeviceGLCache, AnyValueReachesOpenGLAfterAReset)
{
    const float color[4] = {0, 0, 0, 1};
    device().EnableFog(kFogLinear, -1.0f, -1.0f, 0.5f, color);
    float value = 0;
    gGL.glGetFloatv(GL_FOG_END, &value);
    EXPECT_EQ(value, -1.0f);
    gGL.glGetFloatv(GL_FOG_START, &value);
    EXPECT_EQ(value, -1.0f);
    device().SetDepthOffset(-1000.0f, -1000.0f);
    gGL.glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &value);
    EXPECT_EQ(value, -1000.0f);
    device().SetColorMask(0);
    GLCallCounter counter;
    // Just the colour write bits count. -1 reduces to kColorWriteAll, which differs from the 0
    // before it and is sent. kColorWriteAll | 0x30 reduces to the same value, so the count stays
    // at 1.
    device().SetColorMask(-1);
    EXPECT_EQ(counter.Calls(kGLEntry_glColorMask), 1);
    device().SetColorMask(kColorWriteAll | 0x30);
    EXPECT_EQ(counter.Calls(kGLEntry_glColorMask), 1);
}
} // namespace
