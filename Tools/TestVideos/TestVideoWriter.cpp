/*
 * Makes Ogg movies with computed pictures and tones, and decodes the pictures of such a movie for
 * comparison. Each Theora or Vorbis stream is encoded completely on its own into a VideoStream,
 * with headers kept apart from data pages that carry a time. WriteStreams then merges the streams
 * into one file in the order Ogg demands. The decoder goes the other way, from pages to packets to
 * frames, following a single Theora stream. The colour functions are public, so expected pixels
 * can be computed without decoding.
 */
#include "Tools/TestVideos/TestVideoWriter.h"

#include <theora/theoradec.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstring>

namespace
{
// One complete Ogg page and the time in seconds derived from its granule position, which is the
// key WriteStreams sorts by.
struct TimedPage
{
    double time;
    std::vector<std::uint8_t> bytes;
};

// An ogg_page only points into its stream's buffers, which later calls reuse, so header and body
// are copied out together.
std::vector<std::uint8_t> PageBytes(const ogg_page& page)
{
    std::vector<std::uint8_t> bytes(page.header, page.header + page.header_len);
    bytes.insert(bytes.end(), page.body, page.body + page.body_len);
    return bytes;
}

void Append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Flushes whole pages of the stream (every packet when flush) into `pages`.
template <class TimeOf>
void TakePages(ogg_stream_state& stream, bool flush, std::vector<TimedPage>& pages, TimeOf timeOf)
{
    ogg_page page;
    // A granule position has a meaning that depends on the codec, so the caller passes in the
    // conversion to seconds.
    while ((flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) > 0)
        pages.push_back({timeOf(ogg_page_granulepos(&page)), PageBytes(page)});
}

// An encoded stream in three parts, because in a file with several streams each part must be
// merged with the same part of the others. All three stay empty when the encoder could not be set
// up.
struct VideoStream
{
    std::vector<std::uint8_t> firstPage;
    std::vector<std::uint8_t> otherHeaders;
    std::vector<TimedPage> pages;
};

// Encodes the movie's frames as one Theora stream under the given serial number, which must differ
// from those of the other streams in the file.
VideoStream EncodeVideo(const TestVideo& video, int serialNumber)
{
    th_info info;
    th_info_init(&info);
    // Theora codes frames in whole blocks of 16 pixels, so the offset plus the picture size is
    // rounded up: 160 stays 160, while 170 becomes 176. The picture fields below keep the exact
    // size and place inside that frame.
    info.frame_width = static_cast<ogg_uint32_t>((video.pictureX + video.width + 15) & ~15);
    info.frame_height = static_cast<ogg_uint32_t>((video.pictureY + video.height + 15) & ~15);
    info.pic_width = static_cast<ogg_uint32_t>(video.width);
    info.pic_height = static_cast<ogg_uint32_t>(video.height);
    info.pic_x = static_cast<ogg_uint32_t>(video.pictureX);
    info.pic_y = static_cast<ogg_uint32_t>(video.pictureY);
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = static_cast<th_pixel_fmt>(video.pixelFormat);
    // The top of Theora's quality scale of 0 to 63, which keeps decoded pixels close to the
    // computed ones.
    info.quality = 63;
    info.fps_numerator = static_cast<ogg_uint32_t>(video.framesPerSecond);
    info.fps_denominator = 1;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    // The low six bits of a granule position count the frames since the last key frame, so it is
    // no plain frame number and needs th_granule_time.
    info.keyframe_granule_shift = 6;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    VideoStream result;
    if (encoder == nullptr)
    {
        th_info_clear(&info);
        // An empty stream adds no bytes to the file, so settings the encoder refuses lead to a
        // movie without this stream, not to an error.
        return result;
    }
    th_comment comment;
    th_comment_init(&comment);
    if (video.duration)
    {
        // libtheora's comment calls take writable strings.
        std::string tag = "DURATION";
        std::string value = *video.duration;
        th_comment_add_tag(&comment, tag.data(), value.data());
    }

    ogg_stream_state stream;
    ogg_stream_init(&stream, serialNumber);
    ogg_packet packet;
    std::vector<TimedPage> headerPages;
    // Header pages are never sorted by time; the value only satisfies TakePages.
    auto headerTime = [](ogg_int64_t) { return 0.0; };
    bool first = true;
    while (th_encode_flushheader(encoder, &comment, &packet) > 0)
    {
        ogg_stream_packetin(&stream, &packet);
        if (first)
        {
            // The identification header alone on the stream's first page.
            TakePages(stream, true, headerPages, headerTime);
            // Exactly one small packet was flushed, so back() is the page that holds it. Clearing
            // the list keeps that page out of the other headers.
            result.firstPage = headerPages.back().bytes;
            headerPages.clear();
            first = false;
        }
    }
    // Flushing here ends the last header page, so the first frame starts on a page of its own.
    TakePages(stream, true, headerPages, headerTime);
    for (const TimedPage& page : headerPages)
        Append(result.otherHeaders, page.bytes);

    const int frameWidth = static_cast<int>(info.frame_width);
    const int frameHeight = static_cast<int>(info.frame_height);
    // 4:2:0 halves the chroma planes both ways, 4:2:2 only in width, and 4:4:4 not at all. A 160
    // by 120 picture at offset 0 has a 160 by 128 frame, and its 4:2:0 chroma planes are 80 by 64.
    const int chromaWidth = video.pixelFormat == TH_PF_444 ? frameWidth : frameWidth / 2;
    const int chromaHeight = video.pixelFormat == TH_PF_420 ? frameHeight / 2 : frameHeight;
    std::vector<std::uint8_t> planes[3] = {
        std::vector<std::uint8_t>(static_cast<std::size_t>(frameWidth) * frameHeight),
        std::vector<std::uint8_t>(static_cast<std::size_t>(chromaWidth) * chromaHeight),
        std::vector<std::uint8_t>(static_cast<std::size_t>(chromaWidth) * chromaHeight)};
    auto frameTime = [encoder](ogg_int64_t granule) { return th_granule_time(encoder, granule); };
    for (int frame = 0; frame < video.frames; ++frame)
    {
        // Fills the whole coded frame, padding included, but counts from the picture's corner, so
        // moving the picture inside the frame does not change its pixels.
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < frameWidth; ++x)
                planes[0][static_cast<std::size_t>(y) * frameWidth + x] =
                    TestVideoLuma(frame + video.firstColour, x - video.pictureX, y - video.pictureY);
        std::fill(planes[1].begin(), planes[1].end(), TestVideoCb(frame + video.firstColour));
        std::fill(planes[2].begin(), planes[2].end(), TestVideoCr(frame + video.firstColour));
        th_ycbcr_buffer buffer;
        for (int i = 0; i < 3; ++i)
        {
            buffer[i].width = i == 0 ? frameWidth : chromaWidth;
            buffer[i].height = i == 0 ? frameHeight : chromaHeight;
            // The planes are packed without gaps between rows, so the stride equals the width.
            buffer[i].stride = buffer[i].width;
            buffer[i].data = planes[i].data();
        }
        th_encode_ycbcr_in(encoder, buffer);
        // The flag is true only for the last frame and makes the encoder mark the end of the
        // stream on its final packet.
        while (th_encode_packetout(encoder, frame + 1 == video.frames, &packet) > 0)
        {
            ogg_stream_packetin(&stream, &packet);
            TakePages(stream, false, result.pages, frameTime);
        }
    }
    TakePages(stream, true, result.pages, frameTime);
    ogg_stream_clear(&stream);
    th_comment_clear(&comment);
    // Freed only after the last TakePages, since frameTime asks the encoder to convert granule
    // positions.
    th_encode_free(encoder);
    th_info_clear(&info);
    return result;
}

// Encodes the tone as one Vorbis stream, with the duration, if given, as a comment tag. Unlike the
// plain Ogg writer it starts from the 16-bit samples of TestToneSamples, so the encoder gets the
// same rounded values that a WAV of the tone holds.
VideoStream EncodeSound(const TestTone& tone, const std::optional<std::string>& duration)
{
    VideoStream result;
    const int channels = static_cast<int>(tone.sineHz.size());
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, tone.frequency, 0.6f) != 0)
    {
        // Only the info exists at this point, so it alone is cleared; the empty result adds
        // nothing to the file.
        vorbis_info_clear(&info);
        return result;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    if (duration)
        vorbis_comment_add_tag(&comment, "DURATION", duration->c_str());
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // Must stay different from the serials of the video streams, 11 and 13, since readers sort
    // pages into streams by it.
    ogg_stream_init(&stream, 12);
    ogg_packet identification, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &identification, &commentPacket, &codebooks);
    std::vector<TimedPage> headerPages;
    auto headerTime = [](ogg_int64_t) { return 0.0; };
    ogg_stream_packetin(&stream, &identification);
    // The identification header is flushed alone, because it must fill the stream's first page;
    // the other two headers may share pages.
    TakePages(stream, true, headerPages, headerTime);
    result.firstPage = headerPages.back().bytes;
    headerPages.clear();
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebooks);
    TakePages(stream, true, headerPages, headerTime);
    for (const TimedPage& page : headerPages)
        Append(result.otherHeaders, page.bytes);

    const std::vector<std::int16_t> samples = TestToneSamples(tone);
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    auto soundTime = [&dsp](ogg_int64_t granule) { return vorbis_granule_time(&dsp, granule); };
    for (std::size_t start = 0;; start += 1024)
    {
        // The inner minimum keeps the unsigned difference from wrapping. With 2500 frames the
        // blocks are 1024, 1024 and 452; then start is 3072, the difference is 0, and the empty
        // write ends the stream.
        const std::size_t count = std::min<std::size_t>(1024, frames - std::min(frames, start));
        if (count > 0)
        {
            // The encoder wants one float array per channel, so the interleaved samples are taken
            // apart and scaled to the range from -1 up to just below 1.
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (int c = 0; c < channels; ++c)
                for (std::size_t i = 0; i < count; ++i)
                    buffer[c][i] = static_cast<float>(samples[(start + i) * static_cast<std::size_t>(channels) +
                                                              static_cast<std::size_t>(c)]) /
                                   32768.0f;
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
            {
                ogg_stream_packetin(&stream, &packet);
                TakePages(stream, false, result.pages, soundTime);
            }
        }
        if (count == 0)
            break;
    }
    TakePages(stream, true, result.pages, soundTime);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return result;
}
} // namespace

// Positions left of or above the picture count as 0, so padding there repeats the edge and the
// remainder does not go negative for frames from 0 up. Frame 1 at x 2, y 3 gives 16 + (23 + 10 +
// 33) = 82.
std::uint8_t TestVideoLuma(int frame, int x, int y)
{
    // A diagonal ramp that moves with the frame, within video range (16..235).
    return static_cast<std::uint8_t>(16 + (frame * 23 + std::max(x, 0) * 5 + std::max(y, 0) * 11) % 220);
}

// One value for the whole frame, from 64 to 191 for frames from 0 up. Frame 4 gives 148, which
// leaves 20 after the remainder, so 84.
std::uint8_t TestVideoCb(int frame)
{
    return static_cast<std::uint8_t>(64 + (frame * 37) % 128);
}

// Runs downwards from 192 to no less than 65, with another step than Cb, so the two planes change
// differently. Frame 5 gives 145, which leaves 17, so 175.
std::uint8_t TestVideoCr(int frame)
{
    return static_cast<std::uint8_t>(192 - (frame * 29) % 128);
}

namespace
{
// Encodes what the movie asks for, pictures before sound. This order decides which first page
// leads the file and which page goes first when times are equal.
std::vector<VideoStream> StreamsOf(const TestVideo& video)
{
    std::vector<VideoStream> streams;
    if (video.hasVideo)
        streams.push_back(EncodeVideo(video, 11));
    if (video.sound)
        streams.push_back(EncodeSound(*video.sound, video.duration));
    return streams;
}

// Ogg requires the first pages of all streams that run together to come before any other page,
// which is why the streams are merged in three passes.
std::vector<std::uint8_t> WriteStreams(std::vector<VideoStream> streams)
{
    std::vector<std::uint8_t> out;
    // Every stream's first page, then the other headers, then the data pages by time.
    for (const VideoStream& stream : streams)
        Append(out, stream.firstPage);
    for (const VideoStream& stream : streams)
        Append(out, stream.otherHeaders);
    std::vector<TimedPage> pages;
    for (VideoStream& stream : streams)
        pages.insert(pages.end(), stream.pages.begin(), stream.pages.end());
    // The sort must be stable: pages with equal times keep the order they were collected in, so a
    // stream's own pages are not swapped among themselves.
    std::stable_sort(pages.begin(), pages.end(),
                     [](const TimedPage& a, const TimedPage& b) { return a.time < b.time; });
    for (const TimedPage& page : pages)
        Append(out, page.bytes);
    return out;
}
} // namespace

std::vector<std::uint8_t> WriteTestVideo(const TestVideo& video)
{
    return WriteStreams(StreamsOf(video));
}

// Adds the second movie's pictures as a further stream after those of the first. Only its pictures
// are used: its sound and its hasVideo setting have no effect here.
std::vector<std::uint8_t> WriteTestVideoWithSecondVideo(const TestVideo& video, const TestVideo& second)
{
    std::vector<VideoStream> streams = StreamsOf(video);
    streams.push_back(EncodeVideo(second, 13));
    return WriteStreams(std::move(streams));
}

// Decodes the first Theora stream in the file and returns its frames as full planes with the
// picture rectangle. Data without such a stream gives an empty list.
std::vector<DecodedTestFrame> DecodeTestVideoFrames(const std::vector<std::uint8_t>& movie)
{
    std::vector<DecodedTestFrame> frames;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // The whole movie is handed over at once, so the page loop needs no refilling and ends when no
    // further page can be taken.
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(movie.size()));
    std::memcpy(buffer, movie.data(), movie.size());
    ogg_sync_wrote(&sync, static_cast<long>(movie.size()));
    th_info info;
    th_comment comment;
    th_info_init(&info);
    th_comment_init(&comment);
    th_setup_info* setup = nullptr;
    th_dec_ctx* decoder = nullptr;
    ogg_stream_state stream;
    bool haveStream = false;
    int headers = 0;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1)
    {
        // A stream's first page shows its codec, so each one is tried as a Theora header until one
        // is accepted. Sound streams fail that test and are dropped.
        if (!haveStream && ogg_page_bos(&page))
        {
            ogg_stream_state candidate;
            ogg_stream_init(&candidate, ogg_page_serialno(&page));
            ogg_stream_pagein(&candidate, &page);
            ogg_packet packet;
            if (ogg_stream_packetpeek(&candidate, &packet) == 1 &&
                th_decode_headerin(&info, &comment, &setup, &packet) > 0)
            {
                // The packet was only peeked at for the test; it is removed now so that the loop
                // below does not count the first header twice.
                ogg_stream_packetout(&candidate, &packet);
                // A plain struct copy that hands over the buffers inside. From here on stream owns
                // them, so candidate must not be cleared on this branch.
                stream = candidate;
                haveStream = true;
                headers = 1;
            }
            else
                ogg_stream_clear(&candidate);
            continue;
        }
        // Pages of all other streams are skipped, including a second video's first page, so frames
        // of two videos do not mix.
        if (!haveStream || ogg_page_serialno(&page) != stream.serialno)
            continue;
        ogg_stream_pagein(&stream, &page);
        ogg_packet packet;
        while (ogg_stream_packetout(&stream, &packet) == 1)
        {
            // Theora has three header packets, and the decoder can be created only after the third
            // has completed the setup data. Several of them may lie on one page, so the count goes
            // by packets.
            if (headers < 3)
            {
                if (th_decode_headerin(&info, &comment, &setup, &packet) <= 0)
                    break;
                if (++headers == 3)
                    decoder = th_decode_alloc(&info, setup);
                continue;
            }
            ogg_int64_t granule = -1;
            // Negative results are errors, and that packet is skipped. A repeated frame is
            // reported with a positive code, so it still yields an entry, with the same picture as
            // before.
            if (decoder == nullptr || th_decode_packetin(decoder, &packet, &granule) < 0)
                continue;
            th_ycbcr_buffer planes;
            th_decode_ycbcr_out(decoder, planes);
            DecodedTestFrame frame;
            for (int i = 0; i < 3; ++i)
            {
                frame.planes[i].width = planes[i].width;
                frame.planes[i].height = planes[i].height;
                for (int row = 0; row < planes[i].height; ++row)
                {
                    // The decoder's rows may lie further apart than the plane is wide, so they are
                    // copied one by one, which leaves the result packed.
                    const unsigned char* start = planes[i].data + static_cast<std::ptrdiff_t>(row) * planes[i].stride;
                    frame.planes[i].rows.insert(frame.planes[i].rows.end(), start, start + planes[i].width);
                }
            }
            frame.pictureX = static_cast<int>(info.pic_x);
            frame.pictureY = static_cast<int>(info.pic_y);
            frame.pictureWidth = static_cast<int>(info.pic_width);
            frame.pictureHeight = static_cast<int>(info.pic_height);
            // Theora's time for a granule position is the end of the frame: at 10 frames per
            // second the first frame reports 0.1, not 0.
            frame.time = th_granule_time(decoder, granule);
            frames.push_back(std::move(frame));
        }
    }
    if (decoder != nullptr)
        th_decode_free(decoder);
    // The setup data belongs to the caller even after a decoder was made from it, so it is freed
    // separately.
    th_setup_free(setup);
    // Without an accepted stream this struct was never initialised and must not be touched.
    if (haveStream)
        ogg_stream_clear(&stream);
    th_comment_clear(&comment);
    th_info_clear(&info);
    ogg_sync_clear(&sync);
    return frames;
}
