#pragma once
// Matrix and rectangle helpers for code that draws in pixels or in the unit square
// (immediate-mode scripts, the GUI, image filters).

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class GfxDevice;

// Orthographic over the rectangle, depth -1 to 100.
Matrix4x4f OrthoMatrixFromRect(const Rectf& rect);
// Moves the projection by half a texel on devices whose pixel centres lie there; flip
// says the matrix draws upside down.
void ApplyHalfTexelOffset(GfxDevice& device, bool flip, Matrix4x4f& matrix);
// The projection over the pixel rectangle, and the identity modelview when asked for.
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool loadIdentityModelview, bool flip);
// 0..1 in x and y with the identity modelview; on devices whose pixel centres lie on the
// integer grid, moved by half a pixel of the viewport.
void LoadOrtho(GfxDevice& device);
// An integer rectangle (x, y, width, height) in the device's window coordinates: flipped
// vertically on devices that count rows from the top and, on the others, while the
// projection is inverted.
void FlipRectForDevice(const GfxDevice& device, int rect[4]);
// The view of cube face 0 to 5 (+X, -X, +Y, -Y, +Z, -Z) from position: the face's
// rotation times the translation by -position. Camera space looks down -z with y down
// the face, as cube-map faces are addressed.
Matrix4x4f CubeFaceViewMatrix(int face, const Vector3f& position);
