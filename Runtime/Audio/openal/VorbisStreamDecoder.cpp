/*
 * Decodes one Ogg Vorbis stream pulled through a sound's file callbacks, without the whole file
 * having to be there. FeedBytes moves bytes from the callback into libogg's sync layer, NextPacket
 * turns them into pages and packets, TakeHeader consumes the three header packets, and Read turns
 * the audio packets into interleaved 16-bit samples. ReadIdentification must succeed before the
 * first Read, since it sets the channel count Read uses. The flags m_StreamStarted and
 * m_Synthesising record which library states exist, so StopCodec can tear down a half-opened
 * decoder as well as a running one.
 */
#include "Runtime/Audio/openal/VorbisStreamDecoder.h"

#include "Runtime/Audio/AudioKit.h"
#include "Runtime/Audio/openal/PcmConversion.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>

namespace
{
// Identification, comment and setup, in that order; audio packets follow.
constexpr int kStreamHeaderPackets = 3;
// Bytes asked of the file at a time.
constexpr unsigned kStreamFeedBytes = 4096;

class VorbisStreamDecoder : public PcmDecoder
{
public:
    // Copies the callbacks out of `info`, so `info` need not outlive the call, and reads nothing
    // yet.
    VorbisStreamDecoder(const AudioCreateSoundInfo& info, void* handle, void* userData)
        : m_Close(info.fileClose), m_ReadFile(info.fileRead), m_Seek(info.fileSeek), m_Handle(handle),
          m_UserData(userData)
    {
        ogg_sync_init(&m_Sync);
        StartCodec();
    }
    ~VorbisStreamDecoder() override
    {
        // The codec goes first, then the sync buffer, and the file is closed last.
        StopCodec();
        ogg_sync_clear(&m_Sync);
        if (m_Close != nullptr)
            m_Close(m_Handle, m_UserData);
    }
    // The library states hold raw pointers and the handle is closed once, so a copy would free
    // both twice.
    VorbisStreamDecoder(const VorbisStreamDecoder&) = delete;
    VorbisStreamDecoder& operator=(const VorbisStreamDecoder&) = delete;

    // Reads until the identification header is in: its channels and rate make the sound.
    int ReadIdentification()
    {
        for (;;)
        {
            ogg_packet packet;
            if (NextPacket(&packet))
            {
                // `channels` is still 0 on this first header, so TakeHeader's same-sound check
                // does not apply yet.
                if (!TakeHeader(&packet) || m_Info.channels < 1 || m_Info.channels > kMaxSoundChannels ||
                    m_Info.rate <= 0 || m_Info.rate > 384000)
                    return kAudioErrFormat;
                channels = m_Info.channels;
                frequency = int(m_Info.rate);
                order = ChannelOrder::kVorbis;
                return kAudioOK;
            }
            switch (FeedBytes())
            {
            case Feed::kFed:
                continue;
            case Feed::kNotReady:
                return kAudioErrNotReady;
            // A file that ends before its first header is a format error, not an empty sound.
            case Feed::kEnd:
            case Feed::kFailed:
                return kAudioErrFormat;
            }
        }
    }

    // Returns the frames written, fewer than asked if bytes run out, 0 at the end, or kNotReady or
    // kFailed when nothing was written. `out` needs room for frames * channels samples.
    long Read(std::int16_t* out, long frames) override
    {
        long done = 0;
        while (done < frames)
        {
            // Finished samples are drained before another packet goes in, because libvorbis
            // refuses a new block while old samples are unread.
            if (m_Synthesising)
            {
                float** pcm = nullptr;
                const int ready = vorbis_synthesis_pcmout(&m_Dsp, &pcm);
                if (ready > 0)
                {
                    // With 1024 frames ready, 1500 asked and 1000 done, 500 are taken and 524 stay
                    // in libvorbis for the next call.
                    const long count = std::min<long>(ready, frames - done);
                    InterleaveToPcm16(pcm, channels, count, out + done * channels);
                    vorbis_synthesis_read(&m_Dsp, int(count));
                    done += count;
                    continue;
                }
            }
            ogg_packet packet;
            if (NextPacket(&packet))
            {
                // The comment and setup headers arrive here, as do all three after a rewind.
                if (m_HeadersRead < kStreamHeaderPackets)
                {
                    if (!TakeHeader(&packet))
                        return done > 0 ? done : kFailed;
                }
                else if (vorbis_synthesis(&m_Block, &packet) == 0)
                {
                    // Packets that vorbis_synthesis rejects are skipped and decoding goes on. The
                    // first audio packet yields no samples, since output needs two overlapping
                    // blocks.
                    vorbis_synthesis_blockin(&m_Dsp, &m_Block);
                }
                continue;
            }
            const Feed fed = FeedBytes();
            if (fed == Feed::kFed)
                continue;
            // Frames already decoded are handed out first; the next call meets the end or the wait
            // again and reports it then.
            if (done > 0)
                return done;
            return fed == Feed::kNotReady ? kNotReady : fed == Feed::kEnd ? 0 : kFailed;
        }
        return done;
    }

    // Only the start is reachable (a loop): the file is read again from its first byte.
    bool SeekFrame(std::int64_t frame) override
    {
        // The seek callback is asked last and before any teardown, so a refused seek leaves the
        // decoder playing where it was.
        if (frame != 0 || m_Seek == nullptr || m_Seek(m_Handle, 0, m_UserData) != kAudioOK)
            return false;
        StopCodec();
        ogg_sync_reset(&m_Sync);
        // Left set, this would make FeedBytes report the end without reading the rewound file.
        m_FileEnded = false;
        StartCodec();
        return true;
    }

private:
    enum class Feed
    {
        kFed,
        kNotReady,
        kEnd,
        kFailed,
    };

    // The ogg stream is not made here: its serial number is known only from the first page.
    void StartCodec()
    {
        vorbis_info_init(&m_Info);
        vorbis_comment_init(&m_Comment);
        m_HeadersRead = 0;
        m_StreamStarted = false;
    }

    void StopCodec()
    {
        // The block and DSP state refer to m_Info, so they are cleared before it.
        if (m_Synthesising)
        {
            vorbis_block_clear(&m_Block);
            vorbis_dsp_clear(&m_Dsp);
            m_Synthesising = false;
        }
        if (m_StreamStarted)
            ogg_stream_clear(&m_Stream);
        m_StreamStarted = false;
        vorbis_comment_clear(&m_Comment);
        vorbis_info_clear(&m_Info);
    }

    bool TakeHeader(ogg_packet* packet)
    {
        if (vorbis_synthesis_headerin(&m_Info, &m_Comment, packet) != 0)
            return false;
        // A file read again after a rewind must be the same sound.
        if (m_HeadersRead == 0 && channels != 0 && (m_Info.channels != channels || m_Info.rate != frequency))
            return false;
        // The first two headers only count up; the third completes the codebooks that synthesis
        // needs.
        if (++m_HeadersRead < kStreamHeaderPackets)
            return true;
        if (vorbis_synthesis_init(&m_Dsp, &m_Info) != 0)
            return false;
        vorbis_block_init(&m_Dsp, &m_Block);
        m_Synthesising = true;
        return true;
    }

    // The next packet of the first logical stream from the bytes read so far.
    bool NextPacket(ogg_packet* packet)
    {
        for (;;)
        {
            if (m_StreamStarted)
            {
                // 1 is a packet, 0 means another page is needed, and a negative value marks a gap
                // in the data, after which asking again goes on. The packet points into libogg's
                // memory, so it must be used before the next call.
                const int got = ogg_stream_packetout(&m_Stream, packet);
                if (got == 1)
                    return true;
                if (got < 0)
                    continue;
            }
            ogg_page page;
            const int paged = ogg_sync_pageout(&m_Sync, &page);
            // Bytes were skipped to find the next page start; try again.
            if (paged < 0)
                continue;
            if (paged == 0)
                return false;
            if (!m_StreamStarted)
            {
                if (ogg_stream_init(&m_Stream, ogg_page_serialno(&page)) != 0)
                    return false;
                m_StreamStarted = true;
            }
            // Pages of other logical streams (later links of a chain) are left out.
            ogg_stream_pagein(&m_Stream, &page);
        }
    }

    Feed FeedBytes()
    {
        // Once the end was reported the callback is not asked again.
        if (m_FileEnded)
            return Feed::kEnd;
        char* buffer = ogg_sync_buffer(&m_Sync, kStreamFeedBytes);
        if (buffer == nullptr)
            return Feed::kFailed;
        unsigned got = 0;
        const int result = m_ReadFile(m_Handle, buffer, kStreamFeedBytes, &got, m_UserData);
        // A callback reporting 5000 bytes for a 4096-byte request counts as 4096, so libogg is
        // never told of more than was asked for.
        got = std::min(got, kStreamFeedBytes);
        // End of file and not-ready may both come with some bytes, so they are judged after those
        // bytes are taken.
        if (result != kAudioOK && result != kAudioErrFileEOF && result != kAudioErrNotReady)
            return Feed::kFailed;
        ogg_sync_wrote(&m_Sync, long(got));
        if (result == kAudioErrFileEOF)
            m_FileEnded = true;
        // Last bytes that come with the end count as fed; the following call returns kEnd.
        if (got > 0)
            return Feed::kFed;
        return m_FileEnded ? Feed::kEnd : Feed::kNotReady;
    }

    AudioFileCloseCallback* m_Close;
    AudioFileReadCallback* m_ReadFile;
    AudioFileSeekCallback* m_Seek;
    void* m_Handle;
    void* m_UserData;
    ogg_sync_state m_Sync;
    // Initialised only while m_StreamStarted is set.
    ogg_stream_state m_Stream;
    bool m_StreamStarted = false;
    vorbis_info m_Info;
    vorbis_comment m_Comment;
    // m_Dsp and m_Block are initialised only while m_Synthesising is set.
    vorbis_dsp_state m_Dsp;
    vorbis_block m_Block;
    int m_HeadersRead = 0;
    bool m_Synthesising = false;
    bool m_FileEnded = false;
};
} // namespace

std::unique_ptr<PcmDecoder> OpenVorbisStreamDecoder(const void* name, const AudioCreateSoundInfo& info, int* result)
{
    // Open and read are required; close and seek may be null, and without seek the sound cannot
    // rewind.
    if (info.fileOpen == nullptr || info.fileRead == nullptr)
    {
        *result = kAudioErrInvalidParam;
        return nullptr;
    }
    unsigned size = 0;
    void* handle = nullptr;
    void* userData = info.userData;
    *result = info.fileOpen(name, &size, &handle, &userData);
    // No decoder exists yet, so the close callback is not called for a failed open.
    if (*result != kAudioOK)
        return nullptr;
    // The decoder closes the file from here on, whatever happens.
    auto decoder = std::make_unique<VorbisStreamDecoder>(info, handle, userData);
    *result = decoder->ReadIdentification();
    // Dropping the decoder closes the file, also when the answer is only "not ready".
    if (*result != kAudioOK)
        return nullptr;
    return decoder;
}
