/*
 * Runs a camera's full-screen filters by passing the picture from texture to texture, and draws
 * the quads that do the copying. Prepare settles the chain and borrows the temporaries, the camera
 * then draws its scene into step 0, and Run calls each filter with the textures GetStepTarget
 * gives for its step and the next. The static blits share BeginBlit, which pushes the matrices, so
 * each of them has to pop them once its quads are drawn. They learn through the current camera's
 * chain whether a blit to the screen must keep to that camera's viewport.
 */
#include "Runtime/Camera/ImageFilters.h"

#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/BuiltinMaterials.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
bool gForceScreenCopy = false;

constexpr int kDefaultColorFormat = 0;
constexpr int kDepthFormat = 2;

class CopyImageFilter : public ImageFilter
{
public:
    void RenderImageFilter(RenderTexture* source, RenderTexture* destination) override
    {
        ImageFilters::Blit(source, destination);
    }
    int GetImageFilterOrder() const override { return ImageFilters::kCopyFilterOrder; }
};

bool HasFilterTextures()
{
    return IsGfxDeviceCreated() && gGraphicsCaps.hasRenderToRectTexture;
}

bool IsRectangleTarget(const RenderTexture* target)
{
    return target != nullptr && target->GetDimension() == kTexDimRect;
}

// Direct3D 9 addresses textures upside down compared with OpenGL.
bool UsesOpenGLTexCoords()
{
    return GetGfxDevice().rendererType != kGfxRendererD3D9;
}

// The rendering camera's viewport while its chain's last step draws into the screen:
// blits to the screen then cover that camera's rect, not the whole window. Null for any
// other blit to the screen.
const int* ChainScreenViewport()
{
    RenderManager* manager = GetRenderManager();
    if (manager == nullptr)
        return nullptr;
    auto* camera = dynamic_cast<Camera*>(manager->GetCurrentCamera());
    if (camera == nullptr || !camera->GetImageFilters().IsRunningIntoScreen())
        return nullptr;
    return manager->GetCurrentViewport();
}

// Activates the destination and sets up the source and the orthographic matrices; true
// when the quad runs v from 1 to 0.
bool BeginBlit(Texture* source, RenderTexture* destination, Material* material)
{
    RenderTexture::SetActive(destination, -1, 0);
    const int* viewport = destination == nullptr ? ChainScreenViewport() : nullptr;
    if (viewport != nullptr)
    {
        GfxDevice& device = GetGfxDevice();
        // The rect is copied because the flip changes it in place. It is applied after SetActive,
        // so that it is the viewport in force when the quad is drawn.
        int rect[4] = {viewport[0], viewport[1], viewport[2], viewport[3]};
        FlipRectForDevice(device, rect);
        device.SetViewport(rect[0], rect[1], rect[2], rect[3]);
    }
    bool flipped = false;
    if (source != nullptr)
    {
        static const FastPropertyName mainTex("_MainTex");
        if (material != nullptr && material->HasProperty(mainTex.index))
            material->SetTexture(mainTex.index, source);
        // A negative texel height marks a source that is stored upside down; the caller then has
        // to reverse v.
        flipped = source->GetTexelSizeY() < 0.0f;
    }
    GfxDevice& device = GetGfxDevice();
    device.PushMatrices();
    LoadOrtho(device);
    return flipped;
}

void DrawQuad(GfxDevice& device, bool flipped)
{
    device.ImmediateBegin(kPrimitiveQuads);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& corner : corners)
    {
        // The corner at y 0 gets v 0 normally and v 1 when flipped: the picture is mirrored while
        // the quad stays where it is.
        device.ImmediateTexCoordAll(corner[0], flipped ? 1.0f - corner[1] : corner[1], 0.0f);
        device.ImmediateVertex(corner[0], corner[1], 0.1f);
    }
    device.ImmediateEnd();
}
} // namespace

void ImageFilters::SetForceScreenCopy(bool force)
{
    gForceScreenCopy = force;
}

bool ImageFilters::GetForceScreenCopy()
{
    return gForceScreenCopy;
}

ImageFilters::~ImageFilters()
{
    ReleaseTemporaries();
}

ImageFilter& ImageFilters::GetCopyImageFilter()
{
    static CopyImageFilter filter;
    return filter;
}

void ImageFilters::AddFilter(ImageFilter& filter)
{
    const int order = filter.GetImageFilterOrder();
    // The search relies on the list being sorted, so a filter's order must not change while it is
    // in the chain. With orders 0, 5 and 100000, a new 5 goes between the old 5 and 100000, and
    // equal orders run in the order they were added.
    auto position = std::upper_bound(m_Filters.begin(), m_Filters.end(), order,
                                     [](int key, const ImageFilter* other) { return key < other->GetImageFilterOrder(); });
    m_Filters.insert(position, &filter);
}

void ImageFilters::RemoveFilter(ImageFilter& filter)
{
    m_Filters.erase(std::remove(m_Filters.begin(), m_Filters.end(), &filter), m_Filters.end());
}

void ImageFilters::Prepare(RenderTexture* target)
{
    if (!HasFilterTextures())
        return;
    // Buffers from an earlier Prepare go back before new ones are taken, and m_Prepared is false
    // again for the early returns below.
    ReleaseTemporaries();
    ImageFilter& copy = GetCopyImageFilter();
    // The copy filter is needed only for a forced copy to the screen, and only when no other
    // filter already sends the picture through a texture. Otherwise a lone copy filter is dropped,
    // so that the camera draws straight into its target; beside other filters it stays.
    if (!gForceScreenCopy || target != nullptr)
    {
        if (m_Filters.size() == 1 && m_Filters.front() == &copy)
            m_Filters.clear();
    }
    else if (m_Filters.empty())
        AddFilter(copy);

    const int n = static_cast<int>(m_Filters.size());
    if (n == 0)
        return;
    RenderBufferManager* buffers = GetRenderBufferManager();
    if (buffers == nullptr)
        return;
    // The depth buffer belongs to the temporary that step 0 renders into: index 1 for n = 2, index
    // 0 for n = 3. A single filter needs just the scene's texture, and a rectangle target takes
    // the place of temporary 1, so both cases manage with temporary 0.
    if (n != 1 && !IsRectangleTarget(target))
    {
        m_Temporaries[n % 2] = buffers->GetTempBuffer(-1, -1, 0, kDefaultColorFormat, false, false);
        m_Temporaries[1 - n % 2] = buffers->GetTempBuffer(-1, -1, kDepthFormat, kDefaultColorFormat, false, false);
    }
    else
        m_Temporaries[0] = buffers->GetTempBuffer(-1, -1, kDepthFormat, kDefaultColorFormat, false, false);
    // A chain whose textures could not all be had is skipped: the camera draws straight
    // into its target.
    m_Prepared = true;
    // m_Prepared must already be true here, because GetStepTarget otherwise answers with the
    // target for every step and a missing temporary would go unnoticed.
    for (int i = 0; i < n; ++i)
        if (GetStepTarget(i, target) == nullptr)
            m_Prepared = false;
    if (!m_Prepared)
        ReleaseTemporaries();
}

RenderTexture* ImageFilters::GetStepTarget(int step, RenderTexture* target) const
{
    const int n = static_cast<int>(m_Filters.size());
    if (step >= n || !m_Prepared)
        return target;
    // The last filter always reads index 0, and the steps before it alternate. For n = 3 the steps
    // 0, 1, 2 give 0, 1, 0; for n = 2 the steps 0, 1 give 1, 0.
    const int index = ((n % 2) ^ (step % 2)) ^ 1;
    // The target can stand in for texture 1 because the last filter reads texture 0, so it does
    // not read the texture it writes.
    if (index == 1 && IsRectangleTarget(target))
        return target;
    return m_Temporaries[index];
}

void ImageFilters::Run(RenderTexture* target)
{
    if (!HasFilterTextures() || !m_Prepared)
        return;
    // A copy: a filter may leave the chain while it runs.
    const std::vector<ImageFilter*> filters = m_Filters;
    const int n = static_cast<int>(filters.size());
    for (int i = 0; i < n; ++i)
    {
        RenderTexture* source = GetStepTarget(i, target);
        RenderTexture* destination = GetStepTarget(i + 1, target);
        if (i > 0 && !UsesOpenGLTexCoords())
            if (source != nullptr)
                source->SetUpsideDown(false);
        // A null destination is the screen. The flag is up only during the call, where
        // ChainScreenViewport finds it through the current camera.
        m_RunningIntoScreen = destination == nullptr;
        filters[static_cast<std::size_t>(i)]->RenderImageFilter(source, destination);
        m_RunningIntoScreen = false;
    }
}

void ImageFilters::ReleaseTemporaries()
{
    m_Prepared = false;
    for (RenderTexture*& temporary : m_Temporaries)
    {
        if (temporary != nullptr)
            if (RenderBufferManager* buffers = GetRenderBufferManager())
                buffers->ReleaseTempBuffer(temporary);
        temporary = nullptr;
    }
}

void ImageFilters::Blit(Texture* source, RenderTexture* destination)
{
    if (Material* material = GetBuiltinMaterial(BuiltinMaterial::kBlitCopy))
        BlitMaterial(source, destination, *material, -1);
}

void ImageFilters::BlitMaterial(Texture* source, RenderTexture* destination, Material& material, int pass)
{
    if (!IsGfxDeviceCreated())
        return;
    const bool flipped = BeginBlit(source, destination, &material);
    GfxDevice& device = GetGfxDevice();
    const int passCount = material.GetPassCount();
    if (pass == -1)
    {
        for (int i = 0; i < passCount; ++i)
            if (material.SetPass(i))
                DrawQuad(device, flipped);
    }
    else if (pass < -1 || pass >= passCount)
        ErrorString("Invalid pass number for Graphics.Blit");
    else if (material.SetPass(pass))
        DrawQuad(device, flipped);
    device.PopMatrices();
}

void ImageFilters::BlitMultiTap(Texture* source, RenderTexture* destination, Material& material,
                                const Vector2f* offsets, std::size_t count)
{
    if (!IsGfxDeviceCreated())
        return;
    const bool flipped = BeginBlit(source, destination, &material);
    GfxDevice& device = GetGfxDevice();
    float du = 0.0f, dv = 0.0f;
    // The shift is 0.375 of a destination texel; when drawing to the screen it stays 0.
    if (device.usesHalfTexelOffset && destination != nullptr)
    {
        du = 0.375f * destination->GetTexelSizeX();
        dv = 0.375f * destination->GetTexelSizeY();
    }
    // These turn offsets in texels into texture coordinates: on a source 256 wide, an offset of 2
    // moves u by 2 / 256 = 0.0078125. Without a source they stay 0 and the offsets have no effect.
    float tw = 0.0f, th = 0.0f;
    if (source != nullptr && source->GetDataWidth() > 0 && source->GetDataHeight() > 0)
    {
        tw = 1.0f / static_cast<float>(source->GetDataWidth());
        th = 1.0f / static_cast<float>(source->GetDataHeight());
    }
    // The flipped range is the upright one, dv to 1 + dv, mirrored as 1 - v. The y offsets below
    // change sign for the same reason, so that they keep their direction on the picture.
    const float v0 = flipped ? 1.0f - dv : dv;
    const float v1 = flipped ? -dv : 1.0f + dv;
    // Units beyond the device's texture coordinates get nothing.
    const std::size_t units = std::min<std::size_t>(count, kMaxSupportedTextureUnits);
    const int passCount = material.GetPassCount();
    for (int i = 0; i < passCount; ++i)
    {
        if (!material.SetPass(i))
            continue;
        device.ImmediateBegin(kPrimitiveQuads);
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& corner : corners)
        {
            const float u = corner[0] == 0.0f ? du : du + 1.0f;
            const float v = corner[1] == 0.0f ? v0 : v1;
            for (std::size_t j = 0; j < units; ++j)
                device.ImmediateTexCoord(static_cast<int>(j), u + offsets[j].x * tw,
                                         v + (flipped ? -offsets[j].y : offsets[j].y) * th, 0.0f);
            device.ImmediateVertex(corner[0], corner[1], 0.1f);
        }
        device.ImmediateEnd();
    }
    device.PopMatrices();
}
