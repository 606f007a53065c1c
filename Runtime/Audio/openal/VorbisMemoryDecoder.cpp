#include "Runtime/Audio/openal/VorbisMemoryDecoder.h"

#include "Runtime/Audio/openal/PcmConversion.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>
#include <limits>

struct VorbisSetup
{
    VorbisSetup()
    {
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~VorbisSetup()
    {
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
    VorbisSetup(const VorbisSetup&) = delete;
    VorbisSetup& operator=(const VorbisSetup&) = delete;

    std::vector<unsigned char> headerBytes;
    // Read only once made: libvorbis builds the decode tables into it at the first decoder
    // it starts, which the cache does before sharing it.
    vorbis_info info;
    vorbis_comment comment;
};

namespace
{

constexpr int kHeaderPackets = 3;
// Bytes handed to the page parser at a time; pages are at most 65307 bytes.
constexpr std::size_t kFeedBytes = 8192;

// Pages of a block of memory, from a byte offset, through libogg's parser (which checks
// each page's checksum and skips damaged bytes).
class PageReader
{
public:
    PageReader(const unsigned char* data, std::size_t size, std::size_t from = 0)
        : m_Data(data), m_Size(size), m_Offset(from)
    {
        ogg_sync_init(&m_Sync);
    }
    ~PageReader() { ogg_sync_clear(&m_Sync); }
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

    void Restart(std::size_t from)
    {
        ogg_sync_reset(&m_Sync);
        m_Offset = from;
        m_PageEnd = from;
    }

    // The next page, or false at the end of the bytes.
    bool Next(ogg_page* page)
    {
        for (;;)
        {
            const long result = ogg_sync_pageseek(&m_Sync, page);
            if (result > 0)
            {
                m_PageEnd += static_cast<std::size_t>(result);
                return true;
            }
            if (result < 0)
            {
                m_PageEnd += static_cast<std::size_t>(-result);
                continue;
            }
            if (m_Offset >= m_Size)
                return false;
            const std::size_t count = std::min(kFeedBytes, m_Size - m_Offset);
            char* buffer = ogg_sync_buffer(&m_Sync, static_cast<long>(count));
            if (buffer == nullptr)
                return false;
            std::memcpy(buffer, m_Data + m_Offset, count);
            ogg_sync_wrote(&m_Sync, static_cast<long>(count));
            m_Offset += count;
        }
    }

    // The byte offset just past the last page returned.
    std::size_t PageEnd() const { return m_PageEnd; }

private:
    const unsigned char* m_Data;
    std::size_t m_Size;
    std::size_t m_Offset;
    std::size_t m_PageEnd = m_Offset;
    ogg_sync_state m_Sync{};
};

// Packets of one logical stream, page after page.
class PacketReader
{
public:
    PacketReader(const unsigned char* data, std::size_t size, int serial) : m_Pages(data, size)
    {
        ogg_stream_init(&m_Stream, serial);
    }
    ~PacketReader() { ogg_stream_clear(&m_Stream); }
    PacketReader(const PacketReader&) = delete;
    PacketReader& operator=(const PacketReader&) = delete;

    void Restart()
    {
        m_Pages.Restart(0);
        ogg_stream_reset(&m_Stream);
    }

    // The next whole packet (holes are skipped), or false at the end of the bytes.
    bool Next(ogg_packet* packet)
    {
        for (;;)
        {
            const int result = ogg_stream_packetout(&m_Stream, packet);
            if (result > 0)
                return true;
            if (result < 0)
                continue;
            ogg_page page;
            if (!m_Pages.Next(&page))
                return false;
            // Pages of other streams are not ours; pagein refuses them.
            ogg_stream_pagein(&m_Stream, &page);
            m_LastPageEnd = m_Pages.PageEnd();
        }
    }

    std::size_t LastPageEnd() const { return m_LastPageEnd; }

private:
    PageReader m_Pages;
    ogg_stream_state m_Stream{};
    std::size_t m_LastPageEnd = 0;
};

bool FirstPage(const unsigned char* data, std::size_t size, int* serial)
{
    PageReader pages(data, size);
    ogg_page page;
    if (!pages.Next(&page) || !ogg_page_bos(&page))
        return false;
    *serial = ogg_page_serialno(&page);
    return true;
}

// The serial number and granule position of the last page of the bytes (searched from
// the end in growing spans), or false when there is none.
bool LastPage(const unsigned char* data, std::size_t size, int* serial, ogg_int64_t* granule, bool* bos)
{
    for (std::size_t span = 65536;; span *= 2)
    {
        const std::size_t from = size > span ? size - span : 0;
        PageReader pages(data, size, from);
        ogg_page page;
        bool found = false;
        while (pages.Next(&page))
        {
            found = true;
            *serial = ogg_page_serialno(&page);
            *granule = ogg_page_granulepos(&page);
            *bos = ogg_page_bos(&page) != 0;
        }
        if (found)
            return true;
        if (from == 0)
            return false;
    }
}

// Whether the first sample decoded is the stream's sample 0: the first page of audio that
// gives a granule position gives it as the samples its packets decode to, counted as
// vorbisfile counts them (streams that start later, or whose start is cut, are left to it).
bool StartsAtZero(const unsigned char* data, std::size_t size, int serial, const vorbis_info& info)
{
    PageReader pages(data, size);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    int headersLeft = kHeaderPackets;
    long lastBlock = -1;
    ogg_int64_t accumulated = 0;
    bool zero = true;
    ogg_page page;
    while (pages.Next(&page))
    {
        if (ogg_page_serialno(&page) != serial)
            continue;
        const bool audioPage = headersLeft == 0;
        ogg_stream_pagein(&stream, &page);
        ogg_packet packet;
        for (int result; (result = ogg_stream_packetout(&stream, &packet)) != 0;)
        {
            if (result < 0)
                continue;
            if (headersLeft > 0)
            {
                --headersLeft;
                continue;
            }
            const long block = vorbis_packet_blocksize(const_cast<vorbis_info*>(&info), &packet);
            if (block < 0)
                continue;
            if (lastBlock != -1)
                accumulated += (lastBlock + block) >> 2;
            lastBlock = block;
        }
        if (audioPage && ogg_page_granulepos(&page) != -1)
        {
            // A last page may end the stream early (its samples are cut at the granule).
            const ogg_int64_t granule = ogg_page_granulepos(&page);
            zero = granule == accumulated || (granule < accumulated && ogg_page_eos(&page));
            break;
        }
    }
    ogg_stream_clear(&stream);
    return zero;
}

bool ValidLayout(const vorbis_info& info)
{
    return info.channels >= 1 && info.channels <= kMaxSoundChannels && info.rate > 0 &&
           info.rate <= std::numeric_limits<int>::max();
}

class VorbisMemoryDecoder : public PcmDecoder
{
public:
    VorbisMemoryDecoder(const unsigned char* data, std::size_t size, int serial,
                        std::shared_ptr<const VorbisSetup> setup)
        : m_Data(data), m_Size(size), m_Setup(std::move(setup)), m_Packets(data, size, serial)
    {
        channels = m_Setup->info.channels;
        frequency = static_cast<int>(m_Setup->info.rate);
        order = ChannelOrder::kVorbis;
    }

    ~VorbisMemoryDecoder() override
    {
        if (m_Started)
        {
            vorbis_block_clear(&m_Block);
            vorbis_dsp_clear(&m_Dsp);
        }
    }

    bool Start()
    {
        // libvorbis only reads the shared setup here: its decode tables are made already.
        if (vorbis_synthesis_init(&m_Dsp, Info()) != 0)
            return false;
        vorbis_block_init(&m_Dsp, &m_Block);
        m_Started = true;
        Rewind();
        return true;
    }

    long Read(std::int16_t* out, long frames) override
    {
        if (m_Seeker != nullptr)
            return m_Seeker->Read(out, frames);
        long done = 0;
        while (done < frames)
        {
            float** pcm = nullptr;
            const int ready = vorbis_synthesis_pcmout(&m_Dsp, &pcm);
            if (ready > 0)
            {
                const long count = std::min<long>(ready, frames - done);
                InterleaveToPcm16(pcm, channels, count, out + done * channels);
                vorbis_synthesis_read(&m_Dsp, static_cast<int>(count));
                done += count;
                continue;
            }
            ogg_packet packet;
            if (!m_Packets.Next(&packet))
                break;
            if (m_HeadersLeft > 0)
            {
                --m_HeadersLeft;
                continue;
            }
            // A packet that does not decode is skipped, as vorbisfile does.
            if (vorbis_synthesis(&m_Block, &packet) == 0)
                vorbis_synthesis_blockin(&m_Dsp, &m_Block);
        }
        return done;
    }

    bool SeekFrame(std::int64_t frame) override
    {
        if (frame == 0)
        {
            Rewind();
            return true;
        }
        if (m_Seeker != nullptr)
            return m_Seeker->SeekFrame(frame);
        int result = 0;
        std::unique_ptr<PcmDecoder> seeker = OpenVorbisFileDecoder(m_Data, m_Size, &result);
        // A failed seek leaves the decoder where it was.
        if (seeker == nullptr || !seeker->SeekFrame(frame))
            return false;
        m_Seeker = std::move(seeker);
        return true;
    }

private:
    vorbis_info* Info() const { return const_cast<vorbis_info*>(&m_Setup->info); }

    void Rewind()
    {
        m_Seeker.reset();
        m_Packets.Restart();
        vorbis_synthesis_restart(&m_Dsp);
        m_HeadersLeft = kHeaderPackets;
    }

    const unsigned char* m_Data;
    std::size_t m_Size;
    std::shared_ptr<const VorbisSetup> m_Setup;
    PacketReader m_Packets;
    vorbis_dsp_state m_Dsp{};
    vorbis_block m_Block{};
    bool m_Started = false;
    int m_HeadersLeft = kHeaderPackets;
    // After a seek to another frame than the first, vorbisfile decodes until the next rewind.
    std::unique_ptr<PcmDecoder> m_Seeker;
};

} // namespace

std::shared_ptr<const VorbisSetup> VorbisSetupCache::Find(const unsigned char* headers, std::size_t size)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    std::erase_if(m_Setups, [](const auto& setup) { return setup.expired(); });
    for (const auto& weak : m_Setups)
        if (auto setup = weak.lock();
            setup != nullptr && setup->headerBytes.size() == size &&
            std::memcmp(setup->headerBytes.data(), headers, size) == 0)
            return setup;

    int serial = 0;
    if (!FirstPage(headers, size, &serial))
        return nullptr;
    auto setup = std::make_shared<VorbisSetup>();
    PacketReader packets(headers, size, serial);
    ogg_packet packet;
    for (int i = 0; i < kHeaderPackets; ++i)
        if (!packets.Next(&packet) || vorbis_synthesis_headerin(&setup->info, &setup->comment, &packet) != 0)
            return nullptr;
    if (!ValidLayout(setup->info))
        return nullptr;
    // Starting a decoder once builds the decode tables into the setup; later decoders
    // find them made and only read the setup, so it can be shared between threads.
    vorbis_dsp_state dsp;
    if (vorbis_synthesis_init(&dsp, &setup->info) != 0)
        return nullptr;
    vorbis_dsp_clear(&dsp);
    setup->headerBytes.assign(headers, headers + size);
    m_Setups.push_back(setup);
    return setup;
}

std::unique_ptr<PcmDecoder> OpenVorbisMemoryDecoder(const unsigned char* data, std::size_t size,
                                                    VorbisSetupCache& cache)
{
    int serial = 0;
    if (!FirstPage(data, size, &serial))
        return nullptr;
    // The header bytes run to the end of the page that completes the third header packet.
    std::size_t headerEnd = 0;
    {
        PacketReader packets(data, size, serial);
        ogg_packet packet;
        for (int i = 0; i < kHeaderPackets; ++i)
            if (!packets.Next(&packet))
                return nullptr;
        headerEnd = packets.LastPageEnd();
    }
    int lastSerial = 0;
    ogg_int64_t lastGranule = -1;
    bool lastBos = false;
    // A last page of another stream, or one that begins a stream, means chained or
    // multiplexed data.
    if (!LastPage(data, size, &lastSerial, &lastGranule, &lastBos) || lastSerial != serial || lastBos ||
        lastGranule < 0)
        return nullptr;
    std::shared_ptr<const VorbisSetup> setup = cache.Find(data, headerEnd);
    if (setup == nullptr || !StartsAtZero(data, size, serial, setup->info))
        return nullptr;
    auto decoder = std::make_unique<VorbisMemoryDecoder>(data, size, serial, std::move(setup));
    if (!decoder->Start())
        return nullptr;
    decoder->totalFrames = lastGranule;
    return decoder;
}
