#pragma once
// The decoder state of one movie: an Ogg file with a Theora video stream and/or a Vorbis
// sound stream, read from memory or from a download that is still arriving. It keeps its own movie clock (what the sound's channel
// has played while the sound plays, else real time), converts each due video frame into
// the target video texture's pixel buffer, and hands decoded sound as 16-bit PCM to the
// audio clip that plays it.

#include "Runtime/Audio/AudioClipMovieSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class AudioClip;
class BaseVideoTexture;
class WWW;

class MoviePlayback : public AudioClipMovieSource
{
public:
    static constexpr std::size_t kAudioBufferBytes = 16384;
    static constexpr std::size_t kReadChunkBytes = 4096;
    // A download's movie is not read before this many bytes have come.
    static constexpr std::size_t kMinimumStreamBytes = 16384;

    MoviePlayback();
    ~MoviePlayback() override;
    MoviePlayback(const MoviePlayback&) = delete;
    MoviePlayback& operator=(const MoviePlayback&) = delete;

    // Reads the codec headers of the movie in `data` (which must stay alive and unchanged
    // while the movie plays). False, with the reason logged, when the data is null, the
    // headers are damaged or the data ends before they do.
    bool LoadMovieData(const std::uint8_t* data, std::size_t size);
    // Reads the codec headers from a running download's bytes so far; the download is
    // retained while it is the source. False while fewer than 16384 bytes have come (unless
    // the download is done) or the headers have not all arrived.
    bool LoadFromStream(WWW* source);
    // Retains the download the movie plays from (releasing the one before).
    void SetStreamSource(WWW* source);
    WWW* GetStreamSource() const { return m_StreamSource; }
    // Back to not loaded (the movie's picture cannot be shown, say), codec state freed.
    void Unload();

    void Play();
    void Pause();
    void Stop();
    // Back to the movie's start: the clock restarts from the current frame's time.
    void Rewind();
    // While playing: decodes what is due; true when a new frame is in the target's buffer.
    // At the end of the data the movie loops or stops on its last frame; a download's movie
    // waits at the end of its bytes until the download is done.
    bool Update();
    bool DecodeFrames();
    // Seconds of movie time now.
    double GetMovieTime();
    // The movie time the last query answered, the one the decoding went by; reading it
    // does not move the clock as a query may.
    double GetLastMovieTime() const { return m_LastTime; }

    bool IsLoaded() const { return m_Loaded; }
    bool IsPlaying() const { return m_Playing; }
    void SetLoop(bool loop) { m_Loop = loop; }
    bool GetLoop() const { return m_Loop; }
    // Seconds from a "DURATION" comment, -1 when there is none.
    double GetDuration() const { return m_Duration; }

    int GetAudioFrequency() const;
    int GetAudioChannelCount() const;
    int GetVideoWidth() const;
    int GetVideoHeight() const;
    // Bits per second: the Theora target (500000 when unset) plus the Vorbis nominal
    // (or upper) rate.
    int GetBitrate() const;

    void SetTargetTexture(BaseVideoTexture* texture) { m_Texture = texture; }
    // The clip that plays the sound; the playback becomes (or stops being) its movie source.
    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const { return m_AudioClip; }
    AudioChannel GetAudioChannel() const { return m_AudioChannel; }

    int GetMovieAudioChannelCount() const override { return GetAudioChannelCount(); }
    int GetMovieAudioRate() const override { return GetAudioFrequency(); }
    double GetMovieDuration() const override { return m_Duration; }
    void SetAudioChannel(AudioChannel channel) override;
    void DetachAudioClip(AudioClip* clip) override;

private:
    struct Codecs;

    // Feeds up to kReadChunkBytes more data to the demultiplexer and moves every complete
    // page into the present streams; the number of bytes fed. A download's bytes are read
    // under its data lock, taken for the copy alone.
    std::size_t BufferData();
    void QueuePage();
    bool ChannelIsPlaying() const;
    // Fills the audio buffer from the Vorbis stream while the channel plays; progress is
    // set when a packet or samples were taken.
    void DecodeSound(bool channelPlaying, bool& progress);
    void ConvertFrame();
    void PadEdges();
    void ResetDecodingState();
    // Decodes what is due and pads a new frame's edges; with a download, up to its bytes
    // received so far.
    bool DecodeAndPad();

    std::unique_ptr<Codecs> m_Codecs;
    WWW* m_StreamSource = nullptr;
    const std::uint8_t* m_Data = nullptr;
    std::size_t m_DataSize = 0;
    std::size_t m_Consumed = 0;

    std::vector<std::uint8_t> m_AudioBuffer;
    std::size_t m_AudioFill = 0;
    bool m_AudioBufferFull = false;
    std::int64_t m_VideoGranule = -1;
    double m_FrameTime = 0.0;
    bool m_FrameReady = false;
    bool m_Started = false;
    bool m_EndOfStream = false;

    // Sound frames handed to the clip since its channel started, and how many of them were
    // handed on before the current loop's first: the channel's play position less that is
    // the movie time heard.
    std::int64_t m_QueuedSoundFrames = 0;
    std::int64_t m_LoopStartFrame = 0;

    double m_Offset = 0.0;
    double m_LastTime = 0.0;
    double m_Duration = -1.0;
    bool m_Loaded = false;
    bool m_Playing = false;
    bool m_Loop = false;

    BaseVideoTexture* m_Texture = nullptr;
    AudioClip* m_AudioClip = nullptr;
    AudioChannel m_AudioChannel;
};
