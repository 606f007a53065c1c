#pragma once
// The instance ID of the built-in texture that stands in for each texture dimension (0
// none, 1 one-dimensional, 2 2D, 3 volume, 4 cube, 5 rectangle, 6 any) where a material
// property has no texture. The built-in textures' start-up stores them.

// 0 when there is none or the dimension is out of range.
int GetBuiltinDefaultTexture(int dimension);
// Ignored for a dimension out of range.
void SetBuiltinDefaultTexture(int dimension, int textureID);
