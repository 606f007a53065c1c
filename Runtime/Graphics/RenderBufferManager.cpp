/*
 * Pools render textures by instance ID, with the ID of a lent texture in the taken set and that of
 * a returned one in the free list. GetTempBuffer resolves the size, then moves the first free
 * match to the taken set or creates a new texture. ReleaseTempBuffer moves the ID back, stamped
 * with the frame counter. GarbageCollect advances that counter and compares it with the stamps, so
 * free textures age only through calls to it.
 */
#include "Runtime/Graphics/RenderBufferManager.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/PowerOfTwo.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>

namespace
{
RenderBufferManager* gRenderBufferManager = nullptr;

// A relative request against a side of the current camera's pixel rectangle.
int ResolveRelativeSize(int request, int size)
{
    switch (request)
    {
    case -1:
        return size;
    // The shifts drop a remainder while the third is rounded: 1081 gives 540 for -2 and 270 for
    // -4, and 1001 gives 334 for -3.
    case -2:
        return size >> 1;
    case -3:
        return static_cast<int>(std::lround(static_cast<float>(size) * 0.33333334f));
    case -4:
        return size >> 2;
    // One relative side is enough to bring both sides here, so a positive one passes through: -2
    // by 256 with a camera 1920 pixels wide gives 960 by 256.
    default:
        return request;
    }
}

void DestroyTexture(std::int32_t textureID)
{
    DestroySingleObject(dynamic_instanceID_cast<RenderTexture>(textureID));
}
} // namespace

RenderBufferManager* GetRenderBufferManager()
{
    return gRenderBufferManager;
}

void InitializeRenderBufferManager()
{
    if (gRenderBufferManager == nullptr)
        gRenderBufferManager = new RenderBufferManager();
}

void CleanupRenderBufferManager()
{
    delete gRenderBufferManager;
    gRenderBufferManager = nullptr;
}

RenderTexture* RenderBufferManager::GetTempBuffer(int width, int height, int depthFormat, int colorFormat,
                                                  bool cubemap, bool powerOfTwo)
{
    if (width <= 0 || height <= 0)
    {
        if (cubemap)
            return nullptr;
        RenderManager* renderManager = GetRenderManager();
        RenderManagerCamera* camera = renderManager != nullptr ? renderManager->GetCurrentCamera() : nullptr;
        if (camera == nullptr)
            return nullptr;
        const Rectf rect = camera->GetPixelRect();
        width = ResolveRelativeSize(width, static_cast<int>(std::lround(rect.width)));
        height = ResolveRelativeSize(height, static_cast<int>(std::lround(rect.height)));
    }
    else if (cubemap && !(IsPowerOfTwo(width) && width == height))
        return nullptr;

    // Entries are appended on release, so the longest-waiting match wins. An entry whose texture
    // is gone is passed over and stays counted until GarbageCollect ages it out.
    for (auto it = m_FreeList.begin(); it != m_FreeList.end(); ++it)
    {
        RenderTexture* texture = dynamic_instanceID_cast<RenderTexture>(it->textureID);
        if (texture == nullptr)
            continue;
        if (texture->GetDepthFormat() != depthFormat || texture->GetColorFormat() != colorFormat ||
            texture->GetIsCubemap() != cubemap || texture->GetIsPowerOfTwo() != powerOfTwo ||
            texture->GetWidth() != width || texture->GetHeight() != height)
            continue;
        // The ID is read before the erase, which frees the list node holding it. Returning right
        // after keeps the invalid iterator out of the loop.
        m_Taken.insert(it->textureID);
        m_FreeList.erase(it);
        --m_FreeCount;
        return texture;
    }

    ++m_TempCounter;
    auto* texture = static_cast<RenderTexture*>(
        CreateObjectOfClass(RenderTexture::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    if (texture == nullptr)
        return nullptr;
    // Set before the sizes, because SetWidth and SetHeight derive the UV scale and texel size from
    // this flag. No surface is made here; SetActive or GrabPixels makes it on first use.
    texture->SetIsPowerOfTwo(powerOfTwo);
    // Survives scene changes: only this manager destroys it.
    texture->SetHideFlags(4);
    texture->SetName(FormatString("TempBuffer %d", m_TempCounter).c_str());
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetIsCubemap(cubemap);
    m_Taken.insert(texture->GetInstanceID());
    return texture;
}

void RenderBufferManager::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    const std::int32_t textureID = texture->GetInstanceID();
    // The erase doubles as the ownership test: a second release of the same texture finds nothing,
    // so its ID cannot enter the free list twice.
    if (m_Taken.erase(textureID) == 0)
    {
        ErrorStringObject("Attempting to release RenderTexture that were not gotten as a temp buffer", texture);
        return;
    }
    m_FreeList.push_back(FreeEntry{m_FrameCounter, textureID});
    ++m_FreeCount;
}

void RenderBufferManager::GarbageCollect()
{
    // A texture released at counter 10 survives the calls that reach 11 to 15 and is destroyed at
    // 16, where the difference is 6.
    ++m_FrameCounter;
    for (auto it = m_FreeList.begin(); it != m_FreeList.end();)
    {
        // A stamp in the future (the counter wrapped) is as stale as an old one.
        if (m_FrameCounter - it->frameStamp > kMaxUnusedFrames || m_FrameCounter < it->frameStamp)
        {
            const std::int32_t textureID = it->textureID;
            it = m_FreeList.erase(it);
            --m_FreeCount;
            DestroyTexture(textureID);
        }
        else
            ++it;
    }
}

void RenderBufferManager::Cleanup()
{
    // Both containers are swapped out before their textures are destroyed, so the loops walk local
    // copies that no call back into the manager can change.
    std::multiset<std::int32_t> taken;
    taken.swap(m_Taken);
    for (std::int32_t textureID : taken)
        DestroyTexture(textureID);
    std::list<FreeEntry> free;
    free.swap(m_FreeList);
    m_FreeCount = 0;
    for (const FreeEntry& entry : free)
        DestroyTexture(entry.textureID);
}
