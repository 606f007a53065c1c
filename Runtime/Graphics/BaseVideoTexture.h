#pragma once
// The base of textures that show a moving picture (movie textures). Every video texture
// is in a global list that the player loop advances once a frame, that a level load
// pauses and that the player's clean-up stops.

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Utilities/List.h"

class BaseVideoTexture : public Texture
{
public:
    BaseVideoTexture(BaseAllocator* allocator, ObjectCreationMode mode);
    ~BaseVideoTexture() override;

    int GetDimension() const override { return 2; }
    // No frame buffer is kept at this level.
    bool ExtractImage(ImageReference&, int) const override { return false; }
    int GetDataWidth() const override { return m_VideoWidth; }
    int GetDataHeight() const override { return m_VideoHeight; }

    // Uploads the frame that is due, if any; called only while playing.
    virtual void UpdateVideoFrame() = 0;
    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    virtual bool IsPlaying() const { return m_IsPlaying; }

    // Once a frame, with a usable device: the frame of every playing video texture.
    static void UpdateAllVideoTextures();
    // When a level load is processed.
    static void PauseAllVideoTextures();
    // At the player's clean-up.
    static void StopAllVideoTextures();

protected:
    int m_VideoWidth = 16;
    int m_VideoHeight = 16;
    bool m_IsPlaying = false;

private:
    ListNode<BaseVideoTexture> m_ListNode;
};
