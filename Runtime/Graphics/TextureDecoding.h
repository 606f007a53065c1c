#pragma once
// Loading PNG and JPEG bytes into a Texture2D: decoded straight into its storage, or, in
// compress mode, into an RGBA32 buffer that is then DXT-compressed into it. Bytes neither
// decoder accepts turn the texture into an 8 × 8 RGB24 question mark.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

class Texture2D;

// The 8 × 8 RGB24 image (white with a red question mark, rows bottom-up) that a texture
// shows when its bytes could not be decoded.
extern const std::array<std::uint8_t, 8 * 8 * 3> kLoadErrorImage;

// compressionMode 0 makes an uncompressed texture; any other value a DXT one (DXT1 from a
// JPEG, DXT5 from a PNG), with dithered colour blocks when it is 2. Without device DXT
// support the mode becomes 0. Always true.
bool LoadImageIntoTexture(Texture2D& texture, const std::uint8_t* data, std::size_t size, int compressionMode);

// Decodes a JPEG, re-initialising the texture (RGB24, or DXT1 in compress mode) when its
// size or format differ. Plain mode writes into the texture's first level; compress mode
// into a new RGBA32 buffer (with room for the mip chain when the texture has one) handed
// back through buffer. 1 on success, 0 otherwise.
int DecodeJPEGImage(Texture2D& texture, const std::uint8_t* data, std::size_t size, bool compress,
                    std::unique_ptr<std::uint8_t[]>& buffer);

// The same for PNG: ARGB32, or DXT5 in compress mode (then re-initialised every time).
bool DecodePNGImage(Texture2D& texture, const std::uint8_t* data, std::size_t size, bool compress,
                    std::unique_ptr<std::uint8_t[]>& buffer);
