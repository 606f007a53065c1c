/*
 * Fills GraphicsCaps from what Direct3D 9 reports for adapter 0, then corrects it for particular
 * vendors, drivers and memory sizes. InitD3D9Caps runs the sequence: raw device caps and adapter
 * identity, strings and video memory, derived flags and format checks, the driver workarounds, and
 * last the size clamps and the shader level. The order matters, because the workarounds read and
 * change values set earlier, and the shader level is worked out from what they leave. A
 * replacement for the video memory query has to be set before InitD3D9Caps runs to have an effect
 * on it.
 */
#include "Runtime/GfxDevice/d3d/GraphicsCapsD3D9.h"

#include "PlatformDependent/Win/VideoAdapterInfo.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/d3d/TextureFormatsD3D9.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Starts zeroed. InitD3D9Caps fills the structure its caller passes in and does not refer to this
// one by name.
D3DCAPS9 gD3D9Caps = {};

namespace
{
// Null selects GetVideoMemoryMB.
D3D9VideoMemoryQuery gVideoMemoryQuery = nullptr;

struct VendorName
{
    DWORD id;
    const char* name;
};

constexpr VendorName kVendorNames[] = {
    {0x0000, "REFERENCE"}, {0x3D3D, "3dLabs"}, {0x102B, "Matrox"},  {0x5333, "S3"},
    {0x1039, "SIS"},       {0x18CA, "XGI"},    {0x8086, "Intel"},   {0x1002, "ATI"},
    {0x10DE, "NVIDIA"},    {0x1023, "Trident"}, {0x104A, "Imagination Technologies"},
    {0x1106, "VIA/S3"},    {0x121A, "3dfx"},   {0x1AB8, "Parallels"}, {0x15AD, "VMWare"},
};

constexpr DWORD kVendorATI = 0x1002;
constexpr DWORD kVendorNVIDIA = 0x10DE;
constexpr DWORD kVendorSiS = 0x1039;
constexpr DWORD kVendorIntel = 0x8086;
constexpr DWORD kVendorS3 = 0x5333;

// Packs two version numbers the way the driver version stores them, 16 bits each: (6, 14) gives
// 0x0006000E. Both have to lie between 0 and 65535, or the halves would run into each other.
constexpr DWORD MakeVersionPart(int high, int low)
{
    return (static_cast<DWORD>(high) << 16) | static_cast<DWORD>(low);
}

// Driver versions as (high part, low part) pairs compare in order.
bool VersionAtMost(DWORD high, DWORD low, DWORD limitHigh, DWORD limitLow)
{
    return high < limitHigh || (high == limitHigh && low <= limitLow);
}

bool VersionBelow(DWORD high, DWORD low, DWORD limitHigh, DWORD limitLow)
{
    // Strict, unlike VersionAtMost: the limit version itself is not below.
    return high < limitHigh || (high == limitHigh && low < limitLow);
}

bool Supported(IDirect3D9& d3d, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage, D3DFORMAT format)
{
    // An unknown format counts as unsupported without asking the runtime.
    if (format == D3DFMT_UNKNOWN)
        return false;
    return SUCCEEDED(d3d.CheckDeviceFormat(0, type, adapterFormat, usage, D3DRTYPE_TEXTURE, format));
}

// Picks the shader level from the bottom up, where the first missing feature decides. A board with
// three texture units gets 7 whatever its pixel shader version; one with four units, volume and
// projected textures and pixel shader 1.4 gets 10. Levels 20 and 30 need hasFragmentPrograms, so a
// board whose fragment programs were switched off by a workaround stops at 10 even though its
// reported version is 2.0.
int ShaderCapsD3D9(const GraphicsCaps& caps, const D3DCAPS9& d3dCaps)
{
    if (!caps.hasMultitexture)
        return 5;
    if (!caps.hasCubeMap || (d3dCaps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3) == 0)
        return 6;
    const bool everything = caps.hasVertexPrograms && caps.maxTexUnits >= 4 && caps.has3DTexture &&
                            caps.hasProjectedTextures && d3dCaps.PixelShaderVersion >= D3DPS_VERSION(1, 1);
    if (!everything)
        return 7;
    if (!caps.hasFragmentPrograms)
        return 10;
    return d3dCaps.PixelShaderVersion >= D3DPS_VERSION(3, 0) ? 30 : 20;
}
} // namespace

void SetD3D9VideoMemoryQuery(D3D9VideoMemoryQuery query)
{
    gVideoMemoryQuery = query;
}

std::string GetD3D9VendorName(DWORD vendorId)
{
    for (const VendorName& entry : kVendorNames)
    {
        if (entry.id == vendorId)
            return entry.name;
    }
    // The longest result, with eight hex digits, takes 22 characters with the terminator, so it
    // fits. An identifier of 0x1234 gives "Unknown (ID=1234)".
    char text[32];
    std::snprintf(text, sizeof(text), "Unknown (ID=%x)", static_cast<unsigned>(vendorId));
    return text;
}

void InitD3D9Caps(GraphicsCaps& caps, D3DCAPS9& d3dCaps, IDirect3D9& d3d, D3DDEVTYPE deviceType,
                  D3DFORMAT adapterFormat)
{
    // Both structures are zeroed first, so whatever the runtime leaves unset reads as an absent
    // capability or an empty string.
    d3dCaps = {};
    d3d.GetDeviceCaps(0, deviceType, &d3dCaps);
    D3DADAPTER_IDENTIFIER9 identifier = {};
    d3d.GetAdapterIdentifier(0, 0, &identifier);
    const bool reference = deviceType == D3DDEVTYPE_REF;

    // The length is bounded, so a description that fills its array without a terminator is not
    // read past the end.
    const std::string description(identifier.Description, strnlen(identifier.Description, 511));
    caps.rendererString = reference ? "REF on " + description : description;
    caps.vendorString = GetD3D9VendorName(identifier.VendorId);
    // Each half holds two 16-bit numbers: high 0x0006000E and low 0x000A23BB print as
    // 6.14.10.9147. The cast makes the signed high part unsigned, so the shift below brings in
    // zeros.
    const DWORD high = static_cast<DWORD>(identifier.DriverVersion.HighPart);
    const DWORD low = identifier.DriverVersion.LowPart;
    char driver[600];
    std::snprintf(driver, sizeof(driver), "%s %i.%i.%i.%i",
                  std::string(identifier.Driver, strnlen(identifier.Driver, sizeof(identifier.Driver))).c_str(),
                  static_cast<int>(high >> 16), static_cast<int>(high & 0xFFFF), static_cast<int>(low >> 16),
                  static_cast<int>(low & 0xFFFF));
    caps.versionString = driver;
    caps.driverString = driver;
    caps.fullVersionString = std::string("Direct3D 9.0c [") + driver + "]";
    // The reference device gets a fixed figure and the query is not called.
    if (reference)
    {
        caps.videoMemoryMB = 128.0f;
    }
    else
    {
        // A query that writes nothing leaves 0, which the workarounds later raise to 32 with
        // fragment programs or to 8 without.
        int megabytes = 0;
        (gVideoMemoryQuery != nullptr ? gVideoMemoryQuery : &GetVideoMemoryMB)(megabytes);
        caps.videoMemoryMB = static_cast<float>(megabytes);
    }
    // Printed before the workarounds run, so the log shows the memory as reported and not the
    // raised figure.
    PrintConsole("Direct3D:\n");
    PrintConsole("    Version:  %s\n", caps.fullVersionString.c_str());
    PrintConsole("    Renderer: %s\n", caps.rendererString.c_str());
    PrintConsole("    Vendor:   %s\n", caps.vendorString.c_str());
    PrintConsole("    VRAM:     %i MB\n", static_cast<int>(caps.videoMemoryMB));

    caps.usesBGRAVertexColors = true;
    const bool hardwareTnL = (d3dCaps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
    // Without hardware transform and lighting the device's own light limit is ignored and 8 is
    // used. With it, a reported 4 stays 4 and a reported 16 becomes 8.
    caps.maxLights = hardwareTnL ? static_cast<int>(std::min<DWORD>(d3dCaps.MaxActiveLights, 8)) : 8;
    // The smaller side is used, so a square texture of this size fits both limits. The three sizes
    // start equal, and the workarounds may lower them separately.
    const int textureSize = static_cast<int>(std::min(d3dCaps.MaxTextureWidth, d3dCaps.MaxTextureHeight));
    caps.maxTextureSize = textureSize;
    caps.maxCubeMapSize = textureSize;
    caps.maxRenderTextureSize = textureSize;

    // Set without looking at the caps, since Direct3D 9 can run vertex shaders in software when
    // the board cannot.
    caps.hasVertexPrograms = true;
    caps.hasFragmentPrograms = d3dCaps.PixelShaderVersion >= D3DPS_VERSION(2, 0);
    caps.d3dHasPixelShaders = d3dCaps.PixelShaderVersion >= D3DPS_VERSION(1, 1);
    caps.d3dHasVertexShader20 = d3dCaps.VertexShaderVersion >= D3DVS_VERSION(2, 0);
    caps.additivePassDepthOffsetFactor = caps.d3dHasVertexShader20 ? 0.0f : -1.0f;
    caps.additivePassDepthOffsetUnits = caps.d3dHasVertexShader20 ? 0.0f : -1.0f;

    caps.has3DTexture = (d3dCaps.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP) != 0;
    caps.hasCubeMap = (d3dCaps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) != 0;
    caps.hasProjectedTextures = (d3dCaps.TextureCaps & D3DPTEXTURECAPS_PROJECTED) != 0;

    if (d3dCaps.MaxSimultaneousTextures > 1)
    {
        caps.maxTexUnits = static_cast<int>(d3dCaps.MaxSimultaneousTextures);
        caps.maxTexImageUnits = caps.maxTexUnits;
        // Texture coordinate sets stop at 8 even when more textures can be bound: 16 units still
        // give 8 sets.
        caps.maxTexCoords = std::min(caps.maxTexUnits, 8);
    }
    else
    {
        caps.maxTexUnits = caps.maxTexImageUnits = caps.maxTexCoords = 1;
    }
    caps.hasMultitexture = caps.maxTexUnits > 1;

    caps.hasAnisoFilter = (d3dCaps.RasterCaps & D3DPRASTERCAPS_ANISOTROPY) != 0;
    caps.maxAnisoLevel = caps.hasAnisoFilter ? static_cast<int>(d3dCaps.MaxAnisotropy) : 1;
    caps.hasMipLevelBias = (d3dCaps.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS) != 0;

    // The row serves both as the texture format and as the index into the array, and the bound
    // includes kTexFormatDXT5.
    for (int row = 0; row <= static_cast<int>(kTexFormatDXT5); ++row)
        caps.d3dTextureFormatSupported[row] =
            Supported(d3d, deviceType, adapterFormat, 0, GetD3DFormatForTextureFormat(row));
    caps.d3dHasA8 = Supported(d3d, deviceType, adapterFormat, 0, D3DFMT_A8);
    caps.d3dHasL8 = Supported(d3d, deviceType, adapterFormat, 0, D3DFMT_L8);
    caps.d3dHasA8L8 = Supported(d3d, deviceType, adapterFormat, 0, D3DFMT_A8L8);
    caps.d3dHasL16 = Supported(d3d, deviceType, adapterFormat, 0, D3DFMT_L16);
    // The fallback is the first supported format of the two tested; RGB565 is taken without a test
    // when neither is available.
    if (caps.d3dTextureFormatSupported[kTexFormatARGB32])
        caps.d3dFallbackTextureFormat = kTexFormatARGB32;
    else if (caps.d3dTextureFormatSupported[kTexFormatARGB4444])
        caps.d3dFallbackTextureFormat = kTexFormatARGB4444;
    else
        caps.d3dFallbackTextureFormat = kTexFormatRGB565;
    caps.hasS3TC = Supported(d3d, deviceType, adapterFormat, 0, D3DFMT_DXT1) &&
                   Supported(d3d, deviceType, adapterFormat, 0, D3DFMT_DXT3) &&
                   Supported(d3d, deviceType, adapterFormat, 0, D3DFMT_DXT5);

    // Sizes that are not powers of two work when the board has no such restriction, or has it but
    // lifts it under conditions. Just POW2 without NONPOW2CONDITIONAL gives false.
    caps.hasTextureRect = (d3dCaps.TextureCaps & D3DPTEXTURECAPS_POW2) == 0 ||
                          (d3dCaps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) != 0;
    caps.hasEdgeClamp = (d3dCaps.TextureAddressCaps & D3DPTADDRESSCAPS_CLAMP) != 0;
    caps.hasBorderColor = (d3dCaps.TextureAddressCaps & D3DPTADDRESSCAPS_BORDER) != 0;
    caps.hasBlendColor = (d3dCaps.SrcBlendCaps & D3DPBLENDCAPS_BLENDFACTOR) != 0 &&
                         (d3dCaps.DestBlendCaps & D3DPBLENDCAPS_BLENDFACTOR) != 0;
    caps.hasBlendSquare = (d3dCaps.SrcBlendCaps & D3DPBLENDCAPS_SRCCOLOR) != 0 &&
                          (d3dCaps.DestBlendCaps & D3DPBLENDCAPS_DESTCOLOR) != 0;
    caps.hasAutoMipMapGeneration = (d3dCaps.Caps2 & D3DCAPS2_CANAUTOGENMIPMAP) != 0;

    caps.supportsRenderTextureFormat[kRTFormatARGB32] =
        Supported(d3d, deviceType, adapterFormat, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8);
    // Depth render textures are checked as a colour target with a single float channel, not as a
    // depth-stencil format.
    caps.supportsRenderTextureFormat[kRTFormatDepth] =
        Supported(d3d, deviceType, adapterFormat, D3DUSAGE_RENDERTARGET, D3DFMT_R32F);
    caps.supportsRenderTextureFormat[kRTFormatARGBHalf] =
        Supported(d3d, deviceType, adapterFormat, D3DUSAGE_RENDERTARGET, D3DFMT_A16B16G16R16F);
    // Rests on the ARGB32 format alone. These flags are not derived again after the workarounds,
    // so the ones that switch ARGB32 off also clear hasRenderToTexture and hasRenderToRectTexture
    // themselves.
    caps.hasRenderToTexture = caps.supportsRenderTextureFormat[kRTFormatARGB32];
    caps.hasRenderToRectTexture = caps.hasRenderToTexture && caps.hasTextureRect;
    caps.hasRenderToCubemap = caps.hasRenderToTexture && caps.hasCubeMap;
    caps.hasFragmentProgramsOrThreeUnits = caps.hasFragmentPrograms || caps.maxTexUnits >= 3;
    caps.hasMultisample = true;

    ApplyD3D9DriverWorkarounds(caps, d3dCaps, identifier.VendorId, high, low);
    // The workarounds may lower maxTextureSize alone. If it drops from 2048 to 1024, these two
    // lines bring the render texture and cube map sizes down with it.
    caps.maxRenderTextureSize = std::min(caps.maxRenderTextureSize, caps.maxTextureSize);
    caps.maxCubeMapSize = std::min(caps.maxCubeMapSize, caps.maxTextureSize);
    // Comes last because a workaround may have cleared hasFragmentPrograms, which decides between
    // level 10 and the levels above it.
    caps.shaderCaps = ShaderCapsD3D9(caps, d3dCaps);
}

// Needs the capability flags, texture units, sizes and video memory to be filled in already. The
// vendor branches run before the memory rules, because switching off fragment programs moves a
// board to the stricter memory limits. The device caps are not const: on NVIDIA boards below pixel
// shader 1.1 the vertex shader version is set to 0 in the caller's structure.
void ApplyD3D9DriverWorkarounds(GraphicsCaps& caps, D3DCAPS9& d3dCaps, DWORD vendorId, DWORD driverHigh,
                                DWORD driverLow)
{
    // The default is minus half of one 8-bit step: 1/255 halved is 1/510, about 0.00196. The ATI
    // and NVIDIA branches replace it.
    caps.rgbaEncodeBias = -1.0f / 510.0f;
    caps.d3dATITextureMatrixWorkaround = false;
    caps.d3dNVTextureMatrixWorkaround = false;
    caps.noRenderToCubemap = false;
    caps.noFullscreenAntialiasing = false;

    const bool hardwareTnL = (d3dCaps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
    const bool ps30 = d3dCaps.PixelShaderVersion >= D3DPS_VERSION(3, 0);
    if (vendorId == kVendorATI)
    {
        if (!ps30)
            caps.rgbaEncodeBias = -0.002392157f;
        else if (d3dCaps.MaxPixelShader30InstructionSlots >= 32768)
            caps.rgbaEncodeBias = -0.0019215686f;
        else
            caps.rgbaEncodeBias = -0.002588235f;
        // Wanted just with hardware transform and lighting; a board that transforms vertices in
        // software keeps the flag off. The NVIDIA test below differs in asking for exactly two
        // units.
        if (caps.maxTexUnits <= 3 && hardwareTnL)
            caps.d3dATITextureMatrixWorkaround = true;
    }
    else if (vendorId == kVendorNVIDIA)
    {
        caps.rgbaEncodeBias = -0.0018823529f;
        // Boards without pixel shaders run vertex shaders in software: mixed processing.
        if (d3dCaps.PixelShaderVersion < D3DPS_VERSION(1, 1))
            d3dCaps.VertexShaderVersion = 0;
        if (caps.maxTexUnits == 2 && hardwareTnL)
            caps.d3dNVTextureMatrixWorkaround = true;
        if (!ps30)
        {
            PrintConsole("D3D: disabling render to cubemap on pre-GeForce6\n");
            caps.noRenderToCubemap = true;
            // The limit is inclusive: driver 6.14.10.9147 still loses antialiasing, while
            // 6.14.10.9148 keeps it.
            if (VersionAtMost(driverHigh, driverLow, MakeVersionPart(6, 14), MakeVersionPart(10, 9147)))
            {
                PrintConsole("D3D: disabling fullscreen AA (buggy pre-GeForce6 driver)\n");
                caps.noFullscreenAntialiasing = true;
            }
        }
    }
    else if (vendorId == kVendorSiS)
    {
        if (caps.hasFragmentPrograms)
        {
            PrintConsole("D3D: disabling ps2.0 due to SiS bugs\n");
            // The reported pixel shader version stays as it is, so d3dHasPixelShaders does not
            // change, but the board now falls under the memory rules for boards without fragment
            // programs.
            caps.hasFragmentPrograms = false;
        }
    }
    else if (vendorId == kVendorIntel)
    {
        if (!caps.hasFragmentPrograms && caps.maxTextureSize > 1024)
        {
            PrintConsole("D3D: forcing max. texture size of 1024 on old Intel cards\n");
            caps.maxTextureSize = 1024;
            caps.maxRenderTextureSize = 1024;
            // Narrows the 1024 just set, so it has to come after it. Driver 6.14.10.3750 gets 512,
            // while 6.14.10.3751 keeps 1024.
            if (VersionBelow(driverHigh, driverLow, MakeVersionPart(6, 14), MakeVersionPart(10, 3751)))
            {
                PrintConsole("D3D: forcing max. render texture size of 512 on buggy Intel driver\n");
                caps.maxRenderTextureSize = 512;
            }
        }
    }
    else if (vendorId == kVendorS3)
    {
        if (caps.maxTexUnits <= 2)
        {
            PrintConsole("D3D: disable render textures on old S3 card\n");
            caps.supportsRenderTextureFormat[kRTFormatARGB32] = false;
            caps.hasRenderToTexture = false;
            caps.hasRenderToRectTexture = false;
        }
    }

    // Raises figures too low to be believed. This runs before the size limits below, so those see
    // the corrected amount: a reported 0 without fragment programs becomes 8 and then takes the
    // 16MB branch.
    if (caps.hasFragmentPrograms)
    {
        if (caps.videoMemoryMB < 32.0f)
        {
            PrintConsole("D3D: VRAM amount suspiciously low (less than 32MB for PS2.0 card)\n");
            caps.videoMemoryMB = 32.0f;
        }
    }
    else if (caps.videoMemoryMB < 8.0f)
    {
        PrintConsole("D3D: VRAM amount suspiciously low (less than 8MB)\n");
        caps.videoMemoryMB = 8.0f;
    }

    // Boards with fragment programs skip these limits whatever their memory. For the rest both
    // bounds are inclusive: 16 MB turns render textures and multisampling off, 24 or 32 MB keeps
    // them with a 512 limit on render textures, and 64 MB changes nothing.
    if (!caps.hasFragmentPrograms)
    {
        if (caps.videoMemoryMB <= 16.0f)
        {
            PrintConsole("D3D: forcing max. texture size of 1024, turning off render textures (16MB card)\n");
            caps.maxTextureSize = 1024;
            caps.supportsRenderTextureFormat[kRTFormatARGB32] = false;
            caps.hasRenderToTexture = false;
            caps.hasRenderToRectTexture = false;
            caps.hasMultisample = false;
        }
        else if (caps.videoMemoryMB <= 32.0f)
        {
            PrintConsole("D3D: forcing max. texture size of 1024 and RT size of 512 (32MB card)\n");
            caps.maxTextureSize = 1024;
            caps.maxRenderTextureSize = 512;
        }
    }
}
