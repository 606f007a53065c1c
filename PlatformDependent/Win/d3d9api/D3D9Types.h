/*
 * Supplies the vocabulary in which callers and a Direct3D 9 implementation talk: fixed-width
 * scalars, result codes, flag bits, enumerations and plain structures. The enumerations have fixed
 * underlying types, so a field of such a type has the same size as the integer it stands for. The
 * structures have no default values, so whoever creates one must fill it before it is read.
 * Capability bits are tested against the matching field of D3DCAPS9, and results are judged by
 * their sign. Apart from a few constexpr helpers there is no code to run.
 */
#pragma once
// The numbers, enumerations and structures of the Direct3D 9 interface that the device
// uses, with Direct3D's documented values and layouts. Our own declarations: the
// platform's headers do not exist here, and the stand-in behind D3D9Interfaces.h is
// what answers the calls.

#include <cstdint>

// Fixed-width types keep the layouts on platforms where unsigned long has 64 bits.
typedef std::uint32_t DWORD;
typedef std::uint32_t UINT;
// Four bytes wide, unlike C++'s bool, which matters for the layout of D3DPRESENT_PARAMETERS.
typedef std::int32_t BOOL;
typedef std::uint16_t WORD;
typedef std::uint8_t BYTE;
// Negative values are failures.
typedef std::int32_t HRESULT;
// Packed as alpha, red, green, blue from the top byte down, so opaque red is 0xFFFF0000.
typedef std::uint32_t D3DCOLOR;

// Test results with this pair rather than against S_OK, since S_FALSE and D3DOK_NOAUTOGEN are
// successes too.
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }

// The set top bit makes the result negative: code 2156 is 0x86C and gives 0x8876086C. Codes must
// fit in the low 16 bits, or they would disturb the facility part.
constexpr HRESULT MakeD3DError(std::uint32_t code) { return static_cast<HRESULT>(0x88760000u | code); }
// The same facility with the top bit clear, so the value is a success: 2159 gives 0x0876086F.
constexpr HRESULT MakeD3DStatus(std::uint32_t code) { return static_cast<HRESULT>(0x08760000u | code); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// The literal does not fit in a signed 32-bit integer; the cast reinterprets it as the negative
// value that FAILED looks for.
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT D3D_OK = S_OK;
// A success code: the texture was created, but its mip levels will not be generated automatically.
constexpr HRESULT D3DOK_NOAUTOGEN = MakeD3DStatus(2159);
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeD3DError(2072);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = MakeD3DError(2073);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = MakeD3DError(2074);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = MakeD3DError(2075);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = MakeD3DError(2076);
constexpr HRESULT D3DERR_TOOMANYOPERATIONS = MakeD3DError(2077);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREFILTER = MakeD3DError(2078);
constexpr HRESULT D3DERR_UNSUPPORTEDFACTORVALUE = MakeD3DError(2079);
constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = MakeD3DError(2081);
constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = MakeD3DError(2082);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREPALETTE = MakeD3DError(2086);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeD3DError(2087);
constexpr HRESULT D3DERR_NOTFOUND = MakeD3DError(2150);
constexpr HRESULT D3DERR_MOREDATA = MakeD3DError(2151);
// While the device is lost a reset cannot succeed; D3DERR_DEVICENOTRESET tells the caller that one
// may now be tried.
constexpr HRESULT D3DERR_DEVICELOST = MakeD3DError(2152);
constexpr HRESULT D3DERR_DEVICENOTRESET = MakeD3DError(2153);
constexpr HRESULT D3DERR_NOTAVAILABLE = MakeD3DError(2154);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeD3DError(380);
constexpr HRESULT D3DERR_INVALIDDEVICE = MakeD3DError(2155);
constexpr HRESULT D3DERR_INVALIDCALL = MakeD3DError(2156);
constexpr HRESULT D3DERR_DRIVERINVALIDCALL = MakeD3DError(2157);
// The answer to a call that was told by D3DLOCK_DONOTWAIT not to block.
constexpr HRESULT D3DERR_WASSTILLDRAWING = MakeD3DError(540);

constexpr UINT D3D_SDK_VERSION = 32;
constexpr UINT D3DADAPTER_DEFAULT = 0;

// The first character goes into the lowest byte, so 'D', 'X', 'T', '1' gives 0x31545844 and reads
// in order in little-endian memory. The casts through BYTE keep a negative char from spreading its
// sign into the higher bytes.
constexpr DWORD MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

// Channel names of the packed integer formats run from the highest bit to the lowest. A
// little-endian A8R8G8B8 texel therefore lies in memory as blue, green, red, alpha, which is why
// ReadReferenceTexel takes red from bit 16.
enum D3DFORMAT : DWORD
{
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    // The X bits carry no data; ReadReferenceTexel reports alpha 1 for such formats instead of
    // reading them.
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_A8 = 28,
    D3DFMT_A8R3G3B2 = 29,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_A2B10G10R10 = 31,
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_X8B8G8R8 = 33,
    D3DFMT_G16R16 = 34,
    D3DFMT_A2R10G10B10 = 35,
    D3DFMT_A16B16G16R16 = 36,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_A4L4 = 52,
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D16 = 80,
    D3DFMT_L16 = 81,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    D3DFMT_R16F = 111,
    D3DFMT_G16R16F = 112,
    D3DFMT_A16B16G16R16F = 113,
    D3DFMT_R32F = 114,
    D3DFMT_G32R32F = 115,
    D3DFMT_A32B32G32R32F = 116,
    D3DFMT_VERTEXDATA = 100,
    // Four-character codes lie far above the numbered formats, so a table indexed by format cannot
    // cover them. Their data comes in 4 x 4 blocks, so size and pitch have to be worked out per
    // block, not per texel.
    D3DFMT_DXT1 = MakeFourCC('D', 'X', 'T', '1'),
    D3DFMT_DXT3 = MakeFourCC('D', 'X', 'T', '3'),
    D3DFMT_DXT5 = MakeFourCC('D', 'X', 'T', '5'),
};

// The pool decides what happens when the device is reset: resources in D3DPOOL_DEFAULT must be
// released first, while the other pools survive it.
enum D3DPOOL : DWORD
{
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};

enum D3DDEVTYPE : DWORD
{
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
    D3DDEVTYPE_SW = 3,
    D3DDEVTYPE_NULLREF = 4,
};

enum D3DRESOURCETYPE : DWORD
{
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

// Draw calls count primitives, not vertices. Ten triangles need 30 vertices as a list but 12 as a
// strip or fan; ten lines need 20 as a list and 11 as a strip.
enum D3DPRIMITIVETYPE : DWORD
{
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

// Usage values are single bits and are combined with OR.
constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr DWORD D3DUSAGE_WRITEONLY = 0x8;
constexpr DWORD D3DUSAGE_SOFTWAREPROCESSING = 0x10;
constexpr DWORD D3DUSAGE_DONOTCLIP = 0x20;
constexpr DWORD D3DUSAGE_POINTS = 0x40;
constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;
constexpr DWORD D3DUSAGE_AUTOGENMIPMAP = 0x400;

constexpr DWORD D3DLOCK_READONLY = 0x10;
constexpr DWORD D3DLOCK_NOSYSLOCK = 0x800;
// The caller promises not to touch data that earlier draws still use, so the lock need not wait;
// D3DLOCK_DISCARD instead gives up the whole old contents.
constexpr DWORD D3DLOCK_NOOVERWRITE = 0x1000;
constexpr DWORD D3DLOCK_DISCARD = 0x2000;
constexpr DWORD D3DLOCK_DONOTWAIT = 0x4000;

// Capability bits the device reads.
constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;
// Capability bits have a meaning just within their own field. 0x2000, for instance, is the mip
// bias in RasterCaps, volume textures in TextureCaps and the blend factor in the blend fields.
constexpr DWORD D3DDEVCAPS_PUREDEVICE = 0x00100000;
constexpr DWORD D3DCAPS2_CANAUTOGENMIPMAP = 0x40000000;
constexpr DWORD D3DCAPS2_DYNAMICTEXTURES = 0x20000000;
constexpr DWORD D3DPRASTERCAPS_MIPMAPLODBIAS = 0x00002000;
constexpr DWORD D3DPRASTERCAPS_ANISOTROPY = 0x00020000;
constexpr DWORD D3DPRASTERCAPS_SCISSORTEST = 0x01000000;
constexpr DWORD D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS = 0x02000000;
constexpr DWORD D3DPRASTERCAPS_DEPTHBIAS = 0x04000000;
// A restriction rather than an ability: when set, texture sizes must be powers of two, unless
// D3DPTEXTURECAPS_NONPOW2CONDITIONAL loosens the rule for some uses.
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x00000002;
constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x00000004;
constexpr DWORD D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x00000100;
constexpr DWORD D3DPTEXTURECAPS_PROJECTED = 0x00000400;
constexpr DWORD D3DPTEXTURECAPS_CUBEMAP = 0x00000800;
constexpr DWORD D3DPTEXTURECAPS_VOLUMEMAP = 0x00002000;
constexpr DWORD D3DPTEXTURECAPS_MIPMAP = 0x00004000;
constexpr DWORD D3DPTEXTURECAPS_MIPVOLUMEMAP = 0x00008000;
constexpr DWORD D3DPTEXTURECAPS_MIPCUBEMAP = 0x00010000;
constexpr DWORD D3DPTADDRESSCAPS_WRAP = 0x01;
constexpr DWORD D3DPTADDRESSCAPS_MIRROR = 0x02;
constexpr DWORD D3DPTADDRESSCAPS_CLAMP = 0x04;
constexpr DWORD D3DPTADDRESSCAPS_BORDER = 0x08;
// Breaks the pattern of the four bits above. They equal 1 << (mode - 1), but mode 5 would give
// 0x10 and not 0x20, so these bits cannot be computed from D3DTEXTUREADDRESS.
constexpr DWORD D3DPTADDRESSCAPS_MIRRORONCE = 0x20;
constexpr DWORD D3DPBLENDCAPS_ZERO = 0x0001;
constexpr DWORD D3DPBLENDCAPS_ONE = 0x0002;
constexpr DWORD D3DPBLENDCAPS_SRCCOLOR = 0x0004;
constexpr DWORD D3DPBLENDCAPS_INVSRCCOLOR = 0x0008;
constexpr DWORD D3DPBLENDCAPS_SRCALPHA = 0x0010;
constexpr DWORD D3DPBLENDCAPS_INVSRCALPHA = 0x0020;
constexpr DWORD D3DPBLENDCAPS_DESTALPHA = 0x0040;
constexpr DWORD D3DPBLENDCAPS_INVDESTALPHA = 0x0080;
constexpr DWORD D3DPBLENDCAPS_DESTCOLOR = 0x0100;
constexpr DWORD D3DPBLENDCAPS_INVDESTCOLOR = 0x0200;
constexpr DWORD D3DPBLENDCAPS_SRCALPHASAT = 0x0400;
constexpr DWORD D3DPBLENDCAPS_BLENDFACTOR = 0x2000;
// The same bit as D3DTexOpCapsBit(D3DTOP_DOTPRODUCT3), 1 << 23.
constexpr DWORD D3DTEXOPCAPS_DOTPRODUCT3 = 0x00800000;
constexpr DWORD D3DVTXPCAPS_TEXGEN = 0x00000001;
constexpr DWORD D3DVTXPCAPS_MATERIALSOURCE7 = 0x00000002;
constexpr DWORD D3DVTXPCAPS_DIRECTIONALLIGHTS = 0x00000008;
constexpr DWORD D3DVTXPCAPS_POSITIONALLIGHTS = 0x00000010;
constexpr DWORD D3DVTXPCAPS_LOCALVIEWER = 0x00000020;
constexpr DWORD D3DVTXPCAPS_TEXGEN_SPHEREMAP = 0x00000100;
constexpr DWORD D3DPRESENT_INTERVAL_DEFAULT = 0x00000000;
constexpr DWORD D3DPRESENT_INTERVAL_ONE = 0x00000001;
// A flag in the top bit, not a count of refreshes, so intervals must not be compared by size.
constexpr DWORD D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;

constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x02;
constexpr DWORD D3DCREATE_MULTITHREADED = 0x04;
constexpr DWORD D3DCREATE_PUREDEVICE = 0x10;
// A device is created with exactly one of the software, hardware and mixed vertex processing
// flags.
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

// Starts at 1, so a zeroed D3DPRESENT_PARAMETERS does not yet hold a valid swap effect.
enum D3DSWAPEFFECT : DWORD
{
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
};

enum D3DBACKBUFFER_TYPE : DWORD
{
    D3DBACKBUFFER_TYPE_MONO = 0,
    D3DBACKBUFFER_TYPE_LEFT = 1,
    D3DBACKBUFFER_TYPE_RIGHT = 2,
};

// 0 none, 1 non-maskable with quality levels, 2 to 16 samples.
typedef DWORD D3DMULTISAMPLE_TYPE;
constexpr D3DMULTISAMPLE_TYPE D3DMULTISAMPLE_NONE = 0;
constexpr D3DMULTISAMPLE_TYPE D3DMULTISAMPLE_NONMASKABLE = 1;
constexpr D3DMULTISAMPLE_TYPE D3DMULTISAMPLE_16_SAMPLES = 16;

// Version 2.0 gives 0xFFFE0200. Within one kind of shader a plain integer comparison orders
// versions, as long as the minor number stays below 256.
constexpr DWORD D3DVS_VERSION(int major, int minor)
{
    return 0xFFFE0000u | (static_cast<DWORD>(major) << 8) | static_cast<DWORD>(minor);
}
// The prefix differs from that of vertex shaders, so any pixel version compares greater than any
// vertex version; compare each with its own field in D3DCAPS9.
constexpr DWORD D3DPS_VERSION(int major, int minor)
{
    return 0xFFFF0000u | (static_cast<DWORD>(major) << 8) | static_cast<DWORD>(minor);
}

// The adapter capabilities: the fields the device reads and those it passes on, in
// Direct3D's order.
struct D3DCAPS9
{
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD Caps2;
    DWORD Caps3;
    DWORD PresentationIntervals;
    DWORD CursorCaps;
    DWORD DevCaps;
    DWORD PrimitiveMiscCaps;
    DWORD RasterCaps;
    DWORD ZCmpCaps;
    DWORD SrcBlendCaps;
    DWORD DestBlendCaps;
    DWORD AlphaCmpCaps;
    DWORD ShadeCaps;
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    DWORD CubeTextureFilterCaps;
    DWORD VolumeTextureFilterCaps;
    DWORD TextureAddressCaps;
    DWORD VolumeTextureAddressCaps;
    DWORD LineCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxVolumeExtent;
    DWORD MaxTextureRepeat;
    DWORD MaxTextureAspectRatio;
    DWORD MaxAnisotropy;
    float MaxVertexW;
    float GuardBandLeft;
    float GuardBandTop;
    float GuardBandRight;
    float GuardBandBottom;
    float ExtentsAdjust;
    DWORD StencilCaps;
    DWORD FVFCaps;
    DWORD TextureOpCaps;
    // Blend stages and simultaneous textures are separate limits: an adapter may offer more stages
    // than textures to bind.
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD VertexProcessingCaps;
    DWORD MaxActiveLights;
    DWORD MaxUserClipPlanes;
    DWORD MaxVertexBlendMatrices;
    DWORD MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    DWORD MaxPrimitiveCount;
    // A value no greater than 0xFFFF means that 32-bit indices are not supported.
    DWORD MaxVertexIndex;
    DWORD MaxStreams;
    DWORD MaxStreamStride;
    // Compare with a D3DVS_VERSION value, and PixelShaderVersion with a D3DPS_VERSION value.
    DWORD VertexShaderVersion;
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
    float PixelShader1xMaxValue;
    DWORD DevCaps2;
    float MaxNpatchTessellationLevel;
    // Holds its place so that the fields after it keep their offsets.
    DWORD Reserved5;
    UINT MasterAdapterOrdinal;
    UINT AdapterOrdinalInGroup;
    UINT NumberOfAdaptersInGroup;
    DWORD DeclTypes;
    DWORD NumSimultaneousRTs;
    DWORD StretchRectFilterCaps;
    DWORD VS20CapsFlags;
    int VS20DynamicFlowControlDepth;
    int VS20NumTemps;
    int VS20StaticFlowControlDepth;
    DWORD PS20CapsFlags;
    int PS20DynamicFlowControlDepth;
    int PS20NumTemps;
    int PS20StaticFlowControlDepth;
    int PS20NumInstructionSlots;
    DWORD VertexTextureFilterCaps;
    DWORD MaxVShaderInstructionsExecuted;
    DWORD MaxPShaderInstructionsExecuted;
    DWORD MaxVertexShader30InstructionSlots;
    DWORD MaxPixelShader30InstructionSlots;
};

// The two halves of a 64-bit number. To join them, widen HighPart before shifting it by 32;
// LowPart is unsigned, so it adds no stray sign bits.
struct LARGE_INTEGER_PARTS
{
    DWORD LowPart;
    std::int32_t HighPart;
};

struct D3DADAPTER_IDENTIFIER9
{
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    LARGE_INTEGER_PARTS DriverVersion;
    DWORD VendorId;
    DWORD DeviceId;
    DWORD SubSysId;
    DWORD Revision;
    BYTE DeviceIdentifier[16];
    DWORD WHQLLevel;
};

struct D3DDISPLAYMODE
{
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

struct D3DVERTEXBUFFER_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    // In bytes, not in vertices.
    UINT Size;
    DWORD FVF;
};

struct D3DINDEXBUFFER_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    // In bytes: 300 indices of D3DFMT_INDEX16 take 600.
    UINT Size;
};

// One byte wide, to fit the Type field of D3DVERTEXELEMENT9. D3DCOLOR and UBYTE4 both take four
// bytes, but the first is scaled to 0 to 1 and the second keeps its whole numbers.
enum D3DDECLTYPE : BYTE
{
    D3DDECLTYPE_FLOAT1 = 0,
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_FLOAT4 = 3,
    D3DDECLTYPE_D3DCOLOR = 4,
    D3DDECLTYPE_UBYTE4 = 5,
    D3DDECLTYPE_SHORT2 = 6,
    D3DDECLTYPE_SHORT4 = 7,
    D3DDECLTYPE_UNUSED = 17,
};

enum D3DDECLUSAGE : BYTE
{
    D3DDECLUSAGE_POSITION = 0,
    D3DDECLUSAGE_BLENDWEIGHT = 1,
    D3DDECLUSAGE_BLENDINDICES = 2,
    D3DDECLUSAGE_NORMAL = 3,
    D3DDECLUSAGE_PSIZE = 4,
    D3DDECLUSAGE_TEXCOORD = 5,
    D3DDECLUSAGE_TANGENT = 6,
    D3DDECLUSAGE_BINORMAL = 7,
    D3DDECLUSAGE_TESSFACTOR = 8,
    // Marks positions that are already transformed and so bypass vertex processing.
    D3DDECLUSAGE_POSITIONT = 9,
    D3DDECLUSAGE_COLOR = 10,
    D3DDECLUSAGE_FOG = 11,
    D3DDECLUSAGE_DEPTH = 12,
    D3DDECLUSAGE_SAMPLE = 13,
};

constexpr BYTE D3DDECLMETHOD_DEFAULT = 0;

// Describes one vertex attribute; a declaration is an array of these closed by D3DDECL_END, so a
// reader stops at stream 0xFF. Offsets count bytes within the stream: after a FLOAT3 position at
// 0, a D3DCOLOR lies at 12 and texture coordinates at 16.
struct D3DVERTEXELEMENT9
{
    WORD Stream;
    WORD Offset;
    BYTE Type;
    BYTE Method;
    BYTE Usage;
    BYTE UsageIndex;
};

// The element that ends a declaration.
constexpr D3DVERTEXELEMENT9 D3DDECL_END = {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};

// Two 16-bit and four 8-bit fields add up to 8 bytes; the check stops the build if a change brings
// in padding or another field.
static_assert(sizeof(D3DVERTEXELEMENT9) == 8);

struct D3DPRESENT_PARAMETERS
{
    UINT BackBufferWidth;
    // In windowed mode a zero width or height takes the size of the window's client area.
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    // An untyped pointer, since no window handle type is declared here.
    void* hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    // Matters when EnableAutoDepthStencil is nonzero.
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    // Must be 0 in windowed mode.
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

struct D3DSURFACE_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
};

// Right and bottom are exclusive: left 4 and right 8 cover four columns.
struct RECT
{
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// Pitch is the distance in bytes from one row to the next, or between rows of blocks for DXT
// formats. Step by it and not by width times texel size, as rows may be padded.
struct D3DLOCKED_RECT
{
    std::int32_t Pitch;
    void* pBits;
};

// Right, Bottom and Back are exclusive. The depth pair comes last, so a brace list in the order of
// near corner, then far corner would fill the wrong fields.
struct D3DBOX
{
    UINT Left;
    UINT Top;
    UINT Right;
    UINT Bottom;
    UINT Front;
    UINT Back;
};

// Texel (x, y, z) lies at pBits + z * SlicePitch + y * RowPitch + x * texel size, for formats that
// store whole texels.
struct D3DLOCKED_BOX
{
    std::int32_t RowPitch;
    std::int32_t SlicePitch;
    void* pBits;
};

struct D3DVOLUME_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Width;
    UINT Height;
    UINT Depth;
};

// Runs from 0 without gaps, so a face can serve as an array index; halving it gives the axis, and
// an odd value means the negative side.
enum D3DCUBEMAP_FACES : DWORD
{
    D3DCUBEMAP_FACE_POSITIVE_X = 0,
    D3DCUBEMAP_FACE_NEGATIVE_X = 1,
    D3DCUBEMAP_FACE_POSITIVE_Y = 2,
    D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
    D3DCUBEMAP_FACE_POSITIVE_Z = 4,
    D3DCUBEMAP_FACE_NEGATIVE_Z = 5,
};

enum D3DSAMPLERSTATETYPE : DWORD
{
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    // A float passed through a DWORD parameter: its bits must be copied, since a numeric
    // conversion would lose the fraction and the sign.
    D3DSAMP_MIPMAPLODBIAS = 8,
    // Names the most detailed level allowed, not the last: 0 permits all levels, and 2 skips the
    // two largest. SampleReference2D uses it as its base level.
    D3DSAMP_MAXMIPLEVEL = 9,
    D3DSAMP_MAXANISOTROPY = 10,
    D3DSAMP_SRGBTEXTURE = 11,
    D3DSAMP_ELEMENTINDEX = 12,
    D3DSAMP_DMAPOFFSET = 13,
};

enum D3DTEXTUREADDRESS : DWORD
{
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
    D3DTADDRESS_MIRRORONCE = 5,
};

enum D3DTEXTUREFILTERTYPE : DWORD
{
    // As a mip filter this turns the level chain off. For the other two filters, the reference
    // sampler treats it like D3DTEXF_POINT.
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};

// Minification bits start at bit 8, mip bits at 16 and magnification bits at 24, so one field
// describes all three filters.
constexpr DWORD D3DPTFILTERCAPS_MINFPOINT = 0x00000100;
constexpr DWORD D3DPTFILTERCAPS_MINFLINEAR = 0x00000200;
constexpr DWORD D3DPTFILTERCAPS_MINFANISOTROPIC = 0x00000400;
constexpr DWORD D3DPTFILTERCAPS_MIPFPOINT = 0x00010000;
constexpr DWORD D3DPTFILTERCAPS_MIPFLINEAR = 0x00020000;
constexpr DWORD D3DPTFILTERCAPS_MAGFPOINT = 0x01000000;
constexpr DWORD D3DPTFILTERCAPS_MAGFLINEAR = 0x02000000;
constexpr DWORD D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x04000000;

enum D3DTEXTUREOP : DWORD
{
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    D3DTOP_DOTPRODUCT3 = 24,
    // This operation and D3DTOP_LERP take a third argument besides the usual two.
    D3DTOP_MULTIPLYADD = 25,
    D3DTOP_LERP = 26,
};

// The texture-operation capability bit of an operation.
constexpr DWORD D3DTexOpCapsBit(D3DTEXTUREOP op)
{
    // D3DTOP_DISABLE gives bit 0 and D3DTOP_LERP bit 25. The operation must lie between 1 and 32,
    // because 0 would shift by an impossible count.
    return 1u << (op - 1);
}

constexpr DWORD D3DTA_DIFFUSE = 0x0;
// In stage 0 there is no earlier result, so this reads the diffuse colour.
constexpr DWORD D3DTA_CURRENT = 0x1;
constexpr DWORD D3DTA_TEXTURE = 0x2;
constexpr DWORD D3DTA_TFACTOR = 0x3;
constexpr DWORD D3DTA_SPECULAR = 0x4;
constexpr DWORD D3DTA_TEMP = 0x5;
// A modifier to be combined by OR with one of the sources above: the inverted texture is 0x2 |
// 0x10 = 0x12. Mask with 0xF to get the source back.
constexpr DWORD D3DTA_COMPLEMENT = 0x10;
// Copies alpha into all channels; it may be joined with D3DTA_COMPLEMENT, so the inverted texture
// alpha is 0x32.
constexpr DWORD D3DTA_ALPHAREPLICATE = 0x20;
