#pragma once
// A rectangle texture (addressed in texels): a Texture2D with power-of-two sides that
// the device keeps as a rectangle texture, always sampled clamped.

#include "Runtime/Graphics/Texture2D.h"

class TextureRect : public Texture2D
{
    DECLARE_OBJECT_CLASS(TextureRect, Texture2D, 93)

public:
    TextureRect(BaseAllocator* allocator, ObjectCreationMode mode) : Texture2D(allocator, mode) {}

    int GetDimension() const override { return 5; }
    bool InitTexture(int width, int height, TextureFormat format, int flags = 0, int imageCount = 1) override;
    void UploadTexture(int imageIndex, bool force) override;
};
