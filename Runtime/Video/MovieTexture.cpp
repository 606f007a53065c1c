/*
 * Shows a movie as a texture: m_Playback reads and decodes it, while this code decides when to
 * load it, sizes video memory for the picture and uploads new frames. EnsureLoaded is the gate
 * that waking, Play and IsReadyToPlay pass through; Pause, Stop and UpdateVideoFrame act just on a
 * movie already loaded. A stream source takes precedence over the stored bytes, so it has to be
 * set before the first load succeeds.
 */
#include "Runtime/Video/MovieTexture.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Export/WWW/WWW.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/BaseAllocator.h"

#include <cmath>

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
    // The flag is held twice, here for serialization and in the playback, so both change together.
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
    // The result is ignored: a download may have too few bytes yet, and Play or IsReadyToPlay
    // tries again.
    EnsureLoaded();
}

bool MovieTexture::EnsureLoaded()
{
    if (m_Playback.IsLoaded())
        return true;
    WWW* source = m_Playback.GetStreamSource();
    const bool loaded = source != nullptr ? m_Playback.LoadFromStream(source)
                                          : m_Playback.LoadMovieData(m_MovieData.data(), m_MovieData.size());
    if (!loaded && !m_Playback.IsLoaded())
        return false;
    // A movie without video plays its sound and needs no video memory.
    if (m_Playback.GetVideoWidth() > 0 && !InitVideoMemory(m_Playback.GetVideoWidth(), m_Playback.GetVideoHeight()))
    {
        // Left loaded, the movie would pass the first test of the next call and be played without
        // video memory.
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

void MovieTexture::SetStreamSource(WWW* download)
{
    m_Playback.SetStreamSource(download);
    // Clearing the source keeps the clip that is already set.
    if (download == nullptr)
        return;
    auto* clip = static_cast<AudioClip*>(
        CreateObjectOfClass(AudioClip::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered));
    if (clip != nullptr)
    {
        clip->AwakeAfterLoad(AwakeMode::Instantiated);
        m_AudioClip = clip;
        m_Playback.SetAudioClip(clip);
    }
}

bool MovieTexture::IsReadyToPlay()
{
    if (!EnsureLoaded())
        return false;
    WWW* source = m_Playback.GetStreamSource();
    // A movie from memory, or a finished download, has all of its data.
    if (source == nullptr || source->IsDone())
        return true;
    double duration = m_Playback.GetDuration();
    // The negated test also takes NaN as having no length.
    if (!(duration > 0.0))
    {
        // Without a length announced the size cannot be estimated.
        const double progress = source->GetProgress();
        const double bytesPerSecond = double(m_Playback.GetBitrate()) / 8.0;
        if (!(progress > 0.0) || !(bytesPerSecond > 0.0))
            return false;
        // With 1,000,000 bytes at progress 0.25 the estimate is 4,000,000 bytes; a bit rate of
        // 800,000 is 100,000 bytes a second, so the duration comes to 40 seconds.
        const double estimatedSize = std::trunc(double(source->PeekSize()) / progress);
        duration = estimatedSize / bytesPerSecond;
    }
    return source->GetTimeRemaining() < duration * 1.1;
}

void MovieTexture::UpdateVideoFrame()
{
    if (m_Playback.IsLoaded() && m_Playback.Update())
        UploadFrame();
}
