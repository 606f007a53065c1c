#pragma once
// What the demo's darkroom logs, the same in batch mode on the null device and in its
// window on OpenGL, where its textures are uploaded (and the unreadable one's pixels kept
// on the device only).

namespace demo_darkroom
{
inline constexpr const char* kLogLines[] = {
    // The game's textures. Demo/Textures/Checker.png: 8-texel squares, red at the top left,
    // alpha 255 less 2 per row from the top (129 in the bottom row, texture row 0).
    "Darkroom: checker 64x64 ARGB32 with 7 mip levels, texel (8, 0) (1, 0, 0, 0.51), texel (0, 63) (1, 0, 0, 1)\n",
    ("Darkroom: sunset 64x64 DXT1: Texture 'Sunset' is not readable, the texture memory can not be accessed from "
     "scripts. You can make the texture readable in the Texture Import Settings.\n"),
    // Face colours as the description gives them: +Y (51, 102, 255), -Y (102, 51, 0).
    "Darkroom: sky 4x4 ARGB32, up (0.2, 0.4, 1, 1), down (0.4, 0.2, 0, 1)\n",
    // The scene's lightmap list: the checkerboard, then an entry without a texture.
    "Darkroom: 2 lightmaps, the first Checker 64x64, the second empty\n",
    // Texel (x, y) of the gradient is (0.2 x, 0.2 y, 1); the PNG keeps it; the two 4 x 4
    // textures fill an 8 x 4 atlas side by side.
    "Darkroom: gradient 4x4 ARGB32, texel (3, 1) (0.6, 0.2, 1), halfway between (0, 0) and (1, 0) (0.1, 0, 1)\n",
    "Darkroom: print developed True, 4x4, texel (2, 3) (0.4, 0.6, 1)\n",
    "Darkroom: album 8x4, print at (0.5, 0, 0.5, 1)\n",
    "Darkroom: borrowed a 32x16 render texture with 16-bit depth\n",
};
} // namespace demo_darkroom
