/*
 * Turns the vendor, renderer and version texts in gGraphicsCaps into corrections of the capability
 * fields beside them. The early pass may rewrite the version number, so it belongs before anything
 * that branches on that number; the main pass then works through its rules from top to bottom and
 * runs the Radeon rules as a part of it. Later rules read flags that earlier ones may have
 * cleared, so moving a rule can change the outcome. One environment variable turns both passes
 * off, though the main pass still sets its defaults.
 */
#include "Runtime/GfxDevice/opengl/GLDriverWorkarounds.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace
{
bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

bool BeginsWith(const std::string& text, const char* part)
{
    // Searching backwards from position 0 leaves index 0 as the only possible match, so the rest
    // of the text is not scanned.
    return text.rfind(part, 0) == 0;
}

// hasRenderToRectTexture is left alone, so a rule that wants rectangle targets off as well clears
// that flag itself.
void RenderTexturesOff(GraphicsCaps& caps)
{
    caps.hasRenderToTexture = false;
    caps.hasRenderToCubemap = false;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = false;
}

DriverVersion MakeDriverVersion(int a, int b, int c, int d)
{
    DriverVersion version;
    version.Set(static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(c),
                static_cast<std::uint16_t>(d));
    return version;
}

void ApplyRadeonRules(int version, const GLDriverFacts& facts)
{
    GraphicsCaps& caps = gGraphicsCaps;
    int first = 0, second = 0, build = 0;
    const int read = std::sscanf(caps.versionString.c_str(), "%i.%i.%i", &first, &second, &build);
    // An unidentified driver gives an empty name, which matches none of the driver tests below;
    // the reference keeps the temporary string alive to the end of the function.
    const std::string& driver = facts.driverIdentified ? facts.driverName : std::string();

    if (read == 3 && version <= 20 && build <= 5284 && Contains(caps.rendererString, "FireGL"))
    {
        caps.hasRenderToRectTexture = false;
        RenderTexturesOff(caps);
        PrintConsole("GL: disabling render textures due to FireGL driver bugs\n");
    }
    // The branches exclude each other: a board whose vertex programs are switched off by the
    // second one keeps its hasVBO value.
    if (!caps.hasVertexPrograms)
    {
        caps.hasVBO = false;
        PrintConsole("GL: disabling VBOs due to Radeon driver bugs\n");
    }
    else if (read == 3 && version <= 20 && build <= 4955 && driver == "ati2dvag" &&
             !(MakeDriverVersion(6, 14, 10, 6517) < facts.driverVersion))
    {
        caps.hasVertexPrograms = false;
        PrintConsole("GL: disabling vertex programs due to Radeon driver bugs\n");
    }
    // This limit lies above the 6517 of the vertex program rule, so a driver caught there loses
    // rectangle targets here too.
    if (driver == "ati2dvag" && facts.driverVersion < MakeDriverVersion(6, 14, 10, 6599))
    {
        caps.hasRenderToRectTexture = false;
        PrintConsole("GL: disabling RECT render textures due to Radeon driver bugs\n");
    }
    caps.hasRenderToCubemap = false;
    PrintConsole("GL: disabling render-to-cubemap due to Radeon driver bugs\n");
    if (facts.systemVersion >= 60 || Contains(caps.rendererString, "Radeon HD"))
    {
        caps.hasAutoMipMapGeneration = false;
        PrintConsole("GL: disabling mipmapped render textures due to Radeon driver bugs\n");
    }
}
} // namespace

bool HasExtensionName(const std::string& text, const char* name)
{
    const std::string wanted = name != nullptr ? name : "";
    if (wanted.empty())
        return false;
    // A hit inside a longer name is passed over and the search goes on behind it. Looking for
    // "GL_EXT_texture" in "GL_EXT_texture3D GL_EXT_texture", the hit at 0 ends at 14 before a "3";
    // the next, at 17, follows a blank and ends the text, so the answer is true.
    size_t start = 0;
    for (;;)
    {
        const size_t found = text.find(wanted, start);
        if (found == std::string::npos)
            return false;
        const size_t end = found + wanted.size();
        const bool atStart = found == start || text[found - 1] == ' ';
        if (atStart && (end == text.size() || text[end] == ' '))
            return true;
        start = end;
    }
}

// "2.1.8543" gives 2, 1 and 21, and "4.10" gives 41, as only one digit of the minor number is
// read. A null text gives 0.
int ParseGLVersionNumber(const char* versionText, int& major, int& minor)
{
    major = 0;
    minor = 0;
    const char* p = versionText != nullptr ? versionText : "";
    // A driver's text may hold any number of digits; the major number stops growing at
    // 99999 instead of overflowing.
    while (*p >= '0' && *p <= '9')
    {
        major = std::min(major * 10 + (*p - '0'), 99999);
        ++p;
    }
    if (*p == '.' && p[1] >= '0' && p[1] <= '9')
        minor = p[1] - '0';
    return major * 10 + minor;
}

bool AreGLDriverWorkaroundsDisabled()
{
    const char* value = std::getenv("QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
    return value != nullptr && strcasecmp(value, "yes") == 0;
}

void ApplyGLDriverWorkaroundsEarly(int& version, int& major, int& minor)
{
    if (AreGLDriverWorkaroundsDisabled())
    {
        PrintConsole("GL: disabling graphics workarounds\n");
        return;
    }
    const GraphicsCaps& caps = gGraphicsCaps;
    if (BeginsWith(caps.vendorString, "SiS") && version >= 20 &&
        (Contains(caps.rendererString, "Compatible VGA") || Contains(caps.rendererString, "630/730")))
    {
        PrintConsole("GL: Wrong GL version reported, treating as GL 1.1\n");
        // The three values are replaced together so that version stays major * 10 + minor.
        version = 11;
        major = 1;
        minor = 1;
    }
}

void ApplyGLDriverWorkarounds(int version, const GLDriverFacts& facts)
{
    GraphicsCaps& caps = gGraphicsCaps;
    // These defaults are written before the switch-off test, so the fields hold defined values
    // even when no rule runs.
    caps.additivePassDepthOffsetFactor = 0.0f;
    caps.additivePassDepthOffsetUnits = 0.0f;
    caps.rgbaEncodeBias = -0.5f / 255.0f;
    caps.disableFullscreenToggle = false;
    caps.disableFullscreen = false;
    caps.openGLBroken = false;
    if (AreGLDriverWorkaroundsDisabled())
    {
        PrintConsole("GL: disabling graphics workarounds\n");
        return;
    }
    const std::string& vendor = caps.vendorString;
    const std::string& renderer = caps.rendererString;
    const bool nvidia = Contains(vendor, "NVIDIA");
    const bool intel = Contains(vendor, "Intel");
    const bool ati = Contains(vendor, "ATI Technologies");
    const bool nvTextureShader = HasExtensionName(facts.extensions, "GL_NV_texture_shader");

    if (renderer == "ATI Radeon 7000 OpenGL Engine" || renderer == "ATI Radeon 7500 OpenGL Engine")
    {
        caps.has3DTexture = false;
        PrintConsole("GL: disabling 3D textures due to Radeon7x00 quirkiness\n");
    }
    // No later rule sets this again, so whenever the rules run, the test near the end also takes
    // away the half-float format.
    caps.hasFramebufferObject = false;
    if (nvidia && version <= 15 && !nvTextureShader)
        caps.has3DTexture = false;
    if (intel && !caps.hasFragmentPrograms)
    {
        caps.has3DTexture = false;
        PrintConsole("GL: disabling 3D textures on Intel 8xx or earlier\n");
    }
    if (ati)
    {
        // The limits are tested from the largest down: 2048 instructions fail the first test, pass
        // the second and give -0.66 / 255, about -0.0026.
        if (caps.maxFragmentProgramInstructions >= 4096)
            caps.rgbaEncodeBias = -0.49f / 255.0f;
        else if (caps.maxFragmentProgramInstructions >= 1024)
            caps.rgbaEncodeBias = -0.66f / 255.0f;
        else
            caps.rgbaEncodeBias = -0.61f / 255.0f;
    }
    else if (nvidia)
        caps.rgbaEncodeBias = -0.48f / 255.0f;
    if (ati || intel)
    {
        caps.additivePassDepthOffsetFactor = -1.0f;
        caps.additivePassDepthOffsetUnits = -1.0f;
    }
    if (intel && caps.hasVertexPrograms && !caps.hasFragmentPrograms)
    {
        caps.hasVertexPrograms = false;
        PrintConsole("GL: Disabling software vertex programs\n");
    }
    if (caps.hasVertexPrograms && nvidia && version <= 15 && !nvTextureShader)
    {
        caps.hasVertexPrograms = false;
        PrintConsole("GL: Disabling software vertex programs\n");
    }
    // The version counts only once a driver was identified; 3082 is the 30.82 of the message, and
    // that version itself passes.
    if (facts.driverIdentified && nvidia && facts.driverName != "vga" &&
        facts.driverVersion < MakeDriverVersion(6, 13, 10, 3082))
    {
        caps.hasRenderToRectTexture = false;
        RenderTexturesOff(caps);
        PrintConsole("GL: Disabling render textures (nvidia driver older than 30.82)\n");
    }
    if (version <= 11 && Contains(renderer, "Savage") && BeginsWith(vendor, "S3 "))
    {
        caps.disableFullscreenToggle = true;
        RenderTexturesOff(caps);
        PrintConsole("GL: Disabling fullscreen toggle due to S3 Savage crashes\n");
    }
    if (intel)
    {
        int numbers[7] = {};
        if (std::sscanf(caps.versionString.c_str(), "%i.%i.%i - Build %i.%i.%i.%i", &numbers[0], &numbers[1],
                        &numbers[2], &numbers[3], &numbers[4], &numbers[5], &numbers[6]) == 7)
        {
            // Packs the four build parts into one number that compares in order: "1.4.0 - Build
            // 4.14.10.3691" gives 414103691, the first build let through, while 3690 at the end is
            // caught. This needs the two middle parts below 100 and the last below 10000. The
            // arithmetic is 64-bit because a leading part of 22 already exceeds a 32-bit int.
            const long long build =
                ((static_cast<long long>(numbers[3]) * 100 + numbers[4]) * 100 + numbers[5]) * 10000 + numbers[6];
            if (build < 414103691)
            {
                caps.disableFullscreen = true;
                caps.hasBindTexImage = false;
                RenderTexturesOff(caps);
                PrintConsole("GL: Disabling fullscreen and render textures due to old Intel driver\n");
            }
        }
    }
    // Skipped, message included, when an earlier rule has already switched render textures off.
    if (intel && (Contains(renderer, "965/963") || Contains(renderer, "Broadwater")) && caps.hasRenderToTexture)
    {
        caps.hasBindTexImage = false;
        caps.hasRenderToRectTexture = false;
        caps.hasAutoMipMapGeneration = false;
        RenderTexturesOff(caps);
        PrintConsole("GL: Disabling render to texture on Intel card (buggy)\n");
    }
    if (intel && caps.hasFragmentPrograms)
    {
        caps.supportsRenderTextureFormat[kRTFormatDepth] = false;
        caps.hasRenderToCubemap = false;
        caps.hasAutoMipMapGeneration = false;
        PrintConsole("GL: disabling shadows on Intel 9xx (buggy)");
    }
    if (BeginsWith(vendor, "S3 ") && !HasExtensionName(facts.extensions, "GL_EXT_texture3D"))
    {
        caps.has3DTexture = false;
        PrintConsole("GL: Disabling 3D textures because the card does not actually have them\n");
    }
    if (vendor == "SiS" && Contains(renderer, "Mirage"))
    {
        caps.openGLBroken = true;
        PrintConsole("GL: SiS Mirage, broken OpenGL\n");
    }
    if ((Contains(renderer, "Radeon") || Contains(renderer, "RADEON") || Contains(renderer, "FIREGL") ||
         Contains(renderer, "FireGL")) &&
        Contains(vendor, "ATI "))
        ApplyRadeonRules(version, facts);
    if (!caps.hasFramebufferObject)
        caps.supportsRenderTextureFormat[kRTFormatARGBHalf] = false;
    // At most one of the two floors applies: a card with fragment programs reporting 16 MB is
    // raised to 32, one without them keeps 16.
    if (caps.hasFragmentPrograms && caps.videoMemoryMB < 32.0f)
    {
        caps.videoMemoryMB = 32.0f;
        PrintConsole("D3D: VRAM amount suspiciously low (less than 32MB for fragment program card)\n");
    }
    if (!caps.hasFragmentPrograms && caps.videoMemoryMB < 8.0f)
    {
        caps.videoMemoryMB = 8.0f;
        PrintConsole("D3D: VRAM amount suspiciously low (less than 8MB)\n");
    }
}
