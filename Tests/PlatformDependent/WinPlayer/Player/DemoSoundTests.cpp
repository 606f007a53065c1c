// The demo game's sound, recorded in step with the game's clock: a looping 440 Hz tone
// from a source circling the listener, a 1000 Hz chime once a second and a dip of the
// listener's volume, all measured in the recorded signal against the game time of the
// frames that made it (the recording's frame list), so a loaded machine that runs the game
// slowly changes nothing the test measures.
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/WaveRecording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// Mono's start under the sanitizers takes seconds; this only bounds a hang.
constexpr std::chrono::seconds kSoundRunLimit(90);
constexpr int kWaveRate = 48000;

// The singer's circle and the listener's dip as the demo's scene sets them; the listener
// stands at the origin facing +z with +x at its right.
constexpr double kCentreZ = 3.0;
constexpr double kRadius = 6.0;
constexpr double kSecondsPerLap = 2.0;
constexpr double kToneHz = 440.0;
constexpr double kChimeHz = 1000.0;
constexpr double kDipFrom = 2.0;
constexpr double kDipTo = 2.5;
constexpr double kDipVolume = 0.25;
// OpenAL's speed of sound, which the kit's Doppler scale refers to.
constexpr double kSpeedOfSound = 343.3;
// The tone's source keeps the default rolloff factor.
constexpr double kRolloffFactor = 0.1;
constexpr double kChimeSeconds = 0.1;
// A window whose frames all move the singer this fast towards or away from the listener
// (m/s) hears the tone clearly off its pitch.
constexpr double kClearApproach = 3.0;
// Chime onsets are found in windows of 5 ms.
constexpr std::size_t kOnsetWindow = kWaveRate / 200;

struct Point
{
    double x;
    double z;
};

// Where the singer's script puts it `sung` seconds of game time after its start.
Point SingerAt(double sung)
{
    const double angle = 2.0 * std::numbers::pi * sung / kSecondsPerLap;
    return {kRadius * std::cos(angle), kCentreZ + kRadius * std::sin(angle)};
}

// The singer as one frame left it for that frame's sound: the frame's span of samples, and
// the singer's side, its distance gain and its speed towards the listener, from the place
// the frame set and the velocity the audio source takes from the move since the previous
// frame.
struct SungFrame
{
    std::size_t begin;
    std::size_t end;
    double sung;
    double side;
    double gain;
    double approach;
};

std::vector<SungFrame> SungFrames(const std::vector<RecordedFrame>& frames, std::size_t first)
{
    std::vector<SungFrame> sung;
    const double start = frames[first].gameTime;
    for (std::size_t n = first + 1; n < frames.size(); ++n)
    {
        const double now = frames[n].gameTime - start, before = frames[n - 1].gameTime - start;
        const Point at = SingerAt(now), was = SingerAt(before);
        const double step = now - before;
        const double vx = step > 0 ? (at.x - was.x) / step : 0.0, vz = step > 0 ? (at.z - was.z) / step : 0.0;
        const double distance = std::hypot(at.x, at.z);
        sung.push_back({frames[n - 1].end, frames[n].end, now, at.x / distance,
                        1.0 / ((distance - 1.0) * kRolloffFactor + 1.0), -(at.x * vx + at.z * vz) / distance});
    }
    return sung;
}

// What the frames sounding in [begin, end) predict there, each weighted by its samples in
// the span: the singer's side (x over distance), its distance gain and the Doppler pitch of
// the tone, with the lowest and highest pitch among those frames.
struct Prediction
{
    double side = 0.0;
    double gain = 0.0;
    double pitch = 0.0;
    double lowest = 0.0;
    double highest = 0.0;
};

Prediction Predict(const std::vector<SungFrame>& sung, std::size_t begin, std::size_t end)
{
    Prediction prediction;
    double weight = 0.0;
    for (const SungFrame& frame : sung)
    {
        const double overlap = static_cast<double>(std::min(end, frame.end)) -
                               static_cast<double>(std::max(begin, frame.begin));
        if (overlap <= 0)
            continue;
        const double pitch = kToneHz * kSpeedOfSound / (kSpeedOfSound - frame.approach);
        prediction.lowest = weight > 0 ? std::min(prediction.lowest, pitch) : pitch;
        prediction.highest = weight > 0 ? std::max(prediction.highest, pitch) : pitch;
        prediction.side += overlap * frame.side;
        prediction.gain += overlap * frame.gain;
        prediction.pitch += overlap * pitch;
        weight += overlap;
    }
    if (weight > 0)
    {
        prediction.side /= weight;
        prediction.gain /= weight;
        prediction.pitch /= weight;
    }
    return prediction;
}

double ChimeAmplitude(const StereoBlock& block, std::size_t begin, std::size_t end)
{
    return GoertzelAmplitude(block, 0, kChimeHz, kWaveRate, begin, end) +
           GoertzelAmplitude(block, 1, kChimeHz, kWaveRate, begin, end);
}

// The samples at which a chime begins, to a window.
std::vector<std::size_t> ChimeOnsets(const StereoBlock& block)
{
    double loudest = 0.0;
    for (std::size_t at = 0; at + kOnsetWindow <= block.Frames(); at += kOnsetWindow)
        loudest = std::max(loudest, ChimeAmplitude(block, at, at + kOnsetWindow));
    std::vector<std::size_t> onsets;
    bool sounding = false;
    for (std::size_t at = 0; at + kOnsetWindow <= block.Frames(); at += kOnsetWindow)
    {
        // The chime under the listener's dip sounds at a quarter of the others: the
        // threshold lies well below that and well above the tone's leak into the band.
        const bool loud = ChimeAmplitude(block, at, at + kOnsetWindow) > 0.12 * loudest;
        if (loud && !sounding && (onsets.empty() || at > onsets.back() + kWaveRate / 2))
            onsets.push_back(at);
        sounding = loud;
    }
    return onsets;
}

// The first frame whose sound begins at the sample (within the onset search's resolution),
// or the frame count when none does.
std::size_t FrameStartingAt(const std::vector<RecordedFrame>& frames, std::size_t sample)
{
    for (std::size_t n = 1; n < frames.size(); ++n)
        if (frames[n - 1].end + 2 * kOnsetWindow >= sample && frames[n - 1].end <= sample + kOnsetWindow)
            return n;
    return frames.size();
}

TEST(DemoSound, TheDemoSingsIntoTheWaveFile)
{
    PlayerTestGame game("DemoSound");
    std::string error;
    ASSERT_TRUE(game.LinkDataEntries(DEMO_DATA_FOLDER, error)) << error;
    const WaveRecording recording(game.Folder(), "demo.wav", kWaveRate);

    PlayerProcess player(game.ExecutablePath(), {"-batchmode", "-nolog"});
    ASSERT_TRUE(player.Started());
    const bool ended = player.WaitForExit(kSoundRunLimit);
    const std::string output = player.Output();
    ASSERT_TRUE(ended) << output << player.Errors();
    ASSERT_TRUE(player.Exited()) << "signal " << player.TerminatingSignal() << "\n" << output;
    ASSERT_EQ(player.ExitCode(), 0) << output << player.Errors();
    EXPECT_EQ(output.find("Exception"), std::string::npos) << output;
    EXPECT_NE(output.find("Singer: circling (0, 0, 3) at radius 6 every 2 s, singing Tone (44100 Hz, 1 s, looping: "
                          "True)\n"),
              std::string::npos)
        << output;

    StereoBlock block;
    int rate = 0;
    std::string readError;
    ASSERT_TRUE(ReadFloatStereoWave(recording.WavePath(), block, rate, readError)) << readError;
    ASSERT_EQ(rate, kWaveRate);
    std::vector<RecordedFrame> frames;
    ASSERT_TRUE(ReadRecordedFrames(recording.WavePath(), frames, readError)) << readError;
    ASSERT_EQ(frames.back().end, block.Frames());
    // Each frame's sound is the game time it advanced, to the sample: both ends are whole
    // samples rounded down, so they differ by less than one, plus the rounding of the game
    // times the frame list stores.
    for (const RecordedFrame& frame : frames)
        ASSERT_NEAR(static_cast<double>(frame.end),
                    (frame.gameTime - frames.front().gameTime) * kWaveRate + static_cast<double>(frames.front().end),
                    1.001)
            << "frame at " << frame.gameTime << " s";

    // The chimes: the first sounds from the singer's first update, the frame after the one
    // that started it and its clock, each later one from the first frame that its clock
    // reached the next second in.
    const std::vector<std::size_t> onsets = ChimeOnsets(block);
    ASSERT_GE(onsets.size(), 5u);
    const std::size_t firstUpdate = FrameStartingAt(frames, onsets[0]);
    ASSERT_LT(firstUpdate, frames.size()) << "no frame starts at the first chime, sample " << onsets[0];
    const std::size_t first = firstUpdate - 1;
    const double start = frames[first].gameTime;
    for (std::size_t k = 1; k < onsets.size(); ++k)
    {
        // The script compares the game time as a float, as this does.
        std::size_t due = firstUpdate;
        while (due < frames.size() &&
               static_cast<float>(frames[due].gameTime) - static_cast<float>(start) < static_cast<float>(k))
            ++due;
        ASSERT_LT(due, frames.size()) << "chime " << k;
        EXPECT_EQ(FrameStartingAt(frames, onsets[k]), due)
            << "chime " << k << " at sample " << onsets[k] << ", due from sample " << frames[due - 1].end;
    }
    const std::vector<SungFrame> sung = SungFrames(frames, first);
    // The sample at which the singer's clock reads `seconds`. A frame's sound spans the game
    // time from the frame before to its own, with what the frame set at its end.
    auto sampleAt = [&](double seconds) {
        return static_cast<std::size_t>(std::max(0.0, static_cast<double>(frames[first].end) + seconds * kWaveRate));
    };

    // The tone sounds throughout, panned to the singer's side, its pitch raised while the
    // singer approaches and lowered while it recedes, as the frames set them: the velocity
    // is the move since the frame before over the frame's delta time. Long frames lag that
    // velocity behind the circle, so a slowed game may give the singer no approaching frame
    // at all; the heard pitch is held to each window's prediction, and the shifts together
    // must fill several windows. Windows avoid the chimes and the dip.
    const double raised = kToneHz * kSpeedOfSound / (kSpeedOfSound - kClearApproach);
    const double lowered = kToneHz * kSpeedOfSound / (kSpeedOfSound + kClearApproach);
    int toTheRight = 0, toTheLeft = 0, shifted = 0;
    double sumPredicted = 0, sumHeard = 0, sumProducts = 0, sumPredictedSquares = 0, sumHeardSquares = 0;
    int windows = 0;
    for (int second = 0; second < 4; ++second)
        for (double offset = 0.15; offset < 0.86; offset += 0.1)
        {
            const double from = second + offset;
            if (from >= kDipFrom - 0.05 && from < kDipTo + 0.05)
                continue;
            SCOPED_TRACE("at " + std::to_string(from) + " s");
            const std::size_t begin = sampleAt(from), end = sampleAt(from + 0.1);
            const Prediction predicted = Predict(sung, begin, end);
            const double left = Rms(block, 0, begin, end), right = Rms(block, 1, begin, end);
            EXPECT_GT(left + right, 0.01);
            if (predicted.side > 0.6)
            {
                EXPECT_GT(right, 1.5 * left);
                ++toTheRight;
            }
            if (predicted.side < -0.6)
            {
                EXPECT_GT(left, 1.5 * right);
                ++toTheLeft;
            }
            const double heard = StrongestOf(block, right > left ? 1 : 0, kWaveRate, begin, end, 415.0, 465.0, 0.25);
            // A window over frames of different pitches hears a blend of them.
            EXPECT_NEAR(heard, predicted.pitch, 1.0 + 0.5 * (predicted.highest - predicted.lowest))
                << "frames' pitches " << predicted.lowest << " to " << predicted.highest;
            if (predicted.lowest > raised)
            {
                EXPECT_GT(heard, kToneHz + 2.0);
                ++shifted;
            }
            if (predicted.highest < lowered)
            {
                EXPECT_LT(heard, kToneHz - 2.0);
                ++shifted;
            }
            sumPredicted += predicted.pitch;
            sumHeard += heard;
            sumProducts += predicted.pitch * heard;
            sumPredictedSquares += predicted.pitch * predicted.pitch;
            sumHeardSquares += heard * heard;
            ++windows;
        }
    EXPECT_GT(toTheRight, 2);
    EXPECT_GT(toTheLeft, 2);
    EXPECT_GT(shifted, 4);
    // The heard pitch follows the Doppler shift the circle predicts.
    const double covariance = sumProducts - sumPredicted * sumHeard / windows;
    const double correlation =
        covariance / std::sqrt((sumPredictedSquares - sumPredicted * sumPredicted / windows) *
                               (sumHeardSquares - sumHeard * sumHeard / windows));
    EXPECT_GT(correlation, 0.8);

    // The dip: the listener's volume scales the tone in the frames that set it, compared
    // with the same stretch of the circle one lap before and one after, where the frames
    // may have put the singer at other distances. The stretch starts after the chime of
    // its second and past the kit's fade of the volume change.
    constexpr std::size_t kFade = 1024;
    std::size_t dipBegin = block.Frames(), dipEnd = 0;
    for (const SungFrame& frame : sung)
        if (static_cast<float>(frame.sung) >= static_cast<float>(kDipFrom) + 0.001f &&
            static_cast<float>(frame.sung) < static_cast<float>(kDipTo) - 0.001f)
        {
            dipBegin = std::min(dipBegin, frame.begin + kFade);
            dipEnd = frame.end;
        }
    dipBegin = std::max(dipBegin, sampleAt(kDipFrom + kChimeSeconds) + kOnsetWindow);
    ASSERT_LT(dipBegin + kWaveRate / 50, dipEnd) << "no frame set the dip";
    // The tone's power in both ears, which its panning only shares out.
    auto level = [&](std::size_t begin, std::size_t end) {
        return std::hypot(Rms(block, 0, begin, end), Rms(block, 1, begin, end)) / Predict(sung, begin, end).gain;
    };
    const double dip = level(dipBegin, dipEnd);
    const std::size_t lap = static_cast<std::size_t>(kSecondsPerLap * kWaveRate);
    EXPECT_NEAR(dip / level(dipBegin - lap, dipEnd - lap), kDipVolume, 0.04);
    EXPECT_NEAR(dip / level(dipBegin + lap, dipEnd + lap), kDipVolume, 0.04);

    // The finale level has no sound: the recording ends in silence when the game quits.
    const std::size_t end = block.Frames();
    ASSERT_GT(end, sampleAt(5.0));
    EXPECT_LT(Rms(block, 0, end - kWaveRate / 5, end) + Rms(block, 1, end - kWaveRate / 5, end), 1e-4);
}
} // namespace
