#include "PlatformDependent/Win/d3d9/StandInProfiles.h"

#include "PlatformDependent/ReferenceRasterizer/ReferenceRasterizer.h"
#include "PlatformDependent/Win/DisplaySystem.h"

#include <cstring>

namespace
{
constexpr DWORD Type(D3DRESOURCETYPE type)
{
    // D3DRTYPE_TEXTURE is 3, so its bit is 8; the same shift must be used wherever resourceTypes
    // is tested.
    return 1u << type;
}

// Without the surface bit, a format given only these types serves textures but no standalone
// surface.
constexpr DWORD kTextureTypes = Type(D3DRTYPE_TEXTURE) | Type(D3DRTYPE_CUBETEXTURE) | Type(D3DRTYPE_VOLUMETEXTURE);
// Takes in 2D and cube textures besides surfaces, but not volumes: 2 | 8 | 32 = 42. Formats that
// also serve volume textures must add that bit themselves, which makes 58.
constexpr DWORD kSurfaceTypes = Type(D3DRTYPE_SURFACE) | Type(D3DRTYPE_TEXTURE) | Type(D3DRTYPE_CUBETEXTURE);

// Cuts text that does not fit and ends the result with a zero either way. The capacity must be at
// least 1, because capacity - 1 would wrap round at 0.
void CopyText(char* destination, std::size_t capacity, const std::string& text)
{
    // With a capacity of 32, a text of 40 characters keeps its first 31 and the zero goes to index
    // 31.
    const std::size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(destination, text.data(), length);
    destination[length] = '\0';
}
} // namespace

void SetStandInAdapterIdentity(StandInAdapterProfile& adapter, const std::string& description,
                               const std::string& driver, DWORD vendorId, const WORD version[4])
{
    D3DADAPTER_IDENTIFIER9& identifier = adapter.identifier;
    // The capacity comes from sizeof, which works only while these fields are character arrays;
    // for a pointer it would give the pointer's size.
    CopyText(identifier.Description, sizeof(identifier.Description), description);
    CopyText(identifier.Driver, sizeof(identifier.Driver), driver);
    CopyText(identifier.DeviceName, sizeof(identifier.DeviceName), "\\\\.\\DISPLAY1");
    identifier.VendorId = vendorId;
    // Version {9, 0, 0, 1} packs to a high part of 0x00090000 and a low part of 0x00000001. Each
    // upper part is widened to DWORD before the shift, since a WORD would be promoted to a signed
    // int and a part of 0x8000 or more would reach its sign bit.
    identifier.DriverVersion.HighPart = static_cast<std::int32_t>((static_cast<DWORD>(version[0]) << 16) | version[1]);
    identifier.DriverVersion.LowPart = (static_cast<DWORD>(version[2]) << 16) | version[3];
}

void RemoveStandInFormat(StandInAdapterProfile& adapter, D3DFORMAT format)
{
    // Drops each entry of the format, duplicates included, and changes nothing when there is none.
    // The modes and the desktop keep the format if they use it.
    std::erase_if(adapter.formats, [format](const StandInFormatSupport& entry) { return entry.format == format; });
}

StandInAdapterProfile MakeStandInReferenceAdapter()
{
    StandInAdapterProfile adapter;
    const WORD version[4] = {9, 0, 0, 1};
    SetStandInAdapterIdentity(adapter, "Quarn Direct3D 9 stand-in", "quarn_d3d9_standin.dll", 0x0000, version);

    D3DCAPS9& caps = adapter.caps;
    caps.DeviceType = D3DDEVTYPE_REF;
    caps.AdapterOrdinal = 0;
    caps.Caps2 = D3DCAPS2_CANAUTOGENMIPMAP | D3DCAPS2_DYNAMICTEXTURES;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    // What the reference rasteriser's clipper keeps whatever the viewport.
    caps.GuardBandLeft = caps.GuardBandTop = -ReferenceRasterizer::kGuardBandPixels;
    caps.GuardBandRight = caps.GuardBandBottom = ReferenceRasterizer::kGuardBandPixels;
    // Every stencil operation (KEEP to DECR, bits 0x1 to 0x80) and two-sided stencil (0x100);
    // BLENDOP (0x800) and separate alpha blending (0x20000).
    caps.StencilCaps = 0x1FF;
    caps.PrimitiveMiscCaps |= 0x800 | 0x20000;
    caps.RasterCaps = D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_ANISOTROPY | D3DPRASTERCAPS_SCISSORTEST |
                      D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS | D3DPRASTERCAPS_DEPTHBIAS;
    // Every compare function.
    caps.ZCmpCaps = 0xFF;
    caps.AlphaCmpCaps = 0xFF;
    const DWORD blends = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR | D3DPBLENDCAPS_INVSRCCOLOR |
                         D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA | D3DPBLENDCAPS_DESTALPHA |
                         D3DPBLENDCAPS_INVDESTALPHA | D3DPBLENDCAPS_DESTCOLOR | D3DPBLENDCAPS_INVDESTCOLOR |
                         D3DPBLENDCAPS_SRCALPHASAT | D3DPBLENDCAPS_BLENDFACTOR;
    caps.SrcBlendCaps = blends;
    caps.DestBlendCaps = blends;
    // POW2 together with NONPOW2CONDITIONAL says that other sizes are taken under restrictions.
    // POW2 alone would rule them out, and neither bit would promise them without limits.
    caps.TextureCaps = D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL | D3DPTEXTURECAPS_ALPHA |
                       D3DPTEXTURECAPS_PROJECTED | D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_VOLUMEMAP |
                       D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPVOLUMEMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
    const DWORD addressing = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                             D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_MIRRORONCE;
    caps.TextureAddressCaps = addressing;
    caps.VolumeTextureAddressCaps = addressing;
    caps.MaxTextureWidth = 4096;
    caps.MaxTextureHeight = 4096;
    caps.MaxVolumeExtent = 256;
    caps.MaxTextureRepeat = 8192;
    caps.MaxTextureAspectRatio = 4096;
    caps.MaxAnisotropy = 16;
    caps.MaxVertexW = 1.0e10f;
    // Every texture operation up to linear interpolation.
    caps.TextureOpCaps = 0x03FFFFFF;
    caps.MaxTextureBlendStages = 8;
    caps.MaxSimultaneousTextures = 8;
    caps.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                                D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER | D3DVTXPCAPS_TEXGEN_SPHEREMAP;
    caps.MaxActiveLights = 8;
    caps.MaxUserClipPlanes = 6;
    caps.MaxPointSize = 64.0f;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.MaxStreams = 16;
    caps.MaxStreamStride = 255;
    caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    caps.MaxVertexShaderConst = 256;
    caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    caps.PixelShader1xMaxValue = 1.0f;
    caps.NumberOfAdaptersInGroup = 1;
    caps.NumSimultaneousRTs = 1;
    // These three are the least that shader version 2.0 guarantees, so no extended 2.x profile is
    // implied.
    caps.VS20NumTemps = 12;
    caps.PS20NumTemps = 12;
    caps.PS20NumInstructionSlots = 96;

    // Agrees with the reference DeviceType above: a caller asking for the hardware type must find
    // none.
    adapter.hasHardwareDevice = false;
    // Usage masks list what may be asked for, not what is required, so a format can still be used
    // with no usage at all.
    const DWORD renderTarget = D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP | D3DUSAGE_DYNAMIC;
    const DWORD plain = D3DUSAGE_AUTOGENMIPMAP | D3DUSAGE_DYNAMIC;
    // Support is the pair of masks in a row. R5G6B5, for instance, serves all three texture types
    // but is no render target, the DXT formats have no volume textures or automatic mip maps, and
    // the depth formats exist only as depth-stencil surfaces.
    adapter.formats = {
        {D3DFMT_A8R8G8B8, kSurfaceTypes | Type(D3DRTYPE_VOLUMETEXTURE), renderTarget},
        {D3DFMT_X8R8G8B8, kSurfaceTypes | Type(D3DRTYPE_VOLUMETEXTURE), renderTarget},
        {D3DFMT_R5G6B5, kTextureTypes, plain},
        {D3DFMT_X1R5G5B5, kTextureTypes, plain},
        {D3DFMT_A1R5G5B5, kTextureTypes, plain},
        {D3DFMT_A4R4G4B4, kTextureTypes, plain},
        {D3DFMT_A8, kTextureTypes, plain},
        {D3DFMT_L8, kTextureTypes, plain},
        {D3DFMT_A8L8, kTextureTypes, plain},
        {D3DFMT_L16, kTextureTypes, plain},
        {D3DFMT_DXT1, Type(D3DRTYPE_TEXTURE) | Type(D3DRTYPE_CUBETEXTURE), D3DUSAGE_DYNAMIC},
        {D3DFMT_DXT3, Type(D3DRTYPE_TEXTURE) | Type(D3DRTYPE_CUBETEXTURE), D3DUSAGE_DYNAMIC},
        {D3DFMT_DXT5, Type(D3DRTYPE_TEXTURE) | Type(D3DRTYPE_CUBETEXTURE), D3DUSAGE_DYNAMIC},
        {D3DFMT_R32F, kSurfaceTypes, D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC},
        {D3DFMT_A16B16G16R16F, kSurfaceTypes, D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC},
        {D3DFMT_D16, Type(D3DRTYPE_SURFACE), D3DUSAGE_DEPTHSTENCIL},
        {D3DFMT_D24S8, Type(D3DRTYPE_SURFACE), D3DUSAGE_DEPTHSTENCIL},
        {D3DFMT_D24X8, Type(D3DRTYPE_SURFACE), D3DUSAGE_DEPTHSTENCIL},
    };
    // The desktop is not set here: it keeps the structure's default, 1024 x 768 at 60 Hz, which
    // equals the last of these modes. Change the two together.
    adapter.modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}};
    adapter.multisampleTypes = {2, 4};
    return adapter;
}

namespace
{
// Width and height are cast to unsigned, so callers must first refuse values that are not
// positive; -1 would become 4294967295.
D3DDISPLAYMODE ToDisplayMode(const SystemDisplayMode& mode)
{
    // Windows reports 0 or 1 for the hardware's default rate, so neither is a real frequency; 75
    // stays 75, while 1 becomes 60.
    const UINT refresh = mode.refreshRate > 1 ? static_cast<UINT>(mode.refreshRate) : 60;
    // Depths other than 16 all become X8R8G8B8, so a 24-bit and a 32-bit mode of the same size and
    // rate give two equal entries.
    const D3DFORMAT format = mode.bitsPerPixel == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    return {static_cast<UINT>(mode.width), static_cast<UINT>(mode.height), refresh, format};
}
} // namespace

StandInAdapterProfile MakeStandInPlayerAdapter(DisplaySystem* display)
{
    StandInAdapterProfile adapter = MakeStandInReferenceAdapter();
    if (display == nullptr)
        return adapter;
    const SystemDisplayMode desktop = display->GetDesktopMode();
    // Tested before anything is replaced, so an early return hands back a complete reference
    // adapter rather than a mixture.
    if (desktop.width <= 0 || desktop.height <= 0)
        return adapter;
    adapter.desktop = ToDisplayMode(desktop);
    // The reference modes must go first, or the list would offer sizes the display never reported.
    // If the display lists no usable mode, the list stays empty.
    adapter.modes.clear();
    for (const SystemDisplayMode& mode : display->ListModes())
    {
        if (mode.width > 0 && mode.height > 0)
            adapter.modes.push_back(ToDisplayMode(mode));
    }
    return adapter;
}
