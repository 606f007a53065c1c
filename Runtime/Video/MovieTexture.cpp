#include "Runtime/Video/MovieTexture.h"

#include "Runtime/Serialize/ObjectTransfer.h"

IMPLEMENT_OBJECT_CLASS(MovieTexture)
IMPLEMENT_OBJECT_SERIALIZE(MovieTexture)

MovieTexture::MovieTexture(BaseAllocator* allocator, ObjectCreationMode mode) : BaseVideoTexture(allocator, mode)
{
    // Movies are clamped: a picture's edge should not wrap around to the other side.
    m_TextureSettings.m_WrapMode = 1;
    m_Playback.SetTargetTexture(this);
}

MovieTexture::~MovieTexture() = default;

void MovieTexture::SetLoop(bool loop)
{
    m_Loop = loop;
    m_Playback.SetLoop(loop);
}

AudioClip* MovieTexture::GetAudioClip() const
{
    return m_AudioClip;
}

void MovieTexture::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (AudioClip* clip = m_AudioClip)
        m_Playback.SetAudioClip(clip);
    EnsureLoaded();
}

bool MovieTexture::EnsureLoaded()
{
    if (m_Playback.IsLoaded())
        return true;
    if (!m_Playback.LoadMovieData(m_MovieData.data(), m_MovieData.size()) && !m_Playback.IsLoaded())
        return false;
    // A movie without video plays its sound and needs no video memory.
    if (m_Playback.GetVideoWidth() > 0 && !InitVideoMemory(m_Playback.GetVideoWidth(), m_Playback.GetVideoHeight()))
    {
        m_Playback.Unload();
        return false;
    }
    return true;
}

void MovieTexture::Play()
{
    if (!EnsureLoaded())
        return;
    m_Playback.Play();
    BaseVideoTexture::Play();
}

void MovieTexture::Pause()
{
    if (!m_Playback.IsLoaded())
        return;
    m_Playback.Pause();
    BaseVideoTexture::Pause();
}

void MovieTexture::Stop()
{
    if (!m_Playback.IsLoaded())
        return;
    m_Playback.Stop();
    BaseVideoTexture::Stop();
}

bool MovieTexture::IsPlaying() const
{
    return m_Playback.IsLoaded() && m_Playback.IsPlaying();
}

bool MovieTexture::IsReadyToPlay()
{
    // Movies come from memory only: once loaded, all of the data is there.
    return EnsureLoaded();
}

void MovieTexture::UpdateVideoFrame()
{
    if (m_Playback.IsLoaded() && m_Playback.Update())
        UploadFrame();
}
