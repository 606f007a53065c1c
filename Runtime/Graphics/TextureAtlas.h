#pragma once
// Packing several textures into one atlas texture and reporting where each landed, in
// normalized texture coordinates. DXT1/DXT5 sources are copied block by block into a DXT
// atlas; anything else is blitted into an ARGB32 atlas whose mip maps are rebuilt.

#include "Runtime/Math/Rect.h"

class Texture2D;

// Sources may be null (their rectangle becomes (0, 0, 0, 0)) or repeated (one copy, equal
// rectangles). maximumSize is lowered to the device's largest texture; upload pushes the
// atlas to the device. False when the sources do not fit even after shrinking, or the
// atlas cannot hold them; the rectangles of present sources are then left alone.
bool PackTextureAtlas(Texture2D& atlas, int maximumSize, int count, Texture2D* const* sources, Rectf* outRects,
                      int padding, bool upload);

// count distinct, non-null sources. extraInitFlags is ORed into the atlas's InitTexture
// flags (Texture2D::kNoDeleteOldStorage or 0). On failure the atlas is left untouched,
// except when its image cannot be referenced after re-initialisation.
bool BuildAtlasFromTextures(Texture2D& atlas, int maximumSize, int count, Texture2D* const* sources, Rectf* outRects,
                            int padding, int extraInitFlags);
