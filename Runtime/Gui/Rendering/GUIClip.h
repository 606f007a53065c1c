#pragma once
// Clipping of GUI drawing to a screen rectangle without scissoring: every clipped draw
// multiplies its alpha by a small alpha texture, transparent on its one-pixel border and
// opaque inside, whose coordinates are generated from eye space by a matrix that maps the
// clip rectangle onto the opaque inside.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class Texture;
class Texture2D;

namespace GUIClip
{
constexpr int kClipTextureSize = 16;

// Creates the clip texture and binds it globally as "_GUIClipTexture", with eye-linear
// coordinate generation through "_GUIClipTextureMatrix"; later calls do nothing while the
// texture lives.
void InitializeClipTexture();
// Null before InitializeClipTexture (or after the texture was destroyed).
Texture2D* GetClipTexture();

// Makes r the current clip rectangle. A rectangle without area (or with a size that is
// not a number) clips everything away.
void SetClipRect(const Rectf& r);
const Rectf& GetClipRect();
// The texture matrix SetClipRect sets for r.
Matrix4x4f CalculateClipMatrix(const Rectf& r);
} // namespace GUIClip

// A texture (nine-sliced by the borders, truncated to whole pixels) through the clip
// material, in the colour.
void DrawClippedGUITexture(const ColorRGBAf& color, const Rectf& rect, Texture* texture, float left, float right,
                           float top, float bottom);
