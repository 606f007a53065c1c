#pragma once
// Image filters: the chain of full-screen effects a camera runs over its picture. The
// scene is drawn into a temporary render texture and each filter renders from one texture
// into the next, the last into the camera's real target. With n filters the steps
// alternate between two temporaries so that the scene always lands in the one with the
// depth buffer. The same file draws the full-screen quads behind the script blits.

#include "Runtime/RenderRegistry/ImageFilter.h"
#include "Runtime/Math/Vector2.h"

#include <cstddef>
#include <vector>

class Material;
class RenderTexture;
class Texture;

class ImageFilters
{
public:
    // The order of the built-in filter that only copies, after every script filter.
    static constexpr int kCopyFilterOrder = 100000;

    ImageFilters() = default;
    ImageFilters(const ImageFilters&) = delete;
    ImageFilters& operator=(const ImageFilters&) = delete;
    ~ImageFilters();

    // The global switch that makes every camera drawing to the screen render through a
    // temporary texture; scene loads clear it.
    static void SetForceScreenCopy(bool force);
    static bool GetForceScreenCopy();

    // Inserted after the last filter whose order is not greater.
    void AddFilter(ImageFilter& filter);
    // Every occurrence.
    void RemoveFilter(ImageFilter& filter);
    const std::vector<ImageFilter*>& GetFilters() const { return m_Filters; }

    // Before the camera renders into `target` (null: the screen): fixes the copy filter's
    // place in the chain and takes the temporaries. Nothing without rectangle render
    // textures on the device.
    void Prepare(RenderTexture* target);
    // The texture step i renders into: step 0 is the scene, step n the target. While no
    // temporaries are held (no filters, or none could be had) every step is the target.
    RenderTexture* GetStepTarget(int step, RenderTexture* target) const;
    // After the scene is drawn: every filter from its step into the next.
    void Run(RenderTexture* target);
    // Gives both temporaries back.
    void ReleaseTemporaries();
    RenderTexture* GetTemporary(int index) const { return m_Temporaries[index]; }
    // While a step of the chain draws into the screen: its blits to the screen cover the
    // rendering camera's rect.
    bool IsRunningIntoScreen() const { return m_RunningIntoScreen; }

    // The picture of `source` (null: what the copy material holds) drawn over all of
    // `destination` (null: the screen) with the copy material.
    static void Blit(Texture* source, RenderTexture* destination);
    // With the given material: every pass for -1, else that pass; an invalid pass logs
    // "Invalid pass number for Graphics.Blit" and draws nothing.
    static void BlitMaterial(Texture* source, RenderTexture* destination, Material& material, int pass);
    // Every pass of the material over the quad, texture unit j reading the source offset
    // by offsets[j] texels.
    static void BlitMultiTap(Texture* source, RenderTexture* destination, Material& material,
                             const Vector2f* offsets, std::size_t count);

    // The built-in filter that copies its source into its destination.
    static ImageFilter& GetCopyImageFilter();

private:
    std::vector<ImageFilter*> m_Filters;
    RenderTexture* m_Temporaries[2] = {nullptr, nullptr};
    // Whether Prepare took the temporaries the chain needs.
    bool m_Prepared = false;
    bool m_RunningIntoScreen = false;
};
