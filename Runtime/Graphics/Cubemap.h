#pragma once
// A cube map: a Texture2D whose six images are the faces, in the device's face order
// (+X, -X, +Y, -Y, +Z, -Z). Faces are square with a power-of-two edge; the texture is
// always sampled clamped.

#include "Runtime/Graphics/Texture2D.h"

class Cubemap : public Texture2D
{
    DECLARE_OBJECT_CLASS(Cubemap, Texture2D, 89)

public:
    Cubemap(BaseAllocator* allocator, ObjectCreationMode mode) : Texture2D(allocator, mode) {}

    int GetDimension() const override { return 4; }
    // The image count is always 6, whatever is asked.
    bool InitTexture(int width, int height, TextureFormat format, int flags = 0, int imageCount = 6) override;
    void UploadTexture(int imageIndex, bool force) override;
};
