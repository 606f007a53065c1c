#pragma once
// Writes test movies in memory: Ogg files with a Theora video stream (libtheoraenc) and/or
// a Vorbis sound stream (libvorbisenc, a sine of known frequency), pages interleaved by
// time as a player reads them. Each frame's chroma names the frame; its luma is a
// pattern over the picture, so row order and edges show. Also decodes a movie's video
// with libtheora alone, for comparing pixels with what the decoder itself produced.

#include "Tools/TestSounds/TestSoundWriter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TestVideo
{
    // Picture size and its offset inside the coded frame (whose sides are multiples of 16).
    int width = 16;
    int height = 16;
    int pictureX = 0;
    int pictureY = 0;
    // 0 4:2:0, 2 4:2:2, 3 4:4:4 (libtheora's pixel formats).
    int pixelFormat = 0;
    int framesPerSecond = 10;
    int frames = 10;
    bool hasVideo = true;
    // The sound, if any.
    std::optional<TestTone> sound;
    // Written as the video stream's "DURATION" comment (and the sound's), if set.
    std::optional<std::string> duration;
    // Frame k is coloured like frame k + firstColour: another stream's frames look different.
    int firstColour = 0;
};

// The Y, U and V values of frame `frame` at picture pixel (x, y).
std::uint8_t TestVideoLuma(int frame, int x, int y);
std::uint8_t TestVideoCb(int frame);
std::uint8_t TestVideoCr(int frame);

std::vector<std::uint8_t> WriteTestVideo(const TestVideo& video);
// `video`, followed by a second Theora stream with the picture and frames of `second`
// (its sound, if any, is left out).
std::vector<std::uint8_t> WriteTestVideoWithSecondVideo(const TestVideo& video, const TestVideo& second);

// One frame as libtheora decodes it: the three planes (sizes, rows) and the picture region.
struct DecodedTestFrame
{
    struct Plane
    {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> rows; // width × height, tightly packed
    };
    Plane planes[3];
    int pictureX = 0;
    int pictureY = 0;
    int pictureWidth = 0;
    int pictureHeight = 0;
    double time = 0.0; // seconds, the frame's presentation time
};
// Every frame of the first Theora stream, in order; empty when there is none.
std::vector<DecodedTestFrame> DecodeTestVideoFrames(const std::vector<std::uint8_t>& movie);
