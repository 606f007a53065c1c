// The Direct3D 9 device's immediate mode, read-backs, grabs and texture combiners.

#include "Runtime/GfxDevice/d3d/GfxDeviceD3D9.h"

#include "Runtime/GfxDevice/DeviceImageServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderStateInterface.h"
#include "Runtime/GfxDevice/TextureStage.h"
#include "Runtime/GfxDevice/d3d/CombinersD3D9.h"
#include "Runtime/GfxDevice/d3d/D3D9Context.h"
#include "Runtime/GfxDevice/d3d/GraphicsCapsD3D9.h"
#include "Runtime/GfxDevice/d3d/RenderTextureD3D9.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace
{
// ImmediateVertex starts looking for a place to split at this count. 8192 divides by 4, so quads
// and lines are drawn at exactly 8192 vertices; 8192 % 3 is 2, so a triangle batch takes one more
// and is drawn at 8193. Quad indices are 16 bits wide, so the value must not grow past what they
// can address.
constexpr int kImmediateBatchVertices = 8192;
constexpr int kMaxCombinerStages = 8;

// A pass's texture environments as Direct3D 9 stage states.
struct D3D9TextureCombiners
{
    // Filled only when pixelShader is null; with a shader, SetTextureCombiners returns before it
    // reads them.
    D3D9StageStates stages[kMaxCombinerStages + 1];
    int environmentCount = 0;
    // Borrowed from the caller of CreateTextureCombiners, not copied. SetTextureCombiners reads it
    // on each call to resolve textures and constant colours, so the array must outlive this
    // object.
    const TextureStage* environments = nullptr;
    int stageCount = 0;
    // There is a single texture factor, so the stage-state path carries one constant colour for
    // the whole pass. The shader path ignores this and reads each environment's own.
    VectorOrProperty constantColor;
    bool usesConstantColor = false;
    int id = 0;
    // The ps_1_1 shader of the environments and its identifier in the shader map; none
    // when the stage states serve.
    IDirect3DPixelShader9* pixelShader = nullptr;
    // Compared with the render state cache's combinerShader to skip binding a shader that is
    // already bound.
    int pixelShaderID = 0;
};

int gCombinerCounter = 1;

// A generated combiner shader, shared by every combiner object of the same setup. A
// setup that gave no shader is kept too, so it is not generated again.
struct CombinerShaderEntry
{
    // Owned by gCombinerShaders until ReleaseCombinerPixelShaders; combiner objects only borrow
    // the pointer.
    IDirect3DPixelShader9* shader = nullptr;
    int id = 0;
};
// The setup: environment count, add-specular and primary-from-vertex flags, then the
// colour and alpha words of each environment. The primary source is part of it because
// the text reads it from v0 or c4.
typedef std::vector<std::uint32_t> CombinerShaderKey;
// GenerateCombinerPixelShader hands out references into this map. A std::map keeps its nodes in
// place when others are inserted, which a vector or a rehashing table of values would not promise.
std::map<CombinerShaderKey, CombinerShaderEntry> gCombinerShaders;

// Looks the setup up first and generates, compiles and registers a shader only on a miss. The
// entry returned may hold a null shader, which the caller must check for before using it.
const CombinerShaderEntry& GenerateCombinerPixelShader(int count, const TextureStage* stages, bool primaryFromVertex,
                                                       bool addSpecular)
{
    // Two environments with the primary from the vertex and no added specular give {2, 0, 1,
    // colour 0, alpha 0, colour 1, alpha 1}. Whatever else comes to influence the generated text
    // has to join the key, or two setups would share one shader.
    CombinerShaderKey key = {static_cast<std::uint32_t>(count), addSpecular ? 1u : 0u, primaryFromVertex ? 1u : 0u};
    for (int i = 0; i < count; ++i)
    {
        key.push_back(stages[i].colorCombiner);
        key.push_back(stages[i].alphaCombiner);
    }
    const auto found = gCombinerShaders.find(key);
    if (found != gCombinerShaders.end())
        return found->second;
    CombinerShaderEntry entry;
    std::string text;
    if (GenerateCombinerPixelShaderText(count, stages, primaryFromVertex, addSpecular, text))
    {
        entry.shader = CreateD3D9PixelShaderFromText(text);
        if (entry.shader != nullptr)
            entry.id = AddD3D9Shader(entry.shader);
    }
    return gCombinerShaders.emplace(std::move(key), entry).first->second;
}

// Gates what LockRenderTargetRect accepts. ReadPixelRGBA treats each format it does not test for
// as 1555, so a format added here needs its own branch there.
bool IsReadableFormat(D3DFORMAT format)
{
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 ||
           format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5;
}

// One pixel of a read-back surface as red, green, blue and alpha bytes: 8888 as stored,
// 565 and 1555 with each channel's bits at the top of its byte, 565 alpha 255 and 1555
// alpha 128 or 0 from its alpha bit.
void ReadPixelRGBA(D3DFORMAT format, const std::uint8_t* row, int x, std::uint8_t out[4])
{
    if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8)
    {
        // Direct3D names channels from the high bits down, so in memory the bytes run blue, green,
        // red, alpha. For X8R8G8B8 the fourth byte is the unused one and is passed on as it
        // stands.
        const std::uint8_t* pixel = row + x * 4;
        out[0] = pixel[2];
        out[1] = pixel[1];
        out[2] = pixel[0];
        out[3] = pixel[3];
        return;
    }
    const std::uint16_t value = static_cast<std::uint16_t>(row[x * 2] | row[x * 2 + 1] << 8);
    if (format == D3DFMT_R5G6B5)
    {
        // The low bits stay zero rather than repeating the high ones, so full white, 0xFFFF, comes
        // out as 248, 252, 248 and not 255.
        out[0] = static_cast<std::uint8_t>((value >> 11) << 3);
        out[1] = static_cast<std::uint8_t>(((value >> 5) & 63) << 2);
        out[2] = static_cast<std::uint8_t>((value & 31) << 3);
        out[3] = 255;
        return;
    }
    out[0] = static_cast<std::uint8_t>(((value >> 10) & 31) << 3);
    out[1] = static_cast<std::uint8_t>(((value >> 5) & 31) << 3);
    out[2] = static_cast<std::uint8_t>((value & 31) << 3);
    // The top bit gives 0 or 1, and the shift makes it 0 or 128. X1R5G5B5 comes through here too,
    // with its unused bit in place of alpha.
    out[3] = static_cast<std::uint8_t>((value >> 15) << 7);
}

// Releases the surfaces a read-back made, whatever happened.
struct SurfaceReleaser
{
    // Each non-null slot owns one reference. To let a surface outlive the scope, copy the pointer
    // out and null the slot, as LockRenderTargetRect does with its result.
    IDirect3DSurface9* surfaces[3] = {};
    ~SurfaceReleaser()
    {
        for (IDirect3DSurface9* surface : surfaces)
        {
            if (surface != nullptr)
                surface->Release();
        }
    }
};
} // namespace

// Drops vertices left from an unfinished batch but leaves m_CurrentVertex alone, so the normal,
// colour and texture coordinates carry over. The split inside ImmediateVertex relies on that to go
// on with the same attributes.
void GfxDeviceD3D9::ImmediateBegin(int primitive)
{
    m_ImmediatePrimitive = primitive;
    m_ImmediateVertices.clear();
}

void GfxDeviceD3D9::ImmediateNormal(float x, float y, float z)
{
    // Attributes are only latched here; ImmediateVertex copies the whole current vertex, so a
    // value applies to the vertices that follow until it is set again.
    m_CurrentVertex.normal[0] = x;
    m_CurrentVertex.normal[1] = y;
    m_CurrentVertex.normal[2] = z;
}

void GfxDeviceD3D9::ImmediateColor(float r, float g, float b, float a)
{
    m_CurrentVertex.color = ColorToD3DColor(ColorRGBAf{r, g, b, a});
}

void GfxDeviceD3D9::ImmediateTexCoordAll(float x, float y, float z)
{
    for (auto& coordinate : m_CurrentVertex.texCoords)
    {
        coordinate[0] = x;
        coordinate[1] = y;
        coordinate[2] = z;
    }
}

// Completes the current vertex with a position and appends a copy. The split is tested before
// appending, so a full batch is drawn only once another vertex arrives, and ImmediateEnd always
// has that vertex left to draw.
void GfxDeviceD3D9::ImmediateVertex(float x, float y, float z)
{
    const std::size_t count = m_ImmediateVertices.size();
    if (count >= static_cast<std::size_t>(kImmediateBatchVertices))
    {
        // A split may fall only between whole primitives. Four suits quads and, being even, lines
        // as well; triangles need a multiple of three.
        const std::size_t boundary = m_ImmediatePrimitive == kPrimitiveTriangles ? 3 : 4;
        if (count % boundary == 0)
        {
            // ImmediateEnd empties the list even when there is no live device, so the list does
            // not keep growing while the device is lost.
            ImmediateEnd();
            ImmediateBegin(m_ImmediatePrimitive);
        }
    }
    m_CurrentVertex.position[0] = x;
    m_CurrentVertex.position[1] = y;
    m_CurrentVertex.position[2] = z;
    m_ImmediateVertices.push_back(m_CurrentVertex);
}

// Draws the batch straight from memory and empties it on each path, so vertices that could not be
// drawn never leak into the next batch.
void GfxDeviceD3D9::ImmediateEnd()
{
    if (m_ImmediateVertices.empty())
        return;
    IDirect3DDevice9* device = LiveDevice();
    if (device == nullptr)
    {
        m_ImmediateVertices.clear();
        return;
    }
    // Made on the first batch that needs it and kept. After a failure the pointer stays null, so
    // this batch is dropped and the next one tries again.
    if (m_ImmediateDeclaration == nullptr)
    {
        // Three fixed elements, eight texture coordinates and the end marker make twelve. The
        // offsets must match ImmediateVertexD3D9: position at 0, normal at 12, the four-byte
        // colour at 24.
        D3DVERTEXELEMENT9 elements[12] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
            {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        };
        // Coordinates start at 28 and take 12 bytes each: unit 7 lies at 112 and ends at 124, the
        // size of the vertex.
        for (int unit = 0; unit < 8; ++unit)
            elements[3 + unit] = {0, static_cast<WORD>(28 + 12 * unit), D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT,
                                  D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(unit)};
        elements[11] = D3DDECL_END;
        if (FAILED(device->CreateVertexDeclaration(elements, &m_ImmediateDeclaration)))
            m_ImmediateDeclaration = nullptr;
    }
    if (m_ImmediateDeclaration == nullptr)
    {
        m_ImmediateVertices.clear();
        return;
    }
    device->SetVertexDeclaration(m_ImmediateDeclaration);
    // Realises the pending vertex state for an immediate-mode draw, so it has to run before the
    // draw calls below.
    BeforeDrawCall(true);
    const UINT count = static_cast<UINT>(m_ImmediateVertices.size());
    const void* data = m_ImmediateVertices.data();
    constexpr UINT stride = sizeof(ImmediateVertexD3D9);
    switch (m_ImmediatePrimitive)
    {
        case kPrimitiveTriangles:
            // The division drops an incomplete last triangle: 8 vertices draw 2 triangles and the
            // last 2 vertices are ignored. Quads and lines are cut the same way.
            if (count / 3 > 0)
                device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, count / 3, data, stride);
            break;
        case kPrimitiveTriangleStrip:
            // The count is unsigned, so without this test a single vertex would turn count - 2
            // into a huge primitive count.
            if (count > 2)
                device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, count - 2, data, stride);
            break;
        case kPrimitiveQuads:
            // Each quad becomes two triangles through m_QuadIndices, which must hold six indices
            // per quad: a full batch of 8192 vertices is 2048 quads, 4096 triangles and 12288
            // indices.
            if (count / 4 > 0)
                device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, count, count / 4 * 2, m_QuadIndices.data(),
                                               D3DFMT_INDEX16, data, stride);
            break;
        case kPrimitiveLines:
            if (count / 2 > 0)
                device->DrawPrimitiveUP(D3DPT_LINELIST, count / 2, data, stride);
            break;
        default:
            break;
    }
    // The draw calls above read the vertices during the call, so the memory can be reused at once.
    // Clearing keeps the capacity for the next batch.
    m_ImmediateVertices.clear();
}

IDirect3DSurface9* GfxDeviceD3D9::LockRenderTargetRect(std::int64_t x, std::int64_t y, std::int64_t width,
                                                      std::int64_t height, D3DLOCKED_RECT& locked, D3DFORMAT& outFormat)
{
    IDirect3DDevice9* device = LiveDevice();
    if (device == nullptr)
        return nullptr;
    SurfaceReleaser made;
    if (FAILED(device->GetRenderTarget(0, &made.surfaces[0])) || made.surfaces[0] == nullptr)
        return nullptr;
    D3DSURFACE_DESC desc;
    if (FAILED(made.surfaces[0]->GetDesc(&desc)) || !IsReadableFormat(desc.Format))
        return nullptr;
    // A rectangle reaching outside the target reads nothing.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > desc.Width || y + height > desc.Height)
        return nullptr;
    // The range check above bounds the values by the surface size, so narrowing them to 32 bits
    // loses nothing.
    const RECT rect = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::int32_t>(x + width),
                       static_cast<std::int32_t>(y + height)};
    IDirect3DSurface9* source = made.surfaces[0];
    // GetRenderTargetData refuses a multisampled source, so the samples are first resolved into a
    // plain target of the same size and format.
    if (desc.MultiSampleType != D3DMULTISAMPLE_NONE)
    {
        if (FAILED(device->CreateRenderTarget(desc.Width, desc.Height, desc.Format, D3DMULTISAMPLE_NONE, 0, 0,
                                              &made.surfaces[1], nullptr)) ||
            FAILED(device->StretchRect(source, nullptr, made.surfaces[1], nullptr, D3DTEXF_NONE)))
            return nullptr;
        source = made.surfaces[1];
    }
    // GetRenderTargetData needs a destination of the same size and format as its source, so the
    // whole target is copied even for a small rectangle; only the lock is limited to it.
    if (FAILED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                   &made.surfaces[2], nullptr)) ||
        FAILED(device->GetRenderTargetData(source, made.surfaces[2])) ||
        FAILED(made.surfaces[2]->LockRect(&locked, &rect, D3DLOCK_READONLY)))
        return nullptr;
    outFormat = desc.Format;
    IDirect3DSurface9* result = made.surfaces[2];
    // Takes the result out of the releaser's care. The target and the resolved copy are still
    // released on return.
    made.surfaces[2] = nullptr;
    return result;
}

std::int64_t GfxDeviceD3D9::TopRowOfReadRect(std::int64_t bottom, std::int64_t height) const
{
    // A render texture is drawn through the inverted projection, so its rows already run
    // upwards from its first surface row; the screen's run downwards and are turned.
    if (GetActiveRenderTextureD3D9() != nullptr)
        return bottom;
    IDirect3DDevice9* device = LiveDevice();
    SurfaceReleaser target;
    D3DSURFACE_DESC desc;
    if (device == nullptr || FAILED(device->GetRenderTarget(0, &target.surfaces[0])) || target.surfaces[0] == nullptr ||
        FAILED(target.surfaces[0]->GetDesc(&desc)))
        return bottom;
    // On a target 600 rows high, a rectangle 100 rows high with its bottom at 10 starts at surface
    // row 490 and covers rows 490 to 589, leaving 10 rows beneath it.
    return static_cast<std::int64_t>(desc.Height) - bottom - height;
}

// Fills rgba with tightly packed rows of width * 4 bytes, so the buffer must hold width * height *
// 4 bytes. It returns false, with the buffer untouched, when the rectangle does not lie wholly
// inside the target.
bool GfxDeviceD3D9::ReadPixels(int x, int y, int width, int height, std::uint8_t* rgba)
{
    if (width <= 0 || height <= 0 || rgba == nullptr)
        return false;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DLOCKED_RECT locked;
    SurfaceReleaser held;
    held.surfaces[0] = LockRenderTargetRect(x, TopRowOfReadRect(y, height), width, height, locked, format);
    if (held.surfaces[0] == nullptr)
        return false;
    for (int row = 0; row < height; ++row)
    {
        // Surface rows are Pitch bytes apart, which may be more than the pixels take.
        const std::uint8_t* source = static_cast<const std::uint8_t*>(locked.pBits) +
                                     static_cast<std::ptrdiff_t>(row) * locked.Pitch;
        // Rows are written in reverse: the first locked row goes to the last row of the buffer.
        // The arithmetic runs in ptrdiff_t so that large images do not overflow an int.
        std::uint8_t* destination = rgba + static_cast<std::ptrdiff_t>(height - 1 - row) * width * 4;
        for (int column = 0; column < width; ++column)
            ReadPixelRGBA(format, source, column, destination + column * 4);
    }
    // The unlock must come before held goes out of scope and releases the surface.
    held.surfaces[0]->UnlockRect();
    return true;
}

// Copies part of the render target into an image, clipping the rectangle to the image first.
// Unlike the image side, the target side is not clipped: what remains must lie wholly inside the
// target or nothing is written and the result is false.
bool GfxDeviceD3D9::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                  int destY)
{
    const ImageViewFunction viewOf = GetDeviceImageServices().view;
    if (viewOf == nullptr)
        return false;
    const DeviceImageView view = viewOf(image);
    if ((view.format != kTexFormatARGB32 && view.format != kTexFormatRGB24) || view.data == nullptr)
        return false;
    // Only what lands inside the image is read. The first source row, counted from the
    // top of the target, goes to the highest image row of the rectangle. Clipping runs in
    // 64 bits, so no value from data wraps around.
    std::int64_t sourceX = left, sourceY = TopRowOfReadRect(bottom, height), columns = width, rows = height,
                 imageX = destX, imageY = destY;
    // With destX at -5, the first 5 source columns are skipped and 5 fewer are copied, starting at
    // image column 0.
    if (imageX < 0)
    {
        sourceX -= imageX;
        columns += imageX;
        imageX = 0;
    }
    // Goes negative when the rectangle starts beyond the right edge, which the emptiness test
    // below catches.
    columns = std::min<std::int64_t>(columns, view.width - imageX);
    if (imageY < 0)
    {
        // Rows below the image come from the end of the source rectangle because of the reversed
        // order, so only the count shrinks and sourceY stays.
        rows += imageY;
        imageY = 0;
    }
    // Rows above the image come from the start of the source rectangle, so here sourceY moves too.
    // With an image 64 high, destY 60 and 10 rows, the excess is 6: the first 6 source rows are
    // skipped and 4 land in image rows 60 to 63.
    const std::int64_t excess = imageY + rows - view.height;
    if (excess > 0)
    {
        sourceY += excess;
        rows -= excess;
    }
    if (columns <= 0 || rows <= 0)
        return false;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DLOCKED_RECT locked;
    SurfaceReleaser held;
    held.surfaces[0] = LockRenderTargetRect(sourceX, sourceY, columns, rows, locked, format);
    if (held.surfaces[0] == nullptr)
        return false;
    // Inside the target and the image, so every value fits an int from here on.
    width = static_cast<int>(columns);
    height = static_cast<int>(rows);
    destX = static_cast<int>(imageX);
    destY = static_cast<int>(imageY);
    const int pixelBytes = view.format == kTexFormatARGB32 ? 4 : 3;
    for (int row = 0; row < height; ++row)
    {
        const std::uint8_t* source = static_cast<const std::uint8_t*>(locked.pBits) +
                                     static_cast<std::ptrdiff_t>(row) * locked.Pitch;
        // The image's rows are rowBytes apart, which need not equal its width times the pixel
        // size.
        std::uint8_t* destination = view.data + static_cast<std::ptrdiff_t>(destY + height - 1 - row) * view.rowBytes +
                                    static_cast<std::ptrdiff_t>(destX) * pixelBytes;
        for (int column = 0; column < width; ++column)
        {
            std::uint8_t rgba[4];
            ReadPixelRGBA(format, source, column, rgba);
            std::uint8_t* pixel = destination + column * pixelBytes;
            if (pixelBytes == 4)
            {
                // ARGB32 keeps alpha in the first byte; RGB24 takes the first three bytes as they
                // are and drops alpha.
                pixel[0] = rgba[3];
                pixel[1] = rgba[0];
                pixel[2] = rgba[1];
                pixel[3] = rgba[2];
            }
            else
                std::copy(rgba, rgba + 3, pixel);
        }
    }
    held.surfaces[0]->UnlockRect();
    return true;
}

void GfxDeviceD3D9::GrabIntoRenderTexture(RenderTextureHandle handle, int x, int y, int width, int height)
{
    IDirect3DDevice9* device = LiveDevice();
    RenderTextureD3D* record = reinterpret_cast<RenderTextureD3D*>(handle);
    if (device == nullptr || record == nullptr || record->texture == nullptr || record->isCubemap)
        return;
    SurfaceReleaser held;
    // Slot 0 is the destination, the texture's top level, and slot 1 the current render target.
    // Both calls add a reference, which held gives back on each way out.
    if (FAILED(static_cast<IDirect3DTexture9*>(record->texture)->GetSurfaceLevel(0, &held.surfaces[0])) ||
        FAILED(device->GetRenderTarget(0, &held.surfaces[1])))
        return;
    D3DSURFACE_DESC desc;
    if (FAILED(held.surfaces[1]->GetDesc(&desc)))
        return;
    // Engine rows count from the bottom: the rectangle's first surface row is found as
    // ReadPixels finds it, on the screen and in render textures alike. It is kept inside
    // the target, in 64 bits so that no value from data wraps around.
    const std::int64_t firstRow = TopRowOfReadRect(y, height);
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(firstRow, 0);
    // One operand is widened before the addition; x + width in plain int could overflow.
    const std::int64_t right = std::min<std::int64_t>(static_cast<std::int64_t>(x) + width, desc.Width);
    const std::int64_t bottom = std::min<std::int64_t>(firstRow + height, desc.Height);
    // An empty result, such as x at -10 with a width of 10, leaves the texture as it was.
    if (left >= right || top >= bottom)
        return;
    const RECT source = {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                         static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom)};
    // The null destination rectangle means the whole top level, so a source of another size is
    // scaled to fill it. The copy stays on the graphics card.
    device->StretchRect(held.surfaces[1], &source, held.surfaces[0], nullptr, D3DTEXF_NONE);
}

// Combiner objects hold borrowed pointers to these shaders, so none with a shader may be set after
// this. Entries that gave no shader were never registered and have nothing to release.
void ReleaseCombinerPixelShaders()
{
    for (auto& entry : gCombinerShaders)
    {
        if (entry.second.shader != nullptr)
        {
            RemoveD3D9Shader(entry.second.id);
            entry.second.shader->Release();
        }
    }
    gCombinerShaders.clear();
}

// Prefers one generated pixel shader and falls back to fixed-function stage states. Null means the
// setup cannot be had on this device or the arguments are invalid; a count of zero is valid, even
// with null stages.
TextureCombinersHandle GfxDeviceD3D9::CreateTextureCombiners(int count, const TextureStage* stages,
                                                             bool primaryFromVertex, bool addSpecular)
{
    if (count < 0 || count > kMaxCombinerStages || (count > 0 && stages == nullptr))
        return nullptr;
    ShaderStateInterface* shaderState = GetShaderStateInterface();
    for (int i = 0; i < count; ++i)
    {
        if (shaderState != nullptr && !shaderState->CheckTexEnvLightTexture(stages[i]))
            return nullptr;
    }
    // The primary colour comes from the interpolated vertex colour or from the texture factor.
    const DWORD primary = primaryFromVertex ? D3DTA_DIFFUSE : D3DTA_TFACTOR;
    auto combiners = std::make_unique<D3D9TextureCombiners>();
    // Passes ownership from the unique_ptr to the handle and records it for DeleteLiveCombiners.
    // The failing returns never reach it, so there the unique_ptr frees the object.
    const auto keep = [this, &combiners] {
        const auto handle = reinterpret_cast<TextureCombinersHandle>(combiners.release());
        m_LiveCombiners.insert(handle);
        return handle;
    };
    combiners->id = ++gCombinerCounter;
    combiners->environmentCount = count;
    combiners->environments = stages;
    if (count == 0)
    {
        // With no environment, one stage still has to run: it selects its first argument and so
        // outputs the primary colour unchanged.
        D3D9StageStates& only = combiners->stages[0];
        only.colorOp = only.alphaOp = D3DTOP_SELECTARG1;
        only.colorArg1 = only.colorArg2 = only.colorArg0 = primary;
        only.alphaArg1 = only.alphaArg2 = only.alphaArg0 = primary;
        combiners->stageCount = 1;
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            if (stages[i].hasConstantColor)
            {
                // The last environment with a constant colour wins: if environments 0 and 2 have
                // one, the stage-state path uses that of 2.
                combiners->constantColor = stages[i].constantColor;
                combiners->usesConstantColor = true;
            }
        }
        // A ps_1_1 shader samples at most four textures, and the constants follow suit: c0 to c3
        // for the environments, c4 for the primary colour.
        if (gGraphicsCaps.d3dHasPixelShaders && count <= 4 && ::GetD3DDevice() != nullptr)
        {
            const CombinerShaderEntry& entry = GenerateCombinerPixelShader(count, stages, primaryFromVertex, addSpecular);
            // A null shader is no failure: control falls through to the stage states below.
            if (entry.shader != nullptr)
            {
                combiners->pixelShader = entry.shader;
                combiners->pixelShaderID = entry.id;
                combiners->stageCount = count;
                return keep();
            }
        }
        if (static_cast<DWORD>(count) > gD3D9Caps.MaxSimultaneousTextures)
            return nullptr;
        for (int i = 0; i < count; ++i)
        {
            if (!TranslateCombinerToStages(stages[i].colorCombiner, stages[i].alphaCombiner, primary,
                                           gD3D9Caps.TextureOpCaps, combiners->stages[i]))
                return nullptr;
        }
        combiners->stageCount = count;
    }
    return keep();
}

// The shader stays alive because the map owns it, so deleting a combiner whose shader is still
// bound does no harm. A null handle is accepted.
void GfxDeviceD3D9::DeleteTextureCombiners(TextureCombinersHandle& handle)
{
    m_LiveCombiners.erase(handle);
    delete reinterpret_cast<D3D9TextureCombiners*>(handle);
    handle = nullptr;
}

// Handles kept elsewhere are not nulled and must not be used or deleted after this.
void GfxDeviceD3D9::DeleteLiveCombiners()
{
    for (TextureCombinersHandle handle : m_LiveCombiners)
        delete reinterpret_cast<D3D9TextureCombiners*>(handle);
    m_LiveCombiners.clear();
}

// Works in two steps: first the textures of the units from firstUnit up, then the combining
// itself, as a shader or as stage states. The second step always covers all environments, whatever
// firstUnit is.
void GfxDeviceD3D9::SetTextureCombiners(TextureCombinersHandle handle, int firstUnit)
{
    const D3D9TextureCombiners* combiners = reinterpret_cast<const D3D9TextureCombiners*>(handle);
    if (combiners == nullptr)
        return;
    ShaderStateInterface* shaderState = GetShaderStateInterface();
    const int unitCount = std::min<int>(gGraphicsCaps.maxTexUnits, kMaxSupportedTextureUnits);
    for (int unit = std::max(firstUnit, 0); unit < unitCount; ++unit)
    {
        // With firstUnit 1, three environments and eight units, units 1 and 2 get their textures,
        // units 3 to 7 are disabled and unit 0 is left alone.
        if (unit >= combiners->environmentCount)
        {
            DisableTextureUnit(unit);
            continue;
        }
        TexEnv* environment =
            shaderState != nullptr ? shaderState->ResolveTexEnv(combiners->environments[unit]) : nullptr;
        if (environment != nullptr)
            shaderState->ApplyTexture(*environment, unit, -1);
    }
    IDirect3DDevice9* device = LiveDevice();
    // A bound fragment program does the combining itself, but it still needs the textures, which
    // is why this test comes after the loop.
    if (m_State.fragmentProgram > 0 || device == nullptr)
        return;
    if (combiners->pixelShader != nullptr)
    {
        // Each environment's constant colour in its own register, c0 to c3.
        for (int k = 0; k < combiners->environmentCount; ++k)
        {
            if (!combiners->environments[k].hasConstantColor)
                continue;
            // Resolved on each call rather than at creation, so the constants follow the colour's
            // current value.
            const Vector4f color = combiners->environments[k].constantColor.Resolve();
            const float value[4] = {color.x, color.y, color.z, color.w};
            // When the constant cache does not take the value, it goes straight to the device.
            if (!m_PixelConstants.SetVector(k, value))
                device->SetPixelShaderConstantF(static_cast<UINT>(k), value, 1);
        }
        if (m_State.combinerShader != combiners->pixelShaderID)
        {
            device->SetPixelShader(combiners->pixelShader);
            // Both records must change together with the binding: a stale identifier would skip a
            // needed bind, and a stale pixelShaderNull would make UnbindPixelShader skip its call.
            m_State.combinerShader = combiners->pixelShaderID;
            m_State.pixelShaderNull = false;
        }
        return;
    }
    if (combiners->usesConstantColor)
    {
        const Vector4f color = combiners->constantColor.Resolve();
        SetTextureFactor(*device, ColorToD3DColor(ColorRGBAf{color.x, color.y, color.z, color.w}));
    }
    // Each stage state goes out only when the stage holds another value.
    for (int stage = 0; stage < combiners->stageCount; ++stage)
    {
        const D3D9StageStates& states = combiners->stages[stage];
        // The index is the state's slot in the cache and must always go with the same Direct3D
        // state; the disabling calls below reuse 0 and 4 for the two operations.
        SetCombinerStageState(*device, stage, 0, D3DTSS_COLOROP, states.colorOp);
        SetCombinerStageState(*device, stage, 1, D3DTSS_COLORARG1, states.colorArg1);
        SetCombinerStageState(*device, stage, 2, D3DTSS_COLORARG2, states.colorArg2);
        SetCombinerStageState(*device, stage, 3, D3DTSS_COLORARG0, states.colorArg0);
        SetCombinerStageState(*device, stage, 4, D3DTSS_ALPHAOP, states.alphaOp);
        SetCombinerStageState(*device, stage, 5, D3DTSS_ALPHAARG1, states.alphaArg1);
        SetCombinerStageState(*device, stage, 6, D3DTSS_ALPHAARG2, states.alphaArg2);
        SetCombinerStageState(*device, stage, 7, D3DTSS_ALPHAARG0, states.alphaArg0);
    }
    // Direct3D runs the stages in order until one is disabled. With two stages in use, stage 2 is
    // switched off so that operations left by an earlier pass do not run; when the last stage is
    // in use there is none to disable.
    if (combiners->stageCount < static_cast<int>(gD3D9Caps.MaxTextureBlendStages))
    {
        SetCombinerStageState(*device, combiners->stageCount, 0, D3DTSS_COLOROP, D3DTOP_DISABLE);
        SetCombinerStageState(*device, combiners->stageCount, 4, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    // Stage states have no effect while a pixel shader is bound. Resetting the identifier makes
    // the next shader combiner bind again, even if it is the one used last.
    UnbindPixelShader(*device);
    m_State.combinerShader = 0;
}
