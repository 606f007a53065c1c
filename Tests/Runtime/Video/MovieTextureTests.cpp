// Movie textures on movies from the test video writer: header reading and its failures,
// frames converted from what libtheora decodes (bottom-up, edge repeated) and shown once
// their time is reached, the clock without sound, looping and stopping at the end.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Video/MovieTexture.h"
#include "Runtime/Video/YUVToRGB.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tools/TestVideos/TestVideoWriter.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// The only source of time in these tests. It moves when a test adds to it, so which frame is due
// at each update does not depend on how fast the machine runs.
double gClock = 100.0;
// Handed to the time manager by address in SetUp, so it carries no state of its own and reads the
// global above.
double TestClock()
{
    return gClock;
}

// Puts a time manager driven by gClock in place of the real one, makes movies from bytes in
// memory, and tells which decoded frame a movie's buffer holds.
class MovieTextureTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // Earlier tests in the same process leave the clock advanced, so each one starts again
        // from 100.
        gClock = 100.0;
        m_Time = CreateTestObject<TimeManager>();
        m_Time->SetRealtimeClock(&TestClock);
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
    }
    void TearDown() override
    {
        // The context lets go of the time manager before it is destroyed; the other order would
        // leave a pointer to a dead object there while it is torn down.
        SetManagerInContext(ManagerContext::kTimeManager, nullptr);
        DestroySingleObject(m_Time);
        GraphicsTest::TearDown();
    }

    // The movie comes back with its fields set and no audio clip, but neither awoken nor loaded.
    // Tests go on with EnsureLoaded, or with Play directly, after which they already expect it to
    // be playing.
    MovieTexture* MakeMovie(std::vector<std::uint8_t> bytes, bool loop = false)
    {
        MovieTexture* movie = Create<MovieTexture>();
        movie->SetSerializedFields(std::move(bytes), loop, PPtr<AudioClip>());
        return movie;
    }

    // Which frame of `frames` the texture's buffer holds, checking every picture pixel
    // against the conversion formula and the edge row and column against their
    // neighbours; -1 when it holds none of them exactly.
    static int FrameInBuffer(MovieTexture& movie, const std::vector<DecodedTestFrame>& frames)
    {
        // The first match wins, so the index means something only while the decoded frames differ
        // from one another: of two equal frames the lower index is returned.
        for (std::size_t k = 0; k < frames.size(); ++k)
            if (BufferHolds(movie, frames[k]))
                return static_cast<int>(k);
        return -1;
    }

    // The movie must be loaded and have a picture, since the image buffer is null otherwise. The
    // colour factors come from the runtime's own tables, so this checks which samples are combined
    // and where the result lands, not the factors themselves.
    static bool BufferHolds(MovieTexture& movie, const DecodedTestFrame& frame)
    {
        const YUVToRGBTables& t = InitYUVToRGBTables();
        const std::uint8_t* pixels = movie.GetImageBuffer();
        const int bufferWidth = movie.GetBufferWidth();
        const int width = frame.pictureWidth;
        const int height = frame.pictureHeight;
        // A chroma plane smaller than the luma plane has half its size in that direction, so its
        // coordinates are the luma ones shifted by one. 4:2:0 gives 1 and 1, 4:2:2 gives 1 and 0,
        // 4:4:4 gives 0 and 0.
        const int shiftX = frame.planes[1].width < frame.planes[0].width ? 1 : 0;
        const int shiftY = frame.planes[1].height < frame.planes[0].height ? 1 : 0;
        for (int row = 0; row < movie.GetBufferHeight(); ++row)
            for (int column = 0; column < bufferWidth; ++column)
            {
                // The edge row and column repeat the picture's last ones.
                const int pictureRow = height - 1 - std::min(row, height - 1);
                // With a picture 3 wide in a buffer 4 wide, column 3 is clamped to 2 and repeats
                // the last one. Rows run the other way: for a height of 5, buffer row 0 is picture
                // row 4, row 4 is picture row 0, and any row above that stays at 0.
                const int x = frame.pictureX + std::min(column, width - 1);
                const int y = frame.pictureY + pictureRow;
                // Rows of a decoded plane follow each other without padding, so the plane's width
                // is also its stride.
                auto sample = [&frame](int plane, int px, int py) {
                    return frame.planes[plane].rows[static_cast<std::size_t>(py) * frame.planes[plane].width + px];
                };
                const int luma = t.luma[sample(0, x, y)];
                // The shift comes after the picture offset is added, because the planes cover the
                // whole frame. With the picture at x = 5, columns 0 and 1 are frame columns 5 and
                // 6 and take chroma columns 2 and 3; shifting the column alone would give both the
                // same one.
                const int u = sample(1, x >> shiftX, y >> shiftY);
                const int v = sample(2, x >> shiftX, y >> shiftY);
                // Four bytes a pixel: a constant 255, then red, green and blue. Green is lowered
                // by both chroma samples, while red depends on V and blue on U alone.
                const std::uint8_t expected[4] = {255, t.Clamp(luma + t.redFromV[v]),
                                                  t.Clamp(luma - t.greenFromU[u] - t.greenFromV[v]),
                                                  t.Clamp(luma + t.blueFromU[u])};
                if (std::memcmp(pixels + (row * bufferWidth + column) * 4, expected, 4) != 0)
                    return false;
            }
        return true;
    }

    TimeManager* m_Time = nullptr;
};

TEST_F(MovieTextureTest, HeadersGiveTheStreamsTheirSizesAndDuration)
{
    TestTone tone;
    tone.frequency = 22050;
    tone.seconds = 0.3f;
    const struct
    {
        const char* name;
        bool video;
        bool sound;
        const char* duration; // null: no comment
        int width, height, rate, channels;
        // -1 stands for an unknown duration: no comment, one that cannot be read, or one that
        // reads as infinity or not-a-number. The row with 2.5 has only 0.3 s of sound, so the
        // value must come from the comment and not from the streams' length.
        double seconds;
    } cases[] = {
        {"video only", true, false, nullptr, 3, 5, 0, 0, -1.0},
        {"video and sound with duration", true, true, "2.5", 3, 5, 22050, 1, 2.5},
        {"sound only", false, true, "0.3", 0, 0, 22050, 1, 0.3},
        {"infinite duration", true, false, "inf", 3, 5, 0, 0, -1.0},
        {"duration not a number", true, false, "nan", 3, 5, 0, 0, -1.0},
        {"duration unreadable", true, false, "soon", 3, 5, 0, 0, -1.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestVideo video;
        // The frame is coded in whole 16 x 16 blocks, so getting 3 x 5 back shows that the
        // picture's size is reported and not the frame's.
        video.width = 3;
        video.height = 5;
        video.frames = 2;
        video.hasVideo = c.video;
        if (c.sound)
            video.sound = tone;
        if (c.duration != nullptr)
            video.duration = std::string(c.duration);
        MovieTexture* movie = MakeMovie(WriteTestVideo(video));
        ASSERT_TRUE(movie->EnsureLoaded());
        MoviePlayback& playback = movie->GetPlayback();
        EXPECT_EQ(playback.GetVideoWidth(), c.width);
        EXPECT_EQ(playback.GetVideoHeight(), c.height);
        EXPECT_EQ(playback.GetAudioFrequency(), c.rate);
        EXPECT_EQ(playback.GetAudioChannelCount(), c.channels);
        EXPECT_NEAR(playback.GetDuration(), c.seconds, 1e-6);
        // Video memory only for a picture.
        EXPECT_EQ(movie->GetImageBuffer() != nullptr, c.video);
        // Without video the playback reports a width of 0, but the texture still has a size of its
        // own, 16.
        EXPECT_EQ(movie->GetDataWidth(), c.video ? 3 : 16);
    }
}

// Finds the byte offset of the n-th Ogg page (0-based) of the movie.
std::size_t PageOffset(const std::vector<std::uint8_t>& movie, int n)
{
    // The walk does not check for the end of the data, so the movie must have at least n whole
    // pages.
    std::size_t offset = 0;
    for (int i = 0; i < n; ++i)
    {
        // An Ogg page starts with 27 fixed bytes, the last of which, byte 26, counts the segments.
        // One length byte for each segment follows, and their sum is the body's size. A page with
        // one segment of 42 bytes is thus 27 + 1 + 42 = 70 bytes long.
        const std::size_t segments = movie[offset + 26];
        std::size_t body = 0;
        for (std::size_t s = 0; s < segments; ++s)
            body += movie[offset + 27 + s];
        offset += 27 + segments + body;
    }
    return offset;
}

// Changes a byte of a page's body and makes the page's checksum right again, so the
// damage reaches the codec instead of being dropped by the demultiplexer.
void DamagePacket(std::vector<std::uint8_t>& movie, int pageIndex, std::size_t bodyByte)
{
    const std::size_t offset = PageOffset(movie, pageIndex);
    const std::size_t segments = movie[offset + 26];
    // The page only points into the movie's bytes, so the changes below are made in place and the
    // vector must not be resized meanwhile.
    ogg_page page;
    page.header = movie.data() + offset;
    page.header_len = static_cast<long>(27 + segments);
    page.body = page.header + page.header_len;
    long bodyLength = 0;
    for (std::size_t s = 0; s < segments; ++s)
        bodyLength += movie[offset + 27 + s];
    page.body_len = bodyLength;
    // XOR with a value other than zero changes the byte whatever it was, so the damage cannot turn
    // out to be none. bodyByte must lie within the body.
    page.body[bodyByte] ^= 0x5a;
    ogg_page_checksum_set(&page);
}

TEST_F(MovieTextureTest, DamagedOrMissingHeadersLogTheirTextAndLeaveTheMovieNotLoaded)
{
    TestVideo video;
    video.frames = 2;
    TestTone tone;
    tone.seconds = 0.2f;
    TestVideo withSound = video;
    withSound.sound = tone;
    const std::vector<std::uint8_t> plain = WriteTestVideo(video);
    const std::vector<std::uint8_t> both = WriteTestVideo(withSound);

    std::vector<std::uint8_t> badTheora = plain;
    // Page 1 holds the comment and setup headers; byte 1 is in the "theora" signature.
    DamagePacket(badTheora, 1, 1);
    std::vector<std::uint8_t> badVorbis = both;
    // Pages: Theora's first, Vorbis's first, Theora's other headers, Vorbis's.
    DamagePacket(badVorbis, 3, 1);
    // Ten bytes into the second page is less than its 27-byte fixed header. The stream's first
    // header is whole, but the demultiplexer can never complete the page with the others.
    const std::vector<std::uint8_t> cutInHeaders(plain.begin(), plain.begin() + PageOffset(plain, 1) + 10);

    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* console;
        const char* error;
    } cases[] = {
        {"Theora header damaged", badTheora, "Error parsing Theora stream headers; corrupt stream?\n", ""},
        {"Vorbis header damaged", badVorbis, "Error parsing Vorbis stream headers; corrupt stream?\n", ""},
        {"cut in the headers", cutInHeaders, "", "End of file while searching for codec headers.\n"},
        {"not Ogg", {'h', 'e', 'l', 'l', 'o'}, "", "End of file while searching for codec headers.\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MovieTexture* movie = MakeMovie(c.bytes);
        std::string console, error;
        // Starts as true, so the check below passes only if EnsureLoaded really returned false.
        bool loaded = true;
        {
            // The block keeps both captures to the load alone. The texts are copied out while the
            // captures exist, and the checks, which may print failures themselves, run after they
            // have ended.
            CapturedOutput capturedError(stderr);
            CapturedOutput capturedConsole(stdout);
            loaded = movie->EnsureLoaded();
            console = capturedConsole.Text();
            error = capturedError.Text();
        }
        EXPECT_FALSE(loaded);
        EXPECT_NE(console.find(c.console), std::string::npos) << console;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(movie->GetImageBuffer(), nullptr);
        // Playing a movie that is not loaded does nothing.
        movie->Play();
        EXPECT_FALSE(movie->IsPlaying());
    }

    // No data at all: the data pointer is null.
    MovieTexture* empty = MakeMovie({});
    // The whole message list is compared below, so messages left from the cases above have to go
    // first. A second message from this load would fail the test as well.
    Messages().clear();
    EXPECT_FALSE(empty->EnsureLoaded());
    EXPECT_EQ(Messages(), std::vector<std::string>{"LoadMoveData got NULL!"});
}

TEST_F(MovieTextureTest, PicturesNoTextureCanHoldLeaveTheMovieNotLoaded)
{
    // The null device's largest texture is 1024: a wider picture is refused when the
    // video memory is made, a frame far wider before the decoder allocates it.
    const struct
    {
        int width;
        // The two messages name different sizes. The first gives the picture as written, 8 high;
        // the second gives the coded frame, whose height of 8 is rounded up to 16. Both widths are
        // multiples of 16 already.
        const char* message;
    } cases[] = {{1040, "Movie picture of 1040 x 8 cannot be shown"}, {1600, "Movie frame of 1600 x 16 is too large"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        TestVideo video;
        video.width = c.width;
        video.height = 8;
        video.frames = 1;
        MovieTexture* movie = MakeMovie(WriteTestVideo(video));
        Messages().clear();
        EXPECT_FALSE(movie->EnsureLoaded());
        // The wide picture is refused only after its headers were read, so this also checks that a
        // late failure takes the loaded state back.
        EXPECT_FALSE(movie->GetPlayback().IsLoaded());
        EXPECT_EQ(movie->GetImageBuffer(), nullptr);
        // An assertion and not an expectation, because the next line reads the first message.
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_NE(Messages()[0].find(c.message), std::string::npos) << Messages()[0];
    }
}

TEST_F(MovieTextureTest, FramesAppearOnceTheirTimeIsReachedConvertedFromTheDecodedPlanes)
{
    const struct
    {
        const char* name;
        // x and y place the picture within the frame. The odd offsets make it begin in the middle
        // of a chroma pair, where mixing up picture and frame coordinates would show.
        int width, height, x, y, format;
    } cases[] = {
        {"1 x 1, 4:2:0", 1, 1, 0, 0, 0},
        {"3 x 5 at 1, 3, 4:2:0", 3, 5, 1, 3, 0},
        {"3 x 5 at 5, 1, 4:2:2", 3, 5, 5, 1, 2},
        {"5 x 3 at 3, 7, 4:4:4", 5, 3, 3, 7, 3},
        {"16 x 16 (no edge fits), 4:2:0", 16, 16, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestVideo video;
        video.width = c.width;
        video.height = c.height;
        video.pictureX = c.x;
        video.pictureY = c.y;
        video.pixelFormat = c.format;
        video.frames = 6;
        video.framesPerSecond = 10;
        const std::vector<std::uint8_t> bytes = WriteTestVideo(video);
        // The reference frames are decoded from the same bytes apart from the movie texture, so
        // compression losses are alike on both sides and pixels can be compared exactly.
        const std::vector<DecodedTestFrame> frames = DecodeTestVideoFrames(bytes);
        ASSERT_EQ(frames.size(), 6u);

        MovieTexture* movie = MakeMovie(bytes);
        movie->Play();
        ASSERT_TRUE(movie->IsPlaying());
        // Uploads made while loading are dropped, so that the count below starts at zero.
        m_Device->RemoveCalls("UploadTextureSubData2D");
        // Steps shorter than a frame: every frame is shown, in order, once, on time.
        int shown = -1;
        int uploads = 0;
        // Six frames at 10 a second last 0.6 s, and 40 steps of 0.03 s cover 1.2 s. The bound
        // makes a movie that never stops fail the test instead of hanging it.
        for (int step = 0; step < 40 && movie->IsPlaying(); ++step)
        {
            movie->UpdateVideoFrame();
            const double now = movie->GetPlayback().GetMovieTime();
            const int frame = FrameInBuffer(*movie, frames);
            if (frame != shown)
            {
                SCOPED_TRACE(testing::Message() << "movie time " << now);
                // Until the first frame is shown the buffer matches none, and -1 equals the
                // starting value of shown. Later a buffer matching no frame gives -1 again, which
                // fails here before it is used as an index.
                ASSERT_EQ(frame, shown + 1) << "frames appear in order, none skipped";
                // The small allowance absorbs the rounding of many added steps of 0.03. The upper
                // limit is one frame's length: a frame due at 0.3 must be first seen before 0.4.
                EXPECT_GE(now + 1e-9, frames[static_cast<std::size_t>(frame)].time) << "never before its time";
                EXPECT_LT(now, frames[static_cast<std::size_t>(frame)].time + 0.1) << "not a frame late";
                shown = frame;
                ++uploads;
                // The device's total is compared at each new frame, so uploading an unchanged
                // picture in between would make it too high here.
                ASSERT_EQ(static_cast<int>(m_Device->SubUploads().size()), uploads);
            }
            gClock += 0.03;
        }
        // Not looping: stopped on the last frame.
        EXPECT_EQ(shown, 5);
        EXPECT_FALSE(movie->IsPlaying());
        // Stopping at the end leaves the last picture in the buffer.
        EXPECT_EQ(FrameInBuffer(*movie, frames), 5);
    }
}

TEST_F(MovieTextureTest, OfTwoTheoraStreamsTheFirstIsShown)
{
    TestVideo first;
    first.width = 3;
    first.height = 5;
    first.frames = 4;
    // Another size and other colours: a frame of it would match none of the first's.
    TestVideo second;
    second.width = 8;
    second.height = 6;
    second.frames = 4;
    second.firstColour = 40;
    const std::vector<std::uint8_t> bytes = WriteTestVideoWithSecondVideo(first, second);
    const std::vector<DecodedTestFrame> frames = DecodeTestVideoFrames(bytes);
    ASSERT_EQ(frames.size(), 4u);

    MovieTexture* movie = MakeMovie(bytes);
    movie->Play();
    ASSERT_TRUE(movie->IsPlaying());
    EXPECT_EQ(movie->GetDataWidth(), 3);
    EXPECT_EQ(movie->GetDataHeight(), 5);
    std::vector<int> sequence;
    for (int step = 0; step < 40 && movie->IsPlaying(); ++step)
    {
        movie->UpdateVideoFrame();
        const int frame = FrameInBuffer(*movie, frames);
        // Repeats of the same frame are folded into one entry. A buffer matching none of the first
        // stream's frames would enter as -1, so the comparison below also fails if the second
        // stream is ever shown, or if the first update shows nothing.
        if (sequence.empty() || sequence.back() != frame)
            sequence.push_back(frame);
        gClock += 0.03;
    }
    EXPECT_EQ(sequence, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(movie->IsPlaying());
}

TEST_F(MovieTextureTest, AClockJumpShowsTheWaitingFrameAndSkipsTheLateOnes)
{
    TestVideo video;
    video.frames = 10;
    const std::vector<std::uint8_t> bytes = WriteTestVideo(video);
    const std::vector<DecodedTestFrame> frames = DecodeTestVideoFrames(bytes);
    MovieTexture* movie = MakeMovie(bytes);
    movie->Play();
    movie->UpdateVideoFrame();
    ASSERT_EQ(FrameInBuffer(*movie, frames), 0);

    // Without sound the clock moves at most 0.1 s a query: four 0.1-s jumps in one step
    // each (0.4 s of real time between updates) still move it 0.1 s per update.
    gClock += 2.0;
    movie->UpdateVideoFrame();
    EXPECT_NEAR(movie->GetPlayback().GetMovieTime(), 0.2, 1e-9);
    EXPECT_EQ(FrameInBuffer(*movie, frames), 1);
    // The clock stays where it is from here on, so an upload recorded by the next update could
    // only be a needless one.
    m_Device->RemoveCalls("UploadTextureSubData2D");
    movie->UpdateVideoFrame();
    EXPECT_TRUE(m_Device->SubUploads().empty()) << "no new frame without the clock moving";
}

TEST_F(MovieTextureTest, ALoopingMovieStartsAgainAtItsEnd)
{
    TestVideo video;
    video.frames = 3;
    const std::vector<std::uint8_t> bytes = WriteTestVideo(video);
    const std::vector<DecodedTestFrame> frames = DecodeTestVideoFrames(bytes);
    MovieTexture* movie = MakeMovie(bytes, true);
    movie->Play();
    std::vector<int> sequence;
    // Seven entries are two full passes of the three frames and the start of a third. The step
    // limit ends the loop if the movie stops instead of starting over.
    for (int step = 0; step < 40 && sequence.size() < 7; ++step)
    {
        movie->UpdateVideoFrame();
        const int frame = FrameInBuffer(*movie, frames);
        if (sequence.empty() || sequence.back() != frame)
            sequence.push_back(frame);
        gClock += 0.05;
    }
    EXPECT_EQ(sequence, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
    EXPECT_TRUE(movie->IsPlaying());

    // Stop rewinds: playing again starts from the first frame.
    movie->Stop();
    EXPECT_FALSE(movie->IsPlaying());
    movie->Play();
    for (int step = 0; step < 10 && FrameInBuffer(*movie, frames) != 0; ++step)
    {
        movie->UpdateVideoFrame();
        gClock += 0.05;
    }
    EXPECT_EQ(FrameInBuffer(*movie, frames), 0);
}

TEST_F(MovieTextureTest, TheStoredFormReadsBackThroughEveryReaderInBothByteOrders)
{
    TestVideo video;
    video.width = 3;
    video.height = 5;
    video.frames = 2;
    MovieTexture* source = MakeMovie(WriteTestVideo(video), true);
    source->SetName("clip movie");
    const TypeTree tree = ObjectTreeOf(*source);
    std::vector<std::string> fields;
    for (const TypeTree& child : tree.children)
        fields.push_back(child.m_Name);
    // The order matters as much as the names: the streamed readers take the fields one after
    // another from the bytes.
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Name", "m_Loop", "m_AudioClip", "m_MovieData"}));
    // Clamped by default, unlike other textures.
    EXPECT_EQ(source->GetSettings().m_WrapMode, 1);

    const Bytes native = WriteObjectNative(*source);
    // The type tree tells how wide each stored value is, which is needed to reverse its bytes; the
    // plain bytes alone do not show it.
    const Bytes swapped = SwapStoredBytes(tree, native);
    for (int reader = 0; reader < 4; ++reader)
    {
        SCOPED_TRACE(testing::Message() << "reader " << reader);
        // A fresh object for each reader, so no field can pass the checks with a value left by the
        // reader before.
        MovieTexture* read = Create<MovieTexture>();
        switch (reader)
        {
        // Readers 0 and 1 stream the fields directly, in native and in swapped order. Readers 2
        // and 3 are given the stored type tree as well, and the swapped bytes need the flag.
        case 0: ReadObjectStreamed<FastBinaryRead>(native, *read); break;
        case 1: ReadObjectStreamed<FastBinaryReadSwapped>(swapped, *read); break;
        case 2: ReadObjectSafe(tree, native, *read, 0); break;
        default: ReadObjectSafe(tree, swapped, *read, kSwapEndianess); break;
        }
        read->AwakeAfterLoad(AwakeMode::FromFile);
        EXPECT_EQ(read->GetName(), std::string("clip movie"));
        EXPECT_TRUE(read->GetLoop());
        EXPECT_EQ(read->GetAudioClip(), nullptr);
        // Awake read the headers and made the video memory.
        EXPECT_TRUE(read->GetPlayback().IsLoaded());
        EXPECT_EQ(read->GetDataWidth(), 3);
        // The buffer is wider than the picture, 4 against 3, which is where the repeated edge
        // column goes.
        EXPECT_EQ(read->GetBufferWidth(), 4);
    }
}
} // namespace
