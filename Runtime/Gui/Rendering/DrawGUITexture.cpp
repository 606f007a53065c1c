/*
 * Draws a textured GUI rectangle as a single quad or a nine-slice grid. After the inputs are
 * checked and the grid is computed, the draw takes one of two routes. With a batch open, the
 * vertices go into the batch together with a record of the state they need, and this code issues
 * no draw call. Otherwise they go into the dynamic vertex buffer, the texture is bound to the
 * material, and the passes are drawn at once.
 */
#include "Runtime/Gui/Rendering/DrawGUITexture.h"

#include "External/vexil/Library/TexEnv.h"
#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Gui/Rendering/GUIClip.h"
#include "Runtime/Gui/Rendering/GUIDrawBatch.h"
#include "Runtime/Gui/Rendering/GUIElementBatch.h"
#include "Runtime/Gui/Rendering/GUITextureGeometry.h"
#include "Runtime/Math/PowerOfTwo.h"
#include "Runtime/Shaders/BuiltinMaterials.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const int kTexture2DDimension = 2;

// Data over stored size at the mip level the texture is drawn from; 1 when the stored
// size has no texel left there.
float PaddingRatio(int dataSize, int storedSize, int mipLimit)
{
    // Both sizes are shifted as integers, as mip sizes are: 100 over 128 at limit 2 gives 25 / 32
    // = 0.78125, while 5 over 8 at limit 1 gives 2 / 4 = 0.5 rather than 0.625.
    const int stored = storedSize >> mipLimit;
    return stored < 1 ? 1.0f : static_cast<float>(dataSize >> mipLimit) / static_cast<float>(stored);
}
} // namespace

void BindGUITexture(PropertySheet& sheet, Texture& texture)
{
    static const FastPropertyName kMainTex("_MainTex");
    // Done first, since the padded case below looks up this property's environment and then
    // replaces its texture ID and scale.
    sheet.SetTexture(kMainTex.GetIndex(), &texture);
    const int width = texture.GetDataWidth();
    const int height = texture.GetDataHeight();
    if (texture.GetDimension() != kTexture2DDimension || (IsPowerOfTwo(width) && IsPowerOfTwo(height)))
        return;
    TexEnv* environment = sheet.FindTexEnv(kMainTex.GetIndex());
    if (environment == nullptr)
        return;
    // A texture without mip levels has no smaller level to be drawn from, so the master limit does
    // not count for it.
    const int mipLimit = texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    // For 100 data texels in a stored width of 128 with no limit, the factor is 0.78125, so
    // coordinate 1 lands on the edge of the data instead of in the padding.
    environment->SetTextureID(texture.GetUnscaledTextureID(),
                              texture.GetUVScaleX() * PaddingRatio(width, texture.GetGLWidth(), mipLimit),
                              texture.GetUVScaleY() * PaddingRatio(height, texture.GetGLHeight(), mipLimit));
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& source, int leftBorder, int rightBorder,
                    int topBorder, int bottomBorder, ColorRGBA32 color, Material* material)
{
    Material* builtin = GetBuiltinMaterial(BuiltinMaterial::kGUITexture);
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    if (material == nullptr)
        material = builtin;
    NineSliceGrid grid;
    if (material == nullptr || !MakeScreenNineSlice(screenRect, texture->GetDataWidth(), texture->GetDataHeight(),
                                                    source, leftBorder, rightBorder, topBorder, bottomBorder, &grid))
        return;

    GfxDevice& device = GetGfxDevice();
    // One non-zero border is enough for the full grid; with four zeros a quad of 4 vertices and 6
    // indices does.
    const bool fullGrid = leftBorder != 0 || rightBorder != 0 || topBorder != 0 || bottomBorder != 0;
    const ColorRGBA32 vertexColor = DeviceVertexColor(color, gGraphicsCaps.usesBGRAVertexColors);
    void* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    int vertexCount = 0;
    int indexCount = 0;
    if (GUIElementBatch* batch = GetOpenGUIDrawBatch())
    {
        // Drawn with the material's own passes, as Material::SetPass sets them.
        GUIBatchState state;
        state.material = material;
        state.shader = material->GetShader();
        state.passCount = material->GetPassCount();
        state.texture = texture;
        state.binding = GUIBatchBinding::kGUITexture;
        state.channelMask = kGUITextureChannelMask;
        state.space = GUIBatchSpace::kMatrices;
        // Matrices and clip rectangle are captured now, because the batch may draw after the
        // current ones have changed.
        device.GetModelviewMatrix(state.modelview);
        state.footprintKnown = IsGUIWholePixelProjection();
        // Decided by the material's identity: just the built-in clip material counts as clipped,
        // though the rectangle is recorded in either case.
        state.clipped = material == GetBuiltinMaterial(BuiltinMaterial::kGUITextureClip);
        state.clipRect = GUIClip::GetClipRect();
        // Room is reserved for the largest grid; Commit then passes on the counts that
        // WriteNineSlice really produced.
        if (state.shader == nullptr ||
            !batch->Reserve(state, fullGrid ? kNineSliceMaxVertices : 4, fullGrid ? kNineSliceMaxIndices : 6,
                            &vertices, &indices))
            return;
        WriteNineSlice(grid, vertexColor, fullGrid, static_cast<GUITextureVertex*>(vertices), indices, &vertexCount,
                       &indexCount);
        batch->Commit(vertexCount, indexCount);
        return;
    }
    DynamicVBO& vbo = device.GetDynamicVBO();
    if (!vbo.GetChunk(kGUITextureChannelMask, fullGrid ? kNineSliceMaxVertices : 4, fullGrid ? kNineSliceMaxIndices : 6,
                      kDynamicVBOIndexedTriangles, &vertices, &indices))
        return;
    WriteNineSlice(grid, vertexColor, fullGrid, static_cast<GUITextureVertex*>(vertices), indices, &vertexCount,
                   &indexCount);
    // The chunk is closed with the counts actually written before DrawChunk uses it.
    vbo.ReleaseChunk(vertexCount, indexCount);

    // Must precede SetPass so that the passes see this texture. It is put into the material's own
    // properties and stays there after the draw.
    BindGUITexture(material->GetProperties(), *texture);
    device.SetDepthOffset(0.0f, 0.0f);
    const int passCount = material->GetPassCount();
    // Each pass draws the same chunk again. A pass that cannot be set or has no channels is
    // skipped without stopping the later ones.
    for (int pass = 0; pass < passCount; ++pass)
        if (material->SetPass(pass))
            if (ChannelAssigns* channels = GetCurrentPassChannels())
                vbo.DrawChunk(*channels);
}

void DrawGUITextureWithBorders(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder,
                               int topBorder, int bottomBorder, ColorRGBA32 color, Material* material)
{
    DrawGUITexture(screenRect, texture, Rectf{0.0f, 0.0f, 1.0f, 1.0f}, leftBorder, rightBorder, topBorder,
                   bottomBorder, color, material);
}

void DrawGUITextureNoBorders(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material)
{
    DrawGUITexture(screenRect, texture, Rectf{0.0f, 0.0f, 1.0f, 1.0f}, 0, 0, 0, 0, color, material);
}
