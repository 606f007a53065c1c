#pragma once
// A volume texture: a Texture2D whose images are the depth slices. Width, height and
// depth are powers of two.

#include "Runtime/Graphics/Texture2D.h"

class Texture3D : public Texture2D
{
    DECLARE_OBJECT_CLASS(Texture3D, Texture2D, 117)

public:
    Texture3D(BaseAllocator* allocator, ObjectCreationMode mode) : Texture2D(allocator, mode) {}

    int GetDimension() const override { return 3; }
    bool InitTexture(int width, int height, TextureFormat format, int flags = 0, int depth = 1) override;
    void UploadTexture(int imageIndex, bool force) override;
};
