// Random primitives drawn by the stand-in device through the reference rasteriser into
// small surfaces: vertices (any bits, so NaN, infinities and huge values too), indices,
// render and sampler states, viewport, scissor, the target and depth formats, and a pixel
// program from a fixed set. Bytes after those may switch to the fixed-function pipeline
// (transforms, lights, material, lighting and fog states) and the texture stages. Nothing may write outside a surface (the sanitizers watch),
// turn a non-finite value into an integer, or run without bound; every covered pixel must
// lie in the target.

#include "PlatformDependent/ReferenceRasterizer/ReferenceSampler.h"
#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/Win/d3d9/StandInProfiles.h"
#include "PlatformDependent/Win/d3d9/StandInShaderAssembler.h"
#include "Runtime/Graphics/DXTDecompression.h"
#include "Tools/fuzz/FuzzByteReader.h"
#include "Tools/fuzz/FuzzCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Reads the input from the front; past its end every read gives zeros.
class FuzzBytes : public FuzzByteReader
{
public:
    using FuzzByteReader::FuzzByteReader;
    // Takes the bits as they are, so NaN, infinities and denormals can come out; past the input's
    // end the result is 0.
    float Float()
    {
        const std::uint32_t bits = Word();
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
};

// Both programs pass the position through unchanged, so the vertex values are already clip-space
// coordinates. The second also writes the second colour and takes fog from the first colour's w.
const char* const kVertexPrograms[] = {
    "vs_2_0\ndcl_position v0\ndcl_color v1\ndcl_texcoord v2\nmov oPos, v0\nmov oD0, v1\nmov oT0, v2\n",
    "vs_1_1\ndcl_position v0\ndcl_color v1\ndcl_texcoord v2\nmov oPos, v0\nmov oD0, v1\nmov oD1, v2\n"
    "mov oT0, v2\nmov oFog, v1.w\n",
};
// Null means that no pixel program is set. The others cover a plain colour, a texture read,
// texkill with a written depth, a ps_1_1 program, and a read whose coordinates come from an
// earlier texel. The entry is picked by a byte modulo 6, so a longer table needs that number
// changed as well.
const char* const kPixelPrograms[] = {
    nullptr,
    "ps_2_0\ndcl v0\nmov oC0, v0\n",
    "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n",
    "ps_2_0\ndcl v0\ndcl t0\ntexkill t0\nmov oC0, v0\nmov oDepth, t0.x\n",
    "ps_1_1\ntex t0\nmul r0, t0, v0\n",
    "ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\ntexld r1, r0, s0\nmov oC0, r1\n",
};
const D3DFORMAT kTargetFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_R32F,
                                    D3DFMT_A16B16G16R16F};
// D3DFMT_UNKNOWN stands for a draw with no depth surface at all.
const D3DFORMAT kDepthFormats[] = {D3DFMT_UNKNOWN, D3DFMT_D16, D3DFMT_D24S8};
// Point lists are missing here because a byte from the input's tail chooses them and overrides
// this table.
const D3DPRIMITIVETYPE kPrimitiveTypes[] = {D3DPT_TRIANGLELIST, D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN,
                                            D3DPT_LINELIST, D3DPT_LINESTRIP};
// Render states the draw reads, set to values from the input (inside their enumerations,
// as the device refuses others).
const D3DRENDERSTATETYPE kStates[] = {D3DRS_CULLMODE,        D3DRS_ZFUNC,         D3DRS_ZWRITEENABLE,
                                      D3DRS_ALPHATESTENABLE, D3DRS_ALPHAFUNC,     D3DRS_ALPHAREF,
                                      D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,     D3DRS_DESTBLEND,
                                      D3DRS_COLORWRITEENABLE, D3DRS_FOGENABLE,    D3DRS_SCISSORTESTENABLE,
                                      D3DRS_SHADEMODE,       D3DRS_LASTPIXEL,     D3DRS_ZENABLE};

// Folds a byte into the state's enumeration. For the cull mode, byte 5 gives 1 + 5 % 3 = 3. The
// caller reads one byte per state in the order of kStates, so reordering that table changes what
// stored inputs mean.
DWORD StateValue(D3DRENDERSTATETYPE state, std::uint8_t byte)
{
    switch (state)
    {
        case D3DRS_CULLMODE: return 1 + byte % 3;
        case D3DRS_ZFUNC:
        case D3DRS_ALPHAFUNC: return 1 + byte % 8;
        // The values 1 to 15 run from D3DBLEND_ZERO to D3DBLEND_INVBLENDFACTOR.
        case D3DRS_SRCBLEND:
        case D3DRS_DESTBLEND: return 1 + byte % 15;
        case D3DRS_ALPHAREF: return byte;
        // Four bits, one for each colour channel that may be written.
        case D3DRS_COLORWRITEENABLE: return byte % 16;
        case D3DRS_SHADEMODE: return 1 + byte % 2;
        default: return byte % 2;
    }
}

struct FuzzVertex
{
    // 48 bytes, read in two ways: as three four-float elements at 0, 16 and 32 by the vertex
    // programs, or through the fixed-function declaration, whose last element ends at 40 + 8 = 48.
    // A change of size has to keep both declarations inside it.
    float values[12];
};

// A matrix from the input: the identity, small values, or any bits.
D3DMATRIX FuzzMatrix(FuzzBytes& in)
{
    D3DMATRIX matrix = {};
    // The kind also decides how much input is used: the identity reads nothing more, small values
    // read a byte per element and raw values a word per element. A small value lies from -4 to
    // just under 4; byte 160 gives (160 - 128) / 32 = 1.
    const std::uint8_t kind = in.Byte() % 3;
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            if (kind == 0)
                matrix.m[i][j] = i == j ? 1.0f : 0.0f;
            else if (kind == 1)
                matrix.m[i][j] = (static_cast<int>(in.Byte()) - 128) / 32.0f;
            else
                matrix.m[i][j] = in.Float();
        }
    }
    return matrix;
}

// Bytes below 200 give -5 to 4.95 in steps of 0.05, so 120 becomes 1; the other 56 values read a
// raw float. Once the input is used up each call gives -5, because that is where a zero byte
// lands.
float FuzzSmallFloat(FuzzBytes& in)
{
    const std::uint8_t kind = in.Byte();
    return kind < 200 ? (static_cast<int>(kind) - 100) / 20.0f : in.Float();
}

// The fixed-function vertex state: transforms, up to three lights, the material and the
// lighting, colour-source and fog states. Values the device refuses stay unset.
void SetFuzzFixedFunction(StandInDevice& device, FuzzBytes& in)
{
    // With no vertex program set, the device runs its fixed-function vertex stage, which reads the
    // states set below.
    device.SetVertexShader(nullptr);
    const D3DTRANSFORMSTATETYPE transforms[] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION};
    for (const D3DTRANSFORMSTATETYPE transform : transforms)
    {
        const D3DMATRIX matrix = FuzzMatrix(in);
        device.SetTransform(transform, &matrix);
    }
    const int lights = in.Byte() % 4;
    for (int index = 0; index < lights; ++index)
    {
        D3DLIGHT9 light = {};
        // 1 to 3 are the point, spot and directional light types.
        light.Type = static_cast<D3DLIGHTTYPE>(1 + in.Byte() % 3);
        // Every field after Type is a float, so the rest of the structure is filled as one array
        // from its first colour: (104 - 4) / 4 = 25 values.
        float* values = &light.Diffuse.r;
        for (std::size_t k = 0; k < (sizeof(D3DLIGHT9) - sizeof(D3DLIGHTTYPE)) / sizeof(float); ++k)
            values[k] = FuzzSmallFloat(in);
        // Turns a negative range positive; a NaN stays a NaN and still reaches the device.
        light.Range = std::fabs(light.Range);
        device.SetLight(static_cast<DWORD>(index), &light);
        device.LightEnable(static_cast<DWORD>(index), 1);
    }
    D3DMATERIAL9 material = {};
    // The material consists of floats alone, four colours and the power, which makes 17 values.
    float* values = &material.Diffuse.r;
    for (std::size_t k = 0; k < sizeof(D3DMATERIAL9) / sizeof(float); ++k)
        values[k] = FuzzSmallFloat(in);
    device.SetMaterial(&material);
    const DWORD switches[] = {D3DRS_LIGHTING, D3DRS_SPECULARENABLE, D3DRS_COLORVERTEX, D3DRS_LOCALVIEWER,
                              D3DRS_NORMALIZENORMALS, 48 /* RANGEFOGENABLE */};
    for (const DWORD state : switches)
        device.SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), in.Byte() % 2);
    const DWORD sources[] = {D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_SPECULARMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE,
                             D3DRS_EMISSIVEMATERIALSOURCE};
    // The three values choose the material, the first vertex colour or the second as the source.
    for (const DWORD state : sources)
        device.SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), in.Byte() % 3);
    device.SetRenderState(D3DRS_AMBIENT, in.Word());
    // 0 to 3 cover no fog, exponential, squared exponential and linear; the table mode below takes
    // the same values.
    device.SetRenderState(static_cast<D3DRENDERSTATETYPE>(140) /* FOGVERTEXMODE */, in.Byte() % 4);
    device.SetRenderState(D3DRS_FOGTABLEMODE, in.Byte() % 4);
    const DWORD fogValues[] = {D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY};
    // These states carry the bits of a float in a DWORD, so a raw word can also give the fog a NaN
    // or infinite distance or density.
    for (const DWORD state : fogValues)
        device.SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), in.Word());
}

// The states of the first three texture stages and their texture transforms.
void SetFuzzTextureStages(StandInDevice& device, FuzzBytes& in)
{
    // The texture stages take effect only while no pixel program is set, so whichever one was
    // chosen before is unset here.
    device.SetPixelShader(nullptr);
    device.SetRenderState(D3DRS_TEXTUREFACTOR, in.Word());
    // The remainder by 7 picks the source, from diffuse to the stage constant, and bits 0x10 and
    // 0x20 add the complement and alpha-replicate modifiers. Byte 0x12 is 18, so 18 % 7 = 4 with
    // 0x10 kept: the complemented specular colour.
    auto argument = [&in]() {
        const std::uint8_t byte = in.Byte();
        return static_cast<DWORD>(byte % 7) | (byte & 0x30u);
    };
    for (DWORD stage = 0; stage < 3; ++stage)
    {
        // 1 to 26 spans the whole of D3DTEXTUREOP, from D3DTOP_DISABLE to D3DTOP_LERP.
        device.SetTextureStageState(stage, D3DTSS_COLOROP, 1 + in.Byte() % 26);
        device.SetTextureStageState(stage, D3DTSS_ALPHAOP, 1 + in.Byte() % 26);
        const D3DTEXTURESTAGESTATETYPE arguments[] = {D3DTSS_COLORARG0, D3DTSS_COLORARG1, D3DTSS_COLORARG2,
                                                      D3DTSS_ALPHAARG0, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2};
        for (const D3DTEXTURESTAGESTATETYPE type : arguments)
            device.SetTextureStageState(stage, type, argument());
        device.SetTextureStageState(stage, D3DTSS_RESULTARG, in.Byte() % 2 == 0 ? D3DTA_CURRENT : D3DTA_TEMP);
        // The low half is a coordinate set from 0 to 7 and the high half a generation mode from 0
        // to 4, passthrough to sphere map. The vertex data has at most two sets, so many of these
        // indexes name one that is absent.
        device.SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX,
                                    (in.Byte() % 8u) | static_cast<DWORD>(in.Byte() % 5) << 16);
        // One byte gives both parts: the remainder by 5 is the coordinate count and the top bit
        // adds projection. 0x83 is 131, so it asks for a count of 1, projected.
        const std::uint8_t flags = in.Byte();
        device.SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS,
                                    (flags % 5u) | ((flags & 0x80) != 0 ? D3DTTFF_PROJECTED : 0u));
        device.SetTextureStageState(stage, D3DTSS_CONSTANT, in.Word());
        const D3DMATRIX matrix = FuzzMatrix(in);
        device.SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage), &matrix);
        // The bump-mapping matrix, scale and offset from the same values.
        const std::pair<D3DTEXTURESTAGESTATETYPE, float> bump[] = {
            {D3DTSS_BUMPENVMAT00, matrix.m[0][0]}, {D3DTSS_BUMPENVMAT01, matrix.m[0][1]},
            {D3DTSS_BUMPENVMAT10, matrix.m[1][0]}, {D3DTSS_BUMPENVMAT11, matrix.m[1][1]},
            {D3DTSS_BUMPENVLSCALE, matrix.m[2][0]}, {D3DTSS_BUMPENVLOFFSET, matrix.m[2][1]}};
        for (const auto& [type, value] : bump)
        {
            DWORD bits;
            // The bump states expect a float's bit pattern; converting the value to an integer
            // would change it, and is undefined for a NaN.
            std::memcpy(&bits, &value, sizeof(bits));
            device.SetTextureStageState(stage, type, bits);
        }
    }
}

// The program texts are constants, so a failure to assemble them comes from the assembler and not
// from the input, and it stops the run.
std::vector<DWORD> AssembleFuzzProgram(const char* text)
{
    const ShaderAssembly assembly = AssembleShaderText(text, std::strlen(text), false);
    FUZZ_CHECK(assembly.succeeded);
    return assembly.tokens;
}
} // namespace

// Builds a device, surfaces and states from one input, draws once, then checks the pixel counters
// and releases everything. The order of the reads is the input format: a read inserted midway
// shifts the meaning of all later bytes in stored inputs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzBytes in(data, size);
    StandInDevice* device = new StandInDevice(MakeStandInReferenceAdapter().caps);
    // Sides of 1 to 24 pixels keep the work of one draw small.
    const UINT width = 1 + in.Byte() % 24, height = 1 + in.Byte() % 24;
    IDirect3DSurface9* target = nullptr;
    FUZZ_CHECK(device->CreateRenderTarget(width, height, kTargetFormats[in.Byte() % 5], D3DMULTISAMPLE_NONE, 0, 1,
                                          &target, nullptr) == D3D_OK);
    device->SetRenderTarget(0, target);
    IDirect3DSurface9* depth = nullptr;
    const D3DFORMAT depthFormat = kDepthFormats[in.Byte() % 3];
    if (depthFormat != D3DFMT_UNKNOWN)
    {
        // The depth surface may be smaller than the target.
        const UINT depthWidth = 1 + in.Byte() % width, depthHeight = 1 + in.Byte() % height;
        FUZZ_CHECK(device->CreateDepthStencilSurface(depthWidth, depthHeight, depthFormat, D3DMULTISAMPLE_NONE, 0,
                                                     0, &depth, nullptr) == D3D_OK);
        device->SetDepthStencilSurface(depth);
        // Clears depth to 0, 0.25, 0.5, 0.75 or 1, so depth tests can go either way.
        device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, (in.Byte() % 5) / 4.0f, 0);
    }

    // The viewport is kept within the target. With a width of 10 and X = 7, the width below is 1 +
    // byte % 3, at most 3; X is always less than the width, so the remainder never divides by
    // zero.
    D3DVIEWPORT9 viewport = {in.Byte() % width, in.Byte() % height, 0, 0, 0.0f, 1.0f};
    viewport.Width = 1 + in.Byte() % (width - viewport.X);
    viewport.Height = 1 + in.Byte() % (height - viewport.Y);
    viewport.MinZ = (in.Byte() % 5) / 4.0f;
    // Places MaxZ between MinZ and 1: MinZ = 0.5 with a step of 2 gives 0.5 + 0.5 * 0.5 = 0.75.
    viewport.MaxZ = viewport.MinZ + (1.0f - viewport.MinZ) * ((in.Byte() % 5) / 4.0f);
    device->SetViewport(&viewport);
    // The corner is a signed byte, -128 to 127, and the extent 0 to 255, so the rectangle may be
    // empty, lie outside the target or reach past its edges.
    const std::int32_t scissorLeft = static_cast<std::int8_t>(in.Byte());
    const std::int32_t scissorTop = static_cast<std::int8_t>(in.Byte());
    const RECT scissor = {scissorLeft, scissorTop, scissorLeft + in.Byte(), scissorTop + in.Byte()};
    device->SetScissorRect(&scissor);
    for (const D3DRENDERSTATETYPE state : kStates)
        device->SetRenderState(state, StateValue(state, in.Byte()));
    // Raw words: the two bias states read them as float bits, the blend factor and fog colour as
    // packed colours.
    const DWORD floatStates[] = {D3DRS_DEPTHBIAS, D3DRS_SLOPESCALEDEPTHBIAS, D3DRS_BLENDFACTOR, D3DRS_FOGCOLOR};
    for (const DWORD state : floatStates)
        device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), in.Word());

    // Matches the v0, v1 and v2 declarations of kVertexPrograms and fills the 48 bytes of
    // FuzzVertex.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 16, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 32, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    FUZZ_CHECK(device->CreateVertexDeclaration(elements, &declaration) == D3D_OK);
    device->SetVertexDeclaration(declaration);
    IDirect3DVertexShader9* vertexShader = nullptr;
    // The token vector is a temporary that lives until the end of this full expression, so its
    // data is valid only during the call.
    FUZZ_CHECK(device->CreateVertexShader(AssembleFuzzProgram(kVertexPrograms[in.Byte() % 2]).data(),
                                          &vertexShader) == D3D_OK);
    device->SetVertexShader(vertexShader);
    IDirect3DPixelShader9* pixelShader = nullptr;
    const char* pixelProgram = kPixelPrograms[in.Byte() % 6];
    if (pixelProgram != nullptr)
    {
        FUZZ_CHECK(device->CreatePixelShader(AssembleFuzzProgram(pixelProgram).data(), &pixelShader) == D3D_OK);
        device->SetPixelShader(pixelShader);
    }

    IDirect3DTexture9* texture = nullptr;
    // Zero levels asks for the full chain, here 4x2, 2x1 and 1x1.
    FUZZ_CHECK(device->CreateTexture(4, 2, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr) == D3D_OK);
    for (UINT level = 0; level < texture->GetLevelCount(); ++level)
    {
        D3DLOCKED_RECT locked = {};
        FUZZ_CHECK(texture->LockRect(level, &locked, nullptr, 0) == D3D_OK);
        // Each side halves per level but never falls below one texel. The fill byte is 0x40, 0x80
        // and then 0xC0, so the levels can be told apart in what a draw samples.
        const UINT levelWidth = std::max(4u >> level, 1u), levelHeight = std::max(2u >> level, 1u);
        for (UINT y = 0; y < levelHeight; ++y)
            std::memset(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch, 0x40 * (level + 1),
                        levelWidth * 4);
        texture->UnlockRect(level);
    }
    device->SetTexture(0, texture);
    // Addressing modes run from 1 to 5, the two filters below are point or linear, and the mip
    // filter can also be none. The level-of-detail bias takes any float bits.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, 1 + in.Byte() % 5);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, 1 + in.Byte() % 5);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, 1 + in.Byte() % 2);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, 1 + in.Byte() % 2);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, in.Byte() % 3);
    device->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, in.Word());

    // Cube, volume, DXT and automatically mip-mapped textures, stencil and blend operations.
    // Read from the input's last bytes, so that what the earlier bytes choose stays as it was.
    const std::size_t tailSize = std::min<std::size_t>(size, 40);
    // A second reader over the last 40 bytes at most. It may overlap what the first reader
    // consumes; an input of 40 bytes or fewer is read in full by both.
    FuzzBytes tail(data + size - tailSize, tailSize);
    // Set through a free function and not on the device, so it is put back to null before
    // returning.
    SetReferenceBlockDecoder(&DecompressDXTImage);
    IDirect3DBaseTexture9* extraTexture = nullptr;
    IDirect3DSurface9* extraSurface = nullptr;
    IDirect3DPixelShader9* extraShader = nullptr;
    // 0 keeps the small texture made above; 1 to 4 choose a cube, a volume, a block-compressed
    // texture or a render target.
    const std::uint8_t textureKind = tail.Byte() % 5;
    const UINT extraSize = 1 + tail.Byte() % 8;
    // Writes whole rows, padding included, from the tail reader. An 8x8 level of four-byte texels
    // needs 256 bytes and the tail has 40, so the rest of a large texture is zero.
    auto fillLevel = [&](void* bits, std::int32_t pitch, UINT rows) {
        for (UINT row = 0; row < rows; ++row)
        {
            for (std::int32_t at = 0; at < pitch; ++at)
                static_cast<std::uint8_t*>(bits)[row * pitch + at] = tail.Byte();
        }
    };
    if (textureKind == 1)
    {
        IDirect3DCubeTexture9* cube = nullptr;
        // The device may refuse a creation. extraTexture then stays null and the draw goes on with
        // the texture already bound.
        if (device->CreateCubeTexture(extraSize, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr) == D3D_OK)
        {
            for (UINT face = 0; face < 6; ++face)
            {
                for (UINT level = 0; level < cube->GetLevelCount(); ++level)
                {
                    D3DLOCKED_RECT locked = {};
                    FUZZ_CHECK(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), level, &locked, nullptr, 0) ==
                               D3D_OK);
                    fillLevel(locked.pBits, locked.Pitch, std::max(extraSize >> level, 1u));
                    cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), level);
                }
            }
            extraTexture = cube;
        }
    }
    else if (textureKind == 2)
    {
        IDirect3DVolumeTexture9* volume = nullptr;
        // The high bit asks for generated levels.
        const std::uint8_t volumeByte = tail.Byte();
        const UINT depthSlices = 1 + volumeByte % 4;
        // The low two bits of the same byte have already chosen 1 to 4 slices.
        const DWORD usage = (volumeByte & 0x80) != 0 ? D3DUSAGE_AUTOGENMIPMAP : 0;
        if (device->CreateVolumeTexture(extraSize, extraSize, depthSlices, 0, usage, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                        &volume, nullptr) == D3D_OK)
        {
            for (UINT level = 0; level < volume->GetLevelCount(); ++level)
            {
                D3DLOCKED_BOX box = {};
                FUZZ_CHECK(volume->LockBox(level, &box, nullptr, 0) == D3D_OK);
                // Counts the rows of all slices and fills them as one run, which takes the slices
                // to follow one another without gaps. For size 8 with 4 slices, level 1 has 4 * 2
                // = 8 rows.
                const UINT rows = std::max(extraSize >> level, 1u) * std::max(depthSlices >> level, 1u);
                fillLevel(box.pBits, box.RowPitch, rows);
                volume->UnlockBox(level);
            }
            extraTexture = volume;
        }
    }
    else if (textureKind == 3)
    {
        const D3DFORMAT blockFormats[] = {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5};
        IDirect3DTexture9* blocks = nullptr;
        if (device->CreateTexture(extraSize, extraSize, 0, 0, blockFormats[tail.Byte() % 3], D3DPOOL_MANAGED, &blocks,
                                  nullptr) == D3D_OK)
        {
            for (UINT level = 0; level < blocks->GetLevelCount(); ++level)
            {
                D3DLOCKED_RECT locked = {};
                FUZZ_CHECK(blocks->LockRect(level, &locked, nullptr, 0) == D3D_OK);
                // The pitch of a compressed level spans one row of 4x4 blocks, so the rows are
                // block rows, rounded up: size 5 gives (5 + 3) / 4 = 2.
                fillLevel(locked.pBits, locked.Pitch, (std::max(extraSize >> level, 1u) + 3) / 4);
                blocks->UnlockRect(level);
            }
            extraTexture = blocks;
        }
    }
    else if (textureKind == 4)
    {
        // A render target with generated levels, cleared to a colour; sometimes also the
        // target the draw renders into while it samples it.
        IDirect3DTexture9* rendered = nullptr;
        if (device->CreateTexture(extraSize, extraSize, 0, D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP,
                                  D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rendered, nullptr) == D3D_OK)
        {
            FUZZ_CHECK(rendered->GetSurfaceLevel(0, &extraSurface) == D3D_OK);
            // Bound as the target so that Clear fills it. An even byte below puts the first target
            // back; an odd one leaves this surface bound while its texture is sampled.
            device->SetRenderTarget(0, extraSurface);
            device->Clear(0, nullptr, D3DCLEAR_TARGET, tail.Word(), 1.0f, 0);
            if (tail.Byte() % 2 == 0)
                device->SetRenderTarget(0, target);
            // Setting a render target resets the viewport to the whole surface in Direct3D 9, so
            // the chosen one is set again. It may be larger than this surface, whose side is at
            // most 8.
            device->SetViewport(&viewport);
            extraTexture = rendered;
        }
    }
    if (extraTexture != nullptr)
    {
        device->SetTexture(0, extraTexture);
        device->SetSamplerState(0, D3DSAMP_ADDRESSW, 1 + tail.Byte() % 5);
        // The sampler declaration has to name the texture's kind: cube, volume or 2D. The volume
        // program reads a second time with coordinates taken from the first texel.
        const char* program = textureKind == 1   ? "ps_2_0\ndcl t0.xyz\ndcl_cube s0\ntexld r0, t0, s0\nmov oC0, r0\n"
                              : textureKind == 2 ? "ps_2_0\ndcl t0.xyz\ndcl_volume s0\ntexld r0, t0, s0\n"
                                                   "texld r1, r0, s0\nmov oC0, r1\n"
                                                 : "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n";
        // A byte divisible by 4 keeps the earlier pixel program, or none, so a cube or volume can
        // also meet a program that declares a 2D sampler.
        if (tail.Byte() % 4 != 0)
        {
            FUZZ_CHECK(device->CreatePixelShader(AssembleFuzzProgram(program).data(), &extraShader) == D3D_OK);
            device->SetPixelShader(extraShader);
        }
    }
    const D3DRENDERSTATETYPE stencilStates[] = {D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL, D3DRS_STENCILPASS,
                                                D3DRS_CCW_STENCILFAIL, D3DRS_CCW_STENCILZFAIL, D3DRS_CCW_STENCILPASS};
    device->SetRenderState(D3DRS_STENCILENABLE, tail.Byte() % 2);
    device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, tail.Byte() % 2);
    // The remainder by 10 gives 0 to 9, while stencil operations and comparison functions run from
    // 1 to 8, so both ends also offer the device a value outside the enumeration.
    for (const D3DRENDERSTATETYPE state : stencilStates)
        device->SetRenderState(state, tail.Byte() % 10);
    device->SetRenderState(D3DRS_STENCILFUNC, tail.Byte() % 10);
    device->SetRenderState(D3DRS_CCW_STENCILFUNC, tail.Byte() % 10);
    device->SetRenderState(D3DRS_STENCILREF, tail.Word());
    device->SetRenderState(D3DRS_STENCILMASK, tail.Word());
    device->SetRenderState(D3DRS_STENCILWRITEMASK, tail.Word());
    // Among the depth formats only D24S8 has stencil bits to clear.
    if (depthFormat == D3DFMT_D24S8)
        device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, tail.Byte());
    // Blend operations run from 1 to 5, so 0 and 6 fall outside; the alpha factors below likewise
    // go past the 1 to 15 that StateValue gives.
    device->SetRenderState(D3DRS_BLENDOP, tail.Byte() % 7);
    device->SetRenderState(D3DRS_BLENDOPALPHA, tail.Byte() % 7);
    device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, tail.Byte() % 2);
    device->SetRenderState(D3DRS_SRCBLENDALPHA, tail.Byte() % 17);
    device->SetRenderState(D3DRS_DESTBLENDALPHA, tail.Byte() % 17);
    // Zero passes this test, so a tail that has run out draws points.
    const bool pointList = tail.Byte() % 6 == 0;
    // The three sizes are raw float bits, so a size may be negative, huge or NaN, and the minimum
    // may exceed the maximum.
    device->SetRenderState(D3DRS_POINTSIZE, tail.Word());
    device->SetRenderState(D3DRS_POINTSIZE_MIN, tail.Word());
    device->SetRenderState(D3DRS_POINTSIZE_MAX, tail.Word());

    // Read from the front reader even when points replace it, so the tail does not shift the bytes
    // that follow.
    const D3DPRIMITIVETYPE chosenType = kPrimitiveTypes[in.Byte() % 5];
    const D3DPRIMITIVETYPE type = pointList ? D3DPT_POINTLIST : chosenType;
    const bool indexed = in.Byte() % 2 == 1;
    // 2 to 16 vertices. The lower limit matters below, where vertexCount - 2 is unsigned and would
    // wrap for a single vertex.
    const UINT vertexCount = 2 + in.Byte() % 15;
    std::vector<FuzzVertex> vertices(vertexCount);
    for (FuzzVertex& vertex : vertices)
    {
        for (float& value : vertex.values)
        {
            // Mostly small values around the screen, sometimes any bits at all.
            const std::uint8_t kind = in.Byte();
            // Small values span -2.5 to 2.475, so 140 becomes 1. w is drawn the same way and may
            // be zero or negative, which brings clipping into play.
            value = kind < 200 ? (static_cast<int>(kind) - 100) / 40.0f : in.Float();
        }
    }
    // A trailing byte: bit 0 draws without a vertex program (through a declaration with a
    // normal, two colours and two coordinate sets laid over the same vertex bytes), bit 1
    // without a pixel program through the stages the input sets.
    const std::uint8_t pipeline = in.Byte();
    // The same 48 bytes read differently: the two packed colours at 24 and 28 are the bits of the
    // third and fourth floats of the other layout's colour.
    const D3DVERTEXELEMENT9 fixedElements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 28, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 1},
        {0, 32, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 40, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        D3DDECL_END};
    IDirect3DVertexDeclaration9* fixedDeclaration = nullptr;
    // Replaces the declaration together with the vertex program, since the fixed pipeline needs
    // the normal and the second colour and coordinate sets.
    if ((pipeline & 1) != 0)
    {
        FUZZ_CHECK(device->CreateVertexDeclaration(fixedElements, &fixedDeclaration) == D3D_OK);
        device->SetVertexDeclaration(fixedDeclaration);
        SetFuzzFixedFunction(*device, in);
    }
    // Comes after the extra texture's program is set, so the stages take its place; the texture
    // itself stays bound.
    if ((pipeline & 2) != 0)
        SetFuzzTextureStages(*device, in);

    // primitives is the count passed to the draw, needed the number of indices it reads. Seven
    // vertices make 2 triangles from 6 indices as a list, or 5 from all 7 as a strip or fan.
    UINT primitives = 0;
    UINT needed = 0;
    switch (type)
    {
        case D3DPT_TRIANGLELIST: primitives = vertexCount / 3, needed = primitives * 3; break;
        case D3DPT_POINTLIST: primitives = vertexCount, needed = vertexCount; break;
        case D3DPT_LINELIST: primitives = vertexCount / 2, needed = primitives * 2; break;
        case D3DPT_LINESTRIP: primitives = vertexCount - 1, needed = vertexCount; break;
        default: primitives = vertexCount - 2, needed = vertexCount; break;
    }
    // Two vertices make no triangle, and the draw is then skipped.
    if (primitives > 0)
    {
        if (indexed)
        {
            // Exactly as many indices as the draw reads, each reduced modulo vertexCount so that
            // it names an existing vertex.
            std::vector<std::uint16_t> indices(needed);
            for (std::uint16_t& index : indices)
                index = static_cast<std::uint16_t>(in.Byte() % vertexCount);
            device->DrawIndexedPrimitiveUP(type, 0, vertexCount, primitives, indices.data(), D3DFMT_INDEX16,
                                           vertices.data(), sizeof(FuzzVertex));
        }
        else
        {
            device->DrawPrimitiveUP(type, primitives, vertices.data(), sizeof(FuzzVertex));
        }
    }
    const ReferenceCounters& counters = device->GetReferenceRasterizer().GetCounters();
    // The larger of the two surfaces that may be the target, so the limit holds whichever one was
    // drawn into.
    const std::uint64_t targetPixels = std::max<std::uint64_t>(static_cast<std::uint64_t>(width) * height,
                                                               static_cast<std::uint64_t>(extraSize) * extraSize);
    // Each primitive may cover at most twice the pixels of that surface: for 24x24 and 5
    // triangles, 576 * 5 * 2 = 5760. Without a draw the limit is 0, so the clears above must not
    // count as coverage.
    FUZZ_CHECK(counters.pixelsCovered <= targetPixels * primitives * 2);
    // Covered pixels may still fail the depth, alpha or stencil test, so the written count can be
    // lower but never higher.
    FUZZ_CHECK(counters.pixelsWritten <= counters.pixelsCovered);

    // Every non-null pointer here holds one reference from its creation or from GetSurfaceLevel
    // and gives it back once; objects made only for some inputs are tested first.
    if (extraShader != nullptr)
        extraShader->Release();
    if (extraSurface != nullptr)
        extraSurface->Release();
    if (extraTexture != nullptr)
        extraTexture->Release();
    // Cleared after the draw, which may still need it to sample compressed blocks, so that nothing
    // carries over to the next input.
    SetReferenceBlockDecoder(nullptr);
    texture->Release();
    if (fixedDeclaration != nullptr)
        fixedDeclaration->Release();
    if (pixelShader != nullptr)
        pixelShader->Release();
    vertexShader->Release();
    declaration->Release();
    if (depth != nullptr)
        depth->Release();
    target->Release();
    // Released last, after the objects it created.
    device->Release();
    return 0;
}
