#include "Runtime/Video/MoviePlayback.h"

#include "PlatformDependent/Win/OnDemandLibrary.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Export/WWW/WWW.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BaseVideoTexture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Video/MovieSoundSamples.h"
#include "Runtime/Video/YUVToRGB.h"

#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// The video decoder's functions the playback calls, by their names in the library.
#define QUARN_THEORA_FUNCTIONS(X)                                                                                \
    X(infoInit, th_info_init)                                                                                  \
    X(infoClear, th_info_clear)                                                                                \
    X(commentInit, th_comment_init)                                                                            \
    X(commentClear, th_comment_clear)                                                                          \
    X(commentQuery, th_comment_query)                                                                          \
    X(decodeHeaderIn, th_decode_headerin)                                                                      \
    X(setupFree, th_setup_free)                                                                                \
    X(decodeAlloc, th_decode_alloc)                                                                            \
    X(decodeFree, th_decode_free)                                                                              \
    X(decodePacketIn, th_decode_packetin)                                                                      \
    X(decodeYCbCrOut, th_decode_ycbcr_out)                                                                     \
    X(granuleTime, th_granule_time)

struct TheoraFunctions
{
#define QUARN_THEORA_MEMBER(member, name) decltype(&::name) member;
    QUARN_THEORA_FUNCTIONS(QUARN_THEORA_MEMBER)
#undef QUARN_THEORA_MEMBER
};

#define QUARN_THEORA_NAME(member, name) #name,
constexpr const char* kTheoraFunctionNames[] = {QUARN_THEORA_FUNCTIONS(QUARN_THEORA_NAME)};
#undef QUARN_THEORA_NAME

// The video decoder is loaded by the first movie, not at process start: the system's build of
// it brings a drawing library and the X client libraries along, which most games never use.
// Null when it cannot be loaded (the reason is logged once): movies then have no video stream.
const TheoraFunctions* GetTheora()
{
    // Never destroyed: movies may be released by other static destructors at exit.
    static OnDemandLibrary* const library = new OnDemandLibrary("libtheoradec.so.1", kTheoraFunctionNames);
    static const TheoraFunctions* const functions = []() -> const TheoraFunctions* {
        if (!library->Load())
            return nullptr;
        TheoraFunctions* table = new TheoraFunctions;
        std::size_t index = 0;
#define QUARN_THEORA_RESOLVE(member, name) table->member = reinterpret_cast<decltype(&::name)>(library->GetFunction(index++));
        QUARN_THEORA_FUNCTIONS(QUARN_THEORA_RESOLVE)
#undef QUARN_THEORA_RESOLVE
        return table;
    }();
    return functions;
}
} // namespace

struct MoviePlayback::Codecs
{
    // Null without the video decoder: no stream is then taken for video.
    const TheoraFunctions* theora = GetTheora();
    ogg_sync_state sync;
    ogg_stream_state theoraStream;
    ogg_stream_state vorbisStream;
    th_info theoraInfo;
    th_comment theoraComment;
    th_setup_info* theoraSetup = nullptr;
    th_dec_ctx* theoraDecoder = nullptr;
    vorbis_info vorbisInfo;
    vorbis_comment vorbisComment;
    vorbis_dsp_state vorbisDsp;
    vorbis_block vorbisBlock;
    // Header packets read (0: the stream is absent); a codec is present with all three.
    int theoraHeaders = 0;
    int vorbisHeaders = 0;
    bool vorbisDecoding = false;

    Codecs()
    {
        ogg_sync_init(&sync);
        if (theora != nullptr)
        {
            theora->infoInit(&theoraInfo);
            theora->commentInit(&theoraComment);
        }
        vorbis_info_init(&vorbisInfo);
        vorbis_comment_init(&vorbisComment);
    }
    ~Codecs()
    {
        if (theora != nullptr)
        {
            if (theoraDecoder != nullptr)
                theora->decodeFree(theoraDecoder);
            theora->setupFree(theoraSetup);
            theora->commentClear(&theoraComment);
            theora->infoClear(&theoraInfo);
        }
        if (theoraHeaders > 0)
            ogg_stream_clear(&theoraStream);
        if (vorbisDecoding)
        {
            vorbis_block_clear(&vorbisBlock);
            vorbis_dsp_clear(&vorbisDsp);
        }
        if (vorbisHeaders > 0)
            ogg_stream_clear(&vorbisStream);
        vorbis_comment_clear(&vorbisComment);
        vorbis_info_clear(&vorbisInfo);
        ogg_sync_clear(&sync);
    }
    bool HasTheora() const { return theoraDecoder != nullptr; }
    bool HasVorbis() const { return vorbisDecoding; }
};

namespace
{
constexpr double kClockRounding = 1e-9;
// The largest frame side worth decoding: the device's largest texture (16384 before a
// device exists) plus room for the picture's offset in the frame. A larger frame's
// picture could never be shown, and the decoder would allocate it whole first.
unsigned MaxFrameSide()
{
    const int largest = gGraphicsCaps.maxTextureSize > 0 ? gGraphicsCaps.maxTextureSize : 16384;
    return static_cast<unsigned>(largest) + 512;
}

double RealTimeNow()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->RealtimeSinceStartup() : 0.0;
}

AudioSystem* AudioKit()
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr ? manager->GetSystem() : nullptr;
}

// A "DURATION" comment's seconds ("%f"), or -1 when it is absent, unreadable or not finite.
double ReadDuration(const char* text, double otherwise)
{
    float seconds = 0.0f;
    if (text == nullptr || std::sscanf(text, "%f", &seconds) != 1 || !std::isfinite(seconds))
        return otherwise;
    return seconds;
}
} // namespace

MoviePlayback::MoviePlayback() : m_Codecs(std::make_unique<Codecs>()), m_AudioBuffer(kAudioBufferBytes)
{
    InitYUVToRGBTables();
}

MoviePlayback::~MoviePlayback()
{
    if (m_StreamSource != nullptr)
        m_StreamSource->Release();
    if (m_AudioClip != nullptr && m_AudioClip->GetMovieSource() == this)
        m_AudioClip->SetMovieSource(nullptr);
}

void MoviePlayback::SetStreamSource(WWW* source)
{
    if (source == m_StreamSource)
        return;
    if (source != nullptr)
        source->Retain();
    if (m_StreamSource != nullptr)
        m_StreamSource->Release();
    m_StreamSource = source;
}

bool MoviePlayback::LoadFromStream(WWW* source)
{
    SetStreamSource(source);
    if (source == nullptr)
        return false;
    // A whole file smaller than the minimum is read once it is done.
    const bool done = source->IsDone();
    source->LockData();
    const std::uint8_t* data = source->PeekData();
    const int size = source->PeekSize();
    source->UnlockData();
    // The headers are read from the bytes as they are at each read (see BufferData).
    if (size >= int(kMinimumStreamBytes) || (done && size > 0))
        return LoadMovieData(data, std::size_t(size));
    return false;
}

bool MoviePlayback::DecodeAndPad()
{
    if (m_StreamSource != nullptr)
    {
        // The size the end of the data is judged by; the bytes themselves are read under
        // the download's lock as they are fed (see BufferData).
        m_StreamSource->LockData();
        m_DataSize = std::size_t(std::max(m_StreamSource->PeekSize(), 0));
        m_StreamSource->UnlockData();
    }
    const bool newFrame = DecodeFrames();
    if (newFrame)
        PadEdges();
    return newFrame;
}

void MoviePlayback::DetachAudioClip(AudioClip* clip)
{
    if (m_AudioClip == clip)
    {
        m_AudioClip = nullptr;
        m_AudioChannel = AudioChannel{};
    }
}

void MoviePlayback::SetAudioClip(AudioClip* clip)
{
    if (m_AudioClip != nullptr && m_AudioClip != clip && m_AudioClip->GetMovieSource() == this)
        m_AudioClip->SetMovieSource(nullptr);
    m_AudioClip = clip;
    m_AudioChannel = AudioChannel{};
    if (clip != nullptr)
        clip->SetMovieSource(this);
}

int MoviePlayback::GetAudioFrequency() const
{
    return m_Codecs->HasVorbis() ? static_cast<int>(m_Codecs->vorbisInfo.rate) : 0;
}

int MoviePlayback::GetAudioChannelCount() const
{
    return m_Codecs->HasVorbis() ? m_Codecs->vorbisInfo.channels : 0;
}

int MoviePlayback::GetVideoWidth() const
{
    return m_Codecs->HasTheora() ? static_cast<int>(m_Codecs->theoraInfo.pic_width) : 0;
}

int MoviePlayback::GetVideoHeight() const
{
    return m_Codecs->HasTheora() ? static_cast<int>(m_Codecs->theoraInfo.pic_height) : 0;
}

int MoviePlayback::GetBitrate() const
{
    long bits = 0;
    if (m_Codecs->HasTheora())
        bits += m_Codecs->theoraInfo.target_bitrate > 0 ? m_Codecs->theoraInfo.target_bitrate : 500000;
    if (m_Codecs->HasVorbis())
        bits += m_Codecs->vorbisInfo.bitrate_nominal > 0 ? m_Codecs->vorbisInfo.bitrate_nominal
                                                         : std::max(m_Codecs->vorbisInfo.bitrate_upper, 0L);
    return static_cast<int>(std::min<long>(bits, 0x7fffffff));
}

std::size_t MoviePlayback::BufferData()
{
    // A download's buffer moves as it grows: its pointer and size are taken under its lock
    // for each copy, and the lock is held for the copy alone (the audio kit, which reads
    // downloads under its own lock, is called while decoding).
    if (m_StreamSource != nullptr)
    {
        m_StreamSource->LockData();
        m_Data = m_StreamSource->PeekData();
        m_DataSize = std::size_t(std::max(m_StreamSource->PeekSize(), 0));
    }
    std::size_t count = std::min(kReadChunkBytes, m_DataSize - m_Consumed);
    char* buffer = count > 0 ? ogg_sync_buffer(&m_Codecs->sync, static_cast<long>(kReadChunkBytes)) : nullptr;
    if (buffer != nullptr)
    {
        std::memcpy(buffer, m_Data + m_Consumed, count);
        ogg_sync_wrote(&m_Codecs->sync, static_cast<long>(count));
        m_Consumed += count;
    }
    else
        count = 0;
    if (m_StreamSource != nullptr)
        m_StreamSource->UnlockData();
    return count;
}

void MoviePlayback::QueuePage()
{
    ogg_page page;
    while (ogg_sync_pageout(&m_Codecs->sync, &page) > 0)
    {
        if (m_Codecs->HasTheora())
            ogg_stream_pagein(&m_Codecs->theoraStream, &page);
        if (m_Codecs->HasVorbis())
            ogg_stream_pagein(&m_Codecs->vorbisStream, &page);
    }
    m_EndOfStream = false;
}

bool MoviePlayback::LoadMovieData(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr)
    {
        ErrorString("LoadMoveData got NULL!");
        m_Loaded = false;
        return false;
    }
    // A second load starts from fresh codec state.
    m_Codecs = std::make_unique<Codecs>();
    m_Loaded = false;
    m_Data = data;
    m_DataSize = size;
    m_Consumed = 0;
    m_Duration = -1.0;
    Codecs& codecs = *m_Codecs;

    // The beginning-of-stream pages name the streams: the first Theora and the first Vorbis
    // stream are kept, others dropped. The first other page ends the search.
    ogg_page page;
    ogg_packet packet;
    bool searching = true;
    while (searching && BufferData() > 0)
    {
        while (ogg_sync_pageout(&codecs.sync, &page) > 0)
        {
            if (!ogg_page_bos(&page))
            {
                if (codecs.theoraHeaders > 0)
                    ogg_stream_pagein(&codecs.theoraStream, &page);
                if (codecs.vorbisHeaders > 0)
                    ogg_stream_pagein(&codecs.vorbisStream, &page);
                searching = false;
                break;
            }
            ogg_stream_state test;
            ogg_stream_init(&test, ogg_page_serialno(&page));
            ogg_stream_pagein(&test, &page);
            const bool havePacket = ogg_stream_packetout(&test, &packet) == 1;
            if (havePacket && codecs.theoraHeaders == 0 && codecs.theora != nullptr &&
                codecs.theora->decodeHeaderIn(&codecs.theoraInfo, &codecs.theoraComment, &codecs.theoraSetup, &packet) > 0)
            {
                codecs.theoraStream = test;
                codecs.theoraHeaders = 1;
            }
            else if (havePacket && codecs.vorbisHeaders == 0 &&
                     vorbis_synthesis_headerin(&codecs.vorbisInfo, &codecs.vorbisComment, &packet) == 0)
            {
                codecs.vorbisStream = test;
                codecs.vorbisHeaders = 1;
            }
            else
                ogg_stream_clear(&test);
        }
    }
    if (codecs.theoraHeaders == 0 && codecs.vorbisHeaders == 0)
    {
        std::fputs("End of file while searching for codec headers.\n", stderr);
        return false;
    }

    // The remaining header packets of each stream found.
    while ((codecs.theoraHeaders > 0 && codecs.theoraHeaders < 3) ||
           (codecs.vorbisHeaders > 0 && codecs.vorbisHeaders < 3))
    {
        int result = 0;
        while (codecs.theoraHeaders > 0 && codecs.theoraHeaders < 3 &&
               (result = ogg_stream_packetout(&codecs.theoraStream, &packet)) != 0)
        {
            // Zero would be a video packet where a header belongs.
            if (result < 0 ||
                codecs.theora->decodeHeaderIn(&codecs.theoraInfo, &codecs.theoraComment, &codecs.theoraSetup, &packet) <= 0)
            {
                PrintConsole("Error parsing Theora stream headers; corrupt stream?\n");
                return false;
            }
            ++codecs.theoraHeaders;
        }
        while (codecs.vorbisHeaders > 0 && codecs.vorbisHeaders < 3 &&
               (result = ogg_stream_packetout(&codecs.vorbisStream, &packet)) != 0)
        {
            if (result < 0 || vorbis_synthesis_headerin(&codecs.vorbisInfo, &codecs.vorbisComment, &packet) != 0)
            {
                PrintConsole("Error parsing Vorbis stream headers; corrupt stream?\n");
                return false;
            }
            ++codecs.vorbisHeaders;
        }
        if (ogg_sync_pageout(&codecs.sync, &page) > 0)
        {
            if (codecs.theoraHeaders > 0)
                ogg_stream_pagein(&codecs.theoraStream, &page);
            if (codecs.vorbisHeaders > 0)
                ogg_stream_pagein(&codecs.vorbisStream, &page);
        }
        else if (BufferData() == 0)
        {
            std::fputs("End of file while searching for codec headers.\n", stderr);
            return false;
        }
    }

    if (codecs.theoraHeaders == 3 &&
        (codecs.theoraInfo.frame_width > MaxFrameSide() || codecs.theoraInfo.frame_height > MaxFrameSide()))
    {
        ErrorString("Movie frame of " + std::to_string(codecs.theoraInfo.frame_width) + " x " +
                    std::to_string(codecs.theoraInfo.frame_height) + " is too large to decode");
        return false;
    }
    if (codecs.theoraHeaders == 3)
    {
        codecs.theoraDecoder = codecs.theora->decodeAlloc(&codecs.theoraInfo, codecs.theoraSetup);
        // libtheora's query takes a writable tag name.
        char tag[] = "DURATION";
        m_Duration = ReadDuration(codecs.theora->commentQuery(&codecs.theoraComment, tag, 0), m_Duration);
    }
    if (codecs.vorbisHeaders == 3 && vorbis_synthesis_init(&codecs.vorbisDsp, &codecs.vorbisInfo) == 0)
    {
        vorbis_block_init(&codecs.vorbisDsp, &codecs.vorbisBlock);
        codecs.vorbisDecoding = true;
        m_Duration = ReadDuration(vorbis_comment_query(&codecs.vorbisComment, "DURATION", 0), m_Duration);
    }
    ResetDecodingState();
    // Pages read along with the last headers hold the first frames and samples: without
    // this, a movie shorter than one read would lose them.
    QueuePage();
    m_Started = false;
    m_Loaded = true;
    if (m_AudioClip != nullptr)
    {
        m_AudioClip->SetMovieSource(this);
        return m_AudioClip->IsReadyToPlay();
    }
    return true;
}

void MoviePlayback::Unload()
{
    m_Codecs = std::make_unique<Codecs>();
    m_Loaded = false;
    m_Playing = false;
    m_Duration = -1.0;
    ResetDecodingState();
}

void MoviePlayback::ResetDecodingState()
{
    m_FrameReady = false;
    m_AudioFill = 0;
    m_AudioBufferFull = false;
    m_EndOfStream = false;
    m_VideoGranule = -1;
    m_FrameTime = 0.0;
    m_LastTime = 0.0;
}

void MoviePlayback::Rewind()
{
    Codecs& codecs = *m_Codecs;
    m_Consumed = 0;
    ogg_sync_reset(&codecs.sync);
    if (codecs.theoraHeaders > 0)
        ogg_stream_reset(&codecs.theoraStream);
    if (codecs.vorbisHeaders > 0)
        ogg_stream_reset(&codecs.vorbisStream);
    if (codecs.HasTheora())
    {
        codecs.theora->decodeFree(codecs.theoraDecoder);
        codecs.theoraDecoder = codecs.theora->decodeAlloc(&codecs.theoraInfo, codecs.theoraSetup);
    }
    if (codecs.HasVorbis())
    {
        vorbis_block_clear(&codecs.vorbisBlock);
        vorbis_dsp_clear(&codecs.vorbisDsp);
        vorbis_synthesis_init(&codecs.vorbisDsp, &codecs.vorbisInfo);
        vorbis_block_init(&codecs.vorbisDsp, &codecs.vorbisBlock);
    }
    ResetDecodingState();
    m_LoopStartFrame = m_QueuedSoundFrames;
    TimeManager* time = GetTimeManager();
    m_Offset = time != nullptr ? time->GetCurTime() : 0.0;
}

void MoviePlayback::SetAudioChannel(AudioChannel channel)
{
    m_AudioChannel = channel;
    m_QueuedSoundFrames = 0;
    m_LoopStartFrame = 0;
}

bool MoviePlayback::ChannelIsPlaying() const
{
    AudioSystem* kit = AudioKit();
    bool playing = false;
    return m_AudioClip != nullptr && m_AudioChannel && kit != nullptr &&
           kit->ChannelIsPlaying(m_AudioChannel, &playing) == kAudioOK && playing;
}

double MoviePlayback::GetMovieTime()
{
    const double now = RealTimeNow();
    unsigned heard = 0;
    if (m_Codecs->HasVorbis() && ChannelIsPlaying() &&
        AudioKit()->ChannelGetPosition(m_AudioChannel, &heard, kAudioTimeUnitPCM) == kAudioOK)
    {
        // What the channel has played of this loop's sound, so the pictures keep in step
        // with the ear however much sound the clip's queue and the kit hold ahead of it
        // (an estimate from the decoding falls behind whenever that is not 64 KB). Before
        // the loop's first sound is heard, the time is below 0.
        const double time = static_cast<double>(static_cast<std::int64_t>(heard) - m_LoopStartFrame) /
                            static_cast<double>(m_Codecs->vorbisInfo.rate);
        // The clip's stream reads whole blocks, so less than one at the sound's end is
        // never heard.
        const std::int64_t unreadable = AudioManager::kMovieStreamReadBytes / (2 * m_Codecs->vorbisInfo.channels);
        const bool allHeard = m_Consumed >= m_DataSize && m_AudioFill == 0 &&
                              static_cast<std::int64_t>(heard) + unreadable > m_QueuedSoundFrames;
        if (!allHeard)
        {
            m_Offset = now - time;
            m_LastTime = time;
            return time;
        }
        // The loop's sound is heard to its end, less what waits for the next block: the
        // pictures go on by the real clock from its end (a sound shorter than they are).
        const double end = static_cast<double>(m_QueuedSoundFrames - m_LoopStartFrame) /
                           static_cast<double>(m_Codecs->vorbisInfo.rate);
        if (m_LastTime < end)
            m_Offset = now - end;
    }
    double time = now - m_Offset;
    // Rounding of the offset arithmetic can put a query at the same real time a hair
    // before the last result: that is no time passing, not the clock going backwards.
    if (time < m_LastTime && m_LastTime - time < kClockRounding)
        time = m_LastTime;
    // The clock never moves by more than 0.1 s a query, nor backwards.
    if (time > m_LastTime + 0.1 || time < m_LastTime)
    {
        m_Offset += time - m_LastTime - 0.1;
        time = m_LastTime + 0.1;
    }
    m_LastTime = time;
    return time;
}

void MoviePlayback::Play()
{
    m_Playing = true;
    if (AudioSystem* kit = AudioKit(); kit != nullptr && m_AudioClip != nullptr && m_AudioChannel)
        kit->ChannelSetPaused(m_AudioChannel, false);
}

void MoviePlayback::Pause()
{
    m_Playing = false;
    if (AudioSystem* kit = AudioKit(); kit != nullptr && m_AudioChannel)
        kit->ChannelSetPaused(m_AudioChannel, true);
}

void MoviePlayback::Stop()
{
    m_Playing = false;
    if (AudioSystem* kit = AudioKit(); kit != nullptr && m_AudioClip != nullptr && m_AudioChannel)
    {
        m_AudioClip->ClearAudioQueue();
        kit->ChannelSetPaused(m_AudioChannel, true);
        kit->ChannelSetPosition(m_AudioChannel, 0, kAudioTimeUnitPCM);
        m_QueuedSoundFrames = 0;
    }
    Rewind();
}

void MoviePlayback::DecodeSound(bool channelPlaying, bool& progress)
{
    Codecs& codecs = *m_Codecs;
    if (!codecs.HasVorbis() || !channelPlaying)
        return;
    const int channels = codecs.vorbisInfo.channels;
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * 2;
    while (!m_AudioBufferFull)
    {
        float** pcm = nullptr;
        const int available = vorbis_synthesis_pcmout(&codecs.vorbisDsp, &pcm);
        if (available > 0)
        {
            const int room = static_cast<int>((kAudioBufferBytes - m_AudioFill) / frameBytes);
            const int count = std::min(available, room);
            auto* out = reinterpret_cast<std::int16_t*>(m_AudioBuffer.data() + m_AudioFill);
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c)
                    *out++ = MovieSampleToPcm16(pcm[c][i]);
            vorbis_synthesis_read(&codecs.vorbisDsp, count);
            m_AudioFill += static_cast<std::size_t>(count) * frameBytes;
            m_AudioBufferFull = kAudioBufferBytes - m_AudioFill < frameBytes;
            progress = true;
            continue;
        }
        ogg_packet packet;
        if (ogg_stream_packetout(&codecs.vorbisStream, &packet) <= 0)
            break;
        progress = true;
        if (vorbis_synthesis(&codecs.vorbisBlock, &packet) == 0)
            vorbis_synthesis_blockin(&codecs.vorbisDsp, &codecs.vorbisBlock);
    }
}

void MoviePlayback::ConvertFrame()
{
    Codecs& codecs = *m_Codecs;
    th_ycbcr_buffer frame;
    if (!codecs.HasTheora() || m_Texture == nullptr || m_Texture->GetImageBuffer() == nullptr ||
        m_Texture->GetDataWidth() != GetVideoWidth() || m_Texture->GetDataHeight() != GetVideoHeight() ||
        codecs.theora->decodeYCbCrOut(codecs.theoraDecoder, frame) != 0)
        return;
    YUVPlane planes[3];
    for (int i = 0; i < 3; ++i)
        planes[i] = YUVPlane{frame[i].width, frame[i].height, frame[i].stride, frame[i].data};
    ConvertYUVPicture(planes, static_cast<int>(codecs.theoraInfo.pic_x), static_cast<int>(codecs.theoraInfo.pic_y),
                      GetVideoWidth(), GetVideoHeight(), m_Texture->GetImageBuffer(), m_Texture->GetBufferWidth() * 4);
}

void MoviePlayback::PadEdges()
{
    if (m_Texture == nullptr || m_Texture->GetImageBuffer() == nullptr)
        return;
    std::uint8_t* pixels = m_Texture->GetImageBuffer();
    const int width = m_Texture->GetDataWidth();
    const int height = m_Texture->GetDataHeight();
    const int bufferWidth = m_Texture->GetBufferWidth();
    const std::size_t rowBytes = static_cast<std::size_t>(bufferWidth) * 4;
    if (m_Texture->GetBufferHeight() == height + 1)
        std::memcpy(pixels + height * rowBytes, pixels + (height - 1) * rowBytes, rowBytes);
    if (bufferWidth == width + 1)
        for (int row = 0; row < m_Texture->GetBufferHeight(); ++row)
        {
            std::uint8_t* line = pixels + row * rowBytes;
            std::memcpy(line + width * 4, line + (width - 1) * 4, 4);
        }
}

bool MoviePlayback::DecodeFrames()
{
    if (m_Data == nullptr)
        return false;
    Codecs& codecs = *m_Codecs;
    const bool channelPlaying = ChannelIsPlaying();
    bool newFrame = false;
    for (;;)
    {
        // Whether this pass moved anything: data fed, a packet taken, a frame shown, sound
        // handed on. A pass that did none would only wait for the clock: it returns.
        bool progress = false;
        DecodeSound(channelPlaying, progress);

        while (codecs.HasTheora() && !m_FrameReady)
        {
            ogg_packet packet;
            if (ogg_stream_packetout(&codecs.theoraStream, &packet) <= 0)
                break;
            progress = true;
            const int result = codecs.theora->decodePacketIn(codecs.theoraDecoder, &packet, &m_VideoGranule);
            if (result == 0 || result == TH_DUPFRAME)
            {
                m_FrameTime = codecs.theora->granuleTime(codecs.theoraDecoder, m_VideoGranule);
                // Frames already late are decoded (later frames depend on them) but not shown.
                if (GetMovieTime() <= m_FrameTime)
                    m_FrameReady = true;
            }
        }

        // Once the data is all read, the sound's last, partly filled buffer is as full as
        // it gets: it goes to the clip like a full one, and the end waits for it. Dropped
        // by the rewind, a looping movie's sound would skip it at every start over.
        const bool soundTail = m_Consumed >= m_DataSize && m_AudioFill > 0;
        const bool soundWaiting = (m_AudioBufferFull || soundTail) && channelPlaying;
        if (!m_FrameReady)
        {
            if (!soundWaiting && m_Consumed >= m_DataSize)
            {
                m_EndOfStream = true;
                return false;
            }
            if (codecs.HasTheora() && BufferData() > 0)
            {
                QueuePage();
                progress = true;
            }
        }
        if ((m_FrameReady || !codecs.HasTheora()) && !m_AudioBufferFull && codecs.HasVorbis() && channelPlaying &&
            BufferData() > 0)
        {
            QueuePage();
            progress = true;
        }

        if (m_Started)
        {
            if (soundWaiting && m_AudioClip != nullptr && m_AudioClip->QueueAudioData(m_AudioBuffer.data(), m_AudioFill))
            {
                m_QueuedSoundFrames += static_cast<std::int64_t>(m_AudioFill / (2 * codecs.vorbisInfo.channels));
                m_AudioFill = 0;
                m_AudioBufferFull = false;
                progress = true;
            }
            if (m_FrameReady && GetMovieTime() >= m_FrameTime)
            {
                ConvertFrame();
                newFrame = true;
                m_FrameReady = false;
                progress = true;
            }
        }

        const bool videoPrimed = m_FrameReady || !codecs.HasTheora();
        const bool soundPrimed = m_AudioBufferFull || !codecs.HasVorbis() || !channelPlaying;
        if (videoPrimed && soundPrimed)
        {
            if (m_Started)
                return newFrame;
            m_Started = true;
            progress = true;
        }
        if (m_Consumed >= m_DataSize && !m_Started)
        {
            m_Started = true;
            progress = true;
        }
        if (newFrame)
            return true;
        if (!progress)
            return false;
    }
}

bool MoviePlayback::Update()
{
    if (!(m_Codecs->HasTheora() || m_Codecs->HasVorbis()) || !m_Playing)
        return false;
    // Read before the bytes are: bytes that came meanwhile are decoded next frame, never
    // taken for the end.
    const bool allArrived = m_StreamSource == nullptr || m_StreamSource->IsDone();
    const bool newFrame = DecodeAndPad();
    if (!allArrived)
    {
        // The data ran out while downloading: the movie waits for more.
        m_EndOfStream = false;
        return newFrame;
    }
    if (m_EndOfStream)
    {
        if (m_Loop)
        {
            // The start over is decoded at once: its sound reaches the clip in this frame,
            // not a frame after the last sound of the loop before.
            Rewind();
            if (DecodeAndPad())
                return true;
        }
        else
        {
            m_Playing = false;
            AudioSystem* kit = AudioKit();
            if (kit != nullptr && m_AudioClip != nullptr && m_AudioChannel)
            {
                kit->ChannelSetPaused(m_AudioChannel, true);
                kit->ChannelSetPosition(m_AudioChannel, 0, kAudioTimeUnitPCM);
                m_AudioClip->ClearAudioQueue();
                m_QueuedSoundFrames = 0;
                m_LoopStartFrame = 0;
            }
        }
    }
    return newFrame;
}
