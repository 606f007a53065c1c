#pragma once
// Lends temporary render textures to cameras, image filters, shadows, grab passes and
// scripts. A returned texture waits in a free list for the next matching request and
// is destroyed once it has waited more than 5 frames. Entries hold instance IDs, so a
// texture destroyed by somebody else is simply not found.

#include <cstdint>
#include <list>
#include <set>

class RenderTexture;

class RenderBufferManager
{
public:
    // A frame stamp more than this many frames old gets the texture destroyed.
    static constexpr int kMaxUnusedFrames = 5;

    RenderBufferManager() = default;
    RenderBufferManager(const RenderBufferManager&) = delete;
    RenderBufferManager& operator=(const RenderBufferManager&) = delete;

    // A free texture of exactly this description, else a new one named "TempBuffer %d".
    // A width or height of 0 or less is relative to the current camera's pixel size (-1
    // whole, -2 half, -3 a third, -4 a quarter); null for such a size without a current
    // camera or for a cube map, and for a cube map that is not square and a power of two.
    RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int colorFormat, bool cubemap,
                                 bool powerOfTwo);
    // Moves a lent texture to the free list; anything else is refused with a report.
    void ReleaseTempBuffer(RenderTexture* texture);
    // Once per frame: advances the frame counter and destroys the textures that waited
    // too long.
    void GarbageCollect();
    // Destroys every temporary texture, lent or free.
    void Cleanup();

    int GetFreeCount() const { return m_FreeCount; }
    int GetTakenCount() const { return static_cast<int>(m_Taken.size()); }

private:
    struct FreeEntry
    {
        int frameStamp;
        std::int32_t textureID;
    };

    std::list<FreeEntry> m_FreeList;
    int m_FreeCount = 0;
    std::multiset<std::int32_t> m_Taken;
    int m_TempCounter = 0;
    int m_FrameCounter = 0;
};

// The one manager, created at engine start-up (no graphics needed) and destroyed at
// shutdown; null outside that span. Destroying it leaves its textures to the object
// system's shutdown, after Cleanup destroyed them.
RenderBufferManager* GetRenderBufferManager();
void InitializeRenderBufferManager();
void CleanupRenderBufferManager();
