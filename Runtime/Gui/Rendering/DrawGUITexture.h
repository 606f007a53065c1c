#pragma once
// Immediate drawing of a texture in GUI screen space (y down), whole or as a nine-slice
// with fixed-size borders, through the device's dynamic vertex buffer.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

class Material;
class PropertySheet;
class Texture;

// The source rectangle is in texture coordinates; borders in pixels. Without a material
// the built-in GUI texture material draws. A null texture is reported and draws nothing; a
// refused vertex-buffer chunk draws nothing, silently.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& source, int leftBorder, int rightBorder,
                    int topBorder, int bottomBorder, ColorRGBA32 color, Material* material);
void DrawGUITextureWithBorders(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder,
                               int topBorder, int bottomBorder, ColorRGBA32 color, Material* material);
void DrawGUITextureNoBorders(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material);

// Binds the texture to the sheet's "_MainTex". A two-dimensional texture whose data size is
// not a power of two is uploaded padded: the environment then reads the unpadded copy,
// scaled by data over stored size (each at the effective mip limit) on top of the
// texture's own coordinate scale.
void BindGUITexture(PropertySheet& sheet, Texture& texture);
