/*
 * Tests the parsing of OpenGL extension and version strings and the rules that switch features off
 * for particular drivers. The rules read the vendor, renderer and version strings and the feature
 * fields from the global gGraphicsCaps, with further details in GLDriverFacts, and write their
 * verdict back into the same global. There are two steps: ApplyGLDriverWorkaroundsEarly may
 * correct the version number, and ApplyGLDriverWorkarounds then judges the features. An
 * environment variable turns both off, so the tests clear it before they rely on a rule and reset
 * the global when they are done.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLDriverWorkarounds.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace
{
// Lets the table write the four parts as plain ints; each is narrowed to 16 bits, so a part has to
// be at most 65535.
DriverVersion Version(int a, int b, int c, int d)
{
    DriverVersion version;
    version.Set(static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(c),
                static_cast<std::uint16_t>(d));
    return version;
}

// A name counts only if it is bounded by blanks or the ends of the text on both sides. The fourth
// case shows that a longer name with the same start must not end the search, since the real one
// may follow. An empty name is never found, even between two blanks.
TEST(QueryExtensionName, CountsOnlyWholeBlankSeparatedNames)
{
    const struct
    {
        const char* text;
        const char* name;
        bool found;
    } cases[] = {
        {"GL_ARB_multitexture GL_EXT_fog", "GL_ARB_multitexture", true},
        {"GL_EXT_fog GL_ARB_multitexture", "GL_ARB_multitexture", true},
        {"GL_ARB_multitexture_extra GL_EXT_fog", "GL_ARB_multitexture", false},
        {"GL_ARB_multitexture_extra GL_ARB_multitexture", "GL_ARB_multitexture", true},
        {"XGL_ARB_multitexture", "GL_ARB_multitexture", false},
        {"GL_ARB_multitexture ", "GL_ARB_multitexture", true},
        {"", "GL_ARB_multitexture", false},
        {"GL_A GL_B", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasExtensionName(c.text, c.name), c.found) << c.text << " / " << c.name;
}

// The result is major * 10 + minor, where the major number takes all its digits and the minor only
// its first. So "12.3" gives 12 * 10 + 3 = 123, while "1.15" gives 11, not 25. A huge major number
// stops at 99999, which makes 99999 * 10 + 7 = 999997 and keeps the int from overflowing. Text
// without a leading number gives 0 for all three.
TEST(ParseGLVersionNumber, TakesMajorAndTheFirstMinorDigit)
{
    const struct
    {
        const char* text;
        int version, major, minor;
    } cases[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 45, 4, 5},
        {"1.5.0 NVIDIA 71.89", 15, 1, 5},
        {"2.1.2", 21, 2, 1},
        {"1.15", 11, 1, 1},
        {"12.3", 123, 12, 3},
        {"2.", 20, 2, 0},
        {"x.y", 0, 0, 0},
        {"3111111111111.7", 999997, 99999, 7},
        {"", 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        // Starting at -1 shows that both outputs are written even for an empty string.
        int major = -1, minor = -1;
        EXPECT_EQ(ParseGLVersionNumber(c.text, major, minor), c.version) << c.text;
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
    }
}

// Each case starts from a board that has every feature, then sets the strings, facts and
// fields it needs, runs the rule list and checks the fields and messages it expects.
struct RuleCase
{
    // Also becomes the name of the test, so it has to be unique and made of letters and digits
    // only.
    const char* name;
    const char* vendor;
    const char* renderer;
    // Goes into versionString as it stands. Some rules read a driver build out of it, such as the
    // 3690 at the end of "1.4.0 - Build 4.14.10.3690".
    const char* version;
    // The number that ParseGLVersionNumber would give for the string above. The test does not
    // parse it, so a new row has to keep the two in step.
    int versionNumber;
    // Runs after the strings and the full feature set are in place, so it can take single features
    // away again. May be null.
    std::function<void(GraphicsCaps&, GLDriverFacts&)> prepare;
    // Looks only at the fields its row is about, as several rules can apply to the same board.
    std::function<bool(const GraphicsCaps&)> expected;
    // Only searched for within the log, so other rules may log as well. Null means that the log is
    // not checked, not that it has to be empty.
    const char* message;
};

// Gives the rules something to take away: a feature that was off from the start could not show
// that a rule turned it off.
void GiveEveryFeature(GraphicsCaps& caps)
{
    // Comes first, because it also clears the strings, offsets and flags that an earlier case left
    // behind.
    caps = GraphicsCaps();
    caps.hasVertexPrograms = caps.hasFragmentPrograms = caps.has3DTexture = caps.hasVBO = true;
    caps.hasRenderToTexture = caps.hasRenderToRectTexture = caps.hasRenderToCubemap = true;
    caps.hasBindTexImage = caps.hasAutoMipMapGeneration = caps.hasFramebufferObject = true;
    // By reference, or the loop would set copies and leave the table unchanged.
    for (bool& format : caps.supportsRenderTextureFormat)
        format = true;
    // High enough to stay clear of the instruction limits. The two rows on the encode bias lower
    // it to 1024 and 96 and expect -0.66 / 255 and -0.61 / 255.
    caps.maxFragmentProgramInstructions = 4096;
    // Above both memory floors. The low-memory rows set 16 and 4 and expect them to be raised to
    // 32 with fragment programs and to 8 without.
    caps.videoMemoryMB = 256.0f;
}

// Leaves hasRenderToRectTexture out, as not every row that uses this expects it off; rows that do
// expect it test it separately.
bool RenderTexturesOff(const GraphicsCaps& caps)
{
    return !caps.hasRenderToTexture && !caps.hasRenderToCubemap && !caps.supportsRenderTextureFormat[0] &&
           !caps.supportsRenderTextureFormat[1] && !caps.supportsRenderTextureFormat[2];
}

// Many rules turn on a threshold, so rows tend to come in pairs, one on each side of it: build
// 3690 loses fullscreen and 3691 keeps it. Other rows give a near miss of the strings, such as a
// renderer with extra text at its end, and expect the feature to survive. A new rule is best given
// both kinds of row.
const RuleCase kRuleCases[] = {
    {"Radeon7x00", "ATI Technologies Inc.", "ATI Radeon 7500 OpenGL Engine", "1.3", 13, nullptr,
     [](const GraphicsCaps& c) { return !c.has3DTexture; }, "GL: disabling 3D textures due to Radeon7x00 quirkiness\n"},
    {"Radeon7x00NeedsTheWholeString", "Apple", "ATI Radeon 7500 OpenGL Engine v2", "1.3", 13, nullptr,
     [](const GraphicsCaps& c) { return c.has3DTexture; }, nullptr},
    {"FramebufferObjectsAlwaysOff", "Mesa/X.org", "llvmpipe", "4.5", 45, nullptr,
     [](const GraphicsCaps& c) { return !c.hasFramebufferObject && !c.supportsRenderTextureFormat[2] &&
                                        c.has3DTexture && c.hasVertexPrograms; }, nullptr},
    {"OldNvidiaWithoutTextureShader", "NVIDIA Corporation", "GeForce2", "1.5.0", 15,
     [](GraphicsCaps& c, GLDriverFacts&) { c.hasFragmentPrograms = false; },
     [](const GraphicsCaps& c) { return !c.has3DTexture && !c.hasVertexPrograms &&
                                        c.rgbaEncodeBias == -0.48f / 255.0f; },
     "GL: Disabling software vertex programs\n"},
    {"OldNvidiaWithTextureShader", "NVIDIA Corporation", "GeForce3", "1.5.0", 15,
     [](GraphicsCaps&, GLDriverFacts& f) { f.extensions = "GL_NV_texture_shader"; },
     [](const GraphicsCaps& c) { return c.has3DTexture && c.hasVertexPrograms; }, nullptr},
    {"IntelWithoutFragmentPrograms", "Intel", "Intel 865G", "1.3.0 - Build 4.14.10.4020", 13,
     [](GraphicsCaps& c, GLDriverFacts&) { c.hasFragmentPrograms = false; },
     [](const GraphicsCaps& c) { return !c.has3DTexture && !c.hasVertexPrograms &&
                                        c.additivePassDepthOffsetFactor == -1.0f &&
                                        c.additivePassDepthOffsetUnits == -1.0f && c.videoMemoryMB == 256.0f; },
     "GL: Disabling software vertex programs\n"},
    {"AtiBiasByInstructionLimit", "ATI Technologies Inc.", "Other", "2.0", 20,
     [](GraphicsCaps& c, GLDriverFacts&) { c.maxFragmentProgramInstructions = 1024; },
     [](const GraphicsCaps& c) { return c.rgbaEncodeBias == -0.66f / 255.0f; }, nullptr},
    {"AtiBiasLowLimit", "ATI Technologies Inc.", "Other", "2.0", 20,
     [](GraphicsCaps& c, GLDriverFacts&) { c.maxFragmentProgramInstructions = 96; },
     [](const GraphicsCaps& c) { return c.rgbaEncodeBias == -0.61f / 255.0f; }, nullptr},
    {"OldNvidiaDriver", "NVIDIA Corporation", "GeForce FX", "2.0", 20,
     [](GraphicsCaps&, GLDriverFacts& f) { f.driverIdentified = true; f.driverName = "nv4_disp";
                                           // One below the limit. The message writes the last
                                           // part, 3082, as 30.82.
                                           f.driverVersion = Version(6, 13, 10, 3081); },
     [](const GraphicsCaps& c) { return !c.hasRenderToRectTexture && RenderTexturesOff(c); },
     "GL: Disabling render textures (nvidia driver older than 30.82)\n"},
    {"NvidiaDriverOfThatVersion", "NVIDIA Corporation", "GeForce FX", "2.0", 20,
     [](GraphicsCaps&, GLDriverFacts& f) { f.driverIdentified = true; f.driverName = "nv4_disp";
                                           // The limit itself already counts as new enough, so
                                           // render textures stay.
                                           f.driverVersion = Version(6, 13, 10, 3082); },
     [](const GraphicsCaps& c) { return c.hasRenderToRectTexture && c.hasRenderToTexture; }, nullptr},
    {"NvidiaVgaDriverIsNotJudged", "NVIDIA Corporation", "GeForce FX", "2.0", 20,
     [](GraphicsCaps&, GLDriverFacts& f) { f.driverIdentified = true; f.driverName = "vga";
                                           // This version is far below the limit, but it belongs
                                           // to a driver of another name and so is not compared.
                                           f.driverVersion = Version(1, 0, 0, 0); },
     [](const GraphicsCaps& c) { return c.hasRenderToTexture; }, nullptr},
    {"S3Savage", "S3 Graphics", "ProSavage DDR", "1.1", 11,
     [](GraphicsCaps&, GLDriverFacts& f) { f.extensions = "GL_EXT_texture3D"; },
     [](const GraphicsCaps& c) { return c.disableFullscreenToggle && RenderTexturesOff(c) && c.has3DTexture; },
     "GL: Disabling fullscreen toggle due to S3 Savage crashes\n"},
    {"S3WithoutTexture3D", "S3 Graphics", "Chrome", "1.4", 14, nullptr,
     [](const GraphicsCaps& c) { return !c.has3DTexture && !c.disableFullscreenToggle; },
     "GL: Disabling 3D textures because the card does not actually have them\n"},
    {"OldIntelBuild", "Intel", "Intel 915G", "1.4.0 - Build 4.14.10.3690", 14, nullptr,
     [](const GraphicsCaps& c) { return c.disableFullscreen && !c.hasBindTexImage && RenderTexturesOff(c); },
     "GL: Disabling fullscreen and render textures due to old Intel driver\n"},
    {"IntelBuildOfThatVersion", "Intel", "Intel 915G", "1.4.0 - Build 4.14.10.3691", 14, nullptr,
     [](const GraphicsCaps& c) { return !c.disableFullscreen && !c.supportsRenderTextureFormat[kRTFormatDepth] &&
                                        !c.hasRenderToCubemap && !c.hasAutoMipMapGeneration && c.hasRenderToTexture; },
     "GL: disabling shadows on Intel 9xx (buggy)"},
    {"Intel965", "Intel", "Intel 965/963 Graphics Media Accelerator", "1.5.0 - Build 7.14.10.4906", 15, nullptr,
     [](const GraphicsCaps& c) { return !c.hasBindTexImage && !c.hasRenderToRectTexture && RenderTexturesOff(c); },
     "GL: Disabling render to texture on Intel card (buggy)\n"},
    {"SiSMirage", "SiS", "Mirage Graphics3", "1.4", 14, nullptr,
     [](const GraphicsCaps& c) { return c.openGLBroken; }, "GL: SiS Mirage, broken OpenGL\n"},
    {"SiSMirageNeedsExactVendor", "SiS Inc", "Mirage Graphics3", "1.4", 14, nullptr,
     [](const GraphicsCaps& c) { return !c.openGLBroken; }, nullptr},
    {"RadeonCubemapAlwaysOff", "ATI Technologies Inc.", "RADEON 9600 x86/SSE2", "2.0.6119 WinXP Release", 20, nullptr,
     [](const GraphicsCaps& c) { return !c.hasRenderToCubemap && c.hasRenderToTexture && c.hasVBO &&
                                        c.hasAutoMipMapGeneration; },
     "GL: disabling render-to-cubemap due to Radeon driver bugs\n"},
    {"FireGLOldBuild", "ATI Technologies Inc.", "FireGL V3100", "2.0.5284", 20, nullptr,
     [](const GraphicsCaps& c) { return !c.hasRenderToRectTexture && RenderTexturesOff(c); },
     "GL: disabling render textures due to FireGL driver bugs\n"},
    {"FireGLNewerBuild", "ATI Technologies Inc.", "FireGL V3100", "2.0.6119", 20, nullptr,
     [](const GraphicsCaps& c) { return c.hasRenderToRectTexture && c.hasRenderToTexture && !c.hasRenderToCubemap; },
     nullptr},
    {"RadeonWithoutVertexPrograms", "ATI Technologies Inc.", "Radeon 7000", "1.3.1072", 13,
     [](GraphicsCaps& c, GLDriverFacts&) { c.hasVertexPrograms = false; },
     [](const GraphicsCaps& c) { return !c.hasVBO; }, "GL: disabling VBOs due to Radeon driver bugs\n"},
    {"RadeonOldDriverVertexPrograms", "ATI Technologies Inc.", "RADEON 9800", "1.5.4955", 15,
     [](GraphicsCaps&, GLDriverFacts& f) { f.driverIdentified = true; f.driverName = "ati2dvag";
                                           // The older of two drivers: this row loses vertex
                                           // programs as well as rectangle render textures, while
                                           // the next, with 6598 and build 4956, loses only the
                                           // latter.
                                           f.driverVersion = Version(6, 14, 10, 6517); },
     [](const GraphicsCaps& c) { return !c.hasVertexPrograms && !c.hasRenderToRectTexture; },
     "GL: disabling vertex programs due to Radeon driver bugs\n"},
    {"RadeonRectRenderTexturesUpTo6599", "ATI Technologies Inc.", "RADEON 9800", "1.5.4956", 15,
     [](GraphicsCaps&, GLDriverFacts& f) { f.driverIdentified = true; f.driverName = "ati2dvag";
                                           f.driverVersion = Version(6, 14, 10, 6598); },
     [](const GraphicsCaps& c) { return c.hasVertexPrograms && !c.hasRenderToRectTexture; },
     "GL: disabling RECT render textures due to Radeon driver bugs\n"},
    {"RadeonHD", "ATI Technologies Inc.", "ATI Radeon HD 4800 Series", "2.1.8543", 21, nullptr,
     [](const GraphicsCaps& c) { return !c.hasAutoMipMapGeneration; },
     "GL: disabling mipmapped render textures due to Radeon driver bugs\n"},
    {"RadeonNeedsAtiVendor", "Mesa", "Radeon HD 4800", "2.1", 21, nullptr,
     [](const GraphicsCaps& c) { return c.hasRenderToCubemap && c.hasAutoMipMapGeneration; }, nullptr},
    {"LowMemoryWithFragmentPrograms", "Mesa", "soft", "2.1", 21,
     [](GraphicsCaps& c, GLDriverFacts&) { c.videoMemoryMB = 16.0f; },
     [](const GraphicsCaps& c) { return c.videoMemoryMB == 32.0f; },
     "D3D: VRAM amount suspiciously low (less than 32MB for fragment program card)\n"},
    {"LowMemoryWithoutFragmentPrograms", "Mesa", "soft", "1.3", 13,
     [](GraphicsCaps& c, GLDriverFacts&) { c.videoMemoryMB = 4.0f; c.hasFragmentPrograms = false; },
     [](const GraphicsCaps& c) { return c.videoMemoryMB == 8.0f; },
     "D3D: VRAM amount suspiciously low (less than 8MB)\n"},
};

class GLDriverRules : public testing::TestWithParam<RuleCase>
{
protected:
    // The variable may be set in the environment the tests are started from, which would turn off
    // the very rules under test.
    void SetUp() override { unsetenv("QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS"); }
    void TearDown() override
    {
        unsetenv("QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
        // The capabilities are global, so later tests would otherwise see the last row's board.
        gGraphicsCaps = GraphicsCaps();
    }
};

// The order matters: the full feature set replaces the whole record, so the strings have to follow
// it, and prepare comes last to have the final say. Capturing starts just before the rules run, so
// the log holds their messages alone.
TEST_P(GLDriverRules, ApplyWhenTheirConditionHolds)
{
    const RuleCase& c = GetParam();
    GraphicsCaps& caps = gGraphicsCaps;
    GiveEveryFeature(caps);
    caps.vendorString = c.vendor;
    caps.rendererString = c.renderer;
    caps.versionString = c.version;
    GLDriverFacts facts;
    // An empty std::function, made from the null in the table, tests as false; calling it would
    // throw.
    if (c.prepare)
        c.prepare(caps, facts);
    CapturedOutput output;
    ApplyGLDriverWorkarounds(c.versionNumber, facts);
    const std::string log = output.Text();
    EXPECT_TRUE(c.expected(caps)) << log;
    if (c.message != nullptr)
    {
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
}

// Each row becomes a test of its own, named after the row, so a failure points straight at its
// rule.
INSTANTIATE_TEST_SUITE_P(Table, GLDriverRules, testing::ValuesIn(kRuleCases),
                         [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// The features stay only if neither step does anything. Framebuffer objects are the telltale,
// since the rules turn them off on every board in these tests: still on means that the rules were
// skipped, off means that they ran.
TEST(GLDriverWorkaroundSwitch, YesInAnyCaseTurnsEveryRuleOffAndIsLoggedByBothSteps)
{
    const char* const values[] = {"yes", "YES", "yEs"};
    for (const char* value : values)
    {
        // The last argument makes setenv replace the value left by the round before.
        setenv("QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS", value, 1);
        GiveEveryFeature(gGraphicsCaps);
        // The vendor and the kind of renderer for which the table expects openGLBroken, so the
        // flag staying false shows that the rule was skipped.
        gGraphicsCaps.vendorString = "SiS";
        gGraphicsCaps.rendererString = "Mirage 630/730";
        CapturedOutput output;
        int version = 20, major = 2, minor = 0;
        ApplyGLDriverWorkaroundsEarly(version, major, minor);
        ApplyGLDriverWorkarounds(version, GLDriverFacts());
        const std::string log = output.Text();
        EXPECT_EQ(version, 20);
        EXPECT_TRUE(gGraphicsCaps.hasFramebufferObject);
        EXPECT_TRUE(gGraphicsCaps.supportsRenderTextureFormat[kRTFormatARGBHalf]);
        EXPECT_FALSE(gGraphicsCaps.openGLBroken);
        // The same line twice, once from each step; comparing the whole log also shows that no
        // rule logged anything.
        EXPECT_EQ(log, "GL: disabling graphics workarounds\nGL: disabling graphics workarounds\n");
    }
    // The whole value has to be "yes": a trailing blank, a 1 or an empty value leaves the rules
    // on.
    const char* const others[] = {"no", "1", "yes ", ""};
    for (const char* value : others)
    {
        setenv("QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS", value, 1);
        GiveEveryFeature(gGraphicsCaps);
        CapturedOutput output;
        ApplyGLDriverWorkarounds(45, GLDriverFacts());
        EXPECT_FALSE(gGraphicsCaps.hasFramebufferObject) << value;
        EXPECT_FALSE(gGraphicsCaps.supportsRenderTextureFormat[kRTFormatARGBHalf]) << value;
    }
    unsetenv("QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
    gGraphicsCaps = GraphicsCaps();
}

// The vendor has to begin with the expected name, so "SiS Inc" matches and "XSiS" does not, and
// the renderer has to be one of the affected boards. Versions below 20 are left alone, as 14
// shows.
TEST(GLDriverWorkaroundsEarly, SiSBoardsReportingTwoOrMoreAreTreatedAsOneOne)
{
    unsetenv("QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
    const struct
    {
        const char* vendor;
        const char* renderer;
        int version;
        int expected;
    } cases[] = {
        {"SiS", "SiS 630/730", 20, 11},
        {"SiS Inc", "Compatible VGA", 21, 11},
        {"SiS", "SiS 630/730", 14, 14},
        {"SiS", "Mirage", 20, 20},
        {"XSiS", "Compatible VGA", 20, 20},
    };
    for (const auto& c : cases)
    {
        gGraphicsCaps.vendorString = c.vendor;
        gGraphicsCaps.rendererString = c.renderer;
        // Splits the number as the parser would have: 21 gives major 2 and minor 1.
        int version = c.version, major = c.version / 10, minor = c.version % 10;
        CapturedOutput output;
        ApplyGLDriverWorkaroundsEarly(version, major, minor);
        EXPECT_EQ(version, c.expected) << c.vendor << " " << c.renderer;
        // All three outputs have to change together: 11 goes with major 1 and minor 1.
        EXPECT_EQ(major * 10 + minor, c.expected);
        // Compares two truth values: the message has to appear when the version was changed and to
        // be absent when it was not.
        EXPECT_EQ(output.Text().find("GL: Wrong GL version reported, treating as GL 1.1\n") != std::string::npos,
                  c.expected != c.version);
    }
    gGraphicsCaps = GraphicsCaps();
}

// The rules set these fields only where they apply, so a second run would inherit the verdict of
// the first if the list did not begin by restoring the defaults. Each field starts at a value
// other than its default to make that visible.
TEST(GLDriverRulesReset, EveryRunStartsFromTheDefaults)
{
    unsetenv("QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
    GiveEveryFeature(gGraphicsCaps);
    gGraphicsCaps.disableFullscreenToggle = gGraphicsCaps.disableFullscreen = gGraphicsCaps.openGLBroken = true;
    gGraphicsCaps.additivePassDepthOffsetFactor = 3.0f;
    gGraphicsCaps.rgbaEncodeBias = 1.0f;
    // A vendor for which no row of the table expects another encode bias, so the default is what
    // remains.
    gGraphicsCaps.vendorString = "Mesa";
    CapturedOutput output;
    ApplyGLDriverWorkarounds(45, GLDriverFacts());
    EXPECT_FALSE(gGraphicsCaps.disableFullscreenToggle || gGraphicsCaps.disableFullscreen ||
                 gGraphicsCaps.openGLBroken);
    EXPECT_EQ(gGraphicsCaps.additivePassDepthOffsetFactor, 0.0f);
    // The default is -0.5 / 255, about -0.00196, compared with a tolerance for rounding.
    EXPECT_FLOAT_EQ(gGraphicsCaps.rgbaEncodeBias, -0.0019607844f);
    gGraphicsCaps = GraphicsCaps();
}
} // namespace
