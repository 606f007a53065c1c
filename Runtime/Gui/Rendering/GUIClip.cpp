/*
 * Clips GUI drawing by means of a texture: its inside is opaque, its one-texel border transparent,
 * and a matrix maps the clip rectangle onto the opaque part. Texture and matrix are published
 * through the global property sheet. SetClipRect keeps the matrix in step with the rectangle in
 * the GUI state, and DrawClippedGUITexture makes sure that the texture exists before it draws.
 */
#include "Runtime/Gui/Rendering/GUIClip.h"

#include "External/vexil/Library/TexEnv.h"
#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Gui/Rendering/DrawGUITexture.h"
#include "Runtime/Gui/Rendering/GUIDrawBatch.h"
#include "Runtime/Gui/Rendering/GUIElementBatch.h"
#include "Runtime/Gui/Rendering/GUIState.h"
#include "Runtime/Shaders/BuiltinMaterials.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
constexpr int kPointFilter = 0;
constexpr int kClampWrap = 1;

// Instance ID, so that a texture destroyed at shutdown is noticed and made anew.
std::int32_t gClipTextureID = 0;

void FillClipTexel(Texture2D&, std::uint8_t* pixel, int x, int y, int width, int height)
{
    const bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
    pixel[0] = border ? 0 : 255;
}

// A float as an int for the nine-slice borders: truncated, 0 when it is no number or out
// of range.
int TruncateBorder(float value)
{
    // Written as a negated comparison so that NaN fails it too. The bound keeps the cast within
    // int, outside which the conversion is undefined; 3.9 becomes 3 and -3.9 becomes -3.
    if (!(std::fabs(value) < 1.0e9f))
        return 0;
    return static_cast<int>(value);
}
} // namespace

namespace GUIClip
{
void InitializeClipTexture()
{
    if (GetClipTexture() != nullptr)
        return;
    Texture2D* texture = CreateBuiltinTexture2D(kClipTextureSize, kClipTextureSize, kTexFormatAlpha8, &FillClipTexel);
    // An ID of 0 after a failed creation lets the next call try again.
    gClipTextureID = texture != nullptr ? texture->GetInstanceID() : 0;
    if (texture == nullptr)
        return;
    // Point filtering keeps the clip edge hard instead of blending 0 into 255, and clamping makes
    // coordinates beyond the texture read the transparent border.
    texture->SetFilterMode(kPointFilter);
    texture->SetWrapMode(kClampWrap);
    PropertySheet* global = GetGlobalPropertySheet(0);
    if (global == nullptr)
        return;
    static const FastPropertyName kClipTexture("_GUIClipTexture");
    static const FastPropertyName kClipMatrix("_GUIClipTextureMatrix");
    global->SetTexture(kClipTexture.GetIndex(), texture);
    TexEnv* environment = global->GetOrCreateTexEnv(kClipTexture.GetIndex()).texEnv.get();
    if (environment != nullptr)
    {
        environment->SetMatrixProperty(kClipMatrix.GetIndex());
        // The texture coordinates come from the eye-space position, transformed by the clip
        // matrix, so the drawn vertices need no coordinates of their own for clipping.
        environment->SetTexGen(kTexGenEyeLinear);
    }
    // Publishes the matrix for the rectangle already in the GUI state, which may have been set
    // before the texture existed.
    SetClipRect(GetGUIState().clipRect);
}

Texture2D* GetClipTexture()
{
    return dynamic_instanceID_cast<Texture2D>(gClipTextureID);
}

Matrix4x4f CalculateClipMatrix(const Rectf& r)
{
    Matrix4x4f matrix;
    // Everything maps to the transparent corner texel when the rectangle holds no pixel:
    // the scale would divide by zero or flip the rectangle inside out.
    if (!(r.width > 0.0f) || !(r.height > 0.0f) || !std::isfinite(r.width) || !std::isfinite(r.height) ||
        !std::isfinite(r.x) || !std::isfinite(r.y))
    {
        matrix.Get(3, 3) = 1.0f;
        return matrix;
    }
    // The rectangle maps to the range 0.0625 to 0.9375. For x = 100 and width = 200 the scale is
    // 0.004375 and the offset -0.375, so 100 gives 0.0625 and 300 gives 0.9375.
    const float sx = 0.875f / r.width;
    const float sy = 0.875f / r.height;
    matrix.Get(0, 0) = sx;
    matrix.Get(0, 3) = 0.0625f - r.x * sx;
    matrix.Get(1, 1) = sy;
    matrix.Get(1, 3) = 0.0625f - r.y * sy;
    matrix.Get(2, 3) = 1.0f;
    matrix.Get(3, 3) = 1.0f;
    return matrix;
}

void SetClipRect(const Rectf& r)
{
    // Gathered draws clip to the rectangle they were drawn under.
    if (GUIElementBatch* batch = GetOpenGUIDrawBatch())
        batch->Flush();
    // Stored even without a global sheet, so that GetClipRect and a later InitializeClipTexture
    // still find it.
    GetGUIState().clipRect = r;
    static const FastPropertyName kClipMatrix("_GUIClipTextureMatrix");
    if (PropertySheet* global = GetGlobalPropertySheet(0))
        global->SetMatrix(kClipMatrix.GetIndex(), CalculateClipMatrix(r));
}

const Rectf& GetClipRect()
{
    return GetGUIState().clipRect;
}
} // namespace GUIClip

void DrawClippedGUITexture(const ColorRGBAf& color, const Rectf& rect, Texture* texture, float left, float right,
                           float top, float bottom)
{
    Material* material = GetBuiltinMaterial(BuiltinMaterial::kGUITextureClip);
    GUIClip::InitializeClipTexture();
    ColorRGBA32 bytes;
    bytes.FromColorRGBAf(color);
    DrawGUITextureWithBorders(rect, texture, TruncateBorder(left), TruncateBorder(right), TruncateBorder(top),
                              TruncateBorder(bottom), bytes, material);
}
